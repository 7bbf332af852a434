#include "tools/view_record.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <map>
#include <sstream>
#include <string_view>

#include "colour/settings_table.h"
#include "nav/zoom.h"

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

// A count as the writer writes it: digits only.
std::optional<int32_t> Whole(const std::string& text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || !IsDigit(text[0]) || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string ViewRecordText(const ViewWindow& view, const RenderSettings& settings) {
    std::ostringstream out;
    out << "left " << Exact(view.Cx1) << "\n"
        << "top " << Exact(view.Cy1) << "\n"
        << "right " << Exact(view.Cx2) << "\n"
        << "width " << Exact(Width(view)) << "\n"
        << "iterations " << settings.MaxCount << "\n"
        << "pattern " << kPatternChoices.Value(settings.ColKind) << "\n"
        << "thin " << settings.Thin << "\n"
        << "interlaced " << (settings.FirstStep != 1 ? "yes" : "no") << "\n";
    return out.str();
}

std::optional<ViewRecord> ParseViewRecord(const std::string& text) {
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos || !lines.emplace(line.substr(0, space), line.substr(space + 1)).second) {
            return std::nullopt;
        }
    }
    const char* keys[] = {"left", "top", "right", "width", "iterations", "pattern", "thin", "interlaced"};
    if (lines.size() != std::size(keys)) return std::nullopt;
    for (const char* key : keys) {
        if (!lines.count(key)) return std::nullopt;
    }
    const auto left = ExactValue(lines["left"]);
    const auto top = ExactValue(lines["top"]);
    const auto right = ExactValue(lines["right"]);
    const auto width = ExactValue(lines["width"]);
    const auto iterations = Whole(lines["iterations"]);
    const auto pattern = Whole(lines["pattern"]);
    const auto thin = Whole(lines["thin"]);
    const auto iterationIndex = iterations ? kIterationChoices.IndexOf(*iterations) : std::nullopt;
    const auto patternIndex = pattern ? kPatternChoices.IndexOf(*pattern) : std::nullopt;
    const auto thinIndex = thin ? kThinChoices.IndexOf(*thin) : std::nullopt;
    const std::string& interlaced = lines["interlaced"];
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
    record.settings.ColKind = static_cast<int32_t>(*patternIndex);
    record.settings.Thin = kThinChoices.Value(*thinIndex);
    record.settings.FirstStep = interlaced == "yes" ? kInterlacedStep : 1;
    return record;
}

ViewWindow ViewAtSize(const ViewRecord& record, int32_t width, int32_t height) {
    ViewWindow view = record.view;
    ResizeView(view, width, height);
    return view;
}
