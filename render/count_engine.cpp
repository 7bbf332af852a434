#include "render/count_engine.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "render/pair_escape.h"

namespace {

// The smallest piece of work a thread takes: few enough points that the last pieces of a row
// leave no thread waiting long, enough to pay for taking them.
constexpr size_t kChunk = 16;

// The points of all spans as one run of slots. Slot j of a span holds its point
// j x stride mod n (a stride prime to n), so that a piece of consecutive slots takes points
// from the whole row and an expensive stretch of it, such as a piece of the set, is shared
// by all threads.
class Slots {
public:
    Slots(const RowSpan* spans, size_t spanCount) : spans_(spans) {
        for (size_t s = 0; s < spanCount; ++s) {
            starts_.push_back(total_);
            strides_.push_back(SpreadingStride(std::max<size_t>(spans[s].n, 1)));
            total_ += spans[s].n;
        }
    }
    size_t Total() const { return total_; }

    // Counts the points of the slots [from, to), two orbits at a time.
    void Count(size_t from, size_t to, int32_t maxCount) const {
        Extended px[kChunk];
        int32_t counts[kChunk];
        size_t points[kChunk];
        while (from < to) {
            const size_t span = static_cast<size_t>(
                std::upper_bound(starts_.begin(), starts_.end(), from) - starts_.begin()) - 1;
            const RowSpan& r = spans_[span];
            const size_t end = std::min({to, starts_[span] + r.n, from + kChunk});
            size_t taken = 0;
            size_t point = ((from - starts_[span]) * strides_[span]) % r.n;
            for (size_t slot = from; slot < end; ++slot, ++taken) {
                points[taken] = point;
                px[taken] = r.px[point];
                point += strides_[span];
                if (point >= r.n) point -= r.n;
            }
            CountsPairwise(px, taken, r.py, maxCount, counts);
            for (size_t k = 0; k < taken; ++k) r.counts[points[k]] = counts[k];
            from = end;
        }
    }

private:
    static size_t SpreadingStride(size_t n) {
        size_t stride = n * 5 / 8 + 1;
        while (std::gcd(stride, n) != 1) ++stride;
        return stride;
    }

    const RowSpan* spans_;
    std::vector<size_t> starts_;   // the first slot of each span
    std::vector<size_t> strides_;  // spreads each span's pieces over the span
    size_t total_ = 0;
};

}  // namespace

// The scheduler's count follows the process's CPU affinity (taskset, a container's CPU set), as
// the machine's count of hardware threads does not; an arena of more threads than it would
// only make the scheduler warn and leave the rest idle.
unsigned AvailableThreads() { return static_cast<unsigned>(std::max(1, tbb::info::default_concurrency())); }

void SerialCountEngine::Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) {
    for (size_t s = 0; s < spanCount; ++s) {
        CountsPairwise(spans[s].px, spans[s].n, spans[s].py, maxCount, spans[s].counts);
    }
}

// The arena holds every thread asked for, the caller's among them: the caller takes the slot
// kept for it, the scheduler's workers the others.
struct ThreadedCountEngine::Arena {
    tbb::task_arena arena;
};

ThreadedCountEngine::ThreadedCountEngine(unsigned threads)
    : threads_(threads == 0 ? AvailableThreads() : threads),
      arena_(std::make_unique<Arena>(Arena{tbb::task_arena(static_cast<int>(threads_), 1)})) {}

ThreadedCountEngine::~ThreadedCountEngine() = default;

void ThreadedCountEngine::Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) {
    const std::atomic<bool> never{false};
    Counts(spans, spanCount, maxCount, never);
}

void ThreadedCountEngine::Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount,
                                 const std::atomic<bool>& givenUp) {
    const Slots slots(spans, spanCount);
    if (threads_ == 1 || slots.Total() <= kChunk) {
        slots.Count(0, slots.Total(), maxCount);
        return;
    }
    arena_->arena.execute([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, slots.Total(), kChunk),
                          [&](const tbb::blocked_range<size_t>& r) {
                              if (givenUp.load(std::memory_order_relaxed)) return;
                              slots.Count(r.begin(), r.end(), maxCount);
                          });
    });
}

void ThreadedCountEngine::Enqueue(std::function<void()> task) {
    arena_->arena.enqueue(std::move(task));
}

void ThreadedCountEngine::Run(const std::function<void()>& work) { arena_->arena.execute(work); }
