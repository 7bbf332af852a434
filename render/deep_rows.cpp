/*
 * Answers requests for a deep view's picture and its Auto limit from finished results, and
 * computes what is absent in tasks given to enqueue_. Results and failures are stored under a key
 * of view id and size (and limit, for pictures), all guarded by mutex_. A job counts only while
 * job_ or autoJob_ points to it: one that is replaced is flagged as cancelled, and whatever its
 * worker still brings is dropped. Each task is counted in inFlight_ from before it is queued until
 * it is done, and changed_ wakes those waiting for a job or for the last task.
 */
#include "render/deep_rows.h"

#include <exception>
#include <utility>

#include "deep/auto_iterations.h"

namespace {

// A reference whose orbit is this many times longer than a picture's limit needs is not used
// for it: one made to the lower limit takes a fraction of the time, and the memory of the
// long one is given back.
constexpr int64_t kLongestOrbitReused = 4;

bool Reusable(const DeepReference& reference, const DeepView& view, int32_t width, int32_t height,
              int32_t maxCount) {
    // With a limit of 1000, an orbit ending at 4000 may still be reused and one ending at 4001 may
    // not. The 64-bit factor keeps the product from overflowing at high limits.
    return reference.orbit.end <= kLongestOrbitReused * maxCount &&
           ReferenceServes(reference, view, width, height, maxCount);
}

}  // namespace

// Shared by the requester and its worker. The key and view are copies and reuse is set before the
// task is queued, so the worker reads them without the lock; only the atomics change afterwards.
struct DeepRows::Job {
    Job(const Key& k, const DeepView& v) : key(k), view(v) {}
    const Key key;
    const DeepView view;
    std::shared_ptr<const DeepReference> reuse;  // a reference that serves, if any
    std::atomic<bool> cancelled{false};
    std::atomic<int32_t> iterations{0};
};

struct DeepRows::AutoJob {
    AutoJob(const AutoKey& k, const DeepView& v) : key(k), view(v) {}
    const AutoKey key;
    const DeepView view;
    std::atomic<bool> cancelled{false};
};

// The function must queue the task and return, not run it on the spot: it is called with mutex_
// held, and each task locks mutex_ itself.
DeepRows::DeepRows(Enqueue enqueue) : enqueue_(std::move(enqueue)) {}

// Queued tasks hold a plain pointer to this object, so the cancelled ones are waited for as well.
// The queue must still be running its tasks here, or the wait does not end.
DeepRows::~DeepRows() {
    std::unique_lock lock(mutex_);
    if (job_) job_->cancelled = true;
    job_.reset();
    if (autoJob_) autoJob_->cancelled = true;
    autoJob_.reset();
    changed_.wait(lock, [this] { return inFlight_ == 0; });
}

// The id alone decides whether the view is new, so a changed view needs a new id. The old
// reference is kept, since it may serve the next view; the old picture no longer matches any
// request for the new id.
void DeepRows::SetView(uint64_t id, const DeepView& view) {
    std::lock_guard lock(mutex_);
    if (id == viewId_) return;
    viewId_ = id;
    view_ = std::make_unique<DeepView>(view);
    failure_.reset();
    if (job_) job_->cancelled = true;  // its worker stops at its next iteration
    job_.reset();
    changed_.notify_all();
}

void DeepRows::ClearView() {
    std::lock_guard lock(mutex_);
    viewId_ = 0;
    view_.reset();
    failure_.reset();
    if (job_) job_->cancelled = true;
    job_.reset();
    pictureKey_ = {};
    if (reference_ || picture_) {
        ++inFlight_;
        // The pointers are moved into a task so that freeing a long orbit takes the worker's time
        // and not the caller's. They are released before the count goes down, so the destructor
        // waits for that too.
        enqueue_([this, reference = std::exchange(reference_, nullptr),
                  picture = std::exchange(picture_, nullptr)]() mutable {
            picture.reset();
            reference.reset();
            std::lock_guard lock(mutex_);
            --inFlight_;
            changed_.notify_all();
        });
    }
    changed_.notify_all();
}

void DeepRows::Cancel() {
    std::lock_guard lock(mutex_);
    if (job_) job_->cancelled = true;
    job_.reset();
    if (autoJob_) autoJob_->cancelled = true;
    autoJob_.reset();
    changed_.notify_all();
}

// Lets the failed keys be tried again; a message not yet fetched by TakeFailure stays.
void DeepRows::ForgetFailures() {
    std::lock_guard lock(mutex_);
    failedKey_ = {};
    autoFailedKey_ = {};
}

// A limit already found is kept: its key holds the id, so it can answer only for the view it was
// chosen for.
void DeepRows::SetAutoView(uint64_t id, const DeepView& view) {
    std::lock_guard lock(mutex_);
    if (id == autoId_) return;
    autoId_ = id;
    autoView_ = std::make_unique<DeepView>(view);
    if (autoJob_) autoJob_->cancelled = true;
    autoJob_.reset();
    changed_.notify_all();
}

void DeepRows::ClearAutoView() {
    std::lock_guard lock(mutex_);
    autoId_ = 0;
    autoView_.reset();
    if (autoJob_) autoJob_->cancelled = true;
    autoJob_.reset();
    changed_.notify_all();
}

// Call with mutex_ held. An empty result has two meanings, told apart by pending: true while a job
// is on its way, false when the view is not the current one or its choice has failed. A request
// for another size cancels the running job.
std::optional<int32_t> DeepRows::AutoLimitLocked(uint64_t id, int32_t width, int32_t height, bool& pending) {
    pending = false;
    if (id != autoId_ || !autoView_) return std::nullopt;
    const AutoKey key{id, width, height};
    if (autoLimit_ && autoKey_ == key) return autoLimit_;
    if (autoFailedKey_ == key) return std::nullopt;
    pending = true;
    if (autoJob_ && autoJob_->key == key) return std::nullopt;
    if (autoJob_) autoJob_->cancelled = true;
    autoJob_ = std::make_shared<AutoJob>(key, *autoView_);
    ++inFlight_;
    enqueue_([this, job = autoJob_] { RunAuto(job); });
    return std::nullopt;
}

std::optional<int32_t> DeepRows::AutoLimit(uint64_t id, int32_t width, int32_t height) {
    std::lock_guard lock(mutex_);
    bool pending = false;
    return AutoLimitLocked(id, width, height, pending);
}

std::optional<int32_t> DeepRows::WaitForAutoLimit(uint64_t id, int32_t width, int32_t height) {
    std::unique_lock lock(mutex_);
    for (;;) {
        bool pending = false;
        const std::optional<int32_t> limit = AutoLimitLocked(id, width, height, pending);
        if (limit || !pending) return limit;
        // Holding the job keeps its address from being given to a successor, so comparing the
        // pointers reliably shows that it was finished or replaced.
        const std::shared_ptr<AutoJob> awaited = autoJob_;
        changed_.wait(lock, [&] { return autoJob_ != awaited; });
    }
}

// The worker choosing an Auto limit: the probe on the engine's threads. Its reference is kept
// for the deep view's picture at that limit; nothing of it may leave the task.
void DeepRows::RunAuto(const std::shared_ptr<AutoJob>& job) {
    std::optional<AutoIterations> chosen;
    std::optional<std::string> failure;
    try {
        chosen = ChooseAutoIterations(job->view, job->key.width, job->key.height, job->cancelled, {});
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "the Auto limit could not be chosen";
    }
    std::shared_ptr<const DeepReference> oldReference;  // let go of after the lock, as in Run
    std::lock_guard lock(mutex_);
    if (autoJob_ == job) {
        autoJob_.reset();
        if (chosen) {
            autoKey_ = job->key;
            autoLimit_ = chosen->limit;
            // If the picture's view is the same one, its next job can start from this reference
            // and skip computing its own. Such a reference is not counted in referencesComputed_.
            if (job->key.id == viewId_) oldReference = std::exchange(reference_, std::move(chosen->reference));
        }
        if (failure) {
            autoFailedKey_ = job->key;
            failure_ = std::move(failure);
        }
    }
    --inFlight_;
    changed_.notify_all();
}

// Call with mutex_ held. The order matters: a finished picture is returned first, a failed key is
// not tried again at every tick, and a matching job is left to run. Asking for limit 2000 while a
// job for 1000 runs cancels that job and starts another.
std::shared_ptr<const DeepPicture> DeepRows::PictureLocked(const RowRequest& row, bool& pending) {
    pending = false;
    if (row.deepView != viewId_ || !view_) return nullptr;
    const Key key{row.deepView, row.width, row.height, row.maxCount};
    if (picture_ && pictureKey_ == key) return picture_;
    if (failedKey_ == key) return nullptr;
    pending = true;
    if (job_ && job_->key == key) return nullptr;
    if (job_) job_->cancelled = true;
    job_ = std::make_shared<Job>(key, *view_);
    if (reference_ && Reusable(*reference_, *view_, row.width, row.height, row.maxCount)) {
        job_->reuse = reference_;
    }
    ++inFlight_;
    enqueue_([this, job = job_] { Run(job); });
    return nullptr;
}

std::shared_ptr<const DeepPicture> DeepRows::Picture(const RowRequest& row) {
    std::lock_guard lock(mutex_);
    bool pending = false;
    return PictureLocked(row, pending);
}

// Asks again after every change of job_: a finished job then yields its picture, a failed one
// clears pending, and both end the loop.
std::shared_ptr<const DeepPicture> DeepRows::WaitForPicture(const RowRequest& row) {
    std::unique_lock lock(mutex_);
    for (;;) {
        bool pending = false;
        auto picture = PictureLocked(row, pending);
        if (picture || !pending) return picture;
        const std::shared_ptr<Job> awaited = job_;
        changed_.wait(lock, [&] { return job_ != awaited; });
    }
}

// The worker: the reference (unless one serves), then the picture's columns, both in
// arbitrary precision. Nothing of it may leave the task: a failure is remembered instead.
void DeepRows::Run(const std::shared_ptr<Job>& job) {
    std::shared_ptr<const DeepReference> reference = job->reuse;
    std::shared_ptr<const DeepPicture> picture;
    std::optional<std::string> failure;
    try {
        if (!reference) {
            reference = ComputeDeepReference(job->view, job->key.width, job->key.height, job->key.maxCount,
                                             job->cancelled, [&job](int32_t done, int32_t) {
                                                 job->iterations.store(done, std::memory_order_relaxed);
                                             });
        }
        if (reference && !job->cancelled) {
            picture = std::make_shared<const DeepPicture>(job->view, reference, job->key.width);
        }
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "the deep picture could not be made";
    }
    // What this replaces is let go of here, on the worker, and after the lock: the orbit of a
    // high limit is large, and a tick asking for its picture meanwhile must not wait for it.
    std::shared_ptr<const DeepReference> oldReference;
    std::shared_ptr<const DeepPicture> oldPicture;
    // Declared after the old pointers and so destroyed before them, which is what puts their
    // release outside the lock.
    std::lock_guard lock(mutex_);
    // A reused reference is the same pointer and is not counted; a new one counts even if its job
    // has been replaced meanwhile.
    if (reference && reference != job->reuse) ++referencesComputed_;
    // If another request has taken over, job_ and the stored results belong to it and must not be
    // touched.
    if (job_ == job) {
        job_.reset();
        if (picture) {
            oldReference = std::exchange(reference_, reference);
            oldPicture = std::exchange(picture_, std::move(picture));
            pictureKey_ = job->key;
        }
        if (failure) {
            failedKey_ = job->key;
            failure_ = std::move(failure);
        }
    }
    --inFlight_;
    // Notifying under the lock keeps the destructor from finishing its wait, and destroying
    // changed_, during this call.
    changed_.notify_all();
}

// Includes cancelled jobs that have not returned yet and the task that frees memory for ClearView.
bool DeepRows::Working() const {
    std::lock_guard lock(mutex_);
    return inFlight_ > 0;
}

// True from the request until the job ends, so also while it is queued or already making the
// picture's columns.
bool DeepRows::ComputingReference() const {
    std::lock_guard lock(mutex_);
    return job_ && !job_->reuse;
}

int32_t DeepRows::ReferenceIterations() const {
    std::lock_guard lock(mutex_);
    return job_ ? job_->iterations.load(std::memory_order_relaxed) : 0;
}

bool DeepRows::ChoosingAutoLimit() const {
    std::lock_guard lock(mutex_);
    return autoJob_ != nullptr;
}

std::shared_ptr<const DeepReference> DeepRows::Reference() const {
    std::lock_guard lock(mutex_);
    return reference_;
}

int DeepRows::ReferencesComputed() const {
    std::lock_guard lock(mutex_);
    return referencesComputed_;
}

// Hands the message out once. The failed key stays, so the same request is not retried merely
// because its message was read.
std::optional<std::string> DeepRows::TakeFailure() {
    std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}
