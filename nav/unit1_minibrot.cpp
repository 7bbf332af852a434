// The main window's To Minibrot: the view of the minibrot of the lowest period whose nucleus
// lies in the deep view, sought on a thread of its own while the window carries on.
#include <QMetaObject>
#include <QString>
#include <type_traits>

#include "app/unit1.h"
#include "platform/error_box.h"
#include "platform/screen.h"

namespace {

QString NoneInViewText(int32_t longest) {
    return QStringLiteral("No minibrot of period up to %1 has its nucleus in this view").arg(longest);
}

QString AlreadyThereText(int32_t period) {
    return QStringLiteral("This is the view of the minibrot of period %1 already; zoom towards a "
                          "feature beside it to go deeper")
        .arg(period);
}

}  // namespace

// The search runs with the view's iteration limit as the longest period: a minibrot of a
// longer one would not show at that limit. The found view keeps the limit.
void TForm1::ToMinibrot1Click() {
    if (!Deep) return;
    Screen::SetControlCursor(Image1, kBusyCursor);
    const HeldView searched = Held();
    Seeker->Seek(*Deep, Image1->Width(), Image1->Height(), MaxCount, [this, searched](const MinibrotSearch& result) {
        // On the search's thread: the window takes the result on its own.
        QMetaObject::invokeMethod(
            this, [this, searched, result] { RunHandler([&] { TakeMinibrot(searched, result); }); },
            Qt::QueuedConnection);
    });
}

void TForm1::TakeMinibrot(const HeldView& searched, const MinibrotSearch& result) {
    if (!ShowSame(searched, Held()) || !Deep) return;  // the view changed meanwhile
    if (!Timer1->Enabled()) Screen::SetControlCursor(Image1, kPlainCursor);
    if (!result.minibrot) {
        ShowErrorBox(NoneInViewText(MaxCount));
        return;
    }
    const DeepWindow target = MinibrotView(*result.minibrot, Image1->Width(), Image1->Height());
    if (IsViewOfMinibrot(*Deep, target)) {
        ShowErrorBox(AlreadyThereText(result.minibrot->period));
        return;
    }
    ChangeView([&](auto& view) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(view)>, DeepWindow>) {
            view = target;
            return true;
        } else {
            return false;  // only in deep zoom
        }
    });
}
