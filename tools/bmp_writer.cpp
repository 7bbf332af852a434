/*
 * Builds BMP data front to back, so that it can go to a sink that cannot seek. WriteBmp sends the
 * header and then each block of rows it is handed, turned bottom row first; EncodeBmp runs the
 * same path with a sink that collects the bytes in memory.
 */
#include "tools/bmp_writer.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, and Put16 puts the low byte first, as BMP requires: 0x12345678 becomes 78 56 34
// 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> BmpHeader(int32_t width, int32_t height) {
    // A 32-bit product, like the header field it fills, so the caller must keep the whole file
    // within 4 GiB.
    const uint32_t imageSize = BmpRowSize(width) * static_cast<uint32_t>(height);
    std::vector<uint8_t> h;
    h.reserve(kBmpHeaderSize);
    h.push_back('B');
    h.push_back('M');
    Put32(h, kBmpHeaderSize + imageSize);  // file size
    Put16(h, 0);                           // reserved
    Put16(h, 0);
    Put32(h, kBmpHeaderSize);  // pixel data right after the headers: no colour table
    Put32(h, 40);
    Put32(h, static_cast<uint32_t>(width));
    Put32(h, static_cast<uint32_t>(height));  // positive: rows stored bottom-up
    Put16(h, 1);                              // planes
    Put16(h, 24);                             // bits per pixel
    Put32(h, 0);                              // no compression
    Put32(h, imageSize);
    Put32(h, 0);  // horizontal and vertical resolution
    Put32(h, 0);
    Put32(h, 0);  // colours used, important colours
    Put32(h, 0);
    return h;
}

void AppendBmpRow(std::vector<uint8_t>& out, const uint32_t* pixels, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        out.push_back(static_cast<uint8_t>(pixels[x]));        // blue
        out.push_back(static_cast<uint8_t>(pixels[x] >> 8));   // green
        out.push_back(static_cast<uint8_t>(pixels[x] >> 16));  // red
    }
    // Zeros up to a multiple of 4: width 5 has 15 bytes of colour in a row of 16, so one is added;
    // width 200 needs none.
    out.resize(out.size() + (BmpRowSize(width) - 3 * static_cast<uint32_t>(width)), 0);
}

void WriteBmp(const ByteSink& sink, int32_t width, int32_t height, const PictureRows& rows) {
    const std::vector<uint8_t> header = BmpHeader(width, height);
    sink(header.data(), header.size());
    std::vector<uint8_t> bytes;
    rows(RowOrder::BottomUp, [&](const uint32_t* pixels, int32_t count) {
        // Emptied but not freed, so later blocks reuse the memory.
        bytes.clear();
        for (int32_t r = count - 1; r >= 0; --r) {  // the block's bottom row first, as the file holds it
            AppendBmpRow(bytes, pixels + static_cast<size_t>(r) * static_cast<size_t>(width), width);
        }
        sink(bytes.data(), bytes.size());
    });
}

std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, const RowAt& row) {
    std::vector<uint8_t> out;
    // Reserves the exact final size, so appending never has to move the data.
    out.reserve(kBmpHeaderSize + BmpRowSize(width) * static_cast<size_t>(height));
    WriteBmp([&](const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); }, width,
             height, RowsOf(height, row));
    return out;
}
