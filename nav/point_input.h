#pragma once
// The view from the three typed texts: left edge, top edge and width.
#include <cstdint>
#include <string>
#include <string_view>

#include "render/view_state.h"

struct PointTexts {
    std::string left;
    std::string top;
    std::string width;
};

// Converts all three texts first and changes the view only when every one is a number; a
// refused text raises the conversion error of the first refused box and changes nothing.
// On success the pixel size follows the new width.
void ApplyPointInput(ViewWindow& s, const PointTexts& texts, int32_t pictureWidth,
                     std::string_view decimalSeparator);
