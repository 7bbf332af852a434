#pragma once
// Waiting for what the workers do, without a fixed sleep.
#include <chrono>
#include <functional>
#include <thread>

// Waits for the condition, giving the processor to the workers meanwhile; false after a
// generous timeout.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}
