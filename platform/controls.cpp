/*
 * Stacks panels inside an area and keeps them in place as sizes change. Both a resize of the area
 * and Panel::SetHeight end in Realign, which works from the panels' current heights. AddBottom and
 * SetClient only store the pointer, so a layout must follow before the panel is placed.
 */
#include "platform/controls.h"

#include <QResizeEvent>
#include <algorithm>

#include "platform/error_box.h"

Panel::Panel(QWidget* parent, Bevel bevel) : QFrame(parent) {
    switch (bevel) {
        case Bevel::None: setFrameStyle(QFrame::NoFrame); break;
        case Bevel::Raised: setFrameStyle(QFrame::Panel | QFrame::Raised); break;
        case Bevel::Lowered: setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    }
    setLineWidth(1);
}

void Panel::SetHeight(int h) {
    resize(width(), std::max(h, 0));
    if (auto* area = qobject_cast<AlignedArea*>(parentWidget())) area->Realign();
}

void Panel::SetColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    // Qt does not paint a plain child widget's background colour unless this is set.
    setAutoFillBackground(true);
}

AlignedArea::AlignedArea(QWidget* parent) : QWidget(parent) {}

void AlignedArea::AddBottom(Panel* panel) { bottom_.push_back(panel); }
void AlignedArea::SetClient(Panel* panel) { client_ = panel; }

// With height 400 and panels of 20 and 50, they land at 380 and 330, and the client gets the top
// 330.
void AlignedArea::Realign() {
    int bottomEdge = height();
    for (Panel* panel : bottom_) {
        bottomEdge -= panel->height();
        panel->setGeometry(0, bottomEdge, width(), panel->height());
    }
    if (client_ != nullptr) client_->setGeometry(0, 0, width(), std::max(bottomEdge, 0));
}

void AlignedArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Realign();
    if (OnResize) RunHandler(OnResize);
}

Label::Label(QWidget* parent, const QString& caption, int left, int top) : QLabel(parent) {
    move(left, top);
    SetCaption(caption);
}

void Label::SetCaption(const QString& caption) {
    setText(caption);
    adjustSize();
}
