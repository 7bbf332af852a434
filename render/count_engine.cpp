#include "render/count_engine.h"

#include <algorithm>
#include <atomic>

#include "render/fast_escape.h"

namespace {
// Points handed out at a time: small, since neighbouring points can differ a thousandfold.
constexpr size_t kChunk = 4;
}  // namespace

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void SerialCountEngine::Counts(const Extended* px, size_t n, Extended py, int32_t maxCount,
                               int32_t* counts) {
    for (size_t i = 0; i < n; ++i) counts[i] = EscapeCountFast(px[i], py, maxCount);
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

void ThreadedCountEngine::Work(const Job& job) {
    for (;;) {
        const size_t start = nextChunk_.fetch_add(kChunk, std::memory_order_relaxed);
        if (start >= job.n) return;
        const size_t end = std::min(job.n, start + kChunk);
        for (size_t i = start; i < end; ++i) {
            job.counts[i] = EscapeCountFast(job.px[i], job.py, job.maxCount);
        }
    }
}

void ThreadedCountEngine::WorkerLoop() {
    uint64_t seen = 0;
    for (;;) {
        const Job* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || (job_ != nullptr && generation_ != seen); });
            if (stopping_) return;
            seen = generation_;
            job = job_;
            ++busy_;
        }
        Work(*job);
        {
            std::lock_guard lock(mutex_);
            --busy_;
        }
        done_.notify_one();
    }
}

void ThreadedCountEngine::Counts(const Extended* px, size_t n, Extended py, int32_t maxCount,
                                 int32_t* counts) {
    const Job job{px, n, py, maxCount, counts};
    if (workers_.empty() || n <= kChunk) {
        SerialCountEngine().Counts(px, n, py, maxCount, counts);
        return;
    }
    nextChunk_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        job_ = &job;
        ++generation_;
    }
    wake_.notify_all();
    Work(job);
    // Every chunk is taken; wait for the workers still inside this row, then withdraw it so
    // that a worker waking late does not touch it.
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
}
