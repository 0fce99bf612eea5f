// What an add-on registers with the window, held by the add-on: dropped, the thing is unregistered.
#pragma once

#include <functional>
#include <utility>

namespace qev::seam {

// Owns one release callback and runs it at most once, on reset(), on destruction or when another
// registration is moved in; moving hands the duty on.
class Registration {
public:
    Registration() = default;
    explicit Registration(std::function<void()> release) : release_(std::move(release)) {}
    // A moved-from std::function has an unspecified value, so the source is emptied explicitly.
    Registration(Registration&& other) noexcept : release_(std::exchange(other.release_, nullptr)) {}
    Registration& operator=(Registration&& other) noexcept {
        if (this != &other) {
            reset();
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() { reset(); }

    void reset() {
        // Emptied before the call, so a release that reaches this object again finds nothing to
        // run.
        if (auto release = std::exchange(release_, nullptr))
            release();
    }
    explicit operator bool() const { return static_cast<bool>(release_); }

private:
    std::function<void()> release_;
};

} // namespace qev::seam
