#include "batch/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <map>
#include <string_view>

#include "colour/settings_table.h"

namespace {

// An argument is bytes, not text in some encoding: each byte becomes the one character of its
// value (Latin-1) for the parser and is given back unchanged, so that a name that is not
// UTF-8 reaches the file system as typed. The option names are ASCII either way.
QString AsText(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
std::string AsBytes(const QString& text) { return text.toLatin1().toStdString(); }

std::string WithoutFinalStop(QString text) {
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return AsBytes(text);
}

CommandLine Refused(const std::string& error) {
    CommandLine line;
    line.mode = CommandLine::Mode::Error;
    line.error = error;
    return line;
}

// The parser names an unknown option without its dashes; the user is shown it as typed.
std::string UnknownOption(const QStringList& all, const QString& name) {
    for (qsizetype i = 1; i < all.size() && all[i] != QLatin1String("--"); ++i) {
        const QString given = all[i].section(QLatin1Char('='), 0, 0);
        const qsizetype dashes = given.startsWith(QLatin1String("--")) ? 2 : given.startsWith(QLatin1Char('-')) ? 1 : 0;
        if (dashes > 0 && given.mid(dashes) == name) return "Unknown option '" + AsBytes(given) + "'";
    }
    return "Unknown option '--" + AsBytes(name) + "'";
}

// The window toolkit's own options, written with one dash or two, as it takes them out of the
// arguments before the program sees them (the X11 ones among them).
constexpr std::string_view kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowtitle",
    "qwindowicon", "session", "style", "stylesheet", "qmljsdebugger", "display", "name", "geometry",
    "title", "icon", "visual"};
constexpr std::string_view kToolkitFlags[] = {"reverse", "widgetcount", "testability", "nograb", "dograb"};
constexpr std::string_view kToolkitOptionsWithGluedValue[] = {"style=", "stylesheet=", "qmljsdebugger="};

// How many arguments from arguments[i] on the toolkit takes: 0 (not its own), 1 or 2 (an option
// and its value).
size_t ToolkitArguments(const std::vector<std::string>& arguments, size_t i) {
    std::string_view a = arguments[i];
    if (a.rfind("--", 0) == 0) a.remove_prefix(1);
    if (a.size() < 2 || a[0] != '-') return 0;
    a.remove_prefix(1);
    for (std::string_view option : kToolkitOptionsWithGluedValue) {
        if (a.rfind(option, 0) == 0) return 1;
    }
    for (std::string_view option : kToolkitFlags) {
        if (a == option) return 1;
    }
    for (std::string_view option : kToolkitOptionsWithValue) {
        if (a == option) return i + 1 < arguments.size() ? 2 : 1;
    }
    return 0;
}

bool IsSet(const std::function<const char*(const char*)>& getenv, const char* name) {
    const char* value = getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool AsksForTheWindow(const std::vector<std::string>& arguments) {
    for (const std::string& a : arguments) {
        if (a == "--") break;
        if (a == "-h") return false;
        for (const char* own : {"--render", "--help", "--version"}) {
            if (a == own || a.rfind(std::string(own) + "=", 0) == 0) return false;
        }
    }
    return true;
}

std::vector<std::string> WithoutToolkitArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> ours;
    for (size_t i = 0; i < arguments.size();) {
        const size_t taken = ToolkitArguments(arguments, i);
        if (taken == 0) ours.push_back(arguments[i]);
        i += std::max<size_t>(taken, 1);
    }
    return ours;
}

bool HasADisplay(const std::vector<std::string>& arguments,
                 const std::function<const char*(const char*)>& getenv) {
    // The window system the toolkit would try: the last -platform, else the environment's;
    // an X display may also be named by -display.
    std::string platforms = IsSet(getenv, "QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "";
    bool x11 = IsSet(getenv, "DISPLAY");
    for (size_t i = 0; i < arguments.size(); ++i) {
        const size_t taken = ToolkitArguments(arguments, i);
        if (taken == 2) {
            const std::string_view a = std::string_view(arguments[i]).substr(arguments[i].find_first_not_of('-'));
            if (a == "platform") platforms = arguments[i + 1];
            if (a == "display") x11 = true;
        }
        i += taken > 0 ? taken - 1 : 0;
    }
    const bool wayland = IsSet(getenv, "WAYLAND_DISPLAY") || IsSet(getenv, "WAYLAND_SOCKET");
    if (platforms.empty()) return x11 || wayland;
    // "wayland;xcb" tries each in turn; "xcb:option" gives the window system an option.
    for (const QString& entry : AsText(platforms).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("xcb") ? x11 : name.startsWith(QLatin1String("wayland")) ? wayland : true) {
            return true;  // one that needs no display (offscreen, vnc, a screen of its own) or has one
        }
    }
    return false;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, unsigned availableThreads) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionName& option : kRenderOptions) {
        const QString name = QString::fromLatin1(option.name + 2);  // without the dashes
        parser.addOption(option.takesValue ? QCommandLineOption(name, QString(), QStringLiteral("value"))
                                           : QCommandLineOption(name));
    }
    parser.addOption(QCommandLineOption(QStringLiteral("render"), QString(), QStringLiteral("file")));
    parser.addOption(QCommandLineOption(QStringLiteral("version")));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("help"), QStringLiteral("h")}));
    QStringList all{QStringLiteral("mirokan")};
    for (const std::string& a : arguments) all << AsText(a);
    if (!parser.parse(all)) {
        const QStringList unknown = parser.unknownOptionNames();
        return Refused(unknown.isEmpty() ? WithoutFinalStop(parser.errorText()) : UnknownOption(all, unknown.first()));
    }
    if (parser.values(QStringLiteral("render")).size() > 1) return Refused("--render is given more than once");

    // The options in the order given, each value with its own ("--size V", "--interlaced"),
    // for the render options' own rules, which also refuse an option given twice.
    std::vector<std::string> given;
    std::map<QString, int> seen;
    std::string render;
    for (const QString& name : parser.optionNames()) {
        const std::string option = name == QLatin1String("h") ? "--help" : "--" + AsBytes(name);
        const OptionName* known = FindRenderOption(option);
        if (option == "--help" || option == "--version" || (known && !known->takesValue)) {
            given.push_back(option);
            continue;
        }
        const QString value = parser.values(name).at(seen[name]++);
        if (name == QLatin1String("render") && render.empty()) {
            render = AsBytes(value);
            continue;
        }
        given.push_back(option);
        given.push_back(AsBytes(value));
    }
    const QStringList positional = parser.positionalArguments();

    CommandLine line;
    for (const char* plain : {"--help", "--version"}) {
        if (std::find(given.begin(), given.end(), plain) == given.end()) continue;
        if (given.size() > 1 || !positional.isEmpty() || parser.isSet(QStringLiteral("render"))) {
            return Refused(std::string(plain) + " takes no arguments");
        }
        line.mode = std::string(plain) == "--help" ? CommandLine::Mode::Help : CommandLine::Mode::Version;
        return line;
    }
    if (parser.isSet(QStringLiteral("render"))) {
        if (render.rfind("--", 0) == 0) return Refused("--render wants the name of the file to write");
        if (!positional.isEmpty()) return Refused("unexpected argument " + AsBytes(positional.first()));
        given.insert(given.begin(), render);
        ParsedBatch parsed = ParseBatchArguments(given);
        if (!parsed.options) return Refused(parsed.error);
        line.mode = CommandLine::Mode::Render;
        line.batch = *parsed.options;
        line.note = CapThreads(line.batch.target, availableThreads);
        return line;
    }
    for (const QString& file : positional) given.push_back(AsBytes(file));
    ParsedBatch parsed = ParseWindowArguments(given);
    if (!parsed.options) return Refused(parsed.error);
    line.batch = *parsed.options;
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
           "  --size WxH                 picture size in pixels, each side at most " + std::to_string(kLargestSide) + "\n"
           "                             [200x200]\n"
           "  --view LEFT,TOP,WIDTH      left edge, top edge and width of the view, as typed in\n"
           "                             Point Input, with \".\" as decimal point\n"
           "                             [-2,-1.5,3]\n"
           "  --iterations N             iteration limit: " + iterations + "\n"
           "  --pattern P                colour pattern: " + patterns + "\n"
           "  --thin T                   colour thinning: " + thinning + "\n"
           "  --interlaced               draw as the interlaced mode does\n"
           "  --threads N                threads to compute with, at most the CPUs this\n"
           "                             process may run on [all of them]\n"
           "  --from FILE.png            the view and settings a PNG file of ours holds\n"
           "\n"
           "The window options are --view, --iterations, --pattern, --thin and --interlaced.\n";
}
