// A deep view's change and the preparation of its picture, without a window: the change in
// the view's precision, and the reference made on a worker, cancelled by a new view, reused
// where it serves, and never computed on the caller's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "colour/settings_table.h"
#include "nav/view_change.h"
#include "nav/view_history.h"
#include "nav/zoom.h"
#include "numbers/errors.h"
#include "render/deep_rows.h"
#include "render/rows_ahead.h"
#include "tests/support/yardsticks.h"
#include "tests/support/wait_until.h"
#include "tests/support/address_space_limit.h"

namespace {

constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;

// The view of the given width with its left and top edges at a point, read in enough bits
// for the width.
DeepWindow ViewAt(const char* re, const char* im, const char* range, mpfr_prec_t precision = 2000) {
    DeepWindow v;
    v.Cx1 = *BigFloat::FromText(re, precision);
    v.Cy1 = *BigFloat::FromText(im, precision);
    v.Cx2 = v.Cx1 + *BigFloat::FromText(range, precision);
    v.Dot = PixelSizeOf(v, kWidth);
    v.Cy2 = BottomEdgeOf(v, kHeight);
    SetWindowPrecision(v, PrecisionOfWindow(v));
    return v;
}

RowRequest RowOf(uint64_t id, int32_t maxCount, int32_t y = 0) {
    RowRequest row{0.0L, 0.0L, 0.0L, 0, y, 1, 1, kWidth, kHeight, maxCount};
    row.deepView = id;
    return row;
}

// Tasks run on threads of their own, each started at once.
class Workers {
public:
    ~Workers() {
        for (std::thread& t : threads_) t.join();
    }
    DeepRows::Enqueue Enqueue() {
        return [this](std::function<void()> task) { threads_.emplace_back(std::move(task)); };
    }

private:
    std::vector<std::thread> threads_;
};

TEST(DeepViewChange, WorksInTheViewsPrecisionAndKeepsAViewThatIsNotChanged) {
    ViewWindow rounded;
    std::optional<DeepWindow> deep = ViewAt("-0.743643887037158704752191506114774", "0.131825904205311970493132056385139", "1e-300");
    const mpfr_prec_t before = PrecisionOfWindow(*deep);
    ASSERT_EQ(deep->Cx1.Precision(), before);
    // A zoom in by two about the centre: the exact view rounded once, with one bit more for
    // the new view.
    DeepWindow exact = *deep;
    SetWindowPrecision(exact, 2000);
    geometry::ZoomInView(exact, kWidth, kHeight);
    ASSERT_TRUE(ChangeViewIn(rounded, deep, [](auto& v) {
        geometry::ZoomInView(v, kWidth, kHeight);
        return true;
    }));
    EXPECT_EQ(deep->Cx1.Precision(), before + 1);
    SetWindowPrecision(exact, before + 1);
    EXPECT_TRUE(deep->Cx1 == exact.Cx1 && deep->Cx2 == exact.Cx2 && deep->Cy1 == exact.Cy1);
    EXPECT_EQ(rounded, RoundedWindow(*deep));

    // A change that changes nothing, or fails, leaves the view as it was.
    const DeepWindow kept = *deep;
    EXPECT_FALSE(ChangeViewIn(rounded, deep, [](auto&) { return false; }));
    EXPECT_THROW(ChangeViewIn(rounded, deep,
                              [](auto& v) -> bool {
                                  geometry::PanHorizontally(v, kWidth, +1);
                                  throw std::runtime_error("refused");
                              }),
                 std::runtime_error);
    EXPECT_TRUE(deep->Cx1 == kept.Cx1 && deep->Cx2 == kept.Cx2 && deep->Dot == kept.Dot);
    EXPECT_EQ(deep->Cx1.Precision(), kept.Cx1.Precision());

    // Without a deep view the 80-bit one changes as it always has.
    std::optional<DeepWindow> none;
    ViewWindow shallow;
    SetDefaultView(shallow, kWidth);
    ViewWindow plain = shallow;
    ZoomInView(plain, kWidth, kHeight);
    ASSERT_TRUE(ChangeViewIn(shallow, none, [](auto& v) {
        geometry::ZoomInView(v, kWidth, kHeight);
        return true;
    }));
    EXPECT_EQ(shallow, plain);
}

TEST(HeldView, ADeepViewIsTheSameOnlyWithTheSameDeepNumbers) {
    const DeepWindow a = ViewAt("-0.75", "0.1", "1e-30");
    DeepWindow b = a;
    EXPECT_TRUE(ShowSame(HeldView{RoundedWindow(a), a}, HeldView{RoundedWindow(b), b}));
    // 1e-60 further: the same rounding, another view.
    b.Cx1 = b.Cx1 + *BigFloat::FromText("1e-60", 2000);
    EXPECT_TRUE(ShowSame(RoundedWindow(a), RoundedWindow(b)));
    EXPECT_FALSE(ShowSame(HeldView{RoundedWindow(a), a}, HeldView{RoundedWindow(b), b}));
    EXPECT_FALSE(ShowSame(HeldView{RoundedWindow(a), a}, HeldView{RoundedWindow(a), std::nullopt}));
}

// The picture is prepared on the worker, and is DeepPicture's with the same reference.
TEST(DeepRows, ThePictureComesFromTheWorker) {
    std::vector<std::function<void()>> held;
    DeepRows rows([&](std::function<void()> task) { held.push_back(std::move(task)); });
    const DeepWindow view = ViewAt("-0.75", "0.1", "1e-30");
    rows.SetView(1, DeepViewOf(view));
    EXPECT_FALSE(rows.Picture(RowOf(1, 300)));
    EXPECT_FALSE(rows.Picture(RowOf(1, 300))) << "asked again: still not ready";
    ASSERT_EQ(held.size(), 1u) << "one job for one picture, none on this thread";
    EXPECT_TRUE(rows.Working());
    held[0]();
    const auto picture = rows.Picture(RowOf(1, 300));
    ASSERT_TRUE(picture);
    EXPECT_FALSE(rows.Working());
    EXPECT_EQ(rows.Picture(RowOf(1, 300, 7)), picture) << "every row of the view";
    const DeepPicture again(DeepViewOf(view), picture->SharedReference(), kWidth);
    EXPECT_EQ(RowCounts(*picture, 7, 300), RowCounts(again, 7, 300));
    EXPECT_FALSE(rows.Picture(RowOf(2, 300))) << "a row of a view not set";
}

// A new view cancels the reference being computed; ClearView does too.
TEST(DeepRows, ANewViewCancelsTheReference) {
    for (const bool clear : {false, true}) {
        Workers workers;
        std::unique_ptr<DeepRows> rows = std::make_unique<DeepRows>(workers.Enqueue());
        rows->SetView(1, DeepViewOf(ViewAt("-0.1", "0.1", "1e-30")));  // inside: the whole limit
        EXPECT_FALSE(rows->Picture(RowOf(1, kDeepMostIterations)));
        ASSERT_TRUE(WaitUntil([&] { return rows->ReferenceIterations() > 0; }));
        EXPECT_TRUE(rows->ComputingReference());
        if (clear) {
            rows->ClearView();
        } else {
            rows->SetView(2, DeepViewOf(ViewAt("-0.1", "0.1", "1e-31")));
        }
        EXPECT_FALSE(rows->ComputingReference());
        ASSERT_TRUE(WaitUntil([&] { return !rows->Working(); })) << "the worker did not stop";
        EXPECT_EQ(rows->ReferencesComputed(), 0) << "it ran to its end";
        EXPECT_FALSE(rows->Reference());
    }
}

// Zooming in within the picture keeps the reference; a higher limit than its orbit needs
// another.
TEST(DeepRows, AReferenceThatServesIsKept) {
    Workers workers;
    DeepRows rows(workers.Enqueue());
    DeepWindow view = ViewAt("-0.1", "0.1", "1e-30");
    rows.SetView(1, DeepViewOf(view));
    ASSERT_TRUE(rows.WaitForPicture(RowOf(1, 300)));
    EXPECT_EQ(rows.ReferencesComputed(), 1);
    const auto reference = rows.Reference();
    geometry::ZoomInView(view, kWidth, kHeight);
    rows.SetView(2, DeepViewOf(view));
    const auto zoomed = rows.WaitForPicture(RowOf(2, 300));
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->SharedReference(), reference);
    EXPECT_FALSE(rows.ComputingReference());
    ASSERT_TRUE(rows.WaitForPicture(RowOf(2, 200)));
    EXPECT_EQ(rows.Reference(), reference);
    ASSERT_TRUE(rows.WaitForPicture(RowOf(2, 2000)));
    EXPECT_NE(rows.Reference(), reference);
    EXPECT_EQ(rows.Reference()->maxCount, 2000);
}


// The memory of a reference no view needs is given back: when there is no deep view any more,
// and when the limit falls so far below its orbit's that one made anew is cheaper to hold. A
// limit a little lower keeps it.
TEST(DeepRows, AReferenceNoViewNeedsIsGivenBack) {
    struct Case {
        const char* name;
        std::function<void(DeepRows&)> change;
        bool kept;
    };
    const Case cases[] = {
        {.name = "no deep view", .change = [](DeepRows& r) { r.ClearView(); }, .kept = false},
        {.name = "a limit far below", .change = [](DeepRows& r) { ASSERT_TRUE(r.WaitForPicture(RowOf(1, 200))); },
         .kept = false},
        {.name = "a limit a little below", .change = [](DeepRows& r) { ASSERT_TRUE(r.WaitForPicture(RowOf(1, 600))); },
         .kept = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workers workers;
        DeepRows rows(workers.Enqueue());
        rows.SetView(1, DeepViewOf(ViewAt("-0.1", "0.1", "1e-30")));  // inside: the whole limit
        ASSERT_TRUE(rows.WaitForPicture(RowOf(1, 2000)));
        const std::weak_ptr<const DeepReference> first = rows.Reference();
        c.change(rows);
        ASSERT_TRUE(WaitUntil([&] { return !rows.Working(); }));
        if (c.kept) {
            EXPECT_EQ(rows.Reference(), first.lock());
            continue;
        }
        EXPECT_TRUE(WaitUntil([&] { return first.expired(); })) << "still held";
        if (rows.Reference()) {
            EXPECT_EQ(rows.Reference()->maxCount, 200);
        }
    }
}

// The bytes a reference holds: its orbit's values and its table, as allocated.
template <typename Real>
size_t HeldBytes(const OrbitValues<Real>& values) {
    return (values.re.capacity() + values.im.capacity()) * sizeof(Real);
}
template <typename Real>
size_t HeldBytes(const std::optional<LinearSteps<Real>>& steps) {
    size_t bytes = 0;
    if (steps) {
        for (const auto& level : steps->levels) bytes += level.capacity() * sizeof(LinearStep<Real>);
        bytes += steps->pairRadii.capacity() * sizeof(Real);
    }
    return bytes;
}
size_t OrbitHeldBytes(const DeepReference& r) {
    return HeldBytes(r.orbit.asDouble) + HeldBytes(r.orbit.asLongDouble) + HeldBytes(r.orbit.asWide);
}

// The estimate is what an orbit to the limit takes exactly (taken once, not grown), and more
// than the whole reference holds; an orbit that escapes gives back what the limit would
// have needed.
TEST(DeepReferenceMemory, TheEstimateCoversWhatTheReferenceHolds) {
    struct Case {
        const char* name;
        const char* re;
        const char* range;
        DeltaKind kind;
        bool escapes;
        mpfr_prec_t precision = 2000;
    };
    const Case cases[] = {
        {.name = "double, inside", .re = "-0.1", .range = "1e-30", .kind = DeltaKind::Double, .escapes = false},
        {.name = "long double, inside", .re = "-0.1", .range = "1e-300", .kind = DeltaKind::LongDouble,
         .escapes = false},
        {.name = "wide, inside", .re = "-0.1", .range = "1e-5000", .kind = DeltaKind::WideExponent,
         .escapes = false, .precision = 17000},
        {.name = "double, escaping", .re = "1", .range = "1e-30", .kind = DeltaKind::Double, .escapes = true},
    };
    constexpr int32_t kLimit = 5000;
    const std::atomic<bool> never{false};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeepView view = DeepViewOf(ViewAt(c.re, "0.1", c.range, c.precision));
        const auto reference = ComputeDeepReference(view, kWidth, kHeight, kLimit, never, {});
        ASSERT_TRUE(reference);
        ASSERT_EQ(reference->kind, c.kind);
        ASSERT_EQ(reference->orbit.escapedAt != 0, c.escapes);
        const size_t orbit = OrbitHeldBytes(*reference);
        const size_t held = orbit + HeldBytes(reference->doubleSteps) + HeldBytes(reference->longDoubleSteps);
        EXPECT_LE(held, DeepReferenceBytes(c.kind, kLimit));
        if (c.escapes) {
            EXPECT_EQ(orbit, OrbitBytes(reference->orbit.end, c.kind));
        } else {
            EXPECT_EQ(orbit, OrbitBytes(kLimit, c.kind));
        }
    }
}

// Under a limit of the address space that the reference of the highest limit does not fit
// in, it is refused before its first iteration, with the bytes it asked for. In a child
// process, whose limit ends with it.
TEST(DeepReferenceMemory, ALimitTooHighForTheMemoryIsRefusedAtOnce) {
    if (AddressSpaceLimit::Sanitized()) {
        GTEST_SKIP() << "a sanitizer's allocator ends the process instead of refusing the memory";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DeepView view = DeepViewOf(ViewAt("-0.1", "0.1", "1e-30"));  // inside: the whole limit
    const size_t needed = DeepReferenceBytes(DeltaKind::Double, kDeepMostIterations);
    constexpr size_t kAddressLimit = size_t{256} << 20;
    const auto refuse = [&] {
        const AddressSpaceLimit limit(kAddressLimit);
        if (!limit.Set()) std::exit(2);
        const std::atomic<bool> never{false};
        int progressCalls = 0;
        try {
            ComputeDeepReference(view, kWidth, kHeight, kDeepMostIterations, never,
                                 [&](int32_t, int32_t) { ++progressCalls; });
        } catch (const EOutOfMemory& e) {
            const bool named = std::string(e.what()).find("(" + std::to_string(needed) + " bytes)") != std::string::npos;
            std::exit(e.Bytes == needed && named && progressCalls == 0 ? 0 : 3);
        }
        std::exit(4);
    };
    ASSERT_GT(needed, 2 * kAddressLimit) << "the limit leaves it room";
    EXPECT_EXIT(refuse(), testing::ExitedWithCode(0), "");
}

// A picture whose reference could not have its memory is not asked of the worker again by
// every tick, but it is once the person starts again: the memory may be free by then. In a
// child process, whose limit of the address space ends with it.
TEST(DeepReferenceMemory, APictureThatFailedIsMadeAgainOnlyAfterTheFailuresAreForgotten) {
    if (AddressSpaceLimit::Sanitized()) {
        GTEST_SKIP() << "a sanitizer's allocator ends the process instead of refusing the memory";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int32_t kLimit = 1 << 20;
    const size_t needed = DeepReferenceBytes(DeltaKind::Double, kLimit);
    const auto failThenRetry = [&] {
        std::vector<std::function<void()>> held;
        DeepRows rows([&](std::function<void()> task) { held.push_back(std::move(task)); });
        rows.SetView(1, DeepViewOf(ViewAt("-0.1", "0.1", "1e-30")));  // inside: the whole limit
        if (rows.Picture(RowOf(1, kLimit)) || held.size() != 1) std::exit(3);
        {
            const AddressSpaceLimit limit(needed / 2);
            if (!limit.Set()) std::exit(2);
            held[0]();
        }
        if (!rows.TakeFailure()) std::exit(4);
        if (rows.Picture(RowOf(1, kLimit)) || held.size() != 1) std::exit(5);  // not tried again
        rows.ForgetFailures();
        if (rows.Picture(RowOf(1, kLimit)) || held.size() != 2) std::exit(6);
        held[1]();
        std::exit(rows.Picture(RowOf(1, kLimit)) && !rows.TakeFailure() ? 0 : 7);
    };
    EXPECT_EXIT(failThenRetry(), testing::ExitedWithCode(0), "");
}

}  // namespace
