/*
 * Turns any exception into message text and builds the chained messages: RethrowWithPrefix
 * re-raises the exception being handled as a VlError led by an operation name. HandleUnexpected
 * logs a failure and appends it to the error journal without throwing.
 */
#include "Errors.h"
#include "Globals.h"
#include "TLogger.h"
#include "common.h"

VlError::VlError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

QString ExceptionMessage(const std::exception_ptr &e) {
    try {
        // A null pointer rethrows nothing, so the call falls through to an empty string.
        if (e) std::rethrow_exception(e);
    } catch (const VlError &err) {
        return err.Message();
    } catch (const std::exception &err) {
        return QString::fromUtf8(err.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
    return QString();
}

void RethrowWithPrefix(const QString &prefix) {
    throw VlError(prefix + QStringLiteral(" -- > ") + ExceptionMessage(std::current_exception()));
}

void HandleUnexpected(const std::exception_ptr &e) {
    const QString text = QStringLiteral("Неожиданная ошибка: ") + ExceptionMessage(e);
    Log(text, true);
    try {
        AppendStringToFile(text, ErrorsFilePath());
    } catch (...) {
        // the journal could not be written; the log line above is all we can do
    }
}
