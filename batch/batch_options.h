#pragma once
// The options of a render and of the window's start, as the command line gives them, checked
// by one set of rules; and the view and settings they come to.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/sequence_options.h"
#include "nav/deep_window.h"
#include "render/view_state.h"
#include "tools/picture_writer.h"  // the formats a file name may ask for

// Where and how big a picture is rendered, and on how many threads.
struct BatchTarget {
    std::string file;
    int32_t width = 200;
    int32_t height = 200;
    unsigned threads = 0;  // 0: every CPU the process may run on
    TargetRule rule = TargetRule::Any;  // a sequence's frames: only a regular file or nothing
};

// The largest width and height of a picture: far beyond any screen or print, and it keeps a
// row's arithmetic (a BMP row's 24 bits a pixel in 32 bits, a block's points) well inside
// its types.
inline constexpr int32_t kLargestSide = 1000000;

// Caps the target's threads to the CPUs the process may run on (more would only wait for
// each other); the line that says so when it caps, else nothing.
std::string CapThreads(BatchTarget& target, unsigned available);

// What --iterations and --iterations-to take for the Auto limit of deep zoom.
inline constexpr const char* kAutoIterationsText = "auto";

// What the command line asks for: the target, the view as typed (when given) and the
// settings in the window's own encoding.
struct BatchOptions {
    BatchTarget target;
    // The view as typed: its left edge, top edge and width (--view), or, centred, the real
    // and imaginary parts of its centre and its width (--centre).
    std::optional<std::string> left, top, range;
    bool centred = false;
    RenderSettings settings;
    std::optional<std::string> from;  // a PNG file of ours whose view and settings to render
    bool deep = false;                // deep zoom: the view in arbitrary precision
    bool autoIterations = false;      // --iterations auto: each view's limit by the Auto rule
    SequenceOptions sequence;         // a zoom sequence, when its frames are given
};

// One option of a render, as the usage shows it and its rules take it. Every one goes with
// --render; those for the window too are the view and settings, which a PNG file of ours
// (--from, or the window's FILE.png) replaces.
struct CommandOption {
    const char* name;       // without the dashes
    const char* valueName = nullptr;  // as the usage shows the value; nothing for a flag
    bool forWindow = false;
    // What it gives a PNG file of ours holds (the view and the settings), so the two are not
    // given together; deep zoom may be turned on for a file's view.
    bool heldByFile = false;
    // The usage's text, its lines apart by "\n", with the default in brackets where there is one.
    std::string (*help)();
    // Takes the value ("" for a flag) into the options; a one-line message when it is not usable.
    std::string (*take)(const std::string& value, BatchOptions& options);
};
// Every option, in the usage's order.
std::span<const CommandOption> CommandOptions();
// The entry of a name without its dashes; nothing for a name that is not an option of ours.
const CommandOption* FindCommandOption(std::string_view name);

// An option as the command line's grammar has taken it: its name without the dashes and its
// value ("" for a flag).
struct GivenOption {
    std::string name;
    std::string value;
};

// The options of a render to file, or of the window with the PNG files it is given, in the
// order given, checked by their rules and taken; a clear message instead when they are not
// usable.
struct ParsedBatch {
    std::optional<BatchOptions> options;
    std::string error;
};
ParsedBatch TakeRenderOptions(const std::string& file, const std::vector<GivenOption>& given);
ParsedBatch TakeWindowOptions(const std::vector<GivenOption>& given, const std::vector<std::string>& files);
// The options of --find-minibrot: the window's and the picture's --size, which its view's
// pixel size follows; always in deep zoom.
ParsedBatch TakeFindMinibrotOptions(const std::vector<GivenOption>& given, const std::vector<std::string>& files);

// The view and settings to start from: those a --from file holds, or those the options give
// (the default view at this width where they give none). Nothing, and a message, for a
// file without a view of ours or a view text that is not a number. In deep zoom (--deep, or a
// file that holds a deep view) the deep view is there too; a typed view that the 80-bit
// engine draws is then exactly the view it is without --deep, so that its picture is too.
struct StartView {
    ViewWindow view;  // in deep zoom, the deep view rounded
    RenderSettings settings;
    std::optional<DeepWindow> deep;  // the view in deep zoom, which is then on
};
std::optional<StartView> ResolveStartView(const BatchOptions& options, int32_t width, int32_t height,
                                          std::string& error);
