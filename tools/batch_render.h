#pragma once
// Rendering a picture without a window: the BMP file that saving would write after a
// complete drawing of the same view, size, settings and mode, byte for byte. Rows are
// computed and streamed to the file one at a time, so memory does not grow with the height.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct BatchOptions {
    std::string file;
    int32_t width = 200;
    int32_t height = 200;
    std::optional<std::string> left, top, range;  // the view as typed, when given
    int32_t iterations = 256;
    int32_t pattern = 4;  // colours: 4 or 8
    int32_t thin = 1;
    bool interlaced = false;
    unsigned threads = 0;  // 0: every hardware thread
};

// The options after "--render"; a clear message instead when they are not usable.
struct ParsedBatch {
    std::optional<BatchOptions> options;
    std::string error;
};
ParsedBatch ParseBatchArguments(const std::vector<std::string>& arguments);

// Exit status: 0 written, 1 the file could not be made or written (nothing is left behind),
// 2 a view text that is not a number. Messages go to err; a progress bar too, if asked for.
int RunBatchRender(const BatchOptions& options, std::ostream& err, bool showProgress);

struct RenderState;
// The same for a view given as it is held (the options' own view texts are not looked at):
// 0 written, 1 the file could not be made or written.
int RenderViewToFile(const RenderState& view, const BatchOptions& options, std::ostream& err,
                     bool showProgress);
