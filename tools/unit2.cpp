#include "tools/unit2.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QBitmap>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

#include "app/unit1.h"
#include "colour/settings_table.h"
#include "platform/error_box.h"
#include "platform/fonts.h"

TForm2* Form2 = nullptr;

namespace {

// The normal (left) half of a two-image glyph, with the bottom-left pixel's colour clear.
QIcon GlyphIcon(const QString& resource) {
    const QImage glyph = QImage(resource).convertToFormat(QImage::Format_ARGB32);
    if (glyph.isNull()) return {};
    QImage normal = glyph.copy(0, 0, glyph.width() / 2, glyph.height());
    const QRgb transparent = glyph.pixel(0, glyph.height() - 1);
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            if (normal.pixel(x, y) == transparent) normal.setPixel(x, y, qRgba(0, 0, 0, 0));
    return QIcon(QPixmap::fromImage(normal));
}

// A list of one setting's choices, the first one selected.
void FillList(QComboBox* list, const SettingChoices& choices) {
    for (int i = 0; i < choices.Count(); ++i) list->addItem(QString::fromStdString(choices.Label(i)));
    list->setCurrentIndex(0);
}

// The room a closed list has for its text: its width less the frame and the arrow, as the
// style draws them.
int ClosedListTextRoom(const QComboBox* list) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    return list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list).width();
}

template <typename Handler>
void OnClick(QAbstractButton* button, Handler handler) {
    QObject::connect(button, &QAbstractButton::clicked, button, [handler] { RunHandler(handler); });
}

}  // namespace

SpeedButton::SpeedButton(QWidget* parent, const QString& glyphResource, const QString& hint,
                         int left, int top)
    : QToolButton(parent) {
    setGeometry(left, top, 24, 24);
    setIcon(GlyphIcon(glyphResource));
    setIconSize(QSize(16, 16));
    setToolTip(hint);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(false);
}

void SpeedButton::mousePressEvent(QMouseEvent* event) {
    Mouse.Press(event);
    QToolButton::mousePressEvent(event);
}

SettingList::SettingList(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

void SettingList::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Tool) {
    Form2 = this;
    setWindowTitle(QStringLiteral("Tool"));
    // A small caption bar and no border icons at all; above the other windows.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);
    setFont(GothicFont(12));
    setFixedSize(104, 236);

    SpeedButton1 = new SpeedButton(this, QStringLiteral(":/resources/glyph_ZOOM.bmp"),
                                   QStringLiteral("左クリック＝拡大、右クリック＝縮小"), 32, 32);
    SpeedButton3 = new SpeedButton(this, QStringLiteral(":/resources/glyph_UP.bmp"),
                                   QStringLiteral("上へ移動"), 32, 8);
    SpeedButton4 = new SpeedButton(this, QStringLiteral(":/resources/glyph_LEFT.bmp"),
                                   QStringLiteral("左へ移動"), 8, 32);
    SpeedButton5 = new SpeedButton(this, QStringLiteral(":/resources/glyph_RIGHT.bmp"),
                                   QStringLiteral("右へ移動"), 56, 32);
    SpeedButton6 = new SpeedButton(this, QStringLiteral(":/resources/glyph_DOWN.bmp"),
                                   QStringLiteral("下へ移動"), 32, 56);
    ComboBox1 = MakeList(129, QStringLiteral("計算精度"));
    ComboBox2 = MakeList(153, QStringLiteral("カラーパターン"));
    ComboBox3 = MakeList(177, QStringLiteral("カラー間引き"));
    SpeedButton7 = new SpeedButton(this, QStringLiteral(":/resources/glyph_SAVE.bmp"),
                                   QStringLiteral("ＢＭＰファイルに保存"), 40, 96);
    SpeedButton8 = new SpeedButton(this, QStringLiteral(":/resources/glyph_COPY.bmp"),
                                   QStringLiteral("クリップボードにコピー"), 64, 96);
    CheckBox1 = new QCheckBox(QStringLiteral("Interless"), this);
    CheckBox1->setGeometry(9, 209, 79, 19);
    CheckBox1->setToolTip(QStringLiteral("Interless/Non Interless"));
    SpeedButton2 = new SpeedButton(this, QStringLiteral(":/resources/glyph_REDRAW.bmp"),
                                   QStringLiteral("リドロー"), 8, 96);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, ComboBox3);
    setTabOrder(ComboBox3, CheckBox1);

    SpeedButton1->Mouse.OnMouseDown = [this](MouseButton b, ShiftState s, int x, int y) {
        SpeedButton1MouseDown(b, s, x, y);
    };
    OnClick(SpeedButton3, [this] { SpeedButton3Click(); });
    OnClick(SpeedButton6, [this] { SpeedButton6Click(); });
    OnClick(SpeedButton4, [this] { SpeedButton4Click(); });
    OnClick(SpeedButton5, [this] { SpeedButton5Click(); });
    OnClick(SpeedButton2, [this] { SpeedButton2Click(); });
    OnClick(SpeedButton7, [this] { SpeedButton7Click(); });
    OnClick(SpeedButton8, [this] { SpeedButton8Click(); });
    OnClick(CheckBox1, [this] { CheckBox1Click(); });
    // Only the user's choice raises the change handlers; a selection by the program does not.
    connect(ComboBox1, &QComboBox::currentTextChanged, this, [this] { FitIterationText(); });
    connect(ComboBox1, &QComboBox::activated, this, [this] { RunHandler([this] { ComboBox1Change(); }); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { RunHandler([this] { ComboBox2Change(); }); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { RunHandler([this] { ComboBox3Change(); }); });

    RunHandler([this] { FormCreate(); });
    qApp->installEventFilter(this);
    show();
}

TForm2::~TForm2() {
    if (Form2 == this) Form2 = nullptr;
}

// A modal box or dialog is shown where the toolkit put it (centred on the window it belongs
// to) unless this window would hide part of it: then beside this window, or below it, where
// it fits on the screen; where it fits neither, this window steps aside until it is closed.
// A dialog centres itself while it handles its show event, before it is mapped: the event is
// handed to it first, so that it is placed before it is seen.
bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return QWidget::eventFilter(watched, event);
    auto* window = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show && !placing_ && window != this && window->isWindow() &&
        window->isModal() && isVisible()) {
        placing_ = true;
        QCoreApplication::sendEvent(window, event);
        placing_ = false;
        if (!MoveClear(window)) StepAsideFor(window);
        return true;  // handled: a second show event would centre it again
    }
    if (event->type() == QEvent::Hide && window == steppedAsideFor_) ComeBack();
    return QWidget::eventFilter(watched, event);
}

bool TForm2::MoveClear(QWidget* window) const {
    constexpr int kMargin = 8;  // a window manager's frame is not known before the mapping
    const QRect tool = frameGeometry().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const QRect shown = window->frameGeometry();
    if (!shown.intersects(tool)) return true;
    const QScreen* screen = this->screen();
    if (screen == nullptr) return false;
    const QRect room = screen->availableGeometry();
    const QPoint beside(tool.right() + 1, std::max(shown.top(), room.top()));
    const QPoint below(std::max(shown.left(), room.left()), tool.bottom() + 1);
    for (const QPoint& corner : {beside, below}) {
        if (room.contains(QRect(corner, shown.size()))) {
            window->move(window->pos() + (corner - shown.topLeft()));
            return true;
        }
    }
    return false;
}

void TForm2::StepAsideFor(QWidget* window) {
    steppedAside_ = true;
    steppedAsideFor_ = window;
    connect(window, &QObject::destroyed, this, [this] { ComeBack(); });
    hide();
}

void TForm2::ComeBack() {
    if (!steppedAside_) return;
    steppedAside_ = false;
    steppedAsideFor_ = nullptr;
    show();
}

QComboBox* TForm2::MakeList(int top, const QString& hint) {
    auto* list = new SettingList(this);
    list->setEditable(false);  // a choice from the items only
    list->setGeometry(7, top, 81, 20);
    list->setToolTip(hint);
    return list;
}

void TForm2::FormCreate() {
    move(20, 20);
    FillList(ComboBox1, kIterationChoices);
    FillList(ComboBox2, kPatternChoices);
    FillList(ComboBox3, kThinChoices);
}

// Left button zooms in, right zooms out, on the press.
void TForm2::SpeedButton1MouseDown(MouseButton button, ShiftState, int, int) {
    if (button == MouseButton::Left) Form1->Kakudai();
    if (button == MouseButton::Right) Form1->shukusho();
}

void TForm2::SpeedButton3Click() { Form1->Ue(); }
void TForm2::SpeedButton6Click() { Form1->Shita(); }
void TForm2::SpeedButton4Click() { Form1->Hidari(); }
void TForm2::SpeedButton5Click() { Form1->Migi(); }
void TForm2::SpeedButton2Click() { Form1->Start1Click(); }
void TForm2::SpeedButton7Click() { Form1->SaveFile(); }
void TForm2::SpeedButton8Click() { Form1->Copy(); }
void TForm2::ComboBox1Change() { Form1->SeidoSet(ComboBox1->currentIndex()); }
void TForm2::ComboBox2Change() { Form1->ColSet(ComboBox2->currentIndex()); }
void TForm2::ComboBox3Change() { Form1->ThinSet(ComboBox3->currentIndex()); }

void TForm2::FitIterationList(bool deep) {
    deepIterationList_ = deep;
    ComboBox1->setFont(font());  // the width for the window's own font
    const int normal = ComboBox2->width();
    const int room = width() - ComboBox1->x() - 1;
    const int wanted = deep ? std::min(std::max(normal, ComboBox1->sizeHint().width()), room) : normal;
    ComboBox1->resize(wanted, ComboBox1->height());
    FitIterationText();
}

// "Auto (16777216)" is wider than the window has room for: the closed list shows it whole in
// a font as much smaller as it needs (as the position lines do their numbers); the open list
// keeps the window's font. Normal mode's choices always fit.
void TForm2::FitIterationText() {
    QFont fitted = font();
    if (deepIterationList_) {
        const QString text = ComboBox1->currentText();
        const int room = ClosedListTextRoom(ComboBox1);
        while (QFontMetrics(fitted).horizontalAdvance(text) > room && fitted.pixelSize() > 1)
            fitted.setPixelSize(fitted.pixelSize() - 1);
    }
    if (ComboBox1->font() != fitted) ComboBox1->setFont(fitted);
    ComboBox1->view()->setFont(font());
}

// Switches interlaced drawing on or off and puts the scan back to the first pass; the
// renderer is neither started nor stopped.
void TForm2::CheckBox1Click() {
    Form1->FirstStep = CheckBox1->isChecked() ? kInterlacedStep : 1;
    Form1->ResetScan();
    Form1->Ahead->Discard();  // the rows ahead were of the old pass
}
