#include "batch/sequence_render.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <vector>

#include "batch/batch_render.h"
#include "deep/deep_text.h"
#include "nav/point_input.h"
#include "nav/text_to_number.h"
#include "tools/file_output.h"
#include "tools/png_file.h"
#include "tools/view_record.h"

namespace {

// The end view as typed, made exactly as --view makes the start: at the frames' size, and in
// deep zoom at the precision the view needs.
std::optional<DeepWindow> EndView(const BatchOptions& options, std::string& error) {
    const SequenceOptions& sequence = options.sequence;
    BatchOptions end = options;
    end.from.reset();
    end.centred = false;
    end.left = sequence.left;
    end.top = sequence.top;
    end.range = sequence.range;
    const auto view = ResolveStartView(end, options.target.width, options.target.height, error);
    if (!view) {
        const std::string asked = "--view";
        if (error.rfind(asked, 0) == 0) error = "--zoom-to" + error.substr(asked.size());
        return std::nullopt;
    }
    return view->deep ? *view->deep : DeepWindowOf(view->view);
}

// 64-bit FNV-1a.
uint64_t Hash(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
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
        if (k >= run.first && k <= run.last && (k - run.first) % run.step == 0) return true;
    }
    return false;
}

// Removes the partial files of the selection's frames whose writers died; live ones stay.
void RemoveDeadPartials(const SequencePlan& plan, const std::string& pattern, const FrameSelection& selection) {
    const std::string prefix = FolderPrefix(pattern);
    DIR* folder = opendir(prefix.empty() ? "." : prefix.c_str());
    if (folder == nullptr) return;  // the first frame's writer says why
    while (const dirent* entry = readdir(folder)) {
        const auto target = PartialFileTarget(entry->d_name);
        if (!target) continue;
        const auto k = FrameOfFileName(plan.names, prefix + *target);
        if (k && InSelection(selection, *k)) RemoveDeadPartialFile(dirfd(folder), entry->d_name);
    }
    closedir(folder);
}

// One line per frame rendered, written at once, so that the lines of processes sharing the
// log do not mix.
class ProgressLog {
public:
    explicit ProgressLog(const std::optional<std::string>& path) {
        if (path) fd_ = open(path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    }
    ~ProgressLog() {
        if (fd_ >= 0) close(fd_);
    }
    bool Failed(const std::optional<std::string>& path) const { return path && fd_ < 0; }
    void Frame(int64_t k, double seconds, int32_t iterations) const {
        if (fd_ < 0) return;
        char line[96];
        const int n = std::snprintf(line, sizeof line, "frame %lld seconds %.3f iterations %d\n",
                                    static_cast<long long>(k), seconds, iterations);
        [[maybe_unused]] const ssize_t written = write(fd_, line, static_cast<size_t>(n));
    }

private:
    int fd_ = -1;
};

// The line on a terminal: frames done, skipped and to do, and the time left at the pace of
// the frames rendered so far.
void ShowSequenceProgress(std::ostream& err, int64_t rendered, int64_t skipped, int64_t toDo, double seconds) {
    const double left = rendered > 0 ? seconds * static_cast<double>(toDo) / static_cast<double>(rendered) : 0.0;
    err << "\rframes: " << rendered << " done, " << skipped << " skipped, " << toDo << " to do, "
        << (rendered > 0 ? ClockText(left) : std::string("-:--:--")) << " left " << std::flush;
}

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
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Hash(text)));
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
    if (lstat(file.c_str(), &st) != 0 && errno == ENOENT) return FrameFileState::Missing;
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
        std::vector<int64_t> missing;
        ForEachFrame(*selection, [&](int64_t k) {
            if (CheckFrameFile(*plan, k) != FrameFileState::Done) missing.push_back(k);
        });
        if (!missing.empty()) out << RangesText(missing) << "\n";
        return 0;
    }
    const ProgressLog log(options.sequence.progressLog);
    if (log.Failed(options.sequence.progressLog)) {
        err << "mirokan: cannot open " << *options.sequence.progressLog << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    RemoveDeadPartials(*plan, options.target.file, *selection);
    int64_t rendered = 0, skipped = 0, toDo = FrameCount(*selection);
    double renderSeconds = 0;
    int status = 0;
    ForEachFrame(*selection, [&](int64_t k) {
        if (status != 0) return;
        --toDo;
        if (CheckFrameFile(*plan, k) == FrameFileState::Done) {
            ++skipped;
        } else {
            const auto started = std::chrono::steady_clock::now();
            const SequenceFrame frame = FrameOf(*plan, k);
            BatchTarget target = options.target;
            target.file = FrameFileName(plan->names, k);
            std::ostringstream why;  // after the progress line's end, if it fails
            int32_t limit = 0;
            status = RenderFrame(frame, target, {{kSequenceRecordKey, SequenceRecordText(*plan, k)}}, why, limit);
            if (status != 0) {
                err << (showProgress && rendered + skipped > 0 ? "\n" : "") << why.str();
                return;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            renderSeconds += seconds;
            ++rendered;
            log.Frame(k, seconds, limit);
        }
        if (showProgress) ShowSequenceProgress(err, rendered, skipped, toDo, renderSeconds);
    });
    if (showProgress && rendered + skipped > 0) err << "\n";
    return status;
}
