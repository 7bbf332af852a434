#include "deep/perturbation.h"

#include <algorithm>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "deep/hand_over.h"

namespace {

// How many bits a value's leading bit stands above the pixel's (0 for zero).
int64_t BitsAbovePixel(const BigFloat& value, const BigFloat& pixel) {
    if (!value.IsRegular()) return 0;
    return std::max<int64_t>(0, value.Exponent() - pixel.Exponent());
}

}  // namespace

template <typename Real>
std::vector<Real> OffsetsAlong(const BigFloat& start, const BigFloat& pixel,
                               const BigFloat& reference, int64_t first, int32_t count) {
    std::vector<Real> offsets;
    offsets.reserve(static_cast<size_t>(count));
    // The exact difference's bits: its operands' and those the multiples of the pixel add.
    const mpfr_prec_t precision =
        std::max({start.Precision(), pixel.Precision() + 64, reference.Precision()}) +
        BitsAbovePixel(start, pixel) + BitsAbovePixel(reference, pixel) + 2;
    BigFloat offset(precision);
    for (int32_t k = 0; k < count; ++k) {
        mpfr_mul_si(offset.Raw(), pixel.Raw(), static_cast<long>(first + k), MPFR_RNDN);
        mpfr_add(offset.Raw(), offset.Raw(), start.Raw(), MPFR_RNDN);
        mpfr_sub(offset.Raw(), offset.Raw(), reference.Raw(), MPFR_RNDN);
        offsets.push_back(RoundedTo<Real>(offset));
    }
    return offsets;
}

template std::vector<double> OffsetsAlong(const BigFloat&, const BigFloat&, const BigFloat&, int64_t, int32_t);
template std::vector<long double> OffsetsAlong(const BigFloat&, const BigFloat&, const BigFloat&, int64_t,
                                               int32_t);
template std::vector<WideFloat> OffsetsAlong(const BigFloat&, const BigFloat&, const BigFloat&, int64_t,
                                             int32_t);

template <typename Real>
PixelOffsets<Real> OffsetsFromReference(const DeepView& view, const DeepPoint& reference,
                                        const PixelRectangle& pixels) {
    return {OffsetsAlong<Real>(view.left, view.pixel, reference.re, pixels.firstColumn, pixels.width),
            OffsetsAlong<Real>(view.top, view.pixel, reference.im, pixels.firstRow, pixels.height)};
}

template <typename Real>
std::vector<int32_t> PerturbedCounts(const ReferenceOrbit& orbit, const PixelOffsets<Real>& offsets,
                                     int32_t maxCount) {
    // The loop reads the orbit's values up to its end unchecked: they must be there.
    if (orbit.Values<Real>().re.size() != static_cast<size_t>(orbit.end) + 1) {
        throw std::invalid_argument("the reference orbit was computed for deltas of another type");
    }
    const size_t width = offsets.columns.size();
    std::vector<int32_t> counts(width * offsets.rows.size());
    const char done = 0;  // where the tasks hand their counts back
    HandOver(&counts);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, offsets.rows.size()),
                      [&](const tbb::blocked_range<size_t>& rows) {
                          TakeOver(&counts);
                          for (size_t y = rows.begin(); y < rows.end(); ++y) {
                              for (size_t x = 0; x < width; ++x) {
                                  counts[y * width + x] = PerturbedCount(
                                      orbit, offsets.columns[x], offsets.rows[y], maxCount);
                              }
                          }
                          HandOver(&done);
                      });
    TakeOver(&done);
    return counts;
}

template PixelOffsets<double> OffsetsFromReference(const DeepView&, const DeepPoint&,
                                                   const PixelRectangle&);
template PixelOffsets<long double> OffsetsFromReference(const DeepView&, const DeepPoint&,
                                                        const PixelRectangle&);
template std::vector<int32_t> PerturbedCounts(const ReferenceOrbit&, const PixelOffsets<double>&,
                                              int32_t);
template std::vector<int32_t> PerturbedCounts(const ReferenceOrbit&,
                                              const PixelOffsets<long double>&, int32_t);
template PixelOffsets<WideFloat> OffsetsFromReference(const DeepView&, const DeepPoint&,
                                                      const PixelRectangle&);
template std::vector<int32_t> PerturbedCounts(const ReferenceOrbit&,
                                              const PixelOffsets<WideFloat>&, int32_t);

std::vector<int32_t> DeepCounts(const DeepView& view, const DeepPoint& reference,
                                const ReferenceOrbit& orbit, const PixelRectangle& pixels,
                                int32_t maxCount, DeltaKind kind) {
    return WithDeltaType(kind, [&]<typename Real>(std::type_identity<Real>) {
        return PerturbedCounts(orbit, OffsetsFromReference<Real>(view, reference, pixels), maxCount);
    });
}
