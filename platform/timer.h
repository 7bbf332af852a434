#pragma once
// A message-driven timer that is either enabled or not. Enabling an enabled timer changes
// nothing (it is not restarted); ticks arrive through the event loop, also inside modal
// loops, and a tick never starts while this timer's previous tick is still running.
#include <QObject>
#include <QTimer>
#include <functional>

class Timer : public QObject {
    Q_OBJECT
public:
    Timer(QObject* owner, int intervalMs);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return timer_.interval(); }

    // Tests run every tick by hand: timers then keep their state but never fire by themselves.
    static void SetTicksByHand(bool byHand);
    static bool TicksByHand();

    std::function<void()> OnTimer;

private:
    void Fire();

    QTimer timer_;
    bool enabled_ = false;
    bool inTick_ = false;
};
