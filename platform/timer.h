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

    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool enabled);
    int Interval() const { return timer_.interval(); }

    std::function<void()> OnTimer;

private:
    void Fire();

    QTimer timer_;
    bool inTick_ = false;
};
