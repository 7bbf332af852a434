#include "batch/batch_options.h"

#include <algorithm>
#include <limits>
#include <set>

#include "colour/settings_table.h"
#include "nav/point_input.h"
#include "nav/text_to_number.h"
#include "tools/bmp_writer.h"
#include "tools/png_file.h"
#include "tools/view_record.h"
#include "render/number_text.h"

namespace {

constexpr uint64_t kLargestBmp = 0xFFFFFFFFu;  // the header holds the size in 32 bits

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

std::string TakeSize(const std::string& text, BatchOptions& options) {
    const auto parts = Split(text, 'x');
    const auto width = parts.size() == 2 ? WholeNumber(parts[0]) : std::nullopt;
    const auto height = parts.size() == 2 ? WholeNumber(parts[1]) : std::nullopt;
    if (!width || !height || *width < 1 || *height < 1) {
        return "--size wants WIDTHxHEIGHT with both at least 1, for example 800x600";
    }
    if (*width > kLargestSide || *height > kLargestSide) {
        return "--size " + text + " is too large: width and height are at most " + std::to_string(kLargestSide);
    }
    options.target.width = static_cast<int32_t>(*width);
    options.target.height = static_cast<int32_t>(*height);
    return {};
}

std::string TakeView(const std::string& text, BatchOptions& options) {
    const auto parts = Split(text, ',');
    if (parts.size() != 3) return "--view wants LEFT,TOP,WIDTH, for example -0.75,-0.1,0.01";
    options.left = parts[0];
    options.top = parts[1];
    options.range = parts[2];
    return {};
}

// The choice of a settings table the text names by its value, if any.
std::optional<int> ChoiceOf(const SettingChoices& choices, const std::string& text) {
    const auto value = WholeNumber(text);
    return value ? choices.IndexOf(*value) : std::nullopt;
}

std::string TakeIterations(const std::string& text, BatchOptions& options) {
    const auto index = ChoiceOf(kIterationChoices, text);
    if (!index) return "--iterations wants one of " + kIterationChoices.OneOf();
    options.settings.MaxCount = kIterationChoices.Value(*index);
    return {};
}

std::string TakePattern(const std::string& text, BatchOptions& options) {
    const auto index = ChoiceOf(kPatternChoices, text);
    if (!index) return "--pattern wants " + kPatternChoices.OneOf();
    options.settings.ColKind = *index;
    return {};
}

std::string TakeThin(const std::string& text, BatchOptions& options) {
    const auto index = ChoiceOf(kThinChoices, text);
    if (!index) return "--thin wants " + kThinChoices.OneOf();
    options.settings.Thin = kThinChoices.Value(*index);
    return {};
}

std::string TakeInterlaced(const std::string&, BatchOptions& options) {
    options.settings.FirstStep = kInterlacedStep;
    return {};
}

std::string TakeThreads(const std::string& text, BatchOptions& options) {
    const auto number = WholeNumber(text);
    if (!number || *number < 1) return "--threads wants a number of at least 1";
    options.target.threads = static_cast<unsigned>(std::min<int64_t>(*number, std::numeric_limits<unsigned>::max()));
    return {};
}

std::string TakeFrom(const std::string& file, BatchOptions& options) {
    options.from = file;
    return {};
}

std::string Bracketed(const std::string& text) { return "[" + text + "]"; }

// The usage's defaults are the code's own: those of a target, of the start-up view (as Point
// Input shows it) and of the settings.
std::string SizeHelp() {
    const BatchTarget target;
    return "picture size in pixels, each side at most " + std::to_string(kLargestSide) + "\n" +
           Bracketed(std::to_string(target.width) + "x" + std::to_string(target.height));
}

std::string ViewHelp() {
    ViewWindow view;
    SetDefaultView(view, BatchTarget{}.width);
    const auto text = [](Extended value) { return FloatToText(value, "."); };
    return "left edge, top edge and width of the view, as typed in\n"
           "Point Input, with \".\" as decimal point\n" +
           Bracketed(text(view.Cx1) + "," + text(view.Cy1) + "," + text(view.Cx2 - view.Cx1));
}

std::string IterationsHelp() {
    return "iteration limit: " + kIterationChoices.OneOf() + " " + Bracketed(std::to_string(RenderSettings{}.MaxCount));
}

std::string PatternHelp() {
    return "colour pattern: " + kPatternChoices.OneOf() + " colours " +
           Bracketed(std::to_string(kPatternChoices.Value(RenderSettings{}.ColKind)));
}

std::string ThinHelp() {
    return "colour thinning: " + kThinChoices.OneOf() + " " + Bracketed(std::to_string(RenderSettings{}.Thin));
}

std::string InterlacedHelp() { return "draw as the interlaced mode does"; }

std::string ThreadsHelp() {
    return "threads to compute with, at most the CPUs this\nprocess may run on " + Bracketed("all of them");
}

std::string FromHelp() { return "the view and settings a PNG file of ours holds"; }

constexpr CommandOption kCommandOptions[] = {
    {"size", "WxH", false, SizeHelp, TakeSize},
    {"view", "LEFT,TOP,WIDTH", true, ViewHelp, TakeView},
    {"iterations", "N", true, IterationsHelp, TakeIterations},
    {"pattern", "P", true, PatternHelp, TakePattern},
    {"thin", "T", true, ThinHelp, TakeThin},
    {"interlaced", nullptr, true, InterlacedHelp, TakeInterlaced},
    {"threads", "N", false, ThreadsHelp, TakeThreads},
    {"from", "FILE.png", false, FromHelp, TakeFrom},
    // A zoom sequence's.
    {"zoom-to", "LEFT,TOP,WIDTH", false, ZoomToHelp, TakeZoomTo},
    {"frames", "N", false, FramesHelp, TakeFrames},
    {"frame-range", "A-B|@K/M|env", false, FrameRangeHelp, TakeFrameRange},
    {"shares", "M", false, SharesHelp, TakeShares},
    {"interleave", nullptr, false, InterleaveHelp, TakeInterleave},
    {"iterations-to", "N", false, IterationsToHelp, TakeIterationsTo},
    {"list-missing", nullptr, false, ListMissingHelp, TakeListMissing},
    {"progress-log", "FILE", false, ProgressLogHelp, TakeProgressLog},
};

}  // namespace

std::string CapThreads(BatchTarget& target, unsigned available) {
    if (target.threads <= available) return {};
    target.threads = available;
    const std::string cpus = available == 1 ? "the 1 CPU" : "the " + std::to_string(available) + " CPUs";
    return "--threads is more than " + cpus + " this process may use: computing with " + std::to_string(available);
}

std::span<const CommandOption> CommandOptions() { return kCommandOptions; }

const CommandOption* FindCommandOption(std::string_view name) {
    for (const CommandOption& option : kCommandOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

namespace {

std::string Dashed(const std::string& name) { return "--" + name; }

// Takes one option into the options; names holds those taken before. A message when it is
// given more than once or its value is not usable.
std::string TakeOption(const GivenOption& given, BatchOptions& options, std::set<std::string>& names) {
    const CommandOption* option = FindCommandOption(given.name);
    if (option == nullptr) return "Unknown option '" + Dashed(given.name) + "'";
    if (!names.insert(given.name).second) return Dashed(given.name) + " is given more than once";
    return option->take(given.value, options);
}

// What the window says of a render option it does not take.
std::string RenderOnly(const std::string& name) {
    if (name == "from") return "--from goes with --render; for the window, give the PNG file alone (mirokan FILE.png)";
    return Dashed(name) + " goes with --render, which draws a picture into a file without the window";
}

}  // namespace

ParsedBatch TakeWindowOptions(const std::vector<GivenOption>& given, const std::vector<std::string>& files) {
    BatchOptions options;
    std::set<std::string> names;  // in order of their names, for the message that names one
    for (const GivenOption& each : given) {
        const CommandOption* option = FindCommandOption(each.name);
        if (option != nullptr && !option->forWindow) return {std::nullopt, RenderOnly(each.name)};
        const std::string error = TakeOption(each, options, names);
        if (!error.empty()) return {std::nullopt, error};
    }
    for (const std::string& file : files) {
        if (FormatOf(file) != PictureFormat::Png) {
            return {std::nullopt, "only a PNG file this program saved can be opened, not " + file};
        }
        if (options.from) return {std::nullopt, "only one PNG file can be opened"};
        options.from = file;
    }
    if (options.from && !names.empty()) {
        return {std::nullopt, Dashed(*names.begin()) + " cannot be given with a PNG file, which holds the view and settings"};
    }
    return {options, {}};
}

ParsedBatch TakeRenderOptions(const std::string& file, const std::vector<GivenOption>& given) {
    BatchOptions options;
    options.target.file = file;
    if (FormatOf(file) == PictureFormat::Unknown) {
        return {std::nullopt, "--render wants a file name ending in .bmp or .png, not " + file};
    }
    std::set<std::string> names;
    for (const GivenOption& each : given) {
        const std::string error = TakeOption(each, options, names);
        if (!error.empty()) return {std::nullopt, error};
    }
    if (options.from) {
        for (const CommandOption& option : kCommandOptions) {
            if (option.forWindow && names.count(option.name)) {
                return {std::nullopt, Dashed(option.name) +
                                          " cannot be given with --from, which takes the view and settings from its file"};
            }
        }
    }
    if (const std::string error = CheckSequenceOptions(options, names); !error.empty()) return {std::nullopt, error};
    const BatchTarget& target = options.target;
    if (FormatOf(file) == PictureFormat::Bmp &&
        kBmpHeaderSize + static_cast<uint64_t>(BmpRowSize(target.width)) * target.height > kLargestBmp) {
        return {std::nullopt, "--size " + std::to_string(target.width) + "x" + std::to_string(target.height) +
                                  " makes a BMP file larger than 4 GiB"};
    }
    return {options, {}};
}

std::optional<StartView> ResolveStartView(const BatchOptions& options, int32_t width, int32_t height,
                                          std::string& error) {
    if (options.from) {
        std::string why;
        const auto text = ReadPngText(*options.from, kViewRecordKey, why);
        const auto record = text ? ParseViewRecord(*text) : std::nullopt;
        if (!record) {
            error = *options.from + ": " + (text ? "its view is damaged" : why);
            return std::nullopt;
        }
        return StartView{ViewAtSize(*record, width, height), record->settings};
    }
    StartView start{{}, options.settings};
    SetDefaultView(start.view, width);
    if (options.left) {
        for (const std::string* text : {&*options.left, &*options.top, &*options.range}) {
            if (TextToFloat(*text, ".")) continue;
            error = "--view: '" + *text + "' is not a number";
            return std::nullopt;
        }
        ApplyPointInput(start.view, {*options.left, *options.top, *options.range}, width, ".");
    }
    return start;
}
