#pragma once
// The screen's table of cursors: a cursor registered under a number shows on every control
// that is set to that number, also when it is registered again later.
#include <QCursor>
#include <QString>
#include <QWidget>

#include "tools/cursor_file.h"

namespace Screen {

void SetCursor(int number, const QCursor& cursor);
QCursor Cursor(int number);

// Sets a control to a cursor number; it follows later registrations under that number.
void SetControlCursor(QWidget* control, int number);
int ControlCursor(const QWidget* control);

}  // namespace Screen

// A cursor from a .cur resource. Pixels that invert the screen are drawn black with a white
// rim, since the window system here offers no inverting cursor pixels.
QCursor LoadCursorResource(const QString& resourcePath);
