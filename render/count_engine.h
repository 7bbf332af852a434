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

class CountEngine {
public:
    virtual ~CountEngine() = default;
    // counts[i] := the escape count of px[i] + i py, for i < n.
    virtual void Counts(const Extended* px, size_t n, Extended py, int32_t maxCount,
                        int32_t* counts) = 0;
};

class SerialCountEngine : public CountEngine {
public:
    void Counts(const Extended* px, size_t n, Extended py, int32_t maxCount,
                int32_t* counts) override;
};

// A pool of worker threads made once and kept; the calling thread works too and returns when
// the whole row is done. No worker touches anything but the arrays it is handed.
class ThreadedCountEngine : public CountEngine {
public:
    // threads 0: as many as the machine has hardware threads.
    explicit ThreadedCountEngine(unsigned threads = 0);
    ~ThreadedCountEngine() override;
    ThreadedCountEngine(const ThreadedCountEngine&) = delete;
    ThreadedCountEngine& operator=(const ThreadedCountEngine&) = delete;

    void Counts(const Extended* px, size_t n, Extended py, int32_t maxCount,
                int32_t* counts) override;
    unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

private:
    struct Job {
        const Extended* px;
        size_t n;
        Extended py;
        int32_t maxCount;
        int32_t* counts;
    };
    void WorkerLoop();
    void Work(const Job& job);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Job* job_ = nullptr;  // set while a row is being shared out
    uint64_t generation_ = 0;
    unsigned busy_ = 0;
    bool stopping_ = false;
    std::atomic<size_t> nextChunk_{0};
};

// Hardware threads of the machine, at least 1.
unsigned HardwareThreads();
