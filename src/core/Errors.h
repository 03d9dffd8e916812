#pragma once
// Failures travel as exceptions whose message names the chain of operations:
// "Unit.Operation -- > " + the message of what failed below.
#include <QString>
#include <exception>
#include <stdexcept>

class VlError : public std::runtime_error {
public:
    explicit VlError(const QString &message);
    QString Message() const { return m_message; }
private:
    QString m_message;
};

// The message of any exception (VlError, std::exception, or an unknown one).
QString ExceptionMessage(const std::exception_ptr &e);

// Throws a VlError with prefix + " -- > " + the message of the exception being handled.
// Call only inside a catch block.
[[noreturn]] void RethrowWithPrefix(const QString &prefix);

// Wraps a body so that any failure is re-raised with the operation's prefix.
template <typename F>
auto Guarded(const QString &prefix, F &&body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        RethrowWithPrefix(prefix);
    }
}

// The last-chance handler at every entry point (slot, timer, lambda): logs
// "Неожиданная ошибка: " + message as an error and appends it to the error journal.
void HandleUnexpected(const std::exception_ptr &e);

// Runs body and hands any failure to HandleUnexpected; never lets an exception escape.
template <typename F>
void GuardEntry(F &&body) noexcept {
    try {
        body();
    } catch (...) {
        HandleUnexpected(std::current_exception());
    }
}
