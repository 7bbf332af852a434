#include "render/rows_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "render/count_engine.h"

namespace {

// The rows of one pass from the row a plan starts at down to the pass's last row.
struct Plan {
    Plan(const RowRequest& first, std::shared_ptr<const DeepPicture> deep)
        : pass(first), deepPicture(std::move(deep)), counts(pass.Rows()), ready(pass.Rows(), false) {}

    // Whether a request is row k of this plan: a row of its pass, at its place down the pass,
    // that asks for what the first row asks for in all else.
    bool Holds(const RowRequest& r, size_t& k) const {
        if (!pass.RowOf(r.scanY, k) || pass.Imaginary(k) != r.py) return false;
        RowRequest atFirstRow = r;
        atFirstRow.scanY = pass.First().scanY;
        atFirstRow.py = pass.First().py;
        return atFirstRow == pass.First();
    }

    const PassGeometry pass;
    const std::shared_ptr<const DeepPicture> deepPicture;  // a deep view's rows are counted from it
    std::vector<std::vector<int32_t>> counts;  // row k's counts once ready
    std::vector<bool> ready;
    std::atomic<bool> givenUp{false};
};

}  // namespace

struct RowsAhead::State {
    State(unsigned threads, size_t rows, size_t bytes, int nice)
        : engine(threads, nice), deep([this](std::function<void()> task) { engine.Enqueue(std::move(task)); }),
          windowRows(rows), windowBytes(bytes) {}

    ThreadedCountEngine engine;
    DeepRows deep;  // after the engine: its workers are done before the engine goes
    const size_t windowRows, windowBytes;

    mutable std::mutex mutex;
    std::condition_variable changed;  // a row got ready, a plan ended, a worker finished
    std::shared_ptr<Plan> plan;       // the rows being computed ahead, if any
    size_t taken = 0;                 // rows of the plan handed out
    size_t scheduled = 0;             // rows of the plan given to a worker
    bool producing = false;           // a worker is computing rows of the plan
    int inFlight = 0;                 // workers at work, for any plan
    bool wait = false;

    // Rows beyond the last one taken that may be held at once.
    size_t Window(const Plan& p) const {
        const size_t rowBytes = std::max<size_t>(p.pass.MostPoints(), 1) * sizeof(int32_t);
        return std::clamp<size_t>(windowBytes / rowBytes, 1, windowRows);
    }

    void DropPlan() {
        if (plan) plan->givenUp = true;
        plan.reset();
        producing = false;
        taken = scheduled = 0;
    }

    // Starts a worker on the plan's next rows, unless one is at it or the window is still
    // more than half full: a worker then fills it whole in one go, so that the threads wake
    // once per half a window of ticks rather than at every tick.
    void Produce(std::unique_lock<std::mutex>&) {
        if (!plan || producing || scheduled >= plan->pass.Rows() ||
            scheduled - taken > Window(*plan) / 2) {
            return;
        }
        producing = true;
        ++inFlight;
        engine.Enqueue([this, p = plan] { Work(p); });
    }

    // A worker: rows in order of need, a few at a time so that every thread has points of
    // the nearest rows, until the window is full or the plan is dropped.
    void Work(const std::shared_ptr<Plan>& p) {
        std::unique_lock lock(mutex);
        for (;;) {
            const size_t end = std::min({p->pass.Rows(), taken + Window(*p),
                                         scheduled + std::max<size_t>(engine.Threads(), 1)});
            if (plan != p || scheduled >= end) break;
            const size_t from = scheduled;
            scheduled = end;
            lock.unlock();
            std::vector<std::vector<int32_t>> rows(end - from);
            Count(*p, from, rows);
            lock.lock();
            if (plan != p) break;
            for (size_t k = from; k < end; ++k) {
                p->counts[k] = std::move(rows[k - from]);
                p->ready[k] = true;
            }
            changed.notify_all();
        }
        if (plan == p) producing = false;
        --inFlight;
        changed.notify_all();
    }

    // The counts of the plan's rows from `from` on, into rows, shared among the engine's
    // threads: from the extended points, or from the deep picture at the rows' pixels.
    void Count(const Plan& p, size_t from, std::vector<std::vector<int32_t>>& rows) {
        const int32_t maxCount = p.pass.First().maxCount;
        if (p.deepPicture) {
            std::vector<DeepSpan> spans;
            for (size_t k = from; k < from + rows.size(); ++k) {
                const std::vector<int32_t>& columns = p.pass.Points(k).columns;
                rows[k - from].resize(columns.size());
                spans.push_back({p.pass.ScanY(k), columns.data(), columns.size(), rows[k - from].data()});
            }
            // A worker of the engine is in its arena: the picture shares its threads.
            p.deepPicture->Counts(spans.data(), spans.size(), maxCount, p.givenUp);
            return;
        }
        std::vector<RowSpan> spans;
        for (size_t k = from; k < from + rows.size(); ++k) {
            const std::vector<Extended>& reals = p.pass.Points(k).reals;
            rows[k - from].resize(reals.size());
            spans.push_back({reals.data(), reals.size(), p.pass.Imaginary(k), rows[k - from].data()});
        }
        engine.Counts(spans.data(), spans.size(), maxCount, p.givenUp);
    }
};

RowsAhead::RowsAhead(unsigned threads, size_t windowRows, size_t windowBytes, int workerNice)
    : state_(std::make_unique<State>(threads, windowRows, windowBytes, workerNice)) {
    // The scheduler starts its threads at the first piece of work, which takes milliseconds:
    // have that done now rather than in the first tick of the first drawing.
    state_->engine.Enqueue([] {});
}

RowsAhead::~RowsAhead() {
    std::unique_lock lock(state_->mutex);
    state_->DropPlan();
    state_->changed.wait(lock, [this] { return state_->inFlight == 0; });
}

void RowsAhead::SetWaitForRows(bool wait) {
    std::lock_guard lock(state_->mutex);
    state_->wait = wait;
}

bool RowsAhead::Counts(const RowRequest& row, std::vector<int32_t>& counts) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    std::shared_ptr<const DeepPicture> deepPicture;
    if (row.deepView != 0) {
        // Asked for without this object's lock: a worker may need it to finish its rows.
        const bool wait = s.wait;
        lock.unlock();
        deepPicture = wait ? s.deep.WaitForPicture(row) : s.deep.Picture(row);
        if (!deepPicture) return false;
        lock.lock();
    }
    size_t k = 0;
    if (!s.plan || !s.plan->Holds(row, k) || k < s.taken || s.plan->deepPicture != deepPicture) {
        s.DropPlan();
        s.plan = std::make_shared<Plan>(row, std::move(deepPicture));
        k = 0;
    }
    // Rows passed over are not wanted any more.
    for (; s.taken < k; ++s.taken) s.plan->counts[s.taken] = {};
    s.scheduled = std::max(s.scheduled, s.taken);
    s.Produce(lock);
    const std::shared_ptr<Plan> plan = s.plan;
    if (!plan->ready[k]) {
        if (!s.wait) return false;
        s.changed.wait(lock, [&] { return plan->ready[k] || s.plan != plan; });
        if (!plan->ready[k]) return false;
    }
    counts = std::move(plan->counts[k]);
    plan->counts[k] = {};
    s.taken = k + 1;
    s.Produce(lock);
    return true;
}

void RowsAhead::Discard() {
    std::lock_guard lock(state_->mutex);
    state_->DropPlan();
}

void RowsAhead::Stop() {
    Discard();
    state_->deep.Cancel();
}

void RowsAhead::RetryFailures() { state_->deep.ForgetFailures(); }

bool RowsAhead::Working() const {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->inFlight > 0) return true;
    }
    return state_->deep.Working();
}

void RowsAhead::SetDeepView(uint64_t id, const DeepView& view) { state_->deep.SetView(id, view); }

void RowsAhead::ClearDeepView() { state_->deep.ClearView(); }

void RowsAhead::SetAutoView(uint64_t id, const DeepView& view) { state_->deep.SetAutoView(id, view); }

void RowsAhead::ClearAutoView() { state_->deep.ClearAutoView(); }

std::optional<int32_t> RowsAhead::AutoLimit(uint64_t id, int32_t width, int32_t height) {
    bool wait = false;
    {
        std::lock_guard lock(state_->mutex);
        wait = state_->wait;
    }
    return wait ? state_->deep.WaitForAutoLimit(id, width, height) : state_->deep.AutoLimit(id, width, height);
}

std::optional<std::string> RowsAhead::TakeDeepFailure() { return state_->deep.TakeFailure(); }

const DeepRows& RowsAhead::Deep() const { return state_->deep; }
