#pragma once
// An in-memory settings file ("Options.ini", "phones.ini", "servers.ini", …).
//
// Syntax: lines of Windows-1251 text. Every line is trimmed first; empty lines and lines
// starting with ";" are skipped; "[name]" opens a section (the name is trimmed); any other
// line inside a section is "key=value" with key and value trimmed. Lines before the first
// section and lines without "=" are skipped. Section and key names are compared without
// regard to case; when a key occurs twice in a section the first occurrence wins; a key
// present with an empty value reads as empty (not as the default). Sections keep their
// order in the file; a section that occurs twice is merged into its first occurrence.
//
// Writing produces "[section]", one "key=value" line per key and an empty line after each
// section, as Windows-1251 with CR LF line ends.
//
// Damaged input: a line longer than MaxLineLength characters is skipped unread, and a control
// character other than TAB, CR, LF, form feed and the end-of-file mark (0x1A) means the bytes
// are not a settings text. Damage() then says why; the other lines are read as usual.
#include "MyTypes.h"
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TIniFile {
public:
    TIniFile() = default;
    // Opens the file when it exists; an unreadable or missing file gives an empty settings
    // file that UpdateFile() will create.
    explicit TIniFile(const QString &fileName);

    // Replaces the content. LoadFromFile returns false (and leaves the content empty) when
    // the file does not exist or cannot be read.
    bool LoadFromFile(const QString &fileName);
    void LoadFromBytes(const QByteArray &cp1251);
    void LoadFromText(const QString &text);
    static TIniFile FromBytes(const QByteArray &cp1251);
    // The bytes without their lines longer than MaxLineLength (for readers that look at the
    // text before parsing it); `dropped` counts them.
    static QByteArray WithoutOverlongLines(const QByteArray &bytes, int *dropped = nullptr);

    static constexpr qsizetype MaxLineLength = 64 * 1024;
    // Why the last load found the text not to be a settings file; empty when it is one.
    QString Damage() const { return m_damage; }

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }
    // Files that hold passwords are written readable and writable by the user only.
    bool HoldsSecrets() const { return m_secret; }
    void SetHoldsSecrets(bool on) { m_secret = on; }
    // True after a write that changed the content since the last load or UpdateFile().
    bool Modified() const { return m_modified; }

    QStringList SectionNames() const;                   // in file order, as spelled first
    QStringList KeyNames(const QString &section) const; // in file order, duplicates once
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal after "$" (or "0x"); the default when not an integer.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // An integer: any non-zero value is true; the default when not an integer.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    // "." as decimal separator; the default when not a finite number.
    double ReadFloat(const QString &section, const QString &key, double def) const;
    // A colour name ("clBlue", …) or an integer ("$00BBGGRR"); the default otherwise.
    quint32 ReadColor(const QString &section, const QString &key, quint32 def) const;
    // A time of day "hh:nn:ss" (also "h:nn" and "h:nn:ss") as the fraction of a day; the
    // default when not a valid time.
    TDateTime ReadTime(const QString &section, const QString &key, TDateTime def) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);  // "1" / "0"
    void WriteFloat(const QString &section, const QString &key, double value);
    void WriteColor(const QString &section, const QString &key, quint32 value);
    void WriteTime(const QString &section, const QString &key, TDateTime value);  // "hh:nn:ss"

    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);
    void Clear();

    // The whole file as text / as Windows-1251 bytes.
    QString ToText() const;
    QByteArray ToBytes() const;
    // Writes the content to FileName() through a temporary file and a rename; raises
    // VlError ("TIniFile.UpdateFile -- > …") when the file cannot be written. The old file
    // stays whole when writing fails.
    void UpdateFile();

private:
    struct TEntry {
        QString Key;
        QString Value;
    };
    struct TSection {
        QString Name;
        QList<TEntry> Entries;
    };
    const TSection *FindSection(const QString &section) const;
    TSection *FindSection(const QString &section);
    const TEntry *FindEntry(const QString &section, const QString &key) const;

    QString m_fileName;
    QList<TSection> m_sections;
    QHash<QString, qsizetype> m_index;  // case-folded section name → position
    void AddSection(const QString &name);
    void RebuildIndex();
    void ParseLine(const QString &trimmedLine, TSection *&current);
    void NoteDamage(const QString &why);
    QString m_damage;
    bool m_secret = false;
    bool m_modified = false;
};

// Colour values: the standard colour names of the settings files and "$" + 8 hex digits.
// ColorToText gives the name when the value has one, else "$" + 8 upper-case hex digits.
QString ColorToText(quint32 color);
bool TextToColor(const QString &text, quint32 &color);
// Integer text: optional sign, decimal, or hexadecimal after "$" or "0x". False otherwise
// and when out of the 32-bit range.
bool IniTextToInt(const QString &text, int &value);
// "." decimal separator; False for non-numbers, infinities and NaN.
bool IniTextToFloat(const QString &text, double &value);
QString IniFloatToText(double value);
// Times of day: "hh:nn:ss" (also "h:nn" and "h:nn:ss") ↔ the fraction of a day.
bool IniTextToTime(const QString &text, double &dayFraction);
// The same text → its second of the day (0 … 86399); 24:00 and anything else give false.
bool IniTextToSecond(const QString &text, int &second);
QString IniTimeToText(double dayFraction);  // "hh:nn:ss" of the fraction part
