#include "tools/file_output.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "numbers/errors.h"
#include "tools/text_hash.h"

namespace {

// The temporary file being written, for the signal handlers: its folder, held open so that
// the file is found wherever the folder has been moved meanwhile, and its name in a fixed
// buffer, since a handler may not allocate. Lock-free atomics, so a handler may read them.
char gPartialName[NAME_MAX + 1];
std::atomic<int> gPartialFolder{-1};
std::atomic<const void*> gPartialOwner{nullptr};  // the file that set them, none when unset
const char gClaimed = 0;  // the owner while a file is being made, before they are set
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<const void*>::is_always_lock_free);

// Removes the temporary file, then ends the process as the signal's own action would (with a
// core where one is made), so that a shell sees the signal, not an exit status.
void RemovePartialAndEnd(int signal) {
    const void* owner = gPartialOwner.load();
    if (owner != nullptr && owner != &gClaimed) unlinkat(gPartialFolder.load(), gPartialName, 0);
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    sigaction(signal, &original, nullptr);
    raise(signal);  // delivered as soon as the handler returns; a fault happens again at once
}

// Every signal whose default action ends the process, but SIGKILL, which cannot be caught: those
// sent by a person or a program, and also the faults and SIGABRT, since removing a file by its
// name in a folder held open is safe in whatever state a crash leaves the program.
std::vector<int> EndingSignals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1,
                                SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                                SIGSTKFLT, SIGSYS, SIGILL, SIGTRAP,  SIGABRT, SIGBUS,  SIGFPE,
                                SIGSEGV};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

constexpr size_t kBufferSize = size_t{1} << 20;
constexpr int kMostLinks = 40;  // as the system's own limit for following links

[[noreturn]] void CannotCreate(const std::string& path, int cause) {
    throw EFCreateError(CreateErrorText(path), cause);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: symbolic links followed, a relative one from the folder of
// the link. A dangling link names the file it points to, which writing then creates.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(current.c_str(), target.data(), target.size());
        if (n < 0) CannotCreate(path, errno);
        target.resize(static_cast<size_t>(n));
        current = !target.empty() && target[0] == '/' ? target : FolderOf(current) + "/" + target;
    }
    CannotCreate(path, ELOOP);
}

constexpr char kPartialSuffix[] = ".mirokan-partial-";
constexpr size_t kUniqueLetters = 6;

const std::string kPartialTail = kPartialSuffix + std::string(kUniqueLetters, 'X');
// The most of a target's name a partial file's name keeps whole.
constexpr size_t kPartialRoom = NAME_MAX - 1 - (sizeof kPartialSuffix - 1 + kUniqueLetters);
constexpr size_t kHashLength = 17;  // "~" and 16 hexadecimal digits

// A hidden name for the file beside the target that says what the file is, should it ever be
// left behind (only SIGKILL can do that), and stays within the length a name may have: the
// target's name, or when it is too long, its start and the hash of all of it. The last six
// characters are left to be made unique.
std::string PartialName(const std::string& target) {
    const std::string name = NameOf(target);
    if (name.size() <= kPartialRoom) return "." + name + kPartialTail;
    size_t keep = kPartialRoom - kHashLength;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;  // whole characters
    char hash[kHashLength + 1];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(TextHash(name)));
    return "." + name.substr(0, keep) + hash + kPartialTail;
}

// Creates a new file of that name in the folder, its last six characters replaced until the
// name is one no file has yet, as mkstemp does; the file descriptor, or -1 with errno set.
// Each name is told to trying() before it is tried: a file is seen by others as soon as it is
// made, so a signal that comes before its name is known would leave it behind. (A name some
// other file has already is known for as long as the attempt on it takes: one in 62^6.)
int CreateUnique(int folder, std::string& name, const std::function<void(const std::string&)>& trying) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (size_t i = name.size() - kUniqueLetters; i < name.size(); ++i) name[i] = kLetters[pick(device)];
        trying(name);
        const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// CreateUnique's file, locked for as long as it is open: the lock tells a later run that its
// writer is alive (the system lets go of it when the writer ends, however it ends). A run that
// removes a dead writer's file holds the lock while it does, so a file removed between its
// making and its locking is seen here (it has no name any more) and another is made. Each name
// is told to trying() before the file is made (CreateUnique), so that a signal arriving while
// it is made or its lock waited for finds its name and removes it.
int CreateLocked(int folder, std::string& name, const std::function<void(const std::string&)>& trying) {
    for (;;) {
        const int fd = CreateUnique(folder, name, trying);
        if (fd < 0) return fd;
        int locked;
        do locked = flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat st {};
        // Where the file system has no locks, the file is written all the same, unlocked.
        if (locked != 0 || fstat(fd, &st) != 0 || st.st_nlink > 0) return fd;
        close(fd);
    }
}

// Immutable or append-only: the file may be neither replaced nor rewritten. When it cannot be
// read, the flags cannot be read either, and the rename later tells.
bool IsUnchangeable(const std::string& target) {
    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    close(fd);
    return known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether the file is mounted on its own (a bind mount), so that no name can be renamed over
// it. Told by the mounts the file and its folder are on, not by their devices: a file bound
// within its own file system reports its folder's device, and on an overlay whose layers lie
// on other file systems a file and its folder report different devices though both are on
// the one mount. Where the system tells no mounts, the devices must do.
bool MountedOnItsOwn(const std::string& target, const struct stat& file, const struct stat& folder) {
    struct statx fileMount {}, folderMount {};
    const bool told = statx(AT_FDCWD, target.c_str(), 0, STATX_MNT_ID, &fileMount) == 0 &&
                      statx(AT_FDCWD, FolderOf(target).c_str(), 0, STATX_MNT_ID, &folderMount) == 0 &&
                      (fileMount.stx_mask & folderMount.stx_mask & STATX_MNT_ID) != 0;
    return told ? fileMount.stx_mnt_id != folderMount.stx_mnt_id : file.st_dev != folder.st_dev;
}

// Whether a file made beside the target could be renamed over it: not when the target is
// mounted on its own, nor in a sticky folder where neither it nor the folder belongs to this
// user.
bool NameCanBeReplaced(const std::string& target, const struct stat& file) {
    struct stat folder {};
    if (stat(FolderOf(target).c_str(), &folder) != 0) return false;
    if (MountedOnItsOwn(target, file, folder)) return false;
    const uid_t me = geteuid();
    return !(folder.st_mode & S_ISVTX) || me == 0 || file.st_uid == me || folder.st_uid == me;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::optional<std::string> PartialFileTarget(const std::string& name) {
    const size_t tail = sizeof kPartialSuffix - 1 + kUniqueLetters;
    if (name.size() <= 1 + tail || name[0] != '.') return std::nullopt;
    if (name.compare(name.size() - tail, sizeof kPartialSuffix - 1, kPartialSuffix) != 0) return std::nullopt;
    return name.substr(1, name.size() - 1 - tail);
}

std::optional<std::string> CutNameStart(const std::string& name) {
    const auto target = PartialFileTarget(name);
    if (!target || target->size() < kHashLength || (*target)[target->size() - kHashLength] != '~') return std::nullopt;
    if (target->find_first_not_of("0123456789abcdef", target->size() - kHashLength + 1) != std::string::npos) {
        return std::nullopt;
    }
    return target->substr(0, target->size() - kHashLength);
}

bool IsPartialFileOf(const std::string& name, const std::string& target) {
    const std::string made = PartialName(target);
    return name.size() == made.size() && name.compare(0, made.size() - kUniqueLetters, made, 0, made.size() - kUniqueLetters) == 0;
}

PartialFileState RemoveDeadPartialFile(int folder, const std::string& name) {
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return PartialFileState::Gone;
    PartialFileState state = PartialFileState::Live;
    struct stat held {}, named {};
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the file of that name (not one made under it since), removed while locked.
        const bool same = fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                          fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                          held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        state = same && unlinkat(folder, name.c_str(), 0) == 0 ? PartialFileState::Removed : PartialFileState::Gone;
    }
    close(fd);
    return state;
}

bool IsDirectTarget(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

struct OutputFile::State {
    enum class Kind { Replace, InPlace, Direct };

    std::string path;       // as asked for, for messages
    std::string target;     // the file finally written, links followed
    int folder = -1;        // Replace: the target's folder, held open
    std::string temporary;  // Replace: the name in it of the file that takes the target's place
    Kind kind = Kind::Replace;
    TargetRule rule = TargetRule::Any;
    int fd = -1;
    bool ownsFd = true;
    bool emptied = false;  // InPlace: the old contents were cut at the first write
    bool committed = false;
    off_t written = 0;
    std::vector<uint8_t> buffer;

    ~State() {
        if (fd >= 0 && ownsFd) close(fd);
        if (!temporary.empty() && !committed) {
            ForgetForSignals();
            unlinkat(folder, temporary.c_str(), 0);
        }
        if (folder >= 0) close(folder);
    }

    [[noreturn]] void WriteFailed(int cause) const { throw EWriteError(kWriteErrorText, cause); }

    // The signal handlers remove the temporary file of one file at a time (a program writes
    // one at a time); the first that is made claims them.
    bool ClaimForSignals() {
        const void* none = nullptr;
        return gPartialOwner.compare_exchange_strong(none, &gClaimed);
    }
    void TellSignals() {
        gPartialOwner.store(&gClaimed);  // no name for the handlers while it changes
        std::memcpy(gPartialName, temporary.c_str(), temporary.size() + 1);  // fits: PartialName keeps to NAME_MAX
        gPartialFolder.store(folder);
        gPartialOwner.store(this);
    }
    void ForgetForSignals() {
        const void* mine = this;
        gPartialOwner.compare_exchange_strong(mine, nullptr);
    }

    // A temporary file beside the target, with the existing file's mode, owner and group
    // (those the user may give), or a new file's mode. False, with errno, when the folder
    // refuses it.
    bool MakeTemporary(const struct stat* existing) {
        if (folder < 0) folder = open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return false;
        std::string name = PartialName(target);
        const bool claimed = ClaimForSignals();
        const int made = CreateLocked(folder, name, [&](const std::string& trying) {
            temporary = trying;
            if (claimed) TellSignals();
        });
        if (made < 0) {
            const int cause = errno;
            temporary.clear();  // a file made and removed by another run meanwhile is not ours
            if (claimed) gPartialOwner.store(nullptr);
            errno = cause;
            return false;
        }
        fd = made;
        if (existing) {
            if (fchown(fd, existing->st_uid, existing->st_gid) != 0) {
                [[maybe_unused]] const int groupOnly = fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
            }
            [[maybe_unused]] const int moded = fchmod(fd, existing->st_mode & 07777);
        } else {
            [[maybe_unused]] const int moded = fchmod(fd, NewFileMode());
        }
        return true;
    }

    void OpenExisting(Kind how) {
        // Under the strict rule the name is not followed and the open cannot wait (a FIFO
        // put in the file's place meanwhile): what is opened must still be a regular file.
        const int strict = rule == TargetRule::RegularFileOnly ? O_NOFOLLOW | O_NONBLOCK : 0;
        fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | strict);
        if (fd < 0) CannotCreate(path, errno);
        struct stat st {};
        if (strict != 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) CannotCreate(path, EINVAL);
        kind = how;
    }

    // The file the name is, as stat tells, or nothing when there is none; a link is not
    // followed under the strict rule.
    bool Existing(struct stat& st) const {
        const int found = rule == TargetRule::RegularFileOnly ? lstat(target.c_str(), &st) : stat(target.c_str(), &st);
        if (found == 0) return true;
        if (errno != ENOENT) CannotCreate(path, errno);
        return false;
    }

    void Open() {
        const bool strict = rule == TargetRule::RegularFileOnly;
        if (!strict && IsDirectTarget(path)) {
            target = path;
            return OpenExisting(Kind::Direct);
        }
        struct stat st {};
        target = strict ? path : FollowLinks(path);
        if (!Existing(st)) {
            if (!MakeTemporary(nullptr)) CannotCreate(path, errno);
            return;
        }
        if (S_ISDIR(st.st_mode)) CannotCreate(path, EISDIR);
        if (strict && S_ISLNK(st.st_mode)) CannotCreate(path, ELOOP);
        if (strict && !S_ISREG(st.st_mode)) CannotCreate(path, EINVAL);
        if (!S_ISREG(st.st_mode)) return OpenExisting(Kind::Direct);
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) CannotCreate(path, errno);
        if (IsUnchangeable(target)) CannotCreate(path, EPERM);
        if (NameCanBeReplaced(target, st)) {
            if (MakeTemporary(&st)) return;
            if (errno != EACCES && errno != EPERM) CannotCreate(path, errno);
        }
        OpenExisting(Kind::InPlace);  // the file may be written, its name not replaced
    }

    void WriteOut(const uint8_t* data, size_t size) {
        if (kind == Kind::InPlace && !emptied) {
            if (ftruncate(fd, 0) != 0) WriteFailed(errno);
            emptied = true;
        }
        const off_t from = written;
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) WriteFailed(errno);
            if (n == 0) WriteFailed(EIO);
            data += n;
            size -= static_cast<size_t>(n);
            written += n;
        }
        // Start writing the pages out now, so that the flush at the end has little left.
        if (kind == Kind::Replace) sync_file_range(fd, from, written - from, SYNC_FILE_RANGE_WRITE);
    }

    void Flush() {
        WriteOut(buffer.data(), buffer.size());
        buffer.clear();
    }
};

OutputFile::OutputFile(const std::string& path, TargetRule rule) : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->rule = rule;
    state_->Open();
}

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

OutputFile OutputFile::StandardOutput() {
    auto state = std::make_unique<State>();
    state->path = std::string(kStandardOutputName);  // from the literal, GCC 12 warns falsely (-Wrestrict)
    state->kind = State::Kind::Direct;
    state->fd = STDOUT_FILENO;
    state->ownsFd = false;
    return OutputFile(std::move(state));
}

OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&&) noexcept = default;

const std::string& OutputFile::Name() const { return state_->path; }

bool OutputFile::IsDirect() const { return state_->kind == State::Kind::Direct; }

void OutputFile::Write(const uint8_t* data, size_t size) {
    State& s = *state_;
    if (s.buffer.size() + size > kBufferSize) s.Flush();
    if (size >= kBufferSize) return s.WriteOut(data, size);
    s.buffer.insert(s.buffer.end(), data, data + size);
}

void OutputFile::Commit() {
    State& s = *state_;
    s.Flush();
    using Kind = State::Kind;
    if (s.kind == Kind::InPlace && !s.emptied && ftruncate(s.fd, 0) != 0) s.WriteFailed(errno);
    if (s.kind != Kind::Direct && fsync(s.fd) != 0) s.WriteFailed(errno);
    // The lock on the temporary file is held until it has its final name: unlocked under its
    // temporary one, another run would take it for a dead writer's and remove it.
    const int lockHolder = s.kind == Kind::Replace ? fcntl(s.fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (s.ownsFd && close(std::exchange(s.fd, -1)) != 0) {
        const int cause = errno;
        if (lockHolder >= 0) close(lockHolder);
        s.WriteFailed(cause);
    }
    // Within the folder held open: the file stays where it was written, wherever that went.
    if (s.kind == Kind::Replace) {
        const bool renamed = renameat(s.folder, s.temporary.c_str(), s.folder, NameOf(s.target).c_str()) == 0;
        const int cause = errno;
        if (lockHolder >= 0) close(lockHolder);
        if (!renamed) CannotCreate(s.path, cause);
    }
    s.committed = true;
    s.ForgetForSignals();
}

std::string CreateErrorText(const std::string& path) { return "ﾌｧｲﾙ " + path + " を作成できません"; }

void WriteWhole(OutputFile& file, const std::function<void(const ByteSink&)>& produce) {
    produce([&](const uint8_t* data, size_t size) { file.Write(data, size); });
    file.Commit();
}

void WriteFileWhole(const std::string& path, const std::function<void(const ByteSink&)>& produce) {
    OutputFile file(path);
    WriteWhole(file, produce);
}

void RemovePartialFileOnSignals() {
    for (const int signal : EndingSignals()) {
        struct sigaction now {};
        if (sigaction(signal, nullptr, &now) != 0) continue;
        // Ignored (nohup, a shell's background job) or handled by someone else (a sanitizer,
        // a profiler): left as it is.
        if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemovePartialAndEnd;
        sigfillset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}
