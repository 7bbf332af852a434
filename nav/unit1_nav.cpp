// The main window's navigation: zoom, pan, reset, rubber-band zoom and point input.
#include "app/unit1.h"
#include "nav/band.h"
#include "nav/unit4.h"
#include "nav/zoom.h"

void TForm1::RestartDrawing() {
    ResetScan();
    Ahead->Discard();  // the rows ahead were of the old view
    Timer1->SetEnabled(true);
    ShowPos();
}

void TForm1::EndViewChange(const ViewWindow& left) {
    History.Leave(left, *this);
    ShowHistory();
    RestartDrawing();
}

void TForm1::ShowHistory() {
    Back1->SetEnabled(History.CanGoBack());
    Forward1->SetEnabled(History.CanGoForward());
}

// Zoom in by two about the centre; restarts the drawing.
void TForm1::Kakudai() {
    const ViewWindow left = *this;
    ZoomInView(*this, Image1->Width(), Image1->Height());
    EndViewChange(left);
}

// Zoom out by two about the centre; restarts the drawing.
void TForm1::shukusho() {
    const ViewWindow left = *this;
    ZoomOutView(*this, Image1->Width(), Image1->Height());
    EndViewChange(left);
}

void TForm1::Migi() {
    const ViewWindow left = *this;
    PanHorizontally(*this, Image1->Width(), +1);
    EndViewChange(left);
}

void TForm1::Hidari() {
    const ViewWindow left = *this;
    PanHorizontally(*this, Image1->Width(), -1);
    EndViewChange(left);
}

void TForm1::Ue() {
    const ViewWindow left = *this;
    PanVertically(*this, Image1->Width(), Image1->Height(), -1);
    EndViewChange(left);
}

void TForm1::Shita() {
    const ViewWindow left = *this;
    PanVertically(*this, Image1->Width(), Image1->Height(), +1);
    EndViewChange(left);
}

// Back to the default view; ends a rubber-band drag without erasing its band.
void TForm1::Init1Click() {
    Dragging = false;
    BandShown = false;
    const ViewWindow left = *this;
    SetDefaultView(*this, Image1->Width());
    EndViewChange(left);
}

// A view of the history at the picture's present size: its left, top and right edges, as a
// resize keeps them.
void TForm1::ReturnTo(const ViewWindow& view) {
    static_cast<ViewWindow&>(*this) = view;
    ResizeView(*this, Image1->Width(), Image1->Height());
    ShowHistory();
    RestartDrawing();
}

void TForm1::Back1Click() {
    if (History.CanGoBack()) ReturnTo(History.Back(*this));
}

void TForm1::Forward1Click() {
    if (History.CanGoForward()) ReturnTo(History.Forward(*this));
}

// Ends a rubber-band drag, as Init does: the band belonged to the picture being left.
void TForm1::Image1MouseWheel(int X, int Y, int notches) {
    Dragging = false;
    BandShown = false;
    const ViewWindow left = *this;
    for (int n = notches; n != 0; n += n > 0 ? -1 : 1) {
        if (n > 0) {
            ZoomInAbout(*this, Image1->Width(), Image1->Height(), X, Y);
        } else {
            ZoomOutAbout(*this, Image1->Width(), Image1->Height(), X, Y);
        }
    }
    EndViewChange(left);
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
    const ViewWindow left = *this;
    if (!ZoomToSelection(*this, {DragX, DragY}, {X, Y}, Image1->Width(), Image1->Height())) return;
    EndViewChange(left);
}

void TForm1::PointInput1Click() {
    TForm4 dialog(this);
    dialog.exec();
}
