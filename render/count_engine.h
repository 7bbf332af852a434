#pragma once
// Escape counts of the points of one row (one imaginary part), computed serially or shared
// among worker threads. Every count equals EscapeCount's for the same point and limit, since
// each point is counted on its own by the same exact loop whichever thread takes it.
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "numbers/extended.h"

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

// The points are shared out by work stealing among the threads of an arena of its own; the
// calling thread works too and returns when every point is counted. No thread touches
// anything but the arrays it is handed, and no thread spins once the work is done.
class ThreadedCountEngine : public CountEngine {
public:
    // threads 0: as many as the CPUs the process may run on. The scheduler's worker threads
    // run this engine's work workerNice steps nicer than the process (0: as nice as it is),
    // so that work done ahead yields the processor to the thread that shows it.
    explicit ThreadedCountEngine(unsigned threads = 0, int workerNice = 0);
    ~ThreadedCountEngine() override;
    ThreadedCountEngine(const ThreadedCountEngine&) = delete;
    ThreadedCountEngine& operator=(const ThreadedCountEngine&) = delete;

    using CountEngine::Counts;
    void Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount) override;
    // The same, given up part-way (counts left unset) once the flag is raised.
    void Counts(const RowSpan* spans, size_t spanCount, int32_t maxCount,
                const std::atomic<bool>& givenUp);
    // Runs a task on one of the engine's worker threads, not the caller's; a Counts call
    // inside it shares the engine's threads with it.
    void Enqueue(std::function<void()> task);
    // Runs work on the calling thread inside the engine's arena, so that parallel work it
    // starts (and every Counts call in it) shares the engine's threads.
    void Run(const std::function<void()>& work);
    unsigned Threads() const { return threads_; }

private:
    struct Arena;  // the scheduler's, kept out of this header (its names clash with Qt's)
    class NicerWorkers;
    unsigned threads_;
    std::unique_ptr<Arena> arena_;
    std::unique_ptr<NicerWorkers> nicer_;
};

// The CPUs the process may run on, at least 1.
unsigned AvailableThreads();
