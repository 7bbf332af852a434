#include "render/count_engine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>

#include "render/fast_escape.h"
#include "render/pair_escape.h"

namespace {

// Points handed out at a time.
constexpr size_t kChunk = 16;
// How long a worker stays awake for the next row before it sleeps.
constexpr auto kAwake = std::chrono::microseconds(300);

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void SerialCountEngine::Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) {
    for (size_t s = 0; s < spanCount; ++s) {
        CountsPairwise(spans[s].px, spans[s].n, spans[s].py, maxCount, spans[s].counts);
    }
}

// Slot j of a span holds its point j x stride mod n, so that a chunk of slots takes points
// from the whole row. The points of one span are counted two at a time.
void ThreadedCountEngine::Job::Count(size_t from, size_t to) const {
    Extended px[kChunk];
    int32_t counts[kChunk];
    size_t points[kChunk];
    while (from < to) {
        const size_t span = static_cast<size_t>(
            std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
        const RowSpan& r = spans[span];
        const size_t end = std::min(to, starts[span] + r.n);
        size_t taken = 0;
        size_t point = ((from - starts[span]) * strides[span]) % r.n;
        for (size_t slot = from; slot < end; ++slot, ++taken) {
            points[taken] = point;
            px[taken] = r.px[point];
            point += strides[span];
            if (point >= r.n) point -= r.n;
        }
        CountsPairwise(px, taken, r.py, maxCount, counts);
        for (size_t k = 0; k < taken; ++k) r.counts[points[k]] = counts[k];
        from = end;
    }
}

ThreadedCountEngine::ThreadedCountEngine(unsigned threads) {
    const unsigned total = threads == 0 ? HardwareThreads() : threads;
    for (unsigned i = 1; i < total; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

ThreadedCountEngine::~ThreadedCountEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

// Chunks take points spread over their whole row (i x stride mod n, a stride prime to n), so
// that an expensive stretch of the row, such as a piece of the set, is shared by all.
namespace {
size_t SpreadingStride(size_t n) {
    size_t stride = n * 5 / 8 + 1;
    while (std::gcd(stride, n) != 1) ++stride;
    return stride;
}
}  // namespace

// Claims are chunks of kChunk points, then single points for the row's last few, so that
// no thread is left with a long piece while the others wait.
void ThreadedCountEngine::Work(const Job& job) {
    for (;;) {
        const size_t claim = nextChunk_.fetch_add(1, std::memory_order_relaxed);
        size_t start, end;
        if (claim < job.chunks) {
            start = claim * kChunk;
            end = start + kChunk;
        } else {
            start = job.chunks * kChunk + (claim - job.chunks);
            end = start + 1;
        }
        if (start >= job.n) return;
        job.Count(start, std::min(end, job.n));
    }
}

// Waits for a row later than the one seen: awake for a short while, then asleep. False when
// the pool is being taken down.
bool ThreadedCountEngine::AwaitGeneration(uint64_t seen) {
    const auto until = std::chrono::steady_clock::now() + kAwake;
    for (unsigned spin = 0;; ++spin) {
        if (generation_.load() != seen || stopping_.load()) return !stopping_.load();
        if (spin % 64 == 63 && std::chrono::steady_clock::now() > until) break;
        Relax();
    }
    std::unique_lock lock(mutex_);
    ++sleepers_;
    wake_.wait(lock, [&] { return stopping_.load() || generation_.load() != seen; });
    --sleepers_;
    return !stopping_.load();
}

void ThreadedCountEngine::WorkerLoop() {
    uint64_t seen = 0;
    while (AwaitGeneration(seen)) {
        seen = generation_.load();
        // Counted in before the row is looked at: the caller withdraws the row first and
        // then waits for the count to fall to zero, so a late worker finds no row at all.
        busy_.fetch_add(1);
        if (const Job* job = job_.load()) Work(*job);
        busy_.fetch_sub(1);
    }
}

void ThreadedCountEngine::Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) {
    Job job{spans, {}, {}, 0, maxCount, 0};
    job.starts.reserve(spanCount);
    job.strides.reserve(spanCount);
    for (size_t s = 0; s < spanCount; ++s) {
        job.starts.push_back(job.n);
        job.strides.push_back(SpreadingStride(std::max<size_t>(spans[s].n, 1)));
        job.n += spans[s].n;
    }
    if (workers_.empty() || job.n <= kChunk) {
        SerialCountEngine().Counts(spans, spanCount, maxCount);
        return;
    }
    const size_t singles = std::min(job.n, size_t{2} * Threads());
    job.chunks = (job.n - singles) / kChunk;
    nextChunk_.store(0);
    job_.store(&job);
    generation_.fetch_add(1);
    {
        std::lock_guard lock(mutex_);
        if (sleepers_ > 0) wake_.notify_all();
    }
    Work(job);
    job_.store(nullptr);
    while (busy_.load() != 0) Relax();  // the last chunks in other hands
}
