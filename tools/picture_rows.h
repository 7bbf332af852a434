#pragma once
// Where the rows of a picture being written come from. A writer asks for them in the order its
// format stores them, and the producer hands them over in blocks of whole rows, so that neither
// needs to hold the whole picture: memory does not grow with the height.
#include <cstdint>
#include <functional>
#include <vector>

// BMP stores the bottom row first, PNG the top row.
enum class RowOrder { TopDown, BottomUp };

// The file's bytes of a block of whole rows (pixels from the block's top row down, each as
// 0xAARRGGBB words), put in bytes in place of what it held; run on several threads at once.
using BlockEncoder = std::function<void(const uint32_t* pixels, int32_t rows, std::vector<uint8_t>& bytes)>;

// What a writer asks for: the blocks in its file's order and, for a format whose blocks are
// encoded each on its own (BMP), the encoder, which a producer that computes its blocks on
// several threads runs on the thread that computed each one: the writing thread, the one
// that no other can help, then only writes.
struct RowsWanted {
    RowOrder order = RowOrder::TopDown;
    BlockEncoder encode;  // none: the blocks are wanted as pixels alone
};

// A block of whole rows, the rows of it from its top down, each as 0xAARRGGBB words, and the
// encoder's bytes of them; none where the producer left the encoding to the writer.
using RowBlock = std::function<void(const uint32_t* pixels, int32_t rows, const std::vector<uint8_t>& encoded)>;

// Hands every row of the picture to take once, in blocks, the blocks in the order asked for.
using PictureRows = std::function<void(const RowsWanted& wanted, const RowBlock& take)>;

// A picture row by its number, from 0 at the top.
using RowAt = std::function<const uint32_t*(int32_t y)>;

// The source of a picture whose rows can be had in any order, one at a time.
inline PictureRows RowsOf(int32_t height, RowAt row) {
    return [height, row = std::move(row)](const RowsWanted& wanted, const RowBlock& take) {
        const std::vector<uint8_t> none;
        for (int32_t i = 0; i < height; ++i) take(row(wanted.order == RowOrder::TopDown ? i : height - 1 - i), 1, none);
    };
}
