// Deep zoom on a real main window: the switch, the view held in arbitrary precision through
// every way of changing it, the picture drawn from the deep picture's counts, the reference
// prepared on a worker while the ticks go on, and the limits of the mode.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QThread>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "colour/settings_table.h"
#include "deep/auto_iterations.h"
#include "deep/deep_picture.h"
#include "numbers/deep_text.h"
#include "form_fixture.h"
#include "nav/band.h"
#include "nav/unit4.h"
#include "nav/zoom.h"
#include "tests/support/yardsticks.h"
#include "tests/support/numbers.h"
#include "tests/support/wait_until.h"
#include "tests/support/address_space_limit.h"
#include "tests/support/deep_brute_force.h"

namespace {

// Far more bits than any view here needs: the geometry on these numbers is exact.
constexpr mpfr_prec_t kExactBits = 4000;
// The centre of the speed target, a place of spirals.
const char* const kCentreRe = "-0.743643887037158704752191506114774";
const char* const kCentreIm = "0.131825904205311970493132056385139";
// i, a point whose orbit never escapes, with detail at low limits at any depth around it.
const char* const kIRe = "0";
const char* const kIIm = "1";

BigFloat Number(const std::string& text, mpfr_prec_t precision = kExactBits) { return NumberOf(text, precision); }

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

std::string Text(const DeepWindow& v) {
    return "Cx1 " + v.Cx1.ToText() + " Cy1 " + v.Cy1.ToText() + " Cx2 " + v.Cx2.ToText() +
           " Dot " + v.Dot.ToText();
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

    // The menu and the tool window's list both show this limit at this position: its item the
    // only one checked, the list showing it; a limit that is no choice is the last entry.
    void ExpectLimitShown(const QString& limit, int position) const {
        MenuItem* submenu = form->NumofCalicurate1;
        ASSERT_LT(position, submenu->Count());
        EXPECT_EQ(submenu->Items(position)->Caption(), limit);
        for (int i = 0; i < submenu->Count(); ++i) EXPECT_EQ(submenu->Items(i)->Checked(), i == position) << i;
        EXPECT_EQ(form2->ComboBox1->count(), submenu->Count());
        EXPECT_EQ(form2->ComboBox1->currentIndex(), position);
        EXPECT_EQ(form2->ComboBox1->currentText(), limit);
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
        for (int y = 0; y < height; ++y) rows.push_back(RowCounts(picture, y, form->MaxCount));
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
    ASSERT_GE(n, 4);
    EXPECT_EQ(position->Items(n - 1), form->ToMinibrot1);
    EXPECT_EQ(position->Items(n - 2), form->DeepZoom1);
    EXPECT_EQ(form->DeepZoom1->Caption(), QStringLiteral("Deep Zoom"));
    EXPECT_EQ(position->Items(n - 3)->Caption(), QStringLiteral("-"));
    EXPECT_EQ(position->Items(n - 4), form->Forward1);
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
    EXPECT_TRUE(*form->Deep == DeepWindowOf(view));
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
        form->StartDeepAt(DeepViewAt(kIRe, kIIm, "1e-30", 64, 48), Limit(1024, firstStep));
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
        EXPECT_TRUE(*form->Deep == expected)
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
    EXPECT_TRUE(*form->Deep == expected) << "resize\n got " << Text(*form->Deep) << "\n not " << Text(expected);
    EXPECT_GT(form->DeepViewId, before) << "the rows are of the new size's view";
}

// Zoom In about the centre of --centre=0,1,3 keeps i the centre, as 80 bits do: each zoom
// halves the edges about it exactly (the bottom edge it starts from is the view's own, not one
// worked out in more bits), there and far beyond where 80 bits end.
TEST_F(DeepZoom, ZoomInKeepsTheCentreExactly) {
    PictureSize(200, 200);
    const ParsedBatch parsed = TakeWindowOptions({{"centre", "0,1,3"}, {"deep", ""}}, {});
    ASSERT_TRUE(parsed.options) << parsed.error;
    std::string error;
    const auto start = ResolveStartView(*parsed.options, 200, 200, error);
    ASSERT_TRUE(start) << error;
    form->StartFrom(*start, false);
    ASSERT_TRUE(form->Deep);
    ViewWindow shallow = start->view;
    for (int zooms = 1; zooms <= 100; ++zooms) {
        form->ZoomIn1->Action()->trigger();
        // The half width, 1.5 / 2^zooms, is the distance from the centre to the left and the
        // right edges; the picture is square, so to the top edge too.
        BigFloat halfWidth(1.5L, kExactBits);
        mpfr_mul_2si(halfWidth.Raw(), halfWidth.Raw(), -zooms, MPFR_RNDN);
        const BigFloat one(1.0L, kExactBits);
        EXPECT_TRUE(form->Deep->Cx1 == -halfWidth) << zooms << " " << Text(*form->Deep);
        EXPECT_TRUE(form->Deep->Cx2 == halfWidth) << zooms << " " << Text(*form->Deep);
        EXPECT_TRUE(form->Deep->Cy1 == one - halfWidth) << zooms << " " << Text(*form->Deep);
        if (zooms > 20) continue;  // the 80-bit view, while it still tells the edges apart
        ZoomInView(shallow, 200, 200);
        EXPECT_TRUE(form->Deep->Cy1 == BigFloat(shallow.Cy1, 64)) << zooms;
    }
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
    EXPECT_TRUE(*form->Deep == DeepWindowOf(shallow));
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

// The history keeps each view in the precision it was made in whatever the switch says: with
// it off Back and Forward show deep views as their roundings, and on again they are the deep
// views exactly, in every order of going back and forth and switching.
TEST_F(DeepZoom, BackAndForwardWithTheSwitchOffKeepTheDeepViews) {
    PictureSize(64, 48);
    form->StartDeepAt(DeepViewAt(kCentreRe, kCentreIm, "1e-30", 64, 48), Limit(256));
    form->Kakudai();
    const DeepWindow middle = *form->Deep;
    form->Kakudai();
    const DeepWindow deepest = *form->Deep;
    form->Back1Click();
    form->Back1Click();
    const DeepWindow first = *form->Deep;
    form->Forward1Click();
    form->Forward1Click();
    const DeepWindow* const views[] = {&first, &middle, &deepest};

    using Step = void (TForm1::*)();
    const Step off = &TForm1::DeepZoom1Click, on = &TForm1::DeepZoom1Click;
    const Step back = &TForm1::Back1Click, forward = &TForm1::Forward1Click;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int reached;  // the view shown at the end, deep zoom on: 0 first, 1 middle, 2 deepest
    } const cases[] = {
        {.name = "off, back, back, forward, forward, on", .steps = {off, back, back, forward, forward, on}, .reached = 2},
        {.name = "then back", .steps = {back}, .reached = 1},
        {.name = "off, back, on", .steps = {off, back, on}, .reached = 0},
        {.name = "off, forward, forward, back, on", .steps = {off, forward, forward, back, on}, .reached = 1},
        {.name = "off, on", .steps = {off, on}, .reached = 1},
        {.name = "then forward", .steps = {forward}, .reached = 2},
    };
    for (const Case& c : cases) {
        for (const Step step : c.steps) {
            (form.get()->*step)();
            if (!form->Deep) {  // off: the rounding of a view of the history
                const ViewWindow shown = *form;
                bool rounding = false;
                for (const DeepWindow* view : views) rounding = rounding || RoundedWindow(*view) == shown;
                EXPECT_TRUE(rounding) << c.name;
            }
        }
        ASSERT_TRUE(form->Deep) << c.name;
        EXPECT_TRUE(SameEdges(*form->Deep, *views[c.reached])) << c.name << "\n got " << Text(*form->Deep)
                                                               << "\n not " << Text(*views[c.reached]);
        EXPECT_EQ(static_cast<const ViewWindow&>(*form), RoundedWindow(*form->Deep)) << c.name;
    }
    // A change with the switch off is made in 80 bits, from the rounding; the deep view left
    // is kept to go back to.
    form->DeepZoom1Click();
    form->Kakudai();
    form->DeepZoom1Click();
    form->Back1Click();
    ASSERT_TRUE(form->Deep);
    EXPECT_TRUE(SameEdges(*form->Deep, deepest)) << Text(*form->Deep);
}

// The labels keep their format beyond the range of 80 bits.
TEST_F(DeepZoom, TheLabelsShowTheDepth) {
    PictureSize(200, 200);  // the window's first width, where these texts fit whole
    form->StartDeepAt(DeepViewAt("-1.25", "0.5", "1e-1000", 200, 200), Limit(256));
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:1E-1000"));
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("CX1:-1.25"));
    EXPECT_EQ(form->Label3->Caption(), QStringLiteral("CY1:0.5"));
    form->Kakudai();
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:5E-1001"));
    form->DeepZoom1Click();  // off: the rounding of a width of 5e-1001 is 0
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:0"));
}

// At the window's first width the position lines show each number of a deep view whole:
// with the display's 15 digits where they fit, else with as many as fit and the exponent
// whole; in a window too narrow for one digit, in a smaller font. Where 80 bits resolve the
// view, the texts are the display's as they always were.
TEST_F(DeepZoom, TheLabelsShowTheWholeNumberAtAnyDepth) {
    const int room = form->Panel2->width() - form->Label2->x();
    auto fits = [&](const Label* label) { return label->x() + label->width() <= form->Panel2->width(); };
    auto number = [](const Label* label) { return label->Caption().section(QLatin1Char(':'), 1); };
    struct Case {
        const char* range;
        const char* exponent;  // the end of the X-Range line
    } const cases[] = {
        {.range = "1.23456789012345678e-30", .exponent = "E-30"},
        {.range = "1.23456789012345678e-301", .exponent = "E-301"},
        {.range = "9.87654321098765432e-1001", .exponent = "E-1001"},
    };
    for (const Case& c : cases) {
        form->StartDeepAt(DeepViewAt(kCentreRe, kCentreIm, c.range, 200, 200), Limit(256));
        const BigFloat range = form->Deep->Cx2 - form->Deep->Cx1;
        for (const Label* label : {form->Label1, form->Label2, form->Label3}) EXPECT_TRUE(fits(label)) << c.range;
        const std::string shown = number(form->Label2).toStdString();
        EXPECT_TRUE(shown.ends_with(c.exponent)) << shown;
        // As many digits as fit, rounded from the number's own: the display's text at that many.
        const std::string mantissa = shown.substr(0, shown.find('E'));
        const int digits = static_cast<int>(mantissa.size()) - (mantissa.find('.') != std::string::npos ? 1 : 0);
        EXPECT_EQ(shown, DeepShownText(range, ".", digits));
        if (digits < kShownDigits) {
            const QString longer = QStringLiteral("X-Range:") + QString::fromStdString(DeepShownText(range, ".", digits + 1));
            EXPECT_GT(form->Label2->fontMetrics().horizontalAdvance(longer), room) << shown << ": one more digit fits";
        }
        EXPECT_EQ(number(form->Label1).toStdString(), DeepShownText(form->Deep->Cx1, ".")) << "fixed notation fits";
    }
    EXPECT_NE(number(form->Label2).toStdString(), DeepShownText(form->Deep->Cx2 - form->Deep->Cx1, "."))
        << "15 digits and E-1001 do not fit 200 pixels";

    // Too narrow for the name and one digit: a smaller font, until the window is wider again.
    const QFont windowFont = form->Label2->font();
    const int wide = form->width();
    form->resize(60, form->height());
    QApplication::processEvents();
    ASSERT_LT(form->Panel2->width(), 100);
    EXPECT_TRUE(fits(form->Label2)) << form->Label2->Caption().toStdString();
    EXPECT_LT(form->Label2->font().pixelSize(), windowFont.pixelSize());
    form->resize(wide, form->height());
    QApplication::processEvents();
    EXPECT_EQ(form->Label2->font(), windowFont);

    // Where 80 bits resolve the view, every text is the display's as it always was, in either
    // mode (even where 15 digits and the exponent reach a few pixels past the panel).
    form->DeepZoom1Click();
    form->Init1Click();
    for (int zooms = 0; zooms < 35; ++zooms) form->Kakudai();
    auto expectTheDisplays = [&](const char* mode) {
        EXPECT_EQ(form->Label1->Caption().toStdString(), "CX1:" + FloatToText(form->Cx1, ".")) << mode;
        EXPECT_EQ(form->Label2->Caption().toStdString(), "X-Range:" + FloatToText(form->Cx2 - form->Cx1, ".")) << mode;
        EXPECT_EQ(form->Label3->Caption().toStdString(), "CY1:" + FloatToText(form->Cy1, ".")) << mode;
    };
    expectTheDisplays("off");
    form->DeepZoom1Click();
    ASSERT_TRUE(ExtendedResolves(*form->Deep));
    expectTheDisplays("on");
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
    EXPECT_TRUE(*form->Deep == start) << Text(*form->Deep);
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
    EXPECT_TRUE(*form->Deep == typed);
}

// The limits of deep zoom continue the normal ones in the menu and the tool window; a limit
// that is none of them has an entry of its own after them, checked and selected, until a
// choice is made; off, the deep limits go again and the limit falls back to the last normal
// one.
TEST_F(DeepZoom, TheLimitsOfTheMode) {
    MenuItem* submenu = form->NumofCalicurate1;
    ASSERT_EQ(submenu->Count(), kIterationChoices.Count());
    form->DeepZoom1Click();
    ASSERT_EQ(submenu->Count(), kDeepIterationChoices.Count());
    ASSERT_EQ(form2->ComboBox1->count(), kDeepIterationChoices.Count());
    // "Auto" first, then the limits: the item's position is its index in both.
    EXPECT_EQ(submenu->Items(0)->Caption(), QStringLiteral("Auto"));
    EXPECT_EQ(form2->ComboBox1->itemText(0), QStringLiteral("Auto"));
    EXPECT_EQ(submenu->Items(1)->Caption(), QStringLiteral("256"));
    EXPECT_EQ(submenu->Items(17)->Caption(), QStringLiteral("16777216"));
    EXPECT_EQ(form2->ComboBox1->itemText(17), QStringLiteral("16777216"));
    EXPECT_TRUE(submenu->Items(1)->Checked()) << "the limit stays";
    EXPECT_FALSE(form->AutoLimit);
    // The tool window's list shows the longest choice whole, within the window.
    const int normalWidth = form2->ComboBox2->width();
    EXPECT_GE(form2->ComboBox1->width(), std::min(form2->ComboBox1->sizeHint().width(), form2->width() - 7));
    EXPECT_GT(form2->ComboBox1->width(), normalWidth);
    EXPECT_LE(form2->ComboBox1->geometry().right(), form2->width() - 1);

    submenu->Items(17)->Action()->trigger();
    EXPECT_EQ(form->MaxCount, 16777216);
    EXPECT_TRUE(submenu->Items(17)->Checked());
    EXPECT_FALSE(submenu->Items(1)->Checked());
    form2->ComboBox1->setCurrentIndex(13);
    form2->ComboBox1Change();
    EXPECT_EQ(form->MaxCount, 1048576);
    EXPECT_TRUE(submenu->Items(13)->Checked());

    form->SetIterationLimit(100000);  // a published place's limit: no choice
    EXPECT_EQ(form->MaxCount, 100000);
    ExpectLimitShown(QStringLiteral("100000"), kDeepIterationChoices.Count());
    form->SetIterationLimit(300);  // another replaces it
    ExpectLimitShown(QStringLiteral("300"), kDeepIterationChoices.Count());
    // Choosing the entry of the limit in use keeps it; choosing a choice takes the entry away.
    submenu->Items(kDeepIterationChoices.Count())->Action()->trigger();
    form2->ComboBox1->setCurrentIndex(kDeepIterationChoices.Count());
    form2->ComboBox1Change();
    EXPECT_EQ(form->MaxCount, 300);
    ExpectLimitShown(QStringLiteral("300"), kDeepIterationChoices.Count());
    submenu->Items(3)->Action()->trigger();
    EXPECT_EQ(form->MaxCount, 1024);
    ExpectLimitShown(QStringLiteral("1024"), 3);
    ASSERT_EQ(submenu->Count(), kDeepIterationChoices.Count());
    ASSERT_EQ(form2->ComboBox1->count(), kDeepIterationChoices.Count());
    form->SetIterationLimit(100000);
    form->DeepZoom1Click();  // off: the largest normal choice below it, and no entry of its own
    EXPECT_EQ(submenu->Count(), kIterationChoices.Count());
    EXPECT_EQ(form->MaxCount, 65536);
    form->DeepZoom1Click();
    form->SetIterationLimit(2000);
    form->DeepZoom1Click();
    form->DeepZoom1Click();  // on again: "Auto", the normal choice it fell back to, the deep choices
    EXPECT_EQ(submenu->Count(), kDeepIterationChoices.Count());
    EXPECT_EQ(submenu->Items(11)->Caption(), QStringLiteral("262144"));
    ExpectLimitShown(QStringLiteral("1024"), 3);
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
// view as given and takes a limit that is no choice, shown by an entry of its own.
TEST_F(DeepZoom, AStartInDeepZoom) {
    PictureSize(64, 48);
    const DeepWindow view = DeepViewAt(kCentreRe, kCentreIm, "1e-40", 64, 48);
    RenderSettings settings = Limit(100000, kInterlacedStep);
    settings.Thin = 4;
    form->StartDeepAt(view, settings);
    EXPECT_TRUE(form->DeepZoom1->Checked());
    ASSERT_TRUE(form->Deep);
    EXPECT_TRUE(*form->Deep == view);
    EXPECT_EQ(static_cast<const ViewWindow&>(*form), RoundedWindow(view));
    EXPECT_NE(form->DeepViewId, 0u);
    EXPECT_EQ(form->MaxCount, 100000);
    EXPECT_EQ(form->Thin, 4);
    EXPECT_EQ(form->FirstStep, kInterlacedStep);
    EXPECT_EQ(form->Step, kInterlacedStep);
    ExpectLimitShown(QStringLiteral("100000"), kDeepIterationChoices.Count());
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
    EXPECT_TRUE(*form->Deep == deep);
    EXPECT_EQ(form->MaxCount, 1024);

    form->DeepZoom1Click();
    ViewWindow shallow;
    SetDefaultView(shallow, 64);
    shallow.Cx1 = -1.0L / 3.0L;
    form->StartFrom(StartView{shallow, Limit(512), std::nullopt}, true);
    ASSERT_TRUE(form->Deep);
    EXPECT_TRUE(*form->Deep == DeepWindowOf(shallow));
    EXPECT_EQ(form->MaxCount, 512);
    // Deep zoom asked for with a limit that is no choice (--deep --iterations 1000000).
    for (const int32_t limit : {1000000, 300}) {
        form->StartFrom(StartView{shallow, Limit(limit), std::nullopt}, true);
        EXPECT_EQ(form->MaxCount, limit);
        ExpectLimitShown(QString::number(limit), kDeepIterationChoices.Count());
    }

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
    // Stop gives it up and leaves the pointer as it is, as in a drawing of 80 bits: the busy one
    // until a later drawing is complete. Start computes it again.
    form->Stop1Click();
    EXPECT_EQ(ImageCursor(), kBusyCursor);
    ASSERT_TRUE(WaitUntil([&] { return !deep.Working(); })) << "the worker did not stop";
    EXPECT_FALSE(deep.ComputingReference());
    form->Start1Click();
    form->Timer1Timer();
    EXPECT_TRUE(deep.ComputingReference());
    EXPECT_EQ(ImageCursor(), kBusyCursor);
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

// The limit Auto chooses by the rule for the window's view at the picture's size.
int32_t RuleLimit(const DeepWindow& view, int width, int height) {
    const std::atomic<bool> never{false};
    return ChooseAutoIterations(DeepViewOf(view), width, height, never, {})->limit;
}

// In Auto every view, and every size of the picture, has the limit the rule chooses for it,
// drawn against the probe's own reference and shown as "Auto (N)" in the menu and the list. A
// number chosen ends Auto, and so does Deep Zoom off, at the largest normal choice at most the
// limit chosen.
TEST_F(DeepZoom, AutoChoosesTheLimitOfEveryView) {
    PictureSize(72, 54);
    form->StartDeepAt(DeepViewAt(kCentreRe, kCentreIm, "1e-28", 72, 54), Limit(256));
    form->SetAutoLimit();
    ASSERT_TRUE(form->AutoLimit);
    StartRenderer();
    TickToCompletion();
    const int32_t chosen = RuleLimit(*form->Deep, 72, 54);
    EXPECT_EQ(chosen, 32768);
    EXPECT_EQ(form->MaxCount, chosen);
    ExpectLimitShown(QStringLiteral("Auto (32768)"), kAutoIterationChoice);
    const DeepRows& deep = form->Ahead->Deep();
    ASSERT_TRUE(deep.Reference());
    EXPECT_EQ(deep.Reference()->maxCount, chosen);
    EXPECT_EQ(deep.ReferencesComputed(), 0) << "drawn against the probe's reference";
    EXPECT_EQ(PixelsOffBlocks(Picture(), DeepCounts(deep.Reference()), 1), 0);

    struct Change {
        const char* name;
        std::function<void()> change;
    };
    const Change changes[] = {
        {.name = "zoom in", .change = [&] { form->Kakudai(); }},
        {.name = "pan", .change = [&] { form->Migi(); }},
        {.name = "resize", .change = [&] { PictureSize(64, 40); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.change();
        TickToCompletion();
        const int32_t limit = RuleLimit(*form->Deep, form->Image1->Width(), form->Image1->Height());
        EXPECT_EQ(form->MaxCount, limit);
        ExpectLimitShown(QStringLiteral("Auto (%1)").arg(limit), kAutoIterationChoice);
        EXPECT_EQ(PixelsOffBlocks(Picture(), DeepCounts(), 1), 0);
    }
    // A shallow view of deep zoom is probed the same way, and drawn in 80 bits.
    form->StartDeepAt(DeepViewAt("-0.7454296", "0.113", "1e-5", 64, 40), Limit(256));
    form->SetAutoLimit();
    form->Start1Click();
    TickToCompletion();
    EXPECT_EQ(form->DeepViewId, 0u);
    EXPECT_EQ(form->MaxCount, RuleLimit(*form->Deep, 64, 40));

    form->SeidoSet(*kDeepIterationChoices.IndexOf(4096));
    EXPECT_FALSE(form->AutoLimit);
    EXPECT_EQ(form->MaxCount, 4096);
    ExpectLimitShown(QStringLiteral("4096"), *kDeepIterationChoices.IndexOf(4096));
    EXPECT_EQ(form->NumofCalicurate1->Items(0)->Caption(), QStringLiteral("Auto"));
    EXPECT_EQ(form2->ComboBox1->itemText(0), QStringLiteral("Auto"));

    // Off: 262144 chosen falls back to 131072, the largest normal choice; 32768 to itself.
    for (const auto& [limit, fallback] : {std::pair{262144, 131072}, std::pair{32768, 32768}}) {
        form->StartDeepAt(DeepViewAt(kCentreRe, kCentreIm, "1e-28", 64, 40), Limit(256));
        form->SetAutoLimit();
        form->Start1Click();
        TickToCompletion();
        form->MaxCount = limit;  // as if the rule had chosen it
        form->DeepZoom1Click();
        EXPECT_FALSE(form->AutoLimit);
        EXPECT_EQ(form->AutoViewId, 0u);
        EXPECT_EQ(form->MaxCount, fallback);
        ExpectLimitShown(QString::number(fallback), *kIterationChoices.IndexOf(fallback));
        form->DeepZoom1Click();
        EXPECT_FALSE(form->AutoLimit) << "on again at the limit it fell back to";
        EXPECT_EQ(form->MaxCount, fallback);
    }
}

// The closed iteration list shows its text whole, "Auto (16777216)" too, which is wider than
// the tool window has room for in its font: in a smaller font where it needs one, and only
// there. The open list keeps the window's font.
TEST_F(DeepZoom, TheIterationListShowsItsTextWhole) {
    QComboBox* list = form2->ComboBox1;
    const auto textRoom = [list] {
        QStyleOptionComboBox option;
        option.initFrom(list);
        return list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width();
    };
    const auto shownWhole = [&] {
        return QFontMetrics(list->font()).horizontalAdvance(list->currentText()) <= textRoom();
    };
    ASSERT_TRUE(shownWhole());
    EXPECT_EQ(list->font(), form2->font()) << "normal mode's choices in the window's font";
    form->SetDeepZoom(true);
    struct Case {
        const char* text;
        bool windowFont;
    };
    const Case cases[] = {
        {.text = "Auto", .windowFont = true},
        {.text = "Auto (256)", .windowFont = true},
        {.text = "Auto (16777216)", .windowFont = false},
        {.text = "Auto (4096)", .windowFont = true},  // back to the window's font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list->setItemText(kAutoIterationChoice, QString::fromLatin1(c.text));
        form->SetAutoLimit();
        form2->FitIterationList(true);
        ASSERT_EQ(list->currentText(), QString::fromLatin1(c.text));
        EXPECT_TRUE(shownWhole());
        EXPECT_EQ(list->font() == form2->font(), c.windowFont);
        EXPECT_EQ(list->view()->font(), form2->font());
    }
    list->setItemText(kAutoIterationChoice, QStringLiteral("Auto (16777216)"));
    form->SeidoSet(kDeepIterationChoices.Count() - 1);  // a choice selected: its own text fits
    EXPECT_EQ(list->currentText(), QStringLiteral("16777216"));
    EXPECT_TRUE(shownWhole());
    EXPECT_EQ(list->font(), form2->font());
}

// While the Auto limit is chosen the ticks paint nothing and return; a view change cancels the
// probe, and the worker stops.
TEST_F(DeepZoom, TheTicksDoNotWaitForTheAutoLimit) {
    PictureSize(64, 48);
    // Inside the set: the probe goes on to the highest limit.
    form->StartDeepAt(DeepViewAt("-0.1", "0.1", "1e-30", 64, 48), Limit(256));
    form->SetAutoLimit();
    form->Ahead->SetWaitForRows(false);
    StartRenderer();
    const DeepRows& deep = form->Ahead->Deep();
    for (int tick = 0; tick < 3; ++tick) {
        form->Timer1Timer();
        EXPECT_TRUE(deep.ChoosingAutoLimit()) << "the tick returned while it is chosen";
        EXPECT_EQ(form->ScanX, 0);
        EXPECT_EQ(form->ScanY, 0);
        EXPECT_FALSE(form->Drawn) << "a row was painted";
        EXPECT_EQ(ImageCursor(), kBusyCursor);
        EXPECT_TRUE(form->Timer1->Enabled());
    }
    form->Stop1Click();
    ASSERT_TRUE(WaitUntil([&] { return !deep.Working(); })) << "the worker did not stop";
    form->Start1Click();
    form->Timer1Timer();
    EXPECT_TRUE(deep.ChoosingAutoLimit());
    form->Init1Click();  // a shallow view of deep zoom: chosen again
    form->Timer1Timer();
    form->Ahead->SetWaitForRows(true);
    EXPECT_GT(TickToCompletion(), 0);
    EXPECT_EQ(form->MaxCount, RuleLimit(*form->Deep, 64, 48));
    EXPECT_TRUE(WaitUntil([&] { return !deep.Working(); })) << "the worker did not stop";
}

// A reference that serves the new view is kept: zooming in within the picture makes none,
// and the picture is still the deep picture's.
TEST_F(DeepZoom, ZoomingInKeepsTheReference) {
    PictureSize(64, 48);
    form->StartDeepAt(DeepViewAt(kIRe, kIIm, "1e-30", 64, 48), Limit(1024));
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
    form->SeidoSet(*kDeepIterationChoices.IndexOf(512));
    form->Start1Click();
    TickToCompletion();
    EXPECT_EQ(form->Ahead->Deep().Reference(), reference);
    form->SeidoSet(*kDeepIterationChoices.IndexOf(2048));
    form->Start1Click();
    TickToCompletion();
    ASSERT_NE(form->Ahead->Deep().Reference(), reference);
    EXPECT_EQ(form->Ahead->Deep().Reference()->maxCount, 2048);
    EXPECT_EQ(PixelsOffBlocks(Picture(), DeepCounts(), 1), 0);
}

// A reference that needs more memory than the process may have (its address space limited to
// half a gigabyte more than it holds, a reference of 16777216 iterations needing 2.8 GB): the
// error box says so with the bytes, and the view and limit drawn before come back, drawn from
// the reference they had; the view that could not be drawn is none to go back to. Before any
// row is drawn, there is nothing to go back to, and the drawing stops.
TEST_F(DeepZoom, AReferenceTooLargeForTheMemoryIsSaidAndTheViewKept) {
    if (AddressSpaceLimit::Sanitized()) {
        GTEST_SKIP() << "a sanitizer's allocator ends the process instead of refusing the memory";
    }
    struct Case {
        const char* name;
        std::function<void(TForm1&)> change;
    };
    const Case cases[] = {
        {.name = "the highest limit", .change = [](TForm1& f) { f.SeidoSet(kDeepIterationChoices.Count() - 1); }},
        {.name = "a zoom at the highest limit", .change = [](TForm1& f) {
             f.SeidoSet(kDeepIterationChoices.Count() - 1);
             f.Kakudai();
         }},
    };
    PictureSize(64, 48);
    constexpr size_t kRoom = size_t{512} << 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->StartDeepAt(DeepViewAt("-0.1", "0.1", "1e-30", 64, 48), Limit(256));  // inside the set
        StartRenderer();
        TickToCompletion();
        const HeldView before = form->Held();
        const bool couldGoBack = form->History.CanGoBack();
        const auto reference = form->Ahead->Deep().Reference();
        ASSERT_TRUE(reference);
        const int computed = form->Ahead->Deep().ReferencesComputed();
        std::vector<QString> shown;
        hooks.RecordErrors(shown);
        {
            const AddressSpaceLimit limit(kRoom);
            ASSERT_TRUE(limit.Set());
            c.change(*form);
            form->Start1Click();
            TickToCompletion();
        }
        ASSERT_EQ(shown.size(), 1u);
        const std::string text = shown[0].toStdString();
        EXPECT_EQ(text.rfind("Not enough memory for the reference orbit of 16777216 iterations: it needs ", 0), 0u)
            << text;
        EXPECT_NE(text.find(" (" + std::to_string(DeepReferenceBytes(DeltaKind::Double, kDeepMostIterations)) +
                            " bytes)."),
                  std::string::npos)
            << text;
        EXPECT_EQ(form->MaxCount, 256);
        ASSERT_TRUE(form->Deep);
        EXPECT_TRUE(SameEdges(*form->Deep, *before.deep)) << Text(*form->Deep);
        EXPECT_EQ(form->History.CanGoBack(), couldGoBack);
        EXPECT_EQ(form->Back1->Enabled(), couldGoBack);
        EXPECT_FALSE(form->Timer1->Enabled()) << "the view it had is drawn to its end";
        EXPECT_EQ(form->Ahead->Deep().Reference(), reference);
        EXPECT_EQ(form->Ahead->Deep().ReferencesComputed(), computed);
        EXPECT_EQ(PixelsOffBlocks(Picture(), DeepCounts(reference), 1), 0);
        hooks.FailOnEverySeam();
    }
}

TEST_F(DeepZoom, AStartWithAReferenceTooLargeForTheMemoryIsSaidAndStops) {
    if (AddressSpaceLimit::Sanitized()) {
        GTEST_SKIP() << "a sanitizer's allocator ends the process instead of refusing the memory";
    }
    PictureSize(64, 48);
    std::vector<QString> shown;
    hooks.RecordErrors(shown);
    const DeepWindow start = DeepViewAt("-0.1", "0.1", "1e-30", 64, 48);
    {
        const AddressSpaceLimit limit(size_t{512} << 20);
        ASSERT_TRUE(limit.Set());
        form->StartDeepAt(start, Limit(kDeepMostIterations));
        StartRenderer();
        EXPECT_LT(TickToCompletion(), 10);
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(ImageCursor(), kPlainCursor);
    EXPECT_TRUE(SameEdges(*form->Deep, start));
    EXPECT_EQ(form->MaxCount, kDeepMostIterations);
}

// After a view at a high limit, the memory of its reference is given back when no view needs
// it: after Init, and at a limit far below (made anew to that limit).
TEST_F(DeepZoom, AReferenceNoViewNeedsIsGivenBack) {
    struct Case {
        const char* name;
        std::function<void(TForm1&)> change;
    };
    const Case cases[] = {
        {.name = "Init", .change = [](TForm1& f) { f.Init1Click(); }},
        {.name = "a limit of 256", .change = [](TForm1& f) {
             f.SeidoSet(*kDeepIterationChoices.IndexOf(256));
             f.Start1Click();
         }},
    };
    PictureSize(64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->StartDeepAt(DeepViewAt("-0.1", "0.1", "1e-30", 64, 48), Limit(65536));  // inside the set
        StartRenderer();
        TickToCompletion();
        const std::weak_ptr<const DeepReference> held = form->Ahead->Deep().Reference();
        ASSERT_FALSE(held.expired());
        c.change(*form);
        TickToCompletion();
        EXPECT_TRUE(WaitUntil([&] { return held.expired(); })) << "still held";
        EXPECT_EQ(form->Ahead->Deep().Reference() != nullptr, form->DeepViewId != 0);
    }
}

}  // namespace
