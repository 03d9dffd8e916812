#include "SetupModel.h"
#include "IniFile.h"

bool TSetupModel::Has(const QString &name) const { return m_values.contains(name.toLower()); }

QString TSetupModel::Text(const QString &name, const QString &def) const {
    auto it = m_values.constFind(name.toLower());
    return it == m_values.constEnd() ? def : *it;
}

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
    int n = v.startsWith(u'$') ? v.mid(1).toInt(&ok, 16) : v.toInt(&ok);
    return ok ? n : def;
}

void TSetupModel::SetText(const QString &name, const QString &value) { m_values[name.toLower()] = value; }
void TSetupModel::SetChecked(const QString &name, bool value) {
    m_values[name.toLower()] = value ? QStringLiteral("1") : QStringLiteral("0");
}
void TSetupModel::SetInt(const QString &name, int value) { m_values[name.toLower()] = QString::number(value); }
quint32 TSetupModel::Color(const QString &name, quint32 def) const {
    auto it = m_values.constFind(name.toLower());
    quint32 c = 0;
    return it != m_values.constEnd() && TextToColor(*it, c) ? c : def;
}

void TSetupModel::SetColor(const QString &name, quint32 value) { m_values[name.toLower()] = ColorToText(value); }

double TSetupModel::Time(const QString &name, double def) const {
    auto it = m_values.constFind(name.toLower());
    double t = 0;
    return it != m_values.constEnd() && IniTextToTime(*it, t) ? t : def;
}

void TSetupModel::SetTime(const QString &name, double dayFraction) { m_values[name.toLower()] = IniTimeToText(dayFraction); }

double TSetupModel::Float(const QString &name, double def) const {
    auto it = m_values.constFind(name.toLower());
    double d = 0;
    return it != m_values.constEnd() && IniTextToFloat(*it, d) ? d : def;
}

void TSetupModel::Remove(const QString &name) { m_values.remove(name.toLower()); }
void TSetupModel::Clear() { m_values.clear(); }
QStringList TSetupModel::Names() const { return m_values.keys(); }

TSetupModel &Setup() {
    static TSetupModel model;
    return model;
}
