#pragma once
// The counts of a drawing's coming rows, computed ahead on worker threads while the ticks
// paint the rows before them. A tick asks for its row and takes it if it is ready; a tick
// never computes a row itself, and never waits for one unless asked to (ticks run by hand).
//
// The rows ahead are those of the pass the last asked-for row belongs to, in order of need,
// a bounded window beyond the row asked for. A row asked for that is not the next of that
// plan (another view, size, limit, pass or scan point) makes a new plan from it; what was
// computed for the old one is dropped. No worker touches anything but its plan's own arrays.
//
// A row of a deep view (RowRequest::deepView) is counted from the view's deep picture, with
// the same points: pixel (column, row) of the deep view, whatever the pass. Its rows are not
// ready while the picture's reference orbit is computed on a worker.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/deep_rows.h"
#include "render/scan.h"

class RowsAhead final : public RowSource {
public:
    // How much nicer than the window's thread the workers computing ahead run. None: the
    // window's ticks only paint rows that are ready and keep well under 2 ms on a machine
    // loaded on every core either way, while nicer workers lose the processors to the other
    // programs and the drawing takes ten times as long (bench/README.md).
    static constexpr int kWorkerNice = 0;

    // threads 0: every CPU the process may run on. windowBytes bounds the counts held ahead.
    explicit RowsAhead(unsigned threads = 0, size_t windowRows = 512,
                       size_t windowBytes = size_t{16} << 20, int workerNice = kWorkerNice);
    ~RowsAhead();
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    // With true, a row that is not ready is waited for instead of refused.
    void SetWaitForRows(bool wait);
    bool Counts(const RowRequest& row, std::vector<int32_t>& counts) override;
    // Nothing computed ahead is wanted any more: the workers stop at their next piece.
    void Discard();
    // The same, and a deep view's reference being computed is given up too (the drawing
    // stopped): nothing is left at work.
    void Stop();
    // A deep picture or Auto limit that could not be made is tried again when next asked for.
    void RetryFailures();
    // Whether any worker is still at work for this object (for tests of idleness).
    bool Working() const;
    // The deep view the rows of this id are of (ids grow with every new deep view).
    void SetDeepView(uint64_t id, const DeepView& view);
    // The rows are of no deep view any more: its preparation stops, and the memory of its
    // reference is given back.
    void ClearDeepView();
    // The view whose Auto limit is asked for, and the limit (see DeepRows::AutoLimit; waited
    // for as rows are, where they are).
    void SetAutoView(uint64_t id, const DeepView& view);
    void ClearAutoView();
    std::optional<int32_t> AutoLimit(uint64_t id, int32_t width, int32_t height);
    // Why the deep view's picture could not be made, once (see DeepRows::TakeFailure).
    std::optional<std::string> TakeDeepFailure();
    // The deep pictures' preparation, for looking at.
    const DeepRows& Deep() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
