// BMP bytes, the proposed file name and writing a file whole or not at all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

#include "platform/errors.h"
#include "tools/bmp_writer.h"
#include "tools/file_output.h"
#include "tools/save_name.h"

namespace fs = std::filesystem;

namespace {

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

// A picture whose every pixel tells its place: red = x, green = y, blue = x + y.
std::vector<uint32_t> Gradient(int w, int h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[y * w + x] = 0xFF000000u | (x << 16) | (y << 8) | ((x + y) & 0xFF);
    return p;
}

std::vector<uint8_t> Encode(int w, int h) {
    const auto pixels = Gradient(w, h);
    return EncodeBmp(w, h, [&](int32_t y) { return pixels.data() + static_cast<size_t>(y) * w; });
}

TEST(Bmp, HeaderFields) {
    const auto b = Encode(5, 3);
    ASSERT_EQ(b.size(), 54u + 16u * 3u);  // 5 pixels x 3 bytes = 15, padded to 16
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Le(b, 2, 4), b.size());
    EXPECT_EQ(Le(b, 6, 4), 0u);
    EXPECT_EQ(Le(b, 10, 4), 54u);
    EXPECT_EQ(Le(b, 14, 4), 40u);
    EXPECT_EQ(Le(b, 18, 4), 5u);
    EXPECT_EQ(Le(b, 22, 4), 3u);
    EXPECT_EQ(Le(b, 26, 2), 1u);
    EXPECT_EQ(Le(b, 28, 2), 24u);
    EXPECT_EQ(Le(b, 30, 4), 0u);
    EXPECT_EQ(Le(b, 34, 4), 48u);
    for (size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(Le(b, at, 4), 0u) << at;
}

// Rows bottom-up in blue, green, red order, each padded with zeros to 4 bytes.
TEST(Bmp, RowsPaddingAndColours) {
    for (int w : {1, 2, 3, 4, 5, 7}) {
        const int h = 3;
        const auto b = Encode(w, h);
        const uint32_t rowSize = BmpRowSize(w);
        EXPECT_EQ(rowSize % 4, 0u);
        EXPECT_LT(rowSize - 3 * w, 4u);
        for (int fileRow = 0; fileRow < h; ++fileRow) {
            const int y = h - 1 - fileRow;
            const size_t start = 54 + fileRow * rowSize;
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(b[start + 3 * x + 0], (x + y) & 0xFF);
                EXPECT_EQ(b[start + 3 * x + 1], y);
                EXPECT_EQ(b[start + 3 * x + 2], x);
            }
            for (uint32_t pad = 3 * w; pad < rowSize; ++pad) EXPECT_EQ(b[start + pad], 0);
        }
    }
    EXPECT_EQ(Encode(0, 0).size(), 54u);
}

TEST(SaveName, AtLeastThreeDigits) {
    const std::pair<int, const char*> cases[] = {
        {1, "Miro001.bmp"}, {42, "Miro042.bmp"}, {999, "Miro999.bmp"}, {1000, "Miro1000.bmp"},
        {123456, "Miro123456.bmp"},
    };
    for (const auto& [n, name] : cases) EXPECT_EQ(DefaultSaveName(n), name);
}

class FileOutput : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mirokan-test-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteBytes(const std::string& path, size_t count) {
        WriteFileWhole(path, [count](const ByteSink& sink) {
            const std::vector<uint8_t> chunk(1000, 'x');
            for (size_t n = 0; n < count; n += chunk.size()) sink(chunk.data(), std::min(chunk.size(), count - n));
        });
    }
    size_t Entries() const { return std::distance(fs::directory_iterator(dir), fs::directory_iterator{}); }

    fs::path dir;
};

TEST_F(FileOutput, WritesAndReplacesWhole) {
    const std::string path = (dir / "a.bmp").string();
    WriteBytes(path, 5000);
    EXPECT_EQ(Read(path), std::string(5000, 'x'));
    WriteBytes(path, 10);
    EXPECT_EQ(Read(path), std::string(10, 'x'));
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileOutput, AFolderWhereNothingCanBeCreated) {
    for (const std::string& path :
         {std::string("/proc/Miro001.bmp"), (dir / "missing" / "Miro001.bmp").string(), dir.string()}) {
        try {
            WriteBytes(path, 10);
            ADD_FAILURE() << "wrote " << path;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "ﾌｧｲﾙ " + path + " を作成できません");
        }
    }
    EXPECT_EQ(Entries(), 0u);
}

// A write that fails part-way (here: a file-size limit, as on a full disk) leaves nothing
// behind and the file being replaced as it was.
TEST_F(FileOutput, AFullDiskLosesNothing) {
    const std::string path = (dir / "keep.bmp").string();
    WriteBytes(path, 3000);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        WriteBytes(path, 100000);
    } catch (const EWriteError& e) {
        raised = std::string(e.what()) == "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(Read(path), std::string(3000, 'x'));
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
