/*
 * Checks the settings dialog's input before saving and returns the first failure as a
 * TSetupCheckFailure, or nullopt when all pass. The phone checks walk slots 1 … PhoneSlotCount in
 * order and skip unmonitored ones, so a failure names the lowest failing slot. CheckBeforeSaving
 * runs the logins, then the passwords, then the web server only when it is enabled. Exceptions
 * inside the phone checks are rethrown with the function's name as a prefix.
 */
#include "SetupChecks.h"
#include "Errors.h"
#include "MyTypes.h"
#include "UnicalNames.h"
#include <QSet>

using namespace Qt::StringLiterals;

QString DuplicateLoginText(const QString &login) {
    return u"Логин %1 повторяется. \r\nДля того, чтобы информация в базе данных не смешивалась повторяющиеся "
           u"логины нужно вносить с постфиксом. Например: \r\n\r\n%1 #01\r\n\r\nт.е. логин, пробел, знак решетка "
           u"и двузначное число"_s.arg(login);
}

std::optional<TSetupCheckFailure> CheckPhoneNum() {
    try {
        QSet<QString> seen;
        for (int n = 1; n <= PhoneSlotCount; ++n) {
            const TPhonePointer &p = PhonePointer(n);
            if (!p.Monitor) continue;
            const TIssaUrlInfo e = GetIssaUrlByPhoneID(n);
            const QString login = p.Number;
            QString msg;
            if (login.isEmpty()) msg = u"Не заполнен номер телефона/логин!"_s;
            // Logins are compared case-insensitively: "Abc" in slot 2 and "abc" in slot 5 fail at
            // slot 5.
            const QString key = login.toLower();
            if (seen.contains(key)) msg = DuplicateLoginText(login);
            seen.insert(key);
            // Each later message replaces an earlier one, so a message from CheckPhoneNumber wins
            // over a duplicate, and a duplicate wins over an empty login.
            const QString numberMsg = CheckPhoneNumber(login, e);
            if (!numberMsg.isEmpty()) msg = numberMsg;
            if (!msg.isEmpty()) return TSetupCheckFailure{msg, TSetupField::PhoneNumber, n, false};
        }
        return std::nullopt;
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.CheckPhoneNum"_s);
    }
}

std::optional<TSetupCheckFailure> CheckPassword() {
    try {
        for (int n = 1; n <= PhoneSlotCount; ++n) {
            const TPhonePointer &p = PhonePointer(n);
            if (!p.Monitor) continue;
            const QString pass = p.Password.trimmed();
            // Only a "Custom" region may have an empty password. The length is counted after
            // trimming: 16 characters fail, with 16 in the message, while 15 pass.
            if (pass.isEmpty() && p.Region != u"Custom"_s)
                return TSetupCheckFailure{u"Незаполнен пароль"_s, TSetupField::PhonePassword, n, false};
            if (pass.size() > 15)
                return TSetupCheckFailure{
                    u"Длина пароля не должна превышать 15 символов. Длина данного пароля: %1"_s.arg(pass.size()),
                    TSetupField::PhonePassword, n, false};
        }
        return std::nullopt;
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.CheckPassword"_s);
    }
}

std::optional<TSetupCheckFailure> CheckWebServerSettings(const QString &portText, const QString &password) {
    bool ok = false;
    // Unparsable text becomes 0 and fails like a zero or negative port: "abc", "0" and "-1" all
    // fail, while " 8080 " passes.
    int port = portText.trimmed().toInt(&ok);
    if (!ok) port = 0;
    if (port <= 0) return TSetupCheckFailure{u"Номер порта должен быть больше нуля"_s, TSetupField::WwwPort, 0, true};
    const QString pass = password.trimmed();
    if (pass.isEmpty())
        return TSetupCheckFailure{u"Введите пароль для доступа к информации!"_s, TSetupField::WwwPassword, 0, true};
    static const QString extra = u"#$%&()*@^"_s;
    // Only ASCII letters, digits and the characters of extra pass, so "pass!" fails on "!" and any
    // Cyrillic letter fails too.
    for (const QChar c : pass) {
        const ushort u = c.unicode();
        const bool good = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || extra.contains(c);
        if (!good)
            return TSetupCheckFailure{u"В пароле присутствуют недопустимые символы. Используйте только англ.буквы и цифры"_s,
                                      TSetupField::WwwPassword, 0, true};
    }
    return std::nullopt;
}

std::optional<TSetupCheckFailure> CheckBeforeSaving(bool wwwEnabled, const QString &wwwPort, const QString &wwwPassword) {
    if (auto f = CheckPhoneNum()) return f;
    if (auto f = CheckPassword()) return f;
    if (wwwEnabled) return CheckWebServerSettings(wwwPort, wwwPassword);
    return std::nullopt;
}
