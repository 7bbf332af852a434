// Settings and the tool window on a real main window and tool window.
#include <gtest/gtest.h>

#include <QDialog>

#include <QSignalSpy>
#include <QTest>

#include <optional>

#include "colour/palette_tables.h"
#include "form_fixture.h"

namespace {

class Settings : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        StartRenderer();
    }

    MenuItem* Submenu(int group) const { return form->MainMenu1->Items(3)->Items(group); }

    // The one check mark of a submenu, -1 if there is none or more than one.
    int CheckedIndex(int group) const {
        int found = -1;
        for (int i = 0; i < Submenu(group)->Count(); ++i) {
            if (!Submenu(group)->Items(i)->Checked()) continue;
            if (found != -1) return -1;
            found = i;
        }
        return found;
    }

    QComboBox* List(int group) const {
        QComboBox* lists[] = {form2->ComboBox1, form2->ComboBox2, form2->ComboBox3};
        return lists[group];
    }

    // The user picks an item with the keyboard, as from the open list.
    void UserPicks(QComboBox* list, int index) {
        while (list->currentIndex() < index) QTest::keyClick(list, Qt::Key_Down);
        while (list->currentIndex() > index) QTest::keyClick(list, Qt::Key_Up);
    }
};

TEST_F(Settings, ToolWindowLayout) {
    EXPECT_EQ(form2->windowTitle(), QStringLiteral("Tool"));
    EXPECT_EQ(form2->size(), QSize(104, 236));
    EXPECT_EQ(form2->pos(), QPoint(20, 20));
    EXPECT_TRUE(form2->isVisible());
    EXPECT_TRUE(form2->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form2->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form2->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(form2->SpeedButton1->toolTip(), QStringLiteral("左クリック＝拡大、右クリック＝縮小"));
    EXPECT_EQ(form2->SpeedButton7->toolTip(), QStringLiteral("ＢＭＰファイルに保存"));
    EXPECT_EQ(form2->ComboBox2->toolTip(), QStringLiteral("カラーパターン"));
    EXPECT_EQ(form2->SpeedButton3->geometry(), QRect(32, 8, 24, 24));
    EXPECT_EQ(form2->SpeedButton2->geometry(), QRect(8, 96, 24, 24));
    EXPECT_EQ(form2->ComboBox3->geometry(), QRect(7, 177, 81, 20));
    EXPECT_EQ(form2->SpeedButton1->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(form2->SpeedButton1->icon().isNull());
    EXPECT_FALSE(form2->ComboBox1->isEditable());
    EXPECT_EQ(form2->ComboBox1->count(), 10);
    EXPECT_EQ(form2->ComboBox1->itemText(9), QStringLiteral("131072"));
    EXPECT_EQ(form2->ComboBox2->itemText(1), QStringLiteral("8色"));
    EXPECT_EQ(form2->ComboBox3->itemText(5), QStringLiteral("32"));
    for (int group = 0; group < 3; ++group) EXPECT_EQ(List(group)->currentIndex(), 0);
    EXPECT_EQ(form2->CheckBox1->text(), QStringLiteral("Interless"));
    EXPECT_FALSE(form2->CheckBox1->isChecked());
}

// A choice in the menu moves the list's selection without its change handler, and a choice
// in the list moves the check mark; both set the value.
TEST_F(Settings, MenuAndListsAgree) {
    QSignalSpy userChoices(form2->ComboBox1, &QComboBox::activated);
    Submenu(0)->Items(9)->Action()->trigger();  // "131072"
    EXPECT_EQ(form->MaxCount, 131072);
    EXPECT_EQ(CheckedIndex(0), 9);
    EXPECT_EQ(form2->ComboBox1->currentIndex(), 9);
    EXPECT_EQ(userChoices.count(), 0);

    UserPicks(form2->ComboBox1, 3);
    EXPECT_EQ(form->MaxCount, 2048);
    EXPECT_EQ(CheckedIndex(0), 3);

    Submenu(2)->Items(5)->Action()->trigger();  // "32"
    EXPECT_EQ(form->Thin, 32);
    EXPECT_EQ(form2->ComboBox3->currentIndex(), 5);
    UserPicks(form2->ComboBox3, 1);
    EXPECT_EQ(form->Thin, 2);
    EXPECT_EQ(CheckedIndex(2), 1);
}

// A wheel passing over a closed list changes no setting; the list turns
// with the wheel only once it has the keyboard focus, which the wheel does not give it.
TEST_F(Settings, TheWheelTurnsOnlyAFocusedList) {
    form2->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form2.get()));
    const auto wheel = [](QComboBox* list, int delta) {
        const QPointF at(list->width() / 2.0, list->height() / 2.0);
        QWheelEvent event(at, list->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &event);
    };
    for (int group = 0; group < 3; ++group) {
        QComboBox* list = List(group);
        SCOPED_TRACE(group);
        form2->CheckBox1->setFocus();
        ASSERT_FALSE(list->hasFocus());
        const RenderSettings before = *form;
        const int index = list->currentIndex();
        wheel(list, -120);
        wheel(list, 120);
        wheel(list, -120);
        EXPECT_FALSE(list->hasFocus());
        EXPECT_EQ(list->currentIndex(), index);
        EXPECT_EQ(static_cast<const RenderSettings&>(*form), before);

        list->setFocus();
        ASSERT_TRUE(list->hasFocus());
        wheel(list, -120);  // towards the next item
        EXPECT_EQ(list->currentIndex(), index + 1);
        EXPECT_EQ(CheckedIndex(group), index + 1);
        EXPECT_NE(static_cast<const RenderSettings&>(*form), before);
    }
}

TEST_F(Settings, ColourPatternRebuildsThePalette) {
    const int before = LivePaletteCount();
    form->Timer1Timer();
    UserPicks(form2->ComboBox2, 1);  // "8色"
    EXPECT_EQ(form->ColKind, 1);
    EXPECT_EQ(CheckedIndex(1), 1);
    ASSERT_NE(form->Pal, nullptr);
    EXPECT_EQ(form->Pal->Entries()[80], kEightColourTable[80]);
    for (int i = 0; i < 3; ++i) Submenu(1)->Items(1)->Action()->trigger();  // the same again
    EXPECT_EQ(LivePaletteCount(), before);
    Submenu(1)->Items(0)->Action()->trigger();
    EXPECT_EQ(form2->ComboBox2->currentIndex(), 0);
    EXPECT_EQ(form->Pal->Entries()[80], kFourColourTable[80]);
    EXPECT_EQ(LivePaletteCount(), before);
}

// A setting changed mid-drawing applies from the next computed pixel; what is drawn stays.
TEST_F(Settings, ChangesApplyToPixelsComputedAfterwards) {
    for (int i = 0; i < 50; ++i) form->Timer1Timer();
    const QImage top = form->Image1->Picture().copy(0, 0, 200, 50);
    const int scanY = form->ScanY;
    form->ThinSet(5);
    form->ColSet(1);
    form->SeidoSet(1);
    EXPECT_EQ(form->ScanY, scanY);  // nothing restarts
    EXPECT_TRUE(form->Timer1->Enabled());
    TickToCompletion();
    EXPECT_EQ(form->Image1->Picture().copy(0, 0, 200, 50), top);
    // Row 100, column 0 escapes at once: count 1 div 32 is entry 0 of the eight colours.
    const PaletteEntry& e = kEightColourTable[0];
    EXPECT_EQ(form->Image1->Picture().pixel(0, 100), qRgb(e.red, e.green, e.blue));
    EXPECT_EQ(form->Image1->Picture().pixel(0, 0), top.pixel(0, 0));
    EXPECT_NE(top.pixel(0, 0), qRgb(0, 0, 0));
}

// The interlace switch restarts at the top-left with the new first pass, without starting a
// stopped renderer.
TEST_F(Settings, InterlaceSwitch) {
    for (int i = 0; i < 30; ++i) form->Timer1Timer();
    form2->CheckBox1->click();
    EXPECT_EQ(form->FirstStep, 32);
    EXPECT_EQ(form->Step, 32);
    EXPECT_EQ(form->ScanX, 0);
    EXPECT_EQ(form->ScanY, 0);
    EXPECT_EQ(form->Px, form->Cx1);
    EXPECT_EQ(TickToCompletion(), 407);

    form->Kakudai();
    form->Stop1Click();
    form2->CheckBox1->click();
    EXPECT_FALSE(form2->CheckBox1->isChecked());
    EXPECT_EQ(form->FirstStep, 1);
    EXPECT_EQ(form->Step, 1);
    EXPECT_FALSE(form->Timer1->Enabled());
    form2->SpeedButton2->click();  // redraw
    EXPECT_EQ(TickToCompletion(), 202);
}

// Switched after 30 ticks of a plain drawing, the interlaced drawing gives the picture a
// fresh interlaced drawing of the same view gives (which repaints every pixel).
TEST_F(Settings, InterlaceSwitchMidDrawingGivesTheFreshPicture) {
    for (int i = 0; i < 30; ++i) form->Timer1Timer();
    form2->CheckBox1->click();
    TickToCompletion();
    const QImage switched = form->Image1->Picture().copy();
    form->Start1Click();  // after completion: all passes again from the first
    TickToCompletion();
    EXPECT_TRUE(form->Image1->Picture() == switched);
}

// Redraw restarts the current pass from its top row, not the first pass.
TEST_F(Settings, RedrawRestartsTheCurrentPass) {
    form2->CheckBox1->click();
    while (form->Step != 4 || form->ScanY < 20) form->Timer1Timer();
    form2->SpeedButton2->click();
    EXPECT_EQ(form->Step, 4);
    EXPECT_EQ(form->ScanY, 0);
    EXPECT_EQ(form->ScanX, 0);
}

TEST_F(Settings, ZoomAndPanButtons) {
    QTest::mouseClick(form2->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(form->Cx1, -1.25L);
    QTest::mouseClick(form2->SpeedButton1, Qt::RightButton);
    EXPECT_EQ(form->Cx1, -2.0L);
    QTest::mouseClick(form2->SpeedButton1, Qt::MiddleButton);
    EXPECT_EQ(form->Cx1, -2.0L);
    // A double click as X11 delivers it: press, release, double click, release. Each of the
    // two presses acts, on the zoom button with either button and on the pan buttons.
    const auto doubleClick = [](QWidget* button, Qt::MouseButton which) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool held = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), which,
                              held ? which : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(button, &event);
        }
    };
    doubleClick(form2->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(form->Cx1, -0.875L);
    form->Init1Click();
    doubleClick(form2->SpeedButton1, Qt::RightButton);
    EXPECT_EQ(form->Cx1, -6.5L);
    form->Init1Click();
    doubleClick(form2->SpeedButton5, Qt::LeftButton);
    EXPECT_EQ(form->Cx1, 1.0L);
    form->Init1Click();
    form2->SpeedButton5->click();
    EXPECT_EQ(form->Cx1, -0.5L);
    form2->SpeedButton4->click();
    EXPECT_EQ(form->Cx1, -2.0L);
    form2->SpeedButton6->click();
    EXPECT_EQ(form->Cy1, 0.0L);
    form2->SpeedButton3->click();
    EXPECT_EQ(form->Cy1, -1.5L);
}

// The main menu's shortcuts work while the tool window has the keyboard, not while a modal
// dialog is open.
TEST_F(Settings, MenuShortcutsFromTheToolWindow) {
    form2->show();
    form2->activateWindow();
    QApplication::processEvents();
    QTest::keyClick(form2->ComboBox1, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(form->Cx1, -1.25L);
    QTest::keyClick(form2.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form->Cx1, -2.0L);

    QDialog modal(form2.get());
    modal.setModal(true);
    modal.show();
    QApplication::processEvents();
    QTest::keyClick(&modal, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(form2.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(form->Cx1, -2.0L);
}

// Started from a view and settings given on the command line: the menu's marks, the tool
// window's lists and switch, and the labels show them.
TEST_F(Settings, StartsAtAGivenViewAndSettings) {
    ViewWindow view;
    view.Cx1 = -0.75L;
    view.Cy1 = -0.1L;
    view.Cx2 = -0.74L;
    view.Dot = PixelSize(view, 200);
    RenderSettings settings;
    settings.MaxCount = 4096;
    settings.ColKind = 1;
    settings.Thin = 8;
    settings.FirstStep = kInterlacedStep;
    form->StartAt(view, settings);
    EXPECT_EQ(form->Cx1, -0.75L);
    EXPECT_EQ(form->MaxCount, 4096);
    EXPECT_EQ(form->Thin, 8);
    EXPECT_EQ(form->FirstStep, kInterlacedStep);
    EXPECT_EQ(form2->ComboBox1->currentIndex(), 4);
    EXPECT_EQ(form2->ComboBox2->currentIndex(), 1);
    EXPECT_EQ(form2->ComboBox3->currentIndex(), 3);
    EXPECT_TRUE(form2->CheckBox1->isChecked());
    EXPECT_TRUE(form->NumofCalicurate1->Items(4)->Checked());
    EXPECT_FALSE(form->NumofCalicurate1->Items(0)->Checked());
    EXPECT_TRUE(form->Color->Items(1)->Checked());
    EXPECT_TRUE(form->ThinColor1->Items(3)->Checked());
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("CX1:-0.75"));
    StartRenderer();
    EXPECT_EQ(form->Step, kInterlacedStep);
    EXPECT_EQ(form->Cx1, -0.75L);
}

// A modal box or dialog that the tool window, which stays on top, would partly hide is shown
// beside it; one clear of it, and any window that is not modal, stay where they were put.
// One that fits nowhere beside has the tool window out of its way while it is shown.
TEST_F(Settings, ModalWindowsAreShownClearOfTheToolWindow) {
    form->move(form2->frameGeometry().right() + 6, form2->y());  // where the program puts it
    QApplication::processEvents();
    const QRect tool = form2->frameGeometry();
    const QRect room = form2->screen()->availableGeometry();
    struct Case {
        std::optional<QPoint> at;  // none: centred on the main window, as the toolkit does
        bool modal;
        bool moves;
    };
    const Case cases[] = {
        {std::nullopt, true, true},  // a box wider than the main window reaches over the tool window
        {tool.topLeft(), true, true},
        {QPoint(tool.right() + 40, tool.top()), true, false},
        {QPoint(0, tool.top() + 50), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.at ? c.at->x() : -1) << (c.modal ? " modal" : ""));
        QDialog dialog(form.get());
        dialog.setModal(c.modal);
        dialog.resize(300, 90);
        if (c.at) dialog.move(*c.at);
        dialog.show();
        QApplication::processEvents();
        const QRect shown = dialog.frameGeometry();
        if (c.moves) {
            EXPECT_FALSE(shown.intersects(tool));
            EXPECT_TRUE(room.contains(shown));
            if (c.at) {
                EXPECT_EQ(shown.top(), c.at->y());  // moved sideways only
            }
        } else {
            EXPECT_EQ(shown.topLeft(), *c.at);
        }
        dialog.hide();
    }

    // A dialog too big to be put beside or below: the tool window steps aside while it is
    // shown, and comes back when it is closed.
    for (const bool destroyed : {false, true}) {
        auto dialog = std::make_unique<QDialog>(form.get());
        dialog->setModal(true);
        dialog->resize(room.width() - tool.width() / 2, room.height() - tool.height() / 2);
        dialog->show();
        QApplication::processEvents();
        EXPECT_FALSE(form2->isVisible());
        if (destroyed) {
            dialog.reset();
        } else {
            dialog->hide();
        }
        EXPECT_TRUE(form2->isVisible());
    }
}

TEST_F(Settings, ClosingTheToolWindowOnlyHidesIt) {
    form2->close();
    EXPECT_FALSE(form2->isVisible());
    EXPECT_EQ(Form2, form2.get());
    form->SeidoSet(2);
    EXPECT_EQ(form2->ComboBox1->currentIndex(), 2);
}

}  // namespace
