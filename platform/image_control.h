#pragma once
// The image control: shows its bitmap at its top-left corner and reports the mouse. The
// control's size and the bitmap's size are set apart from each other.
#include <QImage>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/canvas.h"
#include "platform/mouse.h"

class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent);

    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetWidth(int w) { resize(w, height()); }
    void SetHeight(int h) { resize(width(), h); }

    // The bitmap the control shows, and its drawing surface.
    QImage& Picture() { return picture_; }
    int PictureWidth() const { return picture_.width(); }
    int PictureHeight() const { return picture_.height(); }
    const QImage& Picture() const { return picture_; }
    Canvas& GetCanvas() { return canvas_; }
    // Loads the bitmap from an image resource (the surface keeps its palette selection).
    void LoadPicture(const QString& resourcePath);
    // A new bitmap size keeps what fits of the old picture; new area is white. False when a
    // bitmap of that size cannot be had: the old one stays as it was.
    bool SetPictureSize(int w, int h);

    MouseHandlers Mouse;
    // Whole notches of the wheel at a point of the control: +1 for each notch away from the
    // user, -1 towards. Finer wheels and touchpads are added up until they make a notch.
    std::function<void(int x, int y, int notches)> OnWheel;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override { Mouse.Press(event); }
    void mouseMoveEvent(QMouseEvent* event) override { Mouse.Move(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Mouse.Release(event); }

private:
    static constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;  // the toolkit's units of one notch
    int wheelRest_ = 0;                 // units not yet a whole notch
    QImage picture_;
    Canvas canvas_;
};
