// The command line: modes, batch options and their refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/command_line.h"
#include "colour/settings_table.h"

namespace {

using Mode = CommandLine::Mode;

TEST(CommandLine, Modes) {
    EXPECT_EQ(ParseCommandLine({}).mode, Mode::Window);
    // The toolkit's own arguments are taken out before the window's are parsed.
    EXPECT_EQ(ParseCommandLine(WithoutToolkitArguments({"-platform", "offscreen"})).mode, Mode::Window);
    EXPECT_EQ(WithoutToolkitArguments({"-reverse", "a.png", "-style", "fusion", "--thin", "2"}),
              (std::vector<std::string>{"a.png", "--thin", "2"}));
    EXPECT_TRUE(AsksForTheWindow({"--thin", "2"}));
    EXPECT_FALSE(AsksForTheWindow({"--render=a.bmp"}));
    EXPECT_FALSE(AsksForTheWindow({"x.png", "--help"}));
    EXPECT_EQ(ParseCommandLine({"--help"}).mode, Mode::Help);
    EXPECT_EQ(ParseCommandLine({"-h"}).mode, Mode::Help);
    EXPECT_FALSE(AsksForTheWindow({"-h"}));
    EXPECT_EQ(ParseCommandLine({"--version"}).mode, Mode::Version);
    const CommandLine unknown = ParseCommandLine({"--frobnicate"});
    EXPECT_EQ(unknown.mode, Mode::Error);
    EXPECT_EQ(unknown.error, "Unknown option 'frobnicate'");
    EXPECT_EQ(ParseCommandLine({"--version", "x"}).mode, Mode::Error);
}

// The window takes the view and settings options and a PNG file; the toolkit's own
// arguments are left alone.
TEST(CommandLine, WindowOptions) {
    const CommandLine plain = ParseCommandLine({});
    ASSERT_EQ(plain.mode, Mode::Window);
    EXPECT_FALSE(plain.batch.from);
    EXPECT_FALSE(plain.batch.left);
    const CommandLine set = ParseCommandLine({"--view", "-1,-1,2", "--iterations", "1024", "--interlaced"});
    ASSERT_EQ(set.mode, Mode::Window) << set.error;
    EXPECT_EQ(*set.batch.left, "-1");
    EXPECT_EQ(set.batch.settings.MaxCount, 1024);
    EXPECT_EQ(set.batch.settings.FirstStep, 32);
    const CommandLine file = ParseCommandLine({"Saved.PNG"});
    ASSERT_EQ(file.mode, Mode::Window);
    EXPECT_EQ(*file.batch.from, "Saved.PNG");
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--size", "10x10"}, "unknown option --size"},
        {{"picture.jpg"}, "only a PNG file this program saved can be opened, not picture.jpg"},
        {{"--thin", "3"}, "--thin wants 1, 2, 4, 8, 16 or 32"},
        {{"--pattern"}, "Missing value after '--pattern'"},
        {{"a.png", "b.png"}, "only one PNG file can be opened"},
        {{"--thin", "2", "a.png"}, "--thin cannot be given with a PNG file, which holds the view and settings"},
        {{"--interlaced", "--interlaced"}, "--interlaced is given more than once"},
    };
    for (const auto& [arguments, message] : refused) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.mode, Mode::Error);
        EXPECT_EQ(line.error, message);
    }
}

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
    EXPECT_EQ(plain.batch.target.threads, 0u);

    const CommandLine all = ParseCommandLine(
        {"--render=x.bmp", "--size", "640x480", "--view=-0.75,-0.1, 1e-2", "--iterations",
         "131072", "--pattern=8", "--thin", "32", "--interlaced", "--threads", "3"});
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
        {{"--render", "a.bmp", "--threads", "0"}, "--threads wants a number from 1 to 4096"},
        {{"--render", "a.bmp", "--colour", "red"}, "Unknown option 'colour'"},
        {{"--render", "a.bmp", "--nonsense"}, "Unknown option 'nonsense'"},
        {{"--render", "a.bmp", "--size", "10x10", "--size", "20x20"}, "--size is given more than once"},
        {{"--render", "a.bmp", "--interlaced", "--pattern", "4", "--interlaced"}, "--interlaced is given more than once"},
    };
    for (const auto& [arguments, message] : cases) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.mode, Mode::Error);
        EXPECT_EQ(line.error, message);
    }
    EXPECT_NE(UsageText().find("--render FILE.bmp"), std::string::npos);
}

// Every choice of the window's menus is accepted on the command line, in the window's own
// encoding, and the usage text offers the same values with the window's defaults.
TEST(CommandLine, AcceptsEveryChoiceOfTheSettingsTable) {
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
            EXPECT_EQ(line.batch.settings.*s.member, s.byIndex ? i : s.choices.Value(i)) << s.option;
        }
        const std::string offered = s.choices.OneOf() + " ";
        EXPECT_NE(UsageText().find(offered), std::string::npos) << s.option;
        EXPECT_EQ(RenderSettings{}.*s.member, s.byIndex ? 0 : s.choices.Value(0)) << s.option;
    }
}

TEST(BatchRender, FailuresAndTheirStatus) {
    std::ostringstream err;
    BatchOptions o;
    o.target.file = "/proc/Miro.bmp";
    EXPECT_EQ(RunBatchRender(o, err, false), 1);
    EXPECT_EQ(err.str(), "mirokan: cannot create /proc/Miro.bmp: No such file or directory\n");

    const auto file = std::filesystem::temp_directory_path() / "mirokan-batch-bad-view.bmp";
    o.target.file = file.string();
    o.left = "0";
    o.top = "1,5";
    o.range = "1";
    err.str("");
    EXPECT_EQ(RunBatchRender(o, err, false), 2);
    EXPECT_EQ(err.str(), "mirokan: --view: '1,5' is not a number.\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
