#include "render/scan.h"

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
    if (s.ScanY >= height) return EndPass(s);

    if (s.ScanX >= width) {
        s.ScanY = s.ScanY + s.Step;
        s.Py = static_cast<Extended>(s.Step) * s.Dot + s.Py;
        s.Px = s.Cx1;
        s.ScanX = 0;
    }
    if (s.ScanY >= height) return TickOutcome::MovedBelowLastRow;

    // The row. Both advances happen for skipped points too, so Px stays accumulated.
    while (s.ScanX < width) {
        if (IsComputedInPass(s.ScanX, s.ScanY, s.Step, s.FirstStep)) {
            const int32_t count = EscapeCount(s.Px, s.Py, s.MaxCount);
            sink.SetCol(ColourOfCount(count, s.MaxCount, s.Thin));
        }
        s.Px = static_cast<Extended>(s.Step) * s.Dot + s.Px;
        s.ScanX = s.ScanX + s.Step;
    }
    return TickOutcome::RowComputed;
}
