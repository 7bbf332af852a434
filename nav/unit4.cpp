#include "nav/unit4.h"

#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <limits>

#include "app/unit1.h"
#include "numbers/deep_text.h"
#include "nav/point_input.h"
#include "platform/error_box.h"
#include "platform/fonts.h"
#include "numbers/locale_settings.h"
#include "numbers/number_text.h"

namespace {

QLineEdit* MakeEdit(QWidget* parent, int top) {
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(48, top, 273, 20);
    edit->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);  // input method closed
    // The whole of a pasted text is read, however long: the conversion takes any length.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

// At least the given width, wider where the font needs it to show the caption whole; the
// boxes start at 48, which leaves room.
QLabel* MakeLabel(QWidget* parent, const QString& caption, int top, int width) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(8, top, std::max(width, label->fontMetrics().horizontalAdvance(caption)), 12);
    return label;
}

QString NumberText(Extended value) {
    return QString::fromStdString(FloatToText(value, DecimalSeparator()));
}
// A deep view's number with every digit it holds, so that the text reads back to it.
QString NumberText(const BigFloat& value) {
    return QString::fromStdString(DeepFullText(value, DecimalSeparator()));
}

template <class Window>
void ShowView(const Window& view, QLineEdit* left, QLineEdit* top, QLineEdit* range) {
    left->setText(NumberText(view.Cx1));
    top->setText(NumberText(view.Cy1));
    range->setText(NumberText(view.Cx2 - view.Cx1));
}

}  // namespace

TForm4::TForm4(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Point Input"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(GothicFont(12));
    setFixedSize(331, 116);

    Label1 = MakeLabel(this, QStringLiteral("X"), 8, 7);
    Label2 = MakeLabel(this, QStringLiteral("Y"), 32, 7);
    Label3 = MakeLabel(this, QStringLiteral("Range"), 56, 32);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(272, 88, 49, 17);
    Button1->setDefault(true);  // Enter in any box presses OK
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setGeometry(216, 88, 49, 17);
    Button2->setAutoDefault(true);  // Enter on a focused Cancel presses Cancel
    Edit1 = MakeEdit(this, 8);
    Edit2 = MakeEdit(this, 32);
    Edit3 = MakeEdit(this, 56);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);

    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
    Edit1->setFocus();
}

// The boxes start from the current view, in the position display's number text; in deep
// zoom with all the digits of the deep view.
void TForm4::FormCreate() {
    if (Form1->Deep) {
        ShowView(*Form1->Deep, Edit1, Edit2, Edit3);
    } else {
        ShowView(static_cast<const ViewWindow&>(*Form1), Edit1, Edit2, Edit3);
    }
}

// Takes the typed view, restarts the drawing and closes; a refused text leaves all as it was.
void TForm4::Button1Click() {
    const PointTexts texts{Edit1->text().toStdString(), Edit2->text().toStdString(),
                           Edit3->text().toStdString()};
    const int32_t width = Form1->Image1->Width();
    const int32_t height = Form1->Image1->Height();
    Form1->ChangeView([&](auto& view) {
        geometry::ApplyPointInput(view, texts, width, height, DecimalSeparator());
        return true;
    });
    close();
}

// Centred on the screen, not on the main window.
void TForm4::showEvent(QShowEvent* event) {
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

// Esc does nothing here: only Cancel and the close box cancel.
void TForm4::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
