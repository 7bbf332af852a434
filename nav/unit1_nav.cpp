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

// Zoom in by two about the centre; restarts the drawing.
void TForm1::Kakudai() {
    ZoomInView(*this, Image1->Width(), Image1->Height());
    RestartDrawing();
}

// Zoom out by two about the centre; restarts the drawing.
void TForm1::shukusho() {
    ZoomOutView(*this, Image1->Width(), Image1->Height());
    RestartDrawing();
}

void TForm1::Migi() {
    PanHorizontally(*this, Image1->Width(), +1);
    RestartDrawing();
}

void TForm1::Hidari() {
    PanHorizontally(*this, Image1->Width(), -1);
    RestartDrawing();
}

void TForm1::Ue() {
    PanVertically(*this, Image1->Width(), Image1->Height(), -1);
    RestartDrawing();
}

void TForm1::Shita() {
    PanVertically(*this, Image1->Width(), Image1->Height(), +1);
    RestartDrawing();
}

// Back to the default view; ends a rubber-band drag without erasing its band.
void TForm1::Init1Click() {
    Dragging = false;
    BandShown = false;
    SetDefaultView(*this, Image1->Width());
    RestartDrawing();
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
    if (!ZoomToSelection(*this, {DragX, DragY}, {X, Y}, Image1->Width(), Image1->Height())) return;
    RestartDrawing();
}

void TForm1::PointInput1Click() {
    TForm4 dialog(this);
    dialog.exec();
}
