// The application's standard error message box for an exception that leaves a handler.
#pragma once

#include <exception>
#include <utility>

namespace qev::app {

// Shows the exception's message through the prompter; the client goes on.
void reportException(std::exception_ptr error) noexcept;

// Runs a handler; whatever it throws is reported instead of propagating.
template <class Handler> void guarded(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        reportException(std::current_exception());
    }
}

} // namespace qev::app
