/*
 * Builds the fixed-size About dialog in its constructor, placing each child widget by pixel
 * coordinates instead of a layout. The two file-local helpers supply labels and the bold italic
 * title fonts. One button accepts and so ends the dialog, while the other hands the home page to
 * the desktop and leaves the dialog open. The address shown in the label and the one opened come
 * from the same constant.
 */
#include "tools/unit3.h"

#include <QIcon>
#include <QKeyEvent>
#include <QUrl>

#include "platform/error_box.h"
#include "platform/fonts.h"
#include "platform/shell.h"

#ifndef MIROKAN_HOME_PAGE_URL
#define MIROKAN_HOME_PAGE_URL "https://mirokan.example/"
#endif
// A namespace-scope const has internal linkage by default; the extern declaration in the header
// makes this one visible to other sources.
const char* const HomePageUrl = MIROKAN_HOME_PAGE_URL;

namespace {

// The parent owns the label, and place is relative to that parent. An invalid colour or a null
// font leaves the inherited one; the font is copied, so a pointer to a local is enough.
QLabel* MakeLabel(QWidget* parent, const QString& text, QRect place, const QColor& colour = {},
                  const QFont* font = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    if (font != nullptr) label->setFont(*font);
    if (colour.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    return label;
}

// The heights passed match the label heights, 27 for the name and 20 for the version, so a larger
// font needs a taller rectangle.
QFont BoldItalic(int pixelHeight) {
    QFont font = GothicFont(pixelHeight, QStringLiteral("ＭＳ ゴシック"));
    font.setBold(true);
    font.setItalic(true);
    return font;
}

}  // namespace

TForm3::TForm3(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("About MIROKAN"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    setFont(GothicFont(12));
    setFixedSize(328, 226);
    // An explicit position also keeps QDialog from centring itself on its owner when shown.
    move(200, 98);

    Panel1 = new Panel(this, Bevel::Raised);
    Panel1->setGeometry(9, 9, 53, 53);
    Image1 = new QLabel(Panel1);
    Image1->setGeometry(9, 9, 36, 36);
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QIcon(QStringLiteral(":/resources/MAINICON.ico")).pixmap(32, 32));

    Panel2 = new Panel(this, Bevel::Lowered);
    Panel2->setGeometry(70, 9, 245, 53);
    Panel2->SetColour(Qt::black);
    const QFont title = GothicFont(12);
    Label3 = MakeLabel(Panel2, QStringLiteral("マンデルブロ集合　描画プログラム"), {20, 5, 176, 12},
                       Qt::yellow, &title);
    const QFont name = BoldItalic(27);
    Label4 = MakeLabel(Panel2, QStringLiteral("Mirokan"), {13, 19, 141, 27}, Qt::red, &name);
    const QFont version = BoldItalic(20);
    Label2 = MakeLabel(Panel2, QStringLiteral("Ver3.1"), {156, 24, 67, 20}, QColor(192, 192, 192),
                       &version);

    Label5 = MakeLabel(this, QStringLiteral("Mirokan Project"), {105, 70, 126, 13});
    Label6 = MakeLabel(this, QStringLiteral("ご意見・ご感想は"), {113, 87, 95, 12});
    Label7 = MakeLabel(this, QStringLiteral("ホームページのお問い合わせ窓口へ"), {79, 105, 198, 13});
    Label8 = MakeLabel(this, QString::fromUtf8(HomePageUrl), {52, 122, 261, 13});
    for (QLabel* line : {Label5, Label6, Label7, Label8}) line->setAlignment(Qt::AlignCenter);

    Button2 = new QPushButton(QStringLiteral("ブラウザでホームページを開く"), this);
    Button2->setGeometry(61, 140, 211, 27);
    Button2->setAutoDefault(true);  // Enter on the focused button opens the page
    Label1 = MakeLabel(this, QStringLiteral("Mandelbrot set explorer in 80-bit extended precision"),
                       {9, 175, 312, 13});
    Label1->setAlignment(Qt::AlignCenter);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(209, 192, 106, 27);
    Button1->setDefault(true);
    // Button2 was created first, so without this Tab would reach it before OK.
    setTabOrder(Button1, Button2);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, [this] { RunHandler([this] { Button2Click(); }); });
    Button1->setFocus();
}

// Opens the home page; the dialog stays open. Says so when there is no browser to start.
void TForm3::Button2Click() {
    // The callback captures nothing of the dialog, so it can still run after the dialog has
    // closed.
    ShellOpen(QUrl(QString::fromUtf8(HomePageUrl)),
              [] { ShowErrorBox(QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞを開くﾌﾞﾗｳｻﾞを起動できません")); });
}

// Esc does nothing here: OK and the close box close the dialog.
void TForm3::keyPressEvent(QKeyEvent* event) {
    // QDialog's own handler would reject the dialog on Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Enter must get through to QDialog, which clicks the default button.
    QDialog::keyPressEvent(event);
}
