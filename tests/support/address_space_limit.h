#pragma once
// A limit on the address space of this process, for one scope: what it holds now and some room
// more, as on a machine with little memory, or under ulimit -v. Memory asked for beyond it is
// refused (std::bad_alloc, or a null pointer). The limit is as before when the scope ends.
// A sanitizer's allocator ends the process instead of refusing: Sanitized() tells the tests
// that cannot run there.
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(size_t room) {
        getrlimit(RLIMIT_AS, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = InUse() + room;
        set_ = setrlimit(RLIMIT_AS, &limited) == 0;
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &previous_); }
    // False when the system refused the limit.
    bool Set() const { return set_; }

    // The address space this process holds, from the system's account of it.
    static size_t InUse() {
        std::ifstream statm("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    }

    static constexpr bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        return true;
#else
        return false;
#endif
    }

private:
    rlimit previous_{};
    bool set_ = false;
};
