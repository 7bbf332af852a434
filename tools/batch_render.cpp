/*
 * Turns command-line arguments into options, and options into a picture file or a stream on
 * standard output. The two argument parsers share ParseOption and report problems as text, never
 * by exception. RunBatchRender settles the view first, from a saved PNG, typed coordinates or the
 * default, and then hands it to RenderViewToFile. There a Renderer prepares the coordinates of its
 * passes once and sends blocks of rows through a three-stage pipeline: hand out, compute, write.
 * Block order depends on the format, since BMP takes the bottom rows first and PNG the top ones.
 */
#include "tools/batch_render.h"

#include <oneapi/tbb/parallel_pipeline.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "colour/palette_tables.h"
#include "colour/settings_table.h"
#include "nav/point_input.h"
#include "platform/errors.h"
#include "render/count_engine.h"
#include "render/escape.h"
#include "nav/text_to_number.h"
#include "render/scan.h"
#include "tools/bmp_writer.h"
#include "tools/file_output.h"
#include "tools/png_file.h"
#include "tools/view_record.h"

namespace {

constexpr uint64_t kLargestBmp = 0xFFFFFFFFu;  // the header holds the size in 32 bits

// The whole text must be the number: from_chars skips no blanks and takes no plus sign, and the
// end test refuses leftovers, so "", " 12", "+12" and "12x" all give nullopt, as does a value too
// large for 64 bits. "-5" passes, so callers check the range themselves.
std::optional<int64_t> WholeNumber(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    // Starting with one empty part means n separators give n + 1 parts, empty ones included:
    // "1,,2" gives three. Callers rely on that to check the shape of a value by counting parts.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

// Returns an empty string on success, otherwise the message to show, with the target left
// untouched. Anything but exactly one 'x' leaves both numbers unset and ends in the same message.
std::string ParseSize(const std::string& text, BatchTarget& o) {
    const auto parts = Split(text, 'x');
    const auto w = parts.size() == 2 ? WholeNumber(parts[0]) : std::nullopt;
    const auto h = parts.size() == 2 ? WholeNumber(parts[1]) : std::nullopt;
    if (!w || !h || *w < 1 || *h < 1 || *w > 1000000 || *h > 1000000) {
        return "--size wants WIDTHxHEIGHT with both at least 1, for example 800x600";
    }
    // The casts lose nothing, as both values are known to lie from 1 to 1000000 here.
    o.width = static_cast<int32_t>(*w);
    o.height = static_cast<int32_t>(*h);
    return {};
}

// Stores one option's value and returns an empty string, or returns a message and stores nothing.
// The value is read as a number up front for the options that need one; those taking text ignore a
// failed conversion.
std::string ParseOption(const std::string& name, const std::string& value, BatchOptions& o) {
    const auto number = WholeNumber(value);
    if (name == "--size") return ParseSize(value, o.target);
    if (name == "--view") {
        const auto parts = Split(value, ',');
        if (parts.size() != 3) return "--view wants LEFT,TOP,WIDTH, for example -0.75,-0.1,0.01";
        // Kept as text and not yet checked: ResolveStartView tests that each is a number. The
        // three are set together, so a set left implies that top and range are set too.
        o.left = parts[0];
        o.top = parts[1];
        o.range = parts[2];
        return {};
    }
    if (name == "--iterations") {
        const auto index = number ? kIterationChoices.IndexOf(*number) : std::nullopt;
        if (!index) return "--iterations wants one of " + kIterationChoices.OneOf();
        o.settings.MaxCount = kIterationChoices.Value(*index);
        return {};
    }
    if (name == "--pattern") {
        const auto index = number ? kPatternChoices.IndexOf(*number) : std::nullopt;
        if (!index) return "--pattern wants " + kPatternChoices.OneOf();
        // ColKind takes the index of the choice, where MaxCount and Thin take the chosen value.
        // The Renderer passes that index to PaletteTableOf.
        o.settings.ColKind = *index;
        return {};
    }
    if (name == "--thin") {
        const auto index = number ? kThinChoices.IndexOf(*number) : std::nullopt;
        if (!index) return "--thin wants " + kThinChoices.OneOf();
        o.settings.Thin = kThinChoices.Value(*index);
        return {};
    }
    if (name == "--from") {
        o.from = value;
        return {};
    }
    if (name == "--threads") {
        if (!number || *number < 1 || *number > 4096) return "--threads wants a number from 1 to 4096";
        o.target.threads = static_cast<unsigned>(*number);
        return {};
    }
    return "unknown option " + name;
}

// The scan coordinates of one pass, accumulated from the edge by Step x Dot as the renderer
// accumulates them: entry k belongs to pixel k x step.
std::vector<Extended> Accumulated(Extended start, Extended dot, int32_t step, int32_t pixels) {
    // Rounded up, so a last partial step still gets an entry: 10 pixels at step 4 give (10 + 3) /
    // 4 = 3 entries, for pixels 0, 4 and 8.
    std::vector<Extended> values(static_cast<size_t>((pixels + step - 1) / step));
    Extended v = start;
    for (size_t k = 0; k < values.size(); ++k) {
        values[k] = v;
        // Repeated addition rounds at every entry. Computing start + k x step x dot directly would
        // round differently and could change counts near the edge of the set.
        v = static_cast<Extended>(step) * dot + v;
    }
    return values;
}

// The points one pass computes in a row, which depend only on whether the row is an even or
// an odd one of the pass.
struct PassPoints {
    // Parallel lists: entry i of both describes one point. Compute spaces the counts by the size
    // of reals and reads them back by columns, so the lengths must agree.
    std::vector<int32_t> columns;
    std::vector<Extended> reals;
};

struct Pass {
    int32_t step;
    PassPoints evenRows, oddRows;
    std::vector<Extended> imaginaries;  // entry k belongs to row k x step

    bool Computes(int32_t y) const { return y % step == 0; }
    // Meant for rows that Computes accepts. At step 4, rows 0 and 8 are even rows of the pass and
    // row 4 is an odd one.
    const PassPoints& PointsOf(int32_t y) const { return (y / step) % 2 != 0 ? oddRows : evenRows; }
};

// A few rows that travel through the pipeline together: computed as one piece, then written.
struct Block {
    int32_t top = 0;
    int32_t rows = 0;
    std::vector<uint32_t> pixels;  // the rows from the top down, as 0xAARRGGBB words
};

// Where the finished blocks go, in the order of the file: the rows of each from its top.
using BlockWriter = std::function<void(const uint32_t* pixels, int32_t rows)>;

// Rows are computed in blocks by work stealing across the engine's threads, several blocks
// at once, while a serial stage writes the finished blocks in the file's order. At most a
// bounded number of blocks is held at any time, so memory does not grow with the height.
class Renderer {
public:
    // The view is read only here, but the settings and the target are kept by reference and must
    // outlive the renderer.
    Renderer(const ViewWindow& view, const RenderSettings& settings, const BatchTarget& o)
        : o_(o), settings_(settings), table_(PaletteTableOf(settings.ColKind)),
          engine_(o.threads) {
        // The step halves down to 1, so a first step of 8 gives passes of 8, 4, 2 and 1, and a
        // first step of 1 gives a single pass. Compute depends on this order when it pairs counts
        // with pixels.
        for (int32_t step = settings.FirstStep; step >= 1; step /= 2) {
            Pass pass{step, {}, {}, Accumulated(view.Cy1, view.Dot, step, o.height)};
            // Row 0 stands for all even rows of the pass and row step, the first odd one, for all
            // odd rows, so the columns are worked out twice per pass instead of once per row.
            FillPoints(view, step, 0, pass.evenRows);
            FillPoints(view, step, step, pass.oddRows);
            passes_.push_back(std::move(pass));
        }
        // Width 800 gives 16384 / 800 = 20 rows. Width 200 gives 81, cut to 64, and width 20000
        // gives 0, raised to 1 so that a block is never empty.
        blockRows_ = std::clamp<int32_t>(kBlockPoints / o.width, 1, 64);
        // Counts and pixels together take 8 bytes a point, so a block of 20 rows of 800 takes
        // 128000 bytes.
        const size_t blockBytes = static_cast<size_t>(blockRows_) * static_cast<size_t>(o.width) *
                                  (sizeof(int32_t) + sizeof(uint32_t));
        // With 128000-byte blocks, 4 MiB allows 32, or 16 on four threads. A row of 1000000 pixels
        // takes 8000000 bytes, so the quotient is 0 and the lower bound of 2 applies, above the
        // byte budget.
        tokens_ = std::clamp<size_t>(kHeldBytes / blockBytes, 2, size_t{4} * engine_.Threads());
    }

    // Hands every block to write, from the bottom of the picture up or from the top down;
    // progress(rows written so far) after each.
    void Render(bool bottomUp, const BlockWriter& write, const std::function<void(int32_t)>& progress) {
        // Needs no lock: handedOut is touched only by the first stage and written only by the
        // last, and both stages are serial.
        int32_t handedOut = 0;
        int32_t written = 0;
        using Piece = std::unique_ptr<Block>;
        engine_.Run([&] {
            tbb::parallel_pipeline(
                tokens_,
                tbb::make_filter<void, Piece>(tbb::filter_mode::serial_in_order,
                                              [&](tbb::flow_control& control) -> Piece {
                                                  // Tested before a block is made, so the value
                                                  // returned after stop() is not passed on to the next
                                                  // stage.
                                                  if (handedOut >= o_.height) {
                                                      control.stop();
                                                      return {};
                                                  }
                                                  auto block = std::make_unique<Block>();
                                                  // The last block may be shorter: 50 rows in blocks
                                                  // of 20 are handed out as 20, 20 and 10.
                                                  block->rows = std::min(blockRows_, o_.height - handedOut);
                                                  // For those 50 rows, bottom-up blocks start at rows
                                                  // 30, 10 and 0. Only the order of blocks changes;
                                                  // rows inside a block still run from the top down,
                                                  // so a bottom-up writer has to reverse them.
                                                  block->top = bottomUp ? o_.height - handedOut - block->rows
                                                                        : handedOut;
                                                  handedOut += block->rows;
                                                  return block;
                                              }) &
                    tbb::make_filter<Piece, Piece>(tbb::filter_mode::parallel,
                                                   [this](Piece block) {
                                                       // Several blocks are in here at once. Each has its
                                                       // own buffers, and what they share is only read,
                                                       // apart from the engine.
                                                       Compute(*block);
                                                       return block;
                                                   }) &
                    tbb::make_filter<Piece, void>(tbb::filter_mode::serial_in_order,
                                                  [&](Piece block) {
                                                      // Blocks arrive in the order they were handed out,
                                                      // even if a later one was computed sooner. The
                                                      // pixels are freed when this stage returns, so write
                                                      // must not keep the pointer.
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

    void FillPoints(const ViewWindow& view, int32_t step, int32_t scanY, PassPoints& points) const {
        const RowRequest row{view.Cx1, view.Dot, view.Cy1, 0, scanY, step, settings_.FirstStep,
                             o_.width, o_.height, settings_.MaxCount};
        RowPoints(row, points.columns, points.reals);
    }

    // Works in two sweeps over the block: the first lists every row of every pass as a span with a
    // place for its counts, the second turns the counts into pixels. Listing them all first gives
    // the engine the whole block in one call.
    void Compute(Block& block) const {
        const int32_t bottom = block.top + block.rows - 1;
        // Sized in full before any span is made, because the spans hold pointers into it; growing
        // it later would leave them dangling.
        std::vector<int32_t> counts(static_cast<size_t>(block.rows) * static_cast<size_t>(o_.width));
        std::vector<RowSpan> spans;
        size_t used = 0;
        for (int32_t y = block.top; y <= bottom; ++y) {
            for (const Pass& pass : passes_) {
                // A narrow picture can leave a pass without points in a row. Such a row gets no
                // span; the second sweep needs no such test, as its loop over the columns runs
                // zero times.
                if (!pass.Computes(y) || pass.PointsOf(y).reals.empty()) continue;
                const PassPoints& p = pass.PointsOf(y);
                // Computes(y) has made sure that y divides evenly, so y / step is the exact entry:
                // row 12 at step 4 takes entry 3.
                spans.push_back({p.reals.data(), p.reals.size(),
                                 pass.imaginaries[static_cast<size_t>(y / pass.step)],
                                 counts.data() + used});
                used += p.reals.size();
            }
        }
        engine_.Counts(spans.data(), spans.size(), settings_.MaxCount);

        // Every pixel of a row is one pass's point, so the row's spans fill it whole.
        block.pixels.resize(static_cast<size_t>(block.rows) * static_cast<size_t>(o_.width));
        // Walks the counts in one run, so these loops must visit rows and passes in the same order
        // as the first sweep. If a row's passes hold columns 0, 2 and then 1, 3, its four counts
        // go to pixels 0, 2, 1 and 3.
        const int32_t* count = counts.data();
        for (int32_t y = block.top; y <= bottom; ++y) {
            uint32_t* row = block.pixels.data() + static_cast<size_t>(y - block.top) * o_.width;
            for (const Pass& pass : passes_) {
                if (!pass.Computes(y)) continue;
                for (int32_t x : pass.PointsOf(y).columns) row[x] = Rgb(*count++);
            }
        }
    }

    uint32_t Rgb(int32_t count) const {
        const ColourValue colour = ColourOfCount(count, settings_.MaxCount, settings_.Thin);
        // Black is tested first because it is not a palette colour: taking the index flag off it
        // would give no valid table index.
        if (colour == kBlack) return 0xFF000000u;
        const PaletteEntry& e = table_[colour - kPaletteIndexFlag];
        // Opaque, with red highest: red 1, green 2 and blue 3 give 0xFF010203, the layout both
        // file writers are handed.
        return 0xFF000000u | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
    }

    const BatchTarget& o_;
    const RenderSettings& settings_;
    const PaletteTable& table_;
    // Mutable because the const Compute calls Counts on it.
    mutable ThreadedCountEngine engine_;
    std::vector<Pass> passes_;  // the first pass first
    int32_t blockRows_ = 1;
    size_t tokens_ = 2;
};

// Rounds to whole seconds and lets the hours grow without limit: 3725.4 becomes 1:02:05.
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
    // Redraws only when the whole percentage changes, however many blocks there are. The caller
    // starts shown at -1, so even 0 percent is drawn once.
    if (percent == shown) return;
    shown = percent;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Assumes the remaining rows take as long as those done: 30 seconds for 25 of 100 rows leaves
    // 30 x 75 / 25 = 90 seconds.
    const double left = done > 0 ? elapsed * (total - done) / done : 0.0;
    // One mark per 4 percent fills the 25 places at 100; 50 percent shows 12 marks.
    const int filled = percent / 4;
    err << "\r[" << std::string(filled, '#') << std::string(25 - filled, ' ') << "] " << percent
        << "%  " << Clock(elapsed) << " elapsed, " << Clock(left) << " left " << std::flush;
}

}  // namespace

// The order of tests matters: standard output and special files are BMP whatever their names say,
// and only then does the extension decide, in either case of letters.
PictureFormat FormatOf(const std::string& file) {
    if (file == kStandardOutputName) return PictureFormat::Bmp;
    struct stat st {};
    // A failed stat, as for a file not made yet, is no error here; the name is then judged by its
    // extension.
    const bool special = stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    if (special) return PictureFormat::Bmp;  // a device or a FIFO has no extension to go by
    const size_t dot = file.rfind('.');
    // A dot followed by a slash belongs to a folder: "a.b/picture" has no extension and is
    // Unknown.
    if (dot == std::string::npos || file.find('/', dot) != std::string::npos) return PictureFormat::Unknown;
    std::string extension = file.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "bmp") return PictureFormat::Bmp;
    if (extension == "png") return PictureFormat::Png;
    return PictureFormat::Unknown;
}

// Takes either one PNG file or a set of view options, and stops at the first problem with its
// message.
ParsedBatch ParseWindowArguments(const std::vector<std::string>& arguments) {
    BatchOptions o;
    std::set<std::string> given;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name.rfind("--", 0) != 0) {
            if (FormatOf(name) != PictureFormat::Png) {
                return {std::nullopt, "only a PNG file this program saved can be opened, not " + name};
            }
            if (o.from) return {std::nullopt, "only one PNG file can be opened"};
            o.from = name;
            continue;
        }
        // Only options are entered in given, not the PNG name, so the test after the loop can take
        // a non-empty set as a conflict.
        if (!given.insert(name).second) return {std::nullopt, name + " is given more than once"};
        if (name == "--interlaced") {
            o.settings.FirstStep = kInterlacedStep;
            continue;
        }
        // Filtered here because ParseOption also accepts --size, --threads and --from, which this
        // set of arguments does not offer.
        const bool windowOption = name == "--view" || name == "--iterations" || name == "--pattern" ||
                                  name == "--thin";
        if (!windowOption) return {std::nullopt, "unknown option " + name};
        if (i + 1 >= arguments.size()) return {std::nullopt, name + " wants a value"};
        // Steps over the value, so it is not read as the next name, even if it begins with two
        // dashes.
        const std::string error = ParseOption(name, arguments[++i], o);
        if (!error.empty()) return {std::nullopt, error};
    }
    // Checked after the loop, so the file may come before or after the options. The set is sorted,
    // so with --view and --thin the message names --thin.
    if (o.from && !given.empty()) {
        return {std::nullopt, *given.begin() + " cannot be given with a PNG file, which holds the view and settings"};
    }
    return {o, {}};
}

ParsedBatch ParseBatchArguments(const std::vector<std::string>& arguments) {
    BatchOptions o;
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0) {
        return {std::nullopt, "--render wants the name of the file to write"};
    }
    o.target.file = arguments[0];
    if (FormatOf(o.target.file) == PictureFormat::Unknown) {
        return {std::nullopt, "--render wants a file name ending in .bmp or .png, not " + o.target.file};
    }
    std::set<std::string> given;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Words without dashes are not entered in given; they go on to be reported as unknown
        // options.
        if (name.rfind("--", 0) == 0 && !given.insert(name).second) {
            return {std::nullopt, name + " is given more than once"};
        }
        if (name == "--interlaced") {
            o.settings.FirstStep = kInterlacedStep;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            // A last argument has no value to hand to ParseOption, so its name is checked here to
            // pick the right message. The list has to match the names ParseOption knows.
            const bool known = name == "--size" || name == "--view" || name == "--iterations" ||
                               name == "--pattern" || name == "--thin" || name == "--threads" ||
                               name == "--from";
            return {std::nullopt, known ? name + " wants a value" : "unknown option " + name};
        }
        const std::string error = ParseOption(name, arguments[++i], o);
        if (!error.empty()) return {std::nullopt, error};
    }
    if (o.from) {
        // --size and --threads stay allowed: the record supplies view and settings, and the view
        // is then fitted to the size asked for.
        for (const char* own : {"--view", "--iterations", "--pattern", "--thin", "--interlaced"}) {
            if (given.count(own)) return {std::nullopt, std::string(own) + " cannot be given with --from, which takes the view and settings from its file"};
        }
    }
    // Done last, when the size is final, and in 64 bits so that the product cannot wrap:
    // 40000x40000 needs 120000 bytes a row, 4800000054 in all, and is refused. PNG output has no
    // such limit here.
    if (FormatOf(o.target.file) == PictureFormat::Bmp &&
        kBmpHeaderSize + static_cast<uint64_t>(BmpRowSize(o.target.width)) * o.target.height > kLargestBmp) {
        return {std::nullopt, "--size " + std::to_string(o.target.width) + "x" +
                                  std::to_string(o.target.height) + " makes a BMP file larger than 4 GiB"};
    }
    return {o, {}};
}

// Returns the view and settings to draw with, or nullopt with error filled in. With a source file,
// the settings in the options are not used.
std::optional<StartView> ResolveStartView(const BatchOptions& o, int32_t width, int32_t height,
                                          std::string& error) {
    if (o.from) {
        std::string why;
        const auto text = ReadPngText(*o.from, kViewRecordKey, why);
        const auto record = text ? ParseViewRecord(*text) : std::nullopt;
        if (!record) {
            // Two failures are told apart: no text could be read, which why explains, or text was
            // read but is not a valid record.
            error = *o.from + ": " + (text ? "its view is damaged" : why);
            return std::nullopt;
        }
        return StartView{ViewAtSize(*record, width, height), record->settings};
    }
    StartView start{{}, o.settings};
    // The default comes first, and a typed view is then applied over it.
    SetDefaultView(start.view, width);
    if (o.left) {
        // Testing left alone is enough before all three are dereferenced. All are checked before
        // any is applied.
        for (const std::string* text : {&*o.left, &*o.top, &*o.range}) {
            if (TextToFloat(*text, ".")) continue;
            error = "--view: '" + *text + "' is not a number";
            return std::nullopt;
        }
        ApplyPointInput(start.view, {*o.left, *o.top, *o.range}, width, ".");
    }
    return start;
}

// A view that cannot be settled ends with status 2 before the output is opened; otherwise the
// status is that of RenderViewToFile.
int RunBatchRender(const BatchOptions& o, std::ostream& err, bool showProgress) {
    std::string error;
    const auto start = ResolveStartView(o, o.target.width, o.target.height, error);
    if (!start) {
        // Errors about typed coordinates already begin with their option name, so only those about
        // a source file get a prefix.
        err << "mirokan: " << (o.from ? "--from " : "") << error << ".\n";
        return 2;
    }
    return RenderViewToFile(start->view, start->settings, o.target, err, showProgress);
}

namespace {

// The cause is an errno value; 0 means none is known and adds nothing to the message.
std::string Because(int cause) { return cause != 0 ? std::string(": ") + std::strerror(cause) : ""; }

}  // namespace

int RenderViewToFile(const ViewWindow& view, const RenderSettings& settings,
                     const BatchTarget& o, std::ostream& err, bool showProgress) {
    const bool toStandardOutput = o.file == kStandardOutputName;
    if (toStandardOutput && isatty(STDOUT_FILENO)) {
        err << "mirokan: refusing to write a picture to a terminal; redirect standard output\n";
        return 1;
    }
    const std::string name = toStandardOutput ? "standard output" : o.file;
    Renderer renderer(view, settings, o);
    // Stays -1 until a bar is drawn, which tells the error paths whether they must first end its
    // line.
    int shown = -1;
    const auto started = std::chrono::steady_clock::now();
    const auto progress = [&](int32_t written) {
        if (showProgress) ShowProgress(err, written, o.height, shown, started);
    };
    try {
        // Opened first: a target that cannot be written is refused before any row is computed.
        OutputFile file = toStandardOutput ? OutputFile::StandardOutput() : OutputFile(o.file);
        // The file is committed only after this function returns. An exception inside skips the
        // commit, and the file's destructor then removes the temporary file, if one was used.
        WriteWhole(file, [&](const ByteSink& sink) {
            if (FormatOf(o.file) == PictureFormat::Png) {
                // The view and settings travel inside the picture under the key that
                // ResolveStartView reads, so a saved PNG can be continued from.
                PngEncoder png(sink, o.width, o.height, {{kViewRecordKey, ViewRecordText(view, settings)}});
                renderer.Render(false, [&](const uint32_t* pixels, int32_t rows) { png.Rows(pixels, rows); },
                                progress);
                // Must follow the last rows and precede the commit.
                png.End();
                return;
            }
            // Width and height fix every size in the header, so it can go out before any row
            // exists and the output never needs seeking, which a pipe could not do.
            const std::vector<uint8_t> header = BmpHeader(o.width, o.height);
            sink(header.data(), header.size());
            // Reused for every block to save allocations; the write stage is serial, so no two
            // blocks use it at once.
            std::vector<uint8_t> bytes;
            renderer.Render(true, [&](const uint32_t* pixels, int32_t rows) {
                bytes.clear();
                for (int32_t r = rows - 1; r >= 0; --r) {  // the file holds the bottom row first
                    AppendBmpRow(bytes, pixels + static_cast<size_t>(r) * o.width, o.width);
                }
                sink(bytes.data(), bytes.size());
            }, progress);
        });
    } catch (const EFCreateError& e) {
        // Can also be reached after all rows are written, since a failed rename at the commit
        // throws this same type.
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
