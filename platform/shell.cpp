#include "platform/shell.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/error_box.h"

extern char** environ;

namespace {
ShellOpener& Opener() {
    static ShellOpener opener;
    return opener;
}

int& Running() {
    static int running = 0;
    return running;
}

// True when the child ended (and is reaped), with its status in `status`.
bool Ended(pid_t pid, int& status) {
    pid_t got;
    do got = waitpid(pid, &status, WNOHANG);
    while (got < 0 && errno == EINTR);
    return got != 0;  // the child, or an error: nothing more to wait for either way
}

// Watches one opener to its end without blocking: the kernel says when it has ended through a
// process descriptor; where there is none, the status is looked at a few times a second.
class OpenerWatch : public QObject {
public:
    OpenerWatch(pid_t pid, std::function<void()> failed)
        : QObject(QCoreApplication::instance()), pid_(pid), failed_(std::move(failed)) {
        ++Running();
        const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) {
            fd_ = fd;
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { Check(); });
        } else {
            auto* timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, [this] { Check(); });
            timer->start(200);
        }
    }
    ~OpenerWatch() override {
        if (fd_ >= 0) close(fd_);
    }

private:
    void Check() {
        int status = 0;
        if (done_ || !Ended(pid_, status)) return;
        // Once: the failure's box runs a loop of its own, in which the descriptor would be
        // found readable again.
        done_ = true;
        --Running();
        deleteLater();
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) RunHandler(failed_);
    }

    pid_t pid_;
    int fd_ = -1;
    bool done_ = false;
    std::function<void()> failed_;
};

}  // namespace

void SetShellOpener(ShellOpener opener) { Opener() = std::move(opener); }

int ShellOpenersRunning() { return Running(); }

void ShellOpen(const QUrl& url, std::function<void()> failed) {
    if (Opener()) {
        if (!Opener()(url)) failed();
        return;
    }
    // The desktop's opener says by its status whether it found a program; the toolkit's own
    // call only says whether it could be started.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url)) failed();
        return;
    }
    QByteArray program = QFile::encodeName(opener);
    QByteArray argument = url.isLocalFile() ? QFile::encodeName(url.toLocalFile()) : url.toEncoded();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0) {
        failed();
        return;
    }
    new OpenerWatch(pid, std::move(failed));
}
