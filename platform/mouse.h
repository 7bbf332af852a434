#pragma once
// Mouse events of a control in its own pixel coordinates. While a button is held the control
// keeps receiving moves and the release, also outside it.
#include <QMouseEvent>
#include <functional>

enum class MouseButton { Left, Right, Middle, Other };

// Shift, Ctrl, Alt and the buttons held, as flags.
enum ShiftFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using ShiftState = unsigned;

struct MouseHandlers {
    std::function<void(MouseButton, ShiftState, int x, int y)> OnMouseDown;
    std::function<void(ShiftState, int x, int y)> OnMouseMove;
    std::function<void(MouseButton, ShiftState, int x, int y)> OnMouseUp;

    // Each forwards the event to its handler at the handler's edge.
    void Press(const QMouseEvent* event) const;
    void Move(const QMouseEvent* event) const;
    void Release(const QMouseEvent* event) const;
};
