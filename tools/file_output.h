#pragma once
// Writes a file so that it is either there complete or not changed at all, the way a careful
// editor saves: the bytes go to a temporary file beside the target, which replaces the
// target only once it is whole, with the target's mode, owner and group where the user may
// keep them. A symbolic link is written through and stays a link. What cannot be replaced
// that way is still never lost or hidden:
// - a device, a FIFO or standard output is written into directly;
// - a writable file in a folder where no file can be created is written in place (a failure
//   part-way then leaves it incomplete, as any program writing in place would);
// - a file that may not be written (read-only for this user, immutable, append-only) is
//   refused.
// Every refusal comes when the file is opened, before any byte is produced.
//
// A frame of a sequence, in a folder that others may share, is written by a stricter rule
// (TargetRule::RegularFileOnly): its name is a regular file or nothing, a link under it is not
// followed, and anything else under it (a link, a folder, a device, a FIFO) is refused.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The name of standard output on a command line.
inline constexpr const char* kStandardOutputName = "-";

// Whether a path names a device or a FIFO, also behind a link the system resolves itself
// (/dev/stdout): such a target is written into directly when it is opened.
bool IsDirectTarget(const std::string& path);

// Raises EFCreateError ("ﾌｧｲﾙ <path> を作成できません") when the file cannot be made and
// EWriteError ("ｽﾄﾘｰﾑへの書き込みｴﾗｰ") when writing fails part-way; both carry the system's
// cause (an errno value, 0 when there is none).
enum class TargetRule { Any, RegularFileOnly };

class OutputFile {
public:
    explicit OutputFile(const std::string& path, TargetRule rule = TargetRule::Any);
    // Standard output, written into directly.
    static OutputFile StandardOutput();
    ~OutputFile();
    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;

    // The name it was opened by: the path as asked for, kStandardOutputName for standard output.
    const std::string& Name() const;
    // Whether it is written into directly (standard output, a device, a FIFO): then there is no
    // file of its own, and no name to tell what its bytes should be.
    bool IsDirect() const;

    void Write(const uint8_t* data, size_t size);
    // The file is complete: it takes the target's place. Without it, nothing is left behind.
    void Commit();

private:
    struct State;
    explicit OutputFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Calls produce(sink) to obtain the bytes; sink may be called any number of times, and
// raises the write error at the first write that fails. The file is opened first, so a target
// that cannot be written is refused before anything is produced.
using ByteSink = std::function<void(const uint8_t* data, size_t size)>;
void WriteFileWhole(const std::string& path, const std::function<void(const ByteSink&)>& produce);
void WriteWhole(OutputFile& file, const std::function<void(const ByteSink&)>& produce);

// From now on every signal that would end the process (all but SIGKILL: Ctrl+C, SIGTERM,
// SIGHUP, SIGPIPE, the file-size limit, a crash, …) first removes the temporary file being
// written, if any, then ends the process as it would have. A signal that is ignored at this
// point (under nohup, in a shell's background job) stays ignored, and one that has a handler
// already keeps it. Called once at start, before any thread is made.
void RemovePartialFileOnSignals();

// A file is written into a hidden partial file beside it (".NAME.mirokan-partial-XXXXXX"),
// which its writer holds an advisory lock on until it ends. Only SIGKILL or the loss of the
// machine leaves one behind, unlocked. A NAME too long for the partial name's room (over 231
// bytes) is cut, and "~" and the hash of the whole name follow it in 16 hexadecimal digits.
// The name of the file a partial file's name is for ("NAME", cut with its hash for a long
// one); nothing for another name.
std::optional<std::string> PartialFileTarget(const std::string& name);
// The start of the name a partial file's name was cut from, for a long name's (the part
// before "~" and the hash); nothing for another name.
std::optional<std::string> CutNameStart(const std::string& name);
// Whether it is the name of a partial file of this target (a path; only its name counts),
// long or not.
bool IsPartialFileOf(const std::string& name, const std::string& target);
// Removes the partial file of that name in the folder (a descriptor of it) when no writer
// holds it any more; leaves a live writer's alone.
enum class PartialFileState { Removed, Live, Gone };
PartialFileState RemoveDeadPartialFile(int folder, const std::string& name);

std::string CreateErrorText(const std::string& path);
inline constexpr const char* kWriteErrorText = "ｽﾄﾘｰﾑへの書き込みｴﾗｰ";
