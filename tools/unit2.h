#pragma once
// The tool window: buttons to zoom, pan, redraw, save and copy, the three settings lists and
// the interlace switch. It keeps no state of its own and works on the main window.
#include <QCheckBox>
#include <QMouseEvent>
#include <QPointer>
#include <QComboBox>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include "platform/mouse.h"

// A flat button with a two-image picture that takes no keyboard focus; it reports presses of
// every mouse button besides its click.
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    SpeedButton(QWidget* parent, const QString& glyphResource, const QString& hint, int left,
                int top);
    MouseHandlers Mouse;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double click arrives only as the double click: it is a press like
    // the first, so a double click zooms or pans twice.
    void mouseDoubleClickEvent(QMouseEvent* event) override { mousePressEvent(event); }
};

// A closed list of choices that the wheel turns only while it has the keyboard focus: a
// wheel meant for another window, passing over it, changes no setting. Clicking it or Tab
// gives it the focus; the wheel never does.
class SettingList : public QComboBox {
    Q_OBJECT
public:
    explicit SettingList(QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    SpeedButton* SpeedButton1 = nullptr;
    SpeedButton* SpeedButton3 = nullptr;
    SpeedButton* SpeedButton4 = nullptr;
    SpeedButton* SpeedButton5 = nullptr;
    SpeedButton* SpeedButton6 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    SpeedButton* SpeedButton7 = nullptr;
    SpeedButton* SpeedButton8 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    SpeedButton* SpeedButton2 = nullptr;

    void FormCreate();
    void SpeedButton1MouseDown(MouseButton button, ShiftState shift, int X, int Y);
    void SpeedButton3Click();
    void SpeedButton6Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton2Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void CheckBox1Click();
    // The iteration list as wide as the other lists, or in deep zoom as wide as its longest
    // choice needs (16777216), within the window.
    void FitIterationList(bool deep);
    // The closed iteration list's text whole, in a smaller font where it needs one.
    void FitIterationText();

protected:
    // Keeps the program's modal boxes and dialogs clear of this window, which stays on top.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* MakeList(int top, const QString& hint);
    // False when the window cannot be put where this one does not cover it.
    bool MoveClear(QWidget* window) const;
    void StepAsideFor(QWidget* window);
    void ComeBack();
    bool deepIterationList_ = false;    // the iteration list holds deep zoom's choices
    bool placing_ = false;              // a modal window is handling its show event
    bool steppedAside_ = false;          // hidden for a modal window
    QPointer<QWidget> steppedAsideFor_;  // that window
};

// The program's single tool window.
extern TForm2* Form2;
