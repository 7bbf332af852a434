#pragma once
// The reference orbit of a deep view: Z(n+1) = Z(n)^2 + C iterated in arbitrary precision at
// one point C, the slow part of a deep drawing, and stored rounded for the pixel loop, which
// iterates every pixel's small difference from it in hardware arithmetic. Toolkit-free: it
// runs on any thread, and its caller cancels it and hears of its progress.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "numbers/big_float.h"
#include "deep/deep_view.h"
#include "numbers/wide_float.h"

// |Z(at)|^2 - 4 rounded once from arbitrary precision, where the values' own rounding puts it
// off: near |Z| = 2, where a pixel beside the reference may or may not have escaped.
template <typename Real>
struct CircleExcess {
    int32_t at;
    Real excess;
};

// The reference's values Z(0) = 0, Z(1) = C, ... rounded to one hardware type.
template <typename Real>
struct OrbitValues {
    std::vector<Real> re, im;
    // In order of iteration; none for most orbits (see deep/escape_test.h).
    std::vector<CircleExcess<Real>> nearCircle;
};

struct ReferenceOrbit {
    // Filled for the kind of deltas asked for, in their type: the orbit's values near 0
    // meet deltas of their own size, so wide-exponent deltas need wide-exponent values.
    OrbitValues<double> asDouble;
    OrbitValues<long double> asLongDouble;
    OrbitValues<WideFloat> asWide;
    // The count at which |Z|^2 first reached 4 (as the program counts escapes: 1 for the first
    // iteration), or 0 if it never did within the limit.
    int32_t escapedAt = 0;
    // The index of the last value: the limit, or the first iteration where |Z|^2 is beyond 4 by
    // more than a small share (kOrbitBeyondCircle). An orbit that escapes near |Z| = 2 goes on
    // while it stays there, since the pixels beside it may not have escaped (c = -2: 0, -2, 2,
    // 2, ... escapes at 1 and stays). A pixel that gets to the end rebases onto the start.
    int32_t end = 0;
    // Whether the orbit ended before its limit, beyond the circle: then it serves any limit,
    // since the pixels rebase at its end.
    bool leftTheDisc = false;

    template <typename Real>
    const OrbitValues<Real>& Values() const;
    template <typename Real>
    OrbitValues<Real>& Values() {
        return const_cast<OrbitValues<Real>&>(std::as_const(*this).template Values<Real>());
    }
};

template <>
inline const OrbitValues<double>& ReferenceOrbit::Values<double>() const { return asDouble; }
template <>
inline const OrbitValues<long double>& ReferenceOrbit::Values<long double>() const {
    return asLongDouble;
}
template <>
inline const OrbitValues<WideFloat>& ReferenceOrbit::Values<WideFloat>() const { return asWide; }

// Called now and then with the iterations done and the limit.
using OrbitProgress = std::function<void(int32_t done, int32_t limit)>;
// Called on the orbit's thread now and then with the orbit as far as it is, its values 0 to
// stored - 1 in place (they stay where they are while the orbit goes on), and last once, when
// the orbit has ended, or with stored = 0 when it is given up (cancelled, or by an exception):
// the values are not to be read after that call returns, since the memory the limit needed
// but the orbit did not is given back then, or all of it.
using OrbitStored = std::function<void(const ReferenceOrbit& sofar, int32_t stored, bool last)>;

// The bytes the values of an orbit to that limit take, stored for deltas of that kind.
size_t OrbitBytes(int32_t maxCount, DeltaKind kind);

// The orbit of C up to maxCount iterations or its escape, in the given precision, stored for
// deltas of the given kind; nothing once cancelled is set (looked at every iteration). The
// values' memory is taken at the start, for the whole limit (std::bad_alloc if it cannot be).
std::optional<ReferenceOrbit> ComputeReferenceOrbit(const DeepPoint& c, int32_t maxCount,
                                                    mpfr_prec_t precision, DeltaKind kind,
                                                    const std::atomic<bool>& cancelled,
                                                    const OrbitProgress& progress,
                                                    const OrbitStored& stored = {});

// An orbit computed on in steps, limit after limit, without computing again the iterations
// done: at each limit it holds exactly the orbit ComputeReferenceOrbit (which grows one at
// once) computes to that limit.
class GrowingReferenceOrbit {
public:
    GrowingReferenceOrbit(const DeepPoint& c, mpfr_prec_t precision, DeltaKind kind);
    ~GrowingReferenceOrbit();
    GrowingReferenceOrbit(const GrowingReferenceOrbit&) = delete;
    GrowingReferenceOrbit& operator=(const GrowingReferenceOrbit&) = delete;

    // Goes on to maxCount iterations (or the escape); false once cancelled, the orbit then
    // left where it stood.
    bool GrowTo(int32_t maxCount, const std::atomic<bool>& cancelled, const OrbitProgress& progress,
                const OrbitStored& stored = {});
    const ReferenceOrbit& Orbit() const { return orbit_; }
    // The orbit, which is then no longer grown.
    ReferenceOrbit Take() { return std::move(orbit_); }

private:
    struct State;
    std::unique_ptr<State> state_;
    ReferenceOrbit orbit_;
    DeltaKind kind_;
};
