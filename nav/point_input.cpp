#include "nav/point_input.h"

#include "nav/text_to_number.h"

void ApplyPointInput(ViewWindow& s, const PointTexts& texts, int32_t pictureWidth,
                     std::string_view decimalSeparator) {
    const Extended left = StrToFloat(texts.left, decimalSeparator);
    const Extended top = StrToFloat(texts.top, decimalSeparator);
    const Extended range = StrToFloat(texts.width, decimalSeparator);
    s.Cx1 = left;
    s.Cy1 = top;
    s.Cx2 = range + s.Cx1;
    s.Dot = PixelSize(s, pictureWidth);
}
