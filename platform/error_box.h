#pragma once
// The standard error box, and the edge of every handler: an error that leaves a handler is
// shown there and the program carries on. No exception ever crosses into the toolkit.
#include <QString>
#include <functional>
#include <utility>

// Application title, error icon, OK, and the message followed by "."; below it, when there is
// one, the system's reason in the user's language, as "No space left on device.".
void ShowErrorBox(const QString& message, const QString& reason = {});

// Tests answer the box instead of a person; an empty hook restores the real box. The text is
// the message, then the reason on a line of its own.
using ErrorBoxHook = std::function<void(const QString& shownText)>;
void SetErrorBoxHook(ErrorBoxHook hook);

namespace handler_detail {
void ShowCurrentException() noexcept;
}

// Runs one handler to its end; whatever it throws is shown in the error box.
template <typename Handler>
void RunHandler(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        handler_detail::ShowCurrentException();
    }
}
