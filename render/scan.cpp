#include "render/scan.h"

#include <vector>

namespace {

// Completion: back to the first pass. Px and Py stay; every way of starting again sets them.
TickOutcome EndPass(RenderState& s) {
    if (s.Step == 1) {
        s.Step = s.FirstStep;
        s.ScanY = 0;
        s.ScanX = 0;
        return TickOutcome::DrawingComplete;
    }
    s.Step = s.Step / 2;
    s.ScanY = 0;
    s.ScanX = 0;
    s.Py = s.Cy1;
    s.Px = s.Cx1;
    return TickOutcome::PassEnded;
}

}  // namespace

TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink) {
    SerialCountEngine engine;
    return RenderTick(s, width, height, sink, engine);
}

TickOutcome RenderTick(RenderState& s, int32_t width, int32_t height, ColourSink& sink,
                       CountEngine& engine) {
    if (s.ScanY >= height) return EndPass(s);

    if (s.ScanX >= width) {
        s.ScanY = s.ScanY + s.Step;
        s.Py = static_cast<Extended>(s.Step) * s.Dot + s.Py;
        s.Px = s.Cx1;
        s.ScanX = 0;
    }
    if (s.ScanY >= height) return TickOutcome::MovedBelowLastRow;

    // The row's points. Both advances happen for skipped points too, so Px stays accumulated.
    thread_local std::vector<int32_t> columns;
    thread_local std::vector<Extended> reals;
    thread_local std::vector<int32_t> counts;
    columns.clear();
    reals.clear();
    while (s.ScanX < width) {
        if (IsComputedInPass(s.ScanX, s.ScanY, s.Step, s.FirstStep)) {
            columns.push_back(s.ScanX);
            reals.push_back(s.Px);
        }
        s.Px = static_cast<Extended>(s.Step) * s.Dot + s.Px;
        s.ScanX = s.ScanX + s.Step;
    }
    counts.resize(reals.size());
    engine.Counts(reals.data(), reals.size(), s.Py, s.MaxCount, counts.data());

    // Painting reads the block from the scan point, so it visits each column in turn.
    const int32_t endOfRow = s.ScanX;
    for (size_t i = 0; i < columns.size(); ++i) {
        s.ScanX = columns[i];
        sink.SetCol(ColourOfCount(counts[i], s.MaxCount, s.Thin));
    }
    s.ScanX = endOfRow;
    return TickOutcome::RowComputed;
}
