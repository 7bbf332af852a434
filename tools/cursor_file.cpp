/*
 * Decodes a one-image monochrome cursor held in memory. ReadCursorFile checks the directory entry
 * and the bitmap header, then merges two bit masks into one kind per pixel, top row first. Le and
 * Bit check no bounds, so the size tests must stay ahead of the reads that rely on them.
 */
#include "tools/cursor_file.h"

namespace {

// Little-endian, taken from the last byte down: bytes 02 01 give 0x0102, or 258.
uint32_t Le(std::string_view b, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

// The leftmost pixel is the highest bit: x = 10 reads bit 5 of the row's second byte.
bool Bit(std::string_view b, size_t rowStart, int x) {
    return (static_cast<uint8_t>(b[rowStart + x / 8]) >> (7 - x % 8)) & 1;
}

}  // namespace

std::optional<CursorImage> ReadCursorFile(std::string_view b) {
    constexpr size_t kDirSize = 6 + 16;
    if (b.size() < kDirSize || Le(b, 0, 2) != 0 || Le(b, 2, 2) != 2 || Le(b, 4, 2) != 1) {
        return std::nullopt;
    }
    CursorImage image;
    // A single byte cannot hold 256, so 0 stands for it.
    image.width = b[6] == 0 ? 256 : static_cast<uint8_t>(b[6]);
    image.height = b[7] == 0 ? 256 : static_cast<uint8_t>(b[7]);
    image.hotX = static_cast<int>(Le(b, 10, 2));
    image.hotY = static_cast<int>(Le(b, 12, 2));
    const size_t header = Le(b, 18, 4);

    // The size test comes first, so the header fields are read only when they lie within the data.
    if (header + 40 + 8 > b.size() || Le(b, header, 4) != 40 || Le(b, header + 14, 2) != 1) {
        return std::nullopt;
    }
    // Mask rows are padded to 4 bytes: width 32 takes 4, width 33 takes 8.
    const size_t rowBytes = ((image.width + 31) / 32) * 4;
    const size_t xorStart = header + 40 + 8;  // after the two-entry colour table
    const size_t andStart = xorStart + rowBytes * image.height;
    if (andStart + rowBytes * image.height > b.size()) return std::nullopt;

    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const size_t fileRow = static_cast<size_t>(image.height - 1 - y);  // stored bottom-up
        for (int x = 0; x < image.width; ++x) {
            const bool andBit = Bit(b, andStart + fileRow * rowBytes, x);
            const bool xorBit = Bit(b, xorStart + fileRow * rowBytes, x);
            CursorPixel p = andBit ? (xorBit ? CursorPixel::Invert : CursorPixel::Transparent)
                                   : (xorBit ? CursorPixel::White : CursorPixel::Black);
            image.pixels[static_cast<size_t>(y) * image.width + x] = p;
        }
    }
    return image;
}
