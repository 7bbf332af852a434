// The rows computed ahead on worker threads, without a window: the counts a tick takes are
// those its row computed on the spot would have, whatever it asks for in whatever order.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include "render/rows_ahead.h"
#include "tests/support/wait_until.h"

namespace {

constexpr int32_t kWidth = 97;
constexpr int32_t kHeight = 61;

// Row k of the pass at block size 2 of the default view, its imaginary part accumulated as
// the ticks do.
RowRequest Row(size_t k) {
    const int32_t step = 2;
    RenderState view;
    SetDefaultView(view, kWidth);
    RowRequest row{view.Cx1, view.Dot, view.Cy1, 0, 0, step, kInterlacedStep, kWidth, kHeight, 256};
    for (size_t i = 0; i < k; ++i) {
        row.scanY += step;
        row.py = NextCoordinate(row.py, step, view.Dot);
    }
    return row;
}

// The counts of the row computed on the spot, on this thread.
std::vector<int32_t> OnTheSpot(const RowRequest& row) {
    SerialCountEngine engine;
    ComputingRowSource source(engine);
    std::vector<int32_t> counts;
    source.Counts(row, counts);
    return counts;
}

// Asks for the row as a tick would until its counts are ready.
std::vector<int32_t> TakeWhenReady(RowsAhead& ahead, const RowRequest& row) {
    std::vector<int32_t> counts;
    EXPECT_TRUE(WaitUntil([&] { return ahead.Counts(row, counts); })) << "row " << row.scanY;
    return counts;
}

struct Painted {
    int32_t x, y, step;
    ColourValue colour;
    friend bool operator==(const Painted&, const Painted&) = default;
};

class RecordingSink : public ColourSink {
public:
    explicit RecordingSink(const RenderState& s) : s_(s) {}
    void SetCol(ColourValue colour) override { painted.push_back({s_.ScanX, s_.ScanY, s_.Step, colour}); }
    std::vector<Painted> painted;

private:
    const RenderState& s_;
};

// A whole interlaced drawing, every block in the order painted.
std::vector<Painted> Drawing(RowSource& rows) {
    RenderState s;
    s.FirstStep = kInterlacedStep;
    s.MaxCount = 512;
    SetDefaultView(s, kWidth);
    s.ResetScan();
    RecordingSink sink(s);
    for (int ticks = 0; ticks < 100000; ++ticks) {
        const TickOutcome outcome = RenderTick(s, kWidth, kHeight, sink, rows);
        EXPECT_NE(outcome, TickOutcome::RowNotReady);
        if (outcome == TickOutcome::DrawingComplete) break;
    }
    return sink.painted;
}

// Each pass is a new plan, and a window of four rows is refilled many times in each.
TEST(RowsAhead, PaintsTheDrawingOfRowsComputedOnTheSpot) {
    SerialCountEngine engine;
    ComputingRowSource onTheSpot(engine);
    const std::vector<Painted> expected = Drawing(onTheSpot);
    ASSERT_EQ(expected.size(), static_cast<size_t>(kWidth) * kHeight);

    RowsAhead ahead(2, 4);
    ahead.SetWaitForRows(true);
    EXPECT_TRUE(Drawing(ahead) == expected);
    // Once the last row is taken, no worker goes on.
    EXPECT_TRUE(WaitUntil([&] { return !ahead.Working(); }));
}

// The tick that asks for the first row of a new plan never computes it itself.
TEST(RowsAhead, ANewPlansFirstRowIsNotReadyAtOnce) {
    RowsAhead ahead(2);
    std::vector<int32_t> counts;
    EXPECT_FALSE(ahead.Counts(Row(0), counts));
    EXPECT_EQ(TakeWhenReady(ahead, Row(0)), OnTheSpot(Row(0)));
}

// Rows passed over are dropped, the rows after them still come from the plan; a row above
// the last one taken is asked for anew.
TEST(RowsAhead, SkippedRowsAndARowAboveTheLastTaken) {
    RowsAhead ahead(2);
    EXPECT_EQ(TakeWhenReady(ahead, Row(0)), OnTheSpot(Row(0)));
    EXPECT_EQ(TakeWhenReady(ahead, Row(3)), OnTheSpot(Row(3)));
    EXPECT_TRUE(WaitUntil([&] { return !ahead.Working(); }));  // the window is full

    // Far down the pass, where an imaginary part worked out otherwise than by the ticks'
    // accumulation would differ, the row still comes from the full window, at once.
    std::vector<int32_t> counts;
    EXPECT_TRUE(ahead.Counts(Row(25), counts));
    EXPECT_EQ(counts, OnTheSpot(Row(25)));
    EXPECT_FALSE(ahead.Counts(Row(1), counts)) << "a row above the last taken is a new plan";
    EXPECT_EQ(TakeWhenReady(ahead, Row(1)), OnTheSpot(Row(1)));
}

// A request that differs from the plan's rows in anything its counts depend on gets its own
// counts, not those computed ahead for the plan's row at its place.
TEST(RowsAhead, ARequestDifferingInAnyFieldIsComputedAnew) {
    const RowRequest row = Row(16);  // an even row of its pass, across the set
    const std::vector<std::tuple<const char*, std::function<void(RowRequest&)>>> changes = {
        {"px", [](RowRequest& r) { r.px = r.px + r.dot; }},
        {"dot", [](RowRequest& r) { r.dot = r.dot * 2; }},
        {"py", [](RowRequest& r) { r.py = r.py + r.dot; }},
        {"scanX", [](RowRequest& r) {
             r.scanX = 2 * r.step;
             r.px = NextCoordinate(NextCoordinate(r.px, r.step, r.dot), r.step, r.dot);
         }},
        {"step", [](RowRequest& r) { r.step = 1; }},
        {"firstStep", [](RowRequest& r) { r.firstStep = r.step; }},
        {"width", [](RowRequest& r) { r.width = kWidth - kInterlacedStep; }},
        {"maxCount", [](RowRequest& r) { r.maxCount = 300; }},
    };
    for (const auto& [field, change] : changes) {
        RowsAhead ahead(2);
        ahead.SetWaitForRows(true);
        TakeWhenReady(ahead, Row(0));
        ASSERT_TRUE(WaitUntil([&] { return !ahead.Working(); }));  // the row is computed ahead
        RowRequest changed = row;
        change(changed);
        const std::vector<int32_t> expected = OnTheSpot(changed);
        ASSERT_NE(expected, OnTheSpot(row)) << field << ": the change shows in no count";
        EXPECT_EQ(TakeWhenReady(ahead, changed), expected) << field;
    }
}

// Discard drops the plan: the workers stop, and the same row is then a new plan's first.
TEST(RowsAhead, DiscardDropsThePlan) {
    RowsAhead ahead(2);
    std::vector<int32_t> counts;
    EXPECT_FALSE(ahead.Counts(Row(0), counts));
    ahead.Discard();
    EXPECT_TRUE(WaitUntil([&] { return !ahead.Working(); }));
    EXPECT_FALSE(ahead.Counts(Row(0), counts)) << "the discarded plan's row was kept";
    EXPECT_EQ(TakeWhenReady(ahead, Row(0)), OnTheSpot(Row(0)));
}

}  // namespace
