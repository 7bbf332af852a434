#pragma once
// The standard error box, and the edge of every handler: an error that leaves a handler is
// shown there and the program carries on. No exception ever crosses into the toolkit.
#include <QString>
#include <functional>
#include <utility>

// Application title, error icon, OK, and the message followed by ".".
void ShowErrorBox(const QString& message);

// Tests answer the box instead of a person; an empty hook restores the real box.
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
