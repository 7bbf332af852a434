#pragma once
// A view and its settings as text, to be kept in a picture file and read back exactly: each
// edge as the shortest decimal text that reads back to the same extended value ("inf", "-inf",
// "nan" or "-nan" for one that is not finite), so that every view the window can hold, however
// far it was zoomed, reads back as it was.
#include <optional>
#include <string>

#include "render/view_state.h"

// Where a picture file keeps the text.
inline constexpr const char* kViewRecordKey = "Mirokan view";

struct ViewRecord {
    ViewWindow view;  // the left, top and right edges; the pixel size follows the picture's width
    RenderSettings settings;
};

std::string ViewRecordText(const ViewWindow& view, const RenderSettings& settings);

// The record a text holds; nothing when any line is missing, unknown, given twice or not a
// value the window could have: an edge or the width in another form than the writer's
// (-?D+(.D+)?(e[+-]?D+)?, inf or nan), a finite one beyond the type's range, or a width
// other than right - left.
std::optional<ViewRecord> ParseViewRecord(const std::string& text);

// The record's view at a picture width: its edges, and the pixel size and bottom edge of that
// size, as a resized window holds them.
ViewWindow ViewAtSize(const ViewRecord& record, int32_t width, int32_t height);
