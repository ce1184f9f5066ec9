// A seam through which a lower layer calls a service of a layer above it.
// The upper layer registers its function at start-up; until it does, a call
// writes one line naming the missing hook to the debug console (once per
// hook) and answers the default value, so an unwired seam is visible in the
// log instead of silently doing nothing.
#pragma once

#include <type_traits>
#include <utility>

void Hook_ReportMissing(const char* name);

template <typename Signature>
class Hook;

template <typename R, typename... Args>
class Hook<R(Args...)> {
public:
    using Function = R (*)(Args...);

    constexpr explicit Hook(const char* name) : name_(name) {}
    // A hook whose missing function answers `fallback` instead of R{}.
    template <typename T = R>
        requires(!std::is_void_v<T>)
    constexpr Hook(const char* name, T fallback) : name_(name), fallback_(fallback) {}
    // A look-up whose missing layer truly means "nothing of that kind" (no
    // scripts, no extensions) answers `fallback` without a log line.
    template <typename T = R>
        requires(!std::is_void_v<T>)
    constexpr Hook(const char* name, T fallback, bool reportMissing)
        : name_(name), fallback_(fallback), reported_(!reportMissing) {}

    // A call whose missing function means "nothing to do" does nothing without a log line.
    template <typename T = R>
        requires(std::is_void_v<T>)
    constexpr Hook(const char* name, bool reportMissing) : name_(name), reported_(!reportMissing) {}

    void Set(Function function) { function_ = function; }
    Function Get() const { return function_; }
    bool IsSet() const { return function_ != nullptr; }
    const char* Name() const { return name_; }

    R operator()(Args... args) const {
        if (function_ != nullptr) return function_(std::forward<Args>(args)...);
        if (!reported_) {
            reported_ = true;
            Hook_ReportMissing(name_);
        }
        if constexpr (!std::is_void_v<R>) return fallback_;
    }

    // Forgets the function and the report (tests, and between runs).
    void Reset() { function_ = nullptr; }

private:
    struct Nothing {};
    const char* name_;
    [[no_unique_address]] std::conditional_t<std::is_void_v<R>, Nothing, R> fallback_{};
    Function function_ = nullptr;
    mutable bool reported_ = false;
};
