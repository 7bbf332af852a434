// BMP bytes, the proposed file name, writing a file whole or not at all, and the signals that
// end a program part-way.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "numbers/errors.h"
#include "tests/support/file_size_limit.h"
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
    bool raised = false;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        try {
            WriteBytes(path, 100000);
        } catch (const EWriteError& e) {
            raised = std::string(e.what()) == "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(Read(path), std::string(3000, 'x'));
    EXPECT_EQ(Entries(), 1u);
}

// A child process that starts to replace a file, makes its hidden partial file, says so with a
// byte on `ready`, and waits for a byte on `go` to write the rest and finish (or, for the byte
// 'a', to abort as a failed check or an uncaught exception does). The child is
// prepared by `prepare` (how it finds a signal) before it installs the program's handlers.
class Writer {
public:
    Writer(const std::string& path, const std::function<void()>& prepare) {
        int toParent[2], toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            close(toParent[0]);
            close(toChild[1]);
            Run(path, prepare, toParent[1], toChild[0]);
        }
        close(toParent[1]);
        close(toChild[0]);
        ready_ = toParent[0];
        go_ = toChild[1];
    }
    ~Writer() {
        close(ready_);
        close(go_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // False when the child ended before its partial file was made.
    bool WaitReady() {
        char c = 0;
        return read(ready_, &c, 1) == 1;
    }
    void Go(char how = 'g') { [[maybe_unused]] const ssize_t n = write(go_, &how, 1); }
    pid_t Pid() const { return pid_; }
    int Status() {
        int status = 0;
        waitpid(pid_, &status, 0);
        reaped_ = true;
        return status;
    }

    static constexpr size_t kFirst = 1500000;  // more than the write buffer: bytes on disk
    static constexpr size_t kWhole = 2 * kFirst;

private:
    [[noreturn]] static void Run(const std::string& path, const std::function<void()>& prepare, int ready, int go) {
        prctl(PR_SET_DUMPABLE, 0);  // no core file from the signals that would make one
        prepare();
        RemovePartialFileOnSignals();
        try {
            OutputFile file(path);
            const std::vector<uint8_t> bytes(kFirst, 'n');
            file.Write(bytes.data(), bytes.size());
            if (write(ready, "r", 1) != 1) _exit(3);
            char c = 0;
            while (read(go, &c, 1) < 0 && errno == EINTR) {
            }
            if (c == 'a') std::abort();
            file.Write(bytes.data(), bytes.size());
            file.Commit();
        } catch (...) {
            _exit(4);
        }
        _exit(0);
    }

    pid_t pid_ = -1;
    int ready_ = -1, go_ = -1;
    bool reaped_ = false;
};

class Interrupted : public FileOutput {
protected:
    void SetUp() override {
        FileOutput::SetUp();
        folder = dir / "pictures";
        fs::create_directories(folder);
        target = (folder / "keep.bmp").string();
        std::ofstream(target) << "old";
    }
    // Only the old file, unchanged, in the folder (wherever it has gone).
    static void ExpectOnlyTheOldFile(const fs::path& where) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(where)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"keep.bmp"});
        EXPECT_EQ(Read(where / "keep.bmp"), "old");
    }
    // The whole of what the writer writes (compared here, not printed, on a failure).
    static bool IsTheNewFile(const fs::path& p) { return Read(p) == std::string(Writer::kWhole, 'n'); }
    static bool IsDefault(int signal) {
        struct sigaction now {};
        return sigaction(signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL;
    }

    fs::path folder;
    std::string target;
};

// Every signal that ends a process, but SIGKILL, removes the partial file and then ends it as
// the signal would: a parent sees the signal, not an exit status. One case a signal, so that a
// signal that cannot be tried here is reported as skipped on its own.
class EndingSignal : public Interrupted, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, RemovesThePartialFileAndEndsTheProcess) {
    const int signal = GetParam();
    if (!IsDefault(signal)) {  // a sanitizer's own handler, say: the child would keep it
        GTEST_SKIP() << strsignal(signal) << " is handled by someone else here";
    }
    Writer writer(target, [] {});
    ASSERT_TRUE(writer.WaitReady());
    ASSERT_EQ(kill(writer.Pid(), signal), 0);
    const int status = writer.Status();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    ExpectOnlyTheOldFile(folder);
}

INSTANTIATE_TEST_SUITE_P(EverySignalThatEndsTheProcess, EndingSignal,
                         ::testing::ValuesIn(std::vector<int>{
                             SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1,
                             SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                             SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}),
                         [](const ::testing::TestParamInfo<int>& info) {
                             const char* name = sigabbrev_np(info.param);  // none for the real-time ones
                             if (name) return std::string(name);
                             if (info.param == SIGRTMAX) return std::string("RTMAX");
                             return "RTMIN" + std::to_string(info.param - SIGRTMIN);
                         });

// A program that ends itself part-way (a failed check, an uncaught exception) leaves nothing.
TEST_F(Interrupted, AnAbortRemovesThePartialFile) {
    if (!IsDefault(SIGABRT)) GTEST_SKIP() << "SIGABRT is handled by someone else here";
    Writer writer(target, [] {});
    ASSERT_TRUE(writer.WaitReady());
    writer.Go('a');
    const int status = writer.Status();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    ExpectOnlyTheOldFile(folder);
}

// The folder moved away while the file is written: the partial file is removed from where the
// folder went, and a file that is finished lands there.
TEST_F(Interrupted, TheFolderMovedMidWay) {
    const fs::path moved = dir / "moved";
    {
        Writer writer(target, [] {});
        ASSERT_TRUE(writer.WaitReady());
        fs::rename(folder, moved);
        ASSERT_EQ(kill(writer.Pid(), SIGTERM), 0);
        const int status = writer.Status();
        ASSERT_TRUE(WIFSIGNALED(status));
        ExpectOnlyTheOldFile(moved);
    }
    fs::rename(moved, folder);
    Writer writer(target, [] {});
    ASSERT_TRUE(writer.WaitReady());
    fs::rename(folder, moved);
    writer.Go();
    EXPECT_EQ(writer.Status(), 0);
    EXPECT_TRUE(IsTheNewFile(moved / "keep.bmp"));
    EXPECT_EQ(std::distance(fs::directory_iterator(moved), fs::directory_iterator{}), 1);
    EXPECT_FALSE(fs::exists(folder));
}

// A signal ignored when the program starts (nohup, a shell's background job) stays ignored,
// and one with a handler of its own keeps it: the file is finished all the same.
void NothingToDo(int) {}
TEST_F(Interrupted, SignalsSetBeforeStayAsTheyWere) {
    const std::pair<int, void (*)(int)> cases[] = {
        {SIGHUP, SIG_IGN}, {SIGINT, SIG_IGN}, {SIGTERM, SIG_IGN}, {SIGPROF, NothingToDo}, {SIGUSR1, NothingToDo},
    };
    for (const auto& [signal, disposition] : cases) {
        SCOPED_TRACE(strsignal(signal));
        Writer writer(target, [signal = signal, disposition = disposition] {
            struct sigaction action {};
            action.sa_handler = disposition;
            action.sa_flags = SA_RESTART;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        });
        ASSERT_TRUE(writer.WaitReady());
        ASSERT_EQ(kill(writer.Pid(), signal), 0);
        writer.Go();
        EXPECT_EQ(writer.Status(), 0);
        EXPECT_TRUE(IsTheNewFile(target));
        std::ofstream(target) << "old";
    }
    ExpectOnlyTheOldFile(folder);
}

}  // namespace
