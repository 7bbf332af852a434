/*
 * Maps frame numbers to file names and back, and works out which frames of a sequence are
 * selected. ParseFrameRange reads the range text without knowing how many frames there are;
 * SelectFrames then fits it to that number and gives runs of first, last and step, which
 * FrameCursor walks and FrameCount counts. RangesWriter goes the other way, from frames to range
 * text. A refused text comes back as an empty optional, with the message in error.
 */
#include "batch/sequence_frames.h"

#include <algorithm>
#include <sstream>

#include "numbers/number_text.h"

namespace {

constexpr int kMostDigits = 18;  // a frame number has at most 18 digits (int64)

const char* const kNameRule = "wants one frame number in the file name, %d or %05d, and no other % (%% for a % of the name)";

// A frame number: digits only, not negative.
std::optional<int64_t> FrameNumber(const std::string& text) {
    // The sign is tested as well as the value because "-0" is not below zero as a number.
    const auto value = WholeNumber(text);
    if (!value || *value < 0 || text[0] == '-') return std::nullopt;
    return value;
}

std::optional<FrameRangeText> Refuse(std::string& error, const std::string& why) {
    error = why;
    return std::nullopt;
}

}  // namespace

// Copies the name into before until the frame number is met, then into after, with %% becoming a
// single %. For "a%%b-%05d.png" before is "a%b-", digits is 5 and after is ".png". The number must
// stand after the last slash.
std::optional<FrameNamePattern> ParseFrameName(const std::string& name, std::string& error) {
    const size_t file = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    FrameNamePattern pattern;
    bool found = false;
    std::string* into = &pattern.before;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            into->push_back(name[i]);
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            into->push_back('%');
            ++i;
            continue;
        }
        size_t at = i + 1;
        int digits = 0;
        if (at < name.size() && name[at] == '0') {
            ++at;
            const size_t start = at;
            while (at < name.size() && name[at] >= '0' && name[at] <= '9') digits = digits * 10 + (name[at++] - '0');
            if (at == start || at - start > 2 || digits < 1) at = name.size();  // "%0d", "%0123d": refused below
        }
        // A second number, one in a directory, a lone % at the end and any other letter all end
        // here. So does "%5d", because a width is read only after a 0.
        if (found || i < file || at >= name.size() || name[at] != 'd' || digits > kMostDigits) {
            error = std::string("a sequence ") + kNameRule + ", not " + name;
            return std::nullopt;
        }
        found = true;
        pattern.digits = digits;
        into = &pattern.after;
        i = at;
    }
    if (!found) {
        error = std::string("a sequence ") + kNameRule + ", such as frame-%05d.png, not " + name;
        return std::nullopt;
    }
    return pattern;
}

// Pads with zeros up to the width and never cuts: with %05d frame 7 gives 00007, and frame 123456
// keeps its six digits.
std::string FrameFileName(const FrameNamePattern& pattern, int64_t frame) {
    std::string number = std::to_string(frame);
    if (number.size() < static_cast<size_t>(pattern.digits)) number.insert(0, pattern.digits - number.size(), '0');
    return pattern.before + number + pattern.after;
}

std::optional<int64_t> FrameOfFileName(const FrameNamePattern& pattern, const std::string& name) {
    // At least one character must be left for the number, which also keeps before and after from
    // overlapping in a short name.
    if (name.size() <= pattern.before.size() + pattern.after.size() || !name.starts_with(pattern.before) ||
        !name.ends_with(pattern.after)) {
        return std::nullopt;
    }
    const std::string digits = name.substr(pattern.before.size(), name.size() - pattern.before.size() - pattern.after.size());
    if (digits.size() > kMostDigits + 1 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto frame = FrameNumber(digits);
    // Writing the frame back and comparing leaves one name per frame: "000123" for "%05d" reads as
    // 123, which would be written "00123", so it is refused.
    if (!frame || FrameFileName(pattern, *frame) != name) return std::nullopt;  // "7" for "%05d": another name
    return frame;
}

void ForEachFrame(const FrameSelection& selection, const std::function<void(int64_t)>& each) {
    FrameCursor frames(selection);
    while (const auto k = frames.Next()) each(*k);
}

// Gives the next frame, or nothing once the runs are used up. inRun_ tells whether k_ already
// holds a frame of the current run; it is cleared on moving on, so that the next run starts at its
// own first. A run from 1 to 9 by 4 gives 1, 5 and 9; 13 is past its last, and the next run
// begins.
std::optional<int64_t> FrameCursor::Next() {
    for (; run_ < selection_.size(); ++run_, inRun_ = false) {
        const FrameRun& run = selection_[run_];
        k_ = inRun_ ? k_ + run.step : run.first;
        inRun_ = true;
        if (k_ <= run.last) return k_;
    }
    return std::nullopt;
}

// Has to agree with FrameCursor: the run from 1 to 9 by 4 counts (9 - 1) / 4 + 1 = 3. Without the
// test an empty run such as 3 to 1 by 4 would count as 1, because -2 / 4 rounds to 0.
int64_t FrameCount(const FrameSelection& selection) {
    int64_t count = 0;
    for (const FrameRun& run : selection) {
        if (run.first <= run.last) count += (run.last - run.first) / run.step + 1;
    }
    return count;
}

std::optional<FrameRangeText> ParseFrameRange(const std::string& text, std::string& error) {
    FrameRangeText range;
    if (text == "env") {
        range.kind = FrameRangeText::Kind::Environment;
        return range;
    }
    if (text.starts_with('@')) {
        const auto parts = SplitText(text.substr(1), '/');
        const auto share = parts.size() == 2 ? FrameNumber(parts[0]) : std::nullopt;
        const auto shares = parts.size() == 2 ? FrameNumber(parts[1]) : std::nullopt;
        if (!share || !shares || *shares < 1 || *shares > kMostShares || *share >= *shares) {
            return Refuse(error, "--frame-range @K/M wants the share K (from 0) of M shares, K below M, not " + text);
        }
        range.kind = FrameRangeText::Kind::Share;
        range.share = *share;
        range.shares = *shares;
        return range;
    }
    for (const std::string& piece : SplitText(text, ',')) {
        const auto ends = SplitText(piece, '-');
        const auto first = ends.size() <= 2 ? FrameNumber(ends[0]) : std::nullopt;
        // A single number is a range of one frame, so "140" becomes 140 to 140. Three parts, as in
        // "1-2-3", leave first empty and are refused.
        const auto last = ends.size() == 2 ? FrameNumber(ends[1]) : first;
        if (!first || !last) {
            return Refuse(error, "--frame-range wants A-B (frames A to B, from 0), a list of them such as 0-99,140, "
                                 "@K/M or env, not " + text);
        }
        if (*last < *first) return Refuse(error, "--frame-range " + piece + " ends before it begins");
        range.list.emplace_back(*first, *last);
    }
    return range;
}

namespace {

// The largest value a scheduler's variable may have: far beyond any job array, and small
// enough that the share's arithmetic on it cannot overflow.
constexpr int64_t kMostTaskNumber = int64_t{1} << 40;

// A scheduler's variable: unset (fallback), or a whole number from 0 to kMostTaskNumber;
// nothing and a message naming it when it is another text or out of that range.
std::optional<int64_t> TaskNumber(const std::function<const char*(const char*)>& getenv, const char* name,
                                  std::optional<int64_t> fallback, std::string& error) {
    const char* value = getenv(name);
    if (value == nullptr) {
        if (!fallback) error = std::string("--frame-range env: ") + name + " is not set";
        return fallback;
    }
    const auto number = WholeNumber(value);
    if (!number) {
        error = std::string("--frame-range env: ") + name + " is not a whole number: " + value;
        return std::nullopt;
    }
    if (*number < 0 || *number > kMostTaskNumber) {
        error = std::string("--frame-range env: ") + name + " is out of range (0 to " +
                std::to_string(kMostTaskNumber) + "): " + value;
        return std::nullopt;
    }
    return number;
}

// The share the environment names, and the number of shares; nothing and a message when it
// names none.
std::optional<std::pair<int64_t, int64_t>> ShareOfEnvironment(const FrameSelectionRequest& request,
                                                              const std::function<const char*(const char*)>& getenv,
                                                              std::string& error) {
    int64_t share = 0, shares = request.shares;
    if (getenv("SLURM_ARRAY_TASK_ID") != nullptr) {
        // Each variable is read only if the one before it was good, so error keeps the first
        // message and one test of count covers all four.
        const auto id = TaskNumber(getenv, "SLURM_ARRAY_TASK_ID", std::nullopt, error);
        const auto low = id ? TaskNumber(getenv, "SLURM_ARRAY_TASK_MIN", 0, error) : std::nullopt;
        const auto step = low ? TaskNumber(getenv, "SLURM_ARRAY_TASK_STEP", 1, error) : std::nullopt;
        // The count is needed only when --shares does not give it.
        const std::optional<int64_t> noCount = shares != 0 ? std::optional<int64_t>(0) : std::nullopt;
        const auto count = step ? TaskNumber(getenv, "SLURM_ARRAY_TASK_COUNT", noCount, error) : std::nullopt;
        if (!count) return std::nullopt;
        if (*step < 1) {
            error = "--frame-range env: SLURM_ARRAY_TASK_STEP is 0, not a step";
            return std::nullopt;
        }
        // Task ids need not start at 0 or be consecutive: ids 10, 20 and 30 with minimum 10 and
        // step 10 become shares 0, 1 and 2.
        share = (*id - *low) / *step;  // both within 0 to 2^40: no overflow
        if (shares == 0) shares = *count;
    } else if (getenv("JOB_COMPLETION_INDEX") != nullptr) {
        const auto index = TaskNumber(getenv, "JOB_COMPLETION_INDEX", std::nullopt, error);
        if (!index) return std::nullopt;
        if (shares == 0) {
            error = "--frame-range env with JOB_COMPLETION_INDEX wants --shares M, the job's number of completions";
            return std::nullopt;
        }
        share = *index;
    } else {
        error = "--frame-range env: neither SLURM_ARRAY_TASK_ID nor JOB_COMPLETION_INDEX is set";
        return std::nullopt;
    }
    if (share < 0 || shares < 1 || shares > kMostShares || share >= shares) {
        error = "--frame-range env: the environment names share " + std::to_string(share) + " of " +
                std::to_string(shares) + ", which is not one of them";
        return std::nullopt;
    }
    return std::pair{share, shares};
}

}  // namespace

std::optional<FrameSelection> SelectFrames(const FrameSelectionRequest& request, int64_t frames,
                                           const std::function<const char*(const char*)>& getenv,
                                           std::string& error) {
    if (!request.range) return FrameSelection{{0, frames - 1, 1}};
    const FrameRangeText& range = *request.range;
    if (range.kind == FrameRangeText::Kind::List) {
        FrameSelection selection;
        for (const auto& [first, last] : range.list) {
            if (last >= frames) {
                error = "--frame-range " + std::to_string(first) + "-" + std::to_string(last) + " is beyond the " +
                        std::to_string(frames) + " frames (0-" + std::to_string(frames - 1) + ")";
                return std::nullopt;
            }
            selection.push_back({first, last, 1});
        }
        return selection;
    }
    int64_t share = range.share, shares = range.shares;
    if (range.kind == FrameRangeText::Kind::Environment) {
        const auto named = ShareOfEnvironment(request, getenv, error);
        if (!named) return std::nullopt;
        std::tie(share, shares) = *named;
    }
    // Interleaved, share 1 of 4 over 10 frames is 1, 5, 9; as a block it is 10 / 4 = 2 to 20 / 4 -
    // 1 = 4. With more shares than frames some runs are empty: block 0 of 4 over 2 frames is 0 to
    // -1, which FrameCursor and FrameCount take as no frames.
    if (request.interleave) return FrameSelection{{share, frames - 1, shares}};
    // Share K is [K N / M, (K + 1) N / M): the shares differ by at most one frame, the last one
    // ends at the last frame, and no frame is lost to rounding. (N M fits: both are bounded.)
    return FrameSelection{{share * frames / shares, (share + 1) * frames / shares - 1, 1}};
}

// Holds the latest range back instead of writing it, so that a range following on directly extends
// it. Any other range, earlier or later, writes the held one and opens anew; nothing is sorted. An
// empty range is ignored.
void RangesWriter::Add(int64_t first, int64_t last) {
    if (first > last) return;
    count_ += last - first + 1;
    if (open_ && first == last_ + 1) {
        last_ = last;
        return;
    }
    if (open_) WriteRange();
    open_ = true;
    first_ = first;
    last_ = last;
}

// Has to be called after the last Add, as the last range is still held back until then. False
// means that no frames were added.
bool RangesWriter::Finish() {
    if (open_) WriteRange();
    open_ = false;
    return written_;
}

// The comma goes before each range but the first, so none trails at the end. A single frame is
// written as its number alone.
void RangesWriter::WriteRange() {
    out_ << (written_ ? "," : "") << first_;
    if (last_ > first_) out_ << "-" << last_;
    written_ = true;
}

// Frames 0, 1, 2, 5 give "0-2,5": 1 and 2 extend the held range, 5 makes Add write it, and Finish
// writes the 5.
std::string RangesText(const std::vector<int64_t>& frames) {
    std::ostringstream text;
    RangesWriter ranges(text);
    for (const int64_t k : frames) ranges.Add(k, k);
    ranges.Finish();
    return text.str();
}
