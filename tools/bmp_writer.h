#pragma once
// Uncompressed BMP files of a true-colour picture: 24 bits per pixel, no colour table,
// resolutions and colour counts 0, rows bottom-up, each padded to a multiple of 4 bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kBmpHeaderSize = 14 + 40;

inline constexpr const char* kNoPictureText = "保存する画像がありません";

// Bytes of one pixel row in the file.
inline constexpr uint32_t BmpRowSize(int32_t width) {
    return ((static_cast<uint32_t>(width) * 24 + 31) / 32) * 4;
}

// The two headers for a picture of this size.
std::vector<uint8_t> BmpHeader(int32_t width, int32_t height);

// Appends one picture row (pixels as 0xAARRGGBB words) in the file's blue-green-red order,
// with its padding.
void AppendBmpRow(std::vector<uint8_t>& out, const uint32_t* pixels, int32_t width);

// Picture rows by their number, asked for from the bottom row up.
using BmpRows = std::function<const uint32_t*(int32_t y)>;

// The whole file in memory.
std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, const BmpRows& row);

// The file on disk, whole or not at all (see WriteFileWhole): raises the create and write
// errors with their texts. A picture without pixels is refused before anything is opened:
// its file would be a header that no reader accepts.
void WriteBmpFile(const std::string& path, int32_t width, int32_t height, const BmpRows& row);
