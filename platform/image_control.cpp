/*
 * Shows a bitmap unscaled and turns wheel movement into whole notches. The canvas refers to
 * picture_ itself, so a load or a resize assigns into that same member and the canvas goes on
 * drawing on the picture shown.
 */
#include "platform/image_control.h"

#include "platform/error_box.h"

#include <QPainter>
#include <algorithm>

ImageControl::ImageControl(QWidget* parent)
    : QWidget(parent), picture_(1, 1, QImage::Format_RGB32), canvas_(picture_) {
    picture_.fill(Qt::white);
    setMouseTracking(true);  // moves without a button held reach the control too
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageControl::LoadPicture(const QString& resourcePath) {
    QImage loaded(resourcePath);
    if (loaded.isNull()) return;
    picture_ = loaded.convertToFormat(QImage::Format_RGB32);
    update();
}

bool ImageControl::SetPictureSize(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == picture_.width() && h == picture_.height()) return true;
    QImage resized(w, h, QImage::Format_RGB32);
    // A null image is expected when a side is 0, so only a null one with both sides positive
    // counts as failure.
    if (resized.isNull() && w > 0 && h > 0) return false;  // cannot be had: keep the old one
    if (!resized.isNull()) {
        resized.fill(Qt::white);
        QPainter painter(&resized);
        painter.drawImage(0, 0, picture_);
    }
    picture_ = std::move(resized);
    update();
    return true;
}


void ImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One computed point per logical pixel: on a high-density screen each becomes a crisp block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // WA_OpaquePaintEvent stops Qt clearing the control first, so the area beyond the bitmap has
    // to be painted here.
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(0, 0, picture_);
}

void ImageControl::wheelEvent(QWheelEvent* event) {
    event->accept();
    wheelRest_ += event->angleDelta().y();
    // With 120 units a notch, two turns of 80 give 0, then 1 with 40 left over.
    const int notches = wheelRest_ / kNotch;
    wheelRest_ -= notches * kNotch;
    if (notches == 0 || !OnWheel) return;
    const QPoint at = event->position().toPoint();
    RunHandler([&] { OnWheel(at.x(), at.y(), notches); });
}
