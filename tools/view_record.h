#pragma once
// A view and its settings as text, to be kept in a picture file and read back exactly: each
// edge as the shortest decimal text that reads back to the same extended value ("inf", "-inf",
// "nan" or "-nan" for one that is not finite), so that every view the window can hold, however
// far it was zoomed, reads back as it was. A view of deep zoom is kept with its precision and
// every digit its edges need at that precision.
#include <optional>
#include <string>

#include "nav/deep_window.h"
#include "numbers/deep_limit.h"
#include "render/view_state.h"

// Where a picture file keeps the text.
inline constexpr const char* kViewRecordKey = "Mirokan view";
// The longest text a record has: a deep one's four numbers at the most bits a view within the
// deep limit has, and its other lines.
inline constexpr size_t kLongestViewRecordText = 4 * (kLongestDeepNumberText + 16) + 256;

struct ViewRecord {
    ViewWindow view;  // the left, top and right edges; the pixel size follows the picture's width
    RenderSettings settings;
};

std::string ViewRecordText(const ViewWindow& view, const RenderSettings& settings);

// The record a text holds; nothing when any line is missing, unknown, given twice or not a
// value the window could have: an edge or the width in another form than the writer's
// (-?D+(.D+)?(e[+-]?D+)?, inf or nan), a finite one beyond the type's range, or a width
// other than right - left. A record of deep zoom is not one of these.
std::optional<ViewRecord> ParseViewRecord(const std::string& text);

// The record's view at a picture width: its edges, and the pixel size and bottom edge of that
// size, as a resized window holds them.
ViewWindow ViewAtSize(const ViewRecord& record, int32_t width, int32_t height);

// The same for a view of deep zoom: a line "deep yes" and one with the precision of the
// view's numbers come first; each edge and the width is the text, with "." as the decimal
// point, of every digit that reads back to the same number at that precision
// (DeepFullText); the iteration limit may be any whole number from 1 to kDeepMostIterations.
struct DeepViewRecord {
    DeepWindow view;  // the left, top and right edges, at the record's precision
    RenderSettings settings;
};

// The view's numbers are written at the precision of its edges, the largest of theirs. A view
// beyond the deep limit (ViewLimitFault), which no reader would take, raises EDeepLimit.
std::string DeepViewRecordText(const DeepWindow& view, const RenderSettings& settings);

// The deep record a text holds; nothing for a normal record, or when a line is missing, unknown,
// given twice or not what the writer writes: an edge or the width in another form than the
// writer's text of its number at the record's precision (so that an edited digit, or a
// precision that is not the digits', is refused), a width other than right - left at that
// precision, a limit out of range, a view beyond the deep limit or a precision above the most
// such a view has. Edges that overflowed ("INF", "-INF", "NAN") are read as written.
std::optional<DeepViewRecord> ParseDeepViewRecord(const std::string& text);

// Why a deep record that ParseDeepViewRecord refuses is beyond the deep limit, from the digits
// and exponents of its numbers and its precision alone: a file an earlier version wrote of a
// deeper view, refused with the limit named rather than as damaged. None for any other text.
DeepLimitFault DeepRecordLimitFault(const std::string& text);

// The deep record's view at a picture size (see ResizeDeepWindow).
DeepWindow DeepViewAtSize(const DeepViewRecord& record, int32_t width, int32_t height);
