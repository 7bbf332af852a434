// The window's drawing with the real timer: rows computed ahead on worker threads, painted by
// ticks that never wait. The pictures must be those of the row-at-a-time drawing that ticks
// run by hand give for the same commands between the same painted rows.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <utility>

#include "form_fixture.h"

namespace {

class RealTimerDrawing : public FormTest {
protected:
    void TearDown() override {
        UseTicksByHand(true);
        FormTest::TearDown();
    }

    // Real ticks that never wait, or ticks run by hand that wait for their rows.
    void UseTicksByHand(bool byHand) {
        form->Timer1->SetEnabled(false);
        Timer::SetTicksByHand(byHand);
        form->Ahead->SetWaitForRows(byHand);
    }

    // Runs the event loop until the condition holds; false after a generous timeout.
    static bool LoopUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }

    // The drawing with the real timer, a command given once some row at or below `commandRow`
    // is painted (the command sees a whole row painted, as between two ticks); returns the
    // row and pass after which it was given.
    std::pair<int, int> DrawWithRealTimer(int commandRow, const std::function<void()>& command) {
        UseTicksByHand(false);
        form->Timer2Timer();
        std::pair<int, int> givenAt{-1, -1};
        EXPECT_TRUE(LoopUntil([&] {
            if (givenAt.first < 0 && form->ScanY >= commandRow && form->ScanX >= form->Image1->Width()) {
                givenAt = {form->ScanY, form->Step};
                command();
            }
            return !form->Timer1->Enabled();
        })) << "the drawing did not end";
        return givenAt;
    }

    // The same drawing row at a time, each row computed by its own tick, the command after
    // the same painted row.
    QImage DrawByHand(std::pair<int, int> givenAt, const std::function<void()>& command) {
        UseTicksByHand(true);
        SerialCountEngine engine;
        ComputingRowSource rowAtATime(engine);
        form->TickRows = &rowAtATime;
        form->Init1Click();  // the default view again
        bool given = false;
        while (form->Timer1->Enabled()) {
            form->Timer1Timer();
            if (!given && std::pair(form->ScanY, form->Step) == givenAt &&
                form->ScanX >= form->Image1->Width()) {
                given = true;
                command();
            }
        }
        EXPECT_TRUE(given);
        form->TickRows = nullptr;
        return form->Image1->Picture().copy();
    }
};

// A whole drawing, then its idleness: no worker goes on once the drawing is done.
TEST_F(RealTimerDrawing, GivesTheRowAtATimePicture) {
    const auto givenAt = DrawWithRealTimer(0, [] {});
    const QImage real = form->Image1->Picture().copy();
    EXPECT_TRUE(LoopUntil([&] { return !form->Ahead->Working(); }));
    EXPECT_TRUE(DrawByHand(givenAt, [] {}) == real);
}

// A change of thinning and colour pattern mid-drawing applies from the next painted row, as
// the counts computed ahead are coloured when their row is painted.
TEST_F(RealTimerDrawing, ASettingChangedMidDrawing) {
    auto command = [this] {
        form->ThinSet(3);
        form->ColSet(1);
        form->SeidoSet(2);  // a new limit: the rows ahead are counted again
    };
    const auto givenAt = DrawWithRealTimer(60, command);
    ASSERT_GE(givenAt.first, 60);
    const QImage real = form->Image1->Picture().copy();
    form->ThinSet(0);
    form->ColSet(0);
    form->SeidoSet(0);
    EXPECT_TRUE(DrawByHand(givenAt, command) == real);
}

// A zoom mid-drawing of an interlaced picture: the rows computed ahead for the old view are
// never painted.
TEST_F(RealTimerDrawing, AViewChangedMidDrawing) {
    form2->CheckBox1->click();
    const auto givenAt = DrawWithRealTimer(40, [this] { form->Kakudai(); });
    ASSERT_GE(givenAt.first, 40);
    const QImage real = form->Image1->Picture().copy();
    EXPECT_TRUE(DrawByHand(givenAt, [this] { form->Kakudai(); }) == real);
}

}  // namespace
