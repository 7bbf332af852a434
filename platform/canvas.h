#pragma once
// The drawing surface of a bitmap: pixels, rectangles with a pen and a brush, and the
// palette that palette-index colours are painted from.
#include <QImage>

#include "platform/palette.h"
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

    // The RGB a colour value shows with the palette selected now.
    QRgb Resolve(ColourValue colour) const;

    PaletteSelection& Palette() { return palette_; }

private:
    void PenPixel(int x, int y, QRgb penColour);
    void FillRows(int left, int right, int top, int bottom, QRgb colour);

    QImage& image_;
    PaletteSelection palette_;
};

// Selects a palette into a surface (as the foreground palette unless asked otherwise) and
// returns the one it replaces.
PaletteHandle SelectPalette(Canvas& canvas, PaletteHandle palette, bool forceBackground);
// Makes the selected palette's entries the ones that index colours show; returns their number.
int RealizePalette(Canvas& canvas);
