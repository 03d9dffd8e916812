/*
 * Moves the phone list between the program's phone slots and two file forms: TAB-separated text
 * and the first worksheet of an .xlsx workbook. The text reader decodes the bytes, splits lines
 * and matches four columns; the .xlsx reader opens the zip with libzip, loads the shared strings,
 * finds the first sheet through the workbook and its relationships, then gathers columns A to D
 * per row. Both readers pass every record through Cut and RecordFault, and the first fault empties
 * Records and sets one Error naming the row. Both writers cut records and leave the password
 * column empty. ApplyPhoneList and MonitoredPhoneList copy records into and out of PhonePointer
 * slots.
 */
#include "PhoneListExchange.h"
#include "Errors.h"
#include "MyTypes.h"
#include "PhonesIni.h"
#include "TLogger.h"
#include "Win1251.h"
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <xlsxwriter.h>
#include <zip.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {
// Trims each field, then keeps at most the header's limit: a 60-character login keeps its first
// 50. Reading and writing both cut, so an exported file passes the same limits when it is read
// back.
TPhoneListRecord Cut(TPhoneListRecord r) {
    r.Login = r.Login.trimmed().left(PhoneListLoginMax);
    r.Password = r.Password.trimmed().left(PhoneListPasswordMax);
    r.Alias = r.Alias.trimmed().left(PhoneListAliasMax);
    r.Region = r.Region.trimmed().left(PhoneListRegionMax);
    return r;
}

// The record's own faults; empty when it is good.
QString RecordFault(const TPhoneListRecord &r) {
    // Only the first fault is reported, checked in this order: login, operator, then whether the
    // operator is known.
    if (r.Login.isEmpty()) return u"не указан логин (номер телефона)"_s;
    if (r.Region.isEmpty()) return u"не указан оператор"_s;
    // When the ShortNameExists hook is not set, this check is skipped and any operator name
    // passes.
    if (PhoneRegionHooks().ShortNameExists && !PhoneRegionHooks().ShortNameExists(r.Region))
        return u"неизвестный оператор \"%1\""_s.arg(r.Region);
    return QString();
}

// The line number given is 1-based, as counted by both readers.
QString LineError(int line, const QString &what) { return u"Строка %1: %2"_s.arg(line).arg(what); }

// --- .xlsx: a zip of XML parts ---------------------------------------------------------------

struct TZip {
    // Owns the open archive; the destructor discards it without writing anything back, also when a
    // throw unwinds the reader.
    zip_t *Z = nullptr;
    ~TZip() {
        if (Z) zip_discard(Z);
    }
    // zip_name_locate gives an index of 0 or more when the part exists; names are looked up as
    // UTF-8.
    bool Has(const QString &name) const { return zip_name_locate(Z, name.toUtf8().constData(), 0) >= 0; }
    QByteArray Read(const QString &name) const {
        zip_stat_t st;
        zip_stat_init(&st);
        // The uncompressed size must be known, because the buffer below is allocated to exactly
        // that size.
        if (zip_stat(Z, name.toUtf8().constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            throw VlError(u"в книге нет части %1"_s.arg(name));
        // A part over 512 MiB is refused before any memory is allocated for it.
        if (st.size > 512u * 1024u * 1024u) throw VlError(u"часть %1 слишком велика"_s.arg(name));
        zip_file_t *f = zip_fopen(Z, name.toUtf8().constData(), 0);
        if (!f) throw VlError(u"часть %1 не читается"_s.arg(name));
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // A short read counts as a failure, so a part is never returned half-filled.
        if (n < 0 || quint64(n) != st.size) throw VlError(u"часть %1 не читается"_s.arg(name));
        return data;
    }
};

// Called after a reader's loop ends, because the loop also stops on malformed XML; throws with the
// part's name and the parser's message.
void CheckXml(const QXmlStreamReader &x, const QString &part) {
    if (x.hasError()) throw VlError(u"часть %1 повреждена: %2"_s.arg(part, x.errorString()));
}

// The path of the first worksheet inside the zip.
QString FirstSheetPart(const TZip &zip) {
    // Used when the workbook or its relationships cannot lead to a sheet.
    const QString fallback = u"xl/worksheets/sheet1.xml"_s;
    if (!zip.Has(u"xl/workbook.xml"_s)) return fallback;
    QString rid;
    {
        QXmlStreamReader x(zip.Read(u"xl/workbook.xml"_s));
        // Stops at the first sheet element that has an id attribute; x.name() is the local name,
        // so a prefixed "r:id" also matches.
        while (!x.atEnd() && rid.isEmpty())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet"_s)
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.name() == u"id"_s) rid = a.value().toString();
        CheckXml(x, u"xl/workbook.xml"_s);
    }
    if (rid.isEmpty() || !zip.Has(u"xl/_rels/workbook.xml.rels"_s)) return fallback;
    QXmlStreamReader x(zip.Read(u"xl/_rels/workbook.xml.rels"_s));
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship"_s &&
            x.attributes().value(u"Id"_s) == rid) {
            const QString target = x.attributes().value(u"Target"_s).toString();
            // A Target starting with "/" is relative to the zip's root, any other to "xl/":
            // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", "/xl/worksheets/a.xml"
            // becomes "xl/worksheets/a.xml".
            if (target.startsWith(u'/')) return target.mid(1);
            return u"xl/"_s + target;
        }
    }
    // No Relationship carried the sheet's id, so the usual first-sheet path is tried.
    CheckXml(x, u"xl/_rels/workbook.xml.rels"_s);
    return fallback;
}

// The text of the current element's <t> children (rich text runs joined; phonetic runs
// left out); the reader ends on the element's end.
QString ReadTextOf(QXmlStreamReader &x) {
    QString text;
    // depth counts open elements, starting at 1 for the element the reader stands on; the loop
    // ends on that element's end.
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (x.name() == u"rPh"_s) phonetic = true;
            else if (x.name() == u"t"_s && !phonetic) {
                text += x.readElementText(QXmlStreamReader::IncludeChildElements);
                // readElementText has consumed the <t> through its end, so the increment above is
                // undone here; <si><r><t>ab</t></r><r><t>c</t></r></si> yields "abc".
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
            if (x.name() == u"rPh"_s) phonetic = false;
        }
    }
    return text;
}

// Entry i of the list is shared string i; without the part the list is empty, and any cell of type
// "s" then fails.
QStringList SharedStrings(const TZip &zip) {
    QStringList list;
    const QString part = u"xl/sharedStrings.xml"_s;
    if (!zip.Has(part)) return list;
    QXmlStreamReader x(zip.Read(part));
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si"_s) list << ReadTextOf(x);
    CheckXml(x, part);
    return list;
}

// "BC12" → column 55 (1-based); 0 when it names no column.
int ColumnOfRef(QStringView ref) {
    // Letters are read as base 26 with A = 1: "BC12" gives B = 2, then 2 × 26 + C (3) = 55.
    // Reading stops at the first character that is not an uppercase letter, so "12" gives 0.
    int col = 0;
    for (const QChar c : ref) {
        if (c >= u'A' && c <= u'Z') col = col * 26 + (c.unicode() - u'A' + 1);
        else break;
    }
    return col;
}
}  // namespace

int TPhoneListRead::Count() const {
    int n = 0;
    // Empty records are kept only as row placeholders and are not counted.
    for (const TPhoneListRecord &r : Records) n += r.IsEmpty() ? 0 : 1;
    return n;
}

TPhoneListRead ReadPhoneListText(const QString &path) {
    TPhoneListRead out;
    QFile f(path);
    // Only Error is set; Records stays empty.
    if (!f.open(QIODevice::ReadOnly)) {
        out.Error = u"Файл не открывается: %1"_s.arg(f.errorString());
        return out;
    }
    const QByteArray bytes = f.readAll();
    // Windows-1251; a file that says it is UTF-8 (a byte order mark) is read as that.
    const QString text = bytes.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(bytes.mid(3)) : FromCp1251(bytes);
    // Lines are split on LF only; a CR left at a line's end is removed below, so CR LF and LF
    // files read the same.
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the final line break
    // The first three columns are non-greedy and end at the first three TABs; the fourth takes the
    // rest, further TABs included, so "a\tb\tc\td\te" gives the operator "d\te", which then has to
    // pass RecordFault.
    static const QRegularExpression columns(u"^(.*?)\\t(.*?)\\t(.*?)\\t(.*)$"_s,
                                            QRegularExpression::DotMatchesEverythingOption);
    for (int k = 1; k <= lines.size(); ++k) {
        QString line = lines[k - 1];
        if (line.endsWith(u'\r')) line.chop(1);
        // Lines past the last slot are counted when not blank but are neither parsed nor checked.
        if (k > PhoneSlotCount) {
            if (!line.trimmed().isEmpty()) ++out.Ignored;
            continue;
        }
        if (line.trimmed().isEmpty()) {
            // A blank line keeps its row as an empty record, so record k still lands in slot k.
            out.Records << TPhoneListRecord();
            continue;
        }
        const QRegularExpressionMatch m = columns.match(line);
        if (!m.hasMatch()) {
            out.Error = LineError(k, u"нужны четыре колонки, разделённые знаком табуляции (логин, пароль, "
                                     u"название, оператор), а их %1"_s.arg(line.count(u'\t') + 1));
            out.Records.clear();
            return out;
        }
        const TPhoneListRecord r = Cut({m.captured(1), m.captured(2), m.captured(3), m.captured(4)});
        if (const QString fault = RecordFault(r); !fault.isEmpty()) {
            out.Error = LineError(k, fault);
            out.Records.clear();
            return out;
        }
        out.Records << r;
    }
    while (!out.Records.isEmpty() && out.Records.last().IsEmpty()) out.Records.removeLast();
    return out;
}

TPhoneListRead ReadPhoneListXlsx(const QString &path) {
    TPhoneListRead out;
    // Every failure below, thrown by this code or by a callee, ends in the catch: no records and
    // one Error.
    try {
        TZip zip;
        int err = 0;
        zip.Z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!zip.Z) {
            // A missing file and an unreadable archive get different messages.
            if (!QFileInfo(path).isFile()) throw VlError(u"файл не найден"_s);
            throw VlError(u"это не книга Excel в формате .xlsx"_s);
        }
        const QStringList shared = SharedStrings(zip);
        const QString part = FirstSheetPart(zip);
        // A QMap because rows can be absent or out of order in the sheet.
        QMap<int, QStringList> rows;  // row number → columns A … D
        QXmlStreamReader x(zip.Read(part));
        int row = 0, col = 0;
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement) continue;
            if (x.name() == u"row"_s) {
                const QStringView r = x.attributes().value(u"r"_s);
                // A row without an "r" attribute is taken as the one after the previous row; the
                // column count restarts at each row.
                row = r.isEmpty() ? row + 1 : r.toInt();
                col = 0;
            } else if (x.name() == u"c"_s) {
                const QStringView ref = x.attributes().value(u"r"_s);
                // A cell without "r" is taken as the next column after the previous cell.
                col = ref.isEmpty() ? col + 1 : ColumnOfRef(ref);
                const QString type = x.attributes().value(u"t"_s).toString();
                QString value;
                // depth starts at 1 for the <c> element; <v> and <is> are read through their ends
                // and leave depth unchanged, other children such as a formula raise it until they
                // close, and the loop ends on </c>.
                int depth = 1;
                while (depth > 0 && !x.atEnd()) {
                    const auto t = x.readNext();
                    if (t == QXmlStreamReader::EndElement) {
                        --depth;
                    } else if (t == QXmlStreamReader::StartElement) {
                        if (x.name() == u"v"_s) {
                            value = x.readElementText();
                        } else if (x.name() == u"is"_s) {
                            value = ReadTextOf(x);
                        } else {
                            ++depth;
                        }
                    }
                }
                // A shared-string index outside the list fails the whole workbook.
                if (type == u"s"_s) {
                    bool ok = false;
                    const int i = value.toInt(&ok);
                    if (!ok || i < 0 || i >= shared.size())
                        throw VlError(u"ячейка %1 ссылается на строку %2, которой нет"_s.arg(ref.toString(), value));
                    value = shared[i];
                }
                // Row 1 already holds data. Only columns A to D are kept, and rows up to one past
                // the last slot; that extra row is kept only to detect extra lines.
                if (row >= 1 && row <= PhoneSlotCount + 1 && col >= 1 && col <= 4) {
                    QStringList &cells = rows[row];
                    while (cells.size() < 4) cells << QString();
                    cells[col - 1] = value;
                }
            }
        }
        CheckXml(x, part);
        for (int r = 1; r <= PhoneSlotCount; ++r) {
            const QStringList cells = rows.value(r);
            // Reading ends at the first row without a login in column A; rows after such a gap are
            // not read, unlike blank lines in the text reader.
            if (cells.isEmpty() || cells[0].trimmed().isEmpty()) break;
            const TPhoneListRecord rec = Cut({cells[0], cells[1], cells[2], cells[3]});
            if (const QString fault = RecordFault(rec); !fault.isEmpty()) {
                out.Records.clear();
                out.Error = LineError(r, fault);
                return out;
            }
            out.Records << rec;
        }
        // Ignored becomes at most 1: only when every slot was filled and the row after them held
        // some cell in columns A to D.
        if (out.Records.size() == PhoneSlotCount && rows.contains(PhoneSlotCount + 1)) ++out.Ignored;
    } catch (...) {
        out.Records.clear();
        out.Error = ExceptionMessage(std::current_exception());
    }
    return out;
}

void WritePhoneListText(const QString &path, const QList<TPhoneListRecord> &records) {
    QString text;
    for (const TPhoneListRecord &raw : records) {
        const TPhoneListRecord r = Cut(raw);
        // Columns are login, an empty password, alias and operator, each line ending in CR LF as
        // the text reader accepts.
        text += r.Login + u"\t\t"_s + r.Alias + u'\t' + r.Region + u"\r\n"_s;
    }
    QString error;
    // The writer reports failure through its error string, which becomes the VlError's reason.
    if (!WriteCp1251FileAtomic(path, text, &error)) throw VlError(u"Файл %1 не записан: %2"_s.arg(path, error));
}

void WritePhoneListXlsx(const QString &path, const QList<TPhoneListRecord> &records) {
    const QFileInfo fi(path);
    // A hidden file in the same folder, so the rename below stays within one file system:
    // "/home/u/list.xlsx" uses "/home/u/.list.xlsx.tmp".
    const QString tmp = fi.absolutePath() + u"/."_s + fi.fileName() + u".tmp"_s;
    const QByteArray tmpName = QFile::encodeName(tmp);
    // Removes a temporary file left over from an earlier failed write.
    QFile::remove(tmp);
    lxw_workbook *wb = workbook_new(tmpName.constData());
    if (!wb) throw VlError(u"Файл %1 не создаётся"_s.arg(tmp));
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *text = workbook_add_format(wb);
    // "@" is the text number format, so logins made of digits stay text and keep leading zeros.
    format_set_num_format(text, "@");
    // Each width starts at 8 and grows to the longest value's length × 1.1 + 2, capped at 60: an
    // 11-character login gives 14.1.
    double widths[4] = {8, 8, 8, 8};
    lxw_error err = LXW_NO_ERROR;
    lxw_row_t row = 0;
    for (const TPhoneListRecord &raw : records) {
        const TPhoneListRecord r = Cut(raw);
        const QString cells[4] = {r.Login, QString(), r.Alias, r.Region};
        // Stops writing at the first error; empty cells are skipped, so column B, the password, is
        // never written.
        for (int c = 0; c < 4 && err == LXW_NO_ERROR; ++c) {
            if (cells[c].isEmpty()) continue;
            err = worksheet_write_string(ws, row, lxw_col_t(c), cells[c].toUtf8().constData(), text);
            widths[c] = std::max(widths[c], std::min(60.0, cells[c].size() * 1.1 + 2));
        }
        // One row per record, empty ones included, so record k is sheet row k + 1, which the
        // reader takes as row k + 1 again.
        ++row;
    }
    for (int c = 0; c < 4 && err == LXW_NO_ERROR; ++c)
        err = worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], text);
    // The workbook is closed even after an error, to free it; its own error counts only when none
    // came before.
    const lxw_error closeErr = workbook_close(wb);
    if (err == LXW_NO_ERROR) err = closeErr;
    if (err != LXW_NO_ERROR) {
        QFile::remove(tmp);
        throw VlError(u"Файл %1 не записан: %2"_s.arg(path, QString::fromUtf8(lxw_strerror(err))));
    }
    // rename replaces an existing file in one step, so the old file stays whole until the new one
    // is complete.
    if (::rename(tmpName.constData(), QFile::encodeName(path).constData()) != 0) {
        // errno is read before QFile::remove, which could change it.
        const QString why = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(tmp);
        throw VlError(u"Файл %1 не записан: %2"_s.arg(path, why));
    }
}

QList<TPhoneListRecord> MonitoredPhoneList() {
    QList<TPhoneListRecord> list;
    for (int slot = 1; slot <= PhoneSlotCount; ++slot) {
        const TPhonePointer &p = PhonePointer(slot);
        // Only monitored slots, in slot order, so gaps close up: monitored slots 2 and 5 become
        // rows 1 and 2. The password is left empty.
        if (p.Monitor) list << Cut({p.Number, QString(), p.Alias, p.Region});
    }
    return list;
}

int ApplyPhoneList(const TPhoneListRead &list) {
    // An export leaves passwords out: a record without one keeps the password the program
    // holds for the same login, so a list sent out and read back loses none.
    QHash<QString, QString> known;
    // Walks from the last slot down, so for a login held by two slots the lower slot's password is
    // the one kept; keys are lowercased.
    for (int slot = PhoneSlotCount; slot >= 1; --slot) {
        const TPhonePointer &p = PhonePointer(slot);
        if (!p.Number.isEmpty() && !p.Password.isEmpty()) known.insert(p.Number.toLower(), p.Password);
    }
    int count = 0;
    // Every slot is cleared before filling, so slots past the list's end or under empty records
    // end up cleared.
    for (int slot = 1; slot <= PhoneSlotCount; ++slot) ClearPhoneInfo(slot);
    for (int k = 0; k < list.Records.size() && k < PhoneSlotCount; ++k) {
        const TPhoneListRecord &r = list.Records[k];
        if (r.IsEmpty()) continue;
        TPhonePointer &p = PhonePointer(k + 1);
        p.Monitor = true;
        p.Number = r.Login;
        // No stored password for the login gives an empty one.
        p.Password = r.Password.isEmpty() ? known.value(r.Login.toLower()) : r.Password;
        p.Alias = r.Alias;
        p.Region = r.Region;
        ++count;
    }
    // Slot 1 becomes the tray's phone even when the first record was empty.
    PhonePointer(1).TrayShow = true;
    return count;
}
