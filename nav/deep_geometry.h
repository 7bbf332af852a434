#pragma once
// The deep view made from what the user gives (its edges, or its centre, and its width) and
// fitted to a picture size: the same geometry as the 80-bit view's, every result rounded to
// the view's precision instead of to 80 bits.
#include <cstdint>

#include "numbers/big_float.h"
#include "nav/deep_window.h"

// The view whose left edge, top edge and width these are, as Point Input makes it: the right
// edge is width + left, the pixel size (right - left) / picture width, the bottom edge
// picture height x pixel + top. Its precision is the one it needs (PrecisionOfWindow).
DeepWindow DeepWindowOfEdges(const BigFloat& left, const BigFloat& top, const BigFloat& width,
                             int32_t pictureWidth, int32_t pictureHeight);

// The view of that width whose centre is re + im i: its left edge re - width / 2, its top
// edge im - picture height x pixel / 2; the rest as above.
DeepWindow DeepWindowAboutCentre(const BigFloat& re, const BigFloat& im, const BigFloat& width,
                                 int32_t pictureWidth, int32_t pictureHeight);

// The view keeps its left, top and right edges at a new picture size: the pixel size follows
// the width and the bottom edge the height, as a resized window has them. The view keeps its
// precision, or grows to the one the new pixel size needs where the 80-bit engine would no
// longer draw it.
void ResizeDeepWindow(DeepWindow& view, int32_t pictureWidth, int32_t pictureHeight);
