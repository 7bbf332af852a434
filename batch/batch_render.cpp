#include "batch/batch_render.h"

#include <oneapi/tbb/parallel_pipeline.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>

#include "colour/palette_tables.h"
#include "platform/errors.h"
#include "render/count_engine.h"
#include "render/escape.h"
#include "render/scan.h"
#include "tools/file_output.h"
#include "tools/picture_writer.h"

namespace {


// A few rows that travel through the pipeline together: computed as one piece, then written.
struct Block {
    int32_t top = 0;
    int32_t rows = 0;
    std::vector<uint32_t> pixels;  // the rows from the top down, as 0xAARRGGBB words
};

// Rows are computed in blocks by work stealing across the engine's threads, several blocks
// at once, while a serial stage writes the finished blocks in the file's order. At most a
// bounded number of blocks is held at any time, so memory does not grow with the height.
class Renderer {
public:
    Renderer(const ViewWindow& view, const RenderSettings& settings, const BatchTarget& target)
        : target_(target), settings_(settings), table_(PaletteTableOf(settings.ColKind)),
          engine_(target.threads) {
        for (int32_t step = settings.FirstStep; step >= 1; step /= 2) {
            passes_.emplace_back(RowRequest{view.Cx1, view.Dot, view.Cy1, 0, 0, step,
                                            settings.FirstStep, target.width, target.height, settings.MaxCount});
        }
        blockRows_ = std::clamp<int32_t>(kBlockPoints / target.width, 1, 64);
        const size_t blockBytes = static_cast<size_t>(blockRows_) * static_cast<size_t>(target.width) *
                                  (sizeof(int32_t) + sizeof(uint32_t));
        tokens_ = std::clamp<size_t>(kHeldBytes / blockBytes, 2, size_t{4} * engine_.Threads());
    }

    // Hands every block to write, in the order asked for; progress(rows written so far) after each.
    void Render(RowOrder order, const RowBlock& write, const std::function<void(int32_t)>& progress) {
        int32_t handedOut = 0;
        int32_t written = 0;
        using Piece = std::unique_ptr<Block>;
        engine_.Run([&] {
            tbb::parallel_pipeline(
                tokens_,
                tbb::make_filter<void, Piece>(tbb::filter_mode::serial_in_order,
                                              [&](tbb::flow_control& control) -> Piece {
                                                  if (handedOut >= target_.height) {
                                                      control.stop();
                                                      return {};
                                                  }
                                                  auto block = std::make_unique<Block>();
                                                  block->rows = std::min(blockRows_, target_.height - handedOut);
                                                  block->top = order == RowOrder::BottomUp
                                                                   ? target_.height - handedOut - block->rows
                                                                   : handedOut;
                                                  handedOut += block->rows;
                                                  return block;
                                              }) &
                    tbb::make_filter<Piece, Piece>(tbb::filter_mode::parallel,
                                                   [this](Piece block) {
                                                       Compute(*block);
                                                       return block;
                                                   }) &
                    tbb::make_filter<Piece, void>(tbb::filter_mode::serial_in_order,
                                                  [&](Piece block) {
                                                      write(block->pixels.data(), block->rows);
                                                      written += block->rows;
                                                      progress(written);
                                                  }));
        });
    }

private:
    // Enough points per block to pay for handing it out; a block this size at a high limit
    // is still shared among the threads, since its counts are computed by work stealing too.
    static constexpr int32_t kBlockPoints = 16384;
    static constexpr size_t kHeldBytes = size_t{4} << 20;  // blocks in flight at most

    void Compute(Block& block) const {
        const int32_t bottom = block.top + block.rows - 1;
        std::vector<int32_t> counts(static_cast<size_t>(block.rows) * static_cast<size_t>(target_.width));
        std::vector<RowSpan> spans;
        size_t used = 0;
        for (int32_t y = block.top; y <= bottom; ++y) {
            for (const PassGeometry& pass : passes_) {
                size_t k = 0;
                if (!pass.RowOf(y, k) || pass.Points(k).reals.empty()) continue;
                const PassPoints& p = pass.Points(k);
                spans.push_back({p.reals.data(), p.reals.size(), pass.Imaginary(k), counts.data() + used});
                used += p.reals.size();
            }
        }
        engine_.Counts(spans.data(), spans.size(), settings_.MaxCount);

        // A pixel shows the count of the pass it belongs to, and each pass's counts of a row
        // come left to right: one cursor per pass reads them in the pixels' order.
        block.pixels.resize(static_cast<size_t>(block.rows) * static_cast<size_t>(target_.width));
        const int32_t* count = counts.data();
        std::vector<const int32_t*> next(passes_.size());
        for (int32_t y = block.top; y <= bottom; ++y) {
            for (size_t n = 0; n < passes_.size(); ++n) {
                size_t k = 0;
                if (!passes_[n].RowOf(y, k)) continue;
                next[n] = count;
                count += passes_[n].Points(k).reals.size();
            }
            uint32_t* row = block.pixels.data() + static_cast<size_t>(y - block.top) * target_.width;
            for (int32_t x = 0; x < target_.width; ++x) {
                row[x] = Rgb(*next[PassNumber(PassOfPixel(x, y, settings_.FirstStep))]++);
            }
        }
    }

    // The number of the pass of that block size, the first pass's 0. Three pixels in four
    // belong to the last pass, so the search starts there.
    size_t PassNumber(int32_t step) const {
        size_t n = passes_.size() - 1;
        while (passes_[n].First().step != step) --n;
        return n;
    }

    // The pixel of a count, as the window paints it.
    uint32_t Rgb(int32_t count) const {
        return PixelOf(ColourOfCount(count, settings_.MaxCount, settings_.Thin), table_);
    }

    const BatchTarget& target_;
    const RenderSettings& settings_;
    const PaletteTable& table_;
    mutable ThreadedCountEngine engine_;
    std::vector<PassGeometry> passes_;  // the first pass first
    int32_t blockRows_ = 1;
    size_t tokens_ = 2;
};

std::string Clock(double seconds) {
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// The bar, the share done, the time so far and the time still to go at the pace so far.
void ShowProgress(std::ostream& err, int32_t done, int32_t total, int& shown,
                  std::chrono::steady_clock::time_point started) {
    const int percent = static_cast<int>(100LL * done / total);
    if (percent == shown) return;
    shown = percent;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double left = done > 0 ? elapsed * (total - done) / done : 0.0;
    const int filled = percent / 4;
    err << "\r[" << std::string(filled, '#') << std::string(25 - filled, ' ') << "] " << percent
        << "%  " << Clock(elapsed) << " elapsed, " << Clock(left) << " left " << std::flush;
}

}  // namespace

int RunBatchRender(const BatchOptions& options, std::ostream& err, bool showProgress) {
    std::string error;
    const auto start = ResolveStartView(options, options.target.width, options.target.height, error);
    if (!start) {
        err << "mirokan: " << (options.from ? "--from " : "") << error << ".\n";
        return 2;
    }
    return RenderViewToFile(start->view, start->settings, options.target, err, showProgress);
}

namespace {

std::string Because(int cause) { return cause != 0 ? std::string(": ") + std::strerror(cause) : ""; }

}  // namespace

int RenderViewToFile(const ViewWindow& view, const RenderSettings& settings,
                     const BatchTarget& target, std::ostream& err, bool showProgress) {
    return RenderViewToFile(view, settings, target, err, showProgress, {});
}

int RenderViewToFile(const ViewWindow& view, const RenderSettings& settings, const BatchTarget& target,
                     std::ostream& err, bool showProgress, const PictureTexts& extra) {
    const bool toStandardOutput = target.file == kStandardOutputName;
    if (toStandardOutput && isatty(STDOUT_FILENO)) {
        err << "mirokan: refusing to write a picture to a terminal; redirect standard output\n";
        return 1;
    }
    const std::string name = toStandardOutput ? "standard output" : target.file;
    Renderer renderer(view, settings, target);
    int shown = -1;
    const auto started = std::chrono::steady_clock::now();
    const auto progress = [&](int32_t written) {
        if (showProgress) ShowProgress(err, written, target.height, shown, started);
    };
    try {
        // Opened first: a target that cannot be written is refused before any row is computed.
        OutputFile file = toStandardOutput ? OutputFile::StandardOutput() : OutputFile(target.file);
        WritePicture(file, target.width, target.height,
                     [&](RowOrder order, const RowBlock& take) { renderer.Render(order, take, progress); },
                     view, settings, extra);
    } catch (const EFCreateError& e) {
        if (showProgress && shown >= 0) err << "\n";
        err << "mirokan: cannot create " << name << Because(e.Cause) << "\n";
        return 1;
    } catch (const EWriteError& e) {
        if (showProgress && shown >= 0) err << "\n";
        err << "mirokan: cannot write " << name << Because(e.Cause) << "\n";
        return 1;
    }
    if (showProgress) err << "\n";
    return 0;
}

std::string ClockText(double seconds) { return Clock(seconds); }
