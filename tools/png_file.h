#pragma once
// PNG files of a true-colour picture: 8-bit RGB, written a row at a time from the top, with
// text chunks before the pixels; and the text of such a file read back.
#include <png.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/file_output.h"

class PngEncoder {
public:
    using Texts = std::vector<std::pair<std::string, std::string>>;  // key, text
    // Writes the signature, the header and the texts to sink, which it keeps (a copy of it) for
    // the rows and the end.
    PngEncoder(ByteSink sink, int32_t width, int32_t height, const Texts& texts);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // Picture rows from the top down, as 0xAARRGGBB words.
    void Rows(const uint32_t* pixels, int32_t rows);
    // After the last row: the end of the file.
    void End();

private:
    static void Write(png_structp png, png_bytep data, size_t size);
    static void Flush(png_structp) {}
    static void Fail(png_structp png, png_const_charp message);
    template <typename Work>
    void Guarded(Work&& work);

    ByteSink sink_;
    int32_t width_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<png_byte> row_;
    std::exception_ptr failure_;  // what the sink raised, to raise again outside the library
};

// The text of the file's text chunk (tEXt, zTXt or iTXt) under this key, read without reading
// the rest: any file costs a pass over its chunk headers and the text under the key. Nothing when the
// file cannot be read (why gives the system's reason), is not a regular file, is not a PNG, is
// damaged in its chunks or in the one under the key, holds no such chunk or two; why says which.
std::optional<std::string> ReadPngText(const std::string& path, const std::string& key, std::string& why);
// The same from the current offset of a file open for reading.
std::optional<std::string> ReadPngText(int fd, const std::string& key, std::string& why);

// Whether a file is a whole PNG file: the signature, then chunks from the header to the end
// chunk, each of its length and with its CRC right, and nothing after the end; read in one
// pass, the pixels not inflated. The picture's width and height when it is; nothing, and why,
// when it is not.
struct PngSize {
    uint32_t width = 0, height = 0;
    friend bool operator==(const PngSize&, const PngSize&) = default;
};
std::optional<PngSize> CheckWholePng(const std::string& path, std::string& why);
