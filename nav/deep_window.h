#pragma once
// The window's view held in arbitrary precision while deep zoom is on: the same edges and
// pixel size as the 80-bit view, each with as many bits as the view needs, so that every way
// of changing the view works as it always has, only without running out of bits.
#include <cstdint>

#include "numbers/big_float.h"
#include "numbers/deep_limit.h"
#include "numbers/view_numbers.h"
#include "deep/deep_view.h"
#include "render/view_state.h"

struct DeepWindow {
    BigFloat Cx1, Cy1, Cx2, Cy2, Dot;
    // The same five numbers, whatever precision each is held in.
    friend bool operator==(const DeepWindow& a, const DeepWindow& b) = default;
};

// The same view, exactly.
DeepWindow DeepWindowOf(const ViewWindow& view);
// Each of the view's numbers rounded to the nearest extended value.
ViewWindow RoundedWindow(const DeepWindow& view);
// The left and top edges and the pixel size, which are all a drawing needs.
DeepView DeepViewOf(const DeepWindow& view);

// The bits the view needs: PrecisionForView of its largest edge and its pixel size.
mpfr_prec_t PrecisionOfWindow(const DeepWindow& view);
// Every number of the view rounded to (or extended exactly to) the precision.
void SetWindowPrecision(DeepWindow& view, mpfr_prec_t precision);
// Gives the view the bits its change may need before the change (a few more than it needs
// now), and after it those the new view needs: a zoom in by two needs one bit more.
inline constexpr mpfr_prec_t kChangeHeadroomBits = 32;

// Whether the 80-bit engine draws the view as well as perturbation would: its pixel is
// still well inside what 80 bits resolve at its coordinates (20 bits to spare, for the
// rounding that adding up a row's coordinates gathers), and its numbers are in range.
bool ExtendedResolves(const DeepWindow& view);

// The view's numbers are finite and its pixel size is positive: a view one can draw.
bool IsDrawable(const DeepWindow& view);

// Of a view: its left, top and right edges and its width, right - left at the edges'
// precision (as its picture file's record gives it). Edges that are not finite are no fault.
DeepLimitFault ViewLimitFault(const DeepWindow& view);

// The deep view's, each step rounded to the bits its bottom edge has: a change gives the
// view's other numbers bits to spare but leaves the bottom edge the view's own, so that the
// edge a change starts from is the one the view has, as the 80-bit view's is the one its 64
// bits hold (zooming in about a centre then keeps the centre exactly where 80 bits keep it).
inline BigFloat BottomEdgeOf(const DeepWindow& v, int32_t height) {
    BigFloat edge(v.Cy2.Precision());
    mpfr_mul_si(edge.Raw(), v.Dot.Raw(), static_cast<long>(height), MPFR_RNDN);
    mpfr_add(edge.Raw(), edge.Raw(), v.Cy1.Raw(), MPFR_RNDN);
    return edge;
}
