#pragma once
// The options of a render and of the window's start, as the command line gives them, checked
// by one set of rules; and the view and settings they come to.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/view_state.h"
#include "tools/picture_writer.h"  // the formats a file name may ask for

// Where and how big a picture is rendered, and on how many threads.
struct BatchTarget {
    std::string file;
    int32_t width = 200;
    int32_t height = 200;
    unsigned threads = 0;  // 0: every CPU the process may run on
};

// The largest width and height of a picture.
inline constexpr int32_t kLargestSide = 1000000;

// Caps the target's threads to the CPUs the process may run on (more would only wait for
// each other); the line that says so when it caps, else nothing.
std::string CapThreads(BatchTarget& target, unsigned available);

// What the command line asks for: the target, the view as typed (when given) and the
// settings in the window's own encoding.
struct BatchOptions {
    BatchTarget target;
    std::optional<std::string> left, top, range;
    RenderSettings settings;
    std::optional<std::string> from;  // a PNG file of ours whose view and settings to render
};

// The options of a render, with "--" before each name. The view options are those the window
// takes as well, and those a --from file replaces.
struct OptionName {
    const char* name;
    bool takesValue;
    bool viewOption;
};
inline constexpr OptionName kRenderOptions[] = {
    {"--size", true, false},      {"--view", true, true},  {"--iterations", true, true},
    {"--pattern", true, true},    {"--thin", true, true},  {"--interlaced", false, true},
    {"--threads", true, false},   {"--from", true, false},
};
// The table's entry for a name; nothing for a name that is not a render option.
const OptionName* FindRenderOption(const std::string& name);

// The options after "--render"; a clear message instead when they are not usable.
struct ParsedBatch {
    std::optional<BatchOptions> options;
    std::string error;
};
ParsedBatch ParseBatchArguments(const std::vector<std::string>& arguments);
// The window's own arguments: the view and settings options of --render (not --size, --threads
// or --from) and a PNG file of ours, kept in from.
ParsedBatch ParseWindowArguments(const std::vector<std::string>& arguments);

// The view and settings to start from: those a --from file holds, or those the options give
// (the default view at this width where they give none). Nothing, and a message, for a
// file without a view of ours or a view text that is not a number.
struct StartView {
    ViewWindow view;
    RenderSettings settings;
};
std::optional<StartView> ResolveStartView(const BatchOptions& options, int32_t width, int32_t height,
                                          std::string& error);
