#pragma once
// The fixed views the benchmarks measure, each as the rows a drawing would compute.
#include <cstdint>
#include <string>
#include <vector>

#include "numbers/extended.h"

// The centre of a spiral the deep benchmarks measure about, the speed target's.
inline constexpr const char* kSpiralCentreRe = "-0.743643887037158704752191506114774";
inline constexpr const char* kSpiralCentreIm = "0.131825904205311970493132056385139";

struct BenchView {
    std::string name;
    Extended left, top, width;
    int32_t size;      // a square picture
    int32_t maxCount;
    int32_t rowStride;  // every rowStride-th row is measured, to keep the plain loop's time sane
};

inline std::vector<BenchView> BenchViews(bool smoke) {
    if (smoke) {
        return {{"start-up 64 x 64 at 4096", -2.0L, -1.5L, 3.0L, 64, 4096, 4},
                {"boundary 48 x 48 at 8192", -0.7454296L, 0.113L, 1e-5L, 48, 8192, 4}};
    }
    return {
        {"start-up 800 x 800 at 256", -2.0L, -1.5L, 3.0L, 800, 256, 1},
        {"start-up 800 x 800 at 4096", -2.0L, -1.5L, 3.0L, 800, 4096, 4},
        {"interior 400 x 400 at 65536", -0.35L, -0.25L, 0.5L, 400, 65536, 25},
        {"boundary 400 x 400 at 8192", -0.7454296L, 0.113L, 1e-5L, 400, 8192, 4},
    };
}

// The real parts of a row and the imaginary parts of the measured rows, accumulated as the
// renderer accumulates them.
struct ViewPoints {
    std::vector<Extended> reals;
    std::vector<Extended> imaginaries;
};

inline ViewPoints PointsOf(const BenchView& v) {
    ViewPoints p;
    const Extended dot = v.width / static_cast<Extended>(v.size);
    Extended x = v.left;
    for (int32_t i = 0; i < v.size; ++i, x = dot + x) p.reals.push_back(x);
    Extended y = v.top;
    for (int32_t row = 0; row < v.size; ++row, y = dot + y) {
        if (row % v.rowStride == 0) p.imaginaries.push_back(y);
    }
    return p;
}
