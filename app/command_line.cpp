/*
 * Turns argument vectors into CommandLine values and supplies the usage text. Qt's parser splits
 * options from values, the result is rebuilt as a flat list, and ParseBatchArguments or
 * ParseWindowArguments applies the options' own rules to it. A window launch is parsed twice by
 * main: once on the output of WithoutToolkitArguments, before a display is needed, and again after
 * QApplication has taken its arguments out of argv. Mistakes come back as Mode::Error with a
 * message, so callers must look at the mode before using the batch options.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <map>

#include "colour/settings_table.h"

namespace {

// Removes one full stop at most, so that Qt's messages end like the ones written here. The text is
// taken by value, which leaves the caller's string unchanged.
std::string WithoutFinalStop(QString text) {
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text.toStdString();
}

CommandLine Refused(const std::string& error) {
    CommandLine line;
    line.mode = CommandLine::Mode::Error;
    line.error = error;
    return line;
}

}  // namespace

bool AsksForTheWindow(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments) {
        // Whatever follows "--" is a file name, so "-- --render" still asks for the window.
        if (a == "--") break;
        if (a == "-h") return false;
        for (const char* own : {"--render", "--help", "--version"}) {
            // Matches the bare option or the option with "=", so "--render=a.png" counts but
            // "--renderer" does not and is left for the parser to refuse.
            if (a == own || a.rfind(std::string(own) + "=", 0) == 0) return false;
        }
    }
    return true;
}

std::vector<std::string> WithoutToolkitArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> ours;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // A lone "-" and anything starting with "--" are kept; only a single dash with more behind
        // it counts as the toolkit's.
        const bool toolkits = a.size() > 1 && a[0] == '-' && a[1] != '-';
        if (!toolkits) {
            ours.push_back(a);
            continue;
        }
        // A PNG name is not taken for a toolkit value, since it may be the window's own file:
        // "-reverse view.png" keeps view.png, while "-platform offscreen" loses both words.
        const bool valueFollows = i + 1 < arguments.size() && arguments[i + 1].rfind('-', 0) != 0 &&
                                  FormatOf(arguments[i + 1]) != PictureFormat::Png;
        if (valueFollows) ++i;
    }
    return ours;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    QCommandLineParser parser;
    // Without this Qt would read "-size" as the bundled short options s, i, z and e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionName& option : kRenderOptions) {
        const QString name = QString::fromLatin1(option.name + 2);  // without the dashes
        // Qt makes an option take a value when its value name is not empty. The word itself is not
        // shown, as UsageText writes the help by hand.
        parser.addOption(option.takesValue ? QCommandLineOption(name, QString(), QStringLiteral("value"))
                                           : QCommandLineOption(name));
    }
    parser.addOption(QCommandLineOption(QStringLiteral("render"), QString(), QStringLiteral("file")));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("help"), QStringLiteral("h")}));
    // Qt skips the first entry as the program's name, so one has to be put in front.
    QStringList all{QStringLiteral("mirokan")};
    for (const std::string& a : arguments) all << QString::fromStdString(a);
    // parse() only reports failure, where process() would print the error and end the program
    // itself.
    if (!parser.parse(all)) return Refused(WithoutFinalStop(parser.errorText()));
    if (parser.values(QStringLiteral("render")).size() > 1) return Refused("--render is given more than once");

    // The options in the order given, each value with its own ("--size V", "--interlaced"),
    // for the render options' own rules, which also refuse an option given twice.
    std::vector<std::string> given;
    // optionNames() repeats a name for each time it was given, while values() returns all its
    // values at once; the count pairs them. For "--size 1x1 --size 2x2" the first pass takes value
    // 0 and the second value 1, so both reach the duplicate check.
    std::map<QString, int> seen;
    std::string render;
    for (const QString& name : parser.optionNames()) {
        const std::string option = name == QLatin1String("h") ? "--help" : "--" + name.toStdString();
        const OptionName* known = FindRenderOption(option);
        // Flags must leave the loop here: their value list is empty, and at() below would be out
        // of range.
        if (option == "--help" || option == "--version" || (known && !known->takesValue)) {
            given.push_back(option);
            continue;
        }
        const QString value = parser.values(name).at(seen[name]++);
        if (name == QLatin1String("render") && render.empty()) {
            render = value.toStdString();
            continue;
        }
        given.push_back(option);
        given.push_back(value.toStdString());
    }
    const QStringList positional = parser.positionalArguments();

    CommandLine line;
    for (const char* plain : {"--help", "--version"}) {
        if (std::find(given.begin(), given.end(), plain) == given.end()) continue;
        // The render file is kept out of the list, so it needs its own test. "--help --version"
        // makes a list of two and is refused in the name of --help.
        if (given.size() > 1 || !positional.isEmpty() || parser.isSet(QStringLiteral("render"))) {
            return Refused(std::string(plain) + " takes no arguments");
        }
        line.mode = std::string(plain) == "--help" ? CommandLine::Mode::Help : CommandLine::Mode::Version;
        return line;
    }
    if (parser.isSet(QStringLiteral("render"))) {
        // Qt takes the next word as the value whatever it looks like: "--render --size 9x9" yields
        // the file name "--size" and a stray "9x9". Testing this first gives the more useful
        // message.
        if (render.rfind("--", 0) == 0) return Refused("--render wants the name of the file to write");
        if (!positional.isEmpty()) return Refused("unexpected argument " + positional.first().toStdString());
        // The batch parser is given the output file first, then the options in their order.
        given.insert(given.begin(), render);
        ParsedBatch parsed = ParseBatchArguments(given);
        if (!parsed.options) return Refused(parsed.error);
        line.mode = CommandLine::Mode::Render;
        line.batch = *parsed.options;
        return line;
    }
    // The number of files is not checked here; they go behind the options for ParseWindowArguments
    // to judge.
    for (const QString& file : positional) given.push_back(file.toStdString());
    ParsedBatch parsed = ParseWindowArguments(given);
    if (!parsed.options) return Refused(parsed.error);
    line.batch = *parsed.options;
    return line;
}

// Entry 0 of each table is printed as the default, and TForm1::FormCreate starts from the same
// entries, so reordering a table changes both. The defaults for size, view and threads are plain
// text here and must be kept in step by hand.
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
