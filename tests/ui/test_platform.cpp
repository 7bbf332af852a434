// The platform layer: drawing surface, menu check marks, timers and the handler edge.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <stdexcept>

#include "colour/palette_record.h"
#include "platform/canvas.h"
#include "platform/error_box.h"
#include "platform/menu.h"
#include "platform/timer.h"
#include "test_hooks.h"

namespace {

class CanvasTest : public testing::Test {
protected:
    CanvasTest() : image(8, 6, QImage::Format_RGB32), canvas(image) { image.fill(Qt::white); }

    // The picture as text: '.' white, '#' black, 'r' red, '?' anything else.
    std::string Rows() const {
        std::string out;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                out += p == qRgb(255, 255, 255) ? '.' : p == qRgb(0, 0, 0) ? '#'
                       : p == qRgb(255, 0, 0)   ? 'r' : '?';
            }
            out += '\n';
        }
        return out;
    }

    QImage image;
    Canvas canvas;
};

TEST_F(CanvasTest, SetPixelIgnoresPointsOutside) {
    canvas.SetPixel(-1, 0, kBlack);
    canvas.SetPixel(8, 0, kBlack);
    canvas.SetPixel(0, 6, kBlack);
    canvas.SetPixel(7, 5, 0x0000FF);
    EXPECT_EQ(Rows(), "........\n........\n........\n........\n........\n.......r\n");
}

// Outline with the pen, inside with the brush, the right and bottom edges excluded.
TEST_F(CanvasTest, RectangleExcludesRightAndBottomInAnyCornerOrder) {
    canvas.Pen.Color = kBlack;
    canvas.Brush.Color = 0x0000FF;
    canvas.Rectangle(5, 4, 1, 0);
    EXPECT_EQ(Rows(), ".####...\n.#rr#...\n.#rr#...\n.####...\n........\n........\n");
}

TEST_F(CanvasTest, RectangleIsClippedAtTheEdges) {
    canvas.Pen.Color = kBlack;
    canvas.Brush.Color = kBlack;
    canvas.Rectangle(6, 4, 40, 40);
    canvas.Rectangle(-5, -5, 1, 1);
    EXPECT_EQ(Rows(), "#.......\n........\n........\n........\n......##\n......##\n");
}

// An inverting outline drawn twice leaves the picture as it was; a clear brush fills nothing.
TEST_F(CanvasTest, InvertingPenUndoesItself) {
    canvas.SetPixel(2, 1, 0x0000FF);
    const QImage before = image.copy();
    canvas.Brush.Style = BrushStyle::Clear;
    canvas.Pen.Mode = PenMode::Not;
    canvas.Rectangle(0, 0, 4, 3);
    EXPECT_EQ(Rows(), "####....\n#.r#....\n####....\n........\n........\n........\n");
    canvas.Rectangle(4, 3, 0, 0);
    EXPECT_EQ(image, before);
    for (int width : {1, 2}) {  // degenerate outlines still invert each pixel once
        canvas.Rectangle(1, 1, 1 + width, 5);
        canvas.Rectangle(1, 1, 1 + width, 5);
        EXPECT_EQ(image, before) << width;
    }
}

TEST_F(CanvasTest, PaletteIndexColoursShowTheSelectedPalette) {
    canvas.SetPixel(0, 0, PaletteIndex(15));  // no palette yet: black
    PaletteHandle four = CreatePalette(PaletteRecordOf(0));
    PaletteHandle eight = CreatePalette(PaletteRecordOf(1));
    SelectPalette(canvas, four, false);
    EXPECT_EQ(RealizePalette(canvas), 128);
    canvas.SetPixel(1, 0, PaletteIndex(15));
    SelectPalette(canvas, eight, false);
    canvas.SetPixel(2, 0, PaletteIndex(15));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 240));
    EXPECT_EQ(image.pixel(2, 0), qRgb(240, 0, 0));
    SelectPalette(canvas, nullptr, false);
    EXPECT_TRUE(DeleteObject(four));
    EXPECT_TRUE(DeleteObject(eight));
}

// Choosing an item runs its handler once; the check mark stays as the program set it.
TEST(MenuItems, CheckMarksChangeOnlyWhenTheProgramSetsThem) {
    QMenuBar bar;
    MenuItem menu(&bar);
    MenuItem* group = menu.AddSubmenu(QStringLiteral("&Color"));
    MenuItem* a = group->AddItem(QStringLiteral("256"));
    MenuItem* b = group->AddItem(QStringLiteral("512"), QKeySequence(QStringLiteral("Ctrl+I")),
                                 QStringLiteral("hint"));
    a->SetChecked(true);
    b->SetChecked(false);
    int clicks = 0;
    b->OnClick = [&] { ++clicks; };
    b->Action()->trigger();
    a->Action()->trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(a->Checked());
    EXPECT_TRUE(a->Action()->isChecked());
    EXPECT_FALSE(b->Action()->isChecked());
    EXPECT_EQ(menu.Items(0)->Items(1), b);
    EXPECT_EQ(b->ShortCut(), QKeySequence(QStringLiteral("Ctrl+I")));
    EXPECT_EQ(b->Hint(), QStringLiteral("hint"));
}

// Timers that fire from the event loop, for one test (the others run ticks by hand).
class RealTimers : public testing::Test {
protected:
    RealTimers() { Timer::SetTicksByHand(false); }
    ~RealTimers() override { Timer::SetTicksByHand(true); }

    // Runs the event loop until the condition holds; false after the timeout.
    template <typename Condition>
    static bool LoopUntil(Condition condition, int timeoutMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs) return false;
            QTest::qWait(1);
        }
        return true;
    }
};

// Enabling an enabled timer does not restart its interval: enabled again and again, far
// more often than its interval, it still ticks.
TEST_F(RealTimers, EnablingAnEnabledTimerDoesNotRestartIt) {
    QObject owner;
    Timer timer(&owner, 200);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    EXPECT_TRUE(LoopUntil([&] {
        timer.SetEnabled(true);
        return ticks > 0;
    })) << "a timer enabled again every millisecond never ticked";
    timer.SetEnabled(false);
}

// A tick that restarts its timer and then runs a modal loop (a dialog opened from it) gets
// no tick inside itself; the ticks go on after it.
TEST_F(RealTimers, ATickNeverStartsInsideTheRunningTick) {
    QObject owner;
    Timer timer(&owner, 1);
    int ticks = 0, depth = 0, deepest = 0;
    timer.OnTimer = [&] {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (ticks == 1) {
            timer.SetEnabled(false);
            timer.SetEnabled(true);
            QTest::qWait(30);  // many intervals pass inside this tick
        }
        --depth;
    };
    timer.SetEnabled(true);
    EXPECT_TRUE(LoopUntil([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    EXPECT_EQ(deepest, 1);
}

// An error inside a handler is shown with a final "." and goes no further.
TEST(HandlerEdge, ErrorsAreShownAndSwallowed) {
    std::vector<QString> shown;
    TestHooks hooks;
    hooks.RecordErrors(shown);
    RunHandler([] { throw std::runtime_error("'1,5' は浮動小数点数ではありません"); });
    RunHandler([] { throw 42; });
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("'1,5' は浮動小数点数ではありません."),
                                           QStringLiteral("Unknown error.")}));
}

}  // namespace
