#include "deep/deep_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <stdexcept>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "deep/perturbation.h"
#include "deep/skipping_lanes.h"
#include "deep/hand_over.h"
#include "numbers/errors.h"

namespace {

// Bits beyond those the view needs, for the rounding the reference's iteration gathers.
constexpr mpfr_prec_t kGuardBits = 16;
// Bits a fresh reference has beyond those, so that it serves the views a zoom into the
// picture reaches (a factor of 2^48, some 1e14), not only its own.
constexpr mpfr_prec_t kZoomHeadroomBits = 48;
// Pixels a thread takes at a time: few enough that the last pieces leave no thread waiting
// long, enough to pay for taking them.
constexpr size_t kPiece = 32;
// How much farther from the point than the picture's pixels a reference's table of linear
// steps reaches: zooming out by up to this keeps it. It costs the radii nothing measurable:
// the neglected square bounds them, far more than the offsets do.
constexpr long double kOffsetHeadroom = 4.0L;

BigFloat Largest(const BigFloat& a, const BigFloat& b) { return Abs(a) >= Abs(b) ? Abs(a) : Abs(b); }

// The far edges: the left and top edges plus the picture's width and height in pixels.
DeepPoint FarCorner(const DeepView& view, int32_t width, int32_t height) {
    // The extra 64 bits hold the product of the pixel size and a 32-bit width or height exactly,
    // so only the addition to the edge can round.
    const mpfr_prec_t precision = std::max(view.left.Precision(), view.pixel.Precision()) + 64;
    return PointOfPixel(view, width, height, precision);
}

bool Between(const BigFloat& value, const BigFloat& low, const BigFloat& high) {
    return value >= low && value <= high;
}

// |a - b|, rounded to long double.
long double Distance(const BigFloat& a, const BigFloat& b) {
    // Subtract before converting: deep in a zoom the two numbers agree in far more digits than a
    // long double holds, and converting each first would leave a difference of zero or noise.
    BigFloat difference(std::max(a.Precision(), b.Precision()));
    mpfr_sub(difference.Raw(), a.Raw(), b.Raw(), MPFR_RNDN);
    return std::abs(difference.ToLongDouble());
}

// Whether that much memory can be had now: taken and given back at once, untouched, so that
// it costs no time.
bool MemoryAvailable(size_t bytes) {
    void* block = ::operator new(bytes, std::nothrow);
    ::operator delete(block);
    return block != nullptr;
}

EOutOfMemory ReferenceMemoryError(int32_t maxCount, size_t bytes) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "not enough memory for the reference orbit of %d iterations: it needs %.1f GB (%zu bytes)",
                  maxCount, static_cast<double>(bytes) / 1e9, bytes);
    return EOutOfMemory(text, bytes);
}

// The table of the reference's delta type (none for wide-exponent deltas, which do not skip).
template <typename Real, class Reference>
auto& StepsOf(Reference& reference) {
    if constexpr (std::is_same_v<Real, double>) {
        return reference.doubleSteps;
    } else {
        return reference.longDoubleSteps;
    }
}

// The table of linear steps for the reference's delta type; nothing once cancelled.
bool AddLinearSteps(DeepReference& reference, long double largestOffset, const std::atomic<bool>& cancelled) {
    return WithDeltaType(reference.kind, [&]<typename Real>(std::type_identity<Real>) {
        if constexpr (std::is_same_v<Real, WideFloat>) {
            return !cancelled.load(std::memory_order_relaxed);
        } else {
            auto& steps = StepsOf<Real>(reference);
            steps = ComputeLinearSteps<Real>(reference.orbit, largestOffset, cancelled);
            return steps.has_value();
        }
    });
}

// The reference's orbit and its table of linear steps, made beside it on a thread of its own;
// false once cancelled.
template <typename Real>
bool AddOrbitAndSteps(DeepReference& reference, long double largestOffset, const std::atomic<bool>& cancelled,
                      const OrbitProgress& progress) {
    LinearStepsAlongside<Real> table(largestOffset, reference.maxCount, cancelled);
    const OrbitStored stored = [&](const ReferenceOrbit& sofar, int32_t count, bool last) {
        table.Stored(sofar, count, last);
    };
    auto orbit = ComputeReferenceOrbit(reference.point, reference.maxCount, reference.precision, reference.kind,
                                       cancelled, progress, stored);
    if (!orbit) return false;
    reference.orbit = std::move(*orbit);
    StepsOf<Real>(reference) = table.Take();
    return StepsOf<Real>(reference).has_value();
}

// The orbit, and the table of linear steps for the reference's delta type (none for
// wide-exponent deltas, which do not skip); false once cancelled.
bool AddOrbitAndSteps(DeepReference& reference, long double largestOffset, const std::atomic<bool>& cancelled,
                      const OrbitProgress& progress) {
    return WithDeltaType(reference.kind, [&]<typename Real>(std::type_identity<Real>) {
        if constexpr (std::is_same_v<Real, WideFloat>) {
            auto orbit = ComputeReferenceOrbit(reference.point, reference.maxCount, reference.precision,
                                               reference.kind, cancelled, progress);
            if (!orbit) return false;
            reference.orbit = std::move(*orbit);
            return true;
        } else {
            return AddOrbitAndSteps<Real>(reference, largestOffset, cancelled, progress);
        }
    });
}

}  // namespace

// For a largest coordinate of 1.5 (exponent 1) and a pixel of 2^-100 (exponent -99), the view
// needs 64 + 1 + 99 + 1 = 165 bits, and the guard bits make it 181. A reference made for that view
// then gets 48 more, 229.
mpfr_prec_t ReferencePrecision(const DeepView& view, int32_t width, int32_t height) {
    const DeepPoint far = FarCorner(view, width, height);
    const BigFloat largest = Largest(Largest(view.left, far.re), Largest(view.top, far.im));
    return PrecisionForView(largest, view.pixel) + kGuardBits;
}

long double LargestOffset(const DeepView& view, int32_t width, int32_t height, const DeepPoint& point) {
    const DeepPoint far = FarCorner(view, width, height);
    // The farthest point of an interval is one of its ends, so comparing the two edges on each
    // axis is enough, whether the point lies inside the picture or outside it.
    const long double re = std::max(Distance(view.left, point.re), Distance(far.re, point.re));
    const long double im = std::max(Distance(view.top, point.im), Distance(far.im, point.im));
    // Up by more than the roundings of the differences and of the sum.
    return std::hypot(re, im) * (1.0L + 0x1p-50L);
}

size_t DeepReferenceBytes(DeltaKind kind, int32_t maxCount) {
    const size_t orbit = OrbitBytes(maxCount, kind);
    return WithDeltaType(kind, [&]<typename Real>(std::type_identity<Real>) -> size_t {
        if constexpr (std::is_same_v<Real, WideFloat>) {
            return orbit;  // no table: wide-exponent deltas do not skip
        } else {
            return orbit + LinearStepsBytes<Real>(maxCount);
        }
    });
}

namespace {

// How far from the reference point its table of linear steps reaches.
long double TableReach(const DeepView& view, int32_t width, int32_t height, const DeepPoint& point) {
    return LargestOffset(view, width, height, point) * kOffsetHeadroom;
}

template <typename Real>
void CutValues(OrbitValues<Real>& values, int32_t end) {
    if (values.re.empty()) return;
    values.re.resize(static_cast<size_t>(end) + 1);
    values.im.resize(static_cast<size_t>(end) + 1);
    values.re.shrink_to_fit();
    values.im.shrink_to_fit();
    std::erase_if(values.nearCircle, [end](const CircleExcess<Real>& near) { return near.at > end; });
}

}  // namespace

void RequireReferenceMemory(DeltaKind kind, int32_t maxCount) {
    const size_t bytes = DeepReferenceBytes(kind, maxCount);
    if (!MemoryAvailable(bytes)) throw ReferenceMemoryError(maxCount, bytes);
}

bool DeepReference::SkipsFor(long double largestOffset) const {
    return WithDeltaType(kind, [&]<typename Real>(std::type_identity<Real>) {
        if constexpr (std::is_same_v<Real, WideFloat>) {
            return false;
        } else {
            const auto& steps = StepsOf<Real>(*this);
            return steps && largestOffset <= steps->largestOffset;
        }
    });
}

namespace {

ReferencePlace PlaceOf(const DeepView& view, int32_t width, int32_t height, const DeepPoint& point) {
    ReferencePlace place{point, ReferencePrecision(view, width, height) + kZoomHeadroomBits};
    place.point.re.SetPrecision(place.precision);
    place.point.im.SetPrecision(place.precision);
    return place;
}

}  // namespace

ReferencePlace CentreReferencePlace(const DeepView& view, int32_t width, int32_t height) {
    const mpfr_prec_t precision = ReferencePrecision(view, width, height) + kZoomHeadroomBits;
    return PlaceOf(view, width, height, PointOfPixel(view, width / 2, height / 2, precision));
}

namespace {

// A reference at the place for the view and the limit, its orbit and table still to make.
std::shared_ptr<DeepReference> ReferenceAt(DeltaKind kind, const ReferencePlace& place, int32_t maxCount) {
    auto reference = std::make_shared<DeepReference>();
    reference->precision = place.precision;
    reference->point = place.point;
    reference->kind = kind;
    reference->maxCount = maxCount;
    return reference;
}

}  // namespace

std::shared_ptr<const DeepReference> ComputeDeepReferenceAt(const DeepView& view, int32_t width,
                                                            int32_t height, const DeepPoint& point,
                                                            int32_t maxCount,
                                                            const std::atomic<bool>& cancelled,
                                                            const OrbitProgress& progress) {
    const ReferencePlace place = PlaceOf(view, width, height, point);
    RequireReferenceMemory(DeltaKindForPixel(view.pixel), maxCount);
    try {
        const std::shared_ptr<DeepReference> reference = ReferenceAt(DeltaKindForPixel(view.pixel), place, maxCount);
        if (!AddOrbitAndSteps(*reference, TableReach(view, width, height, reference->point), cancelled, progress)) {
            return nullptr;
        }
        return reference;
    } catch (const std::bad_alloc&) {
        // Taken meanwhile by something else: said the same way.
        throw ReferenceMemoryError(maxCount, DeepReferenceBytes(DeltaKindForPixel(view.pixel), maxCount));
    }
}

std::shared_ptr<const DeepReference> ComputeDeepReference(const DeepView& view, int32_t width,
                                                          int32_t height, int32_t maxCount,
                                                          const std::atomic<bool>& cancelled,
                                                          const OrbitProgress& progress) {
    const ReferencePlace place = CentreReferencePlace(view, width, height);
    return ComputeDeepReferenceAt(view, width, height, place.point, maxCount, cancelled, progress);
}

struct GrowingDeepReference::State {
    DeltaKind kind;
    ReferencePlace place;
    long double reach;
    const std::atomic<bool>& cancelled;
    GrowingReferenceOrbit orbit;
    // The table of the delta type's, if it has one (named as a reference's, for StepsOf).
    std::unique_ptr<LinearStepsAlongside<double>> doubleSteps;
    std::unique_ptr<LinearStepsAlongside<long double>> longDoubleSteps;
};

GrowingDeepReference::GrowingDeepReference(const DeepView& view, int32_t width, int32_t height,
                                           const std::atomic<bool>& cancelled) {
    const ReferencePlace place = CentreReferencePlace(view, width, height);
    const DeltaKind kind = DeltaKindForPixel(view.pixel);
    state_ = std::unique_ptr<State>(new State{kind, place, TableReach(view, width, height, place.point), cancelled,
                                              GrowingReferenceOrbit(place.point, place.precision, kind), {}, {}});
}

GrowingDeepReference::~GrowingDeepReference() = default;

std::shared_ptr<const DeepReference> GrowingDeepReference::GrowTo(int32_t maxCount, const OrbitProgress& progress) {
    State& state = *state_;
    RequireReferenceMemory(state.kind, maxCount);
    const std::shared_ptr<DeepReference> reference = ReferenceAt(state.kind, state.place, maxCount);
    try {
        const bool made = WithDeltaType(state.kind, [&]<typename Real>(std::type_identity<Real>) {
            if constexpr (std::is_same_v<Real, WideFloat>) {
                if (!state.orbit.GrowTo(maxCount, state.cancelled, progress)) return false;
                reference->orbit = state.orbit.Orbit();
                return true;
            } else {
                auto& steps = StepsOf<Real>(state);
                if (!steps) {
                    steps = std::make_unique<LinearStepsAlongside<Real>>(state.reach, maxCount, state.cancelled);
                }
                if (!state.orbit.Orbit().leftTheDisc) steps->GrowTo(maxCount);  // else it grows no more
                const OrbitStored stored = [&](const ReferenceOrbit& sofar, int32_t count, bool last) {
                    steps->Stored(sofar, count, last);
                };
                if (!state.orbit.GrowTo(maxCount, state.cancelled, progress, stored)) return false;
                reference->orbit = state.orbit.Orbit();
                StepsOf<Real>(*reference) = steps->Table();
                return StepsOf<Real>(*reference).has_value();
            }
        });
        return made ? reference : nullptr;
    } catch (const std::bad_alloc&) {
        throw ReferenceMemoryError(maxCount, DeepReferenceBytes(state.kind, maxCount));
    }
}

std::shared_ptr<const DeepReference> ReferenceCutTo(const std::shared_ptr<const DeepReference>& reference,
                                                    const DeepView& view, int32_t width, int32_t height,
                                                    int32_t maxCount, const std::atomic<bool>& cancelled) {
    const ReferenceOrbit& orbit = reference->orbit;
    if (maxCount > reference->maxCount && !orbit.leftTheDisc) {
        throw std::invalid_argument("a reference is cut only to a lower limit");
    }
    if (reference->maxCount == maxCount) return reference;
    if (orbit.end <= maxCount) {  // escaped within the limit: the same orbit and table
        auto same = std::make_shared<DeepReference>(*reference);
        same->maxCount = maxCount;
        return same;
    }
    ReferenceOrbit cut = orbit;
    cut.end = maxCount;
    if (cut.escapedAt > maxCount) cut.escapedAt = 0;
    CutValues(cut.asDouble, maxCount);
    CutValues(cut.asLongDouble, maxCount);
    CutValues(cut.asWide, maxCount);
    const std::shared_ptr<DeepReference> shorter =
        ReferenceAt(reference->kind, {reference->point, reference->precision}, maxCount);
    shorter->orbit = std::move(cut);
    const long double reach = TableReach(view, width, height, reference->point);
    const bool made = WithDeltaType(reference->kind, [&]<typename Real>(std::type_identity<Real>) {
        if constexpr (std::is_same_v<Real, WideFloat>) {
            return !cancelled.load(std::memory_order_relaxed);
        } else {
            // The table cut with the orbit where it was made for this view's pixels.
            const auto& steps = StepsOf<Real>(*reference);
            if (!steps || steps->largestOffset != reach) return AddLinearSteps(*shorter, reach, cancelled);
            StepsOf<Real>(*shorter) = LinearStepsCutTo(*steps, maxCount);
            return !cancelled.load(std::memory_order_relaxed);
        }
    });
    return made ? shorter : nullptr;
}

bool ReferenceServes(const DeepReference& reference, const DeepView& view, int32_t width,
                     int32_t height, int32_t maxCount) {
    if (reference.kind != DeltaKindForPixel(view.pixel)) return false;
    if (reference.precision < ReferencePrecision(view, width, height)) return false;
    const bool reachesLimit = reference.maxCount >= maxCount || reference.orbit.leftTheDisc;
    if (!reachesLimit) return false;
    const DeepPoint far = FarCorner(view, width, height);
    if (!Between(reference.point.re, view.left, far.re) || !Between(reference.point.im, view.top, far.im)) {
        return false;
    }
    return reference.kind == DeltaKind::WideExponent ||
           reference.SkipsFor(LargestOffset(view, width, height, reference.point));
}

DeepPicture::DeepPicture(const DeepView& view, std::shared_ptr<const DeepReference> reference, int32_t width)
    : view_(view), reference_(std::move(reference)), width_(width) {
    const DeepPoint& point = reference_->point;
    WithDeltaType(reference_->kind, [&]<typename Real>(std::type_identity<Real>) {
        columns_ = OffsetsAlong<Real>(view.left, view.pixel, point.re, 0, width);
    });
    const DeepPoint far = FarCorner(view, width, 0);
    columnReach_ = std::max(Distance(view.left, point.re), Distance(far.re, point.re));
}

template <typename Real>
void DeepPicture::CountSpan(const DeepSpan& span, size_t from, size_t to, int32_t maxCount,
                            SkipStatistics* statistics) const {
    const Real rowOffset = OffsetsAlong<Real>(view_.top, view_.pixel, reference_->point.im, span.y, 1)[0];
    const std::vector<Real>& columns = std::get<std::vector<Real>>(columns_);
    if constexpr (!std::is_same_v<Real, WideFloat>) {
        // The row's pixels within the table's reach skip; a row beyond it (a picture drawn
        // much farther from its reference than the one the table was made for) does not.
        const long double reach =
            std::hypot(columnReach_, std::abs(static_cast<long double>(rowOffset))) * (1.0L + 0x1p-50L);
        if (reference_->SkipsFor(reach)) {
            if constexpr (std::is_same_v<Real, double>) {
                SkippingCountsLanes(reference_->orbit, *StepsOf<Real>(*reference_), columns.data(),
                                    span.columns + from, to - from, rowOffset, maxCount, span.counts + from,
                                    statistics);
                return;
            }
            SkippingCounts(reference_->orbit, *StepsOf<Real>(*reference_), columns.data(), span.columns + from,
                           to - from, rowOffset, maxCount, span.counts + from, statistics);
            return;
        }
    }
    // Wide-exponent deltas and rows beyond the table's reach come here and take every iteration;
    // they add nothing to the statistics. The column numbers index the offsets unchecked and must
    // lie within the picture's width.
    for (size_t i = from; i < to; ++i) {
        span.counts[i] = PerturbedCount(reference_->orbit, columns[static_cast<size_t>(span.columns[i])],
                                        rowOffset, maxCount);
    }
}

void DeepPicture::Counts(const DeepSpan* spans, size_t spanCount, int32_t maxCount,
                         const std::atomic<bool>& givenUp) const {
    Counts(spans, spanCount, maxCount, givenUp, nullptr);
}

void DeepPicture::Counts(const DeepSpan* spans, size_t spanCount, int32_t maxCount, const std::atomic<bool>& givenUp,
                         SkipStatistics* statistics) const {
    if (maxCount > reference_->maxCount && !reference_->orbit.leftTheDisc) {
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
    std::mutex adding;
    HandedOverFor(tbb::blocked_range<size_t>(0, pieces.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
        SkipStatistics local;
        SkipStatistics* const into = statistics ? &local : nullptr;
        for (size_t p = r.begin(); p < r.end(); ++p) {
            if (givenUp.load(std::memory_order_relaxed)) break;
            const Piece& piece = pieces[p];
            WithDeltaType(reference_->kind, [&]<typename Real>(std::type_identity<Real>) {
                CountSpan<Real>(spans[piece.span], piece.from, piece.to, maxCount, into);
            });
        }
        if (statistics) {
            const std::lock_guard<std::mutex> lock(adding);
            *statistics += local;
        }
    });
}
