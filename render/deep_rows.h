#pragma once
// The deep pictures a drawing's rows are counted from: the reference orbit of the view and
// the picture made with it, prepared on a worker thread, never on the caller's. A row asks
// for its picture and gets it once it is ready; until then nothing, and the work for it is
// started. A new view cancels the reference being computed for the old one; a reference that
// still serves the new view (zooming in within the picture) is kept, and only the picture is
// made again. A new limit the old orbit does not reach needs a new reference, and so does one
// far below it: the memory of a reference no view needs is given back, as it is when there is
// no deep view any more. A picture that cannot be made (its reference needs more memory than
// there is) is not tried again, and its reason is kept for the caller to take.
//
// The "Auto" limit of a view (any view of deep zoom, one 80 bits resolve too) is chosen here
// as well, on a worker, by the rule of deep/auto_iterations.h: asked for, it is nothing until
// the probe has told it. The reference the probe ends with is the one a picture at that limit
// computes; where the view is the deep view set last (the same id), it is kept for its picture.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "deep/deep_picture.h"
#include "render/pass_geometry.h"

class DeepRows {
public:
    // Runs a task on a worker thread.
    using Enqueue = std::function<void(std::function<void()>)>;
    explicit DeepRows(Enqueue enqueue);
    // Cancels what is being prepared and waits for the worker to let go.
    ~DeepRows();
    DeepRows(const DeepRows&) = delete;
    DeepRows& operator=(const DeepRows&) = delete;

    // The deep view the rows of this id are of; a new id is a new view.
    void SetView(uint64_t id, const DeepView& view);
    // No deep view any more: what is being prepared is cancelled, and the reference and
    // picture kept are given back (on a worker: the orbit of a high limit is large).
    void ClearView();
    // Nothing is wanted now (the drawing stopped): what is being prepared is cancelled, and
    // made again when a row asks for it.
    void Cancel();
    // A picture or an Auto limit that could not be made is made again when next asked for
    // (the person asked to start again: the memory it lacked may be free now).
    void ForgetFailures();
    // The view whose Auto limit is asked for next; a new id is a new view (the id of the deep
    // view set last where it is that view). What is chosen for the old one is cancelled.
    void SetAutoView(uint64_t id, const DeepView& view);
    // No Auto limit is wanted any more.
    void ClearAutoView();
    // The Auto limit of the view set last at this picture's size, or nothing while it is
    // chosen (the first ask starts the probe) or when it cannot be (TakeFailure says why).
    // Only comparisons of a few numbers are done here.
    std::optional<int32_t> AutoLimit(uint64_t id, int32_t width, int32_t height);
    // The same, waiting until it is chosen; nothing if the view changes meanwhile or it
    // cannot be chosen.
    std::optional<int32_t> WaitForAutoLimit(uint64_t id, int32_t width, int32_t height);
    // The picture the row (of the view set last) is counted from, or nothing while it is
    // prepared. Only comparisons of a few numbers are done here.
    std::shared_ptr<const DeepPicture> Picture(const RowRequest& row);
    // The same, waiting until it is ready; nothing if the view changes meanwhile or it
    // cannot be made.
    std::shared_ptr<const DeepPicture> WaitForPicture(const RowRequest& row);

    // Whether a worker is at work here (a cancelled one too, until it has stopped, and one
    // giving a reference back).
    bool Working() const;
    // Whether a reference orbit is being computed for the view set last, and its iterations
    // done so far.
    bool ComputingReference() const;
    int32_t ReferenceIterations() const;
    // Whether an Auto limit is being chosen for the view set last.
    bool ChoosingAutoLimit() const;
    // The reference kept for reuse, if any.
    std::shared_ptr<const DeepReference> Reference() const;
    // How many reference orbits were computed to their end (a cancelled one is not).
    int ReferencesComputed() const;
    // Why the picture of the view set last could not be made, once: the next call says
    // nothing until another fails.
    std::optional<std::string> TakeFailure();

private:
    // Which picture: the view, the picture's size and the limit.
    struct Key {
        uint64_t id;
        int32_t width, height, maxCount;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Job;
    struct AutoJob;
    // Which Auto limit: the view and the picture's size.
    struct AutoKey {
        uint64_t id;
        int32_t width, height;
        friend bool operator==(const AutoKey&, const AutoKey&) = default;
    };

    std::shared_ptr<const DeepPicture> PictureLocked(const RowRequest& row, bool& pending);
    void Run(const std::shared_ptr<Job>& job);
    std::optional<int32_t> AutoLimitLocked(uint64_t id, int32_t width, int32_t height, bool& pending);
    void RunAuto(const std::shared_ptr<AutoJob>& job);

    const Enqueue enqueue_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a job ended or the view changed
    uint64_t viewId_ = 0;
    std::unique_ptr<DeepView> view_;
    std::shared_ptr<Job> job_;  // the picture being prepared, if any
    std::shared_ptr<const DeepReference> reference_;
    std::shared_ptr<const DeepPicture> picture_;
    Key pictureKey_{};
    Key failedKey_{};  // a picture that could not be made is not tried again, until forgotten
    std::optional<std::string> failure_;  // why, until taken
    uint64_t autoId_ = 0;
    std::unique_ptr<DeepView> autoView_;
    std::shared_ptr<AutoJob> autoJob_;  // the Auto limit being chosen, if any
    std::optional<int32_t> autoLimit_;  // the one chosen for autoKey_
    AutoKey autoKey_{}, autoFailedKey_{};
    int inFlight_ = 0;
    int referencesComputed_ = 0;
};
