// Decimal text to a number of any precision: never crashes, accepts exactly the grammar,
// agrees with the C library's correctly rounded conversion at 64 bits, and every number read
// is written as text that reads back to the same bits. The first byte chooses the precision.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "numbers/big_float.h"

namespace {

// The grammar, written independently of the reader.
bool InGrammar(const std::string& text) {
    static const std::regex number("[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?");
    return std::regex_match(text, number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 2000) return 0;
    const mpfr_prec_t precision = 2 + data[0] % 255;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::optional<BigFloat> value = BigFloat::FromText(text, precision);
    if (value.has_value() != InGrammar(text)) std::abort();
    if (!value) return 0;
    const std::string written = value->ToText();
    if (mpfr_inf_p(value->Raw())) {
        // Beyond even MPFR's exponents: written as infinity, which is no decimal text.
        if (written != "inf" && written != "-inf") std::abort();
    } else {
        const std::optional<BigFloat> back = BigFloat::FromText(written, precision);
        if (!back || !(*back == *value)) std::abort();
    }
    // The C library reads the same digits, correctly rounded to the 80-bit type (in the C
    // locale, where the point is the separator); within its range the two agree.
    const std::optional<BigFloat> extended = BigFloat::FromText(text, 64);
    const long double library = std::strtold(text.c_str(), nullptr);
    if (std::isnormal(library) && extended->ToLongDouble() != library) std::abort();
    return 0;
}
