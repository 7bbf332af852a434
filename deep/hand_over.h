#pragma once
// The thread sanitizer does not see the scheduler hand a task to a worker, nor the caller
// learn that every task has finished: the system's scheduler library is not built for it, so
// it would report every value the caller wrote and a worker read, and those reports would
// hide a true race of ours on the same memory. Said where work is shared out (HandOver before
// the tasks by the caller, TakeOver at their start; the same back at their end), the
// sanitizer checks what the threads of one share do to each other. Nothing in other builds.
#include <oneapi/tbb/parallel_for.h>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#define MIROKAN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIROKAN_THREAD_SANITIZER 1
#endif
#endif
#if defined(MIROKAN_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
inline void HandOver(const void* at) { __tsan_release(const_cast<void*>(at)); }
inline void TakeOver(const void* at) { __tsan_acquire(const_cast<void*>(at)); }
#else
inline void HandOver(const void*) {}
inline void TakeOver(const void*) {}
#endif

// The scheduler copies the bodies it is given (a loop's, a pipeline's stages) into its own
// memory, which it also takes back and hands out again without telling the sanitizer: a
// worker reading a copy would be reported against whatever thread used that memory before.
// So the scheduler is given this instead, which holds only the body's address: reading that
// out of the copy is the one access there (tests/tsan.supp leaves it alone by this file's
// name). The body, which must outlive the scheduler's use of it, is handed over at its own
// address when this is made, and taken over at each call before any of it is read.
template <class Body>
class ByAddress {
public:
    explicit ByAddress(const Body& body) : body_(&body) { HandOver(body_); }

    template <class... Arguments>
    decltype(auto) operator()(Arguments&&... arguments) const {
        TakeOver(body_);
        return (*body_)(std::forward<Arguments>(arguments)...);
    }

private:
    const Body* body_;
};

// tbb::parallel_for over the range: the body handed over to each task, and each task's work
// back to the caller (one byte on from the body's address).
template <class Range, class Body>
void HandedOverFor(const Range& range, const Body& body) {
    const void* const back = reinterpret_cast<const char*>(&body) + 1;
    const auto task = [&body, back](const Range& part) {
        body(part);
        HandOver(back);
    };
    tbb::parallel_for(range, ByAddress(task));
    TakeOver(back);
}
