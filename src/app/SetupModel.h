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
    void Remove(const QString &name);
    void Clear();
    QStringList Names() const;

private:
    QHash<QString, QString> m_values;  // lower-case name → value
};

TSetupModel &Setup();
