#pragma once
// The deep view made from what the user gives (its edges, or its centre, and its width) and
// fitted to a picture size: the same geometry as the 80-bit view's, every result rounded to
// the view's precision instead of to 80 bits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "numbers/big_float.h"
#include "nav/deep_window.h"
#include "numbers/deep_limit.h"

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

// A deep view from three typed texts: the left and top edges and the width, or the centre's
// real and imaginary parts and the width. Each text is read at the precision the new view
// needs (once at the bits its digits need, to learn that precision, then again), never at the
// precision of a view it comes from, so that "-0.1" means its exact value at any depth. Held to
// the deep limit: a text beyond it is refused from its digits alone, before it is read.
enum class TypedPlace { Edges, Centre };
struct TypedDeepView {
    std::optional<DeepWindow> view;
    // When refused: the text (0, 1 or 2) and why; DeepLimitFault::None for one that is not a
    // number at all.
    size_t refusedText = 0;
    DeepLimitFault fault = DeepLimitFault::None;
};
TypedDeepView ReadTypedDeepView(const std::array<std::string_view, 3>& texts, std::string_view decimalSeparator,
                                TypedPlace place, int32_t pictureWidth, int32_t pictureHeight);
