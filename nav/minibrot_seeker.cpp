/*
 * Runs FindMinibrot on one thread at a time; the thread holds its own shared_ptr copies of the
 * flags and the report count, so it touches no member of the seeker.
 */
#include "nav/minibrot_seeker.h"

MinibrotSeeker::~MinibrotSeeker() {
    Cancel();
    Join();
}

void MinibrotSeeker::Cancel() {
    if (cancel_) cancel_->store(true);
}

void MinibrotSeeker::Join() {
    if (thread_.joinable()) thread_.join();
}

void MinibrotSeeker::Seek(const DeepWindow& view, int32_t pictureWidth, int32_t pictureHeight, int32_t longest,
                          Done done) {
    // The search before stops within a few iterations; waiting for it keeps one thread at most.
    Cancel();
    // Assigning to a std::thread that is still joinable would call std::terminate.
    Join();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    running_ = std::make_shared<std::atomic<bool>>(true);
    thread_ = std::thread([view, pictureWidth, pictureHeight, longest, done = std::move(done), cancel = cancel_,
                           running = running_, reports = reports_] {
        const MinibrotSearch result = FindMinibrot(view, pictureWidth, pictureHeight, *cancel, longest);
        // The flag is read again, since a cancel may come after the nucleus was found.
        if (!cancel->load() && result.outcome != MinibrotSearch::Outcome::Cancelled) {
            ++*reports;
            done(result);
        }
        running->store(false);
    });
}
