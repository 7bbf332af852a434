#pragma once
// Opens a file or an address in the program the desktop has for it (the web browser for a
// page), through the desktop's own opener: no command line is put together from strings.
#include <QUrl>
#include <functional>

// False when the desktop has no program to open it with.
bool ShellOpen(const QUrl& url);

// Tests see what would be opened instead of starting a browser, and say whether it could be.
using ShellOpener = std::function<bool(const QUrl& url)>;
void SetShellOpener(ShellOpener opener);
