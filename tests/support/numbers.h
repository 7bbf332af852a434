#pragma once
// Numbers as the tests write them: as text, at a precision.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "numbers/big_float.h"

// The number the text reads as, correctly rounded to the precision; a failure of the test
// (and 0) where it reads as none.
inline BigFloat NumberOf(const std::string& text, mpfr_prec_t precision) {
    std::optional<BigFloat> value = BigFloat::FromText(text, precision);
    if (!value) ADD_FAILURE() << "not read: " << text;
    return value ? *value : BigFloat(precision);
}

// "1.000…0" with that many zeros, then the digits: a number just above 1, as the crops
// beside i write their imaginary parts.
inline std::string OnePlus(int zeros, const char* digits) { return "1." + std::string(zeros, '0') + digits; }
