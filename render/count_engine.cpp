#include "render/count_engine.h"

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_scheduler_observer.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "deep/hand_over.h"
#include "render/pair_escape.h"

namespace {

// The smallest piece of work a thread takes at a time: few enough points that the last pieces
// leave no thread waiting long, enough to pay for taking them. A thread counts every piece it
// takes in one run of the pair kernel, so that the lanes stay full from one piece to the next
// and a lane runs alone only at the thread's very last point.
constexpr size_t kChunk = 16;
constexpr size_t kCacheLine = 64;
// A piece is this share of what is left for each thread (and at least kChunk points): large
// while much is left, so that the threads take pieces rarely, and kChunk at the end.
constexpr size_t kPiecesPerThreadLeft = 4;

// Hands out the slots [0, total) a piece at a time to whichever thread asks, until none is
// left or the work is given up. Every piece but the last is a whole number of kChunk.
class Pieces {
public:
    Pieces(size_t total, unsigned threads, const std::atomic<bool>& givenUp)
        : total_(total), share_(size_t{threads} * kPiecesPerThreadLeft), givenUp_(givenUp) {}

    bool Take(size_t& from, size_t& to) {
        if (givenUp_.load(std::memory_order_relaxed)) return false;
        size_t at = next_.load(std::memory_order_relaxed);
        size_t size = 0;
        do {
            if (at >= total_) return false;
            size = std::max(kChunk, (total_ - at) / share_ / kChunk * kChunk);
        } while (!next_.compare_exchange_weak(at, at + size, std::memory_order_relaxed));
        from = at;
        to = std::min(at + size, total_);
        return true;
    }

private:
    const size_t total_;
    const size_t share_;
    const std::atomic<bool>& givenUp_;
    // Every thread writes the counter at every piece: on a cache line of its own, or the
    // line would travel from core to core with whatever shares it, such as what each thread
    // reads at every point (the slots' spans, the flag), and cost more than the counting.
    alignas(kCacheLine) std::atomic<size_t> next_{0};
};
static_assert(sizeof(Pieces) % kCacheLine == 0 && alignof(Pieces) == kCacheLine);

// The points of all spans as one run of slots. Slot j of a span holds its point
// j x stride mod n (a stride prime to n), so that a piece of consecutive slots takes points
// from the whole row and an expensive stretch of it, such as a piece of the set, is shared
// by all threads. On one thread the slots are the points in order (stride 1), which the
// caches follow best. Shared out, the counts are written in the order of the slots and put in
// place afterwards: written in place at once, every thread would write into every cache line
// of the rows, and the lines would travel from core to core at nearly every count.
class Slots {
public:
    Slots(const RowSpan* spans, size_t spanCount, bool spread) : spans_(spans) {
        for (size_t s = 0; s < spanCount; ++s) {
            starts_.push_back(total_);
            strides_.push_back(spread ? SpreadingStride(std::max<size_t>(spans[s].n, 1)) : 1);
            total_ += spans[s].n;
        }
    }
    size_t Total() const { return total_; }

    // Counts the points of every slot in one run of the pair kernel.
    void CountAll(int32_t maxCount) const {
        Walk<Whole> walk(*this, Whole{total_});
        CountsPairwise(walk, maxCount);
    }

    // Counts the points of the pieces this thread takes, in one run of the pair kernel, into
    // bySlot[slot].
    void CountPieces(Pieces& pieces, int32_t maxCount, int32_t* bySlot) const {
        Walk<Pieces&> walk(*this, pieces, bySlot);
        CountsPairwise(walk, maxCount);
    }

    // Puts counts written in the order of the slots in their places.
    void PutInPlace(const int32_t* bySlot) const {
        for (size_t s = 0; s < starts_.size(); ++s) {
            const RowSpan& r = spans_[s];
            const int32_t* from = bySlot + starts_[s];
            size_t point = 0;
            for (size_t j = 0; j < r.n; ++j) {
                r.counts[point] = from[j];
                point += strides_[s];
                if (point >= r.n) point -= r.n;
            }
        }
    }

private:
    static size_t SpreadingStride(size_t n) {
        size_t stride = n * 5 / 8 + 1;
        while (std::gcd(stride, n) != 1) ++stride;
        return stride;
    }

    // Every slot as one piece.
    struct Whole {
        size_t total;
        bool taken = false;
        bool Take(size_t& from, size_t& to) {
            if (taken) return false;
            taken = true;
            from = 0;
            to = total;
            return true;
        }
    };

    // Hands out the points of the slots of the pieces it takes, in the order of the slots;
    // their counts go in place, or to bySlot[slot] if given.
    template <class Taker>
    class Walk {
    public:
        Walk(const Slots& slots, Taker pieces, int32_t* bySlot = nullptr)
            : slots_(slots), pieces_(pieces), bySlot_(bySlot) {}

        bool Next(Extended& px, Extended& py, int32_t*& count) {
            while (slot_ >= to_) {
                if (!pieces_.Take(slot_, to_)) return false;
                spanEnd_ = 0;  // the span is looked up again for the new piece
            }
            if (slot_ >= spanEnd_) Enter();
            const RowSpan& r = slots_.spans_[span_];
            px = r.px[point_];
            py = r.py;
            count = bySlot_ != nullptr ? bySlot_ + slot_ : r.counts + point_;
            point_ += stride_;
            if (point_ >= r.n) point_ -= r.n;
            ++slot_;
            return true;
        }

    private:
        // The span the slot lies in (the last whose first slot is at most it: empty spans
        // have no slot).
        void Enter() {
            const std::vector<size_t>& starts = slots_.starts_;
            span_ = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), slot_) -
                                        starts.begin()) - 1;
            const size_t n = slots_.spans_[span_].n;
            spanEnd_ = starts[span_] + n;
            stride_ = slots_.strides_[span_];
            point_ = ((slot_ - starts[span_]) * stride_) % n;
        }

        const Slots& slots_;
        Taker pieces_;
        int32_t* const bySlot_;
        size_t slot_ = 0, to_ = 0;
        size_t span_ = 0, spanEnd_ = 0, stride_ = 1, point_ = 0;
    };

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

// A worker thread is made nicer while it works in the engine's arena and given its own nice
// value back when it leaves (the scheduler's workers serve every arena of the process); where
// the system refuses a thread without privileges a lower nice value, it stays nicer.
class ThreadedCountEngine::NicerWorkers : public tbb::task_scheduler_observer {
public:
    NicerWorkers(tbb::task_arena& arena, int nice) : tbb::task_scheduler_observer(arena), nice_(nice) {
        HandOver(this);
        observe(true);
    }
    ~NicerWorkers() override {
        observe(false);  // returns once no thread is in a call of ours
        TakeOver(Back());
    }

    void on_scheduler_entry(bool isWorker) override {
        TakeOver(this);
        if (isWorker) MakeNicer();
        HandOver(Back());
    }
    void on_scheduler_exit(bool isWorker) override {
        TakeOver(this);
        if (isWorker && ownNice_) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), *ownNice_);
        ownNice_.reset();
        HandOver(Back());
    }

private:
    void MakeNicer() {
        const id_t thread = static_cast<id_t>(gettid());
        errno = 0;
        const int own = getpriority(PRIO_PROCESS, thread);
        if (errno != 0) return;
        ownNice_ = own;
        setpriority(PRIO_PROCESS, thread, own + nice_);
    }
    const void* Back() const { return reinterpret_cast<const char*>(this) + 1; }

    const int nice_;
    static thread_local std::optional<int> ownNice_;
};

thread_local std::optional<int> ThreadedCountEngine::NicerWorkers::ownNice_;

ThreadedCountEngine::ThreadedCountEngine(unsigned threads, int workerNice)
    : threads_(threads == 0 ? AvailableThreads() : threads),
      arena_(std::make_unique<Arena>(Arena{tbb::task_arena(static_cast<int>(threads_), 1)})) {
    if (workerNice != 0) nicer_ = std::make_unique<NicerWorkers>(arena_->arena, workerNice);
}

ThreadedCountEngine::~ThreadedCountEngine() = default;

void ThreadedCountEngine::Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) {
    const std::atomic<bool> never{false};
    Counts(spans, spanCount, maxCount, never);
}

void ThreadedCountEngine::Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount,
                                 const std::atomic<bool>& givenUp) {
    size_t points = 0;
    for (size_t s = 0; s < spanCount; ++s) points += spans[s].n;
    const bool shared = threads_ > 1 && points > kChunk;
    const Slots slots(spans, spanCount, shared);
    if (!shared) {
        slots.CountAll(maxCount);
        return;
    }
    // One task for each thread of the arena; a task that starts after every piece is taken
    // returns at once.
    Pieces pieces(slots.Total(), threads_, givenUp);
    // Each piece's counts in cache lines of their own.
    static_assert(kChunk * sizeof(int32_t) % kCacheLine == 0);
    std::vector<int32_t> buffer(slots.Total() + kCacheLine / sizeof(int32_t));
    void* aligned = buffer.data();
    size_t room = buffer.size() * sizeof(int32_t);
    int32_t* bySlot = static_cast<int32_t*>(std::align(kCacheLine, slots.Total() * sizeof(int32_t), aligned, room));
    // What each task runs. The scheduler calls it by reference, so its own address marks the
    // hand-over to the task and, one byte on, the task's hand-back.
    struct Share {
        const Slots& slots;
        Pieces& pieces;
        const int32_t maxCount;
        int32_t* const bySlot;
        void operator()(unsigned) const {
            TakeOver(this);
            slots.CountPieces(pieces, maxCount, bySlot);
            HandOver(Back());
        }
        const void* Back() const { return reinterpret_cast<const char*>(this) + 1; }
    };
    const Share share{slots, pieces, maxCount, bySlot};
    const unsigned tasks = threads_;
    HandOver(&share);
    arena_->arena.execute([&] { tbb::parallel_for(0u, tasks, share, tbb::simple_partitioner()); });
    TakeOver(share.Back());
    if (!givenUp.load(std::memory_order_relaxed)) slots.PutInPlace(bySlot);
}

namespace {

// A task given to the scheduler, which runs its own copy of this: the task itself stays on the
// heap, where the hand-over can name it. Reading the pointer out of the scheduler's copy, here
// and in the destructor, are the only accesses before the hand-over is taken; the sanitizer's
// suppressions leave those alone by this class's name (tests/tsan.supp). The pointer is a plain
// one for that reason: a smart pointer's own functions would be the ones reading it.
class HandedOverTask {
public:
    explicit HandedOverTask(std::function<void()> task) : task_(new std::function<void()>(std::move(task))) {
        HandOver(task_);
    }
    HandedOverTask(HandedOverTask&& other) noexcept : task_(std::exchange(other.task_, nullptr)) {}
    HandedOverTask(const HandedOverTask&) = delete;
    HandedOverTask& operator=(const HandedOverTask&) = delete;
    HandedOverTask& operator=(HandedOverTask&&) = delete;
    ~HandedOverTask() { delete task_; }

    void operator()() const {
        TakeOver(task_);
        (*task_)();
    }

private:
    std::function<void()>* task_;
};

}  // namespace

void ThreadedCountEngine::Enqueue(std::function<void()> task) {
    arena_->arena.enqueue(HandedOverTask(std::move(task)));
}

void ThreadedCountEngine::Run(const std::function<void()>& work) { arena_->arena.execute(work); }
