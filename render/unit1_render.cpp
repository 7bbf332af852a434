// The main window's renderer: one row per tick of Timer1, and the position display.
#include <QFont>

#include "app/unit1.h"
#include "numbers/deep_text.h"
#include "numbers/locale_settings.h"
#include "platform/screen.h"
#include "numbers/number_text.h"

namespace {
QString NumberText(Extended value, int significant) {
    return QString::fromStdString(FloatToText(value, DecimalSeparator(), significant));
}
// A deep view's number in the same format, also beyond the range of 80 bits.
QString NumberText(const BigFloat& value, int significant) {
    return QString::fromStdString(DeepShownText(value, DecimalSeparator(), significant));
}

// The label shows its name and the number with the display's 15 significant digits, as it
// always has. Fitted (a deep view's numbers, beyond what 80 bits resolve), it shows them
// whole within the label panel: with 15 digits where they fit, else with as many as fit, the
// exponent always whole ("E-301" takes room); where not even one digit fits, in a font as
// much smaller as it needs.
template <class Number>
void ShowWhole(Label* label, const QString& name, const Number& value, bool fitted) {
    label->setFont(QFont());  // the window's own, unless the last number needed a smaller one
    const int room = label->parentWidget()->width() - label->x();
    for (int significant = kShownDigits; significant >= 1; --significant) {
        label->SetCaption(name + NumberText(value, significant));
        if (!fitted || label->width() <= room) return;
    }
    QFont smaller = label->font();
    while (label->width() > room && smaller.pixelSize() > 1) {
        smaller.setPixelSize(smaller.pixelSize() - 1);
        label->setFont(smaller);
        label->adjustSize();
    }
}

template <class Window>
void ShowPosOf(const Window& view, Label* left, Label* range, Label* top, bool fitted) {
    ShowWhole(left, QStringLiteral("CX1:"), view.Cx1, fitted);
    ShowWhole(range, QStringLiteral("X-Range:"), view.Cx2 - view.Cx1, fitted);
    ShowWhole(top, QStringLiteral("CY1:"), view.Cy1, fitted);
}
}  // namespace

// One row of the current pass, or the end of a pass, or the end of the drawing.
void TForm1::Timer1Timer() {
    Screen::SetControlCursor(Image1, kBusyCursor);
    // Until the first palette exists there are no colours to paint with: wait for it.
    if (Pal == nullptr) return;
    SelectPalette(Image1->GetCanvas(), Pal, false);
    RealizePalette(Image1->GetCanvas());
    // In Auto, the view's limit is chosen on a worker before its first row.
    if (AutoLimit && !TakeAutoLimit()) {
        if (const std::optional<std::string> failure = Ahead->TakeDeepFailure()) DeepPictureFailed(*failure);
        return;
    }

    const TickOutcome outcome = RenderTick(*this, Image1->Width(), Image1->Height(), *this,
                                           TickRows ? *TickRows : *Ahead);
    if (outcome == TickOutcome::DrawingComplete) {
        Ahead->Discard();
        Timer1->SetEnabled(false);
        if (!Seeker->Seeking()) Screen::SetControlCursor(Image1, kPlainCursor);  // else when it ends
    }
    if (outcome == TickOutcome::RowComputed) {
        NoteDrawnView();
        Image1->update(0, ScanY, Image1->Width(), Step);
    }
    if (outcome == TickOutcome::RowNotReady) {
        if (const std::optional<std::string> failure = Ahead->TakeDeepFailure()) DeepPictureFailed(*failure);
    }
}

// Paints the block of the scan point: one pixel, or a Step x Step square clipped by the edges.
void TForm1::SetCol(ColourValue colour) {
    Canvas& canvas = Image1->GetCanvas();
    if (Step == 1) {
        canvas.SetPixel(ScanX, ScanY, colour);
        return;
    }
    canvas.FillBlock(ScanX, ScanY, Step, colour);
}

// Restarts the current pass from its top row (the block size stays). A deep picture that
// could not be made (its memory lacked) is tried again: else the drawing would wait for it for ever.
void TForm1::Start1Click() {
    Timer1->SetEnabled(true);
    ToTopOfPass(*this);
    Ahead->Discard();
    Ahead->RetryFailures();
}

// Nothing is drawn or computed after it, a reference orbit included. The pointer stays as it
// is, in either mode: the busy one until a later drawing is complete.
void TForm1::Stop1Click() {
    Timer1->SetEnabled(false);
    Ahead->Stop();  // no drawing, no work
}

// The view's left edge, real range and top edge under the picture.
// In deep zoom, the deep view's, its range computed in the view's precision, each shown
// whole where 80 bits do not resolve the view.
void TForm1::ShowPos() {
    if (Deep) {
        ShowPosOf(*Deep, Label1, Label2, Label3, !ExtendedResolves(*Deep));
    } else {
        ShowPosOf(static_cast<const ViewWindow&>(*this), Label1, Label2, Label3, false);
    }
}
