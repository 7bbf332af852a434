// The command line: modes, batch options and their refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "platform/command_line.h"
#include "batch/find_minibrot.h"
#include "colour/settings_table.h"
#include "numbers/number_text.h"

namespace {

using Mode = CommandLine::Mode;

// Two functions read the arguments here. AsksForTheWindow answers only whether they name another
// mode, and ParseCommandLine also checks them. A list can therefore ask for the window and still
// be refused by the parser, as "--thin 3" is. What the two must agree on is the mode: "-h" is Help
// for one and not the window for the other.
TEST(CommandLine, Modes) {
    EXPECT_EQ(ParseCommandLine({}).mode, Mode::Window);
    EXPECT_TRUE(AsksForTheWindow({"--thin", "2"}));
    EXPECT_FALSE(AsksForTheWindow({"--render=a.bmp"}));
    EXPECT_FALSE(AsksForTheWindow({"x.png", "--help"}));
    EXPECT_EQ(ParseCommandLine({"--help"}).mode, Mode::Help);
    EXPECT_EQ(ParseCommandLine({"-h"}).mode, Mode::Help);
    EXPECT_FALSE(AsksForTheWindow({"-h"}));
    // Every form the grammar takes asks for the mode it names, among the toolkit's arguments too.
    for (const std::vector<std::string>& other : std::vector<std::vector<std::string>>{
             {"-render", "a.bmp"}, {"-help"}, {"-version"}, {"-platform", "offscreen", "--render", "a.bmp"}}) {
        // Streaming other[0] is valid only because every list above has at least one argument. An
        // empty list added there would need a guard.
        EXPECT_FALSE(AsksForTheWindow(other)) << other[0];
    }
    EXPECT_TRUE(AsksForTheWindow({"--", "--render"}));     // a file name
    EXPECT_TRUE(AsksForTheWindow({"-reverse", "--thin", "3"}));  // refused by the window's early check
    EXPECT_EQ(ParseCommandLine({"--version"}).mode, Mode::Version);
    const CommandLine unknown = ParseCommandLine({"--frobnicate"});
    EXPECT_EQ(unknown.mode, Mode::Error);
    EXPECT_EQ(unknown.error, "Unknown option '--frobnicate'");
    // Version stands alone: one further argument makes the line an error, although the mode was
    // named first.
    EXPECT_EQ(ParseCommandLine({"--version", "x"}).mode, Mode::Error);
}

// The window takes the view and settings options and a PNG file; the toolkit's own
// arguments are left alone.
TEST(CommandLine, WindowOptions) {
    // An empty command line leaves the optional fields unset instead of filling in a default view,
    // so a view that was given can be told from one that was not.
    const CommandLine plain = ParseCommandLine({});
    ASSERT_EQ(plain.mode, Mode::Window);
    EXPECT_FALSE(plain.batch.from);
    EXPECT_FALSE(plain.batch.left);
    // The value of --view begins with a minus and must still be taken as its value, not as an
    // option. It is split at the commas into left, top and range, each kept as text: "-1,-1,2"
    // gives left "-1". The setting of --interlaced shows as a FirstStep of 32, where a plain line
    // has 1.
    const CommandLine set = ParseCommandLine({"--view", "-1,-1,2", "--iterations", "1024", "--interlaced"});
    ASSERT_EQ(set.mode, Mode::Window) << set.error;
    EXPECT_EQ(*set.batch.left, "-1");
    EXPECT_EQ(set.batch.settings.MaxCount, 1024);
    EXPECT_EQ(set.batch.settings.FirstStep, 32);
    // The ending is recognised in capitals as well, and the name is kept in the case it was typed.
    const CommandLine file = ParseCommandLine({"Saved.PNG"});
    ASSERT_EQ(file.mode, Mode::Window);
    EXPECT_EQ(*file.batch.from, "Saved.PNG");
    // Each row pairs arguments with the one message they must give. A valid option beside a
    // refused one does not hide it, as --view before --threads shows, and a PNG file conflicts
    // with --thin even though the option comes first.
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--size", "10x10"}, "--size goes with --render, which draws a picture into a file without the window"},
        {{"--view", "-1,-1,2", "--threads", "2"},
         "--threads goes with --render, which draws a picture into a file without the window"},
        {{"--from", "a.png"}, "--from goes with --render; for the window, give the PNG file alone (mirokan FILE.png)"},
        {{"-bogus"}, "Unknown option '-bogus'"},
        {{"picture.jpg"}, "only a PNG file this program saved can be opened, not picture.jpg"},
        {{"--thin", "3"}, "--thin wants 1, 2, 4, 8, 16 or 32"},
        {{"--pattern"}, "Missing value after '--pattern'"},
        {{"a.png", "b.png"}, "only one PNG file can be opened"},
        {{"--thin", "2", "a.png"}, "--thin cannot be given with a PNG file, which holds the view and settings"},
        {{"--interlaced", "--interlaced"}, "--interlaced is given more than once"},
    };
    // Messages are compared whole, so a change of wording in the parser has to be made in these
    // tables too.
    for (const auto& [arguments, message] : refused) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.mode, Mode::Error);
        EXPECT_EQ(line.error, message);
    }
}

// The toolkit's own arguments are taken out before the window's are checked; only those of
// its options that want a value take the argument after them, so that a value of ours that
// begins with a minus stays where it is.
TEST(CommandLine, WithoutToolkitArguments) {
    // Each pair holds the arguments and what must be left of them, in their old order. In the
    // second row "-reverse" goes alone and "-style" takes "fusion" with it, which leaves "a.png
    // --thin 2". In the third, "-style=fusion" already carries its value, so "--display" after it
    // is still read as an option and takes ":1" itself.
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{"-platform", "offscreen"}, {}},
        {{"-reverse", "a.png", "-style", "fusion", "--thin", "2"}, {"a.png", "--thin", "2"}},
        {{"--platform", "xcb", "-style=fusion", "--display", ":1", "-widgetcount"}, {}},
        {{"--view", "-0.75,-0.1,0.01"}, {"--view", "-0.75,-0.1,0.01"}},
        {{"--view", "-0.75,-0.1,0.01", "--iterations", "512", "-reverse"},
         {"--view", "-0.75,-0.1,0.01", "--iterations", "512"}},
        {{"-reverse", "--view", "-2,-1.5,3"}, {"--view", "-2,-1.5,3"}},
        {{"-bogus", "-1,2"}, {"-bogus", "-1,2"}},  // not the toolkit's: left for the parser to refuse
    };
    for (const auto& [arguments, ours] : cases) EXPECT_EQ(WithoutToolkitArguments(arguments), ours);

    // Both steps in a row: the filter must hand the view on untouched for the parser to split it.
    // Had "-0.75,-0.1,0.01" been taken for a toolkit argument, --view would be left without its
    // value.
    const CommandLine view = ParseCommandLine(WithoutToolkitArguments({"--view", "-0.75,-0.1,0.01", "--thin", "2"}));
    ASSERT_EQ(view.mode, Mode::Window) << view.error;
    EXPECT_EQ(*view.batch.left, "-0.75");
    EXPECT_EQ(*view.batch.top, "-0.1");
    EXPECT_EQ(*view.batch.range, "0.01");
}

// The window is refused before the toolkit would abort only where it has certainly nowhere to
// be shown.
TEST(CommandLine, HasADisplay) {
    struct Case {
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        bool display;
    };
    // A variable that is set but empty counts as unset, and "-display" without a value names no
    // display. "xcb" needs DISPLAY, while "offscreen" and "vnc" need neither variable. With
    // "wayland;xcb" one usable entry is enough: DISPLAY alone serves the second.
    const Case cases[] = {
        {{}, {}, false},
        {{}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
        {{}, {{"DISPLAY", ":0"}}, true},
        {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {{"-platform", "offscreen"}, {}, true},
        {{"--platform", "vnc:size=800x600"}, {}, true},
        {{"-display", ":1"}, {}, true},
        {{"-display"}, {}, false},
        {{}, {{"QT_QPA_PLATFORM", "xcb"}}, false},
        {{}, {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":0"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, true},
        {{"-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},  // the argument wins
        {{"--view", "-1,-1,2"}, {}, false},
    };
    for (const Case& c : cases) {
        // This takes the place of the real getenv, so the result does not depend on the machine
        // running the test. Like getenv it returns null for an unset variable and a pointer to an
        // empty string for an empty one. The pointer stays valid because it points into the case's
        // own map, which does not change.
        const auto getenv = [&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        // The first rows have no arguments, so arguments[0] may only be read after the check for
        // empty. The parentheses are needed too, since << binds tighter than the conditional
        // operator.
        EXPECT_EQ(HasADisplay(c.arguments, getenv), c.display)
            << (c.arguments.empty() ? "" : c.arguments[0]) << " with " << c.environment.size() << " variables";
    }
}

// File names are bytes: one that is not UTF-8 (Latin-1, or not text at all) comes out as it
// went in, and never as the name it would have after a substitution of the unreadable bytes.
TEST(CommandLine, FileNamesAreKeptByteForByte) {
    const std::string replaced = "\xef\xbf\xbd";  // what an unreadable byte becomes as text
    // The stems are a byte that never occurs in UTF-8, one word in Latin-1 and in UTF-8, the
    // replacement character as a genuine name, and control bytes. In the last one the space also
    // ends the escape: a hex escape takes every hex digit that follows, so "\x7fb" would be read
    // as a single number.
    for (const std::string& stem : std::vector<std::string>{"\xff", "caf\xe9", "caf\xc3\xa9", replaced, "a\x01\x7f b"}) {
        // Both endings are needed because --render is tried with either, while --from and the
        // window's file are given a PNG here.
        const std::string bmp = stem + ".bmp", png = stem + ".png";
        EXPECT_EQ(ParseCommandLine({"--render", bmp}).batch.target.file, bmp);
        EXPECT_EQ(ParseCommandLine({"--render=" + png}).batch.target.file, png);
        EXPECT_EQ(*ParseCommandLine({"--render", "o.bmp", "--from", png}).batch.from, png);
        EXPECT_EQ(*ParseCommandLine({"--render", "o.bmp", "--from=" + png}).batch.from, png);
        // The toolkit filter comes before the parser for the window, so it has to keep the bytes
        // as well.
        EXPECT_EQ(*ParseCommandLine(WithoutToolkitArguments({"-reverse", png})).batch.from, png);
        // Refusals quote the name with its own bytes, so the messages must not pass through a text
        // conversion either.
        EXPECT_EQ(ParseCommandLine({"--render", "o.bmp", bmp}).error, "unexpected argument " + bmp);
        EXPECT_EQ(ParseCommandLine({stem + ".jpg"}).error, "only a PNG file this program saved can be opened, not " + stem + ".jpg");
    }
}

// Threads beyond the CPUs the process may use would only wait: the render goes ahead on those
// it has, and says so in one line.
TEST(CommandLine, ThreadsAreCappedToTheAvailableCpus) {
    // The number of CPUs is handed to the parser, which keeps the rows independent of the machine.
    // Without --threads the count stays 0 and there is no note. Asking for exactly as many as
    // there are, 4 of 4, is not capped and gives no note. 99999999999 does not fit in 32 bits, yet
    // it is lowered to 15 and not refused. With one CPU the note says "CPU", not "CPUs".
    const struct {
        std::vector<std::string> threads;
        unsigned available;
        unsigned expected;
        const char* note;
    } cases[] = {
        {{}, 4, 0, ""},
        {{"--threads", "3"}, 4, 3, ""},
        {{"--threads", "4"}, 4, 4, ""},
        {{"--threads", "64"}, 4, 4, "--threads is more than the 4 CPUs this process may use: computing with 4"},
        {{"--threads=99999999999"}, 15, 15, "--threads is more than the 15 CPUs this process may use: computing with 15"},
        {{"--threads", "2"}, 1, 1, "--threads is more than the 1 CPU this process may use: computing with 1"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"--render", "a.bmp"};
        arguments.insert(arguments.end(), c.threads.begin(), c.threads.end());
        const CommandLine line = ParseCommandLine(arguments, c.available);
        // Too many threads is no error: the mode stays Render, and the remark arrives in note
        // while error is left for refusals.
        ASSERT_EQ(line.mode, Mode::Render) << line.error;
        EXPECT_EQ(line.batch.target.threads, c.expected);
        EXPECT_EQ(line.note, c.note);
    }
    // The real count differs between machines, so only its lower bound can be checked. It matters
    // because --threads itself accepts nothing below 1.
    EXPECT_GE(AvailableThreads(), 1u);
}

// The first half gives nothing but the file and so pins the defaults. The second gives values that
// differ from those defaults, so an option that was parsed but not stored would show. It mixes the
// forms "--name=value" and "--name value" on one line.
TEST(CommandLine, RenderDefaultsAndEveryOption) {
    const CommandLine plain = ParseCommandLine({"--render", "out.bmp"});
    ASSERT_EQ(plain.mode, Mode::Render);
    EXPECT_EQ(plain.batch.target.file, "out.bmp");
    EXPECT_EQ(plain.batch.target.width, 200);
    EXPECT_EQ(plain.batch.target.height, 200);
    EXPECT_FALSE(plain.batch.left);
    EXPECT_EQ(plain.batch.settings.MaxCount, 256);
    EXPECT_EQ(plain.batch.settings.ColKind, 0);
    EXPECT_EQ(plain.batch.settings.Thin, 1);
    EXPECT_EQ(plain.batch.settings.FirstStep, 1);
    // Zero stands for a count that was not given. It cannot be confused with a given one, because
    // "--threads 0" is refused.
    EXPECT_EQ(plain.batch.target.threads, 0u);

    const CommandLine all = ParseCommandLine(
        {"--render=x.bmp", "--size", "640x480", "--view=-0.75,-0.1, 1e-2", "--iterations",
         "131072", "--pattern=8", "--thin", "32", "--interlaced", "--threads", "3"},
        4);  // CPUs enough for the three threads asked for
    ASSERT_EQ(all.mode, Mode::Render) << all.error;
    EXPECT_EQ(all.batch.target.width, 640);
    EXPECT_EQ(all.batch.target.height, 480);
    EXPECT_EQ(*all.batch.left, "-0.75");
    EXPECT_EQ(*all.batch.range, " 1e-2");  // converted later exactly as a typed box is
    EXPECT_EQ(all.batch.settings.MaxCount, 131072);
    EXPECT_EQ(all.batch.settings.ColKind, 1);  // the eight-colour pattern
    EXPECT_EQ(all.batch.settings.Thin, 32);
    EXPECT_EQ(all.batch.settings.FirstStep, 32);
    EXPECT_EQ(all.batch.target.threads, 3u);
}

// Rows that look alike separate different refusals. Nothing after --render is a missing value, but
// an option after it gives the message about the file name. 40000x40000 keeps to the limit of
// 1000000 a side and fails on the total: 1.6e9 pixels make 4.8e9 bytes at three bytes each, more
// than the 4294967296 of 4 GiB.
TEST(CommandLine, BadRenderArgumentsAreRefusedClearly) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--render"}, "Missing value after '--render'"},
        {{"--render", "--size", "2x2"}, "--render wants the name of the file to write"},
        {{"--render", "a.bmp", "--size"}, "Missing value after '--size'"},
        {{"--render", "a.bmp", "b.bmp"}, "unexpected argument b.bmp"},
        {{"--render", "a.bmp", "--render", "b.bmp"}, "--render is given more than once"},
        {{"--render", "a.bmp", "--size", "0x5"}, "--size wants WIDTHxHEIGHT with both at least 1, for example 800x600"},
        {{"--render", "a.bmp", "--size", "12"}, "--size wants WIDTHxHEIGHT with both at least 1, for example 800x600"},
        {{"--render", "a.bmp", "--size", "40000x40000"}, "--size 40000x40000 makes a BMP file larger than 4 GiB"},
        {{"--render", "a.bmp", "--view", "1,2"}, "--view wants LEFT,TOP,WIDTH, for example -0.75,-0.1,0.01"},
        {{"--render", "a.bmp", "--iterations", "300"}, "--iterations wants one of 256, 512, 1024, ..., 131072"},
        {{"--render", "a.bmp", "--pattern", "5"}, "--pattern wants 4 or 8"},
        {{"--render", "a.bmp", "--thin", "64"}, "--thin wants 1, 2, 4, 8, 16 or 32"},
        {{"--render", "a.png", "--size", "1000001x5"},
         "--size 1000001x5 is too large: width and height are at most 1000000"},
        {{"--render", "a.png", "--size", "5x2000000"},
         "--size 5x2000000 is too large: width and height are at most 1000000"},
        {{"--render", "a.bmp", "--threads", "0"}, "--threads wants a number of at least 1"},
        {{"--render", "a.bmp", "--threads", "two"}, "--threads wants a number of at least 1"},
        {{"--render", "a.bmp", "--colour", "red"}, "Unknown option '--colour'"},
        {{"--render", "a.bmp", "--nonsense=1"}, "Unknown option '--nonsense'"},
        {{"--render", "a.bmp", "-nonsense"}, "Unknown option '-nonsense'"},
        {{"--render", "a.bmp", "--interlaced=1"}, "Unexpected value after '--interlaced'"},
        {{"--render", "a.bmp", "--size", "10x10", "--size", "20x20"}, "--size is given more than once"},
        {{"--render", "a.bmp", "--interlaced", "--pattern", "4", "--interlaced"}, "--interlaced is given more than once"},
    };
    for (const auto& [arguments, message] : cases) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.mode, Mode::Error);
        EXPECT_EQ(line.error, message);
    }
    // The accepting side of the limit: 1000000 is allowed where the table refuses 1000001. The
    // height of 1 keeps the total small, so only the side length is tested.
    EXPECT_EQ(ParseCommandLine({"--render", "a.png", "--size", "1000000x1"}).mode, Mode::Render);
    EXPECT_NE(UsageText().find("--render FILE.bmp"), std::string::npos);
}

// Every choice of the window's menus is accepted on the command line, in the window's own
// encoding, and the usage text offers the same values with the window's defaults.
TEST(CommandLine, AcceptsEveryChoiceOfTheSettingsTable) {
    // One row ties an option to its table of choices and to the field it sets. The pointer to
    // member lets a single loop read three different fields, and the reference uses the window's
    // own table, so a choice added there is tested here without further work.
    struct Setting {
        const char* option;
        const SettingChoices& choices;
        int32_t RenderSettings::*member;
        bool byIndex;  // the pattern is held by its index
    };
    const Setting settings[] = {
        {"--iterations", kIterationChoices, &RenderSettings::MaxCount, false},
        {"--pattern", kPatternChoices, &RenderSettings::ColKind, true},
        {"--thin", kThinChoices, &RenderSettings::Thin, false},
    };
    for (const Setting& s : settings) {
        for (int i = 0; i < s.choices.Count(); ++i) {
            const std::string value = std::to_string(s.choices.Value(i));
            const CommandLine line = ParseCommandLine({"--render", "a.bmp", s.option, value});
            ASSERT_EQ(line.mode, Mode::Render) << s.option << " " << value << ": " << line.error;
            // Most settings are stored as the value itself, the pattern as its position in the
            // table: "--thin 32" must give Thin 32, while "--pattern 8" must give ColKind 1.
            EXPECT_EQ(line.batch.settings.*s.member, s.byIndex ? i : s.choices.Value(i)) << s.option;
        }
        // The space at the end makes the last value match in full. Without it, a list ending in 32
        // would also be found in a usage text that said 320.
        const std::string offered = s.choices.OneOf() + " ";
        EXPECT_NE(UsageText().find(offered), std::string::npos) << s.option;
        // The first entry of each table has to be the default of a fresh RenderSettings.
        // Reordering a table would therefore break this line even if every value were still
        // accepted.
        EXPECT_EQ(RenderSettings{}.*s.member, s.byIndex ? 0 : s.choices.Value(0)) << s.option;
    }
}

// The options as text, to tell whether an option changed them.
std::string Described(const BatchOptions& options) {
    // Two parses are compared through this text, so a field missing from it makes its option look
    // as if it had not been taken. A new option needs its field added here. Unset optionals print
    // as "-", which keeps them apart from any given value used in the samples.
    std::ostringstream text;
    const RenderSettings& s = options.settings;
    text << options.target.width << "x" << options.target.height << " " << options.target.threads << " "
         << options.left.value_or("-") << options.top.value_or("-") << options.range.value_or("-") << " "
         << options.centred << options.deep << " " << options.from.value_or("-") << " " << s.MaxCount << " "
         << s.ColKind << " " << s.Thin << " " << s.FirstStep;
    const SequenceOptions& q = options.sequence;
    // Of the frame range only the kind is printed, with -1 for none. That is enough to tell a line
    // with a range from one without.
    text << " " << q.frames << " " << q.left.value_or("-") << q.top.value_or("-") << q.range.value_or("-") << " "
         << (q.selection.range ? static_cast<int>(q.selection.range->kind) : -1) << " " << q.selection.shares << " "
         << q.selection.interleave << " " << q.iterationsTo.value_or(0) << " " << q.listMissing << " "
         << q.progressLog.value_or("-");
    return text.str();
}

// Each option of the table is taken by the one grammar in each of its forms, refused when given
// twice, offered by the usage with its value, and taken by the window exactly when the table
// says it goes with the window.
TEST(CommandLine, EveryOptionOfTheTable) {
    // The value is left empty for an option that takes none. The list beside it holds the other
    // options without which this one would be refused, for example a frame range for --shares.
    struct Sample {
        std::string value;
        std::vector<std::string> with;  // what the render needs beside it
    };
    const std::vector<std::string> picture = {"--render", "a.bmp"};
    const std::vector<std::string> sequence = {"--render", "f-%03d.png", "--zoom-to", "0,0,1", "--frames", "3"};
    // The first list is taken by value, so the shared base is copied and stays as it was for the
    // other samples.
    const auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The keys are names without dashes. Each value has to differ from the default, such as 512
    // iterations against 256, or the comparison of descriptions below would see no change.
    // --zoom-to and --frames spell out their own lists because the shared sequence already
    // contains both, and giving one twice is refused.
    const std::map<std::string, Sample> samples = {
        {"size", {"3x2", picture}},
        {"view", {"-1,-1,2", picture}},
        {"centre", {"-0.5,0,3", picture}},
        {"deep", {"", picture}},
        {"iterations", {"512", picture}},
        {"pattern", {"8", picture}},
        {"thin", {"2", picture}},
        {"interlaced", {"", picture}},
        {"threads", {"1", picture}},
        {"from", {"a.png", picture}},
        {"zoom-to", {"-1,-1,2", {"--render", "f-%03d.png", "--frames", "3"}}},
        {"frames", {"3", {"--render", "f-%03d.png", "--zoom-to", "0,0,1"}}},
        {"frame-range", {"1-2", sequence}},
        {"shares", {"2", plus(sequence, {"--frame-range", "env"})}},
        {"interleave", {"", plus(sequence, {"--frame-range", "@0/2"})}},
        {"iterations-to", {"1024", sequence}},
        {"list-missing", {"", sequence}},
        {"progress-log", {"log", sequence}},
    };
    // Equal sizes, together with the lookup of every option in the loop, show that the table and
    // the samples hold the same names. An option added to the table fails here until it gets a
    // sample.
    ASSERT_EQ(CommandOptions().size(), samples.size()) << "an option without a sample here";
    const std::string usage = UsageText();
    std::set<std::string> windowLine;  // the names the usage's line of the window options gives
    // The phrase must stay in the usage word for word: if it were not found, substr would throw.
    // Reading goes on to the end of the text, not just of the line, so the name of a render-only
    // option anywhere after the phrase would count as offered to the window.
    std::istringstream words(usage.substr(usage.find("The window options are ")));
    // Each word is cut at its first comma or full stop, so "--thin," is stored as "--thin". A word
    // with neither is kept whole.
    for (std::string word; words >> word;) windowLine.insert(word.substr(0, word.find_first_of(",.")));
    for (const CommandOption& option : CommandOptions()) {
        ASSERT_TRUE(samples.count(option.name)) << option.name;
        const Sample& sample = samples.at(option.name);
        const std::string name = "--" + std::string(option.name), value = sample.value;
        // For an option without a value, once and joined stay the same bare name. Only an option
        // with a value gets the second form with "=".
        std::vector<std::string> once{name}, joined{name}, twice;
        if (option.valueName) {
            once.push_back(value);
            joined = {name + "=" + value};
        }
        // The copy comes first and the range is then inserted from the other vector, because a
        // vector may not be given a range of its own elements to insert.
        twice = once;
        twice.insert(twice.end(), once.begin(), once.end());
        // The companions go in front of the option under test. Called with an empty list, this
        // gives the base line that the option's effect is measured against.
        const auto render = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), sample.with.begin(), sample.with.end());
            return ParseCommandLine(arguments, 4);
        };
        for (const auto& form : {once, joined}) EXPECT_EQ(render(form).mode, Mode::Render) << render(form).error;
        // The value is the same both times and the repetition is still refused, so no option
        // quietly accepts a harmless duplicate.
        EXPECT_EQ(render(twice).error, name + " is given more than once");
        EXPECT_NE(Described(render(once).batch), Described(render({}).batch)) << name << " was not taken";

        // Here the option stands without its companions, as a user of the window would give it.
        // The mode must be Window exactly when the table says so; --size, for one, must be
        // refused.
        const CommandLine window = ParseCommandLine(once);
        EXPECT_EQ(window.mode == Mode::Window, option.forWindow) << name << ": " << window.error;
        if (!option.forWindow) {
            // Searching backwards from position 0 tests that the message begins with this text.
            // Only the beginning is compared because the rest differs: --from goes on with advice
            // for the window where other options go on with a general sentence.
            EXPECT_EQ(window.error.rfind(name + " goes with --render", 0), 0u) << window.error;
        }
        // The option must begin its own line, indented by two spaces and followed by its value
        // name if it has one. The closing space keeps a longer name that starts the same way from
        // matching.
        const std::string shown = "\n  " + name + (option.valueName ? " " + std::string(option.valueName) : "") + " ";
        EXPECT_NE(usage.find(shown), std::string::npos) << name;
        EXPECT_EQ(windowLine.count(name) == 1, option.forWindow) << name;
    }
}

// Deep zoom widens the iteration limits to any whole number up to the largest of its choices,
// whichever order the options come in; --centre gives the view by its centre, and with --view
// would give it twice. --deep may turn deep zoom on for a PNG file's view.
TEST(CommandLine, DeepZoomOptions) {
    const std::string most = std::to_string(kDeepMostIterations);
    // 100000 is not in the table of choices, so it is valid only because of --deep. The first two
    // rows differ just in order: the limit cannot be judged until the whole line has been read, or
    // the second would be refused.
    const struct {
        std::vector<std::string> arguments;
        int32_t iterations;
    } taken[] = {
        {{"--render", "a.bmp", "--deep", "--iterations", "100000"}, 100000},
        {{"--render", "a.bmp", "--iterations", "100000", "--deep"}, 100000},
        {{"--iterations=1", "--deep"}, 1},
        {{"--deep", "--iterations", most}, kDeepMostIterations},
        {{"--deep", "--iterations", "131072"}, 131072},
        {{"--deep"}, 256},
        {{"--deep", "a.png"}, 256},
        {{"--render", "a.png", "--from", "b.png", "--deep"}, 256},
    };
    for (const auto& c : taken) {
        const CommandLine line = ParseCommandLine(c.arguments, 4);
        // The rows mix lines for the window and for a render, so the check is only that none is an
        // error.
        ASSERT_NE(line.mode, Mode::Error) << c.arguments[0] << ": " << line.error;
        EXPECT_TRUE(line.batch.deep) << c.arguments[0];
        EXPECT_EQ(line.batch.settings.MaxCount, c.iterations) << c.arguments[0];
    }
    EXPECT_FALSE(ParseCommandLine({"--render", "a.bmp"}).batch.deep);

    const std::string deepLimits = "--iterations wants a whole number from 1 to " + most + " with --deep";
    // The bounds are tried from outside, with 0 and one more than the largest. A number of twenty
    // digits, too long for 64 bits, gets the same message as any other out of range. 262144 is
    // twice the last choice and is refused without --deep. "-5" is read as the value of
    // --iterations, not as an unknown option.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--render", "a.bmp", "--iterations", "100000"}, "--iterations wants one of 256, 512, 1024, ..., 131072"},
        {{"--iterations", "262144"}, "--iterations wants one of 256, 512, 1024, ..., 131072"},
        {{"--render", "a.bmp", "--deep", "--iterations", "0"}, deepLimits},
        {{"--render", "a.bmp", "--iterations", std::to_string(kDeepMostIterations + 1), "--deep"}, deepLimits},
        {{"--deep", "--iterations", "-5"}, deepLimits},
        {{"--deep", "--iterations", "1e5"}, deepLimits},
        {{"--deep", "--iterations", "99999999999999999999"}, deepLimits},
        {{"--render", "a.bmp", "--deep", "--deep"}, "--deep is given more than once"},
        {{"--render", "a.bmp", "--deep=yes"}, "Unexpected value after '--deep'"},
        {{"--view", "0,0,1", "--centre", "0,0,1"}, "--view and --centre cannot be given together: each gives the whole view"},
        {{"--render", "a.bmp", "--centre", "0,0,1", "--view", "0,0,1"},
         "--view and --centre cannot be given together: each gives the whole view"},
        {{"--centre", "1,2"}, "--centre wants RE,IM,WIDTH, for example -0.75,0.1,0.01"},
        {{"--deep", "--centre", "0,0,1", "a.png"}, "--centre cannot be given with a PNG file, which holds the view and settings"},
        {{"--deep", "--iterations", "512", "a.png"},
         "--iterations cannot be given with a PNG file, which holds the view and settings"},
        {{"--render", "a.bmp", "--from", "b.png", "--deep", "--centre", "0,0,1"},
         "--centre cannot be given with --from, which takes the view and settings from its file"},
    };
    for (const auto& [arguments, message] : refused) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.mode, Mode::Error) << message;
        EXPECT_EQ(line.error, message);
    }

    // --centre fills the same three fields as --view. Only the centred flag tells whether left and
    // top are the corner or the middle, so code that reads them has to look at the flag first.
    const CommandLine centre = ParseCommandLine({"--render", "a.bmp", "--centre", "-0.75,0.1,1e-2"});
    ASSERT_EQ(centre.mode, Mode::Render) << centre.error;
    EXPECT_TRUE(centre.batch.centred);
    EXPECT_EQ(*centre.batch.left, "-0.75");
    EXPECT_EQ(*centre.batch.top, "0.1");
    EXPECT_EQ(*centre.batch.range, "1e-2");
    EXPECT_FALSE(ParseCommandLine({"--render", "a.bmp", "--view", "-0.75,0.1,1e-2"}).batch.centred);
    EXPECT_NE(UsageText().find("any whole number from 1 to " + most), std::string::npos);
}

// "auto" for the limit goes with deep zoom: a render's, and every frame's of a sequence, by
// either option, but not a number for one and auto for the other; the window's too.
TEST(CommandLine, AutoIterations) {
    const std::vector<std::string> sequence = {"--render", "f-%02d.png", "--zoom-to", "-1,-1,1", "--frames", "3"};
    const auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& more) {
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // The two flags are independent. In a sequence "--iterations auto" alone sets only the
    // render's flag, and "--iterations-to auto" alone only the frames'. The last row shows that a
    // plain number with --deep sets neither.
    const struct {
        std::vector<std::string> arguments;
        bool render, frames;  // Auto for the render, for the frames
    } taken[] = {
        {{"--render", "a.png", "--deep", "--iterations", "auto"}, true, false},
        {{"--render", "a.bmp", "--iterations=auto", "--deep"}, true, false},
        {with(sequence, {"--deep", "--iterations", "auto"}), true, false},
        {with(sequence, {"--deep", "--iterations-to", "auto"}), false, true},
        {with(sequence, {"--deep", "--iterations", "auto", "--iterations-to", "auto"}), true, true},
        {{"--render", "a.png", "--deep", "--iterations", "4096"}, false, false},
    };
    for (const auto& c : taken) {
        const CommandLine line = ParseCommandLine(c.arguments, 4);
        ASSERT_EQ(line.mode, Mode::Render) << c.arguments.back() << ": " << line.error;
        EXPECT_EQ(line.batch.autoIterations, c.render) << c.arguments.back();
        EXPECT_EQ(line.batch.sequence.autoIterationsTo, c.frames) << c.arguments.back();
    }
    const std::string deepLimits =
        "--iterations wants a whole number from 1 to " + std::to_string(kDeepMostIterations) + " with --deep";
    // "Auto" with a capital is not the keyword, so it is judged as a number and gets the message
    // about the range. The last two rows mix a number with auto, and each order has its own
    // message naming the option that has to change.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--render", "a.bmp", "--iterations", "auto"},
         "--iterations auto goes with --deep: the limit is chosen for each view of deep zoom"},
        {{"--iterations", "auto"}, "--iterations auto goes with --deep: the limit is chosen for each view of deep zoom"},
        {{"--render", "a.bmp", "--deep", "--iterations", "Auto"}, deepLimits},
        {with(sequence, {"--iterations-to", "auto"}),
         "--iterations-to auto goes with --deep: each frame's limit is chosen for its view"},
        {with(sequence, {"--deep", "--iterations", "512", "--iterations-to", "auto"}),
         "--iterations-to auto chooses every frame's limit: give --iterations auto or none"},
        {with(sequence, {"--deep", "--iterations", "auto", "--iterations-to", "512"}),
         "--iterations auto chooses every frame's limit: --iterations-to goes with a number for --iterations"},
    };
    for (const auto& [arguments, message] : refused) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.mode, Mode::Error) << message;
        EXPECT_EQ(line.error, message);
    }
    const CommandLine window = ParseCommandLine({"--deep", "--iterations", "auto"});
    EXPECT_EQ(window.mode, Mode::Window) << window.error;
    EXPECT_TRUE(window.batch.autoIterations);
    EXPECT_NE(UsageText().find("--iterations N|auto"), std::string::npos);
    EXPECT_NE(UsageText().find("--iterations-to N|auto"), std::string::npos);
}

// The usage's defaults are those of the code: a target's size and the start-up view.
TEST(CommandLine, TheUsageShowsTheCodesDefaults) {
    const BatchTarget target;
    ViewWindow view;
    // The start-up view is computed for the default width, so changing either the size or the view
    // changes what the usage must print.
    SetDefaultView(view, target.width);
    const std::string size = "[" + std::to_string(target.width) + "x" + std::to_string(target.height) + "]";
    // The third number is a width, not the right edge, in the order --view takes them; hence the
    // difference of Cx2 and Cx1. The decimal point is passed explicitly, since a comma would clash
    // with the separators.
    const std::string start = "[" + FloatToText(view.Cx1, ".") + "," + FloatToText(view.Cy1, ".") + "," +
                              FloatToText(view.Cx2 - view.Cx1, ".") + "]";
    EXPECT_NE(UsageText().find(size), std::string::npos) << size;
    EXPECT_NE(UsageText().find(start), std::string::npos) << start;
}

// After "--" every argument is a file name, even one that begins with dashes.
TEST(CommandLine, AfterTwoDashesEveryArgumentIsAFile) {
    const CommandLine file = ParseCommandLine({"--", "--thin.png"});
    ASSERT_EQ(file.mode, Mode::Window) << file.error;
    EXPECT_EQ(*file.batch.from, "--thin.png");
    // "--thin.png" begins like an option, so the settings are compared with fresh ones to show
    // that none of it was read as --thin.
    EXPECT_EQ(file.batch.settings, RenderSettings{});
    // Here "--thin" is refused for not being a PNG file and not for its value 2, which shows that
    // it was treated as a name. With --render the same word is a surplus argument.
    EXPECT_EQ(ParseCommandLine({"--", "--thin", "2"}).error, "only a PNG file this program saved can be opened, not --thin");
    EXPECT_EQ(ParseCommandLine({"--render", "a.bmp", "--", "--thin"}).error, "unexpected argument --thin");
}

// Whole numbers are read in one form: decimal digits, with a minus for a negative one.
TEST(WholeNumber, DigitsAndAMinusOnly) {
    // Both ends of the 64-bit range are accepted, and one more than the largest gives no value
    // instead of wrapping round. Leading zeros do not mean octal: "007" is 7. Spaces, a plus,
    // hexadecimal, exponents and digits of another script are all refused.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"0", 0},       {"256", 256},         {"007", 7},          {"-3", -3},
        {"9223372036854775807", INT64_MAX},   {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
        {"+5", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"0x10", std::nullopt},
        {"1e3", std::nullopt}, {"2.0", std::nullopt}, {"١", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(WholeNumber(text), value) << "'" << text << "'";
}

// The two statuses are kept apart: 1 when the file cannot be created, 2 when an option's value is
// bad. The messages go to the stream passed in, which lets the test read them.
TEST(BatchRender, FailuresAndTheirStatus) {
    std::ostringstream err;
    BatchOptions o;
    // Linux lets nobody create a file directly in /proc, not even root, so this failure does not
    // depend on the user's rights.
    o.target.file = "/proc/Miro.bmp";
    EXPECT_EQ(RunBatchRender(o, err, false), 1);
    EXPECT_EQ(err.str(), "mirokan: cannot create /proc/Miro.bmp: No such file or directory\n");

    // This file could be created, so the second failure can only come from the view.
    const auto file = std::filesystem::temp_directory_path() / "mirokan-batch-bad-view.bmp";
    o.target.file = file.string();
    o.left = "0";
    // The fields are set directly because the command line could not produce this value: it splits
    // --view at every comma.
    o.top = "1,5";
    o.range = "1";
    // The stream still holds the first message and has to be emptied, or the next comparison would
    // see both.
    err.str("");
    EXPECT_EQ(RunBatchRender(o, err, false), 2);
    EXPECT_EQ(err.str(), "mirokan: --view: '1,5' is not a number.\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace

namespace {

// --find-minibrot: a mode of its own with the window's options and --size, always deep; its
// lines read back: the last one's options find the same minibrot again at its own view.
TEST(CommandLine, FindMinibrot) {
    EXPECT_FALSE(AsksForTheWindow({"--find-minibrot", "--centre", "-1.752,0.001,0.01"}));
    // --deep is not given, yet deep must be true below: the mode turns it on by itself.
    const CommandLine line = ParseCommandLine({"--find-minibrot", "--size", "400x300", "--centre", "-1.752,0.001,0.01"});
    ASSERT_EQ(line.mode, Mode::FindMinibrot) << line.error;
    EXPECT_TRUE(line.batch.deep);
    EXPECT_EQ(line.batch.target.width, 400);
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } refused[] = {
        {{"--find-minibrot", "--threads", "2"}, "--threads goes with --render, which draws a picture into a file without the window"},
        {{"--render", "a.bmp", "--find-minibrot"}, "--find-minibrot renders nothing: give it without --render"},
    };
    for (const auto& r : refused) {
        const CommandLine refusal = ParseCommandLine(r.arguments);
        EXPECT_EQ(refusal.mode, Mode::Error);
        EXPECT_EQ(refusal.error, r.error);
    }
    EXPECT_NE(UsageText().find("--find-minibrot"), std::string::npos);

    // Each call parses afresh and replaces both out and err, so nothing of an earlier run remains.
    // The mode is checked with EXPECT because a fatal ASSERT returns without a value, which a
    // lambda returning the status cannot do.
    const auto run = [](std::vector<std::string> arguments, std::string& out, std::string& err) {
        arguments.insert(arguments.begin(), "--find-minibrot");
        const CommandLine parsed = ParseCommandLine(arguments);
        EXPECT_EQ(parsed.mode, Mode::FindMinibrot) << parsed.error;
        std::ostringstream o, e;
        const int status = RunFindMinibrot(parsed.batch, o, e);
        out = o.str();
        err = e.str();
        return status;
    };
    std::string out, err;
    ASSERT_EQ(run({"--centre", "-1.752,0.001,0.01"}, out, err), 0) << err;
    std::istringstream lines(out);
    std::string period, nucleus, size, view, more;
    std::getline(lines, period);
    std::getline(lines, nucleus);
    std::getline(lines, size);
    std::getline(lines, view);
    // A fifth read must fail: the output is exactly four lines.
    EXPECT_FALSE(std::getline(lines, more));
    EXPECT_EQ(period, "period 3");
    // Every digit the view of it needs, 71 bits and 64 more: the published nucleus's 24 digits.
    EXPECT_EQ(nucleus.rfind("nucleus -1.754877666246692760049509", 0), 0u) << nucleus;
    // The nucleus lies on the real axis although the search was centred 0.001 above it, and its
    // imaginary part must print as a bare 0.
    EXPECT_EQ(nucleus.substr(nucleus.size() - 2), " 0");
    EXPECT_EQ(size, "size 1.90e-2");
    // This cuts out the real part: 8 characters for "nucleus " at the front and 2 for " 0" at the
    // end, 10 in all. For "nucleus -1.75 0", 15 characters long, it takes 5 from position 8, which
    // is "-1.75".
    const std::string re = nucleus.substr(8, nucleus.size() - 10);
    EXPECT_EQ(view, "--deep --centre " + re + ",0,7.61e-2");

    std::string again;
    // The options printed by the first run are fed back in, with --deep given openly, which this
    // mode must accept.
    ASSERT_EQ(run({"--deep", "--centre", re + ",0,7.61e-2"}, again, err), 0) << err;
    // Only the first two lines are compared: up to and including the first line break, then as
    // many characters as the nucleus line has.
    EXPECT_EQ(again.substr(0, again.find('\n') + 1 + nucleus.size()), period + "\n" + nucleus);

    // With Auto the periods go up to the highest limit Auto may choose, not to the default 256.
    ASSERT_EQ(run({"--iterations", "auto", "--centre",
                   "-0.743643887037158704752191506114774,0.131825904205311970493132056385139,1e-30"},
                  out, err),
              0)
        << err;
    // A period of 8007 lies far above the default limit of 256, so it can only be found if auto
    // really raised the limit.
    EXPECT_EQ(out.substr(0, out.find('\n')), "period 8007");

    // Points around 1+1i escape after a few steps, so the view holds no minibrot. Finding none
    // gives status 1 with nothing on the output, and the message names the limit that was in
    // force, here the default 256.
    EXPECT_EQ(run({"--centre", "1,1,0.1"}, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "mirokan: no minibrot of period up to 256 has its nucleus in the view (a higher --iterations "
                   "looks for longer periods)\n");
}

}  // namespace
