#pragma once
// The settings model: what the settings dialog shows and the rest of the program reads.
// Values are named only by TSetting (SettingKeys.h), the rows of the one key table; a value
// that was never set reads as the row's default. Booleans are "1"/"0"; other values are
// kept as text in the settings file's form.
#include "SettingKeys.h"
#include <QList>
#include <QString>
#include <optional>

class TSetupModel {
public:
    TSetupModel();

    bool Has(TSetting s) const;
    QString Text(TSetting s) const;
    bool Checked(TSetting s) const;
    int Int(TSetting s) const;
    void SetText(TSetting s, const QString &value);
    void SetChecked(TSetting s, bool value);
    void SetInt(TSetting s, int value);
    // Colours are kept in their settings-file form ("clBlue", "$00E1FFFF"); times of day as
    // "hh:nn:ss"; numbers with "." as decimal separator.
    quint32 Color(TSetting s) const;
    void SetColor(TSetting s, quint32 value);
    double Time(TSetting s) const;  // fraction of a day
    void SetTime(TSetting s, double dayFraction);
    double Float(TSetting s) const;
    void Remove(TSetting s);
    void Clear();

    // A password whose stored scramble could not be read: the model holds it empty, and the
    // stored text is written back as it was until the password is set anew.
    void SetUnreadableScramble(TSetting s, const QString &stored);
    std::optional<QString> UnreadableScramble(TSetting s) const;
    // The stored scramble a loaded password came from; saving the unchanged password writes
    // that text again instead of a new scramble.
    void SetLoadedScramble(TSetting s, const QString &stored);
    std::optional<QString> LoadedScramble(TSetting s) const;

private:
    QList<std::optional<QString>> m_values;
    QList<std::optional<QString>> m_unreadable;
    QList<std::optional<QString>> m_loadedScramble;
};

TSetupModel &Setup();
