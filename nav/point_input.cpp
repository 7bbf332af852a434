/*
 * Fills a view from the typed texts. The deep overload reads them in arbitrary precision first,
 * then keeps that view or, where 80 bits resolve it, converts the texts again through the 80-bit
 * function.
 */
#include "nav/point_input.h"

#include "numbers/deep_text.h"
#include "numbers/text_to_number.h"
#include "nav/deep_geometry.h"
#include "numbers/view_numbers.h"
#include "numbers/errors.h"

void ApplyPointInput(ViewWindow& s, const PointTexts& texts, int32_t pictureWidth, std::string_view decimalSeparator) {
    const Extended left = StrToFloat(texts.left, decimalSeparator);
    const Extended top = StrToFloat(texts.top, decimalSeparator);
    const Extended range = StrToFloat(texts.width, decimalSeparator);
    s.Cx1 = left;
    s.Cy1 = top;
    // The third text is a width, not an edge: left -2 and width 4 give a right edge of 2.
    s.Cx2 = range + s.Cx1;
    s.Dot = PixelSizeOf(s, pictureWidth);
}

namespace geometry {

void ApplyPointInput(ViewWindow& s, const PointTexts& texts, int32_t pictureWidth, int32_t,
                     std::string_view decimalSeparator) {
    ::ApplyPointInput(s, texts, pictureWidth, decimalSeparator);
}

void ApplyPointInput(DeepWindow& s, const PointTexts& texts, int32_t pictureWidth, int32_t pictureHeight,
                     std::string_view decimalSeparator) {
    const std::array<std::string_view, 3> typed = {texts.left, texts.top, texts.width};
    TypedDeepView read = ReadTypedDeepView(typed, decimalSeparator, TypedPlace::Edges, pictureWidth, pictureHeight);
    if (!read.view) {
        // The index follows the order of typed, so 2 names the width.
        const std::string text(typed[read.refusedText]);
        // No view and no limit fault means the text was not a number.
        if (read.fault == DeepLimitFault::None) ThrowNotANumber(text);
        throw EConvertError("'" + text + "': " + DeepLimitWindowText(read.fault));
    }
    if (!ExtendedResolves(*read.view)) {
        s = std::move(*read.view);
        return;
    }
    // Starts from the old view because the 80-bit function leaves Cy2 as it finds it.
    ViewWindow shallow = RoundedWindow(s);
    ::ApplyPointInput(shallow, texts, pictureWidth, decimalSeparator);
    s = DeepWindowOf(shallow);
}

}  // namespace geometry
