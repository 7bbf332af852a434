#include "tools/view_record.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <sstream>
#include <string_view>

#include "colour/settings_table.h"
#include "nav/deep_geometry.h"
#include "numbers/deep_text.h"
#include "nav/zoom.h"
#include "numbers/number_text.h"
#include "numbers/deep_limit.h"
#include "numbers/text_to_number.h"
#include "numbers/errors.h"

namespace {

// The width the record states, computed as the window computes it.
Extended Width(const ViewWindow& view) { return view.Cx2 - view.Cx1; }

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }  // the 80 bits, not the padding

std::string Exact(Extended value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;  // shortest that reads back
    return std::string(text, end);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from at, at least one; at is left after them.
bool Digits(std::string_view t, size_t& at) {
    const size_t start = at;
    while (at < t.size() && IsDigit(t[at])) ++at;
    return at > start;
}

// What the writer's conversion makes of an extended value: a minus for a negative one, digits
// with a point and more digits, an "e" with a sign and digits; or "inf" or "nan" after the
// minus. The exponent's sign may be left out; nothing else is accepted.
bool IsExactText(std::string_view t) {
    size_t at = t.starts_with('-') ? 1 : 0;
    const std::string_view rest = t.substr(at);
    if (rest == "inf" || rest == "nan") return true;
    if (!Digits(t, at)) return false;
    if (at < t.size() && t[at] == '.' && !Digits(t, ++at)) return false;
    if (at < t.size() && t[at] == 'e') {
        ++at;
        if (at < t.size() && (t[at] == '+' || t[at] == '-')) ++at;
        if (!Digits(t, at)) return false;
    }
    return at == t.size();
}

// The extended value of an exact text. A finite text whose value is too large for the type, or
// so small that it would read as zero, is refused: the writer never writes one.
std::optional<Extended> ExactValue(const std::string& text) {
    if (!IsExactText(text)) return std::nullopt;
    static const locale_t plain = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    errno = 0;
    const Extended value = strtold_l(text.c_str(), nullptr, plain);
    if (errno == ERANGE && (std::isinf(value) || value == 0)) return std::nullopt;  // a denormal stays
    return value;
}

// The record's lines, one per key, in the order the writer writes them; a deep record's two
// lines of its own come first.
enum Key { kDeep, kPrecision, kLeft, kTop, kRight, kWidth, kIterations, kPattern, kThin, kInterlaced, kKeyCount };
constexpr std::array<const char*, kKeyCount> kKeyNames = {"deep",  "precision",  "left",    "top",  "right",
                                                          "width", "iterations", "pattern", "thin", "interlaced"};
constexpr size_t kFirstNormalKey = kLeft;
using Lines = std::array<std::string, kKeyCount>;

// Each key's value; nothing when a line is not "key value", its key is not one of the
// record's (those from the first key given on) or is given twice, or a key is missing.
std::optional<Lines> SplitLines(const std::string& text, size_t firstKey) {
    Lines lines;
    std::array<bool, kKeyCount> seen{};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) return std::nullopt;
        const std::string_view key = std::string_view(line).substr(0, space);
        const auto* name = std::find(kKeyNames.begin() + firstKey, kKeyNames.end(), key);
        if (name == kKeyNames.end()) return std::nullopt;
        const size_t index = static_cast<size_t>(name - kKeyNames.begin());
        if (seen[index]) return std::nullopt;
        seen[index] = true;
        lines[index] = line.substr(space + 1);
    }
    if (std::find(seen.begin() + firstKey, seen.end(), false) != seen.end()) return std::nullopt;
    return lines;
}

std::string JoinedLines(const Lines& lines, size_t firstKey) {
    std::string text;
    for (size_t key = firstKey; key < kKeyCount; ++key) text += std::string(kKeyNames[key]) + " " + lines[key] + "\n";
    return text;
}

// The choice a count of the record names, if it is one of the table's.
std::optional<int> ChoiceOf(const SettingChoices& choices, const std::string& text) {
    const auto value = WholeNumber(text);
    return value ? choices.IndexOf(*value) : std::nullopt;
}

// The lines of the settings but the iteration limit.
void WriteSettings(const RenderSettings& settings, Lines& lines) {
    lines[kPattern] = std::to_string(kPatternChoices.Value(settings.ColKind));
    lines[kThin] = std::to_string(settings.Thin);
    lines[kInterlaced] = settings.FirstStep != 1 ? "yes" : "no";
}

// The settings but the iteration limit; nothing when one is not a value of the window's.
std::optional<RenderSettings> ReadSettings(const Lines& lines) {
    const auto patternIndex = ChoiceOf(kPatternChoices, lines[kPattern]);
    const auto thinIndex = ChoiceOf(kThinChoices, lines[kThin]);
    const std::string& interlaced = lines[kInterlaced];
    if (!patternIndex || !thinIndex || (interlaced != "yes" && interlaced != "no")) return std::nullopt;
    RenderSettings settings;
    settings.ColKind = *patternIndex;
    settings.Thin = kThinChoices.Value(*thinIndex);
    settings.FirstStep = interlaced == "yes" ? kInterlacedStep : 1;
    return settings;
}

// A deep record's numbers, always with "." as the decimal point.
constexpr std::string_view kRecordSeparator = ".";

std::string DeepExact(const BigFloat& value) { return DeepFullText(value, kRecordSeparator); }

// The number DeepFullText writes as "INF", "-INF" or "NAN", at the precision; nothing for any
// other text.
std::optional<BigFloat> SpecialValue(const std::string& text, mpfr_prec_t precision) {
    BigFloat value(precision);
    if (text == "NAN") {
        mpfr_set_nan(value.Raw());
    } else if (text == "INF" || text == "-INF") {
        mpfr_set_inf(value.Raw(), text == "INF" ? 1 : -1);
    } else {
        return std::nullopt;
    }
    return value;
}

// The number of a deep record's text at the precision, when the text is exactly what the writer
// makes of that number (an edge that overflowed too: the writer writes what every view holds).
// A text beyond the deep limit by its digits alone is not read.
std::optional<BigFloat> DeepExactValue(const std::string& text, mpfr_prec_t precision) {
    if (auto special = SpecialValue(text, precision)) return special;
    const auto plain = PlainNumberText(text, kRecordSeparator);
    if (!plain || TextLimitFault(*plain, false) != DeepLimitFault::None) return std::nullopt;
    auto value = TextToBigFloat(text, kRecordSeparator, precision);
    if (!value) return std::nullopt;
    value->SetPrecision(precision);
    if (DeepExact(*value) != text) return std::nullopt;
    return value;
}

BigFloat DeepWidth(const DeepWindow& view, mpfr_prec_t precision) {
    BigFloat width(precision);
    mpfr_sub(width.Raw(), view.Cx2.Raw(), view.Cx1.Raw(), MPFR_RNDN);
    return width;
}

mpfr_prec_t EdgePrecision(const DeepWindow& view) {
    return std::max({view.Cx1.Precision(), view.Cy1.Precision(), view.Cx2.Precision()});
}

}  // namespace

std::string ViewRecordText(const ViewWindow& view, const RenderSettings& settings) {
    Lines lines;
    lines[kLeft] = Exact(view.Cx1);
    lines[kTop] = Exact(view.Cy1);
    lines[kRight] = Exact(view.Cx2);
    lines[kWidth] = Exact(Width(view));
    lines[kIterations] = std::to_string(settings.MaxCount);
    WriteSettings(settings, lines);
    return JoinedLines(lines, kFirstNormalKey);
}

std::optional<ViewRecord> ParseViewRecord(const std::string& text) {
    const auto lines = SplitLines(text, kFirstNormalKey);
    if (!lines) return std::nullopt;
    const auto left = ExactValue((*lines)[kLeft]);
    const auto top = ExactValue((*lines)[kTop]);
    const auto right = ExactValue((*lines)[kRight]);
    const auto width = ExactValue((*lines)[kWidth]);
    const auto iterationIndex = ChoiceOf(kIterationChoices, (*lines)[kIterations]);
    const auto settings = ReadSettings(*lines);
    if (!left || !top || !right || !width || !iterationIndex || !settings) return std::nullopt;
    ViewRecord record;
    record.view.Cx1 = *left;
    record.view.Cy1 = *top;
    record.view.Cx2 = *right;
    // The width is there for a reader of the text; one that disagrees with the edges tells of
    // an edit or damage, and the view is not guessed at.
    if (!SameBits(*width, Width(record.view))) return std::nullopt;
    record.settings = *settings;
    record.settings.MaxCount = kIterationChoices.Value(*iterationIndex);
    return record;
}

ViewWindow ViewAtSize(const ViewRecord& record, int32_t width, int32_t height) {
    ViewWindow view = record.view;
    ResizeView(view, width, height);
    return view;
}

std::string DeepViewRecordText(const DeepWindow& view, const RenderSettings& settings) {
    const mpfr_prec_t precision = EdgePrecision(view);
    if (const DeepLimitFault fault = ViewLimitFault(view); fault != DeepLimitFault::None) {
        throw EDeepLimit("the view " + DeepLimitText(fault));
    }
    if (precision > kMostDeepBits) throw EDeepLimit("the view holds more bits than a picture file keeps");
    DeepWindow edges = view;
    SetWindowPrecision(edges, precision);
    Lines lines;
    lines[kDeep] = "yes";
    lines[kPrecision] = std::to_string(precision);
    lines[kLeft] = DeepExact(edges.Cx1);
    lines[kTop] = DeepExact(edges.Cy1);
    lines[kRight] = DeepExact(edges.Cx2);
    lines[kWidth] = DeepExact(DeepWidth(edges, precision));
    lines[kIterations] = std::to_string(settings.MaxCount);
    WriteSettings(settings, lines);
    return JoinedLines(lines, kDeep);
}

std::optional<DeepViewRecord> ParseDeepViewRecord(const std::string& text) {
    const auto lines = SplitLines(text, kDeep);
    if (!lines || (*lines)[kDeep] != "yes") return std::nullopt;
    const auto bits = WholeNumber((*lines)[kPrecision]);
    if (!bits || *bits < MPFR_PREC_MIN || *bits > kMostDeepBits) return std::nullopt;
    const auto precision = static_cast<mpfr_prec_t>(*bits);
    const auto iterations = WholeNumber((*lines)[kIterations]);
    const auto settings = ReadSettings(*lines);
    if (!iterations || *iterations < 1 || *iterations > kDeepMostIterations || !settings) return std::nullopt;
    auto left = DeepExactValue((*lines)[kLeft], precision);
    auto top = DeepExactValue((*lines)[kTop], precision);
    auto right = DeepExactValue((*lines)[kRight], precision);
    if (!left || !top || !right) return std::nullopt;
    DeepViewRecord record{
        {std::move(*left), std::move(*top), std::move(*right), BigFloat(precision), BigFloat(precision)}, *settings};
    // As in a normal record, a width that is not right - left tells of an edit or damage; and
    // no view beyond the limit is taken.
    if ((*lines)[kWidth] != DeepExact(DeepWidth(record.view, precision))) return std::nullopt;
    if (ViewLimitFault(record.view) != DeepLimitFault::None) return std::nullopt;
    record.settings.MaxCount = static_cast<int32_t>(*iterations);
    return record;
}

DeepLimitFault DeepRecordLimitFault(const std::string& text) {
    const auto lines = SplitLines(text, kDeep);
    if (!lines || (*lines)[kDeep] != "yes") return DeepLimitFault::None;
    for (const Key key : {kLeft, kTop, kRight, kWidth}) {
        const auto plain = PlainNumberText((*lines)[key], kRecordSeparator);
        if (!plain) continue;
        if (const auto fault = TextLimitFault(*plain, key == kWidth); fault != DeepLimitFault::None) return fault;
    }
    const auto bits = WholeNumber((*lines)[kPrecision]);
    return bits && *bits > kMostDeepBits ? DeepLimitFault::TooDeep : DeepLimitFault::None;
}

DeepWindow DeepViewAtSize(const DeepViewRecord& record, int32_t width, int32_t height) {
    DeepWindow view = record.view;
    ResizeDeepWindow(view, width, height);
    return view;
}
