// Deep zoom on the command line and in the batch renderer: the view made from typed digits or
// from its centre, the deep view a PNG file keeps, and deep pictures rendered to file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

#include "batch/batch_render.h"
#include "platform/command_line.h"
#include "colour/palette_tables.h"
#include "colour/settings_table.h"
#include "nav/deep_geometry.h"
#include "numbers/deep_limit.h"
#include "deep/deep_picture.h"
#include "numbers/deep_text.h"
#include "nav/zoom.h"
#include "colour/palette.h"
#include "numbers/errors.h"
#include "render/escape.h"
#include "numbers/number_text.h"
#include "tools/bmp_writer.h"
#include "tools/file_output.h"
#include "tools/picture_writer.h"
#include "tools/png_file.h"
#include "tools/view_record.h"
#include "tests/support/yardsticks.h"
#include "tests/support/numbers.h"
#include "tests/support/render_fixture.h"

namespace {

namespace fs = std::filesystem;

// A published deep place: the centre of a spiral, with a minibrot at 1E-30.
constexpr const char* kSpiral = "-0.743643887037158704752191506114774,0.131825904205311970493132056385139";


// A typed number as the command line reads it, every digit kept, at least at the precision.
BigFloat Typed(const std::string& text, mpfr_prec_t precision) { return *TextToBigFloat(text, ".", precision); }

BigFloat Exactly(mpfr_prec_t precision, const std::function<void(mpfr_ptr)>& compute) {
    BigFloat result(precision);
    compute(result.Raw());
    return result;
}

std::optional<StartView> Start(const std::vector<std::string>& arguments, int32_t width, int32_t height,
                               std::string& error) {
    std::vector<std::string> all{"a.bmp"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ParsedBatch parsed = ParseBatchArguments(all);
    if (!parsed.options) {
        error = parsed.error;
        return std::nullopt;
    }
    return ResolveStartView(*parsed.options, width, height, error);
}

StartView StartOf(const std::vector<std::string>& arguments, int32_t width, int32_t height) {
    std::string error;
    const auto start = Start(arguments, width, height, error);
    EXPECT_TRUE(start) << error;
    return start ? *start : StartView{};
}

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

void ExpectSameView(const ViewWindow& a, const ViewWindow& b) {
    EXPECT_TRUE(SameBits(a.Cx1, b.Cx1) && SameBits(a.Cy1, b.Cy1) && SameBits(a.Cx2, b.Cx2) && SameBits(a.Dot, b.Dot))
        << FloatToText(a.Cx1, ".") << " " << FloatToText(b.Cx1, ".");
}

void ExpectSameDeepView(const DeepWindow& a, const DeepWindow& b) {
    const BigFloat* as[] = {&a.Cx1, &a.Cy1, &a.Cx2, &a.Cy2, &a.Dot};
    const BigFloat* bs[] = {&b.Cx1, &b.Cy1, &b.Cx2, &b.Cy2, &b.Dot};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(*as[i], *bs[i]) << "number " << i << ": " << DeepShownText(*as[i], ".") << " and "
                                  << DeepShownText(*bs[i], ".");
        EXPECT_EQ(as[i]->Precision(), bs[i]->Precision()) << "number " << i;
    }
}

// --centre gives the view whose centre pixel is the given point, at the given width; the
// height follows the picture's proportion.
TEST(DeepStart, CentreGivesTheViewAboutItsCentre) {
    const StartView shallow = StartOf({"--centre", "-0.75,0.1,0.01"}, 200, 100);
    EXPECT_FALSE(shallow.deep);
    EXPECT_EQ(shallow.view.Cx1, -0.75L - 0.01L * 0.5L);
    EXPECT_EQ(shallow.view.Cx2, 0.01L + shallow.view.Cx1);
    EXPECT_EQ(shallow.view.Dot, (shallow.view.Cx2 - shallow.view.Cx1) / 200);
    EXPECT_EQ(shallow.view.Cy1, 0.1L - 100 * shallow.view.Dot * 0.5L);
    EXPECT_NEAR(static_cast<double>(shallow.view.Cy1 + 50 * shallow.view.Dot), 0.1, 1e-15);

    for (const char* width : {"1e-40", "1e-1000"}) {
        SCOPED_TRACE(width);
        const StartView deep = StartOf({"--deep", "--centre", std::string(kSpiral) + "," + width}, 48, 36);
        ASSERT_TRUE(deep.deep);
        const DeepWindow& v = *deep.deep;
        EXPECT_FALSE(ExtendedResolves(v));
        EXPECT_EQ(v.Cx1.Precision(), PrecisionOfWindow(v));
        ExpectSameView(deep.view, RoundedWindow(v));
        // The centre pixel and the width, as typed, to far below a pixel.
        const mpfr_prec_t wide = v.Cx1.Precision() + 64;
        const BigFloat re = NumberOf("-0.743643887037158704752191506114774", wide);
        const BigFloat im = NumberOf("0.131825904205311970493132056385139", wide);
        const BigFloat tolerance = Exactly(wide, [&](mpfr_ptr r) { mpfr_div_2ui(r, v.Dot.Raw(), 32, MPFR_RNDN); });
        EXPECT_LE(Abs(v.Cx1 + v.Dot * 24 - re), tolerance);
        EXPECT_LE(Abs(v.Cy1 + v.Dot * 18 - im), tolerance);
        EXPECT_LE(Abs(v.Cx2 - v.Cx1 - NumberOf(width, wide)), tolerance);
        EXPECT_EQ(v.Cy2, v.Cy1 + v.Dot * 36);
    }
}

// In deep zoom every digit typed counts, and the view is made as Point Input makes it, in the
// precision the view needs.
TEST(DeepStart, EveryTypedDigitCounts) {
    const std::string left = "-1.74900000000000000000000000000000000000000000000000001234";
    const std::string top = "0.00000000000000000000000000000000000000000000000000001";
    const std::string width = "3e-50";
    const StartView start = StartOf({"--deep", "--view", left + "," + top + "," + width}, 64, 48);
    ASSERT_TRUE(start.deep);
    const DeepWindow& v = *start.deep;
    const mpfr_prec_t p = v.Cx1.Precision();
    EXPECT_EQ(p, PrecisionOfWindow(v));
    for (const BigFloat* number : {&v.Cy1, &v.Cx2, &v.Cy2, &v.Dot}) EXPECT_EQ(number->Precision(), p);
    // Each typed number read at the view's precision, then the geometry in that precision.
    const BigFloat typedLeft = Typed(left, p), typedTop = Typed(top, p), typedWidth = Typed(width, p);
    EXPECT_EQ(v.Cx1, Exactly(p, [&](mpfr_ptr r) { mpfr_set(r, typedLeft.Raw(), MPFR_RNDN); }));
    EXPECT_EQ(v.Cy1, Exactly(p, [&](mpfr_ptr r) { mpfr_set(r, typedTop.Raw(), MPFR_RNDN); }));
    EXPECT_EQ(v.Cx2, Exactly(p, [&](mpfr_ptr r) { mpfr_add(r, typedWidth.Raw(), v.Cx1.Raw(), MPFR_RNDN); }));
    EXPECT_EQ(v.Dot, Exactly(p, [&](mpfr_ptr r) {
                  mpfr_sub(r, v.Cx2.Raw(), v.Cx1.Raw(), MPFR_RNDN);
                  mpfr_div_si(r, r, 64, MPFR_RNDN);
              }));
    EXPECT_EQ(v.Cy2, Exactly(p, [&](mpfr_ptr r) {
                  mpfr_mul_si(r, v.Dot.Raw(), 48, MPFR_RNDN);
                  mpfr_add(r, r, v.Cy1.Raw(), MPFR_RNDN);
              }));
    // The last digit typed moves the left edge by far less than 80 bits resolve.
    const StartView next = StartOf({"--deep", "--view", left.substr(0, left.size() - 1) + "5," + top + "," + width}, 64, 48);
    ASSERT_TRUE(next.deep);
    EXPECT_NE(next.deep->Cx1, v.Cx1);
    EXPECT_TRUE(SameBits(next.view.Cx1, start.view.Cx1));

    std::string error;
    EXPECT_FALSE(Start({"--deep", "--view", "1.5.5,0,1"}, 64, 48, error));
    EXPECT_EQ(error, "--view: '1.5.5' is not a number");
    EXPECT_FALSE(Start({"--deep", "--centre", "0,x,1"}, 64, 48, error));
    EXPECT_EQ(error, "--centre: 'x' is not a number");
    EXPECT_FALSE(Start({"--centre", "0,0,1e99999"}, 64, 48, error));
    EXPECT_EQ(error, "--centre: '1e99999' is not a number");
    EXPECT_TRUE(Start({"--deep", "--centre", "0,0,1e-99999"}, 64, 48, error)) << error;
}

// Where 80 bits resolve the view, deep zoom starts from exactly the view it is without --deep.
TEST(DeepStart, ShallowViewsAreTheirEightyBitViews) {
    const std::vector<std::string> views[] = {
        {}, {"--view", "-0.75,-0.1,0.01"}, {"--centre", "-0.7436438870371587,0.1318259042053119,1e-10"}};
    for (const auto& view : views) {
        const StartView normal = StartOf(view, 120, 90);
        std::vector<std::string> deep = view;
        deep.push_back("--deep");
        const StartView start = StartOf(deep, 120, 90);
        ASSERT_TRUE(start.deep);
        EXPECT_FALSE(normal.deep);
        ExpectSameView(start.view, normal.view);
        ExpectSameView(RoundedWindow(*start.deep), start.view);
        EXPECT_TRUE(ExtendedResolves(*start.deep));
        EXPECT_EQ(start.deep->Cy2, start.deep->Cy1 + start.deep->Dot * 90);
    }
}

// A resized view keeps its edges; the pixel size follows the width and the bottom edge the
// height. A view taken from an 80-bit one stays that view, bit for bit, while 80 bits draw it;
// a deeper one grows to the bits its new pixel size needs.
TEST(DeepGeometry, ResizeKeepsTheEdges) {
    ViewWindow shallow;
    SetDefaultView(shallow, 61);
    shallow.Cx2 = -0.3L;
    ResizeView(shallow, 61, 47);
    DeepWindow fromShallow = DeepWindowOf(shallow);
    ResizeDeepWindow(fromShallow, 1999, 1501);
    ResizeView(shallow, 1999, 1501);
    ExpectSameView(RoundedWindow(fromShallow), shallow);
    EXPECT_EQ(fromShallow.Dot.Precision(), 64);

    std::string error;
    const auto deep = Start({"--deep", "--centre", std::string(kSpiral) + ",1e-30"}, 40, 30, error);
    ASSERT_TRUE(deep && deep->deep) << error;
    DeepWindow wider = *deep->deep;
    ResizeDeepWindow(wider, 4000, 30);
    EXPECT_EQ(wider.Cx1, deep->deep->Cx1);
    EXPECT_EQ(wider.Cy1, deep->deep->Cy1);
    EXPECT_EQ(wider.Cx2, deep->deep->Cx2);
    const mpfr_prec_t p = PrecisionOfWindow(wider);
    EXPECT_GT(p, deep->deep->Cx1.Precision());
    EXPECT_EQ(wider.Cx1.Precision(), p);
    EXPECT_EQ(wider.Dot, Exactly(p, [&](mpfr_ptr r) {
                  mpfr_sub(r, wider.Cx2.Raw(), wider.Cx1.Raw(), MPFR_RNDN);
                  mpfr_div_si(r, r, 4000, MPFR_RNDN);
              }));
    EXPECT_EQ(wider.Cy2, wider.Cy1 + wider.Dot * 30);
}

// A deep view of the zoom reaches, shallow or far beyond 80 bits.
DeepWindow SpiralView(const std::string& width, int32_t pictureWidth, int32_t pictureHeight) {
    const mpfr_prec_t precision = 64 + 4 * std::stoi(width.substr(width.find('-') + 1));  // bits for every decimal place
    return DeepWindowAboutCentre(NumberOf("-0.743643887037158704752191506114774", precision),
                                 NumberOf("0.131825904205311970493132056385139", precision),
                                 NumberOf(width, precision), pictureWidth, pictureHeight);
}

TEST(DeepViewRecord, ReadsBackBitForBit) {
    RenderSettings settings;
    settings.MaxCount = 100000;
    settings.ColKind = 1;
    settings.Thin = 32;
    settings.FirstStep = kInterlacedStep;
    ViewWindow shallow;
    SetDefaultView(shallow, 48);
    ResizeView(shallow, 48, 36);
    for (const DeepWindow& view : {SpiralView("1e-20", 48, 36), SpiralView("1e-1000", 48, 36), SpiralView("1e-5000", 48, 36),
                                   DeepWindowOf(shallow)}) {
        const std::string text = DeepViewRecordText(view, settings);
        SCOPED_TRACE(text.substr(0, 120));
        const auto record = ParseDeepViewRecord(text);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->settings, settings);
        ExpectSameDeepView(DeepViewAtSize(*record, 48, 36), view);
        EXPECT_EQ(DeepViewRecordText(record->view, record->settings), text);
        EXPECT_FALSE(ParseViewRecord(text)) << "a normal reader takes a deep record";
    }
    EXPECT_FALSE(ParseDeepViewRecord(ViewRecordText(shallow, settings)));
    // The deepest record fits a picture file's text many times over.
    EXPECT_LT(DeepViewRecordText(SpiralView("1e-10000", 48, 36), settings).size(), size_t{64 * 1024});
}

// The normal record is written as it always was.
TEST(DeepViewRecord, TheNormalRecordIsUnchanged) {
    ViewWindow view;
    SetDefaultView(view, 200);
    EXPECT_EQ(ViewRecordText(view, RenderSettings{}),
              "left -2\ntop -1.5\nright 1\nwidth 3\niterations 256\npattern 4\nthin 1\ninterlaced no\n");
}

// Anything but what the writer writes is refused: an edited digit, a precision the digits are
// not of, a width other than right - left, a limit out of range, a line missing or twice.
TEST(DeepViewRecord, RefusesDamageAndEdits) {
    RenderSettings settings;
    settings.MaxCount = 4096;
    const std::string good = DeepViewRecordText(SpiralView("1e-1000", 48, 36), settings);
    ASSERT_TRUE(ParseDeepViewRecord(good));
    const auto line = [&](const std::string& key) {
        const size_t at = good.find(key + " ");
        return good.substr(at, good.find('\n', at) - at);
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string precision = line("precision").substr(10);
    const std::string left = line("left"), top = line("top");
    std::string leftDigitChanged = left;
    leftDigitChanged[leftDigitChanged.size() / 2] = leftDigitChanged[leftDigitChanged.size() / 2] == '3' ? '4' : '3';
    const std::string damaged[] = {
        replaced("deep yes", "deep no"),
        replaced(left, leftDigitChanged),
        replaced(top, top.substr(0, top.size() - 1)),
        replaced(left, left + "0"),
        replaced(left, left + " "),
        replaced(left, left.substr(0, 6) + "," + left.substr(7)),
        // Some digits more or fewer than these are the writer's text of these numbers.
        replaced("precision " + precision, "precision " + std::to_string(std::stol(precision) + 10)),
        replaced("precision " + precision, "precision " + std::to_string(std::stol(precision) - 10)),
        replaced("precision " + precision, "precision 0"),
        replaced("precision " + precision, "precision 999999999999"),
        replaced("iterations 4096", "iterations 0"),
        replaced("iterations 4096", "iterations " + std::to_string(kDeepMostIterations + 1)),
        replaced("iterations 4096", "iterations 1e5"),
        replaced("pattern 4", "pattern 5"),
        replaced(line("precision") + "\n", ""),
        good + line("top") + "\n",
        replaced(line("width"), "width 1E-1000"),
    };
    for (size_t i = 0; i < std::size(damaged); ++i) EXPECT_FALSE(ParseDeepViewRecord(damaged[i])) << "case " << i;
    for (const int32_t limit : {1, 100000, kDeepMostIterations}) {
        const auto record = ParseDeepViewRecord(replaced("iterations 4096", "iterations " + std::to_string(limit)));
        ASSERT_TRUE(record) << limit;
        EXPECT_EQ(record->settings.MaxCount, limit);
    }
}

class DeepRender : public RenderTest {
protected:
    DeepRender() : RenderTest("mirokan-deep-") {}

    // The render into the file of the test's folder.
    int Render(const std::string& file, const std::vector<std::string>& arguments, bool progress = false) {
        std::vector<std::string> all{In(file)};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return RenderTest::Render(all, progress);
    }
};

// The spiral at 1E-30, where the counts need perturbation and every one of them differs.
const std::vector<std::string> kMinibrot = {"--deep", "--centre", std::string(kSpiral) + ",1e-30",
                                            "--iterations", "100000", "--size", "40x30"};

std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Every pixel is computed on its own at its own point: the file is the same on any number of
// threads, and interlaced as plain.
TEST_F(DeepRender, TheSameFileOnAnyNumberOfThreadsAndInterlaced) {
    ASSERT_EQ(Render("all.bmp", kMinibrot), 0) << err.str();
    ASSERT_EQ(Render("one.bmp", With(kMinibrot, {"--threads", "1"})), 0) << err.str();
    ASSERT_EQ(Render("three.bmp", With(kMinibrot, {"--threads", "3"})), 0) << err.str();
    ASSERT_EQ(Render("interlaced.bmp", With(kMinibrot, {"--interlaced"})), 0) << err.str();
    const std::vector<uint8_t> all = Bytes(In("all.bmp"));
    EXPECT_EQ(Bytes(In("one.bmp")), all);
    EXPECT_EQ(Bytes(In("three.bmp")), all);
    EXPECT_EQ(Bytes(In("interlaced.bmp")), all);
}

// A picture file keeps the deep view whole and reads it back, also one far deeper than a
// render would reach in reasonable time.
TEST_F(DeepRender, APictureFileKeepsADeepRecordWhole) {
    const DeepWindow view = SpiralView("1e-20000", 2, 1);
    const std::string record = DeepViewRecordText(view, RenderSettings{});
    ASSERT_GT(record.size(), size_t{64 * 1024});
    {
        OutputFile file(In("deepest.png"));
        const uint32_t pixels[2] = {0xFF000000u, 0xFFFFFFFFu};
        WritePicture(file, 2, 1, RowsOf(1, [&](int32_t) { return pixels; }), view, RenderSettings{});
    }
    std::string why;
    EXPECT_EQ(ReadPngText(In("deepest.png"), kViewRecordKey, why), record) << why;
    const StartView start = StartOf({"--from", In("deepest.png"), "--size", "2x1"}, 2, 1);
    ASSERT_TRUE(start.deep);
    ExpectSameDeepView(*start.deep, view);
}

// Just inside and just outside the deep limit: 2^-1000000 is 1.01003405919803022470...e-301030
// and 2^1000000 is 9.90065622929589825069...e301029.
const std::string kDeepestWidth = "1.0100340591980302248e-301030";
const std::string kBelowTheDeepest = "1.0100340591980302247e-301030";
const std::string kLargest = "9.9006562292958982506e301029";
const std::string kBeyondTheLargest = "9.9006562292958982507e301029";

// The limit's edge as typed: a width just inside it is taken, one just outside refused; so are
// the largest numbers and those just beyond; a width below the type's range is refused as one
// above it is, each naming the limit, and none taken as 0.
TEST(DeepLimit, TypedViewsAtItsEdge) {
    const std::string tooDeep = "is deeper than the deepest supported width, 2^-1000000 (about 1.01e-301030)";
    const std::string tooLarge = "is not below the largest supported number, 2^1000000 (about 9.9e301029)";
    struct Case {
        std::string option, view, refusal;  // no refusal: taken
    };
    const Case cases[] = {
        {.option = "--view", .view = "-0.75,0.1," + kDeepestWidth, .refusal = ""},
        {.option = "--view", .view = "-0.75,0.1," + kBelowTheDeepest,
         .refusal = "--view: width '" + kBelowTheDeepest + "' " + tooDeep},
        {.option = "--view", .view = "-0.75,0.1,1e-99999999", .refusal = "--view: width '1e-99999999' " + tooDeep},
        {.option = "--view", .view = "-0.75,0.1,1e-999999999", .refusal = "--view: width '1e-999999999' " + tooDeep},
        {.option = "--view", .view = "-0.75,0.1,1e999999999", .refusal = "--view: width '1e999999999' " + tooLarge},
        {.option = "--view", .view = "-0.75,0.1,0.0000000001e-301020", .refusal = "--view: width '0.0000000001e-301020' " + tooDeep},
        {.option = "--centre", .view = kLargest + ",-" + kLargest + ",1e301000", .refusal = ""},
        {.option = "--centre", .view = kBeyondTheLargest + ",0,1e301000",
         .refusal = "--centre: '" + kBeyondTheLargest + "' " + tooLarge},
        {.option = "--centre", .view = "0,-" + kBeyondTheLargest + ",1e301000",
         .refusal = "--centre: '-" + kBeyondTheLargest + "' " + tooLarge},
        {.option = "--centre", .view = "1e400000,0,1e-30", .refusal = "--centre: '1e400000' " + tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + " " + c.view);
        std::string error;
        const auto start = Start({"--deep", c.option, c.view}, 16, 16, error);
        if (!c.refusal.empty()) {
            EXPECT_FALSE(start);
            EXPECT_EQ(error, c.refusal);
            continue;
        }
        ASSERT_TRUE(start && start->deep) << error;
        EXPECT_EQ(ViewLimitFault(*start->deep), DeepLimitFault::None);
        EXPECT_TRUE(start->deep->Dot.IsRegular());
    }
}

// Every view within the limit that the program writes, it reads back: the deepest, one at the
// largest numbers and the deepest width together (the most bits and the longest record, well
// past the 1 MiB a picture file's text once had), and a deep view whose edges overflowed
// ("INF"), as --deep --from makes of a normal file's. A view past the limit is refused before
// a file is made.
TEST_F(DeepRender, EveryViewWithinTheLimitReadsBackFromItsFile) {
    const uint32_t pixels[2] = {0xFF000000u, 0xFFFFFFFFu};
    const auto write = [&](const std::string& name, const DeepWindow& view) {
        OutputFile file(In(name));
        WritePicture(file, 2, 1, RowsOf(1, [&](int32_t) { return pixels; }), view, RenderSettings{});
    };
    ViewWindow overflowed;
    SetDefaultView(overflowed, 2);
    overflowed.Cx2 = std::numeric_limits<Extended>::infinity();
    {
        OutputFile file(In("overflowed.png"));
        WritePicture(file, 2, 1, RowsOf(1, [&](int32_t) { return pixels; }), overflowed, RenderSettings{});
    }
    const std::vector<std::string> views[] = {
        {"--deep", "--view", "-0.75,0.1," + kDeepestWidth},
        {"--deep", "--view", kLargest + ",-" + kLargest + "," + kDeepestWidth},
        {"--deep", "--from", In("overflowed.png")},
    };
    for (size_t i = 0; i < std::size(views); ++i) {
        SCOPED_TRACE(i);
        const StartView typed = StartOf(views[i], 2, 1);
        ASSERT_TRUE(typed.deep);
        const std::string name = "view" + std::to_string(i) + ".png";
        write(name, *typed.deep);
        std::string why;
        const auto text = ReadPngText(In(name), kViewRecordKey, why);
        ASSERT_TRUE(text) << why;
        EXPECT_EQ(*text, DeepViewRecordText(*typed.deep, RenderSettings{}));
        std::string error;
        const auto back = Start({"--from", In(name), "--size", "2x1"}, 2, 1, error);
        ASSERT_TRUE(back && back->deep) << error;
        EXPECT_EQ(DeepViewRecordText(*back->deep, RenderSettings{}), *text);
        if (i == 1) {
            EXPECT_GT(text->size(), size_t{1024 * 1024});
        }
        if (i == 2) {
            EXPECT_NE(text->find("\nright INF\n"), std::string::npos) << *text;
        }
    }
    DeepWindow past = *StartOf(views[0], 2, 1).deep;
    SetWindowPrecision(past, PrecisionOfWindow(past) + kChangeHeadroomBits);
    geometry::ZoomInView(past, 2, 1);
    EXPECT_EQ(ViewLimitFault(past), DeepLimitFault::TooDeep);
    EXPECT_THROW(write("past.png", past), EDeepLimit);
    EXPECT_FALSE(fs::exists(In("past.png")));
}

// A file an earlier version wrote of a view deeper than the limit (its precision above the most
// bits, its width 1E-315000) is refused with the limit named, not as damaged, and unread.
TEST_F(DeepRender, AFileOfADeeperViewIsRefusedNamingTheLimit) {
    const std::string deeper =
        "deep yes\nprecision 1046500\nleft -7.5E-1\ntop 1E-1\nright -7.5E-1\nwidth 1E-315000\n"
        "iterations 256\npattern 4\nthin 1\ninterlaced no\n";
    WriteFileWhole(In("deeper.png"), [&](const ByteSink& sink) {
        PngEncoder png(sink, 1, 1, {{kViewRecordKey, deeper}});
        const uint32_t pixel = 0xFF000000u;
        png.Rows(&pixel, 1);
        png.End();
    });
    std::string error;
    EXPECT_FALSE(Start({"--from", In("deeper.png")}, 2, 1, error));
    EXPECT_EQ(error, In("deeper.png") +
                         ": its view is deeper than the deepest supported width, 2^-1000000 (about 1.01e-301030)");
    EXPECT_EQ(DeepRecordLimitFault(deeper), DeepLimitFault::TooDeep);
    std::string normal = deeper;
    normal.replace(normal.find("1E-315000"), 9, "1E-30");
    EXPECT_EQ(DeepRecordLimitFault(normal), DeepLimitFault::None);
}

// A deep render's pixels are those of the counts of the shared deep drawing, each coloured as
// the window colours it.
TEST_F(DeepRender, ItsCountsAreThoseOfTheDeepPicture) {
    const std::vector<std::string> options = With(kMinibrot, {"--pattern", "8"});
    ASSERT_EQ(Render("deep.bmp", options), 0) << err.str();
    const StartView start = StartOf(options, 40, 30);
    ASSERT_TRUE(start.deep);
    ASSERT_FALSE(ExtendedResolves(*start.deep));
    const DeepView view = DeepViewOf(*start.deep);
    const std::atomic<bool> never{false};
    const auto reference = ComputeDeepReference(view, 40, 30, 100000, never, {});
    ASSERT_TRUE(reference);
    const DeepPicture picture(view, reference, 40);
    std::vector<std::vector<uint32_t>> rows;
    std::set<int32_t> counts;
    for (int32_t y = 0; y < 30; ++y) {
        rows.emplace_back();
        for (const int32_t count : RowCounts(picture, y, 100000)) {
            counts.insert(count);
            rows.back().push_back(PixelOf(ColourOfCount(count, 100000, 1), PaletteTableOf(1)));
        }
    }
    EXPECT_GT(counts.size(), 100u) << "a view without detail tells little";
    EXPECT_EQ(Bytes(In("deep.bmp")), EncodeBmp(40, 30, [&](int32_t y) { return rows[static_cast<size_t>(y)].data(); }));
}

// Where 80 bits resolve the view, --deep gives the bytes it gives without.
TEST_F(DeepRender, ShallowViewsGiveTheBytesTheyGiveWithout) {
    const std::vector<std::string> views[] = {
        {"--size", "61x47"},
        {"--size", "61x47", "--view", "-0.75,-0.1,0.01", "--iterations", "1024", "--pattern", "8"},
        {"--size", "40x30", "--centre", "-0.7436438870371587,0.1318259042053119,1e-10", "--iterations", "4096",
         "--interlaced"},
    };
    for (const auto& view : views) {
        ASSERT_EQ(Render("normal.bmp", view), 0) << err.str();
        ASSERT_EQ(Render("deep.bmp", With(view, {"--deep"})), 0) << err.str();
        EXPECT_EQ(Bytes(In("deep.bmp")), Bytes(In("normal.bmp"))) << view[3];
    }
}

// A PNG file of a deep render keeps the deep view: --from restores it exactly, at the same
// size the same file, and turns deep zoom on.
TEST_F(DeepRender, FromADeepPngRestoresItsViewExactly) {
    ASSERT_EQ(Render("deep.png", kMinibrot), 0) << err.str();
    const StartView original = StartOf(kMinibrot, 40, 30);
    ASSERT_TRUE(original.deep);
    const StartView restored = StartOf({"--from", In("deep.png"), "--size", "40x30"}, 40, 30);
    ASSERT_TRUE(restored.deep);
    ExpectSameDeepView(*restored.deep, *original.deep);
    EXPECT_EQ(restored.settings.MaxCount, 100000);
    ASSERT_EQ(Render("again.png", {"--from", In("deep.png"), "--size", "40x30"}), 0) << err.str();
    EXPECT_EQ(Bytes(In("again.png")), Bytes(In("deep.png")));

    // A shallow view in deep zoom comes back as the same 80-bit view, and its picture with it.
    const std::vector<std::string> shallow = {"--view", "-1,-1,2", "--size", "48x36", "--thin", "4"};
    ASSERT_EQ(Render("shallow.png", With(shallow, {"--deep"})), 0) << err.str();
    ASSERT_EQ(Render("normal.bmp", shallow), 0) << err.str();
    ASSERT_EQ(Render("from.bmp", {"--from", In("shallow.png"), "--size", "48x36"}), 0) << err.str();
    EXPECT_EQ(Bytes(In("from.bmp")), Bytes(In("normal.bmp")));
    const StartView mode = StartOf({"--from", In("shallow.png")}, 48, 36);
    EXPECT_TRUE(mode.deep);
    // A normal PNG stays normal, unless --deep asks for deep zoom.
    ASSERT_EQ(Render("normal.png", shallow), 0) << err.str();
    EXPECT_FALSE(StartOf({"--from", In("normal.png")}, 48, 36).deep);
    const StartView turnedOn = StartOf({"--from", In("normal.png"), "--deep"}, 48, 36);
    ASSERT_TRUE(turnedOn.deep);
    ExpectSameView(turnedOn.view, StartOf(shallow, 48, 36).view);
}

// On a terminal the reference orbit's bar comes first, on a line of its own, then the rows'.
TEST_F(DeepRender, ShowsTheReferenceThenTheRows) {
    ASSERT_EQ(Render("deep.bmp", kMinibrot, true), 0) << err.str();
    const std::string shown = err.str();
    const size_t reference = shown.find("\rreference [#########################] 100%");
    const size_t rows = shown.find("\n\r[#########################] 100%");
    EXPECT_NE(reference, std::string::npos) << shown;
    EXPECT_NE(rows, std::string::npos) << shown;
    EXPECT_LT(reference, rows) << shown;
    EXPECT_EQ(shown.back(), '\n');
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

// Past the range of every hardware type the picture still has its detail: neighbouring pixels
// differ, across and down. Beside i, a point that never escapes, a pixel escapes after some
// 26,400 iterations at this width.
// The counts of a 12 x 9 view of width 1e-10000 about i at 27,000 iterations, each pixel
// iterated on its own in 40,000 bits (the differences of neighbouring pixels, 2^-33,000 of
// the view, grow by 2^1.25 an iteration about i's cycle: the rounding of that brute force stays
// below them to the end). Taken once, in about eight minutes of one core.
constexpr int32_t kDeepestCounts[9][12] = {
    {26582, 26583, 26590, 26587, 26596, 26586, 26591, 26584, 26583, 26583, 26584, 26581},
    {26587, 26590, 26584, 26583, 26585, 26587, 26584, 26582, 26582, 26582, 26581, 26580},
    {26582, 26582, 26582, 26582, 26584, 26588, 26583, 26581, 26581, 26581, 26580, 26580},
    {26580, 26580, 26580, 26581, 26582, 26585, 26583, 26581, 26580, 26580, 26580, 26579},
    {26579, 26579, 26580, 26580, 26581, 26584, 26583, 26580, 26580, 26580, 26579, 26579},
    {26579, 26579, 26579, 26580, 26580, 26583, 26581, 26580, 26580, 26579, 26579, 26579},
    {26578, 26579, 26579, 26579, 26579, 26579, 26579, 26579, 26579, 26579, 26579, 26579},
    {26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578},
    {26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578, 26578},
};

// A view far below where long double's exponent ends, in wide-exponent deltas, is drawn with
// the counts of arbitrary precision.
TEST_F(DeepRender, AViewOf1EMinus10000HasTheCountsOfArbitraryPrecision) {
    ASSERT_EQ(Render("deepest.bmp", {"--deep", "--centre", "0,1,1e-10000", "--size", "12x9", "--iterations", "27000"}), 0)
        << err.str();
    std::vector<std::vector<uint32_t>> rows;
    for (const auto& row : kDeepestCounts) {
        rows.emplace_back();
        for (const int32_t count : row) rows.back().push_back(PixelOf(ColourOfCount(count, 27000, 1), PaletteTableOf(0)));
    }
    EXPECT_EQ(Bytes(In("deepest.bmp")), EncodeBmp(12, 9, [&](int32_t y) { return rows[static_cast<size_t>(y)].data(); }));
}

}  // namespace

// At the Auto limit the file is the same on any number of threads; the PNG keeps the limit
// chosen as the number it was, so --from draws the same file again, and that is the file of a
// render asked for that number. The probe shows its bar before the reference's and the rows'.
TEST_F(DeepRender, AutoKeepsTheLimitItChose) {
    const std::vector<std::string> spiral = {"--deep", "--centre", std::string(kSpiral) + ",1e-20", "--iterations",
                                             "auto", "--size", "48x27"};
    ASSERT_EQ(Render("all.png", spiral, true), 0) << err.str();
    EXPECT_NE(err.str().find("\rauto limit [#########################] 100%"), std::string::npos) << err.str();
    ASSERT_EQ(Render("one.png", With(spiral, {"--threads", "1"})), 0) << err.str();
    ASSERT_EQ(Render("three.png", With(spiral, {"--threads", "3"})), 0) << err.str();
    const std::vector<uint8_t> all = Bytes(In("all.png"));
    EXPECT_EQ(Bytes(In("one.png")), all);
    EXPECT_EQ(Bytes(In("three.png")), all);
    const StartView chosen = StartOf({"--from", In("all.png")}, 48, 27);
    const int32_t limit = chosen.settings.MaxCount;
    EXPECT_GE(limit, 4096) << "the spiral's pixels escape after some 10,000 iterations";
    EXPECT_EQ(limit & (limit - 1), 0) << "a limit of the doubling ladder";
    ASSERT_EQ(Render("from.png", {"--from", In("all.png"), "--size", "48x27"}), 0) << err.str();
    EXPECT_EQ(Bytes(In("from.png")), all);
    std::vector<std::string> asked = spiral;
    asked[4] = std::to_string(limit);
    ASSERT_EQ(Render("asked.png", asked), 0) << err.str();
    EXPECT_EQ(Bytes(In("asked.png")), all);
    // A shallow view in deep zoom takes the limit of its probe too, and is drawn at it in 80
    // bits, as without deep zoom.
    const std::vector<std::string> shallow = {"--view", "-0.75,-0.1,0.01", "--size", "32x24"};
    ASSERT_EQ(Render("shallow.png", With(shallow, {"--deep", "--iterations", "auto"})), 0) << err.str();
    ASSERT_EQ(Render("shallow.bmp", With(shallow, {"--deep", "--iterations", "auto"})), 0) << err.str();
    const int32_t shallowLimit = StartOf({"--from", In("shallow.png")}, 32, 24).settings.MaxCount;
    ASSERT_EQ(Render("normal.bmp", With(shallow, {"--iterations", std::to_string(shallowLimit)})), 0) << err.str();
    EXPECT_EQ(Bytes(In("shallow.bmp")), Bytes(In("normal.bmp")));
}
