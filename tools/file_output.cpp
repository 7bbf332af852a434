#include "tools/file_output.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/errors.h"

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Closes and removes the temporary file unless it was moved over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target)
        : path_(FolderOf(target) + "/.mirokan-XXXXXX") {
        fd_ = mkstemp(path_.data());
        created_ = fd_ >= 0;
    }
    ~TemporaryFile() {
        if (fd_ >= 0) close(fd_);
        if (created_ && !committed_) unlink(path_.c_str());
    }
    bool Opened() const { return created_; }

    // Collects small writes into large ones.
    bool Write(const uint8_t* data, size_t size) {
        if (buffer_.size() + size > kBufferSize && !Flush()) return false;
        if (size >= kBufferSize) return WriteOut(data, size);
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }

    // Gives the file the permissions a newly created file would have, and flushes it.
    bool Finish() {
        const mode_t mask = umask(0);
        umask(mask);
        return Flush() && fchmod(fd_, 0666 & ~mask) == 0 && fsync(fd_) == 0 &&
               close(std::exchange(fd_, -1)) == 0;
    }

    bool MoveOver(const std::string& target) {
        committed_ = rename(path_.c_str(), target.c_str()) == 0;
        return committed_;
    }

private:
    static constexpr size_t kBufferSize = size_t{1} << 20;

    bool Flush() {
        const bool ok = WriteOut(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }

    bool WriteOut(const uint8_t* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    std::vector<uint8_t> buffer_;
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
};

}  // namespace

std::string CreateErrorText(const std::string& path) { return "ﾌｧｲﾙ " + path + " を作成できません"; }

void WriteFileWhole(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        throw EFCreateError(CreateErrorText(path));
    }
    TemporaryFile file(path);
    if (!file.Opened()) throw EFCreateError(CreateErrorText(path));

    produce([&](const uint8_t* data, size_t size) {
        if (!file.Write(data, size)) throw EWriteError(kWriteErrorText);  // stop producing
    });
    if (!file.Finish()) throw EWriteError(kWriteErrorText);
    if (!file.MoveOver(path)) throw EFCreateError(CreateErrorText(path));
}
