/*
 * Keeps one optional text per setting in three parallel lists sized SettingCount and indexed by
 * the setting's number: the current value, a stored scramble that could not be read, and the
 * stored scramble a loaded value came from. Typed getters read the value, or the row default when
 * unset, and parse it; when that fails they parse the default, and then fall back to zero or
 * false. Every typed setter goes through SetText, which also clears both scramble records, so a
 * new value is never paired with an old stored scramble. Setup() hands out the one shared model.
 */
#include "SetupModel.h"
#include "IniFile.h"

namespace {
const QString &DefaultOf(TSetting s) { return SettingKey(s).Default; }
}  // namespace

// All three lists start with SettingCount empty entries, so any TSetting of the table indexes them
// directly without bounds growth.
TSetupModel::TSetupModel() : m_values(SettingCount), m_unreadable(SettingCount), m_loadedScramble(SettingCount) {}

bool TSetupModel::Has(TSetting s) const { return m_values[int(s)].has_value(); }

QString TSetupModel::Text(TSetting s) const {
    const auto &v = m_values[int(s)];
    return v ? *v : DefaultOf(s);
}

// Accepts "TRUE" in any letter case, or an integer read by IniTextToInt, where any nonzero number
// is true; on other text it returns false and leaves value untouched.
static bool ParseBool(const QString &text, bool &value) {
    const QString v = text.trimmed();
    if (v.compare(QStringLiteral("TRUE"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    int n = 0;
    if (!IniTextToInt(v, n)) return false;
    value = n != 0;
    return true;
}

bool TSetupModel::Checked(TSetting s) const {
    bool b = false;
    if (ParseBool(Text(s), b)) return b;
    // Reached when the stored text is not a boolean; the default then decides, and b stays false
    // when the default does not parse either.
    ParseBool(DefaultOf(s), b);
    return b;
}

// Stored text first, then the default, then 0; Color, Time and Float follow the same three steps.
int TSetupModel::Int(TSetting s) const {
    int n = 0;
    if (IniTextToInt(Text(s), n)) return n;
    return IniTextToInt(DefaultOf(s), n) ? n : 0;
}

void TSetupModel::SetText(TSetting s, const QString &value) {
    m_values[int(s)] = value;
    m_unreadable[int(s)].reset();
    m_loadedScramble[int(s)].reset();
}
void TSetupModel::SetChecked(TSetting s, bool value) { SetText(s, value ? QStringLiteral("1") : QStringLiteral("0")); }
void TSetupModel::SetInt(TSetting s, int value) { SetText(s, QString::number(value)); }

quint32 TSetupModel::Color(TSetting s) const {
    quint32 c = 0;
    if (TextToColor(Text(s), c)) return c;
    return TextToColor(DefaultOf(s), c) ? c : 0;
}

void TSetupModel::SetColor(TSetting s, quint32 value) { SetText(s, ColorToText(value)); }

double TSetupModel::Time(TSetting s) const {
    double t = 0;
    if (IniTextToTime(Text(s), t)) return t;
    return IniTextToTime(DefaultOf(s), t) ? t : 0;
}

void TSetupModel::SetTime(TSetting s, double dayFraction) { SetText(s, IniTimeToText(dayFraction)); }

double TSetupModel::Float(TSetting s) const {
    double d = 0;
    if (IniTextToFloat(Text(s), d)) return d;
    return IniTextToFloat(DefaultOf(s), d) ? d : 0;
}

void TSetupModel::Remove(TSetting s) {
    m_values[int(s)].reset();
    m_unreadable[int(s)].reset();
    m_loadedScramble[int(s)].reset();
}

void TSetupModel::Clear() {
    for (int i = 0; i < SettingCount; ++i) Remove(TSetting(i));
}

// The value reads as empty and the loaded scramble is dropped, since this value did not come from
// a readable scramble.
void TSetupModel::SetUnreadableScramble(TSetting s, const QString &stored) {
    m_values[int(s)] = QString();
    m_unreadable[int(s)] = stored;
    m_loadedScramble[int(s)].reset();
}

std::optional<QString> TSetupModel::UnreadableScramble(TSetting s) const { return m_unreadable[int(s)]; }

// Touches only the scramble record; SetText clears it, so this must be called after the value is
// set, not before.
void TSetupModel::SetLoadedScramble(TSetting s, const QString &stored) { m_loadedScramble[int(s)] = stored; }

std::optional<QString> TSetupModel::LoadedScramble(TSetting s) const { return m_loadedScramble[int(s)]; }

// A function-local static: built on the first call, the same instance on every later one.
TSetupModel &Setup() {
    static TSetupModel model;
    return model;
}
