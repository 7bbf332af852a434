#include "batch/batch_render.h"

#include <oneapi/tbb/parallel_pipeline.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "colour/palette_tables.h"
#include "deep/auto_iterations.h"
#include "deep/deep_picture.h"
#include "deep/hand_over.h"
#include "numbers/errors.h"
#include "render/count_engine.h"
#include "render/escape.h"
#include "render/scan.h"
#include "tools/file_output.h"
#include "tools/picture_writer.h"

namespace {

const std::atomic<bool> kNeverGivenUp{false};  // a render goes on until a signal ends the program

// A few rows that travel through the pipeline together: computed as one piece, then written.
struct Block {
    int32_t top = 0;
    int32_t rows = 0;
    bool shared = false;  // its counts shared out among all threads, or counted by one
    std::vector<uint32_t> pixels;  // the rows from the top down, as 0xAARRGGBB words
    std::vector<uint8_t> encoded;  // the file's bytes of them, where the writer gave its encoder
};

// Rows are computed in blocks by work stealing across the engine's threads, several blocks
// at once, while a serial stage writes the finished blocks in the file's order. At most a
// bounded number of blocks is held at any time, so memory does not grow with the height.
class Renderer {
public:
    // A drawing in 80 bits, pass by pass as the window draws it.
    Renderer(const ViewWindow& view, const RenderSettings& settings, const BatchTarget& target)
        : target_(target), settings_(settings), table_(PaletteTableOf(settings.ColKind)),
          engine_(target.threads) {
        for (int32_t step = settings.FirstStep; step >= 1; step /= 2) {
            passes_.emplace_back(RowRequest{view.Cx1, view.Dot, view.Cy1, 0, 0, step,
                                            settings.FirstStep, target.width, target.height, settings.MaxCount});
        }
        SizeBlocks();
    }

    // A deep drawing against its reference.
    Renderer(const DeepPicture& picture, const RenderSettings& settings, const BatchTarget& target)
        : target_(target), settings_(settings), table_(PaletteTableOf(settings.ColKind)),
          engine_(target.threads), deep_(&picture), columns_(static_cast<size_t>(target.width)) {
        for (int32_t x = 0; x < target.width; ++x) columns_[static_cast<size_t>(x)] = x;
        SizeBlocks();
    }

    // Hands every block to write, in the order asked for and encoded as asked for on the thread
    // that computed it; progress(rows written so far) after each.
    void Render(const RowsWanted& wanted, const RowBlock& write, const std::function<void(int32_t)>& progress) {
        const RowOrder order = wanted.order;
        int32_t handedOut = 0;
        int32_t written = 0;
        using Piece = std::unique_ptr<Block>;
        // The scheduler hands each block from stage to stage, and each serial stage's state
        // from thread to thread, unseen by the thread sanitizer: said to it at each hand-over
        // (what the caller set up, by ByAddress).
        const auto handOut = [&](tbb::flow_control& control) -> Piece {
            TakeOver(&handedOut);
            Piece block = NextBlock(order, handedOut);
            if (block) {
                HandOver(block.get());
            } else {
                control.stop();
            }
            HandOver(&handedOut);
            return block;
        };
        const auto compute = [this, &wanted](Piece block) {
            TakeOver(block.get());
            Compute(*block);
            if (wanted.encode) wanted.encode(block->pixels.data(), block->rows, block->encoded);
            HandOver(block.get());
            return block;
        };
        const auto writeOut = [&](Piece block) {
            TakeOver(block.get());
            TakeOver(&written);
            write(block->pixels.data(), block->rows, block->encoded);
            written += block->rows;
            progress(written);
            HandOver(&written);
        };
        engine_.Run([&] {
            tbb::parallel_pipeline(
                tokens_, tbb::make_filter<void, Piece>(tbb::filter_mode::serial_in_order, ByAddress(handOut)) &
                             tbb::make_filter<Piece, Piece>(tbb::filter_mode::parallel, ByAddress(compute)) &
                             tbb::make_filter<Piece, void>(tbb::filter_mode::serial_in_order, ByAddress(writeOut)));
        });
        TakeOver(&handedOut);
        TakeOver(&written);
    }

private:
    // Enough points per block to pay for handing it out; a block this size at a high limit
    // is still shared among the threads, since its counts are computed by work stealing too.
    static constexpr int32_t kBlockPoints = 16384;
    static constexpr size_t kHeldBytes = size_t{4} << 20;  // blocks in flight at most
    static constexpr size_t kEncodedPixelBytes = 3;        // a pixel in the file's bytes, at most (BMP)
    // A block is counted by the thread that takes it, as one piece of work, when even its
    // points all at the limit are quickly done (some 20 ms): so the threads hand nothing to
    // each other, and the other blocks keep them busy. Costlier blocks, and the last few of
    // a picture, are shared among all threads, so that none is left waiting for one block.
    static constexpr int64_t kOneThreadIterations = int64_t{8} << 20;
    static constexpr int32_t kTailBlocksPerThread = 2;

    // The next block after the rows handed out so far, in the order asked for; none past the
    // last row.
    std::unique_ptr<Block> NextBlock(RowOrder order, int32_t& handedOut) const {
        if (handedOut >= target_.height) return {};
        auto block = std::make_unique<Block>();
        block->rows = std::min(blockRows_, target_.height - handedOut);
        block->top = order == RowOrder::BottomUp ? target_.height - handedOut - block->rows : handedOut;
        handedOut += block->rows;
        block->shared = sharedBlocks_ || target_.height - handedOut < tailRows_;
        return block;
    }

    void SizeBlocks() {
        blockRows_ = std::clamp<int32_t>(kBlockPoints / target_.width, 1, 64);
        const size_t blockBytes = static_cast<size_t>(blockRows_) * static_cast<size_t>(target_.width) *
                                  (sizeof(int32_t) + sizeof(uint32_t) + kEncodedPixelBytes);
        tokens_ = std::clamp<size_t>(kHeldBytes / blockBytes, 2, size_t{4} * engine_.Threads());
        tailRows_ = blockRows_ * static_cast<int32_t>(engine_.Threads()) * kTailBlocksPerThread;
        const int64_t worst = int64_t{blockRows_} * target_.width * (int64_t{settings_.MaxCount} + 1);
        sharedBlocks_ = worst > kOneThreadIterations;
    }

    void Compute(Block& block) const {
        if (deep_ != nullptr) {
            ComputeDeep(block);
        } else {
            ComputePasses(block);
        }
    }

    // In a deep drawing every pixel is computed at its own point (left + x pixels, top + y
    // pixels), whichever pass computes it, and a finished drawing shows each pixel in the count
    // of the pass it belongs to: its own count, plain or interlaced alike.
    void ComputeDeep(Block& block) const {
        const size_t width = columns_.size();
        std::vector<int32_t> counts(static_cast<size_t>(block.rows) * width);
        std::vector<DeepSpan> spans;
        for (int32_t r = 0; r < block.rows; ++r) {
            spans.push_back({block.top + r, columns_.data(), width, counts.data() + static_cast<size_t>(r) * width});
        }
        deep_->Counts(spans.data(), spans.size(), settings_.MaxCount, kNeverGivenUp);
        block.pixels.resize(counts.size());
        std::transform(counts.begin(), counts.end(), block.pixels.begin(), [this](int32_t count) { return Rgb(count); });
    }

    void ComputePasses(Block& block) const {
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
        if (block.shared) {
            engine_.Counts(spans.data(), spans.size(), settings_.MaxCount);
        } else {
            SerialCountEngine().Counts(spans.data(), spans.size(), settings_.MaxCount);
        }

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
    std::vector<PassGeometry> passes_;  // the first pass first; none in a deep drawing
    const DeepPicture* deep_ = nullptr;
    std::vector<int32_t> columns_;  // of a deep drawing: every column, for each row's span
    int32_t blockRows_ = 1;
    int32_t tailRows_ = 0;    // the last rows, whose blocks are always shared
    bool sharedBlocks_ = true;
    size_t tokens_ = 2;
};

std::string Clock(double seconds) {
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// The bars a render shows while it works: the reference orbit's, then the rows', each on a line
// of its own with the share done, the time so far and the time still to go at the pace so far.
class ProgressBars {
public:
    ProgressBars(std::ostream& err, bool shown) : err_(err), shown_(shown) {}

    // The bar of a label (the rows' has none) at done of total; a new label begins a new line.
    void Show(std::string_view label, int64_t done, int64_t total) {
        if (!shown_) return;
        if (label != label_) {
            End();
            label_ = label;
            started_ = std::chrono::steady_clock::now();
        }
        const int percent = static_cast<int>(100 * done / total);
        if (percent == percent_) return;
        percent_ = percent;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        const double left = done > 0 ? elapsed * static_cast<double>(total - done) / static_cast<double>(done) : 0.0;
        const int filled = percent / 4;
        err_ << "\r" << label << "[" << std::string(filled, '#') << std::string(25 - filled, ' ') << "] " << percent
             << "%  " << Clock(elapsed) << " elapsed, " << Clock(left) << " left " << std::flush;
    }

    // Ends the line of the bar shown last, if any.
    void End() {
        if (percent_ >= 0) err_ << "\n";
        percent_ = -1;
    }

private:
    std::ostream& err_;
    bool shown_;
    std::optional<std::string_view> label_;  // of the bar on the line; none before the first
    int percent_ = -1;  // shown last on the line; -1: no bar on it
    std::chrono::steady_clock::time_point started_;
};

constexpr std::string_view kRowsBar = "";
constexpr std::string_view kReferenceBar = "reference ";

}  // namespace

int RunBatchRender(const BatchOptions& options, std::ostream& err, bool showProgress) {
    std::string error;
    const auto start = ResolveStartView(options, options.target.width, options.target.height, error);
    if (!start) {
        err << "mirokan: " << (options.from ? "--from " : "") << error << ".\n";
        return 2;
    }
    if (start->deep && options.autoIterations) {
        return RenderDeepViewAutoToFile(*start->deep, start->settings, options.target, err, showProgress, {}, nullptr);
    }
    if (start->deep) return RenderDeepViewToFile(*start->deep, start->settings, options.target, err, showProgress);
    return RenderViewToFile(start->view, start->settings, options.target, err, showProgress);
}

namespace {

std::string Because(int cause) { return cause != 0 ? std::string(": ") + std::strerror(cause) : ""; }

// Writes the target with write (which draws the picture into the file it is given, showing its
// progress), and tells of a failure: 0 written, 1 the file could not be made or written, or
// the memory its drawing needs could not be had.
int WriteTarget(const BatchTarget& target, std::ostream& err, bool showProgress,
                const std::function<void(OutputFile&, ProgressBars&)>& write) {
    const bool toStandardOutput = target.file == kStandardOutputName;
    if (toStandardOutput && isatty(STDOUT_FILENO)) {
        err << "mirokan: refusing to write a picture to a terminal; redirect standard output\n";
        return 1;
    }
    const std::string name = toStandardOutput ? "standard output" : target.file;
    ProgressBars bars(err, showProgress);
    try {
        // Opened first: a target that cannot be written is refused before any row is computed.
        OutputFile file = toStandardOutput ? OutputFile::StandardOutput() : OutputFile(target.file, target.rule);
        write(file, bars);
    } catch (const EFCreateError& e) {
        bars.End();
        err << "mirokan: cannot create " << name << Because(e.Cause) << "\n";
        return 1;
    } catch (const EWriteError& e) {
        bars.End();
        err << "mirokan: cannot write " << name << Because(e.Cause) << "\n";
        return 1;
    } catch (const EOutOfMemory& e) {
        bars.End();
        err << "mirokan: " << e.what() << "\n";
        return 1;
    }
    bars.End();
    return 0;
}

// The rows of a renderer, with the rows' bar.
PictureRows RenderedRows(Renderer& renderer, const BatchTarget& target, ProgressBars& bars) {
    return [&renderer, &target, &bars](const RowsWanted& wanted, const RowBlock& take) {
        renderer.Render(wanted, take, [&](int32_t written) { bars.Show(kRowsBar, written, target.height); });
    };
}

}  // namespace

int RenderViewToFile(const ViewWindow& view, const RenderSettings& settings,
                     const BatchTarget& target, std::ostream& err, bool showProgress) {
    return RenderViewToFile(view, settings, target, err, showProgress, {});
}

int RenderViewToFile(const ViewWindow& view, const RenderSettings& settings, const BatchTarget& target,
                     std::ostream& err, bool showProgress, const PictureTexts& extra) {
    Renderer renderer(view, settings, target);
    return WriteTarget(target, err, showProgress, [&](OutputFile& file, ProgressBars& bars) {
        WritePicture(file, target.width, target.height, RenderedRows(renderer, target, bars), view, settings,
                     extra);
    });
}

namespace {

constexpr std::string_view kAutoBar = "auto limit ";

// The limit Auto chooses for the view, and the reference for it, on the target's threads.
AutoIterations ChooseLimit(const DeepView& deep, const BatchTarget& target, ProgressBars& bars) {
    ThreadedCountEngine engine(target.threads);
    std::optional<AutoIterations> chosen;
    engine.Run([&] {
        chosen = ChooseAutoIterations(deep, target.width, target.height, kNeverGivenUp,
                                      [&](int32_t done, int32_t limit) { bars.Show(kAutoBar, done, limit); });
    });
    bars.Show(kAutoBar, 1, 1);
    return std::move(*chosen);  // never cancelled
}

// The picture of a deep view into the open file: where 80 bits resolve the view, drawn as
// without deep zoom from the same view in 80 bits; deeper, against the reference given, or one
// computed now. The PNG file keeps the deep view.
void WriteDeepPicture(OutputFile& file, ProgressBars& bars, const DeepWindow& view, const RenderSettings& settings,
                      const BatchTarget& target, const PictureTexts& extra,
                      std::shared_ptr<const DeepReference> given) {
    if (ExtendedResolves(view)) {
        Renderer renderer(RoundedWindow(view), settings, target);
        WritePicture(file, target.width, target.height, RenderedRows(renderer, target, bars), view, settings, extra);
        return;
    }
    const DeepView deep = DeepViewOf(view);
    // The reference orbit, the slow part, once the file is open: a target that cannot be
    // written is refused at once.
    const PictureRows rows = [&](const RowsWanted& wanted, const RowBlock& take) {
        const auto reference = given ? given
                                     : ComputeDeepReference(deep, target.width, target.height, settings.MaxCount,
                                                            kNeverGivenUp, [&](int32_t done, int32_t limit) {
                                                                bars.Show(kReferenceBar, done, limit);
                                                            });
        bars.Show(kReferenceBar, 1, 1);  // one that escapes is done before the limit
        const DeepPicture picture(deep, reference, target.width);
        Renderer renderer(picture, settings, target);
        RenderedRows(renderer, target, bars)(wanted, take);
    };
    WritePicture(file, target.width, target.height, rows, view, settings, extra);
}

}  // namespace

int RenderDeepViewToFile(const DeepWindow& view, const RenderSettings& settings, const BatchTarget& target,
                         std::ostream& err, bool showProgress, const PictureTexts& extra) {
    return WriteTarget(target, err, showProgress, [&](OutputFile& file, ProgressBars& bars) {
        WriteDeepPicture(file, bars, view, settings, target, extra, nullptr);
    });
}

int RenderDeepViewAutoToFile(const DeepWindow& view, const RenderSettings& settings, const BatchTarget& target,
                             std::ostream& err, bool showProgress, const PictureTexts& extra, int32_t* chosen) {
    return WriteTarget(target, err, showProgress, [&](OutputFile& file, ProgressBars& bars) {
        // The probe, once the file is open; the PNG file keeps the limit it chose.
        AutoIterations limit = ChooseLimit(DeepViewOf(view), target, bars);
        RenderSettings limited = settings;
        limited.MaxCount = limit.limit;
        if (chosen != nullptr) *chosen = limit.limit;
        WriteDeepPicture(file, bars, view, limited, target, extra, std::move(limit.reference));
    });
}

std::string ClockText(double seconds) { return Clock(seconds); }
