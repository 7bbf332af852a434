// Deep zoom on a real main window: the switch, the view held in arbitrary precision through
// every way of changing it, the picture drawn from the deep picture's counts, the reference
// prepared on a worker while the ticks go on, and the limits of the mode.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "colour/settings_table.h"
#include "deep/deep_picture.h"
#include "deep/deep_text.h"
#include "form_fixture.h"
#include "nav/band.h"
#include "nav/unit4.h"
#include "nav/zoom.h"
#include "tests/support/deep_brute_force.h"

namespace {

// Far more bits than any view here needs: the geometry on these numbers is exact.
constexpr mpfr_prec_t kExactBits = 4000;
// The centre of the speed target, a place of spirals.
const char* const kCentreRe = "-0.743643887037158704752191506114774";
const char* const kCentreIm = "0.131825904205311970493132056385139";
// i, a point whose orbit never escapes, with detail at low limits at any depth around it.

BigFloat Number(const std::string& text, mpfr_prec_t precision = kExactBits) {
    auto value = BigFloat::FromText(text, precision);
    EXPECT_TRUE(value) << text;
    return value ? *value : BigFloat(precision);
}

// The view of the given width centred on a point, for a picture of width x height, as the
// window holds it: its edges with the bits it needs, the pixel size and the bottom edge
// from them as a resize works them out.
DeepWindow DeepViewAt(const std::string& re, const std::string& im, const std::string& range,
                      int width, int height) {
    DeepWindow v;
    const BigFloat w = Number(range);
    v.Dot = Over(w, width);
    v.Cx1 = Number(re) - Times(width / 2, v.Dot);
    v.Cy1 = Number(im) - Times(height / 2, v.Dot);
    v.Cx2 = v.Cx1 + w;
    SetWindowPrecision(v, PrecisionOfWindow(v));
    SetWindowPrecision(v, PrecisionOfWindow(v) + kChangeHeadroomBits);
    geometry::ResizeView(v, width, height);
    SetWindowPrecision(v, PrecisionOfWindow(v));
    return v;
}

// Whether two numbers are within a fraction of a pixel: 2^-60 of it.
bool WithinBitsOfPixel(const BigFloat& a, const BigFloat& b, const BigFloat& pixel) {
    BigFloat difference = Abs(a - b);
    BigFloat bound(kExactBits);
    mpfr_mul_2si(bound.Raw(), pixel.Raw(), -60, MPFR_RNDN);
    return difference <= bound;
}
bool NearlySame(const DeepWindow& a, const DeepWindow& b) {
    return WithinBitsOfPixel(a.Cx1, b.Cx1, b.Dot) && WithinBitsOfPixel(a.Cy1, b.Cy1, b.Dot) &&
           WithinBitsOfPixel(a.Cx2, b.Cx2, b.Dot);
}
bool SameEdges(const DeepWindow& a, const DeepWindow& b) {
    return a.Cx1 == b.Cx1 && a.Cy1 == b.Cy1 && a.Cx2 == b.Cx2;
}

bool SameNumbers(const DeepWindow& a, const DeepWindow& b) {
    return a.Cx1 == b.Cx1 && a.Cy1 == b.Cy1 && a.Cx2 == b.Cx2 && a.Cy2 == b.Cy2 && a.Dot == b.Dot;
}

std::string Text(const DeepWindow& v) {
    return "Cx1 " + v.Cx1.ToText() + " Cy1 " + v.Cy1.ToText() + " Cx2 " + v.Cx2.ToText() +
           " Dot " + v.Dot.ToText();
}

// Waits for a condition of the workers, giving them the processor meanwhile; false after a
// generous timeout.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

class DeepZoom : public FormTest {
protected:
    void TearDown() override {
        form->Ahead->SetWaitForRows(true);
        FormTest::TearDown();
    }

    // Makes the picture this big.
    void PictureSize(int width, int height) {
        form->resize(width, height + 3 + 48 + form->menuBar()->height());
        QApplication::processEvents();
        ASSERT_EQ(form->Image1->size(), QSize(width, height));
    }

    RenderSettings Limit(int32_t maxCount, int32_t firstStep = 1) const {
        RenderSettings settings;
        settings.MaxCount = maxCount;
        settings.FirstStep = firstStep;
        return settings;
    }

    QImage Picture() const { return form->Image1->Picture().copy(); }
    QRgb Colour(int32_t count) const {
        return form->Image1->GetCanvas().Resolve(ColourOfCount(count, form->MaxCount, form->Thin));
    }

    // The counts DeepPicture gives for the window's view, row by row, with the reference
    // given, or one made as the window makes it.
    std::vector<std::vector<int32_t>> DeepCounts(std::shared_ptr<const DeepReference> reference = nullptr) const {
        const int width = form->Image1->Width();
        const int height = form->Image1->Height();
        const DeepView view = DeepViewOf(*form->Deep);
        const std::atomic<bool> never{false};
        if (!reference) reference = ComputeDeepReference(view, width, height, form->MaxCount, never, {});
        const DeepPicture picture(view, reference, width);
        std::vector<std::vector<int32_t>> rows;
        for (int y = 0; y < height; ++y) rows.push_back(picture.RowCounts(y, form->MaxCount));
        return rows;
    }

    // The pixels painted with the colour of the count of the top-left pixel of their block
    // of the given size; returns how many differ.
    int PixelsOffBlocks(const QImage& painted, const std::vector<std::vector<int32_t>>& counts, int block) const {
        int wrong = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x) {
                const int32_t count = counts[static_cast<size_t>(y / block * block)][static_cast<size_t>(x / block * block)];
                wrong += painted.pixel(x, y) != Colour(count) ? 1 : 0;
            }
        }
        return wrong;
    }
};

TEST_F(DeepZoom, TheSwitchEndsThePositionMenuUncheckedAtEveryStart) {
    MenuItem* position = form->Position1;
    const int n = position->Count();
    ASSERT_GE(n, 3);
    EXPECT_EQ(position->Items(n - 1), form->DeepZoom1);
    EXPECT_EQ(form->DeepZoom1->Caption(), QStringLiteral("Deep Zoom"));
    EXPECT_EQ(position->Items(n - 2)->Caption(), QStringLiteral("-"));
    EXPECT_EQ(position->Items(n - 3), form->Forward1);
    EXPECT_FALSE(form->DeepZoom1->Checked());
    EXPECT_FALSE(form->Deep);

    form->DeepZoom1->Action()->trigger();
    EXPECT_TRUE(form->DeepZoom1->Checked());
    EXPECT_TRUE(form->Deep);
    form->DeepZoom1->Action()->trigger();
    EXPECT_FALSE(form->DeepZoom1->Checked());
    EXPECT_FALSE(form->Deep);
}

// On at a shallow view the view is kept exactly and the picture and labels are today's.
TEST_F(DeepZoom, OnAtTheDefaultViewDrawsTheSamePictureAndLabels) {
    form->FirstStep = kInterlacedStep;
    form->ResetScan();
    StartRenderer();
    TickToCompletion();
    const QImage before = Picture();
    const QString labels[] = {form->Label1->Caption(), form->Label2->Caption(), form->Label3->Caption()};
    const ViewWindow view = *form;

    form->DeepZoom1->Action()->trigger();
    ASSERT_TRUE(form->Deep);
    EXPECT_TRUE(SameNumbers(*form->Deep, DeepWindowOf(view)));
    EXPECT_EQ(static_cast<const ViewWindow&>(*form), view);
    EXPECT_EQ(form->DeepViewId, 0u);
    EXPECT_FALSE(form->Timer1->Enabled()) << "nothing to draw again";
    EXPECT_EQ(form->Label1->Caption(), labels[0]);
    EXPECT_EQ(form->Label2->Caption(), labels[1]);
    EXPECT_EQ(form->Label3->Caption(), labels[2]);
    form->Start1Click();
    form->ResetScan();
    TickToCompletion();
    EXPECT_TRUE(Picture() == before);

    // A zoom in and back out in deep zoom is the 80-bit view's.
    form->Kakudai();
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("CX1:-1.25"));
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:1.5"));
    form->shukusho();
    EXPECT_EQ(form->Cx1, view.Cx1);
    EXPECT_EQ(form->Cy1, view.Cy1);
    EXPECT_EQ(form->Cx2, view.Cx2);
}

// Past what 80 bits resolve every pixel shows the count DeepPicture gives for it: each pass
// of an interlaced drawing its blocks' top-left pixels', and the finished picture every
// pixel's own.
TEST_F(DeepZoom, ADeepViewDrawsTheCountsOfTheDeepPicture) {
    for (const int32_t firstStep : {1, kInterlacedStep}) {
        PictureSize(64, 48);
        form->StartDeepAt(DeepViewAt("0", "1", "1e-30", 64, 48), Limit(1024, firstStep));
        ASSERT_NE(form->DeepViewId, 0u);
        ASSERT_FALSE(ExtendedResolves(*form->Deep));
        StartRenderer();
        const auto counts = DeepCounts();
        if (firstStep != 1) {
            while (form->Step == firstStep) form->Timer1Timer();
            EXPECT_EQ(PixelsOffBlocks(Picture(), counts, firstStep), 0) << "first pass";
        }
        TickToCompletion();
        EXPECT_EQ(PixelsOffBlocks(Picture(), counts, 1), 0) << firstStep;
        // Not one colour: the place has detail at this depth.
        const QImage painted = Picture();
        EXPECT_NE(painted.pixel(0, 0), painted.pixel(63, 47));
        EXPECT_FALSE(form->Ahead->Working() && !WaitUntil([&] { return !form->Ahead->Working(); }));
    }
}

// Every way of changing the view at 1e-30 gives the view the same geometry gives on the
// exact numbers, rounded to the bits the new view needs.
TEST_F(DeepZoom, EveryChangeIsTheGeometryOnTheExactNumbers) {
    PictureSize(64, 48);
    struct Change {
        const char* name;
        std::function<void()> command;
        std::function<void(DeepWindow&)> geometry;
    };
    const int w = 64, h = 48;
    const Change changes[] = {
        {"zoom in", [&] { form->ZoomIn1->Action()->trigger(); }, [&](DeepWindow& v) { geometry::ZoomInView(v, w, h); }},
        {"zoom out", [&] { form->ZoomOut1->Action()->trigger(); }, [&](DeepWindow& v) { geometry::ZoomOutView(v, w, h); }},
        {"right", [&] { form->Right1->Action()->trigger(); }, [&](DeepWindow& v) { geometry::PanHorizontally(v, w, +1); }},
        {"left", [&] { form->Left1->Action()->trigger(); }, [&](DeepWindow& v) { geometry::PanHorizontally(v, w, -1); }},
        {"down", [&] { form->Down1->Action()->trigger(); }, [&](DeepWindow& v) { geometry::PanVertically(v, w, h, +1); }},
        {"up", [&] { form->Up1->Action()->trigger(); }, [&](DeepWindow& v) { geometry::PanVertically(v, w, h, -1); }},
        {"wheel", [&] { form->Image1MouseWheel(10, 20, 2); },
         [&](DeepWindow& v) { for (int i = 0; i < 2; ++i) geometry::ZoomInAbout(v, w, h, 10, 20); }},
        {"wheel back", [&] { form->Image1MouseWheel(10, 20, -1); },
         [&](DeepWindow& v) { geometry::ZoomOutAbout(v, w, h, 10, 20); }},
        {"band",
         [&] {
             form->Image1MouseDown(MouseButton::Left, {}, 5, 7);
             form->Image1MouseUp(MouseButton::Left, {}, 37, 30);
         },
         [&](DeepWindow& v) { geometry::ZoomToSelection(v, {5, 7}, {37, 30}, w, h); }},
    };
    form->StartDeepAt(DeepViewAt(kCentreRe, kCentreIm, "1e-30", w, h), Limit(256));
    for (const Change& c : changes) {
        DeepWindow expected = *form->Deep;
        SetWindowPrecision(expected, kExactBits);
        c.geometry(expected);
        SetWindowPrecision(expected, PrecisionOfWindow(expected));
        c.command();
        EXPECT_TRUE(SameNumbers(*form->Deep, expected))
            << c.name << "\n got " << Text(*form->Deep) << "\n not " << Text(expected);
        EXPECT_EQ(static_cast<const ViewWindow&>(*form), RoundedWindow(*form->Deep)) << c.name;
        EXPECT_NE(form->DeepViewId, 0u) << c.name;
    }
    // A resize keeps the left, top and right edges: the pixel size and the bottom follow.
    DeepWindow expected = *form->Deep;
    SetWindowPrecision(expected, kExactBits);
    geometry::ResizeView(expected, 80, 60);
    SetWindowPrecision(expected, PrecisionOfWindow(expected));
    const uint64_t before = form->DeepViewId;
    PictureSize(80, 60);
    EXPECT_TRUE(SameNumbers(*form->Deep, expected)) << "resize\n got " << Text(*form->Deep) << "\n not " << Text(expected);
    EXPECT_GT(form->DeepViewId, before) << "the rows are of the new size's view";
}

// Zooming in and out, and panning there and back, return to the view (to far below a pixel:
// the view keeps only the bits it needs); Back and Forward go to the views' edges exactly as
// they were (the pixel size and the bottom edge follow, as a resize keeps them); Init goes
// to the default view.
TEST_F(DeepZoom, ThereAndBackAndTheHistoryKeepsDeepViews) {
    PictureSize(64, 48);
    const DeepWindow start = DeepViewAt(kCentreRe, kCentreIm, "1e-30", 64, 48);
    form->StartDeepAt(start, Limit(256));
    form->Kakudai();
    EXPECT_FALSE(NearlySame(*form->Deep, start));
    form->shukusho();
    EXPECT_TRUE(NearlySame(*form->Deep, start)) << Text(*form->Deep);
    const DeepWindow out = *form->Deep;
    form->Migi();
    const DeepWindow right = *form->Deep;
    EXPECT_TRUE(WithinBitsOfPixel(right.Cx1 - start.Cx1, Half(start.Cx2 - start.Cx1), start.Dot));
    EXPECT_TRUE(right.Cy1 == start.Cy1);
    form->Hidari();
    EXPECT_TRUE(NearlySame(*form->Deep, start));
    const DeepWindow back = *form->Deep;

    form->Back1Click();
    EXPECT_TRUE(SameEdges(*form->Deep, right));
    form->Back1Click();
    EXPECT_TRUE(SameEdges(*form->Deep, out));
    form->Forward1Click();
    EXPECT_TRUE(SameEdges(*form->Deep, right));
    form->Forward1Click();
    EXPECT_TRUE(SameEdges(*form->Deep, back));

    form->Init1Click();
    ViewWindow shallow;
    SetDefaultView(shallow, 64);
    EXPECT_TRUE(SameNumbers(*form->Deep, DeepWindowOf(shallow)));
    EXPECT_EQ(form->DeepViewId, 0u);
    form->Back1Click();
    EXPECT_TRUE(SameEdges(*form->Deep, back));
    EXPECT_NE(form->DeepViewId, 0u);
}

// The toggle is no view change: Back works across it, in deep zoom to a view of before
// exactly, with it off to a deep view's rounding.
TEST_F(DeepZoom, BackWorksAcrossTheSwitch) {
    const ViewWindow shallow = *form;
    form->Kakudai();
    const ViewWindow zoomed = *form;
    form->DeepZoom1Click();
    EXPECT_TRUE(form->Back1->Enabled());
    form->Kakudai();
    const DeepWindow deeper = *form->Deep;
    form->Back1Click();
    EXPECT_TRUE(SameEdges(*form->Deep, DeepWindowOf(zoomed)));
    form->Back1Click();
    EXPECT_TRUE(SameEdges(*form->Deep, DeepWindowOf(shallow)));
    form->DeepZoom1Click();
    form->Forward1Click();
    form->Forward1Click();
    EXPECT_FALSE(form->Deep);
    const ViewWindow rounded = RoundedWindow(deeper);
    EXPECT_EQ(form->Cx1, rounded.Cx1);
    EXPECT_EQ(form->Cy1, rounded.Cy1);
    EXPECT_EQ(form->Cx2, rounded.Cx2);
}

// The labels keep their format beyond the range of 80 bits.
TEST_F(DeepZoom, TheLabelsShowTheDepth) {
    PictureSize(64, 48);
    form->StartDeepAt(DeepViewAt("-1.25", "0.5", "1e-1000", 64, 48), Limit(256));
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:1E-1000"));
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("CX1:-1.25"));
    EXPECT_EQ(form->Label3->Caption(), QStringLiteral("CY1:0.5"));
    form->Kakudai();
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:5E-1001"));
    form->DeepZoom1Click();  // off: the rounding of a width of 5e-1001 is 0
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:0"));
}

// Point Input shows every digit of the deep view, and its own texts read back to the same
// view; typed digits beyond 80 bits are kept; a refused text changes nothing.
TEST_F(DeepZoom, PointInputTakesAndGivesEveryDigit) {
    PictureSize(64, 48);
    form->StartDeepAt(DeepViewAt(kCentreRe, kCentreIm, "1e-300", 64, 48), Limit(256));
    const DeepWindow start = *form->Deep;
    {
        TForm4 dialog(form.get());
        EXPECT_EQ(dialog.Edit1->text().toStdString(), DeepFullText(start.Cx1, "."));
        EXPECT_GT(dialog.Edit1->text().size(), 300 / 3);
        dialog.Button1Click();
    }
    EXPECT_TRUE(SameNumbers(*form->Deep, start)) << Text(*form->Deep);
    EXPECT_FALSE(form->Back1->Enabled()) << "the same view is no change";

    const std::string left = std::string(kCentreRe) + "0000000000000000000000000000000000000000000000000000007";
    {
        TForm4 dialog(form.get());
        dialog.Edit1->setText(QString::fromStdString(left));
        dialog.Edit3->setText(QStringLiteral("2e-310"));
        dialog.Button1Click();
    }
    EXPECT_TRUE(form->Deep->Cx1 < Number(kCentreRe));
    EXPECT_TRUE(form->Deep->Cx1 == Number(left, form->Deep->Cx1.Precision()));
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:2E-310"));
    EXPECT_TRUE(form->Back1->Enabled());

    const DeepWindow typed = *form->Deep;
    std::vector<QString> errors;
    hooks.RecordErrors(errors);
    {
        TForm4 dialog(form.get());
        dialog.Edit2->setText(QStringLiteral("0.1x"));
        dialog.Button1->click();
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("'0.1x' は浮動小数点数ではありません"))) << errors[0].toStdString();
    EXPECT_TRUE(SameNumbers(*form->Deep, typed));
}

// The limits of deep zoom continue the normal ones in the menu and the tool window; off,
// they go again and the limit falls back to the last normal one.
TEST_F(DeepZoom, TheLimitsOfTheMode) {
    MenuItem* submenu = form->NumofCalicurate1;
    ASSERT_EQ(submenu->Count(), kIterationChoices.Count());
    form->DeepZoom1Click();
    ASSERT_EQ(submenu->Count(), kDeepIterationChoices.Count());
    ASSERT_EQ(form2->ComboBox1->count(), kDeepIterationChoices.Count());
    EXPECT_EQ(submenu->Items(16)->Caption(), QStringLiteral("16777216"));
    EXPECT_EQ(form2->ComboBox1->itemText(16), QStringLiteral("16777216"));
    EXPECT_TRUE(submenu->Items(0)->Checked()) << "the limit stays";
    // The tool window's list shows the longest choice whole, within the window.
    const int normalWidth = form2->ComboBox2->width();
    EXPECT_GE(form2->ComboBox1->width(), std::min(form2->ComboBox1->sizeHint().width(), form2->width() - 7));
    EXPECT_GT(form2->ComboBox1->width(), normalWidth);
    EXPECT_LE(form2->ComboBox1->geometry().right(), form2->width() - 1);

    submenu->Items(16)->Action()->trigger();
    EXPECT_EQ(form->MaxCount, 16777216);
    EXPECT_TRUE(submenu->Items(16)->Checked());
    EXPECT_FALSE(submenu->Items(0)->Checked());
    form2->ComboBox1->setCurrentIndex(12);
    form2->ComboBox1Change();
    EXPECT_EQ(form->MaxCount, 1048576);
    EXPECT_TRUE(submenu->Items(12)->Checked());

    form->SetIterationLimit(100000);  // a published place's limit: no choice
    EXPECT_EQ(form->MaxCount, 100000);
    for (int i = 0; i < submenu->Count(); ++i) EXPECT_FALSE(submenu->Items(i)->Checked()) << i;
    EXPECT_EQ(form2->ComboBox1->currentIndex(), -1);
    form->SetIterationLimit(262144);

    form->DeepZoom1Click();
    EXPECT_EQ(submenu->Count(), kIterationChoices.Count());
    EXPECT_EQ(form2->ComboBox1->count(), kIterationChoices.Count());
    EXPECT_EQ(form->MaxCount, 131072);
    EXPECT_TRUE(submenu->Items(9)->Checked());
    EXPECT_EQ(form2->ComboBox1->currentIndex(), 9);
    EXPECT_EQ(form2->ComboBox1->width(), normalWidth);
    // The normal items still call their handlers.
    submenu->Items(3)->Action()->trigger();
    EXPECT_EQ(form->MaxCount, 2048);
}

// A start in deep zoom (a deep place from the command line or a file) turns it on, keeps the
// view as given and takes a limit that is no choice, with no item checked.
TEST_F(DeepZoom, AStartInDeepZoom) {
    PictureSize(64, 48);
    const DeepWindow view = DeepViewAt(kCentreRe, kCentreIm, "1e-40", 64, 48);
    RenderSettings settings = Limit(100000, kInterlacedStep);
    settings.Thin = 4;
    form->StartDeepAt(view, settings);
    EXPECT_TRUE(form->DeepZoom1->Checked());
    ASSERT_TRUE(form->Deep);
    EXPECT_TRUE(SameNumbers(*form->Deep, view));
    EXPECT_EQ(static_cast<const ViewWindow&>(*form), RoundedWindow(view));
    EXPECT_NE(form->DeepViewId, 0u);
    EXPECT_EQ(form->MaxCount, 100000);
    EXPECT_EQ(form->Thin, 4);
    EXPECT_EQ(form->FirstStep, kInterlacedStep);
    EXPECT_EQ(form->Step, kInterlacedStep);
    EXPECT_EQ(form->NumofCalicurate1->Count(), kDeepIterationChoices.Count());
    for (int i = 0; i < form->NumofCalicurate1->Count(); ++i) EXPECT_FALSE(form->NumofCalicurate1->Items(i)->Checked());
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:1E-40"));
    EXPECT_FALSE(form->Back1->Enabled());
}

// The start the command line asks for: a deep view turns deep zoom on at it; deep zoom asked
// for with an 80-bit view starts there exactly; neither starts as before.
TEST_F(DeepZoom, TheStartTheCommandLineAsksFor) {
    PictureSize(64, 48);
    const DeepWindow deep = DeepViewAt(kCentreRe, kCentreIm, "1e-40", 64, 48);
    StartView start{RoundedWindow(deep), Limit(1024), deep};
    form->StartFrom(start, false);
    ASSERT_TRUE(form->Deep);
    EXPECT_TRUE(SameNumbers(*form->Deep, deep));
    EXPECT_EQ(form->MaxCount, 1024);

    form->DeepZoom1Click();
    ViewWindow shallow;
    SetDefaultView(shallow, 64);
    shallow.Cx1 = -1.0L / 3.0L;
    form->StartFrom(StartView{shallow, Limit(512), std::nullopt}, true);
    ASSERT_TRUE(form->Deep);
    EXPECT_TRUE(SameNumbers(*form->Deep, DeepWindowOf(shallow)));
    EXPECT_EQ(form->MaxCount, 512);

    form->DeepZoom1Click();
    form->StartFrom(StartView{shallow, Limit(2048), std::nullopt}, false);
    EXPECT_FALSE(form->Deep);
    EXPECT_FALSE(form->DeepZoom1->Checked());
    EXPECT_EQ(static_cast<const ViewWindow&>(*form), shallow);
    EXPECT_EQ(form->MaxCount, 2048);
}

// While a long reference orbit is computed the ticks paint nothing and return; a view change
// cancels it, the worker stops, and the new view draws.
TEST_F(DeepZoom, AViewChangeCancelsALongReference) {
    PictureSize(64, 48);
    // Inside the set: the reference runs to the whole limit.
    form->StartDeepAt(DeepViewAt("-0.1", "0.1", "1e-30", 64, 48), Limit(kDeepMostIterations));
    form->Ahead->SetWaitForRows(false);
    StartRenderer();
    const DeepRows& deep = form->Ahead->Deep();
    form->Timer1Timer();
    ASSERT_TRUE(WaitUntil([&] { return deep.ReferenceIterations() > 0; }));
    for (int tick = 0; tick < 3; ++tick) {
        form->Timer1Timer();
        EXPECT_TRUE(deep.ComputingReference()) << "the tick returned while it is computed";
        EXPECT_EQ(form->ScanX, 0);
        EXPECT_EQ(form->ScanY, 0);
        EXPECT_EQ(ImageCursor(), kBusyCursor);
        EXPECT_TRUE(form->Timer1->Enabled());
    }
    // Stop gives it up; Start computes it again.
    form->Stop1Click();
    ASSERT_TRUE(WaitUntil([&] { return !deep.Working(); })) << "the worker did not stop";
    EXPECT_FALSE(deep.ComputingReference());
    form->Start1Click();
    form->Timer1Timer();
    EXPECT_TRUE(deep.ComputingReference());
    // Commands are taken meanwhile: a zoom in cancels it and starts the new view's.
    form->Kakudai();
    form->Timer1Timer();
    EXPECT_TRUE(WaitUntil([&] { return deep.ComputingReference() && deep.ReferenceIterations() > 0; }));
    form->Init1Click();
    EXPECT_EQ(form->DeepViewId, 0u);
    ASSERT_TRUE(WaitUntil([&] { return !deep.Working(); })) << "the worker did not stop";
    EXPECT_EQ(deep.ReferencesComputed(), 0) << "a reference ran to its end";
    EXPECT_FALSE(deep.Reference());
    form->Ahead->SetWaitForRows(true);
    EXPECT_GT(TickToCompletion(), 0);
    EXPECT_FALSE(form->Timer1->Enabled());
}

// A reference that serves the new view is kept: zooming in within the picture makes none,
// and the picture is still the deep picture's.
TEST_F(DeepZoom, ZoomingInKeepsTheReference) {
    PictureSize(64, 48);
    form->StartDeepAt(DeepViewAt("0", "1", "1e-30", 64, 48), Limit(1024));
    StartRenderer();
    TickToCompletion();
    const auto reference = form->Ahead->Deep().Reference();
    ASSERT_TRUE(reference);
    form->Kakudai();
    form->Image1MouseWheel(30, 20, 1);
    TickToCompletion();
    EXPECT_EQ(form->Ahead->Deep().Reference(), reference);
    EXPECT_EQ(PixelsOffBlocks(Picture(), DeepCounts(reference), 1), 0);
    // A view the reference lies outside of needs another.
    form->Migi();
    form->Migi();
    TickToCompletion();
    EXPECT_NE(form->Ahead->Deep().Reference(), reference);
}

// Wheeling in about the antenna's tip, -2, whose orbit 0, -2, 2, 2, ... stays on |z| = 2, and
// about a point 1e-16 right of it: at every depth the window paints the counts of iteration in
// arbitrary precision at its pixels' points (the references it makes lie within rounding of
// |Z| = 2 as these pixels do, for dozens of iterations).
TEST_F(DeepZoom, WheelingAboutTheAntennaTipPaintsArbitraryPrecision) {
    for (const char* const tip : {"-2", "-1.9999999999999999"}) {
        PictureSize(64, 48);
        form->StartDeepAt(DeepViewAt(tip, "0", "1e-18", 64, 48), Limit(256));
        ASSERT_FALSE(ExtendedResolves(*form->Deep));
        StartRenderer();
        for (const int notches : {0, 10, 40, 100}) {  // to widths 1e-18, 1e-21, 1e-33, 1e-63
            form->Image1MouseWheel(32, 24, notches);
            TickToCompletion();
            const QImage painted = Picture();
            const DeepView view = DeepViewOf(*form->Deep);
            const BruteForceCounts brute = BruteForceCountsOf(view, 64, 48, form->MaxCount);
            // Judged where a millionth of a pixel's move keeps the count: not on the row
            // through the tip, which lies within rounding of the axis.
            std::vector<bool> wrong(brute.counts.size());
            int64_t stable = 0, wrongPixels = 0;
            for (size_t i = 0; i < wrong.size(); ++i) {
                if (brute.counts[i] != brute.shifted[i]) continue;
                ++stable;
                wrong[i] = painted.pixel(static_cast<int>(i % 64), static_cast<int>(i / 64)) != Colour(brute.counts[i]);
                wrongPixels += wrong[i];
            }
            std::printf("about %s, pixel %s: %lld of %lld stable pixels painted wrong\n", tip,
                        DeepShownText(view.pixel, ".").c_str(), static_cast<long long>(wrongPixels),
                        static_cast<long long>(stable));
            EXPECT_GE(stable, 3072 * 95 / 100);
            EXPECT_LE(wrongPixels, stable / 100) << tip << ", " << notches << " notches more";
            EXPECT_FALSE(SomePatchAllWrong(wrong, 64, 48)) << tip << ", " << notches << " notches more";
        }
    }
}

// A higher limit than the reference's orbit reaches needs a new one; a lower one does not.
TEST_F(DeepZoom, AHigherLimitThanTheOrbitReachesNeedsANewReference) {
    PictureSize(64, 48);
    form->StartDeepAt(DeepViewAt("-0.1", "0.1", "1e-30", 64, 48), Limit(1024));  // inside the set
    StartRenderer();
    TickToCompletion();
    const auto reference = form->Ahead->Deep().Reference();
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->orbit.escapedAt, 0);
    form->SeidoSet(1);  // 512
    form->Start1Click();
    TickToCompletion();
    EXPECT_EQ(form->Ahead->Deep().Reference(), reference);
    form->SeidoSet(3);  // 2048
    form->Start1Click();
    TickToCompletion();
    ASSERT_NE(form->Ahead->Deep().Reference(), reference);
    EXPECT_EQ(form->Ahead->Deep().Reference()->maxCount, 2048);
    EXPECT_EQ(PixelsOffBlocks(Picture(), DeepCounts(), 1), 0);
}

}  // namespace
