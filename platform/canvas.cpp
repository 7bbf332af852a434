/*
 * Paints straight into a QImage that the surface refers to but does not own. A colour value
 * becomes RGB through Resolve as it is painted, so selecting another palette later leaves painted
 * pixels as they are. Filled areas go through FillRows and outlines through PenPixel, and both
 * clip to the image.
 */
#include "platform/canvas.h"

#include <algorithm>

QRgb Canvas::Resolve(ColourValue colour) const {
    const PaletteHandle palette = palette_.Selected();
    return PixelOf(colour, palette != nullptr ? std::span<const PaletteEntry>(palette->Entries())
                                              : std::span<const PaletteEntry>());
}

void Canvas::SetPixel(int x, int y, ColourValue colour) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    image_.setPixel(x, y, Resolve(colour));
}

void Canvas::PenPixel(int x, int y, QRgb penColour) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) return;
    if (Pen.Mode == PenMode::Not) {
        image_.setPixel(x, y, qRgb(255 - qRed(image_.pixel(x, y)), 255 - qGreen(image_.pixel(x, y)),
                                   255 - qBlue(image_.pixel(x, y))));
    } else {
        image_.setPixel(x, y, penColour);
    }
}

void Canvas::FillRows(int left, int right, int top, int bottom, QRgb colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image_.width());
    bottom = std::min(bottom, image_.height());
    for (int y = top; y < bottom; ++y) {
        // Writing whole QRgb values needs a 32-bit image format, such as ImageControl's RGB32.
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        // A block wholly to the right of the image has left past the clipped right, say 120 and
        // 100; the max makes that an empty range.
        std::fill(row + left, row + std::max(left, right), colour);
    }
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);  // excluded
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);  // excluded
    if (right <= left || bottom <= top) return;

    if (Brush.Style == BrushStyle::Solid) {
        FillRows(left + 1, right - 1, top + 1, bottom - 1, Resolve(Brush.Color));
    }
    // The outline visits every pixel once, so an inverting pen undoes itself when drawn again.
    const QRgb pen = Resolve(Pen.Color);
    // Cut to one pixel outside the image, so a huge rectangle takes no more steps than the image
    // needs; PenPixel drops the extra pixels.
    const int xFrom = std::max(left, -1);
    const int xTo = std::min(right, image_.width() + 1);
    for (int x = xFrom; x < xTo; ++x) {
        PenPixel(x, top, pen);
        // In a one-row rectangle both edges are the same row, and a second inversion would undo
        // the first.
        if (bottom - 1 != top) PenPixel(x, bottom - 1, pen);
    }
    // The corners belong to the rows already drawn: a 4 x 3 rectangle takes 4 + 4 pixels there and
    // 2 here.
    const int yFrom = std::max(top + 1, -1);
    const int yTo = std::min(bottom - 1, image_.height() + 1);
    for (int y = yFrom; y < yTo; ++y) {
        PenPixel(left, y, pen);
        if (right - 1 != left) PenPixel(right - 1, y, pen);
    }
}

void Canvas::FillBlock(int x, int y, int size, ColourValue colour) {
    FillRows(x, x + size, y, y + size, Resolve(colour));
}

void Canvas::InvertOutline(int x1, int y1, int x2, int y2) {
    const auto pen = Pen;
    const auto brush = Brush;
    Brush.Style = BrushStyle::Clear;
    Pen.Mode = PenMode::Not;
    Rectangle(x1, y1, x2, y2);
    Pen = pen;
    Brush = brush;
}

PaletteHandle SelectPalette(Canvas& canvas, PaletteHandle palette, bool /*forceBackground*/) {
    return canvas.Palette().Select(palette);
}

int RealizePalette(Canvas& canvas) {
    const PaletteHandle palette = canvas.Palette().Selected();
    return palette == nullptr ? 0 : static_cast<int>(palette->Entries().size());
}
