#pragma once
// Escape counts two orbits at a time: the same counts as EscapeCount, bit for bit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "numbers/extended.h"
#include "render/fast_escape.h"
#include "numbers/escape_rule.h"

// counts[i] := the escape count of px[i] + i py, for i < n.
void CountsPairwise(const Extended* px, size_t n, Extended py, int32_t maxCount, int32_t* counts);

// Counts every point a source hands out, in one run: a lane freed by a point that escaped
// takes the source's next point at once, of whatever row, so that only the last point may
// run without a partner. The source:
//     bool Next(Extended& px, Extended& py, int32_t*& count)
// gives the next point and where its count goes, or false (and false ever after) when there
// is none left.
template <class Source>
void CountsPairwise(Source& source, int32_t maxCount);

namespace pair_escape_detail {

#if defined(__x86_64__)

// The record the assembly kernel works on; the offsets are the kernel's.
struct PairLanes {
    Extended zx[2];
    Extended zy[2];
    Extended px[2];
    Extended py[2];
    int32_t i[2];  // the iteration whose point is to be tested next
    int32_t burst;
    int32_t unused;
};
static_assert(offsetof(PairLanes, zy) == 32 && offsetof(PairLanes, px) == 64 &&
              offsetof(PairLanes, py) == 96 && offsetof(PairLanes, i) == 128 &&
              offsetof(PairLanes, burst) == 136);

// Both lanes' points in the row of py[0]; and each in its own row, a little slower.
extern "C" int mirokan_iterate_pair(PairLanes* lanes);
extern "C" int mirokan_iterate_pair_rows(PairLanes* lanes);

// Steps between two periodicity checks: the kernel has no room for them.
inline constexpr int32_t kBurst = 64;
// Iterations a point gets on its own before it takes a lane: most points of a wide view have
// escaped by then, and a lane's refill costs more than they do.
inline constexpr int32_t kScreening = 16;

template <class Source>
class PairRun {
public:
    PairRun(Source& source, int32_t maxCount) : source_(source), maxCount_(maxCount) {}

    void Run() {
        Load(0);
        Load(1);
        while (lane_[0].busy && lane_[1].busy) {
            lanes_.burst = std::min({kBurst, maxCount_ + 1 - lanes_.i[0], maxCount_ + 1 - lanes_.i[1]});
            const bool oneRow = lanes_.py[0] == lanes_.py[1] &&
                                std::signbit(lanes_.py[0]) == std::signbit(lanes_.py[1]);
            const int escaped = oneRow ? mirokan_iterate_pair(&lanes_) : mirokan_iterate_pair_rows(&lanes_);
            for (int k = 0; k < 2; ++k) Settle(k, (escaped >> k) & 1);
        }
        // The last point alone, from where its orbit stands.
        for (int k = 0; k < 2; ++k) {
            if (lane_[k].busy) FinishAlone(k);
        }
    }

private:
    // A point past its first iterations, waiting for a lane.
    struct Started {
        Extended px, py, zx, zy;
        int32_t tested;
        int32_t* count;
    };

    // A lane's point and its periodicity check: any later orbit point equal to a saved
    // earlier one proves the orbit periodic, wherever the saves fall.
    struct Lane {
        int32_t* count = nullptr;
        bool busy = false;
        Extended savedX = 0.0L, savedY = 0.0L;  // z0 = 0 is a point of every orbit
        int32_t savedAt = 0;
        int32_t nextSave = 1;
    };

    // Lane k takes the next point that needs iterating.
    void Load(int k) {
        Started p;
        if (!NextStarted(p)) {
            lane_[k].busy = false;
            return;
        }
        lanes_.zx[k] = p.zx;
        lanes_.zy[k] = p.zy;
        lanes_.px[k] = p.px;
        lanes_.py[k] = p.py;
        lanes_.i[k] = p.tested;  // the lane tests the last point again (it passes)
        lane_[k] = Lane{p.count, true};
    }

    // The source's next point that its first iterations do not settle; the others are
    // settled on the way.
    bool NextStarted(Started& p) {
        while (source_.Next(p.px, p.py, p.count)) {
            if (maxCount_ < 1 || InsideMainComponents(p.px, p.py)) {
                *p.count = EscapeCountFast(p.px, p.py, maxCount_);
                continue;
            }
            // The plain loop's first iterations, step for step.
            const Extended px = p.px, py = p.py;
            Extended zx = 0.0L, zy = 0.0L, x2 = 0.0L, y2 = 0.0L;
            int32_t tested = 0;
            bool escaped = false;
            while (tested < kScreening && tested < maxCount_ && !escaped) {
                zy = (zx * 2.0L) * zy + py;
                zx = (x2 - y2) + px;
                x2 = zx * zx;
                y2 = zy * zy;
                ++tested;
                escaped = HasEscaped(x2 + y2);
            }
            if (escaped || tested == maxCount_) {
                *p.count = escaped ? tested : NeverEscaped(maxCount_);
                continue;
            }
            p.zx = zx;
            p.zy = zy;
            p.tested = tested;
            return true;
        }
        return false;
    }

    // Lane k's point alone, from where its orbit stands.
    void FinishAlone(int k) {
        Lane& lane = lane_[k];
        const OrbitState orbit{lanes_.zx[k], lanes_.zy[k], lanes_.i[k], lane.savedX,
                               lane.savedY,  lane.savedAt, lane.nextSave};
        *lane.count = FinishEscapeCount(lanes_.px[k], lanes_.py[k], maxCount_, orbit);
        lane.busy = false;
    }

    void Settle(int k, bool escaped) {
        Lane& lane = lane_[k];
        const int32_t i = lanes_.i[k];
        const bool periodic = lanes_.zx[k] == lane.savedX && lanes_.zy[k] == lane.savedY;
        if (escaped || i > maxCount_ || periodic) {
            *lane.count = escaped ? i : NeverEscaped(maxCount_);
            Load(k);
            return;
        }
        if (i >= lane.nextSave) {
            lane.savedX = lanes_.zx[k];
            lane.savedY = lanes_.zy[k];
            lane.savedAt = i;
            lane.nextSave = lane.nextSave < (1 << 30) ? lane.nextSave * 2 : lane.nextSave;
        }
    }

    Source& source_;
    const int32_t maxCount_;
    PairLanes lanes_{};
    Lane lane_[2];
};

#endif

}  // namespace pair_escape_detail

template <class Source>
void CountsPairwise(Source& source, int32_t maxCount) {
#if defined(__x86_64__)
    pair_escape_detail::PairRun<Source>(source, maxCount).Run();
#else
    Extended px, py;
    int32_t* count;
    while (source.Next(px, py, count)) *count = EscapeCountFast(px, py, maxCount);
#endif
}
