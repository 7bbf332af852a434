#pragma once
// --find-minibrot: the minibrot the view holds, told in lines a script reads, and no picture.
//   period 3
//   nucleus -1.75487766624669276004950889635852869189460661777279 0
//   size 1.90e-2
//   --deep --centre -1.75487766624669276004950889635852869189460661777279,0,7.61e-2
// The nucleus has every digit its view needs; the last line is the options of that view.
#include <ostream>

#include "batch/batch_options.h"

// 0 with the lines on out when a minibrot is found; 1, and why on err, when none is (or the
// view cannot be had).
int RunFindMinibrot(const BatchOptions& options, std::ostream& out, std::ostream& err);
