// The BMP writer for any picture size from 0 x 0 to a few hundred pixels: the bytes always
// parse, with a reader written here, as a valid BMP of that size holding those pixels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/bmp_writer.h"

namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    // The highest byte is taken first and shifted up by the later ones: bytes 2C 01 give 0x012C,
    // or 300. Nothing checks the range here, so the caller must know that the bytes exist.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The remainder keeps each side within 0 to 300, so empty pictures are covered too.
    const int32_t width = (data[0] | (data[1] << 8)) % 301;
    const int32_t height = (data[2] | (data[3] << 8)) % 301;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The bytes after the sizes are repeated over the picture. With exactly four input bytes
        // there are none, and the test avoids a remainder by zero.
        const uint8_t seed = size > 4 ? data[4 + i % (size - 4)] : 0;
        pixels[i] = 0xFF000000u | (seed * 0x010203u + static_cast<uint32_t>(i) * 0x9E3779u);
        pixels[i] |= 0xFF000000u;
    }
    const std::vector<uint8_t> b = EncodeBmp(width, height, [&](int32_t y) {
        return pixels.data() + static_cast<size_t>(y) * width;
    });

    // Rows are padded to a multiple of four bytes: width 5 needs 15 bytes and takes 16, width 0
    // takes none.
    const uint32_t row = ((static_cast<uint32_t>(width) * 3 + 3) / 4) * 4;
    // This check must come first: it guarantees the 54 header bytes and every row that the reads
    // below index without a bounds check.
    Check(b.size() == 54 + static_cast<size_t>(row) * height);
    Check(b[0] == 'B' && b[1] == 'M' && Le(b, 2, 4) == b.size() && Le(b, 6, 4) == 0);
    Check(Le(b, 10, 4) == 54 && Le(b, 14, 4) == 40);
    Check(Le(b, 18, 4) == static_cast<uint32_t>(width) && Le(b, 22, 4) == static_cast<uint32_t>(height));
    // One plane, 24 bits a pixel, no compression.
    Check(Le(b, 26, 2) == 1 && Le(b, 28, 2) == 24 && Le(b, 30, 4) == 0);
    Check(Le(b, 34, 4) == row * static_cast<uint32_t>(height));
    for (size_t at = 38; at < 54; ++at) Check(b[at] == 0);
    for (int32_t y = 0; y < height; ++y) {
        // With height 3 and 16-byte rows, y = 0 starts at 54 + 2 * 16 = 86, the last row in the
        // file.
        const size_t start = 54 + static_cast<size_t>(height - 1 - y) * row;  // bottom-up
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            // The file holds blue, green, red, which are the pixel's bytes from the lowest up; its
            // top byte is not stored.
            Check(b[start + 3 * x] == (p & 0xFF) && b[start + 3 * x + 1] == ((p >> 8) & 0xFF) &&
                  b[start + 3 * x + 2] == ((p >> 16) & 0xFF));
        }
        for (uint32_t pad = 3 * static_cast<uint32_t>(width); pad < row; ++pad) Check(b[start + pad] == 0);
    }
    return 0;
}
