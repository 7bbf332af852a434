// The point input dialog on a real main window.
#include <gtest/gtest.h>

#include <QTest>
#include <QScreen>
#include <QTimer>

#include "form_fixture.h"
#include "nav/unit4.h"
#include "platform/error_box.h"
#include "numbers/locale_settings.h"

namespace {

// Drives the point input dialog against the fixture's main window: each test builds a TForm4 on
// the form, fills its three boxes, presses a button or key, then reads the view back from the
// form. The boxes hold the left edge, the top edge and the width of the view. An accepted input
// moves the form's view, while a refused or cancelled one must leave it alone. Error messages land
// in a list that the tests inspect.
class PointInput : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        StartRenderer();
        hooks.RecordErrors(shown);
    }
    void TearDown() override {
        // The separator is set through a free function and outlives the fixture, so a test that
        // chose "," would otherwise change how later tests read "0.5".
        SetDecimalSeparator(".");
        FormTest::TearDown();
    }

    // Replaces the prefilled texts. They are decoded as UTF-8 because some tests pass non-ASCII
    // digits or separators.
    void Type(TForm4& dialog, const char* left, const char* top, const char* width) {
        dialog.Edit1->setText(QString::fromUtf8(left));
        dialog.Edit2->setText(QString::fromUtf8(top));
        dialog.Edit3->setText(QString::fromUtf8(width));
    }

    // Filled by the hook registered in SetUp, one entry per error shown, oldest first.
    std::vector<QString> shown;
};

TEST_F(PointInput, LayoutAndPrefill) {
    TForm4 dialog(form.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Point Input"));
    EXPECT_EQ(dialog.size(), QSize(331, 116));
    EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("-2"));
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("-1.5"));
    EXPECT_EQ(dialog.Edit3->text(), QStringLiteral("3"));
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.Button2->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(dialog.Button1->isDefault());
    EXPECT_EQ(dialog.Edit1->geometry(), QRect(48, 8, 273, 20));
    EXPECT_EQ(dialog.Button1->geometry(), QRect(272, 88, 49, 17));
    EXPECT_EQ(dialog.Label3->text(), QStringLiteral("Range"));

    dialog.show();
    // Lets the pending show events run, so that focus and frame geometry are settled before they
    // are read.
    QApplication::processEvents();
    EXPECT_EQ(dialog.focusWidget(), dialog.Edit1);
    const QRect screen = dialog.screen()->availableGeometry();
    // Centred on the screen, up to the frame's few pixels.
    EXPECT_LE((dialog.frameGeometry().center() - screen.center()).manhattanLength(), 4);
    // Tells centring on the screen from centring over the parent window, which must itself lie off
    // the screen's centre for this to hold.
    EXPECT_GT((dialog.frameGeometry().center() - form->frameGeometry().center()).manhattanLength(), 40);
}

TEST_F(PointInput, PrefillUsesTheLocalesSeparator) {
    SetDecimalSeparator(",");
    TForm4 dialog(form.get());
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("-1,5"));
    EXPECT_EQ(dialog.Edit3->text(), QStringLiteral("3"));
    Type(dialog, "0", "-0,25", "1,5");
    dialog.show();
    dialog.Button1Click();
    // 0.25 is an exact binary fraction, so the parsed value can be compared without a tolerance.
    EXPECT_EQ(form->Cy1, -0.25L);
    EXPECT_EQ(form->Label3->Caption(), QStringLiteral("CY1:-0,25"));
}

// A decimal point of two bytes (ps_AF's U+066B) is shown and read whole.
TEST_F(PointInput, ASeparatorOfMoreThanOneByte) {
    SetDecimalSeparator("\u066b");
    TForm4 dialog(form.get());
    EXPECT_EQ(dialog.Edit2->text(), QStringLiteral("-1\u066b5"));
    Type(dialog, "0", "-0\u066b25", "1\u066b5");
    dialog.show();
    dialog.Button1Click();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(form->Cy1, -0.25L);
    EXPECT_EQ(form->Label3->Caption(), QStringLiteral("CY1:-0\u066b25"));
}

// The label fits its caption in the font in use; the boxes stay where they are.
TEST_F(PointInput, RangeIsShownWhole) {
    TForm4 dialog(form.get());
    EXPECT_GE(dialog.Label3->width(), dialog.Label3->fontMetrics().horizontalAdvance(dialog.Label3->text()));
    EXPECT_LE(dialog.Label3->geometry().right(), dialog.Edit3->x());
    EXPECT_EQ(dialog.Edit3->geometry(), QRect(48, 56, 273, 20));
}

// A pasted text is read whole, however long: 33,000 zeros before a 5 are 5, not 0.
TEST_F(PointInput, ALongTextIsNotCut) {
    TForm4 dialog(form.get());
    const QString five = QString(33000, QLatin1Char('0')) + QStringLiteral("5");
    dialog.Edit1->setText(five);
    // QLineEdit holds 32767 characters by default and this text has 33001, so the box itself is
    // checked before the parsing.
    EXPECT_EQ(dialog.Edit1->text(), five);
    dialog.show();
    dialog.Button1Click();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(form->Cx1, 5.0L);
}

// Enter presses the focused button: Cancel cancels; in a box it is still OK.
TEST_F(PointInput, EnterOnAFocusedCancel) {
    TForm4 dialog(form.get());
    dialog.show();
    QApplication::processEvents();
    Type(dialog, "0", "-1", "0.5");
    dialog.Button2->setFocus();
    // OK is the dialog's default button, yet the focused Cancel must take the key.
    QTest::keyClick(dialog.Button2, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(form->Cx1, -2.0L);
}

TEST_F(PointInput, OkSetsTheViewAndRestarts) {
    form->FirstStep = 32;
    form->ResetScan();
    // Puts a drawing under way, so the checks on Step and ScanY below concern a restart and not a
    // fresh form.
    for (int i = 0; i < 5; ++i) form->Timer1Timer();
    TForm4 dialog(form.get());
    dialog.show();
    Type(dialog, "0", "-1", "0.5");
    QTest::keyClick(dialog.Edit2, Qt::Key_Return);  // Enter in any box presses OK
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(form->Cx1, 0.0L);
    EXPECT_EQ(form->Cy1, -1.0L);
    // The third box is a width, not a right edge: 0 + 0.5 gives 0.5.
    EXPECT_EQ(form->Cx2, 0.5L);
    EXPECT_EQ(form->Dot, 0.5L / 200.0L);
    EXPECT_EQ(form->Step, 32);
    EXPECT_EQ(form->ScanY, 0);
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:0.5"));
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(TickToCompletion(), 407);
}

// A refused text in any box shows the error, leaves the dialog open with the texts as typed,
// and leaves view, scan state and labels as they were.
TEST_F(PointInput, ARefusedTextChangesNothing) {
    // Moves away from the default view first, so a refusal that fell back to the defaults would be
    // noticed.
    form->Kakudai();
    for (int i = 0; i < 3; ++i) form->Timer1Timer();
    const Extended cx1 = form->Cx1, cy1 = form->Cy1, cx2 = form->Cx2, dot = form->Dot;
    const int scanY = form->ScanY;
    const QString label = form->Label1->Caption();

    // One unreadable text per row, in the left, top, width and width box in turn. The view must
    // stay put even when the boxes before the bad one were readable.
    const char* texts[][3] = {{"1,5", "0", "1"}, {"0", "0x10", "1"}, {"0", "0", "１"},
                              {"0", "0", ""}};
    // Paired with texts by index.
    const char* messages[] = {"'1,5' は浮動小数点数ではありません.",
                              "'0x10' は浮動小数点数ではありません.",
                              "'１' は浮動小数点数ではありません.",
                              "'' は浮動小数点数ではありません."};
    for (size_t i = 0; i < std::size(texts); ++i) {
        TForm4 dialog(form.get());
        dialog.show();
        Type(dialog, texts[i][0], texts[i][1], texts[i][2]);
        dialog.Button1->click();
        // Errors pile up over the rounds, hence i + 1. It is an ASSERT because back() on an empty
        // vector is undefined.
        ASSERT_EQ(shown.size(), i + 1);
        EXPECT_EQ(shown.back(), QString::fromUtf8(messages[i]));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.Edit1->text(), QString::fromUtf8(texts[i][0]));
        EXPECT_EQ(form->Cx1, cx1);
        EXPECT_EQ(form->Cy1, cy1);
        EXPECT_EQ(form->Cx2, cx2);
        EXPECT_EQ(form->Dot, dot);
        EXPECT_EQ(form->ScanY, scanY);
        EXPECT_EQ(form->Label1->Caption(), label);
    }
}

TEST_F(PointInput, EscDoesNothingAndCancelChangesNothing) {
    TForm4 dialog(form.get());
    dialog.show();
    Type(dialog, "0", "0", "1");
    // QDialog by itself rejects on Escape, so staying visible is behaviour the dialog has to
    // provide.
    QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    dialog.Button2->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(form->Cx1, -2.0L);

    TForm4 closed(form.get());
    closed.show();
    Type(closed, "0", "0", "1");
    // Closing the window without a button must also discard the typed texts.
    closed.close();
    EXPECT_EQ(form->Cx1, -2.0L);
}

// The menu opens a new dialog modally, filled from the current view.
TEST_F(PointInput, MenuOpensTheDialogModally) {
    bool seen = false;
    // Queued before the trigger because a modal dialog keeps trigger() from returning. The lambda
    // runs inside the dialog's own event loop, and its click on OK ends that loop.
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = qobject_cast<TForm4*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen = true;
        EXPECT_EQ(dialog->Edit3->text(), QStringLiteral("3"));
        dialog->Edit3->setText(QStringLiteral("1.5"));
        dialog->Button1->click();
    });
    form->PointInput1->Action()->trigger();
    // A failed ASSERT in the lambda leaves only the lambda, so this flag proves that its checks
    // were reached.
    EXPECT_TRUE(seen);
    // Left edge -2 plus the typed width 1.5.
    EXPECT_EQ(form->Cx2, -0.5L);
}

}  // namespace
