// The main window's deep zoom: the view held in arbitrary precision, drawn by the 80-bit
// engine from its rounding while that resolves it, and from a deep picture beyond.
#include "app/unit1.h"
#include "platform/error_box.h"
#include "platform/screen.h"

void TForm1::TakeDeepView() {
    Seeker->Cancel();  // a minibrot sought in the view left is not wanted
    if (!Deep || ExtendedResolves(*Deep)) {
        if (DeepViewId != 0) Ahead->ClearDeepView();  // a reference computed for it stops
        DeepViewId = 0;
    } else {
        DeepViewId = ++LastDeepViewId;
        Ahead->SetDeepView(DeepViewId, DeepViewOf(*Deep));
    }
    TakeAutoView();
}

// Every view of deep zoom has its Auto limit, a shallow one too (probed as a deep view, drawn
// in 80 bits); a deep view's shares its id, so that the probe's reference serves its picture.
void TForm1::TakeAutoView() {
    if (!Deep || !AutoLimit) {
        if (AutoViewId != 0) Ahead->ClearAutoView();
        AutoViewId = 0;
        return;
    }
    AutoViewId = DeepViewId != 0 ? DeepViewId : ++LastDeepViewId;
    Ahead->SetAutoView(AutoViewId, DeepViewOf(*Deep));
}

void TForm1::DeepZoom1Click() { SetDeepZoom(!DeepZoom1->Checked()); }

// On, the view is kept exactly; off, it is rounded to 80 bits, and the deep view is kept
// until the view changes, to come back on again. Neither is a change of the view to go back
// from: Back and Forward work across it. The drawing starts again only where
// its rows come from elsewhere now, so that at a shallow view the picture stays as it is.
void TForm1::SetDeepZoom(bool on) {
    if (on == Deep.has_value()) return;
    const uint64_t drawnFrom = DeepViewId;
    if (on) {
        Deep = RoundedFrom ? std::move(*RoundedFrom) : DeepWindowOf(*this);
        RoundedFrom.reset();
    } else {
        static_cast<ViewWindow&>(*this) = RoundedWindow(*Deep);
        RoundedFrom = std::move(Deep);
        Deep.reset();
    }
    DeepZoom1->SetChecked(on);
    ToMinibrot1->SetEnabled(on);
    ShowIterationChoices();
    TakeDeepView();
    if (drawnFrom != 0 || DeepViewId != 0) {
        RestartDrawing();
    } else {
        ShowPos();
    }
}

void TForm1::StartDeepAt(const DeepWindow& view, const RenderSettings& settings) {
    SetDeepZoom(true);
    Deep = view;
    StartAt(RoundedWindow(view), settings);
    TakeDeepView();
    ResetScan();
}

void TForm1::StartFrom(const StartView& start, bool deep) {
    if (start.deep) {
        StartDeepAt(*start.deep, start.settings);
    } else if (deep) {
        StartDeepAt(DeepWindowOf(start.view), start.settings);
    } else {
        StartAt(start.view, start.settings);
    }
}

void TForm1::NoteDrawnView() {
    // A deep view has an id of its own; a view 80 bits resolve is told by its edges.
    const bool noted = Drawn && Drawn->maxCount == MaxCount && Drawn->deepViewId == DeepViewId &&
                       (DeepViewId != 0 || ShowSame(Drawn->view.view, static_cast<const ViewWindow&>(*this)));
    if (!noted) Drawn = DrawnView{Held(), MaxCount, DeepViewId};
}

// As after a change that is refused: the view and limit of the rows painted last come back,
// and the view that could not be drawn is none to go back to. Before any row there is none,
// and the drawing only stops.
void TForm1::DeepPictureFailed(const std::string& reason) {
    Timer1->SetEnabled(false);
    Ahead->Stop();
    Screen::SetControlCursor(Image1, kPlainCursor);
    QString text = QString::fromStdString(reason);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    ShowErrorBox(text);
    if (!Drawn) return;
    const DrawnView drawn = *Drawn;
    History.Withdraw(drawn.view);
    if (!AutoLimit) SetIterationLimit(drawn.maxCount);  // Auto chooses the limit of the view again
    ReturnTo(drawn.view);
}
