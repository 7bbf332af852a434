// A seeded random sequence of commands on the real main window and tool window, interleaved
// with renderer ticks; after every command the program's invariants must hold.
//   test_stress [--seed=N] [--commands=N]      replays any seed
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <deque>
#include <random>
#include <sstream>

#include "colour/settings_table.h"
#include "form_fixture.h"
#include "nav/unit4.h"
#include "platform/error_box.h"
#include "platform/save_dialog.h"

namespace {

// A run without flags repeats one fixed sequence. The generator's output is set by the standard,
// but uniform_int_distribution and the order in which arguments are evaluated are not, so a seed
// is sure to replay only with the same compiler and library.
constexpr uint64_t kDefaultSeed = 20261220;
constexpr int kDefaultCommands = 20000;

// The name is matched as a prefix and must include its equals sign, so "--seed=7" leaves "7" to
// parse. The first match wins, and text that is not a number makes std::stoll throw.
int64_t Flag(const char* name, int64_t fallback) {
    for (const std::string& arg : testing::internal::GetArgvs()) {
        if (arg.rfind(name, 0) == 0) return std::stoll(arg.substr(std::strlen(name)));
    }
    return fallback;
}

class Stress : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        StartRenderer();
        // The baseline is taken once the renderer has started; Broken compares every later count
        // with it.
        palettes = LivePaletteCount();
        hooks.RecordErrors(errors);
        hooks.AnswerSave([this](const SaveDialog&) {
            return std::optional<QString>(folder.filePath(QStringLiteral("stress.bmp")));
        });
    }

    // Both ends are included, and from must not exceed to. Each call advances rng, so adding or
    // removing one changes every later command of a given seed.
    int Pick(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng); }
    // The vector must not be empty, as the range would then be 0 to -1. The result refers into the
    // vector, so with a temporary it has to be used or copied within the same expression.
    template <typename T>
    const T& OneOf(const std::vector<T>& v) { return v[static_cast<size_t>(Pick(0, static_cast<int>(v.size()) - 1))]; }

    int PicturePoint(int extent) { return Pick(-60, extent + 60); }  // also beyond the picture

    MouseButton AnyButton() {
        return OneOf(std::vector<MouseButton>{MouseButton::Left, MouseButton::Right, MouseButton::Middle});
    }

    // Stops early once the timer is off, so a finished or stopped drawing is not ticked further.
    void Ticks(int n) {
        for (int i = 0; i < n && form->Timer1->Enabled(); ++i) form->Timer1Timer();
    }

    // One random command; returns its name for the report.
    std::string Command() {
        TForm1& f = *form;
        TForm2& t = *form2;
        // Twenty equally likely cases, with 19 falling to default. A new case needs a higher upper
        // bound here, or it is never drawn.
        switch (Pick(0, 19)) {
            case 0: f.ZoomIn1->Action()->trigger(); return "menu zoom in";
            case 1: t.SpeedButton1MouseDown(AnyButton(), 0, 3, 3); return "tool zoom button";
            case 2: f.ZoomOut1->Action()->trigger(); return "menu zoom out";
            case 3: OneOf(std::vector<MenuItem*>{f.Up1, f.Down1, f.Left1, f.Right1})->Action()->trigger(); return "menu pan";
            case 4: OneOf(std::vector<QAbstractButton*>{t.SpeedButton3, t.SpeedButton4, t.SpeedButton5, t.SpeedButton6})->click(); return "tool pan";
            case 5: f.Init1->Action()->trigger(); return "init";
            case 6: {
                f.Image1MouseDown(AnyButton(), 0, PicturePoint(f.Image1->Width()), PicturePoint(f.Image1->Height()));
                for (int m = Pick(0, 3); m > 0; --m) {
                    f.Image1MouseMove(0, PicturePoint(f.Image1->Width()), PicturePoint(f.Image1->Height()));
                    Ticks(Pick(0, 1));
                }
                // One time in five the release is left out, so later commands meet a drag still in
                // progress. The button released may also differ from the one pressed.
                if (Pick(0, 4) > 0) f.Image1MouseUp(AnyButton(), 0, PicturePoint(f.Image1->Width()), PicturePoint(f.Image1->Height()));
                return "rubber band";
            }
            case 7: f.Image1MouseMove(0, PicturePoint(f.Image1->Width()), PicturePoint(f.Image1->Height())); return "mouse move";
            case 8: {
                static const std::vector<std::string> good = {"0", "-1.5", " 0.25 ", "-0.7454296", "1e-3", "-2E0", "0.113", "3", "0", "-0.5", ".5", "1e-12"};
                static const std::vector<std::string> bad = {"1,5", "abc", "", "1e5000", "0x10", "１", "--1", "\t1"};
                TForm4 dialog(&f);
                QLineEdit* boxes[] = {dialog.Edit1, dialog.Edit2, dialog.Edit3};
                for (QLineEdit* box : boxes) {
                    // A box keeps the dialog's own text two times in ten; otherwise one text in
                    // six comes from the bad list.
                    if (Pick(0, 9) < 8) box->setText(QString::fromStdString(Pick(0, 5) == 0 ? OneOf(bad) : OneOf(good)));
                }
                dialog.show();
                dialog.Button1->click();
                return "point input";
            }
            case 9: {
                MenuItem* submenu = f.MainMenu1->Items(3)->Items(Pick(0, 2));
                submenu->Items(Pick(0, submenu->Count() - 1))->Action()->trigger();
                return "settings menu";
            }
            case 10: {
                QComboBox* list = OneOf(std::vector<QComboBox*>{t.ComboBox1, t.ComboBox2, t.ComboBox3});
                QTest::keyClick(list, Pick(0, 1) ? Qt::Key_Down : Qt::Key_Up);
                return "settings list";
            }
            case 11: t.CheckBox1->click(); return "interlace switch";
            case 12: f.Start1->Action()->trigger(); return "start";
            case 13: f.Stop1->Action()->trigger(); return "stop";
            case 14: {
                // One size in six is an extreme. The width 1 is listed twice and so comes up twice
                // as often as 700.
                const int w = Pick(0, 5) == 0 ? OneOf(std::vector<int>{1, 1, 700}) : Pick(120, 360);
                const int h = Pick(0, 5) == 0 ? OneOf(std::vector<int>{1, 60, 600}) : Pick(60, 330);
                f.resize(w, h);
                // Lets queued resize and layout events arrive before Broken compares the sizes.
                QApplication::processEvents();
                return "resize";
            }
            case 15: {
                f.Panel3MouseDown(AnyButton(), 0, 5, Pick(0, 2));
                // The moves reach far outside the window on both sides, to exercise the splitter's
                // limits.
                for (int m = Pick(0, 2); m > 0; --m) f.Panel3MouseMove(0, 5, Pick(-500, 500));
                if (Pick(0, 4) > 0) f.Panel3MouseUp(AnyButton(), 0, 5, Pick(-500, 500));
                return "splitter drag";
            }
            case 16: (Pick(0, 1) ? static_cast<void>(f.SaveToBMP1->Action()->trigger()) : t.SpeedButton7->click()); return "save";
            case 17: (Pick(0, 1) ? static_cast<void>(f.CopytoClipBoard1->Action()->trigger()) : t.SpeedButton8->click()); return "copy";
            case 18: t.SpeedButton2->click(); return "redraw";
            default: Ticks(Pick(5, 40)); return "ticks";
        }
    }

    // Empty when every invariant holds, else what does not.
    std::string Broken() const {
        const TForm1& f = *form;
        std::ostringstream out;
        const Extended dot = (f.Cx2 - f.Cx1) / static_cast<Extended>(f.Image1->Width());
        // The comparison is exact, with no tolerance, so Dot must come from this same division.
        // NaN never equals itself, hence the separate test that accepts it on both sides.
        if (!(f.Dot == dot || (std::isnan(f.Dot) && std::isnan(dot)))) out << "Dot is not (Cx2 - Cx1) / width; ";
        // A null image has size 0 by 0 while a control of height 0 may still have a width, so that
        // one mismatch is allowed.
        if (f.Image1->size() != f.Image1->Picture().size() && !(f.Image1->Height() == 0 && f.Image1->Picture().isNull()))
            out << "control and bitmap differ in size; ";
        const int32_t values[] = {f.MaxCount, f.ColKind, f.Thin};
        const QComboBox* lists[] = {form2->ComboBox1, form2->ComboBox2, form2->ComboBox3};
        for (int g = 0; g < 3; ++g) {
            MenuItem* submenu = f.MainMenu1->Items(3)->Items(g);
            int checked = -1, marks = 0;
            for (int i = 0; i < submenu->Count(); ++i) {
                if (submenu->Items(i)->Checked()) {
                    checked = i;
                    ++marks;
                }
            }
            // Colour patterns are stored as the item's index, while the other two groups go
            // through a table: item 5 of the thinning menu stands for 32, for example.
            const int32_t expected = g == 0   ? kIterationChoices.Value(checked)
                                     : g == 1 ? checked
                                              : kThinChoices.Value(checked);
            if (marks != 1) out << "submenu " << g << " has " << marks << " check marks; ";
            else if (lists[g]->currentIndex() != checked) out << "list " << g << " disagrees with its menu; ";
            else if (values[g] != expected) out << "setting " << g << " disagrees with its menu; ";
        }
        if (form2->CheckBox1->isChecked() != (f.FirstStep == 32)) out << "CheckBox1 disagrees with FirstStep; ";
        // A power of two shares no bit with the number below it: 4 & 3 is 0, but 6 & 5 is 4. Zero
        // would pass that test too, so the lower bound is needed.
        const bool stepOk = f.Step >= 1 && f.Step <= f.FirstStep && (f.Step & (f.Step - 1)) == 0;
        // The remainders are taken only when Step is valid, as a zero Step would divide by zero.
        // The scan point may rest past the edge after a row: at width 200 and step 32 it goes from
        // 192 to 224, within the limit of 232.
        if (!stepOk) out << "Step " << f.Step << " with FirstStep " << f.FirstStep << "; ";
        else if (f.ScanX % f.Step || f.ScanY % f.Step || f.ScanX < 0 || f.ScanY < 0 ||
                 f.ScanX > f.Image1->Width() + f.Step || f.ScanY > f.Image1->Height() + f.Step)
            out << "scan point " << f.ScanX << "," << f.ScanY << " at step " << f.Step << "; ";
        if (LivePaletteCount() != palettes) out << LivePaletteCount() << " palettes held; ";
        return out.str();
    }

    QTemporaryDir folder;
    std::mt19937_64 rng;
    int palettes = 0;
    std::vector<QString> errors;
};

TEST_F(Stress, RandomCommandsKeepTheInvariants) {
    const uint64_t seed = static_cast<uint64_t>(Flag("--seed=", kDefaultSeed));
    const int commands = static_cast<int>(Flag("--commands=", kDefaultCommands));
    // Must come before the first Command, which already draws from rng.
    rng.seed(seed);
    std::deque<std::string> recent;
    for (int i = 0; i < commands; ++i) {
        recent.push_back(Command());
        if (recent.size() > 8) recent.pop_front();
        // Up to two ticks move the drawing on, so the invariants are also checked partway through
        // a picture.
        Ticks(Pick(0, 2));
        const std::string broken = Broken();
        if (!broken.empty()) {
            std::string history;
            for (const std::string& c : recent) history += "  " + c + "\n";
            // FAIL leaves the test at the first break, so the report shows the command that caused
            // it and up to seven before it. A replay needs the same seed and more than i commands.
            FAIL() << "seed " << seed << ", command " << i << ": " << broken << "\nlast commands:\n" << history;
        }
    }
    // The only errors a person could see here are refused point input texts, and a save
    // refused while the splitter leaves no picture.
    for (const QString& e : errors) {
        EXPECT_TRUE(e.endsWith(QStringLiteral("は浮動小数点数ではありません.")) ||
                    e == QStringLiteral("保存する画像がありません."))
            << e.toStdString();
    }
    std::cout << "seed " << seed << ": " << commands << " commands, " << errors.size()
              << " refused texts\n";
}

}  // namespace
