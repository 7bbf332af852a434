// The main window's navigation: zoom, pan, reset, rubber-band zoom and point input. Every
// change goes through ChangeView, which works in the precision of the mode.
#include "app/unit1.h"
#include "nav/band.h"
#include "nav/unit4.h"
#include "nav/zoom.h"

namespace {

// The default view in either mode: in deep zoom exactly the 80-bit one.
void ToDefaultView(ViewWindow& view, int32_t width) { SetDefaultView(view, width); }
void ToDefaultView(DeepWindow& view, int32_t width) {
    ViewWindow shallow;
    SetDefaultView(shallow, width);
    view = DeepWindowOf(shallow);
}

}  // namespace

void TForm1::RestartDrawing() {
    DeepLimitTold = false;  // a new view, or new settings: a refusal is said again
    ResetScan();
    Ahead->Discard();  // the rows ahead were of the old view
    Timer1->SetEnabled(true);
    ShowPos();
}

void TForm1::EndViewChange(const HeldView& left) {
    History.Leave(left, Held());
    ShowHistory();
    RestartDrawing();
}

void TForm1::ShowHistory() {
    Back1->SetEnabled(History.CanGoBack());
    Forward1->SetEnabled(History.CanGoForward());
}

// Zoom in by two about the centre; restarts the drawing.
void TForm1::Kakudai() {
    ChangeView([&](auto& view) {
        geometry::ZoomInView(view, Image1->Width(), Image1->Height());
        return true;
    });
}

// Zoom out by two about the centre; restarts the drawing.
void TForm1::shukusho() {
    ChangeView([&](auto& view) {
        geometry::ZoomOutView(view, Image1->Width(), Image1->Height());
        return true;
    });
}

void TForm1::Migi() {
    ChangeView([&](auto& view) {
        geometry::PanHorizontally(view, Image1->Width(), +1);
        return true;
    });
}

void TForm1::Hidari() {
    ChangeView([&](auto& view) {
        geometry::PanHorizontally(view, Image1->Width(), -1);
        return true;
    });
}

void TForm1::Ue() {
    ChangeView([&](auto& view) {
        geometry::PanVertically(view, Image1->Width(), Image1->Height(), -1);
        return true;
    });
}

void TForm1::Shita() {
    ChangeView([&](auto& view) {
        geometry::PanVertically(view, Image1->Width(), Image1->Height(), +1);
        return true;
    });
}

// Back to the default view; ends a rubber-band drag without erasing its band.
void TForm1::Init1Click() {
    Dragging = false;
    BandShown = false;
    ChangeView([&](auto& view) {
        ToDefaultView(view, Image1->Width());
        return true;
    });
}

// A view of the history at the picture's present size: its left, top and right edges, as a
// resize keeps them. A view made in deep zoom comes back in its own precision whatever the
// switch says (with it off, shown as its rounding); in deep zoom a view left before it was on
// is taken exactly.
void TForm1::ReturnTo(const HeldView& held) {
    static_cast<ViewWindow&>(*this) = held.view;
    RoundedFrom = held.deep;
    if (Deep) {
        Deep = held.deep ? *held.deep : DeepWindowOf(held.view);
        RoundedFrom.reset();
    }
    ApplyInViewPrecision([&](auto& view) {
        geometry::ResizeView(view, Image1->Width(), Image1->Height());
        return true;
    });
    ShowHistory();
    RestartDrawing();
}

void TForm1::Back1Click() {
    if (History.CanGoBack()) ReturnTo(History.Back(Held()));
}

void TForm1::Forward1Click() {
    if (History.CanGoForward()) ReturnTo(History.Forward(Held()));
}

// Ends a rubber-band drag, as Init does: the band belonged to the picture being left.
void TForm1::Image1MouseWheel(int X, int Y, int notches) {
    Dragging = false;
    BandShown = false;
    ChangeView([&](auto& view) {
        for (int n = notches; n != 0; n += n > 0 ? -1 : 1) {
            if (n > 0) {
                geometry::ZoomInAbout(view, Image1->Width(), Image1->Height(), X, Y);
            } else {
                geometry::ZoomOutAbout(view, Image1->Width(), Image1->Height(), X, Y);
            }
        }
        return true;
    });
}

void TForm1::Image1MouseDown(MouseButton, ShiftState, int X, int Y) {
    Dragging = true;
    BandShown = false;
    DragX = X;
    DragY = Y;
}

// Erases the band last drawn and draws the aspect-locked band towards the pointer.
void TForm1::Image1MouseMove(ShiftState, int X, int Y) {
    if (!Dragging) return;
    Canvas& canvas = Image1->GetCanvas();
    if (BandShown) canvas.InvertOutline(DragX, DragY, BandX, BandY);
    const PixelPoint corner = BandCorner({DragX, DragY}, {X, Y}, Image1->Width(), Image1->Height());
    canvas.InvertOutline(DragX, DragY, corner.x, corner.y);
    BandShown = true;
    BandX = corner.x;
    BandY = corner.y;
    Image1->update();
}

// Zooms to the selection unless the release shares the press column or row.
void TForm1::Image1MouseUp(MouseButton, ShiftState, int X, int Y) {
    if (!Dragging) return;
    Dragging = false;
    ChangeView([&](auto& view) {
        return geometry::ZoomToSelection(view, {DragX, DragY}, {X, Y}, Image1->Width(), Image1->Height());
    });
}

void TForm1::PointInput1Click() {
    TForm4 dialog(this);
    dialog.exec();
}
