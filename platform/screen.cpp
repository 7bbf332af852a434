/*
 * Keeps one map from number to cursor and one list of the widgets that were given a number, so
 * that registering a cursor again reaches widgets already set to it. The number is stored on the
 * widget as a dynamic property, which also marks the widget as listed. Cursor files are turned
 * into pixmaps separately, with a cross when one cannot be opened or parsed.
 */
#include "platform/screen.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <map>
#include <vector>

#include "tools/cursor_file.h"

namespace {

constexpr const char* kCursorNumberProperty = "mirokanCursorNumber";

std::map<int, QCursor>& Table() {
    static std::map<int, QCursor> table;
    return table;
}

// A QPointer becomes null when its widget is destroyed, so SetCursor must test each entry before
// using it.
std::vector<QPointer<QWidget>>& Controls() {
    static std::vector<QPointer<QWidget>> controls;
    return controls;
}

// Looks at the pixel and its eight neighbours, leaving out those beyond the edge: at (0, 0) only
// (0, 0), (1, 0), (0, 1) and (1, 1) are read.
bool NextToInvert(const CursorImage& c, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < c.width && ny < c.height &&
                c.At(nx, ny) == CursorPixel::Invert) {
                return true;
            }
        }
    }
    return false;
}

QImage CursorPicture(const CursorImage& c) {
    QImage image(c.width, c.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            switch (c.At(x, y)) {
                case CursorPixel::Invert:
                case CursorPixel::Black: image.setPixel(x, y, qRgba(0, 0, 0, 255)); break;
                case CursorPixel::White: image.setPixel(x, y, qRgba(255, 255, 255, 255)); break;
                case CursorPixel::Transparent:
                    if (NextToInvert(c, x, y)) image.setPixel(x, y, qRgba(255, 255, 255, 255));
                    break;
            }
        }
    }
    return image;
}

}  // namespace

void Screen::SetCursor(int number, const QCursor& cursor) {
    Table()[number] = cursor;
    for (const auto& control : Controls()) {
        if (control && ControlCursor(control) == number) control->setCursor(cursor);
    }
}

QCursor Screen::Cursor(int number) {
    const auto it = Table().find(number);
    return it == Table().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

void Screen::SetControlCursor(QWidget* control, int number) {
    // A property that was never set reads as an invalid QVariant, which tells a new control from
    // one set to number 0; toInt() gives 0 for both.
    const QVariant current = control->property(kCursorNumberProperty);
    if (current.isValid() && current.toInt() == number) return;  // every tick asks again
    if (!current.isValid()) Controls().emplace_back(control);
    control->setProperty(kCursorNumberProperty, number);
    control->setCursor(Cursor(number));
}

int Screen::ControlCursor(const QWidget* control) {
    return control->property(kCursorNumberProperty).toInt();
}

QCursor LoadCursorResource(const QString& resourcePath) {
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) return QCursor(Qt::CrossCursor);
    const QByteArray bytes = file.readAll();
    const auto cursor = ReadCursorFile(std::string_view(bytes.constData(), bytes.size()));
    if (!cursor) return QCursor(Qt::CrossCursor);
    return QCursor(QPixmap::fromImage(CursorPicture(*cursor)), cursor->hotX, cursor->hotY);
}
