/*
 * Parses, queries, edits and writes Windows-1251 settings text held as an ordered list of
 * sections, each an ordered list of key/value entries. Loading splits lines and feeds each trimmed
 * line to ParseLine, which fills the current section and keeps m_index, a case-folded name to
 * position map, in step with m_sections. Reads go through FindSection and FindEntry and convert
 * text with the free conversion functions; writes set m_modified only when content changes.
 * UpdateFile serialises through ToText and ToBytes and wraps any failure with its operation
 * prefix.
 */
#include "IniFile.h"
#include "Errors.h"
#include "Win1251.h"
#include <QFile>
#include <cmath>

namespace {

// One row of the colour list: the stored value and the name written to the file for it.
struct TColorName {
    quint32 Value;
    const char *Name;
};

// The standard colour list of the settings files: fixed colours, then the system colours
// ($FF000000 + system colour index), then "none" and "default".
constexpr TColorName kColorNames[] = {
    {0x000000, "clBlack"},       {0x000080, "clMaroon"},      {0x008000, "clGreen"},
    {0x008080, "clOlive"},       {0x800000, "clNavy"},        {0x800080, "clPurple"},
    {0x808000, "clTeal"},        {0x808080, "clGray"},        {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},         {0x00FF00, "clLime"},        {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},        {0xFF00FF, "clFuchsia"},     {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},       {0xC0DCC0, "clMoneyGreen"},  {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},       {0xA4A0A0, "clMedGray"},
    {0xFF00000A, "clActiveBorder"},      {0xFF000002, "clActiveCaption"},
    {0xFF00000C, "clAppWorkSpace"},      {0xFF000001, "clBackground"},
    {0xFF00000F, "clBtnFace"},           {0xFF000014, "clBtnHighlight"},
    {0xFF000010, "clBtnShadow"},         {0xFF000012, "clBtnText"},
    {0xFF000009, "clCaptionText"},       {0xFF00001B, "clGradientActiveCaption"},
    {0xFF00001C, "clGradientInactiveCaption"}, {0xFF000011, "clGrayText"},
    {0xFF00000D, "clHighlight"},         {0xFF00000E, "clHighlightText"},
    {0xFF00001A, "clHotLight"},          {0xFF00000B, "clInactiveBorder"},
    {0xFF000003, "clInactiveCaption"},   {0xFF000013, "clInactiveCaptionText"},
    {0xFF000018, "clInfoBk"},            {0xFF000017, "clInfoText"},
    {0xFF000004, "clMenu"},              {0xFF00001E, "clMenuBar"},
    {0xFF00001D, "clMenuHighlight"},     {0xFF000007, "clMenuText"},
    {0xFF000000, "clScrollBar"},         {0xFF000015, "cl3DDkShadow"},
    {0xFF000016, "cl3DLight"},           {0xFF000005, "clWindow"},
    {0xFF000006, "clWindowFrame"},       {0xFF000008, "clWindowText"},
    {0x1FFFFFFF, "clNone"},              {0x20000000, "clDefault"},
};

// Section and key names match without regard to case everywhere in this file.
bool SameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// --- value conversions -------------------------------------------------------------------

bool IniTextToInt(const QString &text, int &value) {
    QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool negative = false;
    // The sign comes off before the base prefix, so "-$10" reads as -16 while "$-10" fails at the
    // character check.
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty()) return false;
    // Every character is checked here so the text holds only digits of its base before toULongLong
    // sees it.
    for (QChar c : t) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!(digit || (base == 16 && hex))) return false;
    }
    bool ok = false;
    const qulonglong n = t.toULongLong(&ok, base);
    if (!ok) return false;
    qint64 result;
    if (base == 16) {
        // Hexadecimal stands for the 32 bits as they are: "$FFFFFFFF" is -1.
        if (n > 0xFFFFFFFFull) return false;
        // "$FFFFFFFF" gives n = 4294967295, whose 32 bits read as -1; "-$FFFFFFFF" then gives 1.
        result = qint32(quint32(n));
        if (negative) result = -result;
        // Negating INT32_MIN, as for "-$80000000", gives 2147483648, which is refused here.
        if (result > INT32_MAX) return false;
    } else {
        // Magnitudes up to 2147483648 pass so "-2147483648" fits; a positive 2147483648 is then
        // refused by the next check.
        if (n > 0x80000000ull) return false;
        result = negative ? -qint64(n) : qint64(n);
        if (result > INT32_MAX) return false;
    }
    value = int(result);
    return true;
}

bool IniTextToFloat(const QString &text, double &value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    value = d;
    return true;
}

QString IniFloatToText(double value) {
    // Fifteen significant digits in 'g' form, so 0.1 is written as "0.1" rather than a long binary
    // expansion.
    QString s = QString::number(value, 'g', 15);
    return s;
}

bool IniTextToSecond(const QString &text, int &second) {
    // Two or three colon-separated fields of one or two digits: "7:05" gives 7*3600 + 5*60 =
    // 25500.
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() < 2 || parts.size() > 3) return false;
    int v[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString p = parts[i].trimmed();
        if (p.isEmpty() || p.size() > 2) return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9') return false;
        v[i] = p.toInt();
    }
    // Hours stop at 23, so "24:00" fails; a missing third field counts as 0 seconds.
    if (v[0] > 23 || v[1] > 59 || v[2] > 59) return false;
    second = v[0] * 3600 + v[1] * 60 + v[2];
    return true;
}

bool IniTextToTime(const QString &text, double &dayFraction) {
    int second = 0;
    if (!IniTextToSecond(text, second)) return false;
    // 12:00:00 is 43200 seconds, giving 0.5.
    dayFraction = second / 86400.0;
    return true;
}

QString IniTimeToText(double dayFraction) {
    // Only the fraction part counts, so whole days drop and negatives wrap: -0.25 gives 0.75,
    // written "18:00:00".
    const double frac = dayFraction - std::floor(dayFraction);
    // Rounding a fraction just under 1 can reach 86400 seconds; the modulo turns that into
    // 00:00:00.
    const int secs = int(std::llround(frac * 86400.0)) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

// The first name in the list with this value wins; a value with no name, such as 0x00123456,
// becomes "$00123456".
QString ColorToText(quint32 color) {
    for (const TColorName &c : kColorNames)
        if (c.Value == color) return QLatin1String(c.Name);
    return u'$' + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

bool TextToColor(const QString &text, quint32 &color) {
    const QString t = text.trimmed();
    // Names are tried before numbers; a number goes through IniTextToInt, so "$FF000000" returns
    // the same 32-bit pattern and a negative decimal is kept as its two's complement.
    for (const TColorName &c : kColorNames)
        if (SameName(t, QLatin1String(c.Name))) {
            color = c.Value;
            return true;
        }
    int n = 0;
    if (!IniTextToInt(t, n)) return false;
    color = quint32(n);
    return true;
}

// --- TIniFile ----------------------------------------------------------------------------

TIniFile::TIniFile(const QString &fileName) : m_fileName(fileName) { LoadFromFile(fileName); }

// All state is reset first, so a failed open leaves an empty object carrying the new name and an
// empty Damage().
bool TIniFile::LoadFromFile(const QString &fileName) {
    m_fileName = fileName;
    m_sections.clear();
    m_index.clear();
    m_modified = false;
    m_damage.clear();
    QFile f(fileName);
    // An existing file that cannot be opened also returns false.
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return false;
    LoadFromBytes(f.readAll());
    return true;
}

TIniFile TIniFile::FromBytes(const QByteArray &cp1251) {
    TIniFile ini;
    ini.LoadFromBytes(cp1251);
    return ini;
}

// Up to two CR or LF characters are taken as one line's end, so CR LF counts once; a dropped line
// loses its line end too.
QByteArray TIniFile::WithoutOverlongLines(const QByteArray &bytes, int *dropped) {
    if (dropped) *dropped = 0;
    QByteArray out;
    qsizetype pos = 0;
    const qsizetype len = bytes.size();
    while (pos < len) {
        qsizetype end = pos;
        while (end < len && bytes[end] != '\n' && bytes[end] != '\r') ++end;
        qsizetype next = end;
        while (next < len && (bytes[next] == '\n' || bytes[next] == '\r') && next - end < 2) ++next;
        // With MaxLineLength 65536, a line of 65537 bytes is dropped and one of 65536 kept.
        if (end - pos > MaxLineLength) {
            if (dropped) ++*dropped;
        } else {
            out.append(bytes.constData() + pos, next - pos);
        }
        pos = next;
    }
    return out;
}

void TIniFile::NoteDamage(const QString &why) {
    // Only the first problem is kept; damage on later lines never overwrites it.
    if (m_damage.isEmpty()) m_damage = why;
}

// Expects an already trimmed line and a reference to the section being filled, which every header
// line changes.
void TIniFile::ParseLine(const QString &line, TSection *&current) {
    if (line.isEmpty() || line.startsWith(u';')) return;
    // A header naming an existing section reopens it, so its later keys are appended to the first
    // occurrence.
    if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
        const QString name = line.mid(1, line.size() - 2).trimmed();
        current = FindSection(name);
        if (!current) {
            AddSection(name);
            // The pointer is taken after AddSection because appending can move the list's
            // elements.
            current = &m_sections.last();
        }
        return;
    }
    if (!current) return;  // before the first section
    // The first "=" splits key from value, so "a=b=c" gives key "a" and value "b=c".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return;    // not a key line
    const QString key = line.left(eq).trimmed();
    if (key.isEmpty()) return;
    // Duplicate keys are appended as well; FindEntry returns the first and KeyNames lists the name
    // once.
    current->Entries.append(TEntry{key, line.mid(eq + 1).trimmed()});
}

// Lines end at LF, CR LF or a lone CR. Each line is decoded on its own, so an overlong line
// is skipped without ever being copied or decoded.
void TIniFile::LoadFromBytes(const QByteArray &cp1251) {
    m_sections.clear();
    m_index.clear();
    m_modified = false;
    m_damage.clear();
    TSection *current = nullptr;
    const char *data = cp1251.constData();
    const qsizetype len = cp1251.size();
    qsizetype pos = 0;
    int lineNo = 0;
    // pos <= len runs the loop once more after a final line end, giving an empty last line that
    // adds nothing; empty input runs once and adds nothing.
    while (pos <= len) {
        qsizetype end = pos;
        bool control = false;
        while (end < len && data[end] != '\n' && data[end] != '\r') {
            const uchar c = uchar(data[end]);
            // Tab, form feed and 0x1A are allowed; any other byte below 0x20 records damage, yet
            // the line is still parsed.
            if (c < 0x20 && c != '\t' && c != '\f' && c != 0x1A) control = true;
            ++end;
        }
        ++lineNo;
        if (end - pos > MaxLineLength) {
            NoteDamage(QStringLiteral("строка %1 длиннее %2 символов").arg(lineNo).arg(MaxLineLength));
        } else {
            if (control) NoteDamage(QStringLiteral("в строке %1 есть управляющие символы").arg(lineNo));
            // fromRawData wraps the bytes without copying, and only lines within the length limit
            // are decoded.
            if (end > pos) ParseLine(FromCp1251(QByteArray::fromRawData(data + pos, end - pos)).trimmed(), current);
        }
        // CR LF is one line end; a lone CR or LF ends a line by itself, so CR CR gives an empty
        // line between.
        if (end < len && data[end] == '\r' && end + 1 < len && data[end + 1] == '\n') ++end;
        pos = end + 1;
    }
}

void TIniFile::LoadFromText(const QString &text) {
    m_sections.clear();
    m_index.clear();
    m_modified = false;
    m_damage.clear();
    TSection *current = nullptr;
    qsizetype pos = 0;
    const qsizetype len = text.size();
    int lineNo = 0;
    // The same line splitting as LoadFromBytes, but with no decoding and no control-character
    // check.
    while (pos <= len) {
        qsizetype end = pos;
        while (end < len && text[end] != u'\n' && text[end] != u'\r') ++end;
        ++lineNo;
        if (end - pos > MaxLineLength)
            NoteDamage(QStringLiteral("строка %1 длиннее %2 символов").arg(lineNo).arg(MaxLineLength));
        else
            ParseLine(QStringView(text).mid(pos, end - pos).trimmed().toString(), current);
        if (end < len && text[end] == u'\r' && end + 1 < len && text[end + 1] == u'\n') ++end;
        pos = end + 1;
    }
}

void TIniFile::AddSection(const QString &name) {
    // The current size is the new section's position, so the index entry must be made before the
    // append.
    m_index.insert(name.toCaseFolded(), m_sections.size());
    m_sections.append(TSection{name, {}});
}

void TIniFile::RebuildIndex() {
    m_index.clear();
    // Needed after a removal, because every later section moves down one position.
    for (qsizetype i = 0; i < m_sections.size(); ++i) m_index.insert(m_sections[i].Name.toCaseFolded(), i);
}

const TIniFile::TSection *TIniFile::FindSection(const QString &section) const {
    // The name is trimmed and case-folded, so " Main " and "MAIN" find the same section.
    const auto it = m_index.constFind(section.trimmed().toCaseFolded());
    return it == m_index.constEnd() ? nullptr : &m_sections[*it];
}

TIniFile::TSection *TIniFile::FindSection(const QString &section) {
    return const_cast<TSection *>(std::as_const(*this).FindSection(section));
}

const TIniFile::TEntry *TIniFile::FindEntry(const QString &section, const QString &key) const {
    const TSection *s = FindSection(section);
    if (!s) return nullptr;
    const QString k = key.trimmed();
    // A linear scan inside the section, so the first entry of a duplicated key wins.
    for (const TEntry &e : s->Entries)
        if (SameName(e.Key, k)) return &e;
    return nullptr;
}

QStringList TIniFile::SectionNames() const {
    QStringList names;
    for (const TSection &s : m_sections) names.append(s.Name);
    return names;
}

QStringList TIniFile::KeyNames(const QString &section) const {
    QStringList names;
    const TSection *s = FindSection(section);
    if (!s) return names;
    // Later spellings of a key already listed are skipped, keeping the first spelling and file
    // order.
    for (const TEntry &e : s->Entries) {
        bool seen = false;
        for (const QString &n : names)
            if (SameName(n, e.Key)) { seen = true; break; }
        if (!seen) names.append(e.Key);
    }
    return names;
}

bool TIniFile::SectionExists(const QString &section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
    return FindEntry(section, key) != nullptr;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
    const TEntry *e = FindEntry(section, key);
    return e ? e->Value : def;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const {
    const TEntry *e = FindEntry(section, key);
    int n = 0;
    // A present key whose value is not an integer, an empty value included, gives def.
    return e && IniTextToInt(e->Value, n) ? n : def;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const {
    // def becomes 1 or 0 as the integer default, so any non-zero number such as "2" or "$FF" reads
    // as true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const {
    const TEntry *e = FindEntry(section, key);
    double d = 0;
    return e && IniTextToFloat(e->Value, d) ? d : def;
}

quint32 TIniFile::ReadColor(const QString &section, const QString &key, quint32 def) const {
    const TEntry *e = FindEntry(section, key);
    quint32 c = 0;
    return e && TextToColor(e->Value, c) ? c : def;
}

TDateTime TIniFile::ReadTime(const QString &section, const QString &key, TDateTime def) const {
    const TEntry *e = FindEntry(section, key);
    double t = 0;
    return e && IniTextToTime(e->Value, t) ? t : def;
}

// A missing section is appended at the end under its trimmed name, which marks the file modified
// even before the key is set.
void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    TSection *s = FindSection(section);
    if (!s) {
        AddSection(section.trimmed());
        s = &m_sections.last();
        m_modified = true;
    }
    const QString k = key.trimmed();
    for (TEntry &e : s->Entries)
        if (SameName(e.Key, k)) {
            if (e.Value != value) {
                e.Value = value;
                m_modified = true;
            }
            return;
        }
    // The key is stored trimmed but the value as given; outer spaces in a value are written out
    // and trimmed off at the next load.
    s->Entries.append(TEntry{k, value});
    m_modified = true;
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString &section, const QString &key, double value) {
    WriteString(section, key, IniFloatToText(value));
}

void TIniFile::WriteColor(const QString &section, const QString &key, quint32 value) {
    WriteString(section, key, ColorToText(value));
}

void TIniFile::WriteTime(const QString &section, const QString &key, TDateTime value) {
    WriteString(section, key, IniTimeToText(value));
}

void TIniFile::EraseSection(const QString &section) {
    const QString name = section.trimmed();
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (SameName(m_sections[i].Name, name)) {
            m_sections.removeAt(i);
            RebuildIndex();
            m_modified = true;
            return;
        }
}

void TIniFile::DeleteKey(const QString &section, const QString &key) {
    TSection *s = FindSection(section);
    if (!s) return;
    const QString k = key.trimmed();
    const qsizetype before = s->Entries.size();
    // Every entry with the key goes, duplicates read from the file included.
    s->Entries.removeIf([&](const TEntry &e) { return SameName(e.Key, k); });
    if (s->Entries.size() != before) m_modified = true;
}

void TIniFile::Clear() {
    // Clearing an object that is already empty leaves Modified() unchanged.
    if (!m_sections.isEmpty()) m_modified = true;
    m_sections.clear();
    m_index.clear();
}

QString TIniFile::ToText() const {
    QString out;
    // An empty section still writes its header and the blank line that closes it.
    for (const TSection &s : m_sections) {
        out += u'[' + s.Name + QStringLiteral("]\r\n");
        for (const TEntry &e : s.Entries) out += e.Key + u'=' + e.Value + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return out;
}

QByteArray TIniFile::ToBytes() const { return ToCp1251(ToText()); }

void TIniFile::UpdateFile() {
    try {
        // An object made without a name, such as one from FromBytes, cannot be saved until
        // SetFileName.
        if (m_fileName.isEmpty()) throw VlError(QStringLiteral("Не задано имя файла настроек"));
        QString error;
        // m_secret is passed along with the bytes, so a file marked as holding secrets is written
        // with that setting.
        if (!WriteFileAtomic(m_fileName, ToBytes(), &error, m_secret))
            throw VlError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(m_fileName, error));
        // Modified() is cleared only after a successful write; on failure it stays as it was.
        m_modified = false;
    } catch (...) {
        // Both failures above and any thrown by the helpers leave as "TIniFile.UpdateFile -- > …".
        RethrowWithPrefix(QStringLiteral("TIniFile.UpdateFile"));
    }
}
