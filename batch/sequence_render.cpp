#include "batch/sequence_render.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "batch/batch_render.h"
#include "numbers/deep_text.h"
#include "nav/point_input.h"
#include "numbers/text_to_number.h"
#include "deep/auto_iterations.h"
#include "deep/deep_picture.h"
#include "render/count_engine.h"
#include "deep/hand_over.h"
#include "tools/file_output.h"
#include "tools/png_file.h"
#include "tools/text_hash.h"
#include "tools/view_record.h"

namespace {

// The end view as typed, made exactly as --view makes the start: at the frames' size, and in
// deep zoom at the precision the view needs.
std::optional<DeepWindow> EndView(const BatchOptions& options, std::string& error) {
    const SequenceOptions& sequence = options.sequence;
    // The copy keeps the start's mode, size and other options; from and centred are cleared
    // because they say how the start view was given and would otherwise shape the end view too.
    BatchOptions end = options;
    end.from.reset();
    end.centred = false;
    end.left = sequence.left;
    end.top = sequence.top;
    end.range = sequence.range;
    const auto view = ResolveStartView(end, options.target.width, options.target.height, error);
    if (!view) {
        const std::string asked = "--view";
        // ResolveStartView knows only --view, so a message that begins with that name is made to
        // begin with --zoom-to, the option actually typed.
        if (error.rfind(asked, 0) == 0) error = "--zoom-to" + error.substr(asked.size());
        return std::nullopt;
    }
    return view->deep ? *view->deep : DeepWindowOf(view->view);
}

// The one place where a frame's view goes to a renderer, and the view record a finished frame
// must hold: in deep zoom the deep view, every digit of it; else its 80-bit rounding.
std::string FrameViewRecord(const SequenceFrame& frame) {
    return frame.deepZoom ? DeepViewRecordText(frame.deep, frame.settings) : ViewRecordText(frame.view, frame.settings);
}

// The record a frame's file must hold: with the Auto limit, the one the file says it chose.
std::optional<std::string> WantedViewRecord(SequenceFrame frame, const std::string& file) {
    if (frame.autoLimit) {
        std::string why;
        const auto text = ReadPngText(file, kViewRecordKey, why);
        const auto record = text ? ParseDeepViewRecord(*text) : std::nullopt;
        if (!record) return std::nullopt;
        frame.settings.MaxCount = record->settings.MaxCount;
    }
    return FrameViewRecord(frame);
}

// Renders the frame; limit is set to the limit it was drawn at.
int RenderFrame(const SequenceFrame& frame, const BatchTarget& target, const PictureTexts& texts, std::ostream& err,
                int32_t& limit) {
    limit = frame.settings.MaxCount;
    if (frame.autoLimit) return RenderDeepViewAutoToFile(frame.deep, frame.settings, target, err, false, texts, &limit);
    if (frame.deepZoom) return RenderDeepViewToFile(frame.deep, frame.settings, target, err, false, texts);
    return RenderViewToFile(frame.view, frame.settings, target, err, false, texts);
}

// The folder of the frames, as a prefix of their names ("" or "DIR/").
std::string FolderPrefix(const std::string& pattern) {
    const size_t slash = pattern.rfind('/');
    return slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
}

bool InSelection(const FrameSelection& selection, int64_t k) {
    for (const FrameRun& run : selection) {
        // The range test comes first, so the remainder is never taken of a negative number, and a
        // run with first > last matches nothing. For first 1, last 9, step 4, frame 5 matches (4 %
        // 4 is 0) and frame 6 does not.
        if (k >= run.first && k <= run.last && (k - run.first) % run.step == 0) return true;
    }
    return false;
}

// Removes the partial files of the selection's frames whose writers died; live ones stay. A
// partial file tells whose it is by its name: the frame's whole name, or for a name too long
// to be kept whole, its start and the hash of all of it, which only that frame's name makes.
void RemoveDeadPartials(const SequencePlan& plan, const std::string& pattern, const FrameSelection& selection) {
    const std::string prefix = FolderPrefix(pattern);
    DIR* folder = opendir(prefix.empty() ? "." : prefix.c_str());
    if (folder == nullptr) return;  // the first frame's writer says why
    std::vector<std::string> cut;  // those of names too long to be kept whole
    // Only a start the frames' names may have is worth the hash's test: not one of another file.
    const std::string before = plan.names.before.substr(prefix.size());
    const auto mayBeOfFrame = [&](const std::optional<std::string>& start) {
        return start && (start->starts_with(before) || before.starts_with(*start));
    };
    while (const dirent* entry = readdir(folder)) {
        const auto target = PartialFileTarget(entry->d_name);
        if (!target) continue;
        const auto k = FrameOfFileName(plan.names, prefix + *target);
        if (k && InSelection(selection, *k)) RemoveDeadPartialFile(dirfd(folder), entry->d_name);
        if (!k && mayBeOfFrame(CutNameStart(entry->d_name))) cut.emplace_back(entry->d_name);
    }
    // Each frame's name is tried on them (as costly as the look at each frame's file the run
    // takes anyway), only while one is left.
    if (!cut.empty()) {
        ForEachFrame(selection, [&](int64_t k) {
            if (cut.empty()) return;
            const std::string name = FrameFileName(plan.names, k);
            std::erase_if(cut, [&](const std::string& partial) {
                if (!IsPartialFileOf(partial, name)) return false;
                RemoveDeadPartialFile(dirfd(folder), partial);
                return true;
            });
        });
    }
    closedir(folder);
}

// The frames whose files are in the frames' folder, in increasing order, read from the folder
// once; nothing when the folder cannot be read (each frame's name is then looked at instead).
// No folder: no frames.
std::optional<std::vector<int64_t>> FramesInFolder(const SequencePlan& plan, const std::string& pattern) {
    const std::string prefix = FolderPrefix(pattern);
    DIR* folder = opendir(prefix.empty() ? "." : prefix.c_str());
    if (folder == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) return std::vector<int64_t>{};
        return std::nullopt;
    }
    std::vector<int64_t> frames;
    while (const dirent* entry = readdir(folder)) {
        if (const auto k = FrameOfFileName(plan.names, prefix + entry->d_name)) frames.push_back(*k);
    }
    closedir(folder);
    std::sort(frames.begin(), frames.end());
    return frames;
}

// Writes the selection's frames that are not done as ranges, as they come: the frames between
// two done ones are told as one range without a look at their names, so the cost is that of
// the frames the folder holds, not of the frames asked about.
void ListMissingFrames(const SequencePlan& plan, const std::string& pattern, const FrameSelection& selection,
                       std::ostream& out) {
    const auto present = FramesInFolder(plan, pattern);
    RangesWriter missing(out);
    for (const FrameRun& run : selection) {
        int64_t next = run.first;  // the run's first frame not told yet
        const auto missingBefore = [&](int64_t end) {
            if (run.step == 1) return missing.Add(next, end - 1);
            for (int64_t k = next; k < end; k += run.step) missing.Add(k, k);
        };
        const auto look = [&](int64_t k) {
            if (CheckFrameFile(plan, k) != FrameFileState::Done) return;
            missingBefore(k);
            next = k + run.step;
        };
        if (!present) {
            for (int64_t k = run.first; k <= run.last; k += run.step) look(k);
        } else {
            for (auto k = std::lower_bound(present->begin(), present->end(), run.first);
                 k != present->end() && *k <= run.last; ++k) {
                if ((*k - run.first) % run.step == 0) look(*k);
            }
        }
        missingBefore(run.last + 1);
    }
    if (missing.Finish()) out << "\n";
}

// What a name that is not a regular file is, to say why its frame is left alone.
const char* KindOfFile(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

// One line per frame rendered, written at once, so that the lines of processes sharing the
// log do not mix. The log is a regular file or a terminal: anything else (a FIFO, which would
// block, a device that swallows the lines) is refused, and opening it never waits.
class ProgressLog {
public:
    ~ProgressLog() {
        if (fd_ >= 0) close(fd_);
    }
    // False, and why, when the log cannot be opened or is not a file to keep lines in.
    bool Open(const std::string& path, std::string& error) {
        path_ = path;
        const std::string refusal = "--progress-log " + path + " is not a regular file or a terminal";
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
            error = refusal;  // not even opened: a FIFO's reader would see us come and go
            return false;
        }
        fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        if (fd_ < 0) {
            error = errno == ENXIO ? refusal : "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        if (fstat(fd_, &st) != 0 || !(S_ISREG(st.st_mode) || isatty(fd_))) {
            error = refusal;
            return false;
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);  // a terminal's writes wait as ever
        return true;
    }
    // False, and why, when the line could not be written whole.
    bool Frame(int64_t k, double seconds, int32_t iterations, std::string& error) const {
        if (fd_ < 0) return true;
        char line[96];
        const int n = std::snprintf(line, sizeof line, "frame %lld seconds %.3f iterations %d\n",
                                    static_cast<long long>(k), seconds, iterations);
        ssize_t written;
        do written = write(fd_, line, static_cast<size_t>(n));
        while (written < 0 && errno == EINTR);
        if (written == n) return true;
        error = "cannot write --progress-log " + path_ + ": " + std::strerror(written < 0 ? errno : ENOSPC);
        return false;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// What a run tells on the error stream: the progress line on a terminal, and every failure
// once, on a line of its own after the progress line.
class SequenceReport {
public:
    SequenceReport(std::ostream& err, bool showProgress) : err_(err), showProgress_(showProgress) {}
    void Fail(const std::string& text) {
        err_ << (lineShown_ ? "\n" : "") << text;
        lineShown_ = false;
    }
    // The line: frames done, skipped and to do, and the time left at the pace of the frames
    // rendered so far.
    void Progress(int64_t rendered, int64_t skipped, int64_t toDo, double seconds) {
        if (!showProgress_) return;
        const double left = rendered > 0 ? seconds * static_cast<double>(toDo) / static_cast<double>(rendered) : 0.0;
        err_ << "\rframes: " << rendered << " done, " << skipped << " skipped, " << toDo << " to do, "
             << (rendered > 0 ? ClockText(left) : std::string("-:--:--")) << " left " << std::flush;
        lineShown_ = true;
    }
    void End() {
        if (lineShown_) err_ << "\n";
        lineShown_ = false;
    }

private:
    std::ostream& err_;
    bool showProgress_;
    bool lineShown_ = false;
};

// What became of a frame the run took: skipped (done already), rendered or not written (why:
// the message), and its place among the frames the run takes (0 for the first).
struct FrameTaken {
    enum class Outcome { Skipped, Rendered, Failed };
    int64_t order = 0;
    int64_t k = 0;
    Outcome outcome = Outcome::Skipped;
    std::string why;
    double seconds = 0;  // from its start to its file written
    int32_t iterations = 0;
};

// Renders frame k unless its file is done already.
void TakeFrame(const SequencePlan& plan, const BatchTarget& frames, FrameTaken& taken) {
    const int64_t k = taken.k;
    const std::string name = FrameFileName(plan.names, k);
    const FrameFileState state = CheckFrameFile(plan, k);
    struct stat st {};
    if (state == FrameFileState::Done) {
        taken.outcome = FrameTaken::Outcome::Skipped;
    } else if (state == FrameFileState::NotAFile && lstat(name.c_str(), &st) == 0) {
        taken.outcome = FrameTaken::Outcome::Failed;
        taken.why = "mirokan: " + name + " is " + KindOfFile(st.st_mode) + ", not a frame: left alone\n";
    } else {
        const auto started = std::chrono::steady_clock::now();
        const SequenceFrame frame = FrameOf(plan, k);
        BatchTarget target = frames;
        target.file = name;
        target.rule = TargetRule::RegularFileOnly;  // others may put anything under a name
        std::ostringstream why;  // after the progress line's end, if it fails
        if (RenderFrame(frame, target, {{kSequenceRecordKey, SequenceRecordText(plan, k)}}, why, taken.iterations) !=
            0) {
            taken.outcome = FrameTaken::Outcome::Failed;
            taken.why = why.str();
        } else {
            taken.outcome = FrameTaken::Outcome::Rendered;
            taken.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        }
    }
}

// The frames of a shallow sequence in flight: each holds at most a few megabytes of rows.
// A frame alone leaves threads idle while its reference orbit is computed (on one thread) and
// while its last rows are counted; with the next frames under way beside it, their rows take
// those threads. More than four were no faster.
constexpr size_t kMostFramesInFlight = 4;

// The frames in flight. A deep frame also holds its reference orbit: they are bounded by the
// sequence's highest limit's reference, of the delta type that takes the most. Which frames
// are in flight never changes a byte of any frame.
size_t FramesInFlight(const SequencePlan& plan) {
    if (!plan.deep) return kMostFramesInFlight;
    const int32_t limit = plan.autoLimit ? kAutoHighestLimit : std::max(plan.settings.MaxCount, plan.endLimit);
    size_t reference = 0;
    for (const DeltaKind kind : {DeltaKind::Double, DeltaKind::LongDouble, DeltaKind::WideExponent}) {
        reference = std::max(reference, DeepReferenceBytes(kind, limit));
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    const size_t machine = pages > 0 && pageBytes > 0 ? static_cast<size_t>(pages) * static_cast<size_t>(pageBytes) : 0;
    return DeepFramesInFlight(machine, reference);
}

// Takes the selection's frames, several at once on the target's threads (the scheduler's work
// stealing shares the threads among the frames' rows), and tells told of each frame as it is
// done, one call at a time, in the order they end.
void RenderFramesInFlight(const SequencePlan& plan, const BatchTarget& frames, const FrameSelection& selection,
                          const std::function<void(const FrameTaken&)>& told) {
    const unsigned threads = frames.threads == 0 ? AvailableThreads() : frames.threads;
    // Every frame's own threads come out of the same few: the frames share them, never more.
    const tbb::global_control most(tbb::global_control::max_allowed_parallelism, threads);
    tbb::task_arena arena(static_cast<int>(threads), 1);
    FrameCursor cursor(selection);
    int64_t order = 0;
    using Piece = std::unique_ptr<FrameTaken>;
    // The scheduler hands each frame from stage to stage, and each serial stage's state from
    // thread to thread, unseen by the thread sanitizer: said to it at each hand-over (what the
    // caller set up, by ByAddress).
    const auto takeNext = [&](tbb::flow_control& control) -> Piece {
        TakeOver(&cursor);
        const auto k = cursor.Next();
        Piece taken;
        if (k) {
            taken = std::make_unique<FrameTaken>();
            taken->order = order++;
            taken->k = *k;
            HandOver(taken.get());
        } else {
            control.stop();
        }
        HandOver(&cursor);
        return taken;
    };
    const auto render = [&](Piece taken) {
        TakeOver(taken.get());
        TakeFrame(plan, frames, *taken);
        HandOver(taken.get());
        return taken;
    };
    const auto tell = [&](Piece taken) {
        TakeOver(taken.get());
        TakeOver(&told);
        told(*taken);
        HandOver(&told);
    };
    arena.execute([&] {
        tbb::parallel_pipeline(FramesInFlight(plan),
                               tbb::make_filter<void, Piece>(tbb::filter_mode::serial_in_order, ByAddress(takeNext)) &
                                   tbb::make_filter<Piece, Piece>(tbb::filter_mode::parallel, ByAddress(render)) &
                                   tbb::make_filter<Piece, void>(tbb::filter_mode::serial_out_of_order, ByAddress(tell)));
    });
    TakeOver(&told);
    TakeOver(&cursor);
}

// The frames not written, told (their message, then their number to the ranges) in the order
// the run took them, whatever order they end in: one that ends early waits, with the frames in
// flight, for those before it.
class FramesInTurn {
public:
    explicit FramesInTurn(std::function<void(const FrameTaken&)> notWritten) : notWritten_(std::move(notWritten)) {}
    void Ended(const FrameTaken& frame) {
        const bool failed = frame.outcome == FrameTaken::Outcome::Failed;
        waiting_.emplace(frame.order, failed ? std::optional<FrameTaken>(frame) : std::nullopt);
        for (auto first = waiting_.begin(); first != waiting_.end() && first->first == next_;
             first = waiting_.erase(first), ++next_) {
            if (first->second) notWritten_(*first->second);
        }
    }

private:
    std::function<void(const FrameTaken&)> notWritten_;
    std::map<int64_t, std::optional<FrameTaken>> waiting_;  // at most the frames in flight
    int64_t next_ = 0;
};

}  // namespace

std::optional<SequencePlan> PlanSequence(const BatchOptions& options, std::string& error) {
    const BatchTarget& target = options.target;
    const auto start = ResolveStartView(options, target.width, target.height, error);
    if (!start) {
        if (options.from) error = "--from " + error;
        return std::nullopt;
    }
    const auto end = EndView(options, error);
    if (!end) return std::nullopt;
    SequencePlan plan;
    plan.path = {start->deep ? *start->deep : DeepWindowOf(start->view), *end, target.width, target.height,
                 options.sequence.frames};
    if (!IsZoomable(plan.path.start) || !IsZoomable(plan.path.end)) {
        error = std::string(IsZoomable(plan.path.start) ? "--zoom-to" : "the start view") +
                ": a zoom wants views of a finite, positive width";
        return std::nullopt;
    }
    plan.settings = start->settings;
    plan.endLimit = static_cast<int32_t>(options.sequence.iterationsTo.value_or(start->settings.MaxCount));
    plan.deep = options.deep;
    plan.autoLimit = options.autoIterations || options.sequence.autoIterationsTo;
    const auto names = ParseFrameName(target.file, error);  // checked with the options already
    if (!names) return std::nullopt;
    plan.names = *names;
    plan.fingerprint = SequenceFingerprint(plan);
    return plan;
}

std::string SequenceFingerprint(const SequencePlan& plan) {
    const ZoomPath& path = plan.path;
    std::string text = "mirokan zoom sequence 1\n";
    for (const DeepWindow* view : {&path.start, &path.end}) {
        for (const BigFloat* edge : {&view->Cx1, &view->Cy1, &view->Cx2}) text += edge->ToText() + "\n";
    }
    const RenderSettings& s = plan.settings;
    for (const int64_t number : {int64_t{path.width}, int64_t{path.height}, path.frames, int64_t{s.MaxCount},
                                 int64_t{plan.endLimit}, int64_t{s.ColKind}, int64_t{s.Thin}, int64_t{s.FirstStep},
                                 int64_t{plan.deep}}) {
        text += std::to_string(number) + "\n";
    }
    if (plan.autoLimit) text += "auto\n";
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(TextHash(text)));
    return hex;
}

std::string SequenceRecordText(const SequencePlan& plan, int64_t k) {
    return "sequence " + plan.fingerprint + "\nframe " + std::to_string(k) + "\nframes " +
           std::to_string(plan.path.frames) + "\n";
}

SequenceFrame FrameOf(const SequencePlan& plan, int64_t k) {
    SequenceFrame frame{FrameWindow(plan.path, k), {}, plan.settings, plan.deep};
    frame.view = RoundedFrame(frame.deep, plan.path.width, plan.path.height);
    frame.settings.MaxCount = FrameIterations(plan.settings.MaxCount, plan.endLimit, plan.path.frames, k, plan.deep);
    frame.autoLimit = plan.autoLimit;
    return frame;
}

FrameFileState CheckFrameFile(const SequencePlan& plan, int64_t k) {
    const std::string file = FrameFileName(plan.names, k);
    struct stat st {};
    if (lstat(file.c_str(), &st) != 0) return errno == ENOENT ? FrameFileState::Missing : FrameFileState::Stale;
    if (!S_ISREG(st.st_mode)) return FrameFileState::NotAFile;  // never opened: a FIFO would block
    // Cheapest first: the frame's own chunk, read without the pixels; the whole file is read
    // only for a frame that says it is this one.
    std::string why;
    if (ReadPngText(file, kSequenceRecordKey, why) != SequenceRecordText(plan, k)) return FrameFileState::Stale;
    const auto record = WantedViewRecord(FrameOf(plan, k), file);
    if (!record || ReadPngText(file, kViewRecordKey, why) != *record) return FrameFileState::Stale;
    const auto size = CheckWholePng(file, why);
    const PngSize wanted{static_cast<uint32_t>(plan.path.width), static_cast<uint32_t>(plan.path.height)};
    return size == wanted ? FrameFileState::Done : FrameFileState::Stale;
}

size_t DeepFramesInFlight(size_t machineBytes, size_t referenceBytes) {
    if (machineBytes == 0 || referenceBytes == 0) return 1;
    return std::clamp<size_t>(machineBytes / 2 / referenceBytes, 1, kMostFramesInFlight);
}

int RunSequence(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
                const std::function<const char*(const char*)>& getenv) {
    std::string error;
    const auto plan = PlanSequence(options, error);
    const auto selection = plan ? SelectFrames(options.sequence.selection, options.sequence.frames, getenv, error)
                                : std::nullopt;
    if (!plan || !selection) {
        err << "mirokan: " << error << ".\n";
        return 2;
    }
    if (options.sequence.listMissing) {
        ListMissingFrames(*plan, options.target.file, *selection, out);
        return 0;
    }
    ProgressLog log;
    if (options.sequence.progressLog && !log.Open(*options.sequence.progressLog, error)) {
        err << "mirokan: " << error << "\n";
        return 1;
    }
    // Without the frames' folder no frame can be written: said once, not once a frame.
    const std::string prefix = FolderPrefix(options.target.file);
    struct stat folder {};
    const int noFolder = stat(prefix.empty() ? "." : prefix.c_str(), &folder) != 0 ? errno
                         : S_ISDIR(folder.st_mode)                                 ? 0
                                                                                   : ENOTDIR;
    if (noFolder != 0) {
        err << "mirokan: cannot write the frames into " << prefix << ": " << std::strerror(noFolder) << "\n";
        return 1;
    }
    RemoveDeadPartials(*plan, options.target.file, *selection);
    SequenceReport report(err, showProgress);
    int64_t rendered = 0, skipped = 0, toDo = FrameCount(*selection);
    const auto started = std::chrono::steady_clock::now();
    std::ostringstream failedText;
    RangesWriter failed(failedText);
    FramesInTurn inTurn([&](const FrameTaken& frame) {
        report.Fail(frame.why);
        failed.Add(frame.k, frame.k);
    });
    bool logFailed = false;
    RenderFramesInFlight(*plan, options.target, *selection, [&](const FrameTaken& frame) {
        --toDo;
        if (frame.outcome == FrameTaken::Outcome::Skipped) ++skipped;
        inTurn.Ended(frame);
        if (frame.outcome == FrameTaken::Outcome::Rendered) {
            ++rendered;
            if (!logFailed && !log.Frame(frame.k, frame.seconds, frame.iterations, error)) {
                report.Fail("mirokan: " + error + "\n");
                logFailed = true;
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        report.Progress(rendered, skipped, toDo, seconds);
    });
    report.End();
    const int64_t failures = failed.Count();
    if (failed.Finish()) {
        err << "mirokan: " << failures << (failures == 1 ? " frame was" : " frames were") << " not written: "
            << failedText.str() << "\n";
    }
    return failures > 0 || logFailed ? 1 : 0;
}
