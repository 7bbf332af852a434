#include "tools/view_record.h"

#include <charconv>
#include <map>
#include <sstream>

#include "colour/settings_table.h"
#include "nav/text_to_number.h"
#include "nav/zoom.h"

namespace {

std::string Exact(Extended value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;  // shortest that reads back
    return std::string(text, end);
}

std::optional<int32_t> Whole(const std::string& text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string ViewRecordText(const ViewWindow& view, const RenderSettings& settings) {
    std::ostringstream out;
    out << "left " << Exact(view.Cx1) << "\n"
        << "top " << Exact(view.Cy1) << "\n"
        << "right " << Exact(view.Cx2) << "\n"
        << "width " << Exact(view.Cx2 - view.Cx1) << "\n"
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
    const auto left = TextToFloat(lines["left"], ".");
    const auto top = TextToFloat(lines["top"], ".");
    const auto right = TextToFloat(lines["right"], ".");
    const auto iterations = Whole(lines["iterations"]);
    const auto pattern = Whole(lines["pattern"]);
    const auto thin = Whole(lines["thin"]);
    const auto iterationIndex = iterations ? kIterationChoices.IndexOf(*iterations) : std::nullopt;
    const auto patternIndex = pattern ? kPatternChoices.IndexOf(*pattern) : std::nullopt;
    const auto thinIndex = thin ? kThinChoices.IndexOf(*thin) : std::nullopt;
    const std::string& interlaced = lines["interlaced"];
    if (!left || !top || !right || !iterationIndex || !patternIndex || !thinIndex ||
        (interlaced != "yes" && interlaced != "no")) {
        return std::nullopt;
    }
    ViewRecord record;
    record.view.Cx1 = *left;
    record.view.Cy1 = *top;
    record.view.Cx2 = *right;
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
