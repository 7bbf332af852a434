#pragma once
// The drawing surface of a bitmap: pixels, rectangles with a pen and a brush, and the
// palette that palette-index colours are painted from.
#include <QImage>

#include "colour/palette.h"
#include "render/escape.h"

enum class BrushStyle { Solid, Clear };
enum class PenMode { Copy, Not };

inline constexpr ColourValue kWhite = 0x00FFFFFF;  // colour values are 0x00BBGGRR

class Canvas {
public:
    explicit Canvas(QImage& image) : image_(image) {}

    struct {
        ColourValue Color = kWhite;
        BrushStyle Style = BrushStyle::Solid;
    } Brush;
    struct {
        ColourValue Color = kBlack;
        PenMode Mode = PenMode::Copy;
    } Pen;

    // One pixel takes the colour; outside the bitmap nothing happens.
    void SetPixel(int x, int y, ColourValue colour);
    // Outline with the pen, inside with the brush; right and bottom edges excluded; any
    // corner order; clipped. With the pen mode Not every outline pixel is inverted once.
    void Rectangle(int x1, int y1, int x2, int y2);

    // The two operations the program paints with; neither changes the pen or the brush.
    // Fills the size x size block whose top-left pixel is (x, y) with a colour, clipped.
    void FillBlock(int x, int y, int size, ColourValue colour);
    // Inverts the outline of the rectangle between two corners (right and bottom edges
    // excluded), every pixel once, so that drawing it again restores the picture.
    void InvertOutline(int x1, int y1, int x2, int y2);

    // The RGB a colour value shows with the palette selected now.
    QRgb Resolve(ColourValue colour) const;

    PaletteSelection& Palette() { return palette_; }

private:
    void PenPixel(int x, int y, QRgb penColour);
    void FillRows(int left, int right, int top, int bottom, QRgb colour);

    QImage& image_;
    PaletteSelection palette_;
};

// Selects a palette into a surface and returns the one it replaces. There is one surface and
// one palette at a time here, so a foreground and a background palette show alike and the
// flag is accepted only to keep the calls of the tick in their order.
PaletteHandle SelectPalette(Canvas& canvas, PaletteHandle palette, bool forceBackground);
// Index colours already show the selected palette's entries, so realising changes nothing;
// it returns their number, as the tick's order of calls has it.
int RealizePalette(Canvas& canvas);
