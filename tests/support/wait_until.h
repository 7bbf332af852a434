#pragma once
// Waiting for what the workers do, without a fixed sleep.
#include <chrono>
#include <functional>
#include <thread>

// Waits for the condition, doing `meanwhile` between two looks (by default giving the
// processor to the workers; a window's test takes its events there); false after a generous
// timeout.
inline bool WaitUntil(const std::function<bool()>& condition,
                      const std::function<void()>& meanwhile = [] { std::this_thread::yield(); },
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        meanwhile();
    }
    return true;
}
