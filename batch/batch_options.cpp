/*
 * Turns command line options into BatchOptions, and those into the view a drawing starts from. One
 * table gives each option its name, help text and the function that takes its value;
 * TakeWindowOptions, TakeFindMinibrotOptions and TakeRenderOptions run the given options through
 * it and then check what depends on several of them together. The texts of a typed view are only
 * stored at that stage. ResolveStartView reads them later, or the PNG file named instead, once the
 * picture's size is known. Mistakes come back as messages for the user, and an empty message means
 * success.
 */
#include "batch/batch_options.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>

#include "colour/settings_table.h"
#include "nav/deep_geometry.h"
#include "numbers/deep_text.h"
#include "nav/point_input.h"
#include "numbers/text_to_number.h"
#include "tools/bmp_writer.h"
#include "tools/png_file.h"
#include "tools/view_record.h"
#include "numbers/number_text.h"

namespace {

constexpr uint64_t kLargestBmp = 0xFFFFFFFFu;  // the header holds the size in 32 bits

std::string TakeSize(const std::string& text, BatchOptions& options) {
    const auto parts = SplitText(text, 'x');
    // Anything but exactly two parts leaves both numbers empty, so "800" and "800x600x2" get the
    // same message as "0x600".
    const auto width = parts.size() == 2 ? WholeNumber(parts[0]) : std::nullopt;
    const auto height = parts.size() == 2 ? WholeNumber(parts[1]) : std::nullopt;
    if (!width || !height || *width < 1 || *height < 1) {
        return "--size wants WIDTHxHEIGHT with both at least 1, for example 800x600";
    }
    // Checked on the wide numbers, before the casts below narrow them to 32 bits.
    if (*width > kLargestSide || *height > kLargestSide) {
        return "--size " + text + " is too large: width and height are at most " + std::to_string(kLargestSide);
    }
    options.target.width = static_cast<int32_t>(*width);
    options.target.height = static_cast<int32_t>(*height);
    return {};
}

// The three numbers of --view or --centre, which each give the whole view.
std::string TakeViewTexts(const std::string& text, bool centred, BatchOptions& options) {
    // A stored left text doubles as the mark that a view was given. The same option given twice is
    // caught earlier, in TakeOption.
    if (options.left) return "--view and --centre cannot be given together: each gives the whole view";
    const auto parts = SplitText(text, ',');
    if (parts.size() != 3) {
        return centred ? "--centre wants RE,IM,WIDTH, for example -0.75,0.1,0.01"
                       : "--view wants LEFT,TOP,WIDTH, for example -0.75,-0.1,0.01";
    }
    // Kept as typed, not yet checked to be numbers: whether they are read in 80 bits or more
    // depends on --deep, which may still follow, and the view depends on the picture's size. A
    // text that is no number is therefore refused only in ResolveStartView.
    options.left = parts[0];
    options.top = parts[1];
    options.range = parts[2];
    options.centred = centred;
    return {};
}

std::string TakeView(const std::string& text, BatchOptions& options) { return TakeViewTexts(text, false, options); }

std::string TakeCentre(const std::string& text, BatchOptions& options) { return TakeViewTexts(text, true, options); }

std::string TakeDeep(const std::string&, BatchOptions& options) {
    options.deep = true;
    return {};
}

// The choice of a settings table the text names by its value, if any.
std::optional<int> ChoiceOf(const SettingChoices& choices, const std::string& text) {
    const auto value = WholeNumber(text);
    return value ? choices.IndexOf(*value) : std::nullopt;
}

// Which limits are allowed depends on --deep, which may come later: the limit is checked
// once every option is taken (IterationsError). 0 stands for one that no mode allows.
std::string TakeIterations(const std::string& text, BatchOptions& options) {
    // With "auto" MaxCount keeps its default, and autoIterations alone tells that the limit is to
    // be chosen.
    options.autoIterations = text == kAutoIterationsText;
    if (options.autoIterations) return {};
    const auto value = WholeNumber(text);
    options.settings.MaxCount = value && *value >= 1 && *value <= kDeepMostIterations ? static_cast<int32_t>(*value) : 0;
    return {};
}

// Call it only after all options are taken, as --deep decides which rule holds. "auto" needs
// --deep; a number may be any from 1 up with --deep, but must be one of the table's choices
// without it.
std::string IterationsError(const BatchOptions& options) {
    if (options.autoIterations) {
        if (options.deep) return {};
        return "--iterations auto goes with --deep: the limit is chosen for each view of deep zoom";
    }
    const int32_t limit = options.settings.MaxCount;
    if (options.deep) {
        // The upper bound needs no second check: TakeIterations has already turned a number above
        // kDeepMostIterations into 0.
        if (limit >= 1) return {};
        return "--iterations wants a whole number from 1 to " + std::to_string(kDeepMostIterations) + " with --deep";
    }
    if (kIterationChoices.IndexOf(limit)) return {};
    return "--iterations wants one of " + kIterationChoices.OneOf();
}

std::string TakePattern(const std::string& text, BatchOptions& options) {
    const auto index = ChoiceOf(kPatternChoices, text);
    if (!index) return "--pattern wants " + kPatternChoices.OneOf();
    // The pattern is stored as its index in the table, unlike the thinning below, which is stored
    // as its value.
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
    // A number too large for unsigned is capped instead of wrapped: with 32 bits, 4294967297 would
    // otherwise become 1 thread. CapThreads can lower it further, to the CPUs there are.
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
    // The default view is made for the default picture width, so the numbers shown belong to the
    // size that SizeHelp shows.
    SetDefaultView(view, BatchTarget{}.width);
    const auto text = [](Extended value) { return FloatToText(value, "."); };
    return "left edge, top edge and width of the view, as typed in\n"
           "Point Input, with \".\" as decimal point (with --deep,\n"
           "any number of digits) " +
           Bracketed(text(view.Cx1) + "," + text(view.Cy1) + "," + text(view.Cx2 - view.Cx1));
}

std::string CentreHelp() {
    return "the view of width WIDTH centred on RE+IM i: its left\n"
           "edge RE - WIDTH/2, its top edge IM - HEIGHT/2, where\n"
           "HEIGHT is WIDTH x the picture's height / its width\n"
           "(with --deep, any number of digits)";
}

std::string DeepHelp() {
    return "deep zoom: the view in as many bits as it needs, drawn\n"
           "by perturbation where 80 bits no longer resolve it";
}

std::string IterationsHelp() {
    return "iteration limit: " + kIterationChoices.OneOf() + " or,\nwith --deep, any whole number from 1 to " +
           std::to_string(kDeepMostIterations) + " or auto\n(chosen for the view) " +
           Bracketed(std::to_string(RenderSettings{}.MaxCount));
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

std::string FromHelp() {
    return "the view and settings a PNG file of ours holds (with\n"
           "--deep, in deep zoom)";
}

// An option's behaviour is decided by its entry. Without forWindow, TakeViewOptions refuses it,
// except for size where the caller allows that. With heldByFile, it cannot be combined with a PNG
// file, which brings its own value; deep is not marked, so a file's view can be opened in deep
// zoom. The take functions of deep and interlaced ignore the text they are passed.
constexpr CommandOption kCommandOptions[] = {
    {.name = "size", .valueName = "WxH", .help = SizeHelp, .take = TakeSize},
    {.name = "view", .valueName = "LEFT,TOP,WIDTH", .forWindow = true, .heldByFile = true,
      .help = ViewHelp, .take = TakeView},
    {.name = "centre", .valueName = "RE,IM,WIDTH", .forWindow = true, .heldByFile = true,
      .help = CentreHelp, .take = TakeCentre},
    {.name = "deep", .forWindow = true, .help = DeepHelp, .take = TakeDeep},
    {.name = "iterations", .valueName = "N|auto", .forWindow = true, .heldByFile = true,
      .help = IterationsHelp, .take = TakeIterations},
    {.name = "pattern", .valueName = "P", .forWindow = true, .heldByFile = true,
      .help = PatternHelp, .take = TakePattern},
    {.name = "thin", .valueName = "T", .forWindow = true, .heldByFile = true,
      .help = ThinHelp, .take = TakeThin},
    {.name = "interlaced", .forWindow = true, .heldByFile = true,
      .help = InterlacedHelp, .take = TakeInterlaced},
    {.name = "threads", .valueName = "N", .help = ThreadsHelp, .take = TakeThreads},
    {.name = "from", .valueName = "FILE.png", .help = FromHelp, .take = TakeFrom},
    // A zoom sequence's.
    {.name = "zoom-to", .valueName = "LEFT,TOP,WIDTH", .help = ZoomToHelp, .take = TakeZoomTo},
    {.name = "frames", .valueName = "N", .help = FramesHelp, .take = TakeFrames},
    {.name = "frame-range", .valueName = "A-B|@K/M|env", .help = FrameRangeHelp, .take = TakeFrameRange},
    {.name = "shares", .valueName = "M", .help = SharesHelp, .take = TakeShares},
    {.name = "interleave", .help = InterleaveHelp, .take = TakeInterleave},
    {.name = "iterations-to", .valueName = "N|auto", .help = IterationsToHelp, .take = TakeIterationsTo},
    {.name = "list-missing", .help = ListMissingHelp, .take = TakeListMissing},
    {.name = "progress-log", .valueName = "FILE", .help = ProgressLogHelp, .take = TakeProgressLog},
};

}  // namespace

// More threads than CPUs is no error: the number is lowered and a note returned for the user. With
// 16 asked for and 4 available, threads becomes 4 and the note names "the 4 CPUs". An empty text
// means nothing was changed.
std::string CapThreads(BatchTarget& target, unsigned available) {
    if (target.threads <= available) return {};
    target.threads = available;
    const std::string cpus = available == 1 ? "the 1 CPU" : "the " + std::to_string(available) + " CPUs";
    return "--threads is more than " + cpus + " this process may use: computing with " + std::to_string(available);
}

std::span<const CommandOption> CommandOptions() { return kCommandOptions; }

// Null for a name that is not in the table. A pointer returned stays valid for the whole run, as
// the table is a constant of the program.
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
    // The insert both tests and records the name. The set is used again after the loop, to find
    // options that clash with a file.
    if (!names.insert(given.name).second) return Dashed(given.name) + " is given more than once";
    return option->take(given.value, options);
}

// What the window says of a render option it does not take.
std::string RenderOnly(const std::string& name) {
    if (name == "from") return "--from goes with --render; for the window, give the PNG file alone (mirokan FILE.png)";
    return Dashed(name) + " goes with --render, which draws a picture into a file without the window";
}

// Of the options given, the first by name of those whose value a PNG file of ours holds.
const CommandOption* FirstHeldByFile(const std::set<std::string>& names) {
    // The set is sorted, so the message does not depend on the order typed: with --thin and
    // --pattern both given, "pattern" is the one named.
    for (const std::string& name : names) {
        // Never null here, because TakeOption records a name only after finding it in the table.
        const CommandOption* option = FindCommandOption(name);
        if (option->heldByFile) return option;
    }
    return nullptr;
}

}  // namespace

namespace {

// The window's options, and --size where the picture's size is asked for.
ParsedBatch TakeViewOptions(const std::vector<GivenOption>& given, const std::vector<std::string>& files,
                            bool takesSize) {
    BatchOptions options;
    std::set<std::string> names;  // in order of their names, for the message that names one
    for (const GivenOption& each : given) {
        const CommandOption* option = FindCommandOption(each.name);
        // An unknown option passes this test on purpose: TakeOption then calls it unknown, where
        // RenderOnly would wrongly say that it goes with --render.
        const bool taken = option == nullptr || option->forWindow || (takesSize && each.name == "size");
        if (!taken) return {std::nullopt, RenderOnly(each.name)};
        const std::string error = TakeOption(each, options, names);
        if (!error.empty()) return {std::nullopt, error};
    }
    for (const std::string& file : files) {
        if (FormatOf(file) != PictureFormat::Png) {
            return {std::nullopt, "only a PNG file this program saved can be opened, not " + file};
        }
        // The option "from" is refused in the loop above, so a value already here can only come
        // from an earlier file in this list.
        if (options.from) return {std::nullopt, "only one PNG file can be opened"};
        options.from = file;
    }
    // Looked at only after options and files are all taken, so that the clash is found whichever
    // came first on the command line.
    const CommandOption* held = FirstHeldByFile(names);
    if (options.from && held != nullptr) {
        return {std::nullopt, Dashed(held->name) + " cannot be given with a PNG file, which holds the view and settings"};
    }
    if (const std::string error = IterationsError(options); !error.empty()) return {std::nullopt, error};
    return {options, {}};
}

}  // namespace

ParsedBatch TakeWindowOptions(const std::vector<GivenOption>& given, const std::vector<std::string>& files) {
    return TakeViewOptions(given, files, false);
}

ParsedBatch TakeFindMinibrotOptions(const std::vector<GivenOption>& given, const std::vector<std::string>& files) {
    std::vector<GivenOption> deep = given;
    // Added only where the user did not give it, since TakeOption refuses an option that comes
    // twice.
    if (std::none_of(given.begin(), given.end(), [](const GivenOption& o) { return o.name == "deep"; })) {
        deep.push_back({"deep", ""});  // the search is in deep zoom's precision
    }
    return TakeViewOptions(deep, files, true);
}

// The file name is judged first, then each option by itself, then the rules between options. The
// first mistake found is the one reported, and no options are returned with it.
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
    const CommandOption* held = FirstHeldByFile(names);
    if (options.from && held != nullptr) {
        return {std::nullopt,
                Dashed(held->name) + " cannot be given with --from, which takes the view and settings from its file"};
    }
    if (const std::string error = IterationsError(options); !error.empty()) return {std::nullopt, error};
    if (const std::string error = CheckSequenceOptions(options, names); !error.empty()) return {std::nullopt, error};
    // --list-missing tells what is still to do of the whole sequence, so that the command line of
    // any one share (--frame-range env outside its job, @K/M) asks it as it is.
    if (options.sequence.listMissing) options.sequence.selection = {};
    const BatchTarget& target = options.target;
    // The size is worked out in 64 bits so that it cannot wrap before the comparison: 40000 rows
    // of 120000 bytes make 4800000000, which is over the limit, but in 32 bits would look like
    // 505032704. It waits until the end because --size must have been taken; a PNG file is not
    // held to this limit.
    if (FormatOf(file) == PictureFormat::Bmp &&
        kBmpHeaderSize + static_cast<uint64_t>(BmpRowSize(target.width)) * target.height > kLargestBmp) {
        return {std::nullopt, "--size " + std::to_string(target.width) + "x" + std::to_string(target.height) +
                                  " makes a BMP file larger than 4 GiB"};
    }
    return {options, {}};
}

namespace {

// The view of width w centred on re + im i, in 80 bits: its left edge re - w / 2, the right edge
// and pixel size as Point Input makes them, its top edge im less half the picture's height.
ViewWindow CentredView(Extended re, Extended im, Extended w, int32_t width, int32_t height) {
    ViewWindow view;
    // The order of these steps counts: the pixel size needs both side edges, the top edge needs
    // the pixel size, and the bottom edge is made last from the rest. For -0.75,0.1,0.01 at
    // 800x600 the sides are -0.755 and -0.745, a pixel is 0.0000125, and the top edge is 0.1 - 600
    // x 0.0000125 / 2 = 0.09625.
    view.Cx1 = re - w * 0.5L;
    view.Cx2 = w + view.Cx1;
    view.Dot = PixelSize(view, width);
    view.Cy1 = im - static_cast<Extended>(height) * view.Dot * 0.5L;
    view.Cy2 = BottomEdge(view, height);
    return view;
}

const char* ViewOption(const BatchOptions& options) { return options.centred ? "--centre" : "--view"; }

std::string NotANumber(const BatchOptions& options, const std::string& text) {
    return std::string(ViewOption(options)) + ": '" + text + "' is not a number";
}

// The typed view in 80 bits; nothing, and a message, for a text that is not a number.
std::optional<ViewWindow> TypedView(const BatchOptions& options, int32_t width, int32_t height, std::string& error) {
    std::optional<Extended> numbers[3];
    // The caller must have made sure that a view was typed. Testing options.left is enough,
    // because TakeViewTexts sets the three texts together.
    const std::string* texts[] = {&*options.left, &*options.top, &*options.range};
    for (size_t i = 0; i < 3; ++i) {
        numbers[i] = TextToFloat(*texts[i], ".");
        if (numbers[i]) continue;
        // Only the first text that is not a number is reported.
        error = NotANumber(options, *texts[i]);
        return std::nullopt;
    }
    // A centred view is computed from the numbers just read. For --view they served only as the
    // check: the texts themselves go to ApplyPointInput, so the option gives the same view as
    // typing them in Point Input.
    if (options.centred) return CentredView(*numbers[0], *numbers[1], *numbers[2], width, height);
    ViewWindow view;
    // ApplyPointInput changes a view that already exists, so it is given the default one to start
    // from.
    SetDefaultView(view, width);
    ApplyPointInput(view, {*options.left, *options.top, *options.range}, width, ".");
    return view;
}

// The typed view in the precision it needs (see ReadTypedDeepView); nothing, and a message,
// for a text that is not a number or is beyond the deep limit.
std::optional<DeepWindow> TypedDeepWindow(const BatchOptions& options, int32_t width, int32_t height, std::string& error) {
    // These only look into the strings held by options and copy nothing, so options must outlive
    // their use here.
    const std::array<std::string_view, 3> texts = {*options.left, *options.top, *options.range};
    TypedDeepView typed = ReadTypedDeepView(texts, ".", options.centred ? TypedPlace::Centre : TypedPlace::Edges,
                                            width, height);
    if (typed.view) return std::move(typed.view);
    const std::string text(texts[typed.refusedText]);
    // No view and no limit fault means that the text could not be read as a number. Otherwise the
    // number was understood but lies beyond the deep limit, and the message gives that reason;
    // refusedText counts the texts from 0, so 2 is the width.
    if (typed.fault == DeepLimitFault::None) {
        error = NotANumber(options, text);
    } else {
        error = std::string(ViewOption(options)) + ": " + (typed.refusedText == 2 ? "width " : "") + "'" + text +
                "' " + DeepLimitText(typed.fault);
    }
    return std::nullopt;
}

// An 80-bit view as deep zoom starts from it: exactly that view, with its bottom edge at the
// picture's height.
StartView DeepStart(ViewWindow view, const RenderSettings& settings, int32_t height) {
    // Changes this function's own copy of the view. It has to come before DeepWindowOf, so that
    // the 80-bit view and the deep one made from it have the same bottom edge.
    view.Cy2 = BottomEdge(view, height);
    return {view, settings, DeepWindowOf(view)};
}

std::optional<StartView> TypedDeepStart(const BatchOptions& options, int32_t width, int32_t height,
                                        std::string& error) {
    // The deep reading comes first even for a view that 80 bits can draw: it decides which of the
    // two is used, and its error is the one the user sees.
    auto deep = TypedDeepWindow(options, width, height, error);
    if (!deep) return std::nullopt;
    // Where 80 bits draw it, the view is the one it is without --deep, computed in 80 bits, so
    // that turning deep zoom on changes no shallow picture.
    if (ExtendedResolves(*deep)) {
        // This message is dropped: if the 80-bit reading fails, the deep view already in hand is
        // used instead.
        std::string unused;
        const auto view = TypedView(options, width, height, unused);
        if (view) return DeepStart(*view, options.settings, height);
    }
    // Rounded before the return, which moves the deep view away.
    const ViewWindow rounded = RoundedWindow(*deep);
    return StartView{rounded, options.settings, std::move(*deep)};
}

std::optional<StartView> FileStart(const BatchOptions& options, int32_t width, int32_t height, std::string& error) {
    std::string why;
    // Fails with a reason both for a file that cannot be read and for one without the record; the
    // file's name is put in front of it.
    const auto text = ReadPngText(*options.from, kViewRecordKey, why);
    if (!text) {
        error = *options.from + ": " + why;
        return std::nullopt;
    }
    // A deep record is tried first and starts in deep zoom whether or not --deep was given. The
    // settings come from the record too, not from the options.
    if (const auto deep = ParseDeepViewRecord(*text)) {
        DeepWindow view = DeepViewAtSize(*deep, width, height);
        // As in TypedDeepStart, the rounding is taken while the deep view is still whole, before
        // it is moved.
        const ViewWindow rounded = RoundedWindow(view);
        return StartView{rounded, deep->settings, std::move(view)};
    }
    // Asked before the 80-bit record is tried, so that a deep view beyond the limit is reported as
    // such and not as damaged.
    if (const DeepLimitFault fault = DeepRecordLimitFault(*text); fault != DeepLimitFault::None) {
        error = *options.from + ": its view " + DeepLimitText(fault);
        return std::nullopt;
    }
    const auto record = ParseViewRecord(*text);
    if (!record) {
        error = *options.from + ": its view is damaged";
        return std::nullopt;
    }
    // The record is fitted to the size of the picture to be drawn now, which need not be the size
    // it was saved at.
    const ViewWindow view = ViewAtSize(*record, width, height);
    // An 80-bit record is opened in deep zoom only when --deep asks for it, and then at exactly
    // the same view.
    if (options.deep) return DeepStart(view, record->settings, height);
    return StartView{view, record->settings, std::nullopt};
}

}  // namespace

// A file comes before everything else, then a view typed with --deep, then one typed without it,
// and last the default view. On failure nothing is returned and error holds the message; width and
// height are those of the picture to be drawn.
std::optional<StartView> ResolveStartView(const BatchOptions& options, int32_t width, int32_t height,
                                          std::string& error) {
    if (options.from) return FileStart(options, width, height, error);
    if (options.deep && options.left) return TypedDeepStart(options, width, height, error);
    // Starts from the default view with the options' settings; a typed view then replaces the view
    // alone.
    StartView start{{}, options.settings, std::nullopt};
    SetDefaultView(start.view, width);
    if (options.left) {
        const auto view = TypedView(options, width, height, error);
        if (!view) return std::nullopt;
        start.view = *view;
    }
    // Reached with --deep only when no view was typed, so this is the default view taken into deep
    // zoom.
    if (options.deep) return DeepStart(start.view, options.settings, height);
    return start;
}
