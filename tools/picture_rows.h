#pragma once
// Where the rows of a picture being written come from. A writer asks for them in the order its
// format stores them, and the producer hands them over in blocks of whole rows, so that neither
// needs to hold the whole picture: memory does not grow with the height.
#include <cstdint>
#include <functional>

// BMP stores the bottom row first, PNG the top row.
enum class RowOrder { TopDown, BottomUp };

// A block of whole rows, the rows of it from its top down, each as 0xAARRGGBB words.
using RowBlock = std::function<void(const uint32_t* pixels, int32_t rows)>;

// Hands every row of the picture to take once, in blocks, the blocks in the order asked for.
using PictureRows = std::function<void(RowOrder order, const RowBlock& take)>;

// A picture row by its number, from 0 at the top.
using RowAt = std::function<const uint32_t*(int32_t y)>;

// The source of a picture whose rows can be had in any order, one at a time.
inline PictureRows RowsOf(int32_t height, RowAt row) {
    return [height, row = std::move(row)](RowOrder order, const RowBlock& take) {
        for (int32_t i = 0; i < height; ++i) take(row(order == RowOrder::TopDown ? i : height - 1 - i), 1);
    };
}
