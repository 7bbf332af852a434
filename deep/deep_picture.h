#pragma once
// A deep drawing's shared part: the reference orbit of one point of the picture, and the
// offsets of the picture's columns from it, from which any row's counts are computed on any
// thread. The window and the batch renderer both draw through this, so a view drawn with
// the same reference gives the same counts wherever it is drawn.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "deep/deep_view.h"
#include "deep/linear_steps.h"
#include "deep/reference_orbit.h"

// A reference orbit and what it was computed for.
struct DeepReference {
    DeepPoint point;
    mpfr_prec_t precision = 0;
    DeltaKind kind = DeltaKind::Double;
    int32_t maxCount = 0;  // the limit it was computed to
    ReferenceOrbit orbit;
    // The table of linear steps over the orbit that lets pixels skip iterations, for deltas of
    // double and long double (wide-exponent deltas take every iteration), for pixels within
    // its largest offset of the point: those of the view it was made for, and of views of
    // four times its size about the point.
    std::optional<LinearSteps<double>> doubleSteps;
    std::optional<LinearSteps<long double>> longDoubleSteps;

    // Whether the table serves a picture whose pixels lie within that distance of the point.
    bool SkipsFor(long double largestOffset) const;
};

// The bits a reference orbit must have to serve the view: those the view needs at its
// largest coordinate (the one far corner of the picture), and a few guard bits for the
// rounding the iteration gathers.
mpfr_prec_t ReferencePrecision(const DeepView& view, int32_t width, int32_t height);

// The most bytes a reference to that limit for deltas of that kind takes while it is made: its
// orbit's values, its table of linear steps and what the table is made from.
size_t DeepReferenceBytes(DeltaKind kind, int32_t maxCount);
// Raises EOutOfMemory, with the bytes asked for, unless that much can be had now.
void RequireReferenceMemory(DeltaKind kind, int32_t maxCount);

// The reference of the view at the picture's centre pixel for the limit, with bits to spare
// for zooming in, and its table of linear steps; nothing once cancelled. Memory that cannot be
// had raises EOutOfMemory with the bytes asked for; it is looked for before the first
// iteration, so that a limit too high for it is refused at once, not after minutes.
std::shared_ptr<const DeepReference> ComputeDeepReference(const DeepView& view, int32_t width,
                                                          int32_t height, int32_t maxCount,
                                                          const std::atomic<bool>& cancelled,
                                                          const OrbitProgress& progress);
// The same at another point (in the picture or not).
std::shared_ptr<const DeepReference> ComputeDeepReferenceAt(const DeepView& view, int32_t width,
                                                            int32_t height, const DeepPoint& point,
                                                            int32_t maxCount,
                                                            const std::atomic<bool>& cancelled,
                                                            const OrbitProgress& progress);

// Where ComputeDeepReference puts the view's reference: the centre pixel, in the bits the
// reference has.
struct ReferencePlace {
    DeepPoint point;
    mpfr_prec_t precision = 0;
};
ReferencePlace CentreReferencePlace(const DeepView& view, int32_t width, int32_t height);

// The references ComputeDeepReference makes for the view at rising limits, each made from the
// last instead of computed again: one orbit grown on from limit to limit, and its table of
// linear steps grown beside it on a thread of its own.
class GrowingDeepReference {
public:
    GrowingDeepReference(const DeepView& view, int32_t width, int32_t height, const std::atomic<bool>& cancelled);
    ~GrowingDeepReference();
    GrowingDeepReference(const GrowingDeepReference&) = delete;
    GrowingDeepReference& operator=(const GrowingDeepReference&) = delete;

    // The reference for the limit, at least the last one's; nothing once cancelled (then the
    // references grow no further). Memory that cannot be had raises EOutOfMemory.
    std::shared_ptr<const DeepReference> GrowTo(int32_t maxCount, const OrbitProgress& progress);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The reference ComputeDeepReference makes for the view at a lower limit, made from one it made
// at a higher limit instead of computed again: the orbit is the same to that limit, so the one
// cut there, and its table cut with it, are exactly the fresh reference's (an orbit that
// escaped within the lower limit is kept whole, as is its table); nothing once cancelled.
std::shared_ptr<const DeepReference> ReferenceCutTo(const std::shared_ptr<const DeepReference>& reference,
                                                    const DeepView& view, int32_t width, int32_t height,
                                                    int32_t maxCount, const std::atomic<bool>& cancelled);

// The largest distance of a pixel of the picture from the point, rounded up (to the
// picture's far edges, one pixel past the last ones).
long double LargestOffset(const DeepView& view, int32_t width, int32_t height, const DeepPoint& point);

// Whether a reference made for another view serves this one: it lies in the picture, has the
// bits and the delta type the view needs, its orbit reaches the limit (or left the disc before it),
// and its table of linear steps reaches the view's pixels. Zooming in within the picture, and
// out of it by up to four times, keeps the reference.
bool ReferenceServes(const DeepReference& reference, const DeepView& view, int32_t width,
                     int32_t height, int32_t maxCount);

// Pixels of one row of the picture: counts[i] is to be the count of pixel (columns[i], y).
struct DeepSpan {
    int64_t y;
    const int32_t* columns;
    size_t n;
    int32_t* counts;
};

class DeepPicture {
public:
    // The view's picture of that width drawn against the reference.
    DeepPicture(const DeepView& view, std::shared_ptr<const DeepReference> reference, int32_t width);

    // The counts of the spans' pixels, shared out among the threads of the current task arena
    // (every pixel on its own, so the counts do not depend on the threads); given up part-way,
    // counts left unset, once the flag is raised. The limit is at most the reference's.
    void Counts(const DeepSpan* spans, size_t spanCount, int32_t maxCount,
                const std::atomic<bool>& givenUp) const;
    // The same, adding to the statistics what skipping did.
    void Counts(const DeepSpan* spans, size_t spanCount, int32_t maxCount, const std::atomic<bool>& givenUp,
                SkipStatistics* statistics) const;

    const DeepReference& Reference() const { return *reference_; }
    const std::shared_ptr<const DeepReference>& SharedReference() const { return reference_; }
    const DeepView& View() const { return view_; }
    int32_t Width() const { return width_; }

private:
    template <typename Real>
    void CountSpan(const DeepSpan& span, size_t from, size_t to, int32_t maxCount,
                   SkipStatistics* statistics) const;

    DeepView view_;
    std::shared_ptr<const DeepReference> reference_;
    int32_t width_;
    // Each column's real offset from the reference, in the reference's delta type.
    std::variant<std::vector<double>, std::vector<long double>, std::vector<WideFloat>> columns_;
    // The largest distance of a column from the reference point.
    long double columnReach_ = 0.0L;
};
