#include "app/command_line.h"

#include "colour/settings_table.h"

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    const std::string first = arguments.empty() ? std::string() : arguments[0];
    if (first != "--help" && first != "--version" && first != "--render") {
        ParsedBatch parsed = ParseWindowArguments(arguments);
        if (parsed.options) line.batch = *parsed.options;
        line.mode = parsed.options ? CommandLine::Mode::Window : CommandLine::Mode::Error;
        line.error = parsed.error;
        return line;
    }
    if (first == "--help") {
        line.mode = CommandLine::Mode::Help;
    } else if (first == "--version") {
        line.mode = CommandLine::Mode::Version;
    } else if (first == "--render") {
        ParsedBatch parsed = ParseBatchArguments({arguments.begin() + 1, arguments.end()});
        line.mode = parsed.options ? CommandLine::Mode::Render : CommandLine::Mode::Error;
        if (parsed.options) line.batch = *parsed.options;
        line.error = parsed.error;
    }
    if (line.mode != CommandLine::Mode::Error && line.mode != CommandLine::Mode::Render &&
        arguments.size() > 1) {
        line.mode = CommandLine::Mode::Error;
        line.error = first + " takes no arguments";
    }
    return line;
}

std::string UsageText() {
    // The settings' choices and defaults come from the one table the window's menu uses.
    const std::string iterations = kIterationChoices.OneOf() + " [" +
                                   std::to_string(kIterationChoices.Value(0)) + "]";
    const std::string patterns = kPatternChoices.OneOf() + " colours [" +
                                 std::to_string(kPatternChoices.Value(0)) + "]";
    const std::string thinning = kThinChoices.OneOf() + " [" +
                                 std::to_string(kThinChoices.Value(0)) + "]";
    return "Usage: mirokan [window options] [FILE.png]\n"
           "                              open the explorer window, at the view of a PNG file\n"
           "                              it saved or at the view the options give\n"
           "       mirokan --render FILE.bmp|FILE.png [options]\n"
           "                              draw one picture into a file, without a window\n"
           "       mirokan --help         show this text\n"
           "       mirokan --version      show the version\n"
           "\n"
           "Options of --render (defaults in brackets):\n"
           "  --size WxH                 picture size in pixels [200x200]\n"
           "  --view LEFT,TOP,WIDTH      left edge, top edge and width of the view, as typed in\n"
           "                             Point Input, with \".\" as decimal point\n"
           "                             [-2,-1.5,3]\n"
           "  --iterations N             iteration limit: " + iterations + "\n"
           "  --pattern P                colour pattern: " + patterns + "\n"
           "  --thin T                   colour thinning: " + thinning + "\n"
           "  --interlaced               draw as the interlaced mode does\n"
           "  --threads N                threads to compute with [all]\n"
           "  --from FILE.png            the view and settings a PNG file of ours holds\n"
           "\n"
           "The window options are --view, --iterations, --pattern, --thin and --interlaced.\n";
}
