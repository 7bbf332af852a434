#include "deep/deep_picture.h"

#include <algorithm>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "deep/perturbation.h"

namespace {

// Bits beyond those the view needs, for the rounding the reference's iteration gathers.
constexpr mpfr_prec_t kGuardBits = 16;
// Bits a fresh reference has beyond those, so that it serves the views a zoom into the
// picture reaches (a factor of 2^48, some 1e14), not only its own.
constexpr mpfr_prec_t kZoomHeadroomBits = 48;
// Pixels a thread takes at a time: few enough that the last pieces leave no thread waiting
// long, enough to pay for taking them.
constexpr size_t kPiece = 32;

BigFloat Largest(const BigFloat& a, const BigFloat& b) { return Abs(a) >= Abs(b) ? Abs(a) : Abs(b); }

// The far edges: the left and top edges plus the picture's width and height in pixels.
DeepPoint FarCorner(const DeepView& view, int32_t width, int32_t height) {
    const mpfr_prec_t precision = std::max(view.left.Precision(), view.pixel.Precision()) + 64;
    return PointOfPixel(view, width, height, precision);
}

bool Between(const BigFloat& value, const BigFloat& low, const BigFloat& high) {
    return value >= low && value <= high;
}

}  // namespace

mpfr_prec_t ReferencePrecision(const DeepView& view, int32_t width, int32_t height) {
    const DeepPoint far = FarCorner(view, width, height);
    const BigFloat largest = Largest(Largest(view.left, far.re), Largest(view.top, far.im));
    return PrecisionForView(largest, view.pixel) + kGuardBits;
}

std::shared_ptr<const DeepReference> ComputeDeepReference(const DeepView& view, int32_t width,
                                                          int32_t height, int32_t maxCount,
                                                          const std::atomic<bool>& cancelled,
                                                          const OrbitProgress& progress) {
    auto reference = std::make_shared<DeepReference>();
    reference->precision = ReferencePrecision(view, width, height) + kZoomHeadroomBits;
    reference->point = PointOfPixel(view, width / 2, height / 2, reference->precision);
    reference->kind = DeltaKindForPixel(view.pixel);
    reference->maxCount = maxCount;
    auto orbit = ComputeReferenceOrbit(reference->point, maxCount, reference->precision,
                                       reference->kind, cancelled, progress);
    if (!orbit) return nullptr;
    reference->orbit = std::move(*orbit);
    return reference;
}

bool ReferenceServes(const DeepReference& reference, const DeepView& view, int32_t width,
                     int32_t height, int32_t maxCount) {
    if (reference.kind != DeltaKindForPixel(view.pixel)) return false;
    if (reference.precision < ReferencePrecision(view, width, height)) return false;
    const bool reachesLimit = reference.maxCount >= maxCount ||
                              (reference.orbit.escapedAt != 0 && reference.orbit.escapedAt < maxCount);
    if (!reachesLimit) return false;
    const DeepPoint far = FarCorner(view, width, height);
    return Between(reference.point.re, view.left, far.re) && Between(reference.point.im, view.top, far.im);
}

DeepPicture::DeepPicture(const DeepView& view, std::shared_ptr<const DeepReference> reference, int32_t width)
    : view_(view), reference_(std::move(reference)), width_(width) {
    const DeepPoint& point = reference_->point;
    switch (reference_->kind) {
        case DeltaKind::Double:
            columns_ = OffsetsAlong<double>(view.left, view.pixel, point.re, 0, width);
            break;
        case DeltaKind::LongDouble:
            columns_ = OffsetsAlong<long double>(view.left, view.pixel, point.re, 0, width);
            break;
        case DeltaKind::WideExponent:
            columns_ = OffsetsAlong<WideFloat>(view.left, view.pixel, point.re, 0, width);
            break;
    }
}

template <typename Real>
void DeepPicture::CountSpan(const DeepSpan& span, size_t from, size_t to, int32_t maxCount) const {
    const Real rowOffset = OffsetsAlong<Real>(view_.top, view_.pixel, reference_->point.im, span.y, 1)[0];
    const std::vector<Real>& columns = std::get<std::vector<Real>>(columns_);
    for (size_t i = from; i < to; ++i) {
        span.counts[i] = PerturbedCount(reference_->orbit, columns[static_cast<size_t>(span.columns[i])],
                                        rowOffset, maxCount);
    }
}

void DeepPicture::Counts(const DeepSpan* spans, size_t spanCount, int32_t maxCount,
                         const std::atomic<bool>& givenUp) const {
    if (maxCount > reference_->maxCount && reference_->orbit.escapedAt == 0) {
        throw std::invalid_argument("the reference orbit was computed to a lower limit");
    }
    // Every span cut into pieces, and the pieces shared out.
    struct Piece {
        size_t span, from, to;
    };
    std::vector<Piece> pieces;
    for (size_t s = 0; s < spanCount; ++s) {
        for (size_t from = 0; from < spans[s].n; from += kPiece) {
            pieces.push_back({s, from, std::min(spans[s].n, from + kPiece)});
        }
    }
    tbb::parallel_for(tbb::blocked_range<size_t>(0, pieces.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t p = r.begin(); p < r.end(); ++p) {
            if (givenUp.load(std::memory_order_relaxed)) return;
            const Piece& piece = pieces[p];
            switch (reference_->kind) {
                case DeltaKind::Double:
                    CountSpan<double>(spans[piece.span], piece.from, piece.to, maxCount);
                    break;
                case DeltaKind::LongDouble:
                    CountSpan<long double>(spans[piece.span], piece.from, piece.to, maxCount);
                    break;
                case DeltaKind::WideExponent:
                    CountSpan<WideFloat>(spans[piece.span], piece.from, piece.to, maxCount);
                    break;
            }
        }
    });
}

std::vector<int32_t> DeepPicture::RowCounts(int64_t y, int32_t maxCount) const {
    std::vector<int32_t> columns(static_cast<size_t>(width_));
    for (int32_t x = 0; x < width_; ++x) columns[static_cast<size_t>(x)] = x;
    std::vector<int32_t> counts(columns.size());
    const DeepSpan span{y, columns.data(), columns.size(), counts.data()};
    const std::atomic<bool> never{false};
    tbb::task_arena single(1);
    single.execute([&] { Counts(&span, 1, maxCount, never); });
    return counts;
}
