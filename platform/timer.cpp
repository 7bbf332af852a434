#include "platform/timer.h"

#include "platform/error_box.h"

Timer::Timer(QObject* owner, int intervalMs) : QObject(owner) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &Timer::Fire);
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == timer_.isActive()) return;
    if (enabled) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void Timer::Fire() {
    if (inTick_ || !OnTimer) return;  // a modal loop inside the handler: skip, do not nest
    inTick_ = true;
    RunHandler(OnTimer);
    inTick_ = false;
}
