#pragma once
// The view from the three typed texts: left edge, top edge and width.
#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/big_float.h"
#include "numbers/view_numbers.h"
#include "render/view_state.h"

struct PointTexts {
    std::string left;
    std::string top;
    std::string width;
};

// A typed number in the type of a number of the view, raising the conversion error on a
// refused text. The deep one keeps every digit typed, with at least the bits of the view's.
Extended TypedNumber(const std::string& text, std::string_view decimalSeparator, Extended like);
BigFloat TypedNumber(const std::string& text, std::string_view decimalSeparator, const BigFloat& like);

// Converts all three texts first and changes the view only when every one is a number; a
// refused text raises the conversion error of the first refused box and changes nothing.
// On success the pixel size follows the new width. For the 80-bit view and the deep one.
namespace geometry {
template <class Window>
void ApplyPointInput(Window& s, const PointTexts& texts, int32_t pictureWidth,
                     std::string_view decimalSeparator) {
    auto left = TypedNumber(texts.left, decimalSeparator, s.Cx1);
    auto top = TypedNumber(texts.top, decimalSeparator, s.Cy1);
    const auto range = TypedNumber(texts.width, decimalSeparator, s.Cx2);
    s.Cx1 = std::move(left);
    s.Cy1 = std::move(top);
    s.Cx2 = range + s.Cx1;
    s.Dot = PixelSizeOf(s, pictureWidth);
}
}  // namespace geometry

inline void ApplyPointInput(ViewWindow& s, const PointTexts& texts, int32_t pictureWidth,
                            std::string_view decimalSeparator) {
    geometry::ApplyPointInput(s, texts, pictureWidth, decimalSeparator);
}
