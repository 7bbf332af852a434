// Navigation on a real main window: menu commands, the rubber band, resizing and the splitter.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "form_fixture.h"
#include "nav/unit4.h"
#include "nav/zoom.h"
#include "numbers/number_text.h"

#include <array>
#include <functional>

namespace {

class Navigation : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        StartRenderer();
    }

    // Puts the renderer mid-pass in interlaced mode, so every restart is visible.
    void DrawPartly() {
        form->FirstStep = 32;
        form->ResetScan();
        for (int i = 0; i < 12; ++i) form->Timer1Timer();
        ASSERT_EQ(form->Step, 16);
    }

    void ExpectRestartedAndRunning() {
        EXPECT_EQ(form->ScanX, 0);
        EXPECT_EQ(form->ScanY, 0);
        EXPECT_EQ(form->Step, form->FirstStep);
        EXPECT_EQ(form->Px, form->Cx1);
        EXPECT_EQ(form->Py, form->Cy1);
        EXPECT_TRUE(form->Timer1->Enabled());
        EXPECT_GT(TickToCompletion(), 0);
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_EQ(ImageCursor(), 1);
    }

    // Makes Panel1 (and so, after a handled resize, the picture) this big.
    void ResizeClientTo(int width, int height) {
        form->resize(width, height + form->menuBar()->height());
        QApplication::processEvents();
    }

    void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at,
                   Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    }
};

// Each menu command moves the view and restarts the drawing from the first pass; a stopped
// renderer starts again.
TEST_F(Navigation, MenuCommandsRestartTheDrawing) {
    struct Command {
        MenuItem* item;
        Extended cx1, cy1;
    };
    const Command commands[] = {
        {form->ZoomIn1, -1.25L, -0.75L}, {form->ZoomOut1, -2.0L, -1.5L},
        {form->Right1, -0.5L, -1.5L},    {form->Left1, -2.0L, -1.5L},
        {form->Down1, -2.0L, 0.0L},      {form->Up1, -2.0L, -1.5L},
    };
    for (const Command& c : commands) {
        DrawPartly();
        form->Stop1Click();
        c.item->Action()->trigger();
        EXPECT_EQ(form->Cx1, c.cx1) << c.item->Caption().toStdString();
        EXPECT_EQ(form->Cy1, c.cy1) << c.item->Caption().toStdString();
        ExpectRestartedAndRunning();
    }
    form->ZoomIn1->Action()->trigger();
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("CX1:-1.25"));
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:1.5"));
    EXPECT_EQ(form->Label3->Caption(), QStringLiteral("CY1:-0.75"));
}

TEST_F(Navigation, InitReturnsToTheDefaultViewAndEndsADrag) {
    form->Kakudai();
    form->Migi();
    DrawPartly();
    form->Image1MouseDown(MouseButton::Left, 0, 10, 10);
    form->Image1MouseMove(0, 50, 50);
    const QImage withBand = form->Image1->Picture().copy();

    form->Init1->Action()->trigger();
    EXPECT_FALSE(form->Dragging);
    EXPECT_FALSE(form->BandShown);
    EXPECT_EQ(form->Cx1, -2.0L);
    EXPECT_EQ(form->Cx2, 1.0L);
    EXPECT_EQ(form->Cy1, -1.5L);
    EXPECT_EQ(form->Cy2, 1.5L);
    EXPECT_EQ(form->Dot, 3.0L / 200.0L);
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("CX1:-2"));
    EXPECT_EQ(form->Image1->Picture(), withBand);  // the band is not erased

    // Later moves draw no band, and the release zooms nothing.
    form->Image1MouseMove(0, 80, 80);
    form->Image1MouseUp(MouseButton::Left, 0, 80, 80);
    EXPECT_EQ(form->Image1->Picture(), withBand);
    EXPECT_EQ(form->Cx1, -2.0L);
    ExpectRestartedAndRunning();
}

// The band is drawn with the inverting pen into the picture, so drawing it again erases it.
TEST_F(Navigation, RubberBandInvertsAndErasesItself) {
    TickToCompletion();
    const QImage picture = form->Image1->Picture().copy();
    form->Image1MouseDown(MouseButton::Right, ssCtrl, 20, 20);
    form->Image1MouseMove(0, 120, 60);
    EXPECT_EQ(form->BandX, 60);  // aspect-locked on the square picture
    EXPECT_EQ(form->BandY, 60);
    const QRgb corner = form->Image1->Picture().pixel(20, 20);
    EXPECT_EQ(corner, qRgb(255 - qRed(picture.pixel(20, 20)), 255 - qGreen(picture.pixel(20, 20)),
                           255 - qBlue(picture.pixel(20, 20))));
    form->Image1MouseMove(0, 130, 40);  // erases the first band, draws the next
    form->Image1MouseMove(0, 60, 60);
    form->Image1MouseMove(0, 60, 60);
    EXPECT_NE(form->Image1->Picture(), picture);
    // A move to the press point draws an empty band: after it only the erase has happened.
    form->Image1MouseMove(0, 20, 20);
    EXPECT_EQ(form->Image1->Picture(), picture);
    EXPECT_EQ(form->Image1->GetCanvas().Pen.Mode, PenMode::Copy);
    EXPECT_EQ(form->Image1->GetCanvas().Brush.Style, BrushStyle::Solid);
}

TEST_F(Navigation, RubberBandZoomsOnRelease) {
    DrawPartly();
    form->Image1MouseDown(MouseButton::Middle, 0, 50, 100);
    form->Image1MouseMove(0, 150, 50);
    form->Image1MouseUp(MouseButton::Middle, 0, 150, 50);
    EXPECT_FALSE(form->Dragging);
    EXPECT_EQ(form->Cx1, -2.0L + 50.0L * (3.0L / 200.0L));
    EXPECT_EQ(form->Cx2, -2.0L + 150.0L * (3.0L / 200.0L));
    EXPECT_EQ(form->Cy1, -1.5L + 50.0L * (3.0L / 200.0L));
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:1.5"));
    ExpectRestartedAndRunning();
}

TEST_F(Navigation, ClickWithoutMovementChangesNothing) {
    DrawPartly();
    form->Image1MouseDown(MouseButton::Left, 0, 70, 70);
    form->Image1MouseUp(MouseButton::Left, 0, 70, 70);
    EXPECT_FALSE(form->Dragging);
    EXPECT_EQ(form->Cx1, -2.0L);
    EXPECT_EQ(form->Step, 16);  // the drawing goes on where it was
    EXPECT_NE(form->ScanY, 0);
    form->Image1MouseUp(MouseButton::Left, 0, 10, 190);  // no press before it: nothing
    EXPECT_EQ(form->Cx1, -2.0L);
}

// Real mouse events with the button held reach the picture outside it too.
TEST_F(Navigation, MouseEventsReachThePictureOutsideIt) {
    TickToCompletion();
    SendMouse(form->Image1, QEvent::MouseButtonPress, Qt::LeftButton, {100, 100}, Qt::LeftButton);
    SendMouse(form->Image1, QEvent::MouseMove, Qt::NoButton, {-60, 300}, Qt::LeftButton);
    EXPECT_TRUE(form->BandShown);
    EXPECT_EQ(form->BandX, -60);
    EXPECT_EQ(form->BandY, 260);
    SendMouse(form->Image1, QEvent::MouseButtonRelease, Qt::LeftButton, {-60, 300}, Qt::NoButton);
    EXPECT_EQ(form->Cx1, -2.0L + -60.0L * (3.0L / 200.0L));
    EXPECT_EQ(form->Cx2, -2.0L + 100.0L * (3.0L / 200.0L));
    EXPECT_EQ(form->Cy1, -1.5L + 100.0L * (3.0L / 200.0L));
}

TEST_F(Navigation, TheFirstResizeChangesNothing) {
    // The window was shown once in SetUp: its first resize event has been skipped.
    EXPECT_FALSE(form->SkipResize);
    EXPECT_EQ(form->Image1->size(), QSize(200, 200));
    EXPECT_EQ(form->Dot, 3.0L / 200.0L);

    auto fresh = std::make_unique<TForm1>();
    fresh->resize(300, 300);
    fresh->show();
    QApplication::processEvents();
    EXPECT_EQ(fresh->Image1->size(), QSize(200, 200));
    EXPECT_EQ(fresh->Dot, 3.0L / 200.0L);
    EXPECT_FALSE(fresh->Timer1->Enabled());
    fresh.reset();
    Form1 = form.get();
}

TEST_F(Navigation, ResizingKeepsLeftTopAndRightEdges) {
    ResizeClientTo(300, 251);  // Panel1: 300 x 200
    EXPECT_EQ(form->Panel1->size(), QSize(300, 200));
    EXPECT_EQ(form->Image1->size(), QSize(300, 200));
    EXPECT_EQ(form->Image1->Picture().size(), QSize(300, 200));
    EXPECT_EQ(form->Cx1, -2.0L);
    EXPECT_EQ(form->Cx2, 1.0L);
    EXPECT_EQ(form->Cy1, -1.5L);
    EXPECT_EQ(form->Dot, 3.0L / 300.0L);
    EXPECT_EQ(form->Cy2, -1.5L + 200.0L * (3.0L / 300.0L));

    ResizeClientTo(300, 351);  // only taller: Dot stays
    EXPECT_EQ(form->Dot, 3.0L / 300.0L);
    EXPECT_EQ(form->Cy2, -1.5L + 300.0L * (3.0L / 300.0L));
    EXPECT_EQ(form->Image1->Picture().size(), QSize(300, 300));
    ExpectRestartedAndRunning();
}

TEST_F(Navigation, SplitterDragUpBy20Pixels) {
    ResizeClientTo(200, 251);
    TickToCompletion();
    const Extended dot = form->Dot;
    form->Panel3MouseDown(MouseButton::Left, 0, 5, 1);
    // Y counts from the splitter's top edge, which follows the pointer less the grab point.
    form->Panel3MouseMove(0, 5, -9);
    EXPECT_EQ(form->Panel2->Height(), 58);
    form->Panel3MouseMove(0, 5, -9);
    EXPECT_EQ(form->Image1->Height(), 200);  // the picture waits for the release
    form->Panel3MouseUp(MouseButton::Left, 0, 5, 1);
    EXPECT_FALSE(form->Splitting);
    EXPECT_EQ(form->Panel2->Height(), 68);
    EXPECT_EQ(form->Panel1->Height(), 180);
    EXPECT_EQ(form->Image1->Height(), 180);
    EXPECT_EQ(form->Image1->Picture().height(), 180);
    EXPECT_EQ(form->Dot, dot);
    EXPECT_EQ(form->Cy2, form->Cy1 + 180.0L * dot);
    ExpectRestartedAndRunning();
}

TEST_F(Navigation, SplitterClickRestartsAndMovesWithoutADragDoNothing) {
    TickToCompletion();
    form->Panel3MouseMove(0, 5, -30);
    form->Panel3MouseUp(MouseButton::Left, 0, 5, -30);
    EXPECT_EQ(form->Panel2->Height(), 48);
    EXPECT_FALSE(form->Timer1->Enabled());

    form->Panel3MouseDown(MouseButton::Right, 0, 5, 2);
    form->Panel3MouseUp(MouseButton::Right, 0, 5, 2);
    EXPECT_EQ(form->Panel2->Height(), 48);
    ExpectRestartedAndRunning();
}

// Dragged beyond the window's edges, the splitter stays inside the client area; a picture of
// height 0 is drawn as an empty picture.
TEST_F(Navigation, SplitterStaysInsideTheClientArea) {
    ResizeClientTo(200, 251);
    form->Panel3MouseDown(MouseButton::Left, 0, 5, 1);
    form->Panel3MouseUp(MouseButton::Left, 0, 5, -5000);
    EXPECT_EQ(form->Panel2->Height(), 251 - 3);
    EXPECT_EQ(form->Panel1->Height(), 0);
    EXPECT_EQ(form->Image1->Height(), 0);
    EXPECT_EQ(TickToCompletion(), 1);  // a pass of height 0 ends at its first tick
    form->Panel3MouseDown(MouseButton::Left, 0, 5, 1);
    form->Panel3MouseUp(MouseButton::Left, 0, 5, 5000);
    EXPECT_EQ(form->Panel2->Height(), 0);
    EXPECT_EQ(form->Panel1->Height(), 248);
    EXPECT_EQ(form->Image1->size(), QSize(200, 248));
}

}  // namespace

namespace {

class Views : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        StartRenderer();
    }
    void Wheel(int x, int y, int delta) {
        QWheelEvent event(QPointF(x, y), form->Image1->mapToGlobal(QPointF(x, y)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form->Image1, &event);
    }
    std::array<Extended, 5> Edges() const {
        return {form->Cx1, form->Cy1, form->Cx2, form->Cy2, form->Dot};
    }
};

// One notch zooms about the point under the pointer and ends like every view change; finer
// wheels act once they make a notch.
TEST_F(Views, WheelZoomsAboutThePointer) {
    for (int i = 0; i < 30; ++i) form->Timer1Timer();
    ViewWindow expected = *form;
    ZoomInAbout(expected, 200, 200, 50, 150);
    Wheel(50, 150, 120);
    EXPECT_EQ(form->Cx1, expected.Cx1);
    EXPECT_EQ(form->Cy1, expected.Cy1);
    EXPECT_EQ(form->Dot, expected.Dot);
    EXPECT_EQ(form->ScanY, 0);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->Label1->Caption(), QString::fromStdString("CX1:" + FloatToText(expected.Cx1, ".")));

    for (int i = 0; i < 2; ++i) Wheel(50, 150, -40);
    EXPECT_EQ(form->Cx1, expected.Cx1);  // two thirds of a notch: nothing yet
    Wheel(50, 150, -40);
    EXPECT_EQ(form->Cx1, -2.0L);  // out again about the same point
    EXPECT_EQ(form->Cy1, -1.5L);
}

// Back returns exactly to the view left, Forward to the one gone back from; a new change
// drops what was ahead; resizing records nothing. The items are enabled only when they lead
// somewhere.
TEST_F(Views, BackAndForward) {
    EXPECT_FALSE(form->Back1->Enabled());
    EXPECT_FALSE(form->Forward1->Enabled());
    const auto start = Edges();
    form->Kakudai();
    const auto zoomed = Edges();
    form->Migi();
    const auto panned = Edges();
    EXPECT_TRUE(form->Back1->Enabled());
    form->Back1->Action()->trigger();
    EXPECT_EQ(Edges(), zoomed);
    EXPECT_TRUE(form->Forward1->Enabled());
    form->Back1Click();
    EXPECT_EQ(Edges(), start);
    EXPECT_FALSE(form->Back1->Enabled());
    EXPECT_EQ(form->ScanY, 0);
    form->Forward1Click();
    form->Forward1Click();
    EXPECT_EQ(Edges(), panned);
    EXPECT_FALSE(form->Forward1->Enabled());

    form->Back1Click();
    form->Init1Click();  // a new change: nothing ahead any more
    EXPECT_FALSE(form->Forward1->Enabled());
    form->Back1Click();
    EXPECT_EQ(Edges(), zoomed);

    form->Panel3MouseDown(MouseButton::Left, 0, 5, 1);
    form->Panel3MouseUp(MouseButton::Left, 0, 5, -20);  // the splitter records nothing
    form->Back1Click();
    EXPECT_EQ(form->Cx1, start[0]);
    EXPECT_FALSE(form->Back1->Enabled());
}

// Init at the default view and Point Input's OK on the texts it shows leave the view as it
// was: they redraw it, and Back is not offered for a step that leads nowhere. The way
// forward stays.
TEST_F(Views, AChangeToTheSameViewIsNoStepBack) {
    const auto start = Edges();
    const auto init = [&] { form->Init1->Action()->trigger(); };
    const auto pointInputOk = [&] {
        TForm4 dialog(form.get());
        dialog.Button1->click();
    };
    for (const auto& unchanged : {std::function<void()>(init), std::function<void()>(pointInputOk)}) {
        while (form->ScanY == 0) form->Timer1Timer();
        unchanged();
        EXPECT_EQ(Edges(), start);
        EXPECT_FALSE(form->Back1->Enabled());
        EXPECT_EQ(form->ScanY, 0);  // redrawn from the top
        EXPECT_TRUE(form->Timer1->Enabled());

        form->Kakudai();
        form->Back1Click();
        ASSERT_TRUE(form->Forward1->Enabled());
        unchanged();
        EXPECT_FALSE(form->Back1->Enabled());
        EXPECT_TRUE(form->Forward1->Enabled());
        form->Forward1Click();
        form->Back1Click();
    }
}

}  // namespace
