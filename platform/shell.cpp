#include "platform/shell.h"

#include <QDesktopServices>

namespace {
ShellOpener& Opener() {
    static ShellOpener opener;
    return opener;
}
}  // namespace

void SetShellOpener(ShellOpener opener) { Opener() = std::move(opener); }

bool ShellOpen(const QUrl& url) {
    if (Opener()) return Opener()(url);
    return QDesktopServices::openUrl(url);
}
