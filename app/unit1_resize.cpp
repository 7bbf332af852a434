// The main window's resizing: the picture fills its panel, and the splitter above the labels.
#include <algorithm>

#include "app/unit1.h"
#include "nav/zoom.h"

// The picture takes the size of Panel1 and the view keeps its left, top and right edges.
// The first resize after creation only clears the flag.
void TForm1::FormResize() {
    if (SkipResize) {
        SkipResize = false;
        return;
    }
    int width = Panel1->Width();
    int height = Panel1->Height();
    if (!Image1->SetPictureSize(width, height)) {
        // No bitmap of that size could be had: the picture keeps its size, and the control
        // keeps the size of the bitmap it shows.
        width = Image1->PictureWidth();
        height = Image1->PictureHeight();
    }
    Image1->SetHeight(height);
    Image1->SetWidth(width);
    ApplyInViewPrecision([&](auto& view) {
        geometry::ResizeView(view, Image1->Width(), Image1->Height());
        return true;
    });
    RestartDrawing();
}

void TForm1::Panel3MouseDown(MouseButton, ShiftState, int, int Y) {
    Splitting = true;
    SplitY = Y;
}

namespace {
// The label panel's height after a splitter move, kept so that the splitter stays inside the
// client area: neither the picture's panel nor the label panel below 0 pixels.
int SplitHeight(const TForm1& f, int Y) {
    const int wanted = f.Panel2->Height() + f.SplitY - Y;
    const int most = f.ClientArea->Height() - f.Panel3->Height();
    return std::clamp(wanted, 0, std::max(most, 0));
}
}  // namespace

void TForm1::Panel3MouseMove(ShiftState, int, int Y) {
    if (!Splitting) return;
    Panel2->SetHeight(SplitHeight(*this, Y));
}

void TForm1::Panel3MouseUp(MouseButton, ShiftState, int, int Y) {
    if (!Splitting) return;
    Panel2->SetHeight(SplitHeight(*this, Y));
    Splitting = false;
    FormResize();
}
