#pragma once
// Escape counts of the points of one row (one imaginary part), computed serially or shared
// among worker threads. Every count equals EscapeCount's for the same point and limit.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "render/extended.h"

// Points of one imaginary part: counts[i] is to be the escape count of px[i] + i py.
struct RowSpan {
    const Extended* px;
    size_t n;
    Extended py;
    int32_t* counts;
};

class CountEngine {
public:
    virtual ~CountEngine() = default;
    // The counts of every point of the spans, as one piece of work.
    virtual void Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) = 0;

    // One row.
    void Counts(const Extended* px, size_t n, Extended py, int32_t maxCount, int32_t* counts) {
        const RowSpan span{px, n, py, counts};
        Counts(&span, 1, maxCount);
    }
};

class SerialCountEngine : public CountEngine {
public:
    using CountEngine::Counts;
    void Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) override;
};

// A pool of worker threads made once and kept; the calling thread works too and returns when
// the whole row is done. No worker touches anything but the arrays it is handed. Between rows
// the workers wait a little while awake, so that a drawing's next row starts at once, and
// then sleep until there is work again.
class ThreadedCountEngine : public CountEngine {
public:
    // threads 0: as many as the machine has hardware threads.
    explicit ThreadedCountEngine(unsigned threads = 0);
    ~ThreadedCountEngine() override;
    ThreadedCountEngine(const ThreadedCountEngine&) = delete;
    ThreadedCountEngine& operator=(const ThreadedCountEngine&) = delete;

    using CountEngine::Counts;
    void Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) override;
    unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

private:
    struct Job {
        const RowSpan* spans;
        std::vector<size_t> starts;   // the first slot of each span, counted over all spans
        std::vector<size_t> strides;  // spreads each span's chunks over the span
        size_t n;                     // points in all
        int32_t maxCount;
        size_t chunks;  // claims of kChunk points before the single points
        // Counts the points of the slots [from, to).
        void Count(size_t from, size_t to) const;
    };
    void WorkerLoop();
    bool AwaitGeneration(uint64_t seen);
    void Work(const Job& job);

    std::vector<std::thread> workers_;
    std::atomic<const Job*> job_{nullptr};  // the row being shared out, while it is
    std::atomic<uint64_t> generation_{0};   // counts the rows handed out
    std::atomic<unsigned> busy_{0};         // workers that may still read the row
    std::atomic<size_t> nextChunk_{0};  // the next claim
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    unsigned sleepers_ = 0;  // guarded by mutex_
};

// Hardware threads of the machine, at least 1.
unsigned HardwareThreads();
