#include "platform/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <cstring>
#include <exception>

#include "numbers/errors.h"

namespace {

ErrorBoxHook& Hook() {
    static ErrorBoxHook hook;
    return hook;
}

}  // namespace

void SetErrorBoxHook(ErrorBoxHook hook) { Hook() = std::move(hook); }

void ShowErrorBox(const QString& message, const QString& reason) {
    const QString text = message + QStringLiteral(".");
    const QString detail = reason.isEmpty() ? reason : reason + QStringLiteral(".");
    if (Hook()) {
        Hook()(detail.isEmpty() ? text : text + QStringLiteral("\n") + detail);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setInformativeText(detail);
    box.exec();
}

void handler_detail::ShowCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const EWriteError& e) {
            // The system's words for the cause (a full disk, a lost connection), in the
            // language of the user's locale.
            ShowErrorBox(QString::fromUtf8(e.what()),
                         e.Cause != 0 ? QString::fromLocal8Bit(std::strerror(e.Cause)) : QString());
        } catch (const std::exception& e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        } catch (...) {
            ShowErrorBox(QStringLiteral("Unknown error"));
        }
    } catch (...) {
        // The box itself failed (out of memory, say): nothing more can be shown.
    }
}
