// Zoom sequences: each frame's view and limit, the frame names, ranges and shares, and the
// resume that skips only the frames that are whole and exactly this frame of this sequence.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <sstream>

#include "platform/command_line.h"
#include "batch/sequence_render.h"
#include "colour/settings_table.h"
#include "deep/deep_picture.h"
#include "numbers/deep_text.h"
#include "numbers/errors.h"
#include "nav/point_input.h"
#include "tools/file_output.h"
#include "tools/png_file.h"
#include "tools/view_record.h"
#include "render/count_engine.h"

namespace {

namespace fs = std::filesystem;

// A view as --view gives it at this width.
ViewWindow ViewOf(const std::string& left, const std::string& top, const std::string& width, int32_t pixels) {
    ViewWindow view;
    ApplyPointInput(view, {left, top, width}, pixels, ".");
    return view;
}

// An 80-bit extended value fills 10 bytes; the rest of a long double is padding whose content
// means nothing, so it is left out. Comparing bits is stricter than ==, which takes -0 and +0 as
// equal.
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

void ExpectSameView(const ViewWindow& a, const ViewWindow& b, const std::string& what) {
    EXPECT_TRUE(SameBits(a.Cx1, b.Cx1)) << what;
    EXPECT_TRUE(SameBits(a.Cy1, b.Cy1)) << what;
    EXPECT_TRUE(SameBits(a.Cx2, b.Cx2)) << what;
    EXPECT_TRUE(SameBits(a.Dot, b.Dot)) << what;
}

struct ZoomCase {
    const char* what;
    ViewWindow start, end;
    int64_t frames;
};

// Zooms in, out, with a moving and a still centre, with equal widths, of a few frames and many.
std::vector<ZoomCase> ZoomCases() {
    ViewWindow home;
    // The width of 160 pixels here and in the views below has to agree with the size PathOf hands
    // over, since a view's Dot depends on it.
    SetDefaultView(home, 160);
    return {
        {"into a boundary point", home, ViewOf("-0.7454296", "0.113", "1e-5", 160), 200},
        {"out of it", ViewOf("-0.7454296", "0.113", "1e-5", 160), home, 37},
        {"about the still centre", ViewOf("-1", "-1", "2", 160), ViewOf("-0.001", "-0.0005625", "0.002", 160), 5},
        {"deep for 80 bits", ViewOf("-0.75", "0.1", "0.01", 160), ViewOf("-0.743643887037158", "0.131825904205311", "1e-14", 160), 1000},
        {"a pan, no zoom", ViewOf("-2", "-1", "1", 160), ViewOf("0", "0.5", "1", 160), 9},
        {"two frames", home, ViewOf("0.25", "0", "0.5", 160), 2},
    };
}

// Every case is treated as a picture of 160 x 90. The windows are widened to big floats here, and
// RoundedFrame brings a frame back to 80 bits for the comparisons.
ZoomPath PathOf(const ZoomCase& c) { return {DeepWindowOf(c.start), DeepWindowOf(c.end), 160, 90, c.frames}; }

long double Width(const ViewWindow& v) { return v.Cx2 - v.Cx1; }

TEST(SequenceMath, TheEndsAreTheTwoViewsExactly) {
    // The ends are compared bit for bit, not within a tolerance, so a frame 0 or a last frame that
    // came out of the interpolation with a rounding error would fail.
    for (const ZoomCase& c : ZoomCases()) {
        const ZoomPath path = PathOf(c);
        ViewWindow start = c.start, end = c.end;
        ExpectSameView(RoundedFrame(FrameWindow(path, 0), 160, 90), start, std::string(c.what) + ": frame 0");
        ExpectSameView(RoundedFrame(FrameWindow(path, c.frames - 1), 160, 90), end, std::string(c.what) + ": the last frame");
    }
    // A zoom of one frame is its start.
    ViewWindow home;
    SetDefaultView(home, 160);
    // With one frame, frame 0 is the first and the last at once, and a division by frames - 1
    // would divide by zero. The end lies far from the start, so a mix-up of the two would show.
    const ZoomPath one{DeepWindowOf(home), DeepWindowOf(ViewOf("0", "0", "1e-3", 160)), 160, 90, 1};
    ExpectSameView(RoundedFrame(FrameWindow(one, 0), 160, 90), home, "one frame");
}

TEST(SequenceMath, WidthsShrinkByOneRatioAboutOneStillPoint) {
    for (const ZoomCase& c : ZoomCases()) {
        const ZoomPath path = PathOf(c);
        const long double w0 = Width(c.start), w1 = Width(c.end);
        const long double r = w1 / w0;
        const long double c0 = (c.start.Cx1 + c.start.Cx2) / 2, c1 = (c.end.Cx1 + c.end.Cx2) / 2;
        const long double d0 = c.start.Cy1, d1 = c.end.Cy1;  // the top edge: any fixed place on the screen
        // Samples about eight frames of a long zoom and all of a short one: 200 frames give steps
        // of 28 (0, 28, ..., 196), while 5 / 7 is 0 and the maximum raises it to 1, without which
        // the loop would not advance.
        for (int64_t k = 0; k < c.frames; k += std::max<int64_t>(1, c.frames / 7)) {
            const ViewWindow frame = RoundedFrame(FrameWindow(path, k), 160, 90);
            // Runs from 0 at the first frame to 1 at the last. Every case has at least two frames,
            // so the divisor is not zero.
            const long double t = static_cast<long double>(k) / static_cast<long double>(c.frames - 1);
            // Widths are spaced geometrically, not linearly. From 2 to 0.002 in five frames, r is
            // 0.001, and the middle frame (t = 0.5) is 2 x 0.001^0.5, about 0.063 wide.
            const long double wk = w0 * std::pow(r, t);
            // What rounding each edge once to 80 bits may move it by, and the test's own arithmetic.
            const long double rounding =
                0x1p-62L * std::max({std::fabs(frame.Cx1), std::fabs(frame.Cx2), std::fabs(frame.Cy1)}) + 1e-12L * wk;
            EXPECT_NEAR(Width(frame), wk, 2 * rounding) << c.what << " frame " << k;
            const long double centre = (frame.Cx1 + frame.Cx2) / 2;
            // Equal widths make r exactly 1, and the still point below would then divide by 1 - r
            // = 0. Such a path has no still point, so its centre and top edge are expected to move
            // linearly with t.
            if (w0 == w1) {  // equal steps
                EXPECT_NEAR(centre, c0 + (c1 - c0) * t, 1e-15L * std::fabs(c1 - c0) + 1e-18L) << c.what << " frame " << k;
                EXPECT_NEAR(frame.Cy1, d0 + (d1 - d0) * t, 1e-15L) << c.what << " frame " << k;
                continue;
            }
            // The still point p = (c1 - r c0) / (1 - r): every point at a fixed place of the
            // screen is p + (its place in frame 0 - p) * w_k / w0.
            const long double p = (c1 - r * c0) / (1 - r), q = (d1 - r * d0) / (1 - r);
            // Since p and q come from rounded differences divided by 1 - r, they carry more error
            // than the frame itself. This second tolerance, relative to their size, covers that.
            const long double near = 1e-9L * std::max({std::fabs(p), std::fabs(q), wk});  // p, q in 80 bits
            EXPECT_NEAR(centre - p, (c0 - p) * wk / w0, rounding + near) << c.what << " frame " << k;
            EXPECT_NEAR(frame.Cy1 - q, (d0 - q) * wk / w0, rounding + near) << c.what << " frame " << k;
        }
    }
}

TEST(SequenceMath, DeepFramesKeepEveryBitTheyNeed) {
    // Far below what 80 bits resolve: the frames' widths still shrink by one ratio, to 1e-40
    // of the width, and the last frame is the end exactly.
    const auto big = [](const char* text) { return *TextToBigFloat(text, ".", 200); };
    DeepWindow start = DeepWindowOf(ViewOf("-2", "-1.5", "3", 100));
    // The third value is a placeholder: Cx2 depends on Cx1 and is filled in by the next statement.
    DeepWindow end{big("-0.74364388703715870475219150611477"), big("0.13182590420531197049313205638513"), big("0"),
                   BigFloat(), BigFloat()};
    // The sum has to be made in big floats. Near 0.74 neighbouring 80-bit values are about 5e-20
    // apart, so adding 1e-30 there would change nothing and leave a window of no width.
    end.Cx2 = end.Cx1 + big("1e-30");
    const ZoomPath path{start, end, 100, 100, 11};
    // Of 11 frames, number 10 is the last.
    const DeepWindow last = FrameWindow(path, 10);
    EXPECT_TRUE(last.Cx1 == end.Cx1 && last.Cy1 == end.Cy1 && last.Cx2 == end.Cx2);
    BigFloat previous = FrameWindow(path, 0).Cx2 - FrameWindow(path, 0).Cx1;
    // Each frame's width is compared with the one before, so the single ratio is tested step by
    // step. Eleven frames make ten steps, which is why the expected ratio is the tenth root of
    // 1e-30 / 3, about 0.0009.
    for (int64_t k = 1; k <= 10; ++k) {
        const DeepWindow frame = FrameWindow(path, k);
        const BigFloat width = frame.Cx2 - frame.Cx1;
        BigFloat ratio(200);
        // The quotient is formed in big floats and goes to long double only for the comparison.
        // The subtraction of the edges has been done in big floats by then, so their common
        // leading digits cost nothing.
        mpfr_div(ratio.Raw(), width.Raw(), previous.Raw(), MPFR_RNDN);
        // (1e-30 / 3) ^ (1 / 10)
        EXPECT_NEAR(ratio.ToLongDouble(), std::pow(1e-30L / 3, 0.1L), 1e-15L) << k;
        previous = width;
    }
}

TEST(SequenceMath, ADeepEndKeepsEveryDigitTyped) {
    // Without --deep the iteration limit must be one of the fixed choices, which double from 256
    // to 131072, and 100000 is not among them. The parse below leaves the limit out for that
    // reason.
    const ParsedBatch parsed = ParseBatchArguments({"f-%03d.png", "--size", "100x100", "--frames", "3", "--zoom-to",
                                                    "-0.743643887037158704752191506114774,0.131825904205311970493132056385139,1e-30",
                                                    "--iterations-to", "100000"});
    ASSERT_FALSE(parsed.options) << "100000 is no choice of the normal mode";
    const ParsedBatch normal = ParseBatchArguments({"f-%03d.png", "--size", "100x100", "--frames", "3", "--zoom-to",
                                                    "-0.743643887037158704752191506114774,0.131825904205311970493132056385139,1e-30"});
    ASSERT_TRUE(normal.options) << normal.error;
    BatchOptions options = *normal.options;
    // Deep mode is switched on after parsing, so the end view has to be worked out from the typed
    // digits when the sequence is planned. Had the parser already rounded them to 80 bits, the
    // comparison with the 1e-50 bound below would fail.
    options.deep = true;
    std::string error;
    const auto plan = PlanSequence(options, error);
    ASSERT_TRUE(plan) << error;
    // The end is the view --view makes of the same texts, to the last bit.
    const ParsedBatch single = ParseBatchArguments({"f.png", "--size", "100x100", "--deep", "--view",
                                                    "-0.743643887037158704752191506114774,0.131825904205311970493132056385139,1e-30"});
    ASSERT_TRUE(single.options) << single.error;
    const auto alone = ResolveStartView(*single.options, 100, 100, error);
    ASSERT_TRUE(alone && alone->deep) << error;
    const DeepWindow last = FrameOf(*plan, 2).deep;
    // Two ways to the end are checked: the path's own end, and the last of the three frames as
    // FrameOf builds it.
    for (const DeepWindow* end : {&plan->path.end, &last}) {
        EXPECT_TRUE(end->Cx1 == alone->deep->Cx1 && end->Cy1 == alone->deep->Cy1 && end->Cx2 == alone->deep->Cx2 &&
                    end->Dot == alone->deep->Dot);
    }
    // Every digit typed is kept: the edge is the typed decimal to far below a pixel (1e-32).
    const BigFloat typed = *TextToBigFloat("-0.743643887037158704752191506114774", ".", 400);
    // The window is 1e-30 wide over 100 pixels, so a pixel is 1e-32. The bound of 1e-50 lies 18
    // orders of magnitude below that.
    EXPECT_TRUE(Abs(plan->path.end.Cx1 - typed) < *BigFloat::FromText("1e-50", 64));
    // In 80 bits the left edge and the left edge plus 1e-30 round to the same number, so the width
    // is 0 and the plan is refused.
    options.deep = false;  // the same view in 80 bits has no width left
    EXPECT_FALSE(PlanSequence(options, error));
    EXPECT_EQ(error, "--zoom-to: a zoom wants views of a finite, positive width");
}

TEST(SequenceMath, IterationLimitsAlongTheZoom) {
    struct Case {
        int32_t from, to;
        int64_t frames;
        bool deep;
        std::vector<int32_t> limits;
    };
    // The lists follow a geometric path, rounded in the normal mode to the nearest doubling. From
    // 256 to 4096 there are 4 doublings over 9 steps: frame 1 stands at 0.44 and stays at 256,
    // frame 2 at 0.89 gives 512, and frame 8 at 3.56 already gives 4096. Falling limits follow the
    // same rule downwards.
    const Case cases[] = {
        {256, 4096, 10, false, {256, 256, 512, 512, 1024, 1024, 2048, 2048, 4096, 4096}},
        {4096, 256, 5, false, {4096, 2048, 1024, 512, 256}},
        {256, 512, 3, false, {256, 512, 512}},  // a half goes to the end's
        {256, 131072, 2, false, {256, 131072}},
        {1024, 1024, 4, false, {1024, 1024, 1024, 1024}},
        {256, 4096, 1, false, {256}},
        {100, 100000, 4, true, {100, 1000, 10000, 100000}},  // deep: any whole number
        {5000, 5000, 3, true, {5000, 5000, 5000}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> limits;
        for (int64_t k = 0; k < c.frames; ++k) limits.push_back(FrameIterations(c.from, c.to, c.frames, k, c.deep));
        EXPECT_EQ(limits, c.limits) << c.from << " to " << c.to << " in " << c.frames;
    }
}

TEST(SequenceFrames, FrameNames) {
    struct Case {
        const char* name;
        bool usable;
        // The name expected for frame 42, or empty where the pattern is refused.
        const char* frame42;
    };
    const Case cases[] = {
        {"out/frame-%05d.png", true, "out/frame-00042.png"},
        {"%d.png", true, "42.png"},
        {"a%%b/f%%-%02d.png", true, "a%b/f%-42.png"},
        {"f-%01d.png", true, "f-42.png"},
        {"frame.png", false, ""},           // no number
        {"f-%d-%d.png", false, ""},         // two
        {"f-%s.png", false, ""},            // another conversion
        {"f-%5d.png", false, ""},           // padded with spaces
        {"f-%0d.png", false, ""},
        {"f-%123d.png", false, ""},
        {"f-%.png", false, ""},
        {"f-%", false, ""},
        {"dir%d/frame.png", false, ""},     // in the folder's name
        {"f-%019d.png", false, ""},         // more digits than a frame number has
    };
    for (const Case& c : cases) {
        std::string error;
        const auto pattern = ParseFrameName(c.name, error);
        ASSERT_EQ(pattern.has_value(), c.usable) << c.name;
        if (!c.usable) {
            // A refusal has to quote the offending name, so that the user can see which argument
            // was meant.
            EXPECT_NE(error.find(c.name), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(FrameFileName(*pattern, 42), c.frame42);
        EXPECT_EQ(FrameOfFileName(*pattern, c.frame42), 42);
        // The digits in the pattern are a minimum, not a limit: 1234567 is written in full even
        // with %02d and must be read back as the same frame.
        EXPECT_EQ(FrameOfFileName(*pattern, FrameFileName(*pattern, 1234567)), 1234567);
    }
    std::string error;
    const auto pattern = *ParseFrameName("f-%03d.png", error);
    // A name counts as a frame's only if FrameFileName would write exactly that name. So too few
    // digits (42), a needless zero (0042), a sign and trailing text are turned down, and no two
    // names stand for one frame.
    for (const char* other : {"f-42.png", "f-0042.png", "f-x42.png", "f-042.png.png", "g-042.png", "f-.png", "f--42.png"}) {
        EXPECT_EQ(FrameOfFileName(pattern, other), std::nullopt) << other;
    }
    EXPECT_EQ(FrameOfFileName(pattern, "f-1000.png"), 1000);
}

TEST(SequenceFrames, FrameRangesAndTheirRefusals) {
    // An environment in which nothing is set, so the variables of the machine running the tests
    // cannot influence the selection.
    const auto none = [](const char*) -> const char* { return nullptr; };
    struct Case {
        const char* text;
        int64_t frames;
        bool interleave;
        std::vector<int64_t> selected;  // empty with an error: refused
        const char* error;
    };
    // Share K of M over N frames runs from K x N / M, rounded down, up to but not including (K +
    // 1) x N / M. For @2/3 of 10 that is 6 up to 10, hence 6 to 9; for @2/5 of 3 both ends round
    // to 1, so the share is empty, which is no error. Interleaved, share 1 of 3 takes 1, 4, 7.
    const Case cases[] = {
        {"0-4", 10, false, {0, 1, 2, 3, 4}, ""},
        {"7", 10, false, {7}, ""},
        {"0-1,5-6,9", 10, false, {0, 1, 5, 6, 9}, ""},
        {"9-9", 10, false, {9}, ""},
        {"@0/3", 10, false, {0, 1, 2}, ""},
        {"@1/3", 10, false, {3, 4, 5}, ""},
        {"@2/3", 10, false, {6, 7, 8, 9}, ""},  // the last share ends at the last frame
        {"@1/3", 10, true, {1, 4, 7}, ""},
        {"@0/1", 4, false, {0, 1, 2, 3}, ""},
        {"@4/5", 3, false, {2}, ""},
        {"@3/5", 3, false, {1}, ""},
        {"@2/5", 3, false, {}, ""},  // more shares than frames: some have none
        {"0-10", 10, false, {}, "--frame-range 0-10 is beyond the 10 frames (0-9)"},
        {"5-3", 10, false, {}, "--frame-range 5-3 ends before it begins"},
        {"1-2-3", 10, false, {}, "--frame-range wants A-B"},
        {"-1", 10, false, {}, "--frame-range wants A-B"},
        {"", 10, false, {}, "--frame-range wants A-B"},
        {"1,", 10, false, {}, "--frame-range wants A-B"},
        {"a-b", 10, false, {}, "--frame-range wants A-B"},
        {"@3/3", 10, false, {}, "--frame-range @K/M wants the share K (from 0) of M shares"},
        {"@0/0", 10, false, {}, "--frame-range @K/M wants"},
        {"@1", 10, false, {}, "--frame-range @K/M wants"},
        {"@-1/3", 10, false, {}, "--frame-range @K/M wants"},
    };
    for (const Case& c : cases) {
        std::string error;
        FrameSelectionRequest request;
        request.range = ParseFrameRange(c.text, error);
        request.interleave = c.interleave;
        std::optional<FrameSelection> selection;
        // Refusals come from two stages. The parser rejects a malformed text without knowing the
        // number of frames, and SelectFrames rejects a well-formed one that does not fit it. The
        // second stage is skipped after a failed parse, so the first error is the one compared.
        if (request.range) selection = SelectFrames(request, c.frames, none, error);
        if (*c.error != '\0') {
            EXPECT_FALSE(selection) << c.text;
            // Searching backwards from position 0 can match only there, so this is a prefix test.
            // It lets the table give just the beginning of a longer message.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << ": " << error;
            continue;
        }
        ASSERT_TRUE(selection) << c.text << ": " << error;
        std::vector<int64_t> selected;
        ForEachFrame(*selection, [&](int64_t k) { selected.push_back(k); });
        EXPECT_EQ(selected, c.selected) << c.text;
        // The count must agree with what the iteration visits, for empty and interleaved
        // selections too.
        EXPECT_EQ(FrameCount(*selection), static_cast<int64_t>(selected.size())) << c.text;
    }
}

TEST(SequenceFrames, SharesCoverEveryFrameOnce) {
    const auto none = [](const char*) -> const char* { return nullptr; };
    for (const int64_t frames : {1, 2, 7, 200, 1001}) {
        // The pairs include more shares than frames, such as 1 frame in 2000 shares, where most
        // shares are empty.
        for (const int64_t shares : {1, 2, 3, 15, 1000, 2000}) {
            for (const bool interleave : {false, true}) {
                std::vector<int> seen(static_cast<size_t>(frames));
                // Both start at the opposite extreme, so the first share replaces them unless its
                // count is that extreme already.
                int64_t smallest = frames, largest = 0;
                for (int64_t k = 0; k < shares; ++k) {
                    std::string error;
                    FrameSelectionRequest request{FrameRangeText{FrameRangeText::Kind::Share, {}, k, shares}, interleave, 0};
                    const auto selection = SelectFrames(request, frames, none, error);
                    ASSERT_TRUE(selection);
                    ForEachFrame(*selection, [&](int64_t f) { ++seen[static_cast<size_t>(f)]; });
                    smallest = std::min(smallest, FrameCount(*selection));
                    largest = std::max(largest, FrameCount(*selection));
                }
                // Counting the frames seen exactly once catches both faults of a bad split: a
                // frame left out has 0 and a frame rendered twice has 2, and either lowers the
                // count.
                EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), frames) << frames << " in " << shares;
                // The work is spread evenly: 7 frames in 3 shares make 2, 2 and 3.
                EXPECT_LE(largest - smallest, 1) << frames << " in " << shares;
            }
        }
    }
}

TEST(SequenceFrames, TheShareOfASchedulersEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        int64_t sharesOption;
        std::vector<int64_t> selected;
        const char* error;
    };
    const Case cases[] = {
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, {3, 4, 5}, ""},
        // An array 1-3 and one 0-10:5 (three tasks): the share counts from the lowest task.
        {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, {6, 7, 8, 9}, ""},
        {{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "0"}, {"SLURM_ARRAY_TASK_STEP", "5"},
          {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, {3, 4, 5}, ""},
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 2, {5, 6, 7, 8, 9}, ""},  // --shares wins
        {{{"JOB_COMPLETION_INDEX", "0"}}, 5, {0, 1}, ""},
        {{{"JOB_COMPLETION_INDEX", "4"}}, 5, {8, 9}, ""},
        {{{"JOB_COMPLETION_INDEX", "0"}}, 0, {}, "--frame-range env with JOB_COMPLETION_INDEX wants --shares M"},
        {{{"JOB_COMPLETION_INDEX", "5"}}, 5, {}, "--frame-range env: the environment names share 5 of 5"},
        {{{"JOB_COMPLETION_INDEX", "x"}}, 5, {}, "--frame-range env: JOB_COMPLETION_INDEX is not a whole number"},
        {{{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, {}, "--frame-range env: the environment names share 3 of 3"},
        {{{"SLURM_ARRAY_TASK_ID", "1"}}, 0, {}, "--frame-range env: SLURM_ARRAY_TASK_COUNT is not set"},
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_STEP", "0"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, {},
         "--frame-range env: SLURM_ARRAY_TASK_STEP is 0"},
        {{{"SLURM_ARRAY_TASK_ID", "x1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, {},
         "--frame-range env: SLURM_ARRAY_TASK_ID is not a whole number: x1"},
        // Values a signed subtraction of the two would overflow on: refused by name.
        {{{"SLURM_ARRAY_TASK_ID", "9223372036854775807"}, {"SLURM_ARRAY_TASK_MIN", "-9223372036854775807"},
          {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, {}, "--frame-range env: SLURM_ARRAY_TASK_ID is out of range (0 to "},
        {{{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_MIN", "-9223372036854775807"},
          {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, {}, "--frame-range env: SLURM_ARRAY_TASK_MIN is out of range (0 to "},
        {{{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "99999999999999"}}, 0, {},
         "--frame-range env: SLURM_ARRAY_TASK_COUNT is out of range (0 to "},
        {{{"JOB_COMPLETION_INDEX", "-1"}}, 5, {}, "--frame-range env: JOB_COMPLETION_INDEX is out of range (0 to "},
        {{}, 3, {}, "--frame-range env: neither SLURM_ARRAY_TASK_ID nor JOB_COMPLETION_INDEX is set"},
    };
    for (const Case& c : cases) {
        const auto getenv = [&](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        std::string error;
        FrameSelectionRequest request{FrameRangeText{FrameRangeText::Kind::Environment, {}, 0, 1}, false, c.sharesOption};
        const auto selection = SelectFrames(request, 10, getenv, error);
        const std::string what = c.environment.empty() ? "none" : c.environment.begin()->second;
        if (*c.error != '\0') {
            EXPECT_FALSE(selection) << what;
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << what << ": " << error;
            continue;
        }
        ASSERT_TRUE(selection) << what << ": " << error;
        std::vector<int64_t> selected;
        ForEachFrame(*selection, [&](int64_t k) { selected.push_back(k); });
        EXPECT_EQ(selected, c.selected) << what;
    }
}

TEST(SequenceFrames, RangesText) {
    EXPECT_EQ(RangesText({}), "");
    EXPECT_EQ(RangesText({5}), "5");
    // Neighbouring numbers are joined, even when there are just two of them (140-141), and single
    // ones stand alone.
    EXPECT_EQ(RangesText({0, 1, 2, 99, 140, 141, 150}), "0-2,99,140-141,150");
    // The text is a --frame-range that selects exactly those frames.
    std::string error;
    FrameSelectionRequest request{ParseFrameRange("0-2,99,140-141,150", error), false, 0};
    std::vector<int64_t> selected;
    // The 200 frames matter only in being more than the highest number selected, 150; otherwise
    // the range would be refused.
    ForEachFrame(*SelectFrames(request, 200, [](const char*) -> const char* { return nullptr; }, error),
                 [&](int64_t k) { selected.push_back(k); });
    EXPECT_EQ(RangesText(selected), "0-2,99,140-141,150");
}

// The options as the command line takes them, for a short sequence in a folder of its own.
struct SequenceRun {
    fs::path folder;
    // The process number in the folder's name keeps test processes running side by side apart.
    // What an earlier process of the same number may have left is removed first, since old frames
    // would be skipped and not rendered.
    explicit SequenceRun(const std::string& name)
        : folder(fs::temp_directory_path() / ("mirokan-sequence-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~SequenceRun() { fs::remove_all(folder); }

    std::string Frame(int k) const {
        char name[32];
        std::snprintf(name, sizeof name, "f-%03d.png", k);
        return (folder / name).string();
    }
    BatchOptions Options(std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments = {(folder / "f-%03d.png").string(), "--size", "48x32", "--zoom-to",
                                              "-0.7454296,0.113,1e-4", "--frames", "6", "--iterations-to", "2048",
                                              "--progress-log", (folder / "log").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ParsedBatch parsed = ParseBatchArguments(arguments);
        EXPECT_TRUE(parsed.options) << parsed.error;
        return *parsed.options;
    }
    int Run(const BatchOptions& options, std::string* out = nullptr) const {
        std::ostringstream o, err;
        const int status = RunSequence(options, o, err, false, [](const char*) -> const char* { return nullptr; });
        EXPECT_EQ(err.str(), "");
        if (out) *out = o.str();
        return status;
    }
    // The frames the log says were rendered, in increasing order (the log's is the order they
    // end in), and the log emptied.
    std::vector<int64_t> Rendered() const {
        std::ifstream in(folder / "log");
        std::vector<int64_t> frames;
        std::string word;
        long long k;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            fields >> word >> k;
            frames.push_back(k);
        }
        fs::remove(folder / "log");
        std::sort(frames.begin(), frames.end());
        return frames;
    }
};

// A file that cannot be opened gives an empty string, so a missing frame shows up as a difference
// from the expected bytes.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are written out
    // before the next run reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(SequenceResume, OnlyWholeFramesOfThisSequenceAreSkipped) {
    SequenceRun run("resume");
    const BatchOptions options = run.Options();
    ASSERT_EQ(run.Run(options), 0);
    EXPECT_EQ(run.Rendered(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    std::vector<std::string> original;
    // Kept as the source of the damaged copies and as the yardstick for the frames rendered anew
    // at the end.
    for (int k = 0; k < 6; ++k) original.push_back(Bytes(run.Frame(k)));
    ASSERT_EQ(run.Run(options), 0);
    EXPECT_EQ(run.Rendered(), std::vector<int64_t>{}) << "a finished sequence is rendered again";

    // Frame 1: a flipped bit in the pixels, which only the CRC tells. Frame 2: cut short.
    // Frame 3: a byte after the end. Frame 4: frame 4 of another sequence (one frame more).
    // Frame 5: another frame of this sequence. Frame 0: this frame's view at other settings.
    std::string damaged = original[1];
    // The type name takes 4 bytes, so this is the seventh byte of the chunk's data. One bit
    // changes while every length and chunk name stays as it was.
    damaged[damaged.find("IDAT") + 10] ^= 0x10;
    Write(run.Frame(1), damaged);
    // Five bytes less leaves the closing chunk, which is 12 bytes long, incomplete.
    Write(run.Frame(2), original[2].substr(0, original[2].size() - 5));
    Write(run.Frame(3), original[3] + "x");
    {
        SequenceRun other("other");
        BatchOptions longer = other.Options({"--frame-range", "4"});
        // With seven frames in place of six, frame 4 lies at 4/6 of the zoom and not at 4/5. The
        // file has the same name and is whole, but belongs to another sequence.
        longer.sequence.frames = 7;
        ASSERT_EQ(other.Run(longer), 0);
        fs::copy_file(other.Frame(4), run.Frame(4), fs::copy_options::overwrite_existing);
    }
    Write(run.Frame(5), original[4]);
    BatchOptions eight = run.Options({"--frame-range", "0", "--pattern", "8"});
    ASSERT_EQ(run.Run(eight), 0);  // another sequence: frame 0 is not the same file
    // The frames damaged above lie outside this run's range and are left alone, so the log names
    // frame 0 only.
    EXPECT_EQ(run.Rendered(), std::vector<int64_t>{0});
    EXPECT_NE(Bytes(run.Frame(0)), original[0]);

    std::string missing;
    ASSERT_EQ(run.Run(run.Options({"--list-missing"}), &missing), 0);
    // Damaged and foreign files count as missing here although all six exist.
    EXPECT_EQ(missing, "0-5\n");
    EXPECT_FALSE(fs::exists(run.folder / "log")) << "--list-missing rendered";
    // Stale means that a file is there but cannot be taken for this frame. The string from the
    // listing is reused to receive the plan's error text.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(CheckFrameFile(*PlanSequence(options, missing), k), FrameFileState::Stale) << k;

    ASSERT_EQ(run.Run(options), 0);
    EXPECT_EQ(run.Rendered(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    // Rendering again gives the same bytes as before, so a sequence completed in several runs does
    // not differ from one made in a single run.
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Bytes(run.Frame(k)), original[k]) << k;
    ASSERT_EQ(run.Run(run.Options({"--list-missing"}), &missing), 0);
    EXPECT_EQ(missing, "");

    // A frame of another size (the same view record: --size changes only the pixels) and one
    // missing.
    fs::remove(run.Frame(2));
    BatchOptions wider = options;
    wider.target.width = 96;
    wider.target.file = run.Frame(1);
    std::string error;
    const auto plan = PlanSequence(options, error);
    ASSERT_TRUE(plan) << error;
    std::ostringstream err;
    SequenceFrame frame = FrameOf(*plan, 1);
    // Writes frame 1 at twice the width but with the correct view and the correct sequence record.
    // Its size in pixels is then the one thing by which the check can tell that it is not this
    // frame.
    ASSERT_EQ(RenderViewToFile(frame.view, frame.settings, wider.target, err, false,
                               {{kSequenceRecordKey, SequenceRecordText(*plan, 1)}}), 0);
    ASSERT_EQ(run.Run(run.Options({"--list-missing"}), &missing), 0);
    // Frame 1 has the wrong size and frame 2 was deleted; as neighbours they are listed as one
    // range.
    EXPECT_EQ(missing, "1-2\n");
}

// --list-missing with the options of a run that renders one share (the job array's line,
// --frame-range env outside any job, or one of GNU parallel's @K/M) lists what is still to do
// of the whole sequence: the frame range is taken, checked and ignored.
TEST(SequenceResume, ListMissingIgnoresTheFrameRange) {
    SequenceRun run("missing-range");
    ASSERT_EQ(run.Run(run.Options({"--frame-range", "1-2"})), 0);
    const std::vector<std::vector<std::string>> ranges = {
        {},
        {"--frame-range", "env", "--interleave"},
        {"--frame-range", "env", "--shares", "3"},
        {"--frame-range", "@0/3", "--interleave"},
        {"--frame-range", "@2/3"},
        {"--frame-range", "3-4"},
        {"--frame-range", "1-2"},
    };
    for (std::vector<std::string> options : ranges) {
        const std::string range = options.empty() ? "none" : options[1];
        options.push_back("--list-missing");
        std::string missing;
        EXPECT_EQ(run.Run(run.Options(options), &missing), 0) << range;
        EXPECT_EQ(missing, "0,3-5\n") << range;
    }
    EXPECT_EQ(run.Rendered(), (std::vector<int64_t>{1, 2})) << "--list-missing rendered";
}

TEST(SequenceResume, FramesEqualSingleRendersAndCarryTheirPlace) {
    SequenceRun run("single");
    ASSERT_EQ(run.Run(run.Options({"--frame-range", "5"})), 0);
    // The last frame is the end view at the end's limit, as one picture of it would be.
    const ParsedBatch single = ParseBatchArguments({(run.folder / "end.png").string(), "--size", "48x32", "--view",
                                                    "-0.7454296,0.113,1e-4", "--iterations", "2048"});
    ASSERT_TRUE(single.options);
    std::ostringstream err;
    ASSERT_EQ(RunBatchRender(*single.options, err, false), 0);
    const std::string end = Bytes((run.folder / "end.png").string());
    const std::string frame = Bytes(run.Frame(5));
    // The same bytes but for the frame's own chunk, which follows the view's.
    std::string why;
    const auto record = ReadPngText(run.Frame(5), kSequenceRecordKey, why);
    ASSERT_TRUE(record) << why;
    // The record's first line is skipped; the lines after it must give the frame's number and the
    // number of frames in the sequence.
    EXPECT_EQ(record->substr(record->find('\n')), "\nframe 5\nframes 6\n");
    // A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC. The key opens the
    // data, so the chunk starts 8 bytes before it.
    const size_t chunk = frame.find(kSequenceRecordKey) - 8;  // its length and type first
    // The 12 bytes are the length, type and CRC; the data are the key, one zero byte and the text.
    const size_t length = 12 + std::strlen(kSequenceRecordKey) + 1 + record->size();
    // Joining what lies before and after the chunk has to give the single render byte for byte.
    // The chunk's CRC goes with it, and no other chunk depends on it being there.
    EXPECT_EQ(frame.substr(0, chunk) + frame.substr(chunk + length), end);
}

// In deep zoom a frame past what 80 bits resolve is the deep picture of its deep view, which
// its file keeps every digit of; a finished deep sequence is skipped, and its last frame is the
// deep render of the end view.
TEST(SequenceResume, DeepFramesAreDeepRendersOfTheirViews) {
    SequenceRun run("deep");
    // The top edge is so close to 1 that 80 bits would round it to 1 exactly, and the window is
    // 1e-30 wide. Any step through 80 bits would therefore lose this view.
    const std::string end = "-0.0000000000000000000000000000005,0.9999999999999999999999999999996,1e-30";
    // Turns the name of frame 0 back into a pattern: the last seven characters are 000.png, and
    // the three digits among them become %03d.
    const ParsedBatch parsed = ParseBatchArguments({run.Frame(0).replace(run.Frame(0).size() - 7, 3, "%03d"), "--size",
                                                    "48x32", "--deep", "--zoom-to", end, "--frames", "3",
                                                    "--iterations-to", "3000", "--view", "-0.5,0.5,1",
                                                    "--progress-log", (run.folder / "log").string()});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const BatchOptions& options = *parsed.options;
    ASSERT_EQ(run.Run(options), 0);
    EXPECT_EQ(run.Rendered(), (std::vector<int64_t>{0, 1, 2}));
    std::string why;
    const auto record = ReadPngText(run.Frame(2), kViewRecordKey, why);
    ASSERT_TRUE(record) << why;
    // The file itself must say that it is a deep picture, and in the first line of its view
    // record.
    EXPECT_EQ(record->rfind("deep yes\n", 0), 0u) << *record;
    ASSERT_EQ(run.Run(options), 0);
    EXPECT_EQ(run.Rendered(), std::vector<int64_t>{}) << "a finished deep sequence is rendered again";

    const ParsedBatch single = ParseBatchArguments({(run.folder / "end.png").string(), "--size", "48x32", "--deep",
                                                    "--view", end, "--iterations", "3000"});
    ASSERT_TRUE(single.options) << single.error;
    std::ostringstream err;
    ASSERT_EQ(RunBatchRender(*single.options, err, false), 0) << err.str();
    const std::string alone = Bytes((run.folder / "end.png").string());
    const std::string frame = Bytes(run.Frame(2));
    const auto place = ReadPngText(run.Frame(2), kSequenceRecordKey, why);
    ASSERT_TRUE(place) << why;
    // The sequence record is cut out as in the test above, since it is the one chunk a single
    // render does not have.
    const size_t chunk = frame.find(kSequenceRecordKey) - 8;
    const size_t length = 12 + std::strlen(kSequenceRecordKey) + 1 + place->size();
    // The last frame equals the single deep render of the end view, so neither the path nor the
    // start view leaves a trace in it.
    EXPECT_EQ(frame.substr(0, chunk) + frame.substr(chunk + length), alone);
}

// Frames at the deep limit's edge (the largest numbers and the deepest width: records of more
// than 1 MiB) are whole frames of the sequence on the next run: none is rendered again or listed.
TEST(SequenceResume, FramesAtTheDeepLimitsEdgeAreKept) {
    SequenceRun run("edge");
    const std::string largest = "9.9006562292958982506e301029";
    const std::string place = largest + ",-" + largest + ",";
    const ParsedBatch parsed = ParseBatchArguments({(run.folder / "f-%03d.png").string(), "--size", "8x6", "--deep",
                                                    "--view", place + "1e-301000", "--zoom-to",
                                                    place + "1.0100340591980302248e-301030", "--frames", "2",
                                                    "--iterations", "1", "--progress-log", (run.folder / "log").string()});
    ASSERT_TRUE(parsed.options) << parsed.error;
    ASSERT_EQ(run.Run(*parsed.options), 0);
    EXPECT_EQ(run.Rendered(), (std::vector<int64_t>{0, 1}));
    EXPECT_GT(fs::file_size(run.Frame(1)), uint64_t{1024 * 1024});
    ASSERT_EQ(run.Run(*parsed.options), 0);
    EXPECT_EQ(run.Rendered(), std::vector<int64_t>{}) << "frames at the limit are rendered again";
    BatchOptions listing = *parsed.options;
    listing.sequence.listMissing = true;
    std::string missing;
    ASSERT_EQ(run.Run(listing, &missing), 0);
    EXPECT_EQ(missing, "");
}

// Deep frames in flight hold their references within half the machine's memory, one frame
// at least (a sequence runs on a machine too small for two), four at most; a machine whose
// memory is not known runs one.
TEST(SequenceResume, DeepFramesInFlightAreBoundedByTheMachinesMemory) {
    constexpr size_t kGiB = size_t{1} << 30;
    const size_t highest = DeepReferenceBytes(DeltaKind::Double, kDeepMostIterations);
    ASSERT_GT(highest, kGiB / 2);
    ASSERT_LT(highest, kGiB);
    const struct {
        const char* name;
        size_t machine, reference, frames;
    } cases[] = {
        {.name = "plenty: four", .machine = 64 * kGiB, .reference = highest, .frames = 4},
        {.name = "half holds two", .machine = 4 * highest + 1, .reference = highest, .frames = 2},
        {.name = "half holds just three", .machine = 6 * highest, .reference = highest, .frames = 3},
        {.name = "half holds one", .machine = 2 * kGiB, .reference = highest, .frames = 1},
        {.name = "too small for one: one", .machine = kGiB / 4, .reference = highest, .frames = 1},
        {.name = "small references", .machine = 2 * kGiB, .reference = 1 << 20, .frames = 4},
        {.name = "memory not known", .machine = 0, .reference = highest, .frames = 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t frames = DeepFramesInFlight(c.machine, c.reference);
        EXPECT_EQ(frames, c.frames);
        if (frames > 1) {
            EXPECT_LE(frames * c.reference, c.machine / 2);
        }
    }
}

// Frames rendered several at once, on one thread, three and all of them, are byte for byte the
// frames rendered alone, each once; shallow frames and deep ones (past what 80 bits resolve,
// each with a reference of its own), at limits that grow along the zoom.
TEST(SequenceResume, FramesInFlightAreTheFramesRenderedAlone) {
    const struct {
        const char* name;
        std::vector<std::string> zoom;
    } cases[] = {
        {"shallow", {"--zoom-to", "-0.7454296,0.113,1e-4", "--frames", "9", "--iterations-to", "2048"}},
        {"deep", {"--deep", "--view", "-0.5,0.5,1", "--zoom-to",
                  "-0.0000000000000000000000000000005,0.9999999999999999999999999999996,1e-30", "--frames", "9",
                  "--iterations-to", "3000"}},
    };
    for (const auto& c : cases) {
        SequenceRun run(std::string("in-flight-") + c.name);
        const auto options = [&](std::vector<std::string> extra) {
            const std::string log = (run.folder / "log").string();
            std::vector<std::string> arguments = {run.Frame(0).replace(run.Frame(0).size() - 7, 3, "%03d"), "--size",
                                                  "48x32", "--progress-log", log};
            arguments.insert(arguments.end(), c.zoom.begin(), c.zoom.end());
            arguments.insert(arguments.end(), extra.begin(), extra.end());
            const ParsedBatch parsed = ParseBatchArguments(arguments);
            EXPECT_TRUE(parsed.options) << parsed.error;
            return *parsed.options;
        };
        std::vector<std::string> alone;
        for (int k = 0; k < 9; ++k) {
            ASSERT_EQ(run.Run(options({"--frame-range", std::to_string(k), "--threads", "1"})), 0) << c.name;
            alone.push_back(Bytes(run.Frame(k)));
            fs::remove(run.Frame(k));
        }
        run.Rendered();
        for (const unsigned threads : {1u, 3u, AvailableThreads()}) {
            ASSERT_EQ(run.Run(options({"--threads", std::to_string(threads)})), 0) << c.name << " " << threads;
            EXPECT_EQ(run.Rendered(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << c.name << " " << threads;
            for (int k = 0; k < 9; ++k) {
                EXPECT_EQ(Bytes(run.Frame(k)), alone[static_cast<size_t>(k)]) << c.name << " frame " << k << " on "
                                                                              << threads << " threads";
                fs::remove(run.Frame(k));
            }
        }
    }
}

TEST(SequenceResume, ProgressOnATerminal) {
    SequenceRun run("progress");
    const auto none = [](const char*) -> const char* { return nullptr; };
    std::ostringstream out, err;
    ASSERT_EQ(RunSequence(run.Options({"--frame-range", "0-1"}), out, err, true, none), 0);
    EXPECT_EQ(err.str().substr(0, err.str().find(", ", err.str().find("to do"))),
              "\rframes: 1 done, 0 skipped, 1 to do");
    EXPECT_NE(err.str().find("\rframes: 2 done, 0 skipped, 0 to do, 0:00:00 left \n"), std::string::npos) << err.str();
    err.str("");
    // On one thread the frames end in the order they are taken: the lines are those of that order.
    ASSERT_EQ(RunSequence(run.Options({"--frame-range", "0-2", "--threads", "1"}), out, err, true, none), 0);
    EXPECT_EQ(err.str(), "\rframes: 0 done, 1 skipped, 2 to do, -:--:-- left "
                         "\rframes: 0 done, 2 skipped, 1 to do, -:--:-- left "
                         "\rframes: 1 done, 2 skipped, 0 to do, 0:00:00 left \n");
    EXPECT_EQ(out.str(), "");
}

TEST(SequenceResume, DeadWritersLeftoversAreRemovedAndLiveOnesKept) {
    SequenceRun run("leftovers");
    const std::string prefix = (run.folder / ".f-00").string();
    // A partial file is named after its target: a dot, the final name, the marker and six more
    // characters. From this name a run works out whose leftover it is.
    const std::string dead = prefix + "1.png.mirokan-partial-abc123";
    const std::string live = prefix + "2.png.mirokan-partial-abc123";
    const std::string other = prefix + "4.png.mirokan-partial-abc123";  // not a frame of this run's
    const std::string unrelated = (run.folder / ".g.png.mirokan-partial-abc123").string();
    for (const std::string& path : {dead, live, other, unrelated}) Write(path, "partial");
    const int holder = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The lock belongs to this opening of the file, not to the process. The run below opens the
    // file itself and meets the lock as if another process held it.
    ASSERT_EQ(flock(holder, LOCK_EX), 0);  // a live writer's
    // The range covers the leftovers of frames 1 and 2. Frame 4 belongs to the sequence but not to
    // this run, and .g.png does not fit the pattern; both files stay, though nobody has locked
    // them.
    ASSERT_EQ(run.Run(run.Options({"--frame-range", "0-3"})), 0);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(unrelated));
    close(holder);  // the writer ends: its leftover is dead now
    // Closing the descriptor released the lock. The leftover goes now, although frame 2 itself was
    // finished by the run before and need not be rendered.
    ASSERT_EQ(run.Run(run.Options({"--frame-range", "2"})), 0);
    EXPECT_FALSE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}

TEST(SequenceResume, TheWriterHoldsItsPartialFileLocked) {
    SequenceRun run("lock");
    const std::string target = (run.folder / "pic.png").string();
    OutputFile file(target);
    // The file is written but not yet committed, so the data are still under the partial name when
    // the folder is searched below.
    file.Write(reinterpret_cast<const uint8_t*>("x"), 1);
    std::vector<std::string> partials;
    for (const auto& entry : fs::directory_iterator(run.folder)) {
        // The end of a partial name is not known in advance, so the file is found by the target
        // its name stands for.
        if (PartialFileTarget(entry.path().filename().string()) == "pic.png") partials.push_back(entry.path().string());
    }
    ASSERT_EQ(partials.size(), 1u);
    const int other = open(partials[0].c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // LOCK_NB makes the attempt return at once. A plain LOCK_EX would wait for the writer, which
    // is this same thread, and the test would hang.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the partial file is not locked while it is written";
    close(other);
    const int folder = open(run.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(RemoveDeadPartialFile(folder, fs::path(partials[0]).filename().string()), PartialFileState::Live);
    close(folder);
    // Gives the file its final name, so the target must exist from here on.
    file.Commit();
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(PartialFileTarget(".a.png.mirokan-partial-Zz0123"), "a.png");
    // In order: no marker, nothing after the marker, no target name before it, and no leading dot.
    for (const char* name : {"a.png", ".a.png.mirokan-partial-", ".mirokan-partial-abcdef", "a.png.mirokan-partial-abcdef"}) {
        EXPECT_EQ(PartialFileTarget(name), std::nullopt) << name;
    }
}

// A run that starts while another writes takes away the partial files it finds unlocked: the
// writer must hold its lock until the file has its final name, or the last moment of every
// commit is a chance for it to lose its file.
TEST(SequenceResume, AWriterKeepsItsFileWhileOthersClearLeftovers) {
    SequenceRun run("commit");
    const int folder = open(run.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::atomic<bool> writing{true};
    std::thread clearer([&] {
        // Clears without a pause, so that its attempts fall at all stages of the writer's work.
        // The flag is atomic because the writing thread changes it while this one reads it.
        while (writing.load()) {
            for (const auto& entry : fs::directory_iterator(run.folder)) {
                const std::string name = entry.path().filename().string();
                if (PartialFileTarget(name)) RemoveDeadPartialFile(folder, name);
            }
        }
    });
    int lost = 0;
    for (int k = 0; k < 1000; ++k) {
        // A lost file is counted and not allowed to end the test: an exception leaving this
        // function while the thread is still joinable would terminate the program.
        try {
            OutputFile file((run.folder / ("pic-" + std::to_string(k) + ".png")).string());
            file.Write(reinterpret_cast<const uint8_t*>("x"), 1);
            file.Commit();
        } catch (const std::exception&) {
            ++lost;
        }
    }
    // The order matters: the flag ends the loop, join waits for the last pass, and only then may
    // the descriptor the thread works with be closed.
    writing = false;
    clearer.join();
    close(folder);
    EXPECT_EQ(lost, 0) << "files lost by their writers to a run clearing leftovers";
}

TEST(SequenceResume, WholePngFiles) {
    SequenceRun run("whole");
    ASSERT_EQ(run.Run(run.Options({"--frame-range", "0"})), 0);
    const std::string good = Bytes(run.Frame(0));
    std::string why;
    EXPECT_EQ(CheckWholePng(run.Frame(0), why), (PngSize{48, 32})) << why;
    const std::string path = (run.folder / "x.png").string();
    const size_t pixels = good.find("IDAT");
    // The cuts fall at different places of the format: 8 bytes are the signature, and 12 bytes
    // from the end is where the closing chunk begins, so that copy ends cleanly between two
    // chunks.
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"empty", ""},
        {"the signature alone", good.substr(0, 8)},
        {"cut in the pixels", good.substr(0, pixels + 20)},
        {"no end chunk", good.substr(0, good.size() - 12)},
        {"a byte after the end", good + '\0'},
    };
    // Offset 16 is the first byte of the image's width: 8 bytes of signature, then 4 of length and
    // 4 of type. Two bytes from the end lies in the closing chunk's CRC, which must be checked
    // although that chunk has no data.
    for (const size_t at : {size_t{16}, pixels + 30, good.size() - 2}) {  // the header, the pixels, the end's CRC
        std::string flipped = good;
        flipped[at] ^= 1;
        damaged.emplace_back("a bit flipped at " + std::to_string(at), flipped);
    }
    for (const auto& [what, bytes] : damaged) {
        Write(path, bytes);
        EXPECT_EQ(CheckWholePng(path, why), std::nullopt) << what;
    }
    EXPECT_EQ(CheckWholePng((run.folder / "none.png").string(), why), std::nullopt);
    // A missing file gives no size either, but the reason names the system's error, which sets it
    // apart from a damaged file.
    EXPECT_EQ(why, "cannot be read: No such file or directory");
}

// A writer killed with SIGKILL while it writes the file: its partial file is left behind.
void KillWhileWriting(const std::string& path) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OutputFile file(path);
        file.Write(reinterpret_cast<const uint8_t*>("partial"), 7);
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

std::vector<std::string> PartialFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (PartialFileTarget(entry.path().filename().string())) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A frame's name too long to be kept whole in its partial file's name (over 231 bytes) is cut
// there, and the hash of the whole name follows: a leftover is known by that, not by the
// start it shares with every other frame and with other files. Three kills, then a run: no
// leftover of its frames is left, and those of another file and of a frame not in the run stay.
TEST(SequenceResume, LeftoversOfLongFrameNamesAreRemovedToo) {
    SequenceRun run("long");
    const std::string start(230, 'a');
    BatchOptions options = run.Options({"--frame-range", "0-2"});
    options.target.file = (run.folder / (start + "-%03d.png")).string();
    const auto frame = [&](int k) { return (run.folder / (start + "-00" + std::to_string(k) + ".png")).string(); };
    for (const int k : {0, 1, 1}) KillWhileWriting(frame(k));
    KillWhileWriting((run.folder / (start + "-notes.png")).string());
    KillWhileWriting(frame(4));
    const std::vector<std::string> before = PartialFiles(run.folder);
    ASSERT_EQ(before.size(), 5u);
    for (const std::string& name : before) {
        EXPECT_LE(name.size(), size_t{NAME_MAX});
        EXPECT_EQ(CutNameStart(name), start.substr(0, 214)) << name;
    }
    ASSERT_EQ(run.Run(options), 0);
    std::vector<std::string> kept;
    for (const std::string& name : PartialFiles(run.folder)) {
        EXPECT_TRUE(IsPartialFileOf(name, frame(4)) || IsPartialFileOf(name, start + "-notes.png")) << name;
        EXPECT_FALSE(IsPartialFileOf(name, frame(0)) || IsPartialFileOf(name, frame(1))) << name;
        kept.push_back(name);
    }
    EXPECT_EQ(kept.size(), 2u) << "leftovers of the run's frames are left, or others removed";
    // Names that fit keep their partial names as ever.
    EXPECT_TRUE(IsPartialFileOf(".f-001.png.mirokan-partial-Zz0123", "dir/f-001.png"));
    EXPECT_FALSE(IsPartialFileOf(".f-001.png.mirokan-partial-Zz0123", "f-002.png"));
    EXPECT_EQ(CutNameStart(".f-001.png.mirokan-partial-Zz0123"), std::nullopt);
}

// A run as the command line makes it, with what it says on the error stream.
struct RunResult {
    int status;
    std::string out, err;
};
RunResult RunWithErrors(const BatchOptions& options) {
    std::ostringstream out, err;
    const int status = RunSequence(options, out, err, false, [](const char*) -> const char* { return nullptr; });
    return {status, out.str(), err.str()};
}

bool IsKind(const std::string& path, fs::file_type kind) { return fs::symlink_status(path).type() == kind; }

// In a folder that others share, anything may be under a frame's name. A frame's name is a
// regular file or nothing: whatever else is there is left as it is (a link is not written
// through, a FIFO not opened), told by its name, and counted as a frame not written; the
// other frames are rendered all the same, and one line at the end lists the frames not
// written as ranges.
TEST(SequenceSharedFolder, NamesThatAreNotRegularFilesAreLeftAlone) {
    SequenceRun run("shared");
    const std::string unrelated = (run.folder / "notes.txt").string();
    Write(unrelated, "someone's notes");
    const std::string nowhere = (run.folder / "nowhere").string();
    struct Planted {
        int frame;
        const char* kind;  // as the message says it
        fs::file_type type;
        std::function<void(const std::string&)> plant;
    };
    const Planted planted[] = {
        {.frame = 1, .kind = "a symbolic link", .type = fs::file_type::symlink,
         .plant = [&](const std::string& name) { fs::create_symlink(unrelated, name); }},
        {.frame = 3, .kind = "a symbolic link", .type = fs::file_type::symlink,
         .plant = [&](const std::string& name) { fs::create_symlink(nowhere, name); }},
        {.frame = 4, .kind = "a symbolic link", .type = fs::file_type::symlink,
         .plant = [](const std::string& name) { fs::create_symlink("/dev/null", name); }},
        {.frame = 5, .kind = "a FIFO", .type = fs::file_type::fifo,
         .plant = [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
        {.frame = 6, .kind = "a folder", .type = fs::file_type::directory,
         .plant = [](const std::string& name) { fs::create_directory(name); }},
    };
    for (const Planted& p : planted) p.plant(run.Frame(p.frame));
    BatchOptions options = run.Options();
    options.sequence.frames = 9;
    const RunResult result = RunWithErrors(options);
    EXPECT_EQ(result.status, 1);
    std::string told;
    for (const Planted& p : planted) told += "mirokan: " + run.Frame(p.frame) + " is " + p.kind + ", not a frame: left alone\n";
    EXPECT_EQ(result.err, told + "mirokan: 5 frames were not written: 1,3-6\n");
    EXPECT_EQ(run.Rendered(), (std::vector<int64_t>{0, 2, 7, 8})) << "the frames after the first failure are not tried";
    for (const Planted& p : planted) EXPECT_TRUE(IsKind(run.Frame(p.frame), p.type)) << p.frame << " is not left alone";
    EXPECT_EQ(Bytes(unrelated), "someone's notes") << "a frame was written through a link";
    EXPECT_FALSE(fs::exists(nowhere)) << "a frame was written where a dangling link points";
    // Each run says so again, and the list of what is to do names them.
    std::string missing;
    options.sequence.listMissing = true;
    ASSERT_EQ(run.Run(options, &missing), 0);
    EXPECT_EQ(missing, "1,3-6\n");
}

// Without the frames' folder no frame can be written: the run says so once, not once a frame.
TEST(SequenceSharedFolder, AFolderThatIsNotThereIsToldOnce) {
    SequenceRun run("no-folder");
    BatchOptions options = run.Options({"--frame-range", "0-3"});
    options.sequence.progressLog.reset();
    const std::string folder = (run.folder / "zoom").string();
    options.target.file = folder + "/f-%03d.png";
    RunResult result = RunWithErrors(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "mirokan: cannot write the frames into " + folder + "/: No such file or directory\n");
    Write(folder, "a file");
    result = RunWithErrors(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "mirokan: cannot write the frames into " + folder + "/: Not a directory\n");
}

// The same target, written by a single render, by the rule every file is written by: through
// a link, into a FIFO or device; under a sequence frame's rule, none of them.
TEST(SequenceSharedFolder, OnlyFramesRefuseWhatIsNotARegularFile) {
    SequenceRun run("rule");
    const std::string file = (run.folder / "file").string(), link = (run.folder / "link.png").string();
    Write(file, "old");
    fs::create_symlink(file, link);
    bool refused = false;
    try {
        OutputFile strict(link, TargetRule::RegularFileOnly);
    } catch (const EFCreateError& e) {
        refused = e.Cause == ELOOP;
    }
    EXPECT_TRUE(refused) << "a frame's file was opened through a link";
    OutputFile through(link);
    through.Write(reinterpret_cast<const uint8_t*>("new"), 3);
    through.Commit();
    EXPECT_EQ(Bytes(file), "new");
    EXPECT_TRUE(IsKind(link, fs::file_type::symlink));
    const std::string fifo = (run.folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    refused = false;
    try {
        OutputFile strict(fifo, TargetRule::RegularFileOnly);
    } catch (const EFCreateError&) {
        refused = true;
    }
    EXPECT_TRUE(refused) << "a frame's file was a FIFO";
}

// The progress log is a regular file or a terminal. Anything else is refused at once, without
// waiting for a FIFO's reader, and before any frame is rendered.
TEST(SequenceSharedFolder, AProgressLogThatKeepsNoLinesIsRefused) {
    SequenceRun run("log");
    const std::string fifo = (run.folder / "fifo").string(), readFifo = (run.folder / "read-fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(readFifo.c_str(), 0600), 0);
    const int reader = open(readFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // one that reads it
    ASSERT_GE(reader, 0);
    fs::create_directory(run.folder / "folder");
    for (const std::string& log : {fifo, readFifo, std::string("/dev/null"), std::string("/dev/full"),
                                   (run.folder / "folder").string()}) {
        BatchOptions options = run.Options({"--frame-range", "0"});
        options.sequence.progressLog = log;
        const RunResult result = RunWithErrors(options);
        EXPECT_EQ(result.status, 1) << log;
        EXPECT_EQ(result.err, "mirokan: --progress-log " + log + " is not a regular file or a terminal\n");
        EXPECT_FALSE(fs::exists(run.Frame(0))) << log << ": a frame was rendered";
    }
    close(reader);
}

// --list-missing reads the folder once: what it costs is the frames there, not the frames
// asked about. Of 10^8 frames, two done: the missing ones are told as the ranges between them
// (as one per frame, a run of 10^8 would look at 10^8 names and keep them all).
TEST(SequenceSharedFolder, ListingMissingFramesCostsWhatTheFolderHolds) {
    SequenceRun run("list");
    const auto options = [&](std::vector<std::string> extra) {
        BatchOptions o = run.Options(std::move(extra));
        o.sequence.frames = 100000000;
        o.sequence.progressLog.reset();
        return o;
    };
    BatchOptions render = options({"--frame-range", "3"});
    ASSERT_EQ(run.Run(render), 0);
    render.sequence.selection.range->list = {{50000000, 50000000}};
    ASSERT_EQ(run.Run(render), 0);
    // In a process of its own, under a memory limit far below what a list of every frame
    // takes (800 MB); the sanitizers' shadow memory does not fit one, so they run it unlimited.
    const BatchOptions list = options({"--list-missing"});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit memory{size_t{256} << 20, size_t{256} << 20};
        if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(3);
#endif
        std::ostringstream out, err;
        try {
            const int status = RunSequence(list, out, err, false, [](const char*) -> const char* { return nullptr; });
            _exit(status == 0 && out.str() == "0-2,4-49999999,50000001-99999999\n" && err.str().empty() ? 0 : 1);
        } catch (const std::bad_alloc&) {
            _exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "10^8 frames, two done: not the ranges between them, or out of memory (2)";
    std::string missing;
    // A share of interleaved frames: each frame a range of its own.
    // (The command line lists the whole sequence whatever the range; a run lists its selection.)
    BatchOptions interleaved = options({"--frame-range", "@3/10000000", "--interleave"});
    interleaved.sequence.listMissing = true;
    ASSERT_EQ(run.Run(interleaved, &missing), 0);
    std::string expected;
    for (int64_t k = 3 + 10000000; k < 100000000; k += 10000000) expected += std::to_string(k) + ",";
    EXPECT_EQ(missing, expected.substr(0, expected.size() - 1) + "\n");
    // A list in any order, as given.
    BatchOptions unordered = options({"--frame-range", "0"});
    unordered.sequence.selection.range->list = {{50000000, 50000002}, {0, 4}};
    unordered.sequence.listMissing = true;
    ASSERT_EQ(run.Run(unordered, &missing), 0);
    EXPECT_EQ(missing, "50000001-50000002,0-2,4\n");
}

TEST(SequenceOptions, RefusedClearly) {
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // Each line breaks one rule of the parser. Some messages are given only in part, since the
    // comparison below is a prefix test.
    const Case cases[] = {
        {{"f-%03d.png", "--frames", "5"}, "--frames goes with --zoom-to VIEW, the view the sequence zooms to"},
        {{"f-%03d.png", "--zoom-to", "0,0,1"}, "--zoom-to goes with --frames N, the number of frames of the sequence"},
        {{"f.png", "--frame-range", "0-1"}, "--frame-range goes with --zoom-to and --frames, which render a sequence"},
        {{"f.png", "--list-missing"}, "--list-missing goes with --zoom-to and --frames, which render a sequence"},
        {{"f-%03d.bmp", "--zoom-to", "0,0,1", "--frames", "5"}, "a sequence is rendered as PNG frames: FILE ends in .png, not f-%03d.bmp"},
        {{"f.png", "--zoom-to", "0,0,1", "--frames", "5"}, "a sequence wants one frame number in the file name"},
        {{"f-%03d.png", "--zoom-to", "0,0", "--frames", "5"}, "--zoom-to wants LEFT,TOP,WIDTH, as --view does"},
        {{"f-%03d.png", "--zoom-to", "0,0,1", "--frames", "0"}, "--frames wants a number of frames from 1 to 100000000"},
        {{"f-%03d.png", "--zoom-to", "0,0,1", "--frames", "5", "--frame-range", "0-5"}, "--frame-range 0-5 is beyond the 5 frames (0-4)"},
        {{"f-%03d.png", "--zoom-to", "0,0,1", "--frames", "5", "--interleave"}, "--interleave goes with --frame-range @K/M or env"},
        {{"f-%03d.png", "--zoom-to", "0,0,1", "--frames", "5", "--frame-range", "1-2", "--interleave"}, "--interleave goes with"},
        {{"f-%03d.png", "--zoom-to", "0,0,1", "--frames", "5", "--frame-range", "@0/2", "--shares", "2"}, "--shares goes with --frame-range env"},
        {{"f-%03d.png", "--zoom-to", "0,0,1", "--frames", "5", "--iterations-to", "1000"}, "--iterations-to wants one of 256, 512, 1024, ..., 131072"},
        {{"f-%03d.png", "--zoom-to", "0,0,1", "--frames", "5", "--shares", "0", "--frame-range", "env"}, "--shares wants a number of shares from 1"},
    };
    for (const Case& c : cases) {
        const ParsedBatch parsed = ParseBatchArguments(c.arguments);
        EXPECT_FALSE(parsed.options) << c.arguments[0];
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << parsed.error;
    }
    // The window takes none of them.
    EXPECT_EQ(ParseCommandLine({"--frames", "3"}).error, "--frames goes with --render, which draws a picture into a file without the window");
    // The accepted counterpart: the options refused above in wrong company are valid together.
    // --shares and --interleave go with the range env, and 1024 is one of the permitted limits.
    const ParsedBatch good = ParseBatchArguments({"d/f-%03d.png", "--zoom-to", "0,0,1", "--frames", "5", "--frame-range", "env",
                                                  "--shares", "3", "--interleave", "--iterations-to", "1024"});
    ASSERT_TRUE(good.options) << good.error;
    EXPECT_EQ(good.options->sequence.frames, 5);
    EXPECT_EQ(good.options->sequence.iterationsTo, 1024);
    EXPECT_TRUE(good.options->sequence.selection.interleave);
}

TEST(SequenceOptions, UnusableViewsAreRefusedBeforeAnyFrame) {
    SequenceRun run("views");
    for (const auto& [view, message] : std::vector<std::pair<std::string, std::string>>{
             {"0,0,x", "mirokan: --zoom-to: 'x' is not a number.\n"},
             {"0,0,-1", "mirokan: --zoom-to: a zoom wants views of a finite, positive width.\n"},
             {"0,0,0", "mirokan: --zoom-to: a zoom wants views of a finite, positive width.\n"},
             {"1e4932,0,1e4932", "mirokan: --zoom-to: a zoom wants views of a finite, positive width.\n"}}) {
        // The run's ordinary options are kept, with the log in its folder; only the sequence part
        // is replaced by one with the unusable end view. The command line accepts these views, so
        // the refusal has to come from RunSequence.
        BatchOptions options = run.Options();
        const ParsedBatch parsed =
            ParseBatchArguments({(run.folder / "f-%03d.png").string(), "--zoom-to", view, "--frames", "3"});
        ASSERT_TRUE(parsed.options) << parsed.error;
        options.sequence = parsed.options->sequence;
        std::ostringstream out, err;
        // The four views fail in different ways: a text that is no number, a negative width, a
        // zero width, and a right edge of 2e4932, which is beyond the largest 80-bit number and
        // becomes infinite although the left edge and the width are finite. All end with status 2.
        EXPECT_EQ(RunSequence(options, out, err, false, [](const char*) -> const char* { return nullptr; }), 2);
        EXPECT_EQ(err.str(), message);
    }
    // Not even the progress log may have been created, so the view is checked before anything is
    // written.
    EXPECT_TRUE(fs::is_empty(run.folder));
}

}  // namespace

// With --iterations-to auto every frame takes the Auto limit of its own view: the log and the
// frame's record say the limit chosen, deeper frames choose more, a finished run renders none
// again, and the frames of the same zoom at numbered limits are another sequence's.
TEST(SequenceResume, AutoFramesTakeTheirOwnLimits) {
    SequenceRun run("auto");
    const std::vector<std::string> zoom = {run.Frame(0).replace(run.Frame(0).size() - 7, 3, "%03d"), "--size",
                                           "48x32", "--deep", "--centre",
                                           "-0.743643887037158704752191506114774,0.131825904205311970493132056385139,1e-3",
                                           "--zoom-to",
                                           "-0.7436438870371587047571915061147740000000007,0.1318259042053119704903195563851389999999999,1e-20",
                                           "--frames", "3", "--progress-log", (run.folder / "log").string()};
    const auto parsed = [](std::vector<std::string> arguments, const std::vector<std::string>& more) {
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ParsedBatch options = ParseBatchArguments(arguments);
        EXPECT_TRUE(options.options) << options.error;
        return *options.options;
    };
    const BatchOptions options = parsed(zoom, {"--iterations-to", "auto"});
    ASSERT_EQ(run.Run(options), 0);
    std::ifstream log(run.folder / "log");
    // Lines come in the order the frames end ("frame K seconds S iterations N"): each by its K.
    std::vector<int32_t> limits(3, 0);
    int lines = 0;
    for (std::string line; std::getline(log, line); ++lines) {
        std::istringstream words(line);
        std::string frameWord;
        size_t k = 0;
        words >> frameWord >> k;
        ASSERT_LT(k, limits.size()) << line;
        limits[k] = std::stoi(line.substr(line.rfind(' ') + 1));
    }
    ASSERT_EQ(lines, 3);
    EXPECT_LT(limits[0], limits[2]) << "the deepest frame's pixels escape later";
    for (int k = 0; k < 3; ++k) {
        std::string why;
        const auto record = ReadPngText(run.Frame(k), kViewRecordKey, why);
        ASSERT_TRUE(record) << why;
        EXPECT_NE(record->find("\niterations " + std::to_string(limits[static_cast<size_t>(k)]) + "\n"),
                  std::string::npos)
            << *record;
    }
    run.Rendered();
    ASSERT_EQ(run.Run(options), 0);
    EXPECT_EQ(run.Rendered(), std::vector<int64_t>{}) << "a finished Auto sequence is rendered again";
    std::string missing;
    const BatchOptions numbered = parsed(zoom, {"--iterations", std::to_string(limits[0]), "--list-missing"});
    ASSERT_EQ(run.Run(numbered, &missing), 0);
    EXPECT_EQ(missing, "0-2\n");
}
