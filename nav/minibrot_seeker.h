#pragma once
// The search for the minibrot a view holds, on a thread of its own, never the caller's: one
// search at a time; a new one, a cancel or the seeker's end stops the one under way at its
// next look at its flag, and a stopped search reports nothing.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "nav/minibrot.h"

class MinibrotSeeker {
public:
    // Called on the search's thread with what it found; not for a cancelled search.
    using Done = std::function<void(const MinibrotSearch& result)>;

    MinibrotSeeker() = default;
    ~MinibrotSeeker();
    MinibrotSeeker(const MinibrotSeeker&) = delete;
    MinibrotSeeker& operator=(const MinibrotSeeker&) = delete;

    // Starts the search of the view for the picture's size, periods up to longest.
    void Seek(const DeepWindow& view, int32_t pictureWidth, int32_t pictureHeight, int32_t longest, Done done);
    // The search under way, if any, stops soon and reports nothing.
    void Cancel();
    // Whether a search is under way (a cancelled one too, until it has stopped).
    bool Seeking() const { return running_ && running_->load(); }
    // How many searches ran to their end and reported (a cancelled one does not).
    int Reports() const { return reports_->load(); }

private:
    void Join();

    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<std::atomic<bool>> running_;
    std::shared_ptr<std::atomic<int>> reports_ = std::make_shared<std::atomic<int>>(0);
};
