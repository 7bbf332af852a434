#pragma once
// Panels that align to the bottom of their parent or fill what the others leave, and labels
// that size themselves to their text.
#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/mouse.h"

enum class Bevel { None, Raised, Lowered };

class Panel : public QFrame {
    Q_OBJECT
public:
    Panel(QWidget* parent, Bevel bevel);

    int Width() const { return width(); }
    int Height() const { return height(); }
    // Setting the height lays the parent's aligned panels out again at once.
    void SetHeight(int h);
    void SetColour(const QColor& colour);

    MouseHandlers Mouse;

protected:
    void mousePressEvent(QMouseEvent* event) override { Mouse.Press(event); }
    void mouseMoveEvent(QMouseEvent* event) override { Mouse.Move(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Mouse.Release(event); }
};

// A client area whose panels stack from the bottom up; one panel takes the rest. The resize
// event is reported after the panels have been laid out.
class AlignedArea : public QWidget {
    Q_OBJECT
public:
    int Width() const { return width(); }
    int Height() const { return height(); }
    explicit AlignedArea(QWidget* parent);

    void AddBottom(Panel* panel);  // the first added stands lowest
    void SetClient(Panel* panel);
    void Realign();

    std::function<void()> OnResize;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<Panel*> bottom_;
    Panel* client_ = nullptr;
};

class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& caption, int left, int top);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
};
