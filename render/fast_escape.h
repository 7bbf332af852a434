#pragma once
// The escape count of EscapeCount, bit for bit, in fewer steps: the squares of one iteration
// are reused by the next, and an orbit that returns exactly to an earlier point is known never
// to escape.
#include <cstdint>

#include "render/extended.h"

// Brent's scheme: the orbit point is saved at iterations 1, 2, 4, 8, ...; if a later point
// equals the saved one, the extended-precision orbit is periodic from there on and can never
// reach |z|^2 >= 4, so the count is maxCount + 1 at once. Equal values suffice (the sign of a
// zero never changes a later magnitude). Every arithmetic step is the plain loop's own.
inline int32_t EscapeCountFast(Extended px, Extended py, int32_t maxCount) {
    if (maxCount < 1) return 1;
    Extended zx = 0.0L, zy = 0.0L, x2 = 0.0L, y2 = 0.0L;
    Extended savedX = 0.0L, savedY = 0.0L;
    int32_t nextSave = 1;
    for (int32_t i = 1; i <= maxCount; ++i) {
        zy = (zx * 2.0L) * zy + py;
        zx = (x2 - y2) + px;
        x2 = zx * zx;
        y2 = zy * zy;
        if (x2 + y2 >= 4.0L) return i;
        if (zx == savedX && zy == savedY) return maxCount + 1;
        if (i == nextSave) {
            savedX = zx;
            savedY = zy;
            nextSave = nextSave < (1 << 30) ? nextSave * 2 : nextSave;
        }
    }
    return maxCount + 1;
}
