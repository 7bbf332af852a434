// Typed text to a number: never crashes, accepts exactly the grammar, and every accepted text
// has the value the C library's correctly rounded conversion gives for the same digits.
// The first byte chooses the decimal separator ("." or ","); the rest is the text.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <algorithm>
#include <regex>
#include <string>

#include "numbers/text_to_number.h"

namespace {

// The grammar, written independently of the conversion: spaces, a sign, digits with the
// separator (a digit or the separator at least), an exponent whose digits may be missing,
// spaces.
bool InGrammar(const std::string& text, char separator) {
    const std::string s = separator == '.' ? "\\." : ",";
    static const std::regex point(" *[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]*)([eE][+-]?[0-9]*)? *");
    static const std::regex comma(" *[+-]?([0-9]+(,[0-9]*)?|,[0-9]*)([eE][+-]?[0-9]*)? *");
    return std::regex_match(text, separator == '.' ? point : comma);
}

// What the C library makes of the same digits: separator to ".", an exponent without
// digits dropped, the spaces trimmed.
long double Reference(std::string text, char separator, bool& overflow) {
    for (char& c : text) if (c == separator) c = '.';
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    text = text.substr(first, last - first + 1);
    const size_t e = text.find_first_of("eE");
    if (e != std::string::npos && text.find_first_of("0123456789", e) == std::string::npos) text.erase(e);
    const bool negative = text[0] == '-';
    const size_t mantissaEnd = std::min(text.find_first_of("eE"), text.size());
    if (text.find_first_of("0123456789") >= mantissaEnd) return negative ? -0.0L : 0.0L;  // "."
    const std::string digits = text;
    static const locale_t plain = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    errno = 0;
    const long double v = strtold_l(digits.c_str(), nullptr, plain);
    overflow = std::isinf(v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char separator = (data[0] & 1) ? ',' : '.';
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto value = TextToFloat(text, std::string(1, separator));
    const bool grammar = text.find('\0') == std::string::npos && InGrammar(text, separator);
    if (!grammar) {
        if (value) __builtin_trap();  // accepted outside the grammar
        return 0;
    }
    bool overflow = false;
    const long double expected = Reference(text, separator, overflow);
    if (overflow != !value) __builtin_trap();  // refused inside the grammar, or overflow taken
    if (value && std::memcmp(&*value, &expected, 10) != 0 && !(*value == 0 && expected == 0)) {
        __builtin_trap();  // not the correctly rounded value
    }
    return 0;
}
