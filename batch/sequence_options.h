#pragma once
// The options of a zoom sequence: --render 'DIR/frame-%05d.png' --zoom-to VIEW --frames N,
// the frames a run renders, the limit along the zoom, and what it reports.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "batch/sequence_frames.h"

struct BatchOptions;

struct SequenceOptions {
    int64_t frames = 0;  // 0: a single picture, no sequence
    std::optional<std::string> left, top, range;  // the end view as typed (--zoom-to)
    FrameSelectionRequest selection;
    std::optional<int64_t> iterationsTo;  // the end's limit when it differs from the start's
    bool autoIterationsTo = false;        // --iterations-to auto: every frame's limit by the Auto rule
    bool listMissing = false;             // print the frames still to do, render none
    std::optional<std::string> progressLog;
};

// The table's entries of the sequence options: each option's usage text and how it is taken.
std::string ZoomToHelp();
std::string TakeZoomTo(const std::string& text, BatchOptions& options);
std::string FramesHelp();
std::string TakeFrames(const std::string& text, BatchOptions& options);
std::string FrameRangeHelp();
std::string TakeFrameRange(const std::string& text, BatchOptions& options);
std::string SharesHelp();
std::string TakeShares(const std::string& text, BatchOptions& options);
std::string InterleaveHelp();
std::string TakeInterleave(const std::string& text, BatchOptions& options);
std::string IterationsToHelp();
std::string TakeIterationsTo(const std::string& text, BatchOptions& options);
std::string ListMissingHelp();
std::string TakeListMissing(const std::string& text, BatchOptions& options);
std::string ProgressLogHelp();
std::string TakeProgressLog(const std::string& text, BatchOptions& options);

// Once every option is taken (names: those given): whether they make a sequence that can be
// rendered; a one-line message when not.
std::string CheckSequenceOptions(const BatchOptions& options, const std::set<std::string>& names);
