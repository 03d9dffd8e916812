#pragma once
// The checks the settings dialog makes before it saves: the logins of the monitored phones
// (filled in, not repeated, length and beginning as their operator wants), their passwords,
// and the web server's port and password. The first failure stops the saving; the dialog
// shows its page, focuses the field and shows the message.
#include <QString>
#include <optional>

enum class TSetupField { PhoneNumber, PhonePassword, WwwPort, WwwPassword };

struct TSetupCheckFailure {
    QString Message;
    TSetupField Field = TSetupField::PhoneNumber;
    int Slot = 0;          // the phone row (1 … 1310) for the phone fields
    bool Warning = false;  // a warning box (the web server) rather than an error box
};

// Over the monitored slots 1 … 1310 of the phone rows. Raises "TfrmSetup.CheckPhoneNum -- > …".
std::optional<TSetupCheckFailure> CheckPhoneNum();
// Raises "TfrmSetup.CheckPassword -- > …".
std::optional<TSetupCheckFailure> CheckPassword();
// Only called when the web server is switched on.
std::optional<TSetupCheckFailure> CheckWebServerSettings(const QString &portText, const QString &password);
// All three in their order (the web server's only when wwwEnabled).
std::optional<TSetupCheckFailure> CheckBeforeSaving(bool wwwEnabled, const QString &wwwPort,
                                                    const QString &wwwPassword);

// The duplicate-login message, with the login in both places.
QString DuplicateLoginText(const QString &login);
