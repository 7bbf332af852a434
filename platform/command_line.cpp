#include "platform/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>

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
std::string UnknownOption(const std::vector<std::string>& arguments, const QString& name) {
    for (size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
        const QString given = AsText(arguments[i]).section(QLatin1Char('='), 0, 0);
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

QString Name(const char* name) { return QString::fromLatin1(name); }

// The options that choose a mode, beside the table's (help is "-h" as well).
constexpr const char* kRender = "render";
constexpr const char* kFindMinibrot = "find-minibrot";
constexpr const char* kHelp = "help";
constexpr const char* kVersion = "version";

// The one grammar: every option of the table and the modes' own, as "--name value",
// "--name=value" or "-name value"; whether the arguments are well formed.
bool Parse(QCommandLineParser& parser, const std::vector<std::string>& arguments) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const CommandOption& option : CommandOptions()) {
        parser.addOption(option.valueName ? QCommandLineOption(Name(option.name), QString(), Name(option.valueName))
                                          : QCommandLineOption(Name(option.name)));
    }
    parser.addOption(QCommandLineOption(Name(kRender), QString(), QStringLiteral("file")));
    parser.addOption(QCommandLineOption(Name(kFindMinibrot)));
    parser.addOption(QCommandLineOption(Name(kVersion)));
    parser.addOption(QCommandLineOption(QStringList{Name(kHelp), QStringLiteral("h")}));
    QStringList all{QStringLiteral("mirokan")};
    for (const std::string& a : arguments) all << AsText(a);
    return parser.parse(all);
}

bool IsSet(const std::function<const char*(const char*)>& getenv, const char* name) {
    const char* value = getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool AsksForTheWindow(const std::vector<std::string>& arguments) {
    // The one grammar decides, in every form it takes ("-render", "--help=", "-h"); a mistake
    // in the arguments is told later, by the check of the mode they ask for.
    QCommandLineParser parser;
    Parse(parser, WithoutToolkitArguments(arguments));
    for (const char* mode : {kRender, kFindMinibrot, kHelp, kVersion}) {
        if (parser.isSet(Name(mode))) return false;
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

namespace {

// The table's options in the order given, each with its value.
std::vector<GivenOption> GivenOptions(const QCommandLineParser& parser) {
    std::vector<GivenOption> given;
    std::map<QString, qsizetype> taken;  // of each option's values, how many are given out
    for (const QString& name : parser.optionNames()) {
        const CommandOption* option = FindCommandOption(AsBytes(name));
        if (option == nullptr) continue;  // a mode's own
        const QString value = option->valueName ? parser.values(name).at(taken[name]++) : QString();
        given.push_back({AsBytes(name), AsBytes(value)});
    }
    return given;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, unsigned availableThreads) {
    QCommandLineParser parser;
    if (!Parse(parser, arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return Refused(unknown.isEmpty() ? WithoutFinalStop(parser.errorText()) : UnknownOption(arguments, unknown.first()));
    }
    const QString render = Name(kRender);
    if (parser.values(render).size() > 1) return Refused("--render is given more than once");
    const QStringList positional = parser.positionalArguments();

    CommandLine line;
    const bool help = parser.isSet(Name(kHelp));
    if (help || parser.isSet(Name(kVersion))) {
        if (parser.optionNames().size() > 1 || !positional.isEmpty()) {
            return Refused(std::string(help ? "--help" : "--version") + " takes no arguments");
        }
        line.mode = help ? CommandLine::Mode::Help : CommandLine::Mode::Version;
        return line;
    }
    const std::vector<GivenOption> given = GivenOptions(parser);
    if (parser.isSet(render)) {
        const std::string file = AsBytes(parser.value(render));
        if (file.rfind("--", 0) == 0) return Refused("--render wants the name of the file to write");
        if (parser.isSet(Name(kFindMinibrot))) return Refused("--find-minibrot renders nothing: give it without --render");
        if (!positional.isEmpty()) return Refused("unexpected argument " + AsBytes(positional.first()));
        ParsedBatch parsed = TakeRenderOptions(file, given);
        if (!parsed.options) return Refused(parsed.error);
        line.mode = CommandLine::Mode::Render;
        line.batch = *parsed.options;
        line.note = CapThreads(line.batch.target, availableThreads);
        return line;
    }
    std::vector<std::string> files;
    for (const QString& file : positional) files.push_back(AsBytes(file));
    if (parser.isSet(Name(kFindMinibrot))) {
        ParsedBatch parsed = TakeFindMinibrotOptions(given, files);
        if (!parsed.options) return Refused(parsed.error);
        line.mode = CommandLine::Mode::FindMinibrot;
        line.batch = *parsed.options;
        return line;
    }
    ParsedBatch parsed = TakeWindowOptions(given, files);
    if (!parsed.options) return Refused(parsed.error);
    line.batch = *parsed.options;
    return line;
}

ParsedBatch ParseBatchArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--render"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const CommandLine line = ParseCommandLine(all, std::numeric_limits<unsigned>::max());
    if (line.mode != CommandLine::Mode::Render) return {std::nullopt, line.error};
    return {line.batch, {}};
}

namespace {

constexpr size_t kHelpColumn = 29;  // where each option's text begins

// An option's lines in the usage: its name and value, then its text, each line of it at the
// text's column.
std::string OptionUsage(const CommandOption& option) {
    std::string text = "  --";
    text += option.name;
    if (option.valueName) text.append(" ").append(option.valueName);
    text.resize(std::max(kHelpColumn, text.size() + 1), ' ');
    for (const char c : option.help()) {
        text += c;
        if (c == '\n') text.append(kHelpColumn, ' ');
    }
    return text + "\n";
}

// "--view, --iterations, --pattern, --thin and --interlaced".
std::string WindowOptionNames() {
    std::vector<std::string> names;
    for (const CommandOption& option : CommandOptions()) {
        if (option.forWindow) names.push_back("--" + std::string(option.name));
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

}  // namespace

std::string UsageText() {
    std::string text =
        "Usage: mirokan [window options] [FILE.png]\n"
        "                              open the explorer window, at the view of a PNG file\n"
        "                              it saved or at the view the options give\n"
        "       mirokan --render FILE.bmp|FILE.png [options]\n"
        "                              draw one picture into a file, without a window\n"
        "       mirokan --render DIR/frame-%05d.png --zoom-to VIEW --frames N [options]\n"
        "                              draw the frames of a zoom from --view to VIEW,\n"
        "                              each a PNG file; frames already whole are kept\n"
        "       mirokan --find-minibrot --view VIEW|--centre VIEW [--size WxH] [--iterations N]\n"
        "                              print the minibrot of the lowest period up to N\n"
        "                              whose nucleus lies in the view: its period, nucleus,\n"
        "                              size and the --centre of its view; renders nothing\n"
        "       mirokan --help         show this text\n"
        "       mirokan --version      show the version\n"
        "\n"
        "Options of --render (defaults in brackets):\n";
    for (const CommandOption& option : CommandOptions()) text += OptionUsage(option);
    return text + "\nThe window options are " + WindowOptionNames() + ".\n";
}
