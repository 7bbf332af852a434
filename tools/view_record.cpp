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
#include "nav/zoom.h"
#include "render/number_text.h"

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

// The record's lines, one per key, in the order the writer writes them.
enum Key { kLeft, kTop, kRight, kWidth, kIterations, kPattern, kThin, kInterlaced, kKeyCount };
constexpr std::array<const char*, kKeyCount> kKeyNames = {"left",       "top",     "right", "width",
                                                          "iterations", "pattern", "thin",  "interlaced"};
using Lines = std::array<std::string, kKeyCount>;

// Each key's value; nothing when a line is not "key value", its key is not one of ours or is
// given twice, or a key is missing.
std::optional<Lines> SplitLines(const std::string& text) {
    Lines lines;
    std::array<bool, kKeyCount> seen{};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) return std::nullopt;
        const std::string_view key = std::string_view(line).substr(0, space);
        const auto* name = std::find(kKeyNames.begin(), kKeyNames.end(), key);
        if (name == kKeyNames.end()) return std::nullopt;
        const size_t index = static_cast<size_t>(name - kKeyNames.begin());
        if (seen[index]) return std::nullopt;
        seen[index] = true;
        lines[index] = line.substr(space + 1);
    }
    if (std::find(seen.begin(), seen.end(), false) != seen.end()) return std::nullopt;
    return lines;
}

// The choice a count of the record names, if it is one of the table's.
std::optional<int> ChoiceOf(const SettingChoices& choices, const std::string& text) {
    const auto value = WholeNumber(text);
    return value ? choices.IndexOf(*value) : std::nullopt;
}

}  // namespace

std::string ViewRecordText(const ViewWindow& view, const RenderSettings& settings) {
    Lines lines;
    lines[kLeft] = Exact(view.Cx1);
    lines[kTop] = Exact(view.Cy1);
    lines[kRight] = Exact(view.Cx2);
    lines[kWidth] = Exact(Width(view));
    lines[kIterations] = std::to_string(settings.MaxCount);
    lines[kPattern] = std::to_string(kPatternChoices.Value(settings.ColKind));
    lines[kThin] = std::to_string(settings.Thin);
    lines[kInterlaced] = settings.FirstStep != 1 ? "yes" : "no";
    std::string text;
    for (size_t key = 0; key < kKeyCount; ++key) text += std::string(kKeyNames[key]) + " " + lines[key] + "\n";
    return text;
}

std::optional<ViewRecord> ParseViewRecord(const std::string& text) {
    const auto lines = SplitLines(text);
    if (!lines) return std::nullopt;
    const auto left = ExactValue((*lines)[kLeft]);
    const auto top = ExactValue((*lines)[kTop]);
    const auto right = ExactValue((*lines)[kRight]);
    const auto width = ExactValue((*lines)[kWidth]);
    const auto iterationIndex = ChoiceOf(kIterationChoices, (*lines)[kIterations]);
    const auto patternIndex = ChoiceOf(kPatternChoices, (*lines)[kPattern]);
    const auto thinIndex = ChoiceOf(kThinChoices, (*lines)[kThin]);
    const std::string& interlaced = (*lines)[kInterlaced];
    if (!left || !top || !right || !width || !iterationIndex || !patternIndex || !thinIndex ||
        (interlaced != "yes" && interlaced != "no")) {
        return std::nullopt;
    }
    ViewRecord record;
    record.view.Cx1 = *left;
    record.view.Cy1 = *top;
    record.view.Cx2 = *right;
    // The width is there for a reader of the text; one that disagrees with the edges tells of
    // an edit or damage, and the view is not guessed at.
    if (!SameBits(*width, Width(record.view))) return std::nullopt;
    record.settings.MaxCount = kIterationChoices.Value(*iterationIndex);
    record.settings.ColKind = *patternIndex;
    record.settings.Thin = kThinChoices.Value(*thinIndex);
    record.settings.FirstStep = interlaced == "yes" ? kInterlacedStep : 1;
    return record;
}

ViewWindow ViewAtSize(const ViewRecord& record, int32_t width, int32_t height) {
    ViewWindow view = record.view;
    ResizeView(view, width, height);
    return view;
}
