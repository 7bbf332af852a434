// Position > To Minibrot on a real main window: only in deep zoom, the jump a view change
// like any other, its messages, and the search on its own thread, cancelled by a view change.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "nav/deep_geometry.h"
#include "colour/settings_table.h"
#include "nav/minibrot.h"
#include "form_fixture.h"
#include "tests/support/wait_until.h"

namespace {

constexpr int kSize = 200;

DeepWindow ViewAbout(const char* re, const char* im, const char* width) {
    return DeepWindowAboutCentre(*BigFloat::FromText(re, 256), *BigFloat::FromText(im, 256),
                                 *BigFloat::FromText(width, 64), kSize, kSize);
}

// What a wait does between two looks at its condition: the window takes its events.
void TakeEvents() {
    QApplication::processEvents();
    QThread::yieldCurrentThread();
}

bool SameEdges(const DeepWindow& a, const DeepWindow& b) {
    return a.Cx1 == b.Cx1 && a.Cy1 == b.Cy1 && a.Cx2 == b.Cx2 && a.Dot == b.Dot;
}

class ToMinibrot : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        form->resize(kSize, kSize + 3 + 48 + form->menuBar()->height());
        QApplication::processEvents();
        ASSERT_EQ(form->Image1->size(), QSize(kSize, kSize));
        hooks.RecordErrors(errors);
    }

    void StartAt(const DeepWindow& view, int32_t limit = 256) {
        RenderSettings settings;
        settings.MaxCount = limit;
        form->StartDeepAt(view, settings);
    }

    // Asks for the jump and waits until the search has reported and the window taken it.
    void Jump() {
        form->ToMinibrot1->Click();
        ASSERT_TRUE(WaitUntil([&] { return !form->Seeker->Seeking(); }, TakeEvents));
        QApplication::processEvents();  // the result is taken on the window's thread
    }

    std::vector<QString> errors;
};

TEST_F(ToMinibrot, OnlyInDeepZoomAfterItsSwitch) {
    const MenuItem* position = form->Position1;
    int deepAt = 0;
    while (deepAt < position->Count() && position->Items(deepAt) != form->DeepZoom1) ++deepAt;
    ASSERT_LT(deepAt + 1, position->Count());
    EXPECT_EQ(position->Items(deepAt + 1), form->ToMinibrot1);
    EXPECT_EQ(form->ToMinibrot1->Caption(), QStringLiteral("To Minibrot"));
    EXPECT_FALSE(form->ToMinibrot1->Enabled());
    form->DeepZoom1Click();
    EXPECT_TRUE(form->ToMinibrot1->Enabled());
    form->DeepZoom1Click();
    EXPECT_FALSE(form->ToMinibrot1->Enabled());
}

TEST_F(ToMinibrot, JumpsToTheMinibrotAndBackReturns) {
    const DeepWindow start = ViewAbout("-1.752", "0.001", "0.01");
    StartAt(start);
    form->ToMinibrot1->Click();
    EXPECT_EQ(ImageCursor(), kBusyCursor);
    ASSERT_TRUE(WaitUntil([&] { return !SameEdges(*form->Deep, start); }, TakeEvents));

    const std::atomic<bool> never{false};
    const MinibrotSearch expected = FindMinibrot(start, kSize, kSize, never, 256);
    ASSERT_TRUE(expected.minibrot);
    EXPECT_TRUE(SameEdges(*form->Deep, MinibrotView(*expected.minibrot, kSize, kSize)));
    EXPECT_EQ(form->MaxCount, 256) << "the found view keeps the limit";
    EXPECT_TRUE(form->Timer1->Enabled()) << "the drawing starts again";
    EXPECT_TRUE(errors.empty());

    ASSERT_TRUE(form->Back1->Enabled());
    form->Back1Click();
    EXPECT_TRUE(SameEdges(*form->Deep, start));
}

TEST_F(ToMinibrot, AtTheMinibrotsOwnViewItSaysSoAndStays) {
    const std::atomic<bool> never{false};
    const MinibrotSearch found = FindMinibrot(ViewAbout("-1.752", "0.001", "0.01"), kSize, kSize, never, 256);
    ASSERT_TRUE(found.minibrot);
    const DeepWindow own = MinibrotView(*found.minibrot, kSize, kSize);
    StartAt(own);
    Jump();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("This is the view of the minibrot of period 3 already; zoom towards a "
                                        "feature beside it to go deeper."));
    EXPECT_TRUE(SameEdges(*form->Deep, own));
    EXPECT_FALSE(form->Back1->Enabled());
}

TEST_F(ToMinibrot, NoNucleusInTheViewSaysSoAndStays) {
    const DeepWindow outside = ViewAbout("1", "1", "0.1");
    StartAt(outside);
    StartRenderer();
    TickToCompletion();
    EXPECT_EQ(ImageCursor(), kPlainCursor);
    Jump();
    EXPECT_EQ(ImageCursor(), kPlainCursor) << "the search has ended";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("No minibrot of period up to 256 has its nucleus in this view."));
    EXPECT_TRUE(SameEdges(*form->Deep, outside));
    EXPECT_FALSE(form->Back1->Enabled());
}

// Inside the spiral's minibrot of period 8007 no nucleus lies in the view, and periods up to
// the limit take the search seconds: a zoom in meanwhile cancels it, and nothing comes of it.
TEST_F(ToMinibrot, AViewChangeCancelsTheSearch) {
    StartAt(ViewAbout("-0.743643887037158704752191506114774", "0.131825904205311970493132056385139", "1e-100"),
            kDeepMostIterations);
    form->ToMinibrot1->Click();
    EXPECT_TRUE(form->Seeker->Seeking());
    EXPECT_EQ(ImageCursor(), kBusyCursor);
    form->Kakudai();
    const DeepWindow zoomed = *form->Deep;
    ASSERT_TRUE(WaitUntil([&] { return !form->Seeker->Seeking(); }, TakeEvents)) << "the search did not stop";
    QApplication::processEvents();
    EXPECT_EQ(form->Seeker->Reports(), 0) << "the search ran to its end";
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(SameEdges(*form->Deep, zoomed));
}

}  // namespace
