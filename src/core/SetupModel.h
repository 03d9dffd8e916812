#pragma once
// The settings model: what the settings dialog shows and the rest of the program reads.
// Values are kept by their control names ("cbMarkIfBalance", "edBalanceLessThen", …),
// compared without regard to case. Booleans are "1"/"0"; other values are kept as text.
#include <QHash>
#include <QString>
#include <QVariant>

class TSetupModel {
public:
    bool Has(const QString &name) const;
    QString Text(const QString &name, const QString &def = QString()) const;
    bool Checked(const QString &name, bool def = false) const;
    int Int(const QString &name, int def = 0) const;
    void SetText(const QString &name, const QString &value);
    void SetChecked(const QString &name, bool value);
    void SetInt(const QString &name, int value);
    // Colours are kept in their settings-file form ("clBlue", "$00E1FFFF"); times of day as
    // "hh:nn:ss"; numbers with "." as decimal separator.
    quint32 Color(const QString &name, quint32 def = 0) const;
    void SetColor(const QString &name, quint32 value);
    double Time(const QString &name, double def = 0) const;  // fraction of a day
    void SetTime(const QString &name, double dayFraction);
    double Float(const QString &name, double def = 0) const;
    void Remove(const QString &name);
    void Clear();
    QStringList Names() const;

private:
    QHash<QString, QString> m_values;  // lower-case name → value
};

TSetupModel &Setup();
