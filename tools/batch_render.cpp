#include "tools/batch_render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <ostream>

#include "colour/palette_tables.h"
#include "colour/settings_table.h"
#include "nav/point_input.h"
#include "platform/errors.h"
#include "render/count_engine.h"
#include "render/escape.h"
#include "render/scan.h"
#include "tools/bmp_writer.h"

namespace {

constexpr uint64_t kLargestBmp = 0xFFFFFFFFu;  // the header holds the size in 32 bits

std::optional<int64_t> WholeNumber(const std::string& text) {
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string> Split(const std::string& text, char separator) {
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

std::string ParseSize(const std::string& text, BatchTarget& o) {
    const auto parts = Split(text, 'x');
    const auto w = parts.size() == 2 ? WholeNumber(parts[0]) : std::nullopt;
    const auto h = parts.size() == 2 ? WholeNumber(parts[1]) : std::nullopt;
    if (!w || !h || *w < 1 || *h < 1 || *w > 1000000 || *h > 1000000) {
        return "--size wants WIDTHxHEIGHT with both at least 1, for example 800x600";
    }
    if (kBmpHeaderSize + static_cast<uint64_t>(BmpRowSize(static_cast<int32_t>(*w))) * *h > kLargestBmp) {
        return "--size " + text + " makes a BMP file larger than 4 GiB";
    }
    o.width = static_cast<int32_t>(*w);
    o.height = static_cast<int32_t>(*h);
    return {};
}

std::string ParseOption(const std::string& name, const std::string& value, BatchOptions& o) {
    const auto number = WholeNumber(value);
    if (name == "--size") return ParseSize(value, o.target);
    if (name == "--view") {
        const auto parts = Split(value, ',');
        if (parts.size() != 3) return "--view wants LEFT,TOP,WIDTH, for example -0.75,-0.1,0.01";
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
        o.settings.ColKind = *index;
        return {};
    }
    if (name == "--thin") {
        const auto index = number ? kThinChoices.IndexOf(*number) : std::nullopt;
        if (!index) return "--thin wants " + kThinChoices.OneOf();
        o.settings.Thin = kThinChoices.Value(*index);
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
    std::vector<Extended> values(static_cast<size_t>((pixels + step - 1) / step));
    Extended v = start;
    for (size_t k = 0; k < values.size(); ++k) {
        values[k] = v;
        v = static_cast<Extended>(step) * dot + v;
    }
    return values;
}

// Computes the finished picture a block of rows at a time, as one piece of work for the
// pool, and hands out its rows.
class Renderer {
public:
    Renderer(const ViewWindow& view, const RenderSettings& settings, const BatchTarget& o)
        : o_(o), settings_(settings), table_(PaletteTableOf(settings.ColKind)),
          engine_(o.threads), firstStep_(settings.FirstStep) {
        for (int32_t step = firstStep_; step >= 1; step /= 2) {
            const int level = Level(step);
            reals_[level] = Accumulated(view.Cx1, view.Dot, step, o.width);
            imaginaries_[level] = Accumulated(view.Cy1, view.Dot, step, o.height);
        }
        // Enough points per block to keep every thread busy; the block's memory is fixed.
        blockRows_ = std::clamp<int32_t>(32768 / o.width, 1, 64);
        rows_.resize(static_cast<size_t>(blockRows_));
        pixels_.resize(static_cast<size_t>(blockRows_) * o.width);
    }

    int32_t BlockRows() const { return blockRows_; }

    // Rows top .. top + count - 1 of the finished drawing.
    void ComputeRows(int32_t top, int32_t count) {
        top_ = top;
        spans_.clear();
        for (int32_t r = 0; r < count; ++r) {
            const int32_t y = top + r;
            for (int32_t step = firstStep_; step >= 1; step /= 2) {
                Group& g = rows_[r][Level(step)];
                g.columns.clear();
                g.reals.clear();
                for (int32_t x = 0; x < o_.width; ++x) {
                    if (PassOfPixel(x, y, firstStep_) != step) continue;
                    g.columns.push_back(x);
                    g.reals.push_back(reals_[Level(step)][static_cast<size_t>(x / step)]);
                }
                g.counts.resize(g.columns.size());
                if (g.columns.empty()) continue;
                spans_.push_back({g.reals.data(), g.reals.size(),
                                  imaginaries_[Level(step)][static_cast<size_t>(y / step)],
                                  g.counts.data()});
            }
        }
        engine_.Counts(spans_.data(), spans_.size(), settings_.MaxCount);
        for (int32_t r = 0; r < count; ++r) {
            uint32_t* row = pixels_.data() + static_cast<size_t>(r) * o_.width;
            for (const Group& g : rows_[r]) {
                for (size_t i = 0; i < g.columns.size(); ++i) row[g.columns[i]] = Rgb(g.counts[i]);
            }
        }
    }

    // A picture row of the last block, in 0xAARRGGBB words.
    const uint32_t* Row(int32_t y) const {
        return pixels_.data() + static_cast<size_t>(y - top_) * o_.width;
    }

private:
    struct Group {  // the pixels of one row that one pass computed
        std::vector<int32_t> columns;
        std::vector<Extended> reals;
        std::vector<int32_t> counts;
    };

    static int Level(int32_t step) {
        int level = 0;
        while ((1 << level) < step) ++level;
        return level;
    }

    uint32_t Rgb(int32_t count) const {
        const ColourValue colour = ColourOfCount(count, settings_.MaxCount, settings_.Thin);
        if (colour == kBlack) return 0xFF000000u;
        const PaletteEntry& e = table_[colour - kPaletteIndexFlag];
        return 0xFF000000u | (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
    }

    const BatchTarget& o_;
    const RenderSettings& settings_;
    const PaletteTable& table_;
    ThreadedCountEngine engine_;
    int32_t firstStep_;
    int32_t blockRows_ = 1;
    int32_t top_ = 0;
    std::vector<Extended> reals_[6], imaginaries_[6];
    std::vector<std::array<Group, 6>> rows_;
    std::vector<RowSpan> spans_;
    std::vector<uint32_t> pixels_;
};

void ShowProgress(std::ostream& err, int32_t done, int32_t total, int& shown) {
    const int percent = static_cast<int>(100LL * done / total);
    if (percent == shown) return;
    shown = percent;
    const int filled = percent / 4;
    err << "\r[" << std::string(filled, '#') << std::string(25 - filled, ' ') << "] " << percent
        << "%" << std::flush;
}

}  // namespace

ParsedBatch ParseBatchArguments(const std::vector<std::string>& arguments) {
    BatchOptions o;
    if (arguments.empty() || arguments[0].rfind("--", 0) == 0) {
        return {std::nullopt, "--render wants the name of the BMP file to write"};
    }
    o.target.file = arguments[0];
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        if (name == "--interlaced") {
            o.settings.FirstStep = kInterlacedStep;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            const bool known = name == "--size" || name == "--view" || name == "--iterations" ||
                               name == "--pattern" || name == "--thin" || name == "--threads";
            return {std::nullopt, known ? name + " wants a value" : "unknown option " + name};
        }
        const std::string error = ParseOption(name, arguments[++i], o);
        if (!error.empty()) return {std::nullopt, error};
    }
    return {o, {}};
}

int RunBatchRender(const BatchOptions& o, std::ostream& err, bool showProgress) {
    ViewWindow view;
    SetDefaultView(view, o.target.width);
    try {
        if (o.left) ApplyPointInput(view, {*o.left, *o.top, *o.range}, o.target.width, '.');
    } catch (const EConvertError& e) {
        err << "mirokan: --view: " << e.what() << ".\n";
        return 2;
    }
    return RenderViewToFile(view, o.settings, o.target, err, showProgress);
}

int RenderViewToFile(const ViewWindow& view, const RenderSettings& settings,
                     const BatchTarget& o, std::ostream& err, bool showProgress) {
    Renderer renderer(view, settings, o);
    int shown = -1;
    int32_t top = o.height;  // the first row of the block computed last
    try {
        // Rows are asked for from the bottom up; each block above the last is computed when
        // its lowest row is asked for.
        WriteBmpFile(o.file, o.width, o.height, [&](int32_t y) {
            if (y < top) {
                top = std::max(0, y - renderer.BlockRows() + 1);
                renderer.ComputeRows(top, y - top + 1);
                if (showProgress) ShowProgress(err, o.height - top, o.height, shown);
            }
            return renderer.Row(y);
        });
    } catch (const std::runtime_error& e) {
        if (showProgress) err << "\n";
        err << "mirokan: " << e.what() << ".\n";
        return 1;
    }
    if (showProgress) err << "\n";
    return 0;
}
