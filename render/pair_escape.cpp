#include "render/pair_escape.h"

#include <algorithm>
#include <cstddef>

#include "render/fast_escape.h"

#if defined(__x86_64__)

namespace {

// The record the assembly kernel works on; the offsets are the kernel's.
struct PairLanes {
    Extended zx[2];
    Extended zy[2];
    Extended px[2];
    Extended py;
    int32_t i[2];  // the iteration whose point is to be tested next
    int32_t burst;
    int32_t unused;
};
static_assert(offsetof(PairLanes, zy) == 32 && offsetof(PairLanes, px) == 64 &&
              offsetof(PairLanes, py) == 96 && offsetof(PairLanes, i) == 112 &&
              offsetof(PairLanes, burst) == 120);

extern "C" int mirokan_iterate_pair(PairLanes* lanes);

// Steps between two periodicity checks: the kernel has no room for them.
constexpr int32_t kBurst = 64;
// Iterations a point gets on its own before it takes a lane: most points of a wide view have
// escaped by then, and a lane's refill costs more than they do.
constexpr int32_t kScreening = 16;

// A lane's point and its periodicity check: any later orbit point equal to a saved earlier
// one proves the orbit periodic, wherever the saves fall.
struct Lane {
    size_t index = 0;
    bool busy = false;
    Extended savedX = 0.0L, savedY = 0.0L;  // z0 = 0 is a point of every orbit
    int32_t nextSave = 1;
};

class PairRun {
public:
    PairRun(const Extended* px, size_t n, Extended py, int32_t maxCount, int32_t* counts)
        : px_(px), n_(n), maxCount_(maxCount), counts_(counts) {
        lanes_.py = py;
    }

    void Run() {
        Load(0);
        Load(1);
        while (lane_[0].busy && lane_[1].busy) {
            lanes_.burst = std::min({kBurst, maxCount_ + 1 - lanes_.i[0], maxCount_ + 1 - lanes_.i[1]});
            const int escaped = mirokan_iterate_pair(&lanes_);
            for (int k = 0; k < 2; ++k) Settle(k, (escaped >> k) & 1);
        }
        // The last point alone, from its start: the result is the same.
        for (int k = 0; k < 2; ++k) {
            if (lane_[k].busy) counts_[lane_[k].index] = EscapeCountFast(px_[lane_[k].index], lanes_.py, maxCount_);
        }
    }

private:
    // The next point that needs iterating goes into lane k; the others are settled at once.
    void Load(int k) {
        while (next_ < n_) {
            const size_t i = next_++;
            if (maxCount_ < 1 || InsideMainComponents(px_[i], lanes_.py)) {
                counts_[i] = EscapeCountFast(px_[i], lanes_.py, maxCount_);
                continue;
            }
            // The plain loop's first iterations, step for step.
            const Extended px = px_[i], py = lanes_.py;
            Extended zx = 0.0L, zy = 0.0L, x2 = 0.0L, y2 = 0.0L;
            int32_t tested = 0;
            bool escaped = false;
            while (tested < kScreening && tested < maxCount_ && !escaped) {
                zy = (zx * 2.0L) * zy + py;
                zx = (x2 - y2) + px;
                x2 = zx * zx;
                y2 = zy * zy;
                ++tested;
                escaped = x2 + y2 >= 4.0L;
            }
            if (escaped || tested == maxCount_) {
                counts_[i] = escaped ? tested : maxCount_ + 1;
                continue;
            }
            // The lane tests the last point again (it passes) and goes on from there.
            lanes_.zx[k] = zx;
            lanes_.zy[k] = zy;
            lanes_.px[k] = px;
            lanes_.i[k] = tested;
            lane_[k] = Lane{i, true};
            return;
        }
        lane_[k].busy = false;
    }

    void Settle(int k, bool escaped) {
        Lane& lane = lane_[k];
        const bool periodic = lanes_.zx[k] == lane.savedX && lanes_.zy[k] == lane.savedY;
        if (escaped || lanes_.i[k] > maxCount_ || periodic) {
            counts_[lane.index] = escaped ? lanes_.i[k] : maxCount_ + 1;
            Load(k);
            return;
        }
        if (lanes_.i[k] >= lane.nextSave) {
            lane.savedX = lanes_.zx[k];
            lane.savedY = lanes_.zy[k];
            lane.nextSave = lane.nextSave < (1 << 30) ? lane.nextSave * 2 : lane.nextSave;
        }
    }

    const Extended* px_;
    size_t n_;
    int32_t maxCount_;
    int32_t* counts_;
    size_t next_ = 0;
    PairLanes lanes_{};
    Lane lane_[2];
};

}  // namespace

void CountsPairwise(const Extended* px, size_t n, Extended py, int32_t maxCount, int32_t* counts) {
    PairRun(px, n, py, maxCount, counts).Run();
}

#else

void CountsPairwise(const Extended* px, size_t n, Extended py, int32_t maxCount, int32_t* counts) {
    for (size_t i = 0; i < n; ++i) counts[i] = EscapeCountFast(px[i], py, maxCount);
}

#endif
