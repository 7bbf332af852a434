#include "platform/timer.h"

#include "platform/error_box.h"

Timer::Timer(QObject* owner, int intervalMs) : QObject(owner) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &Timer::Fire);
}

namespace {
bool ticksByHand = false;
}

void Timer::SetTicksByHand(bool byHand) { ticksByHand = byHand; }
bool Timer::TicksByHand() { return ticksByHand; }

void Timer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;  // an enabled timer is not restarted
    enabled_ = enabled;
    if (enabled && !ticksByHand) {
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
