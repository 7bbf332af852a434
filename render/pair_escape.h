#pragma once
// Escape counts of the points of one row, two orbits at a time: the same counts as
// EscapeCount, bit for bit.
#include <cstddef>
#include <cstdint>

#include "render/extended.h"

// counts[i] := the escape count of px[i] + i py, for i < n.
void CountsPairwise(const Extended* px, size_t n, Extended py, int32_t maxCount, int32_t* counts);
