// The renderer's tick sequence, scan advance and block painting, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "render/scan.h"

namespace {

struct Painted {
    int32_t x, y, step;
    ColourValue colour;
};

// Records every block the tick paints, with the scan point it was painted for.
class RecordingSink : public ColourSink {
public:
    explicit RecordingSink(const RenderState& s) : s_(s) {}
    void SetCol(ColourValue colour) override {
        painted.push_back({s_.ScanX, s_.ScanY, s_.Step, colour});
    }
    std::vector<Painted> painted;

private:
    const RenderState& s_;
};

RenderState DefaultView(int32_t width, int32_t firstStep) {
    RenderState s;
    s.FirstStep = firstStep;
    SetDefaultView(s, width);
    s.Step = firstStep;
    return s;
}

// Runs ticks until the drawing is complete; returns the outcomes.
std::vector<TickOutcome> DrawToCompletion(RenderState& s, int32_t w, int32_t h, ColourSink& sink) {
    std::vector<TickOutcome> outcomes;
    do {
        outcomes.push_back(RenderTick(s, w, h, sink));
    } while (outcomes.back() != TickOutcome::DrawingComplete && outcomes.size() < 100000);
    return outcomes;
}

TEST(RenderTick, PlainDrawingTakesOneTickPerRowThenTwo) {
    RenderState s = DefaultView(200, 1);
    RecordingSink sink(s);
    const auto outcomes = DrawToCompletion(s, 200, 200, sink);

    ASSERT_EQ(outcomes.size(), 202u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(outcomes[i], TickOutcome::RowComputed) << i;
    EXPECT_EQ(outcomes[200], TickOutcome::MovedBelowLastRow);
    EXPECT_EQ(sink.painted.size(), 200u * 200u);
    // Tick n paints row n - 1, left to right.
    EXPECT_EQ(sink.painted[0].y, 0);
    EXPECT_EQ(sink.painted[200 * 199 + 5].y, 199);
    EXPECT_EQ(sink.painted[200 * 199 + 5].x, 5);
    EXPECT_EQ(s.Step, 1);
    EXPECT_EQ(s.ScanX, 0);
    EXPECT_EQ(s.ScanY, 0);
}

// Interlacing computes every pixel position exactly once, in the first pass whose grid has it.
TEST(RenderTick, InterlacedDrawingComputesEachPositionOnce) {
    struct Size {
        int32_t w, h;
        size_t ticks;
    };
    // 200 x 200: passes of 7, 13, 25, 50, 100 and 200 rows, two empty ticks each.
    for (const Size size : {Size{200, 200, 407}, Size{50, 37, 0}, Size{1, 1, 0}}) {
        RenderState s = DefaultView(size.w, 32);
        RecordingSink sink(s);
        const auto outcomes = DrawToCompletion(s, size.w, size.h, sink);
        if (size.ticks != 0) {
            EXPECT_EQ(outcomes.size(), size.ticks);
        }

        std::set<std::pair<int32_t, int32_t>> positions;
        for (const Painted& p : sink.painted) {
            EXPECT_LT(p.x, size.w);
            EXPECT_LT(p.y, size.h);
            EXPECT_EQ(p.x % p.step, 0);
            EXPECT_EQ(p.y % p.step, 0);
            EXPECT_TRUE(positions.insert({p.x, p.y}).second) << p.x << "," << p.y << " twice";
        }
        EXPECT_EQ(positions.size(), static_cast<size_t>(size.w) * size.h);
        EXPECT_EQ(s.Step, 32);
    }
}

TEST(RenderTick, PassesHalveTheBlockSize) {
    RenderState s = DefaultView(200, 32);
    RecordingSink sink(s);
    std::vector<int32_t> stepsSeen;
    for (TickOutcome o = TickOutcome::RowComputed; o != TickOutcome::DrawingComplete;) {
        o = RenderTick(s, 200, 200, sink);
        if (o == TickOutcome::PassEnded) {
            stepsSeen.push_back(s.Step);
            EXPECT_EQ(s.Px, s.Cx1);
            EXPECT_EQ(s.Py, s.Cy1);
        }
    }
    EXPECT_EQ(stepsSeen, (std::vector<int32_t>{16, 8, 4, 2, 1}));
}

// Records the points whose counts are asked for.
class RecordingEngine : public CountEngine {
public:
    using CountEngine::Counts;
    void Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) override {
        for (size_t s = 0; s < spanCount; ++s)
            for (size_t i = 0; i < spans[s].n; ++i) points.push_back({spans[s].px[i], spans[s].py});
        SerialCountEngine().Counts(spans, spanCount, maxCount);
    }
    std::vector<std::pair<Extended, Extended>> points;
};

// Px is Cx1 plus Step x Dot added once per point to its left, skipped points included, and
// Py likewise per row; neither is recomputed from the pixel position.
TEST(RenderTick, ScanCoordinatesAreAccumulated) {
    RenderState s = DefaultView(200, 32);
    s.Step = 2;  // a later pass, where half the points of a row are skipped
    RecordingSink sink(s);
    RecordingEngine engine;
    RenderTick(s, 200, 200, sink, engine);  // row 0: odd columns only
    ASSERT_EQ(engine.points.size(), 50u);
    engine.points.clear();
    RenderTick(s, 200, 200, sink, engine);  // row 2: odd row parity, every point computed
    ASSERT_EQ(engine.points.size(), 100u);
    const Extended stepDot = 2.0L * s.Dot;

    Extended px = s.Cx1;
    const Extended py = stepDot + s.Cy1;
    bool differsFromProduct = false;
    for (int32_t k = 0; k < 100; ++k) {
        EXPECT_EQ(engine.points[k].first, px) << k;
        EXPECT_EQ(engine.points[k].second, py);
        EXPECT_EQ(sink.painted[50 + k].x, 2 * k);
        differsFromProduct |= px != s.Cx1 + static_cast<Extended>(2 * k) * s.Dot;
        px = stepDot + px;
    }
    EXPECT_TRUE(differsFromProduct) << "the view does not tell accumulation from products";
    EXPECT_EQ(s.Px, px);  // the row's end leaves Px where the serial advance does
    EXPECT_EQ(s.ScanX, 200);
}

TEST(RenderTick, EmptyPicturesEndEachPassAtOnce) {
    RenderState s = DefaultView(200, 1);
    RecordingSink sink(s);
    EXPECT_EQ(RenderTick(s, 200, 0, sink), TickOutcome::DrawingComplete);

    // Width 0: one row down per tick, no point computed.
    s.ResetScan();
    EXPECT_EQ(RenderTick(s, 0, 3, sink), TickOutcome::RowComputed);
    EXPECT_EQ(s.ScanY, 1);
    EXPECT_TRUE(sink.painted.empty());
}

TEST(RenderTick, ColoursFollowTheSettingsOfTheMoment) {
    RenderState s = DefaultView(200, 1);
    RecordingSink sink(s);
    RenderTick(s, 200, 200, sink);
    EXPECT_EQ(sink.painted.front().colour, PaletteIndex(1));  // -2 - 1.5i escapes at once
    s.ResetScan();
    s.Thin = 2;
    RenderTick(s, 200, 200, sink);
    EXPECT_EQ(sink.painted[200].colour, PaletteIndex(0));
}

}  // namespace

namespace {

// The one rule of which pass paints a pixel, over every pixel of a 64 x 64 grid, against the
// blocks a real drawing paints: each pixel's last painting is the block of its own scan point,
// computed in the pass the rule names, so a finished picture can be made pixel by pixel.
TEST(PassOfPixel, NamesThePassWhoseBlockAPixelLastShows) {
    for (const int32_t firstStep : {1, 32}) {
        RenderState s = DefaultView(64, firstStep);
        RecordingSink sink(s);
        DrawToCompletion(s, 64, 64, sink);
        std::vector<std::vector<Painted>> last(64, std::vector<Painted>(64, Painted{-1, -1, 0, 0}));
        for (const Painted& p : sink.painted) {
            for (int32_t y = p.y; y < std::min(p.y + p.step, 64); ++y)
                for (int32_t x = p.x; x < std::min(p.x + p.step, 64); ++x) last[y][x] = p;
        }
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                const Painted& p = last[y][x];
                ASSERT_EQ(std::make_pair(p.x, p.y), std::make_pair(x, y))
                    << "pixel " << x << "," << y << " of first step " << firstStep;
                ASSERT_EQ(PassOfPixel(x, y, firstStep), p.step)
                    << "pixel " << x << "," << y << " of first step " << firstStep;
            }
        }
    }
}

}  // namespace

namespace {

// A pass worked out once, from a row part-way down, gives each row below the points and the
// imaginary part that the ticks work out row by row; and it knows which rows are its own.
TEST(PassGeometry, GivesEachRowThePointsAndImaginaryPartOfTheTicks) {
    struct Case {
        int32_t firstStep, step, firstRow;
    };
    for (const Case c : {Case{.firstStep = 32, .step = 32, .firstRow = 0}, Case{.firstStep = 32, .step = 4, .firstRow = 12},
                         Case{.firstStep = 32, .step = 1, .firstRow = 0}, Case{.firstStep = 1, .step = 1, .firstRow = 7}}) {
        RenderState s = DefaultView(61, c.firstStep);
        RowRequest row{s.Cx1, s.Dot, s.Cy1, 0, 0, c.step, c.firstStep, 61, 45, 256};
        for (int32_t y = 0; y < c.firstRow; y += c.step) row.py = NextCoordinate(row.py, c.step, s.Dot);
        row.scanY = c.firstRow;
        const PassGeometry pass(row);
        ASSERT_EQ(pass.Rows(), static_cast<size_t>((45 - c.firstRow + c.step - 1) / c.step));

        std::vector<int32_t> columns;
        std::vector<Extended> reals;
        size_t mostPoints = 0;
        for (size_t k = 0; k < pass.Rows(); ++k) {
            ASSERT_EQ(pass.ScanY(k), row.scanY);
            size_t found = 99;
            EXPECT_TRUE(pass.RowOf(row.scanY, found));
            EXPECT_EQ(found, k);
            EXPECT_EQ(pass.Imaginary(k), row.py) << "row " << row.scanY;
            RowPoints(row, columns, reals);
            EXPECT_EQ(pass.Points(k).columns, columns) << "row " << row.scanY;
            EXPECT_EQ(pass.Points(k).reals, reals) << "row " << row.scanY;
            mostPoints = std::max(mostPoints, reals.size());
            row.scanY += c.step;
            row.py = NextCoordinate(row.py, c.step, s.Dot);
        }
        EXPECT_EQ(pass.MostPoints(), mostPoints);
        size_t k = 0;
        EXPECT_FALSE(pass.RowOf(row.scanY, k)) << "below the last row";
        EXPECT_EQ(pass.RowOf(c.firstRow + 1, k), c.step == 1);
        if (c.firstRow > 0) {
            EXPECT_FALSE(pass.RowOf(c.firstRow - c.step, k)) << "above the first row";
        }
    }
}

}  // namespace
