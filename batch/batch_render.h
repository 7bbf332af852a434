#pragma once
// Rendering a picture without a window: the file that saving would write after a complete
// drawing of the same view, size, settings and mode (deep zoom too), byte for byte (BMP), or
// the same pixels with the view kept in the file (PNG). Rows are computed a few at a time on every thread and
// streamed to the file in order, so memory does not grow with the height.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "nav/deep_window.h"
#include "render/view_state.h"
#include "batch/batch_options.h"
#include "tools/picture_writer.h"

// Exit status: 0 written, 1 the file could not be made or written, or a deep view's reference
// orbit needs more memory than the program could have (nothing is left behind),
// 2 a view text that is not a number, or a --from file without a view of ours. Messages go to
// err, with the system's reason for a failure; a progress bar too, if asked for.
int RunBatchRender(const BatchOptions& options, std::ostream& err, bool showProgress);

// The same for a view given as it is held: 0 written, 1 the file could not be made or
// written. Only the view's edges and pixel size are read.
int RenderViewToFile(const ViewWindow& view, const RenderSettings& settings,
                     const BatchTarget& target, std::ostream& err, bool showProgress);
// The same with more text chunks in a PNG file (see WritePicture).
int RenderViewToFile(const ViewWindow& view, const RenderSettings& settings, const BatchTarget& target,
                     std::ostream& err, bool showProgress, const PictureTexts& extra);

// The same for a view of deep zoom, the file the window saves after a complete drawing of it:
// where 80 bits resolve the view, drawn exactly as RenderViewToFile draws it rounded to 80 bits;
// deeper, the reference orbit is computed first (with a bar of its own), then the rows against
// it, every pixel at its own point, so that plain and interlaced give the same picture. A PNG
// file keeps the deep view, and the extra texts.
int RenderDeepViewToFile(const DeepWindow& view, const RenderSettings& settings, const BatchTarget& target,
                         std::ostream& err, bool showProgress, const PictureTexts& extra = {});

// The same at the limit the Auto rule chooses for the view and the picture's size (the
// settings' own limit unused), the probe with a bar of its own: the PNG file keeps the limit
// chosen, so that --from draws the same picture again; chosen, when given, is set to it.
int RenderDeepViewAutoToFile(const DeepWindow& view, const RenderSettings& settings, const BatchTarget& target,
                             std::ostream& err, bool showProgress, const PictureTexts& extra, int32_t* chosen);

// A time as the progress bar shows it: "0:01:05".
std::string ClockText(double seconds);
