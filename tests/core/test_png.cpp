// PNG pictures and the view they carry: the same pixels as the BMP file, a view that reads
// back bit for bit, rendering from a PNG, and the refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "batch/batch_render.h"
#include "numbers/errors.h"
#include "platform/command_line.h"
#include "tools/bmp_writer.h"
#include "tools/file_output.h"
#include "tools/picture_writer.h"
#include "tools/png_file.h"
#include "tools/view_record.h"
#include "nav/zoom.h"
#include "tests/support/render_fixture.h"

namespace {

namespace fs = std::filesystem;

using Octets = std::vector<uint8_t>;

Octets Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

Octets& operator+=(Octets& a, const Octets& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Octets operator+(Octets a, const Octets& b) { return a += b; }

Octets Of(const std::string& text) { return Octets(text.begin(), text.end()); }

// A chunk as a PNG file holds it: its length, type, data and the CRC of type and data.
Octets Chunk(const char* type, const Octets& data) {
    const Octets body = Of(type) + data;
    return Be32(static_cast<uint32_t>(data.size())) + body +
           Be32(static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

Octets Deflated(const std::string& text) {
    uLongf size = compressBound(text.size());
    Octets out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    out.resize(size);
    return out;
}

const Octets kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const Octets kHeader = Chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});  // 1 x 1, RGB
const Octets kPixels = Chunk("IDAT", Deflated(std::string(4, '\0')));
const Octets kEnd = Chunk("IEND", {});
const Octets kKey = Of(kViewRecordKey) + Octets{0};

// A 1 x 1 picture with these chunks before its pixels and those after.
Octets PngFile(const Octets& before, const Octets& after = {}) {
    return kSignature + kHeader + before + kPixels + after + kEnd;
}

class Png : public RenderTest {
protected:
    Png() : RenderTest("mirokan-png-") {}

    // The picture of a BMP file from the top down, as RGB bytes.
    static std::vector<uint8_t> BmpRgb(const std::string& path, int width, int height) {
        const std::vector<uint8_t> file = Bytes(path);
        std::vector<uint8_t> rgb;
        const size_t rowSize = BmpRowSize(width);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = file.data() + kBmpHeaderSize + rowSize * static_cast<size_t>(height - 1 - y);
            for (int x = 0; x < width; ++x) rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        }
        return rgb;
    }

    // The picture of a PNG file as RGB bytes, read by the library's own simple reader.
    static std::vector<uint8_t> PngRgb(const std::string& path, int& width, int& height) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        return rgb;
    }

};

TEST(PictureFormat, FollowsTheExtensionInAnyCase) {
    EXPECT_EQ(FormatOf("a.png"), PictureFormat::Png);
    EXPECT_EQ(FormatOf("x/A.PNG"), PictureFormat::Png);
    EXPECT_EQ(FormatOf("a.Bmp"), PictureFormat::Bmp);
    EXPECT_EQ(FormatOf("-"), PictureFormat::Bmp);
    EXPECT_EQ(FormatOf("/dev/null"), PictureFormat::Bmp);  // a device: nothing to go by
    for (const char* other : {"a.jpg", "a", "pictures.png/a", "a.png.txt", ".bmpx"}) {
        EXPECT_EQ(FormatOf(other), PictureFormat::Unknown) << other;
    }
    const ParsedBatch refused = ParseBatchArguments({"x.jpg"});
    EXPECT_FALSE(refused.options);
    EXPECT_EQ(refused.error, "--render wants a file name ending in .bmp or .png, not x.jpg");
    // The 4 GiB limit is the BMP header's, not PNG's.
    EXPECT_FALSE(ParseBatchArguments({"x.bmp", "--size", "40000x40000"}).options);
    EXPECT_TRUE(ParseBatchArguments({"x.png", "--size", "40000x40000"}).options);
}

// Every edge reads back to the same extended value, however many digits it needs.
TEST(ViewRecord, ReadsBackBitForBit) {
    volatile Extended infinity = std::numeric_limits<Extended>::infinity();
    const Extended values[] = {-2.0L, 1.0L / 3.0L, -0.7454296L, 0.113L + 1e-19L,
                               std::numeric_limits<Extended>::denorm_min(),
                               std::numeric_limits<Extended>::max(), -1e-4000L, 0.0L, -0.0L,
                               infinity, -infinity, infinity - infinity,  // what the arithmetic makes
                               std::numeric_limits<Extended>::quiet_NaN()};
    for (const Extended left : values) {
        for (const Extended right : values) {
            ViewWindow view;
            view.Cx1 = left;
            view.Cy1 = -right;
            view.Cx2 = right;
            RenderSettings settings;
            settings.MaxCount = 131072;
            settings.ColKind = 1;
            settings.Thin = 32;
            settings.FirstStep = kInterlacedStep;
            const auto record = ParseViewRecord(ViewRecordText(view, settings));
            ASSERT_TRUE(record);
            EXPECT_TRUE(std::memcmp(&record->view.Cx1, &view.Cx1, 10) == 0);
            EXPECT_TRUE(std::memcmp(&record->view.Cy1, &view.Cy1, 10) == 0);
            EXPECT_TRUE(std::memcmp(&record->view.Cx2, &view.Cx2, 10) == 0);
            EXPECT_EQ(record->settings.MaxCount, 131072);
            EXPECT_EQ(record->settings.ColKind, 1);
            EXPECT_EQ(record->settings.Thin, 32);
            EXPECT_EQ(record->settings.FirstStep, kInterlacedStep);
        }
    }
}

TEST(ViewRecord, RefusesWhatTheWindowCouldNotHold) {
    const std::string good = ViewRecordText(ViewWindow{}, RenderSettings{});
    ASSERT_TRUE(ParseViewRecord(good));
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string damaged[] = {
        "",
        good.substr(0, good.find("thin")),  // a line missing
        good + "colour red\n",              // one too many
        good + "left 1\n",                  // twice
        replaced("iterations 256", "iterations 300"),
        replaced("pattern 4", "pattern 5"),
        replaced("thin 1", "thin 64"),
        replaced("interlaced no", "interlaced maybe"),
        replaced("left ", "left x"),
        replaced("top ", "top 1e99999"),
        replaced("iterations 256", "iterations +256"),
        replaced("thin 1", "thin 1 "),
    };
    for (const std::string& text : damaged) EXPECT_FALSE(ParseViewRecord(text)) << text;
}

// An edge and the width are read in the writer's decimal form only, and the width must be what
// right - left makes of the edges. The record's right edge is 1.
TEST(ViewRecord, ReadsTheWritersFormOnlyAndChecksTheWidth) {
    struct Case {
        const char* left;
        const char* width;
        bool accepted;
    };
    const Case cases[] = {
        {"-2", "3", true},        {"-2.0", "3", true},        {"-20e-1", "3.0", true},
        {"-2e+0", "3e0", true},   {"1", "0", true},           {"inf", "-inf", true},
        {"-inf", "inf", true},    {"nan", "nan", true},       {"4e-4951", "1", true},  // a denormal
        {".", "1", false},        {"1e", "0", false},         {"-2.", "3", false},
        {"-.5e1", "6", false},    {"+1", "0", false},         {" -2", "3", false},
        {"-2 ", "3", false},      {"-2E0", "3", false},       {"-0x2p0", "3", false},
        {"-2\r", "3", false},    {"infinity", "-inf", false}, {"nan(1)", "nan", false},
        {"-1e5000", "inf", false}, {"1e-5000", "1", false},   {"", "1", false},
        {"-2", "banana", false},  {"-2", "", false},          {"-2", "5", false},
        {"-2", "3.", false},      {"-2", "+3", false},        {"1", "-0", false},
        {"nan", "-nan", false},   {"-2", "3.0000000000000000004", false},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("left ") + c.left + "\ntop -1.5\nright 1\nwidth " + c.width +
                                 "\niterations 256\npattern 4\nthin 1\ninterlaced no\n";
        const auto record = ParseViewRecord(text);
        EXPECT_EQ(record.has_value(), c.accepted) << "left " << c.left << ", width " << c.width;
        if (record) {
            EXPECT_EQ(record->view.Cx2, 1.0L);
        }
    }
}

// Every view the window reaches by zooming in or out about the centre, down to a width of
// nothing and up to edges beyond the largest value, is written in a form that reads back to
// the same bits.
TEST(ViewRecord, EveryViewTheZoomReachesReadsBack) {
    ViewWindow view;
    SetDefaultView(view, 200);
    bool zero = false, infinite = false, undefined = false;
    const auto check = [&] {
        const auto record = ParseViewRecord(ViewRecordText(view, RenderSettings{}));
        ASSERT_TRUE(record) << ViewRecordText(view, RenderSettings{});
        for (const auto& [read, edge] : {std::pair{record->view.Cx1, view.Cx1}, {record->view.Cy1, view.Cy1},
                                         {record->view.Cx2, view.Cx2}}) {
            ASSERT_EQ(std::memcmp(&read, &edge, 10), 0) << ViewRecordText(view, RenderSettings{});
        }
        zero |= view.Cx2 - view.Cx1 == 0;
        infinite |= std::isinf(view.Cx1);
        undefined |= std::isnan(view.Cy1);
    };
    const auto zoom = [&](int times, auto step) {
        for (int i = 0; i < times && !undefined && !HasFatalFailure(); ++i, step(view, 200, 198)) check();
    };
    zoom(120, ZoomInView);  // to a width of nothing
    zoom(20, ZoomOutView);
    SetDefaultView(view, 200);
    zoom(20000, ZoomOutView);  // to infinite edges, and a bottom edge of inf - inf
    EXPECT_TRUE(zero && infinite && undefined) << "the zoom did not reach every kind of view";
}

// The same pixels as the BMP file of the same render, and the view as text in the file.
TEST_F(Png, SamePixelsAsTheBmpAndTheViewInside) {
    const std::vector<std::string> options = {"--size", "61x47", "--view", "-0.75,-0.1,0.01",
                                              "--iterations", "1024", "--pattern", "8", "--interlaced"};
    std::vector<std::string> png = {In("p.png")}, bmp = {In("p.bmp")};
    png.insert(png.end(), options.begin(), options.end());
    bmp.insert(bmp.end(), options.begin(), options.end());
    ASSERT_EQ(Render(png), 0) << err.str();
    ASSERT_EQ(Render(bmp), 0) << err.str();
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = PngRgb(In("p.png"), width, height);
    ASSERT_EQ(width, 61);
    ASSERT_EQ(height, 47);
    EXPECT_EQ(pixels, BmpRgb(In("p.bmp"), 61, 47));

    std::string why;
    const auto text = ReadPngText(In("p.png"), kViewRecordKey, why);
    ASSERT_TRUE(text) << why;
    const auto record = ParseViewRecord(*text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->view.Cx1, -0.75L);
    EXPECT_EQ(record->view.Cy1, -0.1L);
    EXPECT_EQ(record->view.Cx2, -0.75L + 0.01L);
    EXPECT_EQ(record->settings.MaxCount, 1024);
    EXPECT_EQ(record->settings.ColKind, 1);
    EXPECT_EQ(record->settings.FirstStep, kInterlacedStep);
}

// The writer chooses the format by the output it is given: a file by its name's extension
// (any other name, as the window's save may give, is BMP), and an output written into directly,
// here a FIFO whose name ends in .png, BMP. It asks for the rows in the order of the format and
// takes them in blocks; a BMP file's blocks also come encoded by the producer with the writer's
// encoder (here every other one, the rest left to the writer): the bytes are those of the
// picture written a row at a time.
TEST_F(Png, TheWriterChoosesTheFormatByItsOutput) {
    constexpr int32_t kWidth = 5, kHeight = 7, kBlock = 3;  // the last block is shorter
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x050A0F);
    const auto rowAt = [&](int32_t y) { return pixels.data() + static_cast<size_t>(y) * kWidth; };
    std::vector<std::pair<RowOrder, bool>> asked;  // the order, and whether with an encoder
    const PictureRows blocks = [&](const RowsWanted& wanted, const RowBlock& take) {
        asked.emplace_back(wanted.order, static_cast<bool>(wanted.encode));
        for (int32_t done = 0, n = 0; done < kHeight; done += kBlock, ++n) {
            const int32_t rows = std::min(kBlock, kHeight - done);
            const uint32_t* top = rowAt(wanted.order == RowOrder::TopDown ? done : kHeight - done - rows);
            std::vector<uint8_t> encoded;
            if (wanted.encode && n % 2 == 0) wanted.encode(top, rows, encoded);
            take(top, rows, encoded);
        }
    };
    ViewWindow view;
    SetDefaultView(view, kWidth);
    const RenderSettings settings;
    ASSERT_EQ(mkfifo(In("fifo.png").c_str(), 0600), 0) << std::strerror(errno);
    const std::vector<uint8_t> bmp = EncodeBmp(kWidth, kHeight, rowAt);

    const std::pair<const char*, PictureFormat> cases[] = {
        {"a.png", PictureFormat::Png}, {"b.PNG", PictureFormat::Png}, {"c.bmp", PictureFormat::Bmp},
        {"d.txt", PictureFormat::Bmp}, {"e", PictureFormat::Bmp},     {"fifo.png", PictureFormat::Bmp},
    };
    for (const auto& [name, format] : cases) {
        asked.clear();
        auto fromFifo = std::async(std::launch::async, [&, name = name] {
            return std::string(name) == "fifo.png" ? Bytes(In(name)) : std::vector<uint8_t>{};
        });
        {
            OutputFile file(In(name));
            WritePicture(file, kWidth, kHeight, blocks, view, settings);
        }
        const std::vector<uint8_t> read = fromFifo.get();
        const std::vector<uint8_t> bytes = std::string(name) == "fifo.png" ? read : Bytes(In(name));
        const bool png = format == PictureFormat::Png;
        EXPECT_EQ(asked, (std::vector<std::pair<RowOrder, bool>>{{png ? RowOrder::TopDown : RowOrder::BottomUp, !png}}))
            << name;
        if (format == PictureFormat::Bmp) {
            EXPECT_EQ(bytes, bmp) << name;
            continue;
        }
        int width = 0, height = 0;
        const std::vector<uint8_t> rgb = PngRgb(In(name), width, height);
        EXPECT_EQ(width, kWidth) << name;
        EXPECT_EQ(height, kHeight) << name;
        std::vector<uint8_t> expected;
        for (const uint32_t p : pixels) expected.insert(expected.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        EXPECT_EQ(rgb, expected) << name;
        std::string why;
        EXPECT_EQ(ReadPngText(In(name), kViewRecordKey, why), ViewRecordText(view, settings)) << why;
    }
}

// A picture without pixels is refused before a byte is written: the file is not made.
TEST_F(Png, TheWriterRefusesAPictureWithoutPixels) {
    ViewWindow view;
    SetDefaultView(view, 10);
    for (const auto& [width, height] : {std::pair{0, 10}, std::pair{10, 0}}) {
        for (const char* name : {"empty.bmp", "empty.png"}) {
            OutputFile file(In(name));
            try {
                WritePicture(file, width, height, RowsOf(height, [](int32_t) { return nullptr; }), view, {});
                ADD_FAILURE() << name << " written";
            } catch (const EWriteError& e) {
                EXPECT_STREQ(e.what(), kNoPictureText);
            }
        }
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

// The encoder keeps its own sink: one made for the call, as a lambda is, still takes the rows
// and the end once the call is over.
TEST(PngEncoderSink, OutlivesTheCallThatGaveIt) {
    struct Sink {
        int* alive;
        std::vector<uint8_t>* out;
        Sink(int* a, std::vector<uint8_t>* o) : alive(a), out(o) { ++*alive; }
        Sink(const Sink& other) : alive(other.alive), out(other.out) { ++*alive; }
        ~Sink() { --*alive; }
        void operator()(const uint8_t* data, size_t size) const {
            EXPECT_GT(*alive, 0) << "a sink that no longer exists is written to";
            out->insert(out->end(), data, data + size);
        }
    };
    int alive = 0;
    std::vector<uint8_t> out;
    PngEncoder png(Sink(&alive, &out), 1, 1, {});
    ASSERT_GT(alive, 0) << "the encoder does not keep its sink";
    const uint32_t pixel = 0xFF102030u;
    png.Rows(&pixel, 1);
    png.End();
    ASSERT_GT(out.size(), 8u);
    EXPECT_EQ(png_sig_cmp(out.data(), 0, 8), 0);
}

// --from renders a PNG's view at another size: the file equals the render of the same view
// given by hand.
TEST_F(Png, RendersTheViewOfAPngAtAnotherSize) {
    ASSERT_EQ(Render({In("small.png"), "--size", "40x30", "--view", "-1,-1,2", "--thin", "4"}), 0);
    ASSERT_EQ(Render({In("from.bmp"), "--from", In("small.png"), "--size", "128x96"}), 0) << err.str();
    ASSERT_EQ(Render({In("direct.bmp"), "--view", "-1,-1,2", "--thin", "4", "--size", "128x96"}), 0);
    EXPECT_EQ(Bytes(In("from.bmp")), Bytes(In("direct.bmp")));
    EXPECT_FALSE(ParseBatchArguments({"x.bmp", "--from", "a.png", "--view", "0,0,1"}).options);
}

TEST_F(Png, AFileWithoutAViewOfOursIsRefused) {
    ASSERT_EQ(Render({In("plain.bmp"), "--size", "8x8"}), 0);
    WriteFileWhole(In("plain.png"), [](const ByteSink& sink) {  // a PNG without our text
        PngEncoder png(sink, 1, 1, {});
        const uint32_t pixel = 0xFF102030u;
        png.Rows(&pixel, 1);
        png.End();
    });
    WriteFileWhole(In("damaged.png"), [](const ByteSink& sink) {
        PngEncoder png(sink, 1, 1, {{kViewRecordKey, "left -2\ntop x\n"}});
        const uint32_t pixel = 0;
        png.Rows(&pixel, 1);
        png.End();
    });
    const std::pair<const char*, const char*> cases[] = {
        {"plain.bmp", "is not a PNG file"},
        {"plain.png", "holds no view of this program"},
        {"damaged.png", "its view is damaged"},
        {"missing.png", "cannot be read: No such file or directory"},
        {"plain.bmp/a.png", "cannot be read: Not a directory"},
        {".", "is not a regular file"},
    };
    for (const auto& [file, why] : cases) {
        EXPECT_EQ(Render({In("out.bmp"), "--from", In(file)}), 2) << file;
        EXPECT_EQ(err.str(), "mirokan: --from " + In(file) + ": " + why + ".\n");
        EXPECT_FALSE(fs::exists(In("out.bmp")));
    }
}

// Files made to cost much or to mislead: each is read or refused on what the view needs,
// without inflating or keeping what is not the view, and the reason is the right one.
TEST_F(Png, HostileFilesCostWhatTheViewCosts) {
    const std::string view = ViewRecordText(ViewWindow{}, RenderSettings{});
    const Octets tEXt = Chunk("tEXt", kKey + Of(view));
    // Text of 7.9 MB in 8 KB, under another key; the view itself so made.
    const std::string zeros(7'900'000, '0');
    const Octets bomb = Chunk("zTXt", Of("Comment") + Octets{0, 0} + Deflated(zeros));
    Octets bombs, manyTexts, emptyChunks;
    for (int i = 0; i < 40; ++i) bombs += bomb;
    for (int i = 0; i < 1500; ++i) manyTexts += Chunk("tEXt", Of("Comment") + Octets{0, 'x'});
    for (int i = 0; i < 100'000; ++i) emptyChunks += Chunk("prVt", {});
    Octets badCrc = tEXt;
    badCrc.back() ^= 1;
    Octets badHeader = kSignature + kHeader + tEXt + kPixels + kEnd;
    badHeader[8 + 8 + 12] ^= 1;  // the header's CRC
    const Octets whole = PngFile(tEXt);
    struct Case {
        const char* name;
        Octets file;
        const char* why;  // empty: the view is read
    };
    const Case cases[] = {
        {"the writer's own form", whole, ""},
        {"after 1500 other texts", PngFile(manyTexts + tEXt), ""},
        {"after 100000 empty chunks", PngFile(emptyChunks + tEXt), ""},
        {"after 40 texts that inflate to 7.9 MB", PngFile(bombs + tEXt), ""},
        {"after the pixels", PngFile({}, tEXt), ""},
        {"in zTXt", PngFile(Chunk("zTXt", kKey + Octets{0} + Deflated(view))), ""},
        {"in iTXt", PngFile(Chunk("iTXt", kKey + Octets{0, 0} + Of("en") + Octets{0, 0} + Of(view))), ""},
        {"in compressed iTXt", PngFile(Chunk("iTXt", kKey + Octets{1, 0, 0, 0} + Deflated(view))), ""},
        {"twice", PngFile(tEXt, tEXt), "holds two views of this program, and which one is meant is unclear"},
        {"twice in two forms", PngFile(tEXt + Chunk("zTXt", kKey + Octets{0} + Deflated(view))),
         "holds two views of this program, and which one is meant is unclear"},
        {"a view inflating to 7.9 MB", PngFile(Chunk("zTXt", kKey + Octets{0} + Deflated(zeros))),
         "its view is damaged"},
        {"a view of 2^31 - 1 bytes claimed", kSignature + kHeader + Be32(0x7FFFFFFF) + Of("tEXt") + kKey,
         "its view is damaged"},
        {"a text of 2^31 - 1 bytes claimed", kSignature + kHeader + Be32(0x7FFFFFFF) + Of("tEXt") + Of("Comment"),
         "is damaged"},
        {"a length beyond 2^31 - 1", PngFile(Be32(0x80000000u) + Of("prVt") + Be32(0) + tEXt), "is damaged"},
        {"a view's CRC wrong", PngFile(badCrc), "is damaged"},
        {"the header's CRC wrong", badHeader, "is damaged"},
        {"no header first", kSignature + tEXt + kHeader + kPixels + kEnd, "is damaged"},
        {"a chunk type not of letters", PngFile(Chunk("pr1t", {}) + tEXt), "is damaged"},
        {"a view not zero-terminated", PngFile(Chunk("iTXt", kKey + Octets{0, 0} + Of("en"))), "its view is damaged"},
        {"cut in the view", Octets(whole.begin(), whole.begin() + 8 + 25 + 30), "is damaged"},
        {"cut before the end", Octets(whole.begin(), whole.end() - 12), "is damaged"},
        {"no view", PngFile(manyTexts), "holds no view of this program"},
        {"too short for a PNG", Octets(kSignature.begin(), kSignature.begin() + 5), "is not a PNG file"},
    };
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        const std::string path = In("hostile.png");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()),
                                                    static_cast<std::streamsize>(c.file.size()));
        std::string why;
        const auto text = ReadPngText(path, kViewRecordKey, why);
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(text, *c.why == '\0' ? std::optional<std::string>(view) : std::nullopt) << c.name;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Nothing inflated but the view: the 40 texts alone would be 316 MB, a claimed length 2 GiB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
}

// A FIFO would keep the reader waiting for a writer that never comes, and a folder is no
// picture: neither is opened for reading.
TEST_F(Png, OnlyARegularFileIsRead) {
    ASSERT_EQ(mkfifo(In("fifo.png").c_str(), 0600), 0) << std::strerror(errno);
    fs::create_directory(In("folder.png"));
    for (const char* name : {"fifo.png", "folder.png"}) {
        std::string why;
        auto read = std::async(std::launch::async, [&] { return ReadPngText(In(name), kViewRecordKey, why); });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << name << ": the reader waits for a writer";
            ::close(::open(In(name).c_str(), O_WRONLY));  // the writer it waits for, to let it end
        }
        EXPECT_FALSE(read.get()) << name;
        EXPECT_EQ(why, "is not a regular file") << name;
    }
}

// The reason a file cannot be read is the system's.
TEST_F(Png, SaysWhyAFileCannotBeRead) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
    std::ofstream(In("locked.png")) << "x";
    fs::permissions(In("locked.png"), fs::perms::none);
    std::string why;
    EXPECT_FALSE(ReadPngText(In("locked.png"), kViewRecordKey, why));
    EXPECT_EQ(why, "cannot be read: Permission denied");
}

}  // namespace
