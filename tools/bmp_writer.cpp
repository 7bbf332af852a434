/*
 * Turns rows of pixels into an uncompressed BMP, streamed to a sink or gathered in memory.
 * WriteBmp sends the headers first, then gives the row producer an encoder, so that a block may
 * arrive already encoded; one that does not is encoded here. EncodeBmp is the same path with a
 * sink that appends to a vector. Nothing is kept between calls.
 */
#include "tools/bmp_writer.h"

namespace {

// Low byte first whatever the machine's own byte order; bits above the low 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> BmpHeader(int32_t width, int32_t height) {
    const uint32_t imageSize = BmpRowSize(width) * static_cast<uint32_t>(height);
    std::vector<uint8_t> h;
    h.reserve(kBmpHeaderSize);
    h.push_back('B');
    h.push_back('M');
    Put32(h, kBmpHeaderSize + imageSize);  // file size
    Put16(h, 0);                           // reserved
    Put16(h, 0);
    Put32(h, kBmpHeaderSize);  // pixel data right after the headers: no colour table
    // The second header opens with its own length, the 40 in kBmpHeaderSize's 14 + 40.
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

void EncodeBmpRows(const uint32_t* pixels, int32_t rows, int32_t width, std::vector<uint8_t>& bytes) {
    const size_t rowSize = BmpRowSize(width);
    // Also drops the previous block's bytes. A width of 3 gives rows of 12 bytes: 9 of pixels, 3
    // left at zero.
    bytes.assign(rowSize * static_cast<size_t>(rows), 0);  // the padding 0
    for (int32_t r = 0; r < rows; ++r) {
        // In a block of 3 rows, r = 0 reads row 2, the lowest one.
        const uint32_t* in = pixels + static_cast<size_t>(rows - 1 - r) * static_cast<size_t>(width);
        uint8_t* out = bytes.data() + static_cast<size_t>(r) * rowSize;
        for (int32_t x = 0; x < width; ++x, out += 3) {
            out[0] = static_cast<uint8_t>(in[x]);        // blue
            out[1] = static_cast<uint8_t>(in[x] >> 8);   // green
            out[2] = static_cast<uint8_t>(in[x] >> 16);  // red
        }
    }
}

void WriteBmp(const ByteSink& sink, int32_t width, int32_t height, const PictureRows& rows) {
    const std::vector<uint8_t> header = BmpHeader(width, height);
    sink(header.data(), header.size());
    const BlockEncoder encode = [width](const uint32_t* pixels, int32_t count, std::vector<uint8_t>& bytes) {
        EncodeBmpRows(pixels, count, width, bytes);
    };
    // Declared outside the callback so that its storage is reused from block to block.
    std::vector<uint8_t> own;  // for a block the producer did not encode
    rows({RowOrder::BottomUp, encode}, [&](const uint32_t* pixels, int32_t count, const std::vector<uint8_t>& encoded) {
        // Empty bytes are the producer's sign that the block still has to be encoded.
        if (!encoded.empty()) return sink(encoded.data(), encoded.size());
        encode(pixels, count, own);
        sink(own.data(), own.size());
    });
}

std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, const RowAt& row) {
    std::vector<uint8_t> out;
    // Room for headers and all rows at once, so appending them need not reallocate.
    out.reserve(kBmpHeaderSize + BmpRowSize(width) * static_cast<size_t>(height));
    WriteBmp([&](const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); }, width,
             height, RowsOf(height, row));
    return out;
}
