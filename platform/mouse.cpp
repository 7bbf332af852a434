/*
 * Turns Qt mouse events into the handlers' own terms, a button, a flag word and whole pixels, and
 * makes the call through RunHandler. An event whose handler is unset is dropped before anything is
 * translated.
 */
#include "platform/mouse.h"

#include <cmath>

#include "platform/error_box.h"

namespace {

MouseButton ButtonOf(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return MouseButton::Left;
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return MouseButton::Other;
    }
}

// Flags add up: Shift with the left button held gives 1 | 8 = 9. Qt leaves the button being
// released out of buttons(), so on release only the separate button argument names it.
ShiftState ShiftOf(const QMouseEvent* e) {
    ShiftState s = 0;
    if (e->modifiers() & Qt::ShiftModifier) s |= ssShift;
    if (e->modifiers() & Qt::AltModifier) s |= ssAlt;
    if (e->modifiers() & Qt::ControlModifier) s |= ssCtrl;
    if (e->buttons() & Qt::LeftButton) s |= ssLeft;
    if (e->buttons() & Qt::RightButton) s |= ssRight;
    if (e->buttons() & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Logical pixel under the pointer; a fraction belongs to the pixel it lies in.
int Pixel(qreal v) { return static_cast<int>(std::floor(v)); }

}  // namespace

void MouseHandlers::Press(const QMouseEvent* e) const {
    if (!OnMouseDown) return;
    RunHandler([&] {
        OnMouseDown(ButtonOf(e->button()), ShiftOf(e), Pixel(e->position().x()),
                    Pixel(e->position().y()));
    });
}

void MouseHandlers::Move(const QMouseEvent* e) const {
    if (!OnMouseMove) return;
    // Rounding down matters left of or above the control during a drag: -0.5 becomes -1, where a
    // plain cast would give 0, a pixel inside.
    RunHandler([&] { OnMouseMove(ShiftOf(e), Pixel(e->position().x()), Pixel(e->position().y())); });
}

void MouseHandlers::Release(const QMouseEvent* e) const {
    if (!OnMouseUp) return;
    RunHandler([&] {
        OnMouseUp(ButtonOf(e->button()), ShiftOf(e), Pixel(e->position().x()),
                  Pixel(e->position().y()));
    });
}
