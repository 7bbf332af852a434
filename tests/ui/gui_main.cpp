// Entry of the window tests: one application object for all tests of the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "test_hooks.h"
#include "platform/timer.h"

int main(int argc, char* argv[]) {
    // Each test file has a private runtime folder, as the platform wants it (mode 0700).
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirokan"));
    // Ticks are counted, never waited for: the tests run each one by hand.
    Timer::SetTicksByHand(true);
    // No test may stop on a real message box or dialog: an unexpected one fails the test.
    TestHooks::FailOnEverySeam();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
