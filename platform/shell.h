#pragma once
// Opens a file or an address in the program the desktop has for it (the web browser for a
// page), through the desktop's own opener: no command line is put together from strings.
#include <QUrl>
#include <functional>

// Starts the desktop's opener for `url` and returns at once. `failed` runs on the window's
// thread when it cannot: at once when there is no opener, or later when the opener ends in
// failure (installed, but with no program behind it for this kind of file). The opener is not
// waited for: one that keeps a browser in the foreground blocks nothing, and is left running
// when the program ends.
void ShellOpen(const QUrl& url, std::function<void()> failed);

// Openers started and not yet ended.
int ShellOpenersRunning();

// Tests see what would be opened instead of starting a browser, and say whether it could be.
// An empty opener restores the desktop's.
using ShellOpener = std::function<bool(const QUrl& url)>;
void SetShellOpener(ShellOpener opener);
