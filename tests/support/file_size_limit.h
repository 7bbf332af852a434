#pragma once
// A limit on the size of the files this process writes, for one scope, as a full disk part-way
// through a write: a write past it fails with EFBIG instead of raising SIGXFSZ. The limit and
// the signal's handler are as before when the scope ends, however the test leaves it.
#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // False when the system refused the limit (one above the hard limit, say).
    bool Set() const { return set_; }

private:
    void (*previousHandler_)(int);
    rlimit previous_{};
    bool set_ = false;
};
