// Zoom, pan, resize and rubber-band arithmetic, with the stored extended values exact.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "nav/band.h"
#include "nav/view_history.h"
#include "nav/zoom.h"

namespace {

ViewWindow DefaultView(int32_t width) {
    ViewWindow s;
    SetDefaultView(s, width);
    return s;
}

TEST(Zoom, InThenOutFromTheDefaultViewIsExact) {
    ViewWindow s = DefaultView(200);
    ZoomInView(s, 200, 200);
    EXPECT_EQ(s.Cx1, -1.25L);
    EXPECT_EQ(s.Cx2, 0.25L);
    EXPECT_EQ(s.Cy1, -0.75L);
    EXPECT_EQ(s.Dot, 1.5L / 200.0L);

    ZoomOutView(s, 200, 200);
    EXPECT_EQ(s.Cx1, -2.0L);
    EXPECT_EQ(s.Cx2, 1.0L);
    EXPECT_EQ(s.Cy1, -1.5L);
    EXPECT_EQ(s.Dot, 3.0L / 200.0L);
}

// On a wide picture the visible height stays height x Dot: the aspect is kept.
TEST(Zoom, KeepsTheAspectOfAPictureThatIsNotSquare) {
    ViewWindow s = DefaultView(256);  // 256 x 128: visible height 1.5
    ZoomInView(s, 256, 128);
    EXPECT_EQ(s.Cx1, -1.25L);
    EXPECT_EQ(s.Cx2, 0.25L);
    EXPECT_EQ(s.Cy1, -1.5L + 1.5L / 4.0L);
    EXPECT_EQ(s.Cy2, -1.5L + 1.5L * 0.75L);
    EXPECT_EQ(s.Dot, 1.5L / 256.0L);
}

struct PanCase {
    const char* name;
    void (*pan)(ViewWindow&);
    Extended cx1, cx2, cy1;
};

TEST(Pan, ByHalfTheView) {
    const PanCase cases[] = {
        {"right", [](ViewWindow& s) { PanHorizontally(s, 256, +1); }, -0.5L, 2.5L, -1.5L},
        {"left", [](ViewWindow& s) { PanHorizontally(s, 256, -1); }, -3.5L, -0.5L, -1.5L},
        {"up", [](ViewWindow& s) { PanVertically(s, 256, 128, -1); }, -2.0L, 1.0L, -2.25L},
        {"down", [](ViewWindow& s) { PanVertically(s, 256, 128, +1); }, -2.0L, 1.0L, -0.75L},
    };
    for (const PanCase& c : cases) {
        ViewWindow s = DefaultView(256);  // 256 x 128: visible height 1.5
        c.pan(s);
        EXPECT_EQ(s.Cx1, c.cx1) << c.name;
        EXPECT_EQ(s.Cx2, c.cx2) << c.name;
        EXPECT_EQ(s.Cy1, c.cy1) << c.name;
        EXPECT_EQ(s.Dot, 3.0L / 256.0L) << c.name;
    }
}

// A view of zero width stays of zero width whatever it is zoomed or panned by.
TEST(Zoom, ZeroWidthViewStaysZeroWidth) {
    ViewWindow s = DefaultView(200);
    s.Cx2 = s.Cx1;
    s.Dot = 0.0L;
    ZoomInView(s, 200, 200);
    ZoomOutView(s, 200, 200);
    PanHorizontally(s, 200, +1);
    PanVertically(s, 200, 200, +1);
    EXPECT_EQ(s.Dot, 0.0L);
    EXPECT_EQ(s.Cx2 - s.Cx1, 0.0L);
}

TEST(Resize, KeepsLeftTopAndRightEdges) {
    ViewWindow s = DefaultView(200);
    ResizeView(s, 300, 250);
    EXPECT_EQ(s.Dot, 3.0L / 300.0L);
    EXPECT_EQ(s.Cy2, -1.5L + 250.0L * (3.0L / 300.0L));
    ResizeView(s, 256, 256);
    EXPECT_EQ(s.Dot, 3.0L / 256.0L);
    EXPECT_EQ(s.Cy2, 1.5L);
    EXPECT_EQ(s.Cx1, -2.0L);
    EXPECT_EQ(s.Cx2, 1.0L);
    EXPECT_EQ(s.Cy1, -1.5L);
}

struct BandCase {
    PixelPoint drag, pointer;
    int32_t width, height;
    PixelPoint corner;
};

TEST(Band, AspectLockedCorner) {
    const BandCase cases[] = {
        {{64, 32}, {192, 96}, 256, 256, {128, 96}},    // too wide: X follows the height
        {{128, 160}, {192, 64}, 256, 256, {192, 96}},  // upwards
        {{64, 32}, {128, 160}, 256, 256, {128, 96}},   // too tall: Y follows the width
        {{0, 0}, {4, 2}, 300, 200, {3, 2}},            // fitH equals dy: X is adjusted
        {{10, 10}, {-20, -30}, 200, 100, {-20, -5}},   // up and left, outside the picture
        {{5, 5}, {5, 5}, 200, 200, {5, 5}},
        {{5, 0}, {40, 0}, 200, 0, {5, 0}},             // a picture of height 0: no division
        {{5, 0}, {40, 9}, 200, 0, {40, 0}},
    };
    for (const BandCase& c : cases) {
        EXPECT_EQ(BandCorner(c.drag, c.pointer, c.width, c.height), c.corner)
            << c.drag.x << "," << c.drag.y << " to " << c.pointer.x << "," << c.pointer.y;
    }
}

struct SelectionCase {
    PixelPoint drag, release;
    Extended cx1, cx2, cy1, cy2, dot;
};

// The selection spans the columns of press and release; its height follows the picture's
// proportions from the upper of the two rows, whatever band was drawn.
TEST(Band, ReleaseSelectsTheNewView) {
    const SelectionCase cases[] = {
        {{64, 32}, {192, 96}, -1.25L, 0.25L, -1.125L, 0.375L, 3.0L / 512.0L},
        {{128, 160}, {192, 64}, -0.5L, 0.25L, -0.75L, 0.0L, 3.0L / 1024.0L},
        {{64, 32}, {128, 160}, -1.25L, -0.5L, -1.125L, -0.375L, 3.0L / 1024.0L},
    };
    for (const SelectionCase& c : cases) {
        ViewWindow s = DefaultView(256);
        ASSERT_TRUE(ZoomToSelection(s, c.drag, c.release, 256, 256));
        EXPECT_EQ(s.Cx1, c.cx1);
        EXPECT_EQ(s.Cx2, c.cx2);
        EXPECT_EQ(s.Cy1, c.cy1);
        EXPECT_EQ(s.Cy2, c.cy2);
        EXPECT_EQ(s.Dot, c.dot);
    }
}

TEST(Band, ReleaseInThePressColumnOrRowSelectsNothing) {
    for (const PixelPoint release : {PixelPoint{64, 32}, PixelPoint{64, 100}, PixelPoint{100, 32}}) {
        ViewWindow s = DefaultView(256);
        EXPECT_FALSE(ZoomToSelection(s, {64, 32}, release, 256, 256));
        EXPECT_TRUE(s == DefaultView(256));
    }
}

// Beyond the picture's edges the selection reaches beyond the old view.
TEST(Band, ReleaseOutsideThePicture) {
    ViewWindow s = DefaultView(256);
    ASSERT_TRUE(ZoomToSelection(s, {-64, -32}, {320, 40}, 256, 256));
    EXPECT_EQ(s.Cx1, -2.75L);
    EXPECT_EQ(s.Cx2, 1.75L);
    EXPECT_EQ(s.Cy1, -1.875L);
}

}  // namespace

namespace {

// A view whose pixel size is a power of two, so that every expected edge is exact.
ViewWindow ExactView(int32_t width, int32_t height) {
    ViewWindow s;
    s.Cx1 = -2.0L;
    s.Cx2 = 2.0L;
    s.Cy1 = -1.0L;
    s.Dot = PixelSize(s, width);  // 4 / 256 = 1/64
    s.Cy2 = BottomEdge(s, height);
    return s;
}

}  // namespace

// The wheel's zoom keeps the point under the pointer where it is in the picture.
TEST(WheelZoom, AboutThePointUnderThePointer) {
    struct Case {
        bool in;
        int32_t x, y;
        Extended left, top, right, dot;
    };
    const Case cases[] = {
        {true, 0, 0, -2.0L, -1.0L, 0.0L, 1.0L / 128},      // the corner stays the corner
        {true, 128, 64, -1.0L, -0.5L, 1.0L, 1.0L / 128},   // the middle: as the menu's zoom
        {true, 255, 127, -0.0078125L, -0.0078125L, 1.9921875L, 1.0L / 128},  // the last pixel
        {false, 64, 32, -3.0L, -1.5L, 5.0L, 1.0L / 32},
        {false, 0, 0, -2.0L, -1.0L, 6.0L, 1.0L / 32},
    };
    for (const Case& c : cases) {
        ViewWindow s = ExactView(256, 128);
        const Extended pointX = static_cast<Extended>(c.x) * s.Dot + s.Cx1;
        const Extended pointY = static_cast<Extended>(c.y) * s.Dot + s.Cy1;
        if (c.in) {
            ZoomInAbout(s, 256, 128, c.x, c.y);
        } else {
            ZoomOutAbout(s, 256, 128, c.x, c.y);
        }
        EXPECT_EQ(s.Cx1, c.left) << c.x << "," << c.y;
        EXPECT_EQ(s.Cy1, c.top) << c.x << "," << c.y;
        EXPECT_EQ(s.Cx2, c.right) << c.x << "," << c.y;
        EXPECT_EQ(s.Dot, c.dot) << c.x << "," << c.y;
        EXPECT_EQ(s.Cy2, 128.0L * c.dot + c.top);
        EXPECT_EQ(static_cast<Extended>(c.x) * s.Dot + s.Cx1, pointX);  // the same point
        EXPECT_EQ(static_cast<Extended>(c.y) * s.Dot + s.Cy1, pointY);
    }
    // In and out again about the same point gives back the same view.
    ViewWindow s = ExactView(256, 128);
    ZoomInAbout(s, 256, 128, 37, 90);
    ZoomOutAbout(s, 256, 128, 37, 90);
    EXPECT_EQ(s.Cx1, -2.0L);
    EXPECT_EQ(s.Cy1, -1.0L);
    EXPECT_EQ(s.Cx2, 2.0L);
}

TEST(ViewHistory, BackForwardAndTheLimit) {
    ViewHistory h;
    EXPECT_FALSE(h.CanGoBack());
    EXPECT_FALSE(h.CanGoForward());
    ViewWindow a, b, c;
    a.Cx1 = 1.0L;
    b.Cx1 = 2.0L;
    c.Cx1 = 3.0L;
    h.Leave(a, b);
    h.Leave(b, c);
    EXPECT_EQ(h.Back(c).Cx1, 2.0L);
    EXPECT_TRUE(h.CanGoForward());
    EXPECT_EQ(h.Forward(b).Cx1, 3.0L);
    EXPECT_EQ(h.Back(c).Cx1, 2.0L);
    h.Leave(b, a);  // a new change after Back: nothing ahead any more
    EXPECT_FALSE(h.CanGoForward());

    ViewHistory full;
    for (int i = 0; i < 150; ++i) {
        ViewWindow v, next;
        v.Cx1 = i;
        next.Cx1 = i + 1;
        full.Leave(v, next);
    }
    ViewWindow current;
    int backs = 0;
    Extended last = 0;
    while (full.CanGoBack()) {
        last = full.Back(current).Cx1;
        ++backs;
    }
    EXPECT_EQ(backs, 100);
    EXPECT_EQ(last, 50.0L);  // the oldest 50 were let go
}

// A change that ends where it began records nothing, and keeps the views ahead; a change of
// any one edge or of the pixel size is a change. The bottom edge alone is none: it follows
// the picture's height.
TEST(ViewHistory, AChangeBackToTheSameViewRecordsNothing) {
    ViewWindow start;
    SetDefaultView(start, 200);
    ViewHistory h;
    ViewWindow again = start;
    again.Cy2 = 1.47L;
    h.Leave(start, again);
    EXPECT_FALSE(h.CanGoBack());

    const std::array<Extended ViewWindow::*, 4> shown{&ViewWindow::Cx1, &ViewWindow::Cy1,
                                                       &ViewWindow::Cx2, &ViewWindow::Dot};
    for (Extended ViewWindow::*edge : shown) {
        ViewHistory one;
        ViewWindow moved = start;
        moved.*edge = std::nextafter(moved.*edge, 10.0L);  // the least change there is
        one.Leave(start, moved);
        EXPECT_TRUE(one.CanGoBack());
        ViewWindow back = one.Back(moved);
        EXPECT_EQ(back, start);
        ASSERT_TRUE(one.CanGoForward());
        one.Leave(back, back);  // redrawing the view gone back to leaves the way forward
        EXPECT_TRUE(one.CanGoForward());
        EXPECT_FALSE(one.CanGoBack());
    }
}
