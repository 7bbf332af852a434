/*
 * Counts one row by presenting its arrays as a source to the templated CountsPairwise, which pulls
 * the points one by one.
 */
#include "render/pair_escape.h"

namespace {

// The points of one row, in order.
class RowSource {
public:
    RowSource(const Extended* px, size_t n, Extended py, int32_t* counts)
        : px_(px), n_(n), py_(py), counts_(counts) {}

    bool Next(Extended& px, Extended& py, int32_t*& count) {
        if (next_ == n_) return false;
        px = px_[next_];
        py = py_;
        // Points may finish out of order, so each carries the address of its own count.
        count = counts_ + next_++;
        return true;
    }

private:
    const Extended* px_;
    size_t n_;
    Extended py_;
    int32_t* counts_;
    size_t next_ = 0;
};

}  // namespace

void CountsPairwise(const Extended* px, size_t n, Extended py, int32_t maxCount, int32_t* counts) {
    RowSource source(px, n, py, counts);
    CountsPairwise(source, maxCount);
}
