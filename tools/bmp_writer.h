#pragma once
// Uncompressed BMP files of a true-colour picture: 24 bits per pixel, no colour table,
// resolutions and colour counts 0, rows bottom-up, each padded to a multiple of 4 bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/file_output.h"
#include "tools/picture_rows.h"

inline constexpr int kBmpHeaderSize = 14 + 40;

// Bytes of one pixel row in the file.
inline constexpr uint32_t BmpRowSize(int32_t width) {
    return ((static_cast<uint32_t>(width) * 24 + 31) / 32) * 4;
}

// The two headers for a picture of this size.
std::vector<uint8_t> BmpHeader(int32_t width, int32_t height);

// The file's bytes of a block of whole rows (pixels from the block's top row down, each as
// 0xAARRGGBB words) in place of what bytes held: the block's bottom row first, as the file
// holds them, each row in blue-green-red order with its padding.
void EncodeBmpRows(const uint32_t* pixels, int32_t rows, int32_t width, std::vector<uint8_t>& bytes);

// The file to sink: the headers, then the rows, asked for from the bottom up and written a
// block at a time.
void WriteBmp(const ByteSink& sink, int32_t width, int32_t height, const PictureRows& rows);

// The whole file in memory.
std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, const RowAt& row);
