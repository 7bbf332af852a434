// The one geometry of the view for both kinds of number: on the 80-bit view it rounds exactly
// as the expressions written out in extended arithmetic do, bit for bit, on views whose
// numbers are anything but round; on the deep view it is the same geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "nav/deep_window.h"
#include "nav/band.h"
#include "nav/point_input.h"
#include "nav/zoom.h"

namespace {

// Neither size is a power of two, so dividing by kW or scaling by kH generally rounds, and a
// reordered expression can show in the last bits.
constexpr int32_t kW = 173;
constexpr int32_t kH = 111;

// The 80-bit geometry written out, each expression in the order the window has always used.
void WrittenZoomIn(ViewWindow& s) {
    // The bottom edge is derived afresh from Dot, because midY below depends on it and the stored
    // Cy2 may not match this height.
    s.Cy2 = static_cast<Extended>(kH) * s.Dot + s.Cy1;
    const Extended midX = (s.Cx2 + s.Cx1) * 0.5L;
    const Extended midY = (s.Cy2 + s.Cy1) * 0.5L;
    // Each edge moves halfway to the old centre, so edges 0 and 4 with centre 2 become 1 and 3.
    // Both midpoints must be taken before any edge changes.
    s.Cx2 = (s.Cx2 + midX) * 0.5L;
    s.Cy2 = (s.Cy2 + midY) * 0.5L;
    s.Cx1 = (midX + s.Cx1) * 0.5L;
    s.Cy1 = (midY + s.Cy1) * 0.5L;
    // Dot comes from the edges already rounded, not from halving the old Dot, which could differ
    // in the last bit.
    s.Dot = (s.Cx2 - s.Cx1) / static_cast<Extended>(kW);
}
void WrittenZoomOut(ViewWindow& s) {
    s.Cy2 = static_cast<Extended>(kH) * s.Dot + s.Cy1;
    // Half the old extent is added on each side, so 0 to 4 becomes -2 to 6 and the width doubles.
    const Extended halfW = (s.Cx2 - s.Cx1) * 0.5L;
    const Extended halfH = (s.Cy2 - s.Cy1) * 0.5L;
    s.Cx2 = s.Cx2 + halfW;
    s.Cy2 = s.Cy2 + halfH;
    s.Cx1 = s.Cx1 - halfW;
    s.Cy1 = s.Cy1 - halfH;
    s.Dot = (s.Cx2 - s.Cx1) / static_cast<Extended>(kW);
}
void WrittenZoomInAbout(ViewWindow& s, int32_t x, int32_t y) {
    // The point under pixel (x, y) stays put: moving the corner by x * half and then stepping x
    // pixels of size half gives the old Cx1 + x * Dot. Cx2 builds on the moved Cx1, so that must
    // come first.
    const Extended half = s.Dot * 0.5L;
    s.Cx1 = static_cast<Extended>(x) * half + s.Cx1;
    s.Cy1 = static_cast<Extended>(y) * half + s.Cy1;
    s.Cx2 = static_cast<Extended>(kW) * half + s.Cx1;
    s.Dot = (s.Cx2 - s.Cx1) / static_cast<Extended>(kW);
    s.Cy2 = static_cast<Extended>(kH) * s.Dot + s.Cy1;
}
void WrittenZoomOutAbout(ViewWindow& s, int32_t x, int32_t y) {
    const Extended twice = s.Dot * 2.0L;
    // Both corners need the old Dot. Pixel x then lies at Cx1 - x * Dot + x * 2 * Dot, which is
    // its old place.
    s.Cx1 = s.Cx1 - static_cast<Extended>(x) * s.Dot;
    s.Cy1 = s.Cy1 - static_cast<Extended>(y) * s.Dot;
    s.Cx2 = static_cast<Extended>(kW) * twice + s.Cx1;
    s.Dot = (s.Cx2 - s.Cx1) / static_cast<Extended>(kW);
    s.Cy2 = static_cast<Extended>(kH) * s.Dot + s.Cy1;
}
void WrittenPanDown(ViewWindow& s) {
    s.Cy2 = static_cast<Extended>(kH) * s.Dot + s.Cy1;
    const Extended halfH = (s.Cy2 - s.Cy1) * 0.5L;
    s.Cy2 = s.Cy2 + halfH;
    s.Cy1 = s.Cy1 + halfH;
    s.Dot = (s.Cx2 - s.Cx1) / static_cast<Extended>(kW);
}
void WrittenPanLeft(ViewWindow& s) {
    const Extended halfW = (s.Cx2 - s.Cx1) * 0.5L;
    s.Cx2 = s.Cx2 - halfW;
    s.Cx1 = s.Cx1 - halfW;
    s.Dot = (s.Cx2 - s.Cx1) / static_cast<Extended>(kW);
}
void WrittenResize(ViewWindow& s) {
    s.Dot = (s.Cx2 - s.Cx1) / static_cast<Extended>(kW);
    s.Cy2 = s.Cy1 + static_cast<Extended>(kH) * s.Dot;
}
void WrittenSelection(ViewWindow& s) {  // from (7, 90) to (150, 20)
    // The far edge goes first, since both edges are measured from the old Cx1; the same holds for
    // Cy2 and Cy1 below.
    s.Cx2 = static_cast<Extended>(150) * s.Dot + s.Cx1;
    s.Cx1 = static_cast<Extended>(7) * s.Dot + s.Cx1;
    // The height follows from the width and the window's proportions, not from the drag's other y,
    // 90: 143 * 111 / 173 truncates to 91, and adding the top, 20, gives 111.
    const int32_t bottom = static_cast<int32_t>(int64_t{150 - 7} * kH / kW) + 20;
    s.Cy2 = static_cast<Extended>(bottom) * s.Dot + s.Cy1;
    s.Cy1 = static_cast<Extended>(20) * s.Dot + s.Cy1;
    s.Dot = (s.Cx2 - s.Cx1) / static_cast<Extended>(kW);
}

// Only the 10 bytes that hold an 80-bit value are compared, as the padding after them in storage
// is unspecified. Unlike ==, this also tells 0 from -0.
bool SameBits(const ViewWindow& a, const ViewWindow& b) {
    for (const auto& [x, y] : {std::pair{a.Cx1, b.Cx1}, {a.Cy1, b.Cy1}, {a.Cx2, b.Cx2}, {a.Cy2, b.Cy2}, {a.Dot, b.Dot}}) {
        if (std::memcmp(&x, &y, 10) != 0) return false;
    }
    return true;
}

struct Case {
    const char* name;
    std::function<void(ViewWindow&)> geometry, written;
};

TEST(ViewGeometry, The80BitViewRoundsAsTheWrittenExpressions) {
    const Case cases[] = {
        {"zoom in", [](ViewWindow& s) { ZoomInView(s, kW, kH); }, WrittenZoomIn},
        {"zoom out", [](ViewWindow& s) { ZoomOutView(s, kW, kH); }, WrittenZoomOut},
        {"zoom in about", [](ViewWindow& s) { ZoomInAbout(s, kW, kH, 31, 77); },
         [](ViewWindow& s) { WrittenZoomInAbout(s, 31, 77); }},
        {"zoom out about", [](ViewWindow& s) { ZoomOutAbout(s, kW, kH, 150, 3); },
         [](ViewWindow& s) { WrittenZoomOutAbout(s, 150, 3); }},
        {"pan down", [](ViewWindow& s) { PanVertically(s, kW, kH, +1); }, WrittenPanDown},
        {"pan left", [](ViewWindow& s) { PanHorizontally(s, kW, -1); }, WrittenPanLeft},
        {"resize", [](ViewWindow& s) { ResizeView(s, kW, kH); }, WrittenResize},
        {"selection", [](ViewWindow& s) { ZoomToSelection(s, {7, 90}, {150, 20}, kW, kH); }, WrittenSelection},
    };
    const PointTexts starts[] = {{"-0.7454296", "0.113", "1e-5"},
                                 {"-1.768573656315270993281742915329544712934", "-0.00096429", "3.3e-13"},
                                 {"0.2501", "1.7e-3", "0.37"}};
    for (const PointTexts& start : starts) {
        ViewWindow view;
        ApplyPointInput(view, start, kW, ".");
        view.Cy2 = BottomEdge(view, kH);
        for (const Case& c : cases) {
            ViewWindow a = view, b = view;
            // Each result feeds the next step, so a rounding difference in one step can carry into
            // the later ones before the comparison.
            for (int repeat = 0; repeat < 5; ++repeat) {
                c.geometry(a);
                c.written(b);
            }
            EXPECT_TRUE(SameBits(a, b)) << c.name << " from " << start.left;
        }
    }
}

// The deep view at enough bits gives the exact results the 80-bit view gives where it is
// exact: the same geometry.
TEST(ViewGeometry, TheDeepViewIsTheSameGeometry) {
    ViewWindow shallow;
    SetDefaultView(shallow, 256);
    DeepWindow deep = DeepWindowOf(shallow);
    // The precision is raised before any geometry runs, so the deep steps have far more room than
    // the 64-bit significand of Extended.
    SetWindowPrecision(deep, 200);
    ZoomInView(shallow, 256, 128);
    geometry::ZoomInView(deep, 256, 128);
    PanHorizontally(shallow, 256, +1);
    geometry::PanHorizontally(deep, 256, +1);
    // The selection is 128 by 64, the same 2:1 shape as the window, so the derived bottom is 64 +
    // 32 = 96, just where the drag ends.
    ZoomToSelection(shallow, {64, 32}, {192, 96}, 256, 128);
    geometry::ZoomToSelection(deep, {64, 32}, {192, 96}, 256, 128);
    ZoomOutAbout(shallow, 256, 128, 64, 64);
    geometry::ZoomOutAbout(deep, 256, 128, 64, 64);
    EXPECT_TRUE(SameBits(RoundedWindow(deep), shallow));
    // In units of the starting width, the left edge moves by 1/4 (zoom), 1/4 (pan), 1/8
    // (selection) and -1/16 (zoom out), 9/16 in all. This checks the unrounded deep value, where
    // the line above could hide a difference too small for Extended.
    EXPECT_TRUE(deep.Cx1 == BigFloat(-0.3125L, 64));
}

}  // namespace
