#pragma once
// The thread sanitizer does not see the scheduler hand a task to a worker, nor the caller
// learn that every task has finished: the system's scheduler library is not built for it, so
// it would report every value the caller wrote and a worker read, and those reports would
// hide a true race of ours on the same memory. Said where work is shared out (HandOver before
// the tasks by the caller, TakeOver at their start; the same back at their end), the
// sanitizer checks what the threads of one share do to each other. Nothing in other builds.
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
