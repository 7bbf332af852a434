#pragma once
// Which frames of a sequence a run renders, and under which names: the frame number in the file
// name, the frame ranges and shares a scheduler hands out, and the ranges still to do as text.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// A file name with one frame number in it, as printf writes "%d" or "%05d" (zero-padded to at
// least five digits); "%%" is a "%" of the name. The number is in the name of the file, not of
// its folder.
struct FrameNamePattern {
    std::string before, after;  // the name around the number, "%%" already made "%"
    int digits = 0;             // at least this many, zero-padded; 0: as many as the number has
};
// The pattern of a name; nothing, and a message, when the name has no frame number, two, or
// another conversion than %d, %0Nd and %%.
std::optional<FrameNamePattern> ParseFrameName(const std::string& name, std::string& error);
std::string FrameFileName(const FrameNamePattern& pattern, int64_t frame);
// The frame whose file name this is, if it is one: the name the pattern makes of that frame.
std::optional<int64_t> FrameOfFileName(const FrameNamePattern& pattern, const std::string& name);

// Frames first, first + step, … up to last (none when first > last).
struct FrameRun {
    int64_t first = 0, last = -1, step = 1;
};
using FrameSelection = std::vector<FrameRun>;
// Every frame of the selection in order, and how many there are.
void ForEachFrame(const FrameSelection& selection, const std::function<void(int64_t)>& each);
int64_t FrameCount(const FrameSelection& selection);

// The frames of a selection one at a time, in the order ForEachFrame gives them, for a caller
// that takes the next one when it is ready for it.
class FrameCursor {
public:
    explicit FrameCursor(const FrameSelection& selection) : selection_(selection) {}
    // The next frame; nothing after the last.
    std::optional<int64_t> Next();

private:
    const FrameSelection& selection_;
    size_t run_ = 0;
    int64_t k_ = 0;
    bool inRun_ = false;
};

// The most frames a sequence has and the most shares it is split into: far beyond any video,
// and their product stays well inside 64 bits.
inline constexpr int64_t kMostFrames = 100000000;
inline constexpr int64_t kMostShares = 1000000000;

// --frame-range as typed: frames and ranges ("0-99,140-141,150"), the K-th of M shares
// ("@K/M", 0-based) or the share a scheduler's environment names ("env").
struct FrameRangeText {
    enum class Kind { List, Share, Environment } kind = Kind::List;
    std::vector<std::pair<int64_t, int64_t>> list;  // each range's first and last frame
    int64_t share = 0, shares = 1;
};
std::optional<FrameRangeText> ParseFrameRange(const std::string& text, std::string& error);

// What a run is asked to render of a sequence of `frames` frames. Without a --frame-range,
// every frame. A share is a range of frames that differ by at most one in length, the last one
// ending at the last frame; interleaved, share K has the frames K, K + M, K + 2M, …, so that
// every share has shallow and deep frames alike. "env" takes the share from
// SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN (divided by SLURM_ARRAY_TASK_STEP) of
// SLURM_ARRAY_TASK_COUNT, or from JOB_COMPLETION_INDEX; sharesOption (--shares, 0 when not
// given) gives the number of shares, which JOB_COMPLETION_INDEX needs. getenv reads the
// environment (a stand-in in tests). Nothing, and a message, for a range beyond the frames or
// an environment that names no share.
struct FrameSelectionRequest {
    std::optional<FrameRangeText> range;
    bool interleave = false;
    int64_t shares = 0;
};
std::optional<FrameSelection> SelectFrames(const FrameSelectionRequest& request, int64_t frames,
                                           const std::function<const char*(const char*)>& getenv,
                                           std::string& error);

// Frame numbers written as ranges as they are told, the way --frame-range reads them
// ("0-99,140-141,150"): frames that follow each other make one range. It keeps only the range
// being told, so any number of frames costs no memory.
class RangesWriter {
public:
    explicit RangesWriter(std::ostream& out) : out_(out) {}
    // Frames first to last (none when first > last), told after those told so far.
    void Add(int64_t first, int64_t last);
    // Writes the last range; whether any frame was told.
    bool Finish();
    int64_t Count() const { return count_; }

private:
    void WriteRange();
    std::ostream& out_;
    int64_t first_ = 0, last_ = 0, count_ = 0;
    bool open_ = false, written_ = false;
};

// Frame numbers in increasing order as ranges, as RangesWriter writes them.
std::string RangesText(const std::vector<int64_t>& frames);
