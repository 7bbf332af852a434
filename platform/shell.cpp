#include "platform/shell.h"

#include <QDesktopServices>

namespace {
ShellOpener& Opener() {
    static ShellOpener opener;
    return opener;
}
}  // namespace

void SetShellOpener(ShellOpener opener) { Opener() = std::move(opener); }

void ShellOpen(const QUrl& url) {
    if (Opener()) {
        Opener()(url);
        return;
    }
    QDesktopServices::openUrl(url);  // a failure shows nothing, as a failed start always did
}
