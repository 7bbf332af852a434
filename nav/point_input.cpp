#include "nav/point_input.h"

#include "numbers/deep_text.h"
#include "numbers/text_to_number.h"

Extended TypedNumber(const std::string& text, std::string_view decimalSeparator, Extended) {
    return StrToFloat(text, decimalSeparator);
}

BigFloat TypedNumber(const std::string& text, std::string_view decimalSeparator, const BigFloat& like) {
    auto value = TextToBigFloat(text, decimalSeparator, like.Precision());
    if (!value) ThrowNotANumber(text);
    return std::move(*value);
}
