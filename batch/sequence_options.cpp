/*
 * Takes the options of a zoom sequence from the command line into options.sequence, then judges
 * them together. Each option has a function for its usage text and one that takes its value and
 * returns an empty string, or a message when the value is refused. A taker checks only what its
 * own text can tell. Whatever depends on another option, such as --deep or --frames, waits for
 * CheckSequenceOptions, so the options may be typed in any order.
 */
#include "batch/sequence_options.h"

#include "batch/batch_options.h"
#include "colour/settings_table.h"
#include "numbers/number_text.h"
#include "tools/picture_writer.h"

namespace {

// The options that only a sequence takes, beside --frames and --zoom-to.
constexpr const char* kSequenceOnly[] = {"frame-range", "shares", "interleave", "iterations-to", "list-missing",
                                         "progress-log"};

}  // namespace

std::string ZoomToHelp() {
    return "the view a zoom sequence ends at, typed as --view;\n"
           "FILE holds the frame number: frame-%05d.png";
}

// The --view entry's own taker runs on a scratch BatchOptions, so both views share one syntax and
// the start view already in options stays untouched. Only the three texts are kept; PlanSequence
// resolves them at the frames' size.
std::string TakeZoomTo(const std::string& text, BatchOptions& options) {
    BatchOptions view;  // the end view is typed as --view types the start
    const std::string error = FindCommandOption("view")->take(text, view);
    if (!error.empty()) return "--zoom-to wants LEFT,TOP,WIDTH, as --view does, for example -0.75,-0.1,0.01";
    options.sequence.left = view.left;
    options.sequence.top = view.top;
    options.sequence.range = view.range;
    return {};
}

std::string FramesHelp() {
    return "frames of the sequence, from the start view (frame 0)\nto the --zoom-to view (frame N-1)";
}

std::string TakeFrames(const std::string& text, BatchOptions& options) {
    const auto frames = WholeNumber(text);
    // Zero is refused because a frame count of 0 in SequenceOptions means a single picture.
    if (!frames || *frames < 1 || *frames > kMostFrames) {
        return "--frames wants a number of frames from 1 to " + std::to_string(kMostFrames);
    }
    options.sequence.frames = *frames;
    return {};
}

std::string FrameRangeHelp() {
    return "the frames to render: A-B (from 0), a list such as\n0-99,140, the share @K/M (K from 0) or env (a job\n"
           "array's share) [all]";
}

// A range is not held against the number of frames here, since --frames may still follow.
std::string TakeFrameRange(const std::string& text, BatchOptions& options) {
    std::string error;
    options.sequence.selection.range = ParseFrameRange(text, error);
    return error;
}

std::string SharesHelp() { return "shares of --frame-range env, where the job does not\nsay how many; given, taken before the job's count"; }

std::string TakeShares(const std::string& text, BatchOptions& options) {
    const auto shares = WholeNumber(text);
    // Zero is refused because FrameSelectionRequest reads 0 shares as not given.
    if (!shares || *shares < 1 || *shares > kMostShares) {
        return "--shares wants a number of shares from 1 to " + std::to_string(kMostShares);
    }
    options.sequence.selection.shares = *shares;
    return {};
}

std::string InterleaveHelp() { return "share K of M takes the frames K, K+M, K+2M, ..."; }

std::string TakeInterleave(const std::string&, BatchOptions& options) {
    options.sequence.selection.interleave = true;
    return {};
}

std::string IterationsToHelp() {
    return "the last frame's iteration limit, the frames' growing\nlog-linearly from --iterations; with --deep, auto:\n"
           "each frame's limit chosen for its own view [--iterations]";
}

std::string TakeIterationsTo(const std::string& text, BatchOptions& options) {
    options.sequence.autoIterationsTo = text == kAutoIterationsText;
    if (options.sequence.autoIterationsTo) return {};
    const auto limit = WholeNumber(text);
    if (!limit) return "--iterations-to wants one of " + kIterationChoices.OneOf();
    // PlanSequence later narrows this 64-bit value to int32_t, which loses nothing only because
    // the final check has bounded it.
    options.sequence.iterationsTo = *limit;  // checked against the mode's choices once all are taken
    return {};
}

std::string ListMissingHelp() {
    return "print the frames still to do as ranges, render none;\nof the whole sequence, whatever --frame-range says";
}

std::string TakeListMissing(const std::string&, BatchOptions& options) {
    options.sequence.listMissing = true;
    return {};
}

std::string ProgressLogHelp() { return "append a line per frame rendered: its number,\nseconds and iteration limit"; }

// Only the path is kept. RunSequence opens the log, and not when it merely lists missing frames.
std::string TakeProgressLog(const std::string& file, BatchOptions& options) {
    options.sequence.progressLog = file;
    return {};
}

std::string CheckSequenceOptions(const BatchOptions& options, const std::set<std::string>& names) {
    const SequenceOptions& sequence = options.sequence;
    const bool frames = names.count("frames") != 0, zoomTo = names.count("zoom-to") != 0;
    // Past this block both options were given, so the checks below can count on at least one
    // frame.
    if (!frames || !zoomTo) {
        if (frames) return "--frames goes with --zoom-to VIEW, the view the sequence zooms to";
        if (zoomTo) return "--zoom-to goes with --frames N, the number of frames of the sequence";
        for (const char* name : kSequenceOnly) {
            if (names.count(name)) return "--" + std::string(name) + " goes with --zoom-to and --frames, which render a sequence";
        }
        return {};
    }
    const std::string& file = options.target.file;
    // Resuming needs PNG: CheckFrameFile recognises a finished frame by the text records in its
    // file.
    if (FormatOf(file) != PictureFormat::Png) return "a sequence is rendered as PNG frames: FILE ends in .png, not " + file;
    std::string error;
    // The pattern is parsed only for its error; PlanSequence parses it again to keep it.
    if (!ParseFrameName(file, error)) return error;
    const FrameSelectionRequest& selection = sequence.selection;
    // No range counts as a list, so --shares is refused without one.
    const auto kind = selection.range ? selection.range->kind : FrameRangeText::Kind::List;
    if (selection.shares != 0 && kind != FrameRangeText::Kind::Environment) {
        return "--shares goes with --frame-range env; @K/M gives the number of shares itself";
    }
    if (selection.interleave && (!selection.range || kind == FrameRangeText::Kind::List)) {
        return "--interleave goes with --frame-range @K/M or env, which split the frames into shares";
    }
    // A list needs no environment, so it is tried now with a lookup that finds no variable, and
    // the selection is dropped. With --frames 100, 0-99 fits and 100 is beyond the last frame.
    // Shares wait for SelectFrames in RunSequence.
    if (kind == FrameRangeText::Kind::List &&
        !SelectFrames(selection, sequence.frames, [](const char*) -> const char* { return nullptr; }, error)) {
        return error;
    }
    if (sequence.autoIterationsTo) {
        if (!options.deep) return "--iterations-to auto goes with --deep: each frame's limit is chosen for its view";
        // names tells a typed --iterations from its default: a default number is no conflict, a
        // typed one is.
        if (names.count("iterations") != 0 && !options.autoIterations) {
            return "--iterations-to auto chooses every frame's limit: give --iterations auto or none";
        }
    }
    if (options.autoIterations && sequence.iterationsTo) {
        return "--iterations auto chooses every frame's limit: --iterations-to goes with a number for --iterations";
    }
    if (sequence.iterationsTo) {
        const int64_t limit = *sequence.iterationsTo;
        // In normal mode the limit must be in the table, because FrameIterations uses the result
        // of IndexOf without testing it. Deep mode interpolates the values themselves, so any
        // whole number in range will do.
        const bool allowed = options.deep ? limit >= 1 && limit <= kDeepMostIterations
                                          : kIterationChoices.IndexOf(limit).has_value();
        if (!allowed) {
            return "--iterations-to wants " +
                   (options.deep ? "a whole number from 1 to " + std::to_string(kDeepMostIterations)
                                 : "one of " + kIterationChoices.OneOf());
        }
    }
    return {};
}
