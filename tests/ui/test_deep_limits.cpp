// Deep zoom's limit on a real main window: Point Input reads each typed text at the precision
// of the view it makes, as --deep --view does, and no way of changing the view takes it past
// the deepest width; a zoom in that would does nothing and says why once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <atomic>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "numbers/deep_limit.h"
#include "deep/deep_picture.h"
#include "form_fixture.h"
#include "nav/point_input.h"
#include "nav/unit4.h"
#include "tests/support/deep_brute_force.h"
#include "tests/support/yardsticks.h"

namespace {

// The centre of a spiral, as the README's deep example has it.
const char* const kSpiralRe = "-0.743643887037158704752191506114774";
const char* const kSpiralIm = "0.131825904205311970493132056385139";

bool SameNumbers(const DeepWindow& a, const DeepWindow& b) {
    return a.Cx1 == b.Cx1 && a.Cy1 == b.Cy1 && a.Cx2 == b.Cx2 && a.Cy2 == b.Cy2 && a.Dot == b.Dot;
}

class DeepLimits : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        hooks.RecordErrors(errors);
        form->resize(kWidth, kHeight + 3 + 48 + form->menuBar()->height());
        QApplication::processEvents();
        ASSERT_EQ(form->Image1->size(), QSize(kWidth, kHeight));
        form->DeepZoom1Click();
    }
    void TearDown() override {
        form->Ahead->SetWaitForRows(true);
        FormTest::TearDown();
    }

    // Types the texts into Point Input and presses OK.
    void Type(const PointTexts& texts) {
        TForm4 dialog(form.get());
        dialog.Edit1->setText(QString::fromStdString(texts.left));
        dialog.Edit2->setText(QString::fromStdString(texts.top));
        dialog.Edit3->setText(QString::fromStdString(texts.width));
        dialog.Button1->click();
    }

    // The view --deep --view makes of the same texts at the picture's size.
    DeepWindow CommandLineView(const PointTexts& texts) const {
        BatchOptions options;
        options.deep = true;
        options.left = texts.left;
        options.top = texts.top;
        options.range = texts.width;
        std::string error;
        const auto start = ResolveStartView(options, kWidth, kHeight, error);
        if (!start || !start->deep) {
            ADD_FAILURE() << "--deep --view refused: " << error;
            return DeepWindowOf(static_cast<const ViewWindow&>(*form));
        }
        return *start->deep;
    }

    void Wheel(int notches) {
        QWheelEvent event(QPointF(8, 6), form->Image1->mapToGlobal(QPointF(8, 6)), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(form->Image1, &event);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), form->Image1->mapToGlobal(QPointF(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(form->Image1, &event);
    }
    void Band(QPoint from, QPoint to) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    static constexpr int kWidth = 16;
    static constexpr int kHeight = 12;
    std::vector<QString> errors;
};

// Typed into a fresh window, edges of few digits and a width in exponent form keep the width:
// the view is the one --deep --view makes of the same texts, and the counts of its picture
// are those of iterating each pixel's point in arbitrary precision.
TEST_F(DeepLimits, PointInputKeepsTheWidthOfATypedDeepView) {
    struct Case {
        PointTexts texts;
        std::string range;  // as the position line shows it
    };
    const Case cases[] = {
        {.texts = {kSpiralRe, kSpiralIm, "1e-60"}, .range = "X-Range:1E-60"},
        {.texts = {"-2", "-1.5", "1e-5000"}, .range = "X-Range:1E-5000"},
        {.texts = {"0.25", "-5e-41", "1e-40"}, .range = "X-Range:1E-40"},
        {.texts = {"-0.5", "0", "1e-30"}, .range = "X-Range:1E-30"},
    };
    form->SetIterationLimit(1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.left + " " + c.texts.top + " " + c.texts.width);
        form->Init1Click();  // from the default view, in its 64 bits, as a fresh window has it
        Type(c.texts);
        ASSERT_TRUE(errors.empty()) << errors[0].toStdString();
        ASSERT_TRUE(form->Deep);
        EXPECT_TRUE(SameNumbers(*form->Deep, CommandLineView(c.texts)));
        EXPECT_EQ(form->Label2->Caption().toStdString(), c.range);

        const DeepView view = DeepViewOf(*form->Deep);
        const std::atomic<bool> never{false};
        const auto reference = ComputeDeepReference(view, kWidth, kHeight, form->MaxCount, never, {});
        const DeepPicture picture(view, reference, kWidth);
        const mpfr_prec_t bits = form->Deep->Dot.Precision();
        for (int y = 0; y < kHeight; y += 3) {
            const std::vector<int32_t> counts = RowCounts(picture, y, form->MaxCount);
            for (int x = 0; x < kWidth; x += 3) {
                EXPECT_EQ(counts[static_cast<size_t>(x)], BruteForceCount(PointOfPixel(view, x, y, bits), form->MaxCount))
                    << x << "," << y;
            }
        }
    }
}

// At the deepest width a zoom in, by the menu, the wheel or the band, leaves the view as it is
// and says why in the error box, once at that view; after a change of the view it says it
// again. Point Input refuses a width beyond the limit, naming it, every time.
TEST_F(DeepLimits, AZoomInPastTheDeepestWidthDoesNothingAndSaysWhyOnce) {
    Type({"-0.75", "0.1", "1.5e-301030"});
    ASSERT_TRUE(errors.empty()) << errors[0].toStdString();
    ASSERT_TRUE(form->Deep);
    const DeepWindow deepest = *form->Deep;
    const QString told = QString::fromStdString(DeepLimitWindowText(DeepLimitFault::TooDeep));

    form->ZoomIn1->Action()->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], told + QStringLiteral("."));
    EXPECT_TRUE(SameNumbers(*form->Deep, deepest));
    Wheel(3);
    Band({2, 2}, {6, 5});
    form->ZoomIn1->Action()->trigger();
    EXPECT_EQ(errors.size(), 1u) << "said once at this view";
    EXPECT_TRUE(SameNumbers(*form->Deep, deepest));

    form->ZoomOut1->Action()->trigger();
    form->ZoomIn1->Action()->trigger();
    EXPECT_EQ(errors.size(), 1u) << "back at the deepest width, within the limit";
    Wheel(1);
    ASSERT_EQ(errors.size(), 2u) << "a new view: said again";
    EXPECT_TRUE(errors[1].startsWith(told));

    for (const char* width : {"1e-999999999", "7e-301031"}) {
        Type({"-0.75", "0.1", width});
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back(), QStringLiteral("'") + width + QStringLiteral("': ") + told + QStringLiteral("."));
    }
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_EQ(ViewLimitFault(*form->Deep), DeepLimitFault::None);
}

}  // namespace
