#include "batch/batch_options.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

#include "colour/settings_table.h"
#include "nav/point_input.h"
#include "nav/text_to_number.h"
#include "tools/bmp_writer.h"
#include "tools/png_file.h"
#include "tools/view_record.h"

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
    if (!w || !h || *w < 1 || *h < 1) return "--size wants WIDTHxHEIGHT with both at least 1, for example 800x600";
    if (*w > kLargestSide || *h > kLargestSide) {
        return "--size " + text + " is too large: width and height are at most " + std::to_string(kLargestSide);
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
    if (name == "--from") {
        o.from = value;
        return {};
    }
    if (name == "--threads") {
        if (!number || *number < 1) return "--threads wants a number of at least 1";
        o.target.threads = static_cast<unsigned>(std::min<int64_t>(*number, std::numeric_limits<unsigned>::max()));
        return {};
    }
    return "unknown option " + name;
}

}  // namespace

std::string CapThreads(BatchTarget& target, unsigned available) {
    if (target.threads <= available) return {};
    target.threads = available;
    const std::string cpus = available == 1 ? "the 1 CPU" : "the " + std::to_string(available) + " CPUs";
    return "--threads is more than " + cpus + " this process may use: computing with " + std::to_string(available);
}

const OptionName* FindRenderOption(const std::string& name) {
    for (const OptionName& option : kRenderOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

namespace {

// Takes the option at arguments[i], and its value after it, into o; moves i past them. A
// message when the option is given twice, wants a value it has not, or has a value it may not.
std::string TakeOption(const std::vector<std::string>& arguments, size_t& i, BatchOptions& o,
                       std::set<std::string>& given) {
    const std::string& name = arguments[i];
    const OptionName* option = FindRenderOption(name);
    if (option == nullptr) return "unknown option " + name;
    if (!given.insert(name).second) return name + " is given more than once";
    if (!option->takesValue) {  // the one flag
        o.settings.FirstStep = kInterlacedStep;
        return {};
    }
    if (i + 1 >= arguments.size()) return name + " wants a value";
    return ParseOption(name, arguments[++i], o);
}

// What the window says of a render option it does not take.
std::string RenderOnly(const std::string& name) {
    if (name == "--from") return "--from goes with --render; for the window, give the PNG file alone (mirokan FILE.png)";
    return name + " goes with --render, which draws a picture into a file without the window";
}

}  // namespace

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
        const OptionName* option = FindRenderOption(name);
        if (option == nullptr) return {std::nullopt, "unknown option " + name};
        if (!option->viewOption) return {std::nullopt, RenderOnly(name)};
        const std::string error = TakeOption(arguments, i, o, given);
        if (!error.empty()) return {std::nullopt, error};
    }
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
        const std::string error = TakeOption(arguments, i, o, given);
        if (!error.empty()) return {std::nullopt, error};
    }
    if (o.from) {
        for (const OptionName& option : kRenderOptions) {
            if (option.viewOption && given.count(option.name)) {
                return {std::nullopt, std::string(option.name) +
                                          " cannot be given with --from, which takes the view and settings from its file"};
            }
        }
    }
    if (FormatOf(o.target.file) == PictureFormat::Bmp &&
        kBmpHeaderSize + static_cast<uint64_t>(BmpRowSize(o.target.width)) * o.target.height > kLargestBmp) {
        return {std::nullopt, "--size " + std::to_string(o.target.width) + "x" +
                                  std::to_string(o.target.height) + " makes a BMP file larger than 4 GiB"};
    }
    return {o, {}};
}

std::optional<StartView> ResolveStartView(const BatchOptions& o, int32_t width, int32_t height,
                                          std::string& error) {
    if (o.from) {
        std::string why;
        const auto text = ReadPngText(*o.from, kViewRecordKey, why);
        const auto record = text ? ParseViewRecord(*text) : std::nullopt;
        if (!record) {
            error = *o.from + ": " + (text ? "its view is damaged" : why);
            return std::nullopt;
        }
        return StartView{ViewAtSize(*record, width, height), record->settings};
    }
    StartView start{{}, o.settings};
    SetDefaultView(start.view, width);
    if (o.left) {
        for (const std::string* text : {&*o.left, &*o.top, &*o.range}) {
            if (TextToFloat(*text, ".")) continue;
            error = "--view: '" + *text + "' is not a number";
            return std::nullopt;
        }
        ApplyPointInput(start.view, {*o.left, *o.top, *o.range}, width, ".");
    }
    return start;
}
