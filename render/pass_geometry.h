#pragma once
// The geometry of a pass of a drawing: which scan points each row computes, and their
// coordinates, accumulated (never recomputed from the pixel) by Step x Dot along a row and
// down the pass. The ticks, the rows computed ahead and the batch renderer all take their
// points from here, so each of them asks for exactly the points the others would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/extended.h"

// A coordinate one scan point further along a row, or one row further down a pass: step x
// dot added to the one before, in this order, so that every user rounds alike.
inline Extended NextCoordinate(Extended coordinate, int32_t step, Extended dot) {
    return static_cast<Extended>(step) * dot + coordinate;
}

// Whether the scan point lies off the grid of the previous pass and so is computed now.
inline bool IsComputedInPass(int32_t scanX, int32_t scanY, int32_t step, int32_t firstStep) {
    const int32_t rowParity = (scanY / step) % 2;
    const int32_t columnParity = (scanX / step) % 2;
    return step == firstStep || rowParity != 0 || columnParity != 0;
}

// The block size of the pass whose point a finished drawing shows at a pixel: the first pass
// that computes the pixel as a scan point of its own. Later passes paint only blocks of
// their own points, so they leave the pixel alone.
inline int32_t PassOfPixel(int32_t x, int32_t y, int32_t firstStep) {
    for (int32_t step = firstStep; step > 1; step /= 2) {
        if (x % step == 0 && y % step == 0 && IsComputedInPass(x, y, step, firstStep)) return step;
    }
    return 1;
}

// One row of a pass, with everything its counts depend on: two rows with equal requests have
// equal counts.
struct RowRequest {
    Extended px;   // the real part of the row's first scan point (the left edge's)
    Extended dot;
    Extended py;   // the row's imaginary part, accumulated down the pass
    int32_t scanX;  // the row's first scan point (0)
    int32_t scanY, step, firstStep, width, height, maxCount;
    // Which deep view the row's pixels are of (0: none, the row's points are the ones above):
    // two deep views may round to the same extended numbers.
    uint64_t deepView = 0;
    friend bool operator==(const RowRequest&, const RowRequest&) = default;
};

// Where the scan point stands after a row: past its last scan point.
struct RowEnd {
    Extended px;
    int32_t scanX;
};

// The points of a row that its pass computes, left to right: their columns and real parts,
// accumulated from the first by step x dot for every scan point, skipped or not, as the scan
// accumulates them.
RowEnd RowPoints(const RowRequest& row, std::vector<int32_t>& columns, std::vector<Extended>& reals);

// The points one pass computes in a row.
struct PassPoints {
    std::vector<int32_t> columns;
    std::vector<Extended> reals;
};

// A pass from one of its rows down to its last row. Which points a row computes depends only
// on whether it is an even or an odd row of the pass, so the two kinds are worked out once;
// the rows' imaginary parts are accumulated from the first row's.
class PassGeometry {
public:
    explicit PassGeometry(const RowRequest& first);

    // The row the pass starts at, as asked for.
    const RowRequest& First() const { return first_; }
    // The number of rows from the first down to the pass's last.
    size_t Rows() const { return imaginaries_.size(); }
    int32_t ScanY(size_t k) const { return first_.scanY + static_cast<int32_t>(k) * first_.step; }
    // Whether scanY is a row of this pass at or below its first; k is then its number.
    bool RowOf(int32_t scanY, size_t& k) const;
    // Row k's imaginary part and its points.
    Extended Imaginary(size_t k) const { return imaginaries_[k]; }
    const PassPoints& Points(size_t k) const {
        return (ScanY(k) / first_.step) % 2 != 0 ? oddRows_ : evenRows_;
    }
    // The most points any row of the pass computes.
    size_t MostPoints() const;

private:
    RowRequest first_;
    PassPoints evenRows_, oddRows_;
    std::vector<Extended> imaginaries_;  // entry k belongs to row k
};
