/*
 * Keeps every setting as text in one hash keyed by the lower-cased control name, so each getter
 * and setter lowers the name first and "cbTask_1" and "CBTASK_1" reach the same entry. Getters
 * give their default when the name is absent or its text does not parse, and Setup() hands out one
 * model per process, built on its first call.
 */
#include "SetupModel.h"

bool TSetupModel::Has(const QString &name) const { return m_values.contains(name.toLower()); }

QString TSetupModel::Text(const QString &name, const QString &def) const {
    auto it = m_values.constFind(name.toLower());
    return it == m_values.constEnd() ? def : *it;
}

// "TRUE" in any case counts as true; otherwise the trimmed text must be a whole number, any
// non-zero value meaning true, so " 2 " gives true and "yes" gives def.
bool TSetupModel::Checked(const QString &name, bool def) const {
    auto it = m_values.constFind(name.toLower());
    if (it == m_values.constEnd()) return def;
    const QString v = it->trimmed();
    if (v.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n != 0 : def;
}

int TSetupModel::Int(const QString &name, int def) const {
    auto it = m_values.constFind(name.toLower());
    if (it == m_values.constEnd()) return def;
    QString v = it->trimmed();
    bool ok = false;
    // A leading "$" marks hexadecimal: "$1F" gives 31, while "$" alone or "$G" fail to parse and
    // give def.
    int n = v.startsWith(u'$') ? v.mid(1).toInt(&ok, 16) : v.toInt(&ok);
    return ok ? n : def;
}

void TSetupModel::SetText(const QString &name, const QString &value) { m_values[name.toLower()] = value; }
void TSetupModel::SetChecked(const QString &name, bool value) {
    m_values[name.toLower()] = value ? QStringLiteral("1") : QStringLiteral("0");
}
void TSetupModel::SetInt(const QString &name, int value) { m_values[name.toLower()] = QString::number(value); }
void TSetupModel::Remove(const QString &name) { m_values.remove(name.toLower()); }
void TSetupModel::Clear() { m_values.clear(); }
QStringList TSetupModel::Names() const { return m_values.keys(); }

TSetupModel &Setup() {
    static TSetupModel model;
    return model;
}
