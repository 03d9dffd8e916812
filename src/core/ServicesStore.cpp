/*
 * Keeps the services file as an ordered list of named sections of raw lines, loaded once by Open
 * and rewritten whole by Save after each StoreList. List lines are kept verbatim; only LastRequest
 * lines are split, at their last "=", into login and stamp. Section lookup ignores case. StoreList
 * updates or appends the login's stamp, then replaces every matching list section with one fresh
 * section at the end. A store whose file could not be read refuses to save, and a store without a
 * file name keeps everything in memory.
 */
#include "ServicesStore.h"
#include "Errors.h"
#include "TLogger.h"
#include "Win1251.h"
#include "common.h"
#include <QFile>
#include <QFileInfo>

namespace {

const QString LastRequestSection = QStringLiteral("LastRequest");

QString ListSection(const QString &login) { return QStringLiteral("List_") + login; }

// "key=value" of a LastRequest line; the stamp never holds "=", so a login that does is
// split at the last one.
bool SplitEntry(const QString &line, QString &key, QString &value) {
    // For example, "a=b=<stamp>" gives the key "a=b". A line with no "=" or one that starts with
    // "=" is rejected (eq <= 0).
    const qsizetype eq = line.lastIndexOf(u'=');
    if (eq <= 0) return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

}  // namespace

bool TServicesStore::Open(const QString &fileName) {
    m_fileName = fileName;
    m_sections.clear();
    // Each Open makes the store writable again; only the read failure below switches writing off
    // until the next Open or Close.
    m_writable = true;
    if (!QFileInfo::exists(fileName)) return true;
    QString text;
    if (!ReadCp1251File(fileName, text)) {
        m_writable = false;
        Log(QStringLiteral("Не удалось прочитать файл списка услуг ") + fileName +
                QStringLiteral(": списки услуг не будут сохраняться до перезапуска программы"),
            true);
        return false;
    }
    LoadFromText(text);
    return true;
}

void TServicesStore::Close() {
    m_fileName.clear();
    m_sections.clear();
    m_writable = true;
}

void TServicesStore::LoadFromText(const QString &text) {
    m_sections.clear();
    TSection *current = nullptr;
    // CR is stripped and headers are recognised after trimming. Lines before the first header and
    // blank lines are dropped, while every other line is kept untrimmed, so list text keeps its
    // indentation.
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']') && t.size() >= 2) {
            const QString name = t.mid(1, t.size() - 2).trimmed();
            current = Find(name);  // a section written twice is merged into the first
            if (!current) {
                m_sections.append({name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        if (!current || t.isEmpty()) continue;
        current->Lines << line;
    }
}

QString TServicesStore::ToText() const {
    QString out;
    for (const TSection &s : m_sections) {
        // A blank line follows each section; loading drops blank lines, so writing and reading
        // back give the same sections.
        out += u'[' + s.Name + QStringLiteral("]\r\n");
        for (const QString &l : s.Lines) out += l + QStringLiteral("\r\n");
        out += QStringLiteral("\r\n");
    }
    return out;
}

TServicesStore::TSection *TServicesStore::Find(const QString &name) {
    for (TSection &s : m_sections)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

const TServicesStore::TSection *TServicesStore::Find(const QString &name) const {
    for (const TSection &s : m_sections)
        if (s.Name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

QString TServicesStore::LastRequestStamp(const QString &login) const {
    const TSection *s = Find(LastRequestSection);
    if (!s) return QString();
    QString key, value;
    for (const QString &l : s->Lines)
        if (SplitEntry(l, key, value) && key.compare(login.trimmed(), Qt::CaseInsensitive) == 0) return value;
    return QString();
}

TDateTime TServicesStore::LastRequest(const QString &login) const {
    const QString stamp = LastRequestStamp(login);
    // Only a 14-character stamp is converted, with 0 as StampToDateTime's fallback value; any
    // other length gives 0 directly.
    if (stamp.size() != 14) return 0;
    return StampToDateTime(stamp, 0);
}

QString TServicesStore::ListText(const QString &login) const {
    const TSection *s = Find(ListSection(login));
    // The lines are joined with CR LF and no trailing line break.
    return s ? s->Lines.join(QStringLiteral("\r\n")) : QString();
}

void TServicesStore::StoreList(const QString &login, const QString &listText, TDateTime when) {
    Guarded(QStringLiteral("TServicesStore.StoreList"), [&] {
        const QString key = login.trimmed();
        // the stamp under "LastRequest"
        TSection *last = Find(LastRequestSection);
        // When the LastRequest section is missing, it is created at the front, so a new file
        // starts with it.
        if (!last) {
            m_sections.prepend({LastRequestSection, {}});
            last = &m_sections.first();
        }
        const QString entry = key + u'=' + DateTimeToStamp(when);
        bool replaced = false;
        QString k, v;
        // Only the first line whose key matches the trimmed login, ignoring case, is replaced; any
        // later duplicates stay.
        for (QString &l : last->Lines) {
            if (SplitEntry(l, k, v) && k.compare(key, Qt::CaseInsensitive) == 0) {
                l = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced) last->Lines << entry;
        // the list section written anew at the end
        const QString name = ListSection(key);
        // Walks backwards so removals don't shift indices still to be visited. This removes every
        // list section of the login, including duplicates differing in case, and the fresh one
        // then goes last.
        for (qsizetype i = m_sections.size() - 1; i >= 0; --i)
            if (m_sections[i].Name.compare(name, Qt::CaseInsensitive) == 0) m_sections.removeAt(i);
        TSection list{name, {}};
        // Strips CR and drops blank lines the same way loading does, so the saved list reads back
        // unchanged.
        for (const QString &l : listText.split(u'\n')) {
            QString line = l;
            if (line.endsWith(u'\r')) line.chop(1);
            if (!line.trimmed().isEmpty()) list.Lines << line;
        }
        m_sections.append(list);
        // Memory is updated before the save, so if Save throws, the store in memory already holds
        // the new list.
        Save();
    });
}

void TServicesStore::Save() {
    // StopWriting and Close empty the name, so storing then stays in memory only.
    if (m_fileName.isEmpty()) return;  // no file: kept in memory
    if (!m_writable)
        throw VlError(QStringLiteral("файл ") + m_fileName +
                      QStringLiteral(" не был прочитан при запуске и не перезаписывается"));
    QString error;
    if (!WriteCp1251FileAtomic(m_fileName, ToText(), &error))
        throw VlError(QStringLiteral("Не удалось записать файл ") + m_fileName + QStringLiteral(": ") + error);
}

// Until OpenServicesStore runs, this is an empty store with no file name.
TServicesStore &ServicesStore() {
    static TServicesStore store;
    return store;
}

void OpenServicesStore(const QString &fileName) { ServicesStore().Open(fileName); }

void CloseServicesStore() { ServicesStore().Close(); }

TDateTime ServicesListLastRequest(const QString &login) { return ServicesStore().LastRequest(login); }
