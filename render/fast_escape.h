#pragma once
// The escape count of EscapeCount, bit for bit, in fewer steps: the squares of one iteration
// are reused by the next, and an orbit that returns exactly to an earlier point is known never
// to escape.
#include <cmath>
#include <cstdint>

#include "numbers/extended.h"
#include "numbers/escape_rule.h"

// The largest multiplier of an attracting fixed point or 2-cycle that is trusted without
// iterating: well inside the main cardioid and the period-2 bulb the orbit of 0 settles on
// such a cycle and never escapes, in extended arithmetic as in exact arithmetic. Near the
// components' edges (multipliers towards 1) the orbits are left to the iteration.
inline constexpr Extended kTrustedMultiplier = 0.98L;

// Whether c lies in the shrunk main cardioid or the shrunk period-2 bulb.
inline bool InsideMainComponents(Extended x, Extended y) {
    // Period-2 bulb: the 2-cycle's multiplier is 4 |c + 1|.
    const Extended bx = x + 1.0L;
    const Extended bulb = kTrustedMultiplier / 4.0L;
    if (bx * bx + y * y < bulb * bulb) return true;
    // The cardioid lies within -0.75 <= x <= 0.375, |y| <= 0.65.
    if (!(x > -0.76L && x < 0.38L && std::fabs(y) < 0.66L)) return false;
    // Main cardioid: c = mu/2 - mu^2/4, the fixed point's multiplier mu = 1 - sqrt(1 - 4c).
    const Extended a = 1.0L - 4.0L * x;
    const Extended b = -4.0L * y;
    const Extended m = std::sqrt(a * a + b * b);
    const Extended re = std::sqrt((m + a) * 0.5L);
    const Extended im = std::copysign(std::sqrt(std::fmax(m - a, 0.0L) * 0.5L), b);
    const Extended muRe = 1.0L - re;
    return muRe * muRe + im * im < kTrustedMultiplier * kTrustedMultiplier;
}

// An orbit part-way: z_i = (zx, zy) is the next point to test, every earlier one passed its
// test, and (savedX, savedY) is z_savedAt for some savedAt <= i, the point it is compared
// with. The start of every orbit is z_0 = 0, saved.
struct OrbitState {
    Extended zx = 0.0L, zy = 0.0L;
    int32_t i = 0;
    Extended savedX = 0.0L, savedY = 0.0L;
    int32_t savedAt = 0;
    int32_t nextSave = 1;  // the next point saved is the first at or after this iteration
};

// Brent's scheme: the orbit point is saved at iterations 1, 2, 4, 8, ...; if a later point
// equals the saved one, the extended-precision orbit is periodic from there on and can never
// reach |z|^2 >= 4, so the count is maxCount + 1 at once. Equal values suffice (the sign of a
// zero never changes a later magnitude). Every arithmetic step is the plain loop's own, so
// an orbit carried on from any state the plain loop passes through ends with its count.
inline int32_t FinishEscapeCount(Extended px, Extended py, int32_t maxCount, OrbitState o) {
    Extended zx = o.zx, zy = o.zy, x2 = zx * zx, y2 = zy * zy;
    for (int32_t i = o.i;; ++i) {
        if (HasEscaped(x2 + y2)) return i;
        if (i >= maxCount) return NeverEscaped(maxCount);
        if (zx == o.savedX && zy == o.savedY && o.savedAt < i) return NeverEscaped(maxCount);
        if (i >= o.nextSave) {
            o.savedX = zx;
            o.savedY = zy;
            o.savedAt = i;
            o.nextSave = o.nextSave < (1 << 30) ? o.nextSave * 2 : o.nextSave;
        }
        zy = (zx * 2.0L) * zy + py;
        zx = (x2 - y2) + px;
        x2 = zx * zx;
        y2 = zy * zy;
    }
}

inline int32_t EscapeCountFast(Extended px, Extended py, int32_t maxCount) {
    if (maxCount < 1) return 1;
    if (InsideMainComponents(px, py)) return NeverEscaped(maxCount);
    return FinishEscapeCount(px, py, maxCount, OrbitState{});
}
