#pragma once
// The view from the three typed texts: left edge, top edge and width.
#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/big_float.h"
#include "numbers/view_numbers.h"
#include "nav/deep_window.h"
#include "render/view_state.h"

struct PointTexts {
    std::string left;
    std::string top;
    std::string width;
};

// Converts all three texts first and changes the view only when every one is a number; a
// refused text raises the conversion error of the first refused box and changes nothing.
// On success the pixel size follows the new width.
void ApplyPointInput(ViewWindow& s, const PointTexts& texts, int32_t pictureWidth, std::string_view decimalSeparator);

// The same for either kind of view, as the window's Point Input does it. The deep view is the
// one ReadTypedDeepView makes of the texts (each read at the precision the new view needs),
// fitted to the picture; where 80 bits draw it, exactly the 80-bit one, so that deep zoom
// changes no shallow picture. A text beyond the deep limit raises the conversion error too,
// naming the limit.
namespace geometry {
void ApplyPointInput(ViewWindow& s, const PointTexts& texts, int32_t pictureWidth, int32_t pictureHeight,
                     std::string_view decimalSeparator);
void ApplyPointInput(DeepWindow& s, const PointTexts& texts, int32_t pictureWidth, int32_t pictureHeight,
                     std::string_view decimalSeparator);
}  // namespace geometry
