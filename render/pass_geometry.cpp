/*
 * Works out a pass's points once so that its rows can share them: RowPoints walks one row, and the
 * constructor calls it for an even and an odd row, then accumulates one imaginary part per row,
 * which also fixes the number of rows.
 */
#include "render/pass_geometry.h"

#include <algorithm>

RowEnd RowPoints(const RowRequest& row, std::vector<int32_t>& columns, std::vector<Extended>& reals) {
    columns.clear();
    reals.clear();
    RowEnd at{row.px, row.scanX};
    for (; at.scanX < row.width; at.scanX = at.scanX + row.step) {
        if (IsComputedInPass(at.scanX, row.scanY, row.step, row.firstStep)) {
            columns.push_back(at.scanX);
            reals.push_back(at.px);
        }
        at.px = NextCoordinate(at.px, row.step, row.dot);
    }
    return at;
}

PassGeometry::PassGeometry(const RowRequest& first) : first_(first) {
    // The even rows of a later pass compute only their odd columns; in the first pass both
    // kinds of row compute every column.
    RowRequest even = first;
    // Only the parity of the two rows matters: with step 16 and scanY 48, 48 % 32 is 16, so the
    // even row is 64 and the odd one 80, even where these lie below the picture.
    even.scanY = first.scanY % (2 * first.step) == 0 ? first.scanY : first.scanY + first.step;
    RowPoints(even, evenRows_.columns, evenRows_.reals);
    RowRequest odd = first;
    odd.scanY = even.scanY + first.step;
    RowPoints(odd, oddRows_.columns, oddRows_.reals);
    Extended py = first.py;
    for (int32_t y = first.scanY; y < first.height; y += first.step) {
        imaginaries_.push_back(py);
        py = NextCoordinate(py, first.step, first.dot);
    }
}

bool PassGeometry::RowOf(int32_t scanY, size_t& k) const {
    if (scanY < first_.scanY || (scanY - first_.scanY) % first_.step != 0) return false;
    k = static_cast<size_t>((scanY - first_.scanY) / first_.step);
    return k < Rows();
}

size_t PassGeometry::MostPoints() const {
    return std::max(evenRows_.reals.size(), oddRows_.reals.size());
}
