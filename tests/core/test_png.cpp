// PNG pictures and the view they carry: the same pixels as the BMP file, a view that reads
// back bit for bit, rendering from a PNG, and the refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

#include "tools/batch_render.h"
#include "tools/bmp_writer.h"
#include "tools/file_output.h"
#include "tools/png_file.h"
#include "tools/view_record.h"

namespace {

namespace fs = std::filesystem;

class Png : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("mirokan-png-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string In(const char* name) const { return (folder / name).string(); }

    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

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

    int Render(const std::vector<std::string>& arguments) {
        const ParsedBatch parsed = ParseBatchArguments(arguments);
        EXPECT_TRUE(parsed.options) << parsed.error;
        if (!parsed.options) return -1;
        err.str("");
        return RunBatchRender(*parsed.options, err, false);
    }

    fs::path folder;
    std::ostringstream err;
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
    const Extended values[] = {-2.0L, 1.0L / 3.0L, -0.7454296L, 0.113L + 1e-19L,
                               std::numeric_limits<Extended>::denorm_min(),
                               std::numeric_limits<Extended>::max(), -1e-4000L};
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
    };
    for (const std::string& text : damaged) EXPECT_FALSE(ParseViewRecord(text)) << text;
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
        {"missing.png", "cannot be read"},
    };
    for (const auto& [file, why] : cases) {
        EXPECT_EQ(Render({In("out.bmp"), "--from", In(file)}), 2) << file;
        EXPECT_EQ(err.str(), "mirokan: --from " + In(file) + ": " + why + ".\n");
        EXPECT_FALSE(fs::exists(In("out.bmp")));
    }
}

}  // namespace
