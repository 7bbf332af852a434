#pragma once
// Rendering a zoom sequence without a window: frames 0 … N - 1 from the start view to the end
// view, each a PNG file of its own that says exactly what it is, so that any scheduler can
// spread the frames over processes and machines, a run can be stopped anywhere and resumed, and
// a frame rendered anywhere is byte for byte the frame rendered here.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "batch/batch_options.h"
#include "batch/sequence_frames.h"
#include "batch/sequence_math.h"
#include "tools/picture_writer.h"

// Where a frame keeps its place in its sequence, beside its view: the fingerprint of the
// sequence's parameters, the frame's number and the number of frames.
inline constexpr const char* kSequenceRecordKey = "Mirokan sequence";

// Everything a frame is made from: the zoom, the settings at the start, the end's limit, the
// mode and the frames' names.
struct SequencePlan {
    ZoomPath path;
    RenderSettings settings;
    int32_t endLimit = 0;
    bool deep = false;
    bool autoLimit = false;  // every frame's limit by the Auto rule for its own view
    FrameNamePattern names;
    std::string fingerprint;
};

// The plan the options give; nothing, and a message, when a view is not a number or cannot
// be zoomed between (a width that is not positive and finite).
std::optional<SequencePlan> PlanSequence(const BatchOptions& options, std::string& error);

// A hash (64-bit FNV-1a, as 16 hexadecimal digits) of the text of every parameter a frame
// depends on: both views exactly, the size, the number of frames, the settings, the end's
// limit and the mode. It tells sequences apart; it is no guard against a forged file.
std::string SequenceFingerprint(const SequencePlan& plan);
std::string SequenceRecordText(const SequencePlan& plan, int64_t k);

// Frame k: its view in arbitrary precision, rounded, and its settings.
struct SequenceFrame {
    DeepWindow deep;
    ViewWindow view;  // the deep view rounded to 80 bits
    RenderSettings settings;
    bool deepZoom = false;  // drawn from the deep view in deep zoom, else from the rounded one
    bool autoLimit = false;  // its limit chosen by the Auto rule when it is drawn (settings.MaxCount unset)
};
SequenceFrame FrameOf(const SequencePlan& plan, int64_t k);

// What a frame's file is: there and exactly this frame of this sequence, whole (Done); not
// there (Missing); a name that is not a regular file (a symbolic link, a folder, a FIFO, a
// device), which a run leaves alone and counts as a frame not written (NotAFile); or any other
// file: damaged, cut short, of another sequence, view, setting or size, or not ours (Stale),
// which a run renders again.
enum class FrameFileState { Done, Missing, NotAFile, Stale };
FrameFileState CheckFrameFile(const SequencePlan& plan, int64_t k);

// How many deep frames a run keeps in flight on a machine of this much memory (0: not known),
// each holding a reference orbit of at most this many bytes: as many as half the memory holds
// beside each other, from one to four (more were no faster).
size_t DeepFramesInFlight(size_t machineBytes, size_t referenceBytes);

// Renders the frames of the selection that are not done (the others are skipped), first
// removing the partial files dead writers left of them; or, with --list-missing, prints to
// out the frames not done as ranges ("0-99,140-141", nothing when none) and renders none.
// Progress goes to err when showProgress (a terminal), one line per frame to --progress-log.
// A frame that cannot be written is told and the run goes on with the others; at the end one
// line lists the frames not written, as ranges. Exit status as RunBatchRender's: 0; 1 a frame
// not written, or the progress log that cannot be opened or written; 2 a view or the
// environment's share that is not usable.
int RunSequence(const BatchOptions& options, std::ostream& out, std::ostream& err, bool showProgress,
                const std::function<const char*(const char*)>& getenv);
