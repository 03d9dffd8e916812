/*
 * Turns the gate's reply and the contracts file text into contract records and back again. The
 * reply is scanned line by line for tags that open and close on the same line. The file text holds
 * a tab-separated contracts block, then an empty line, then a number=alias block. Loaded lists are
 * then given aliases, type names and colours, and are sorted by a padded text key built from the
 * client, the rank from the service code table and the number.
 */
#include "Gulfstream.h"
#include "Errors.h"
#include "Win1251.h"
#include "common.h"
#include <QUrl>
#include <algorithm>

void TGulfstream::Clear() {
    Message.clear();
    MessageUrl.clear();
    ErrorText.clear();
    Contracts.clear();
}

namespace {
// Each service code has a display text and a rank; the rank replaces the code in the sort key, so
// types are ordered by rank rather than by code.
struct TServiceCode {
    int Code;
    const char16_t *Name;
    int Rank;
};
const TServiceCode Codes[] = {
    {2, u"Сервис", 2},          {5, u"ИНГОССТРАХ", 16},          {6, u"Охрана", 1},
    {8, u"Старый Сервис", 3},   {9, u"БиЛайн", 15},              {11, u"Пож. мониторинг", 4},
    {12, u"Сервис Пож. м.", 5}, {13, u"Пож. мониторинг МО", 6},  {16, u"Охрана ВОВ", 7},
    {18, u"Сервис ВОВ", 8},     {20, u"Охрана МО", 9},           {22, u"Сервис МО", 10},
    {24, u"ИНГОССТРАХ МО", 17}, {25, u"Охрана. Королев.", 11},   {26, u"Охрана. Щелково.", 12},
    {27, u"Охрана. Болшево.", 13}, {30, u"ИНГОССТРАХ ВОВ", 18}, {99, u"Аренда", 14},
};

const TServiceCode *FindCode(int code) {
    for (const TServiceCode &c : Codes)
        if (c.Code == code) return &c;
    return nullptr;
}

// When the separator is missing, Before gives empty text and After gives the whole text, so "12"
// splits into "" and "12".
QString Before(const QString &text, QChar sep) {
    const qsizetype at = text.indexOf(sep);
    return at < 0 ? QString() : text.left(at);
}
QString After(const QString &text, QChar sep) {
    const qsizetype at = text.indexOf(sep);
    return at < 0 ? text : text.mid(at + 1);
}

// The text between <tag> and </tag> on one line; empty without the closing tag.
QString TagValue(const QString &line, const QString &tag) {
    // Only the first opening tag on the line counts, and "<a></a>" gives an empty value.
    const QString open = u'<' + tag + u'>';
    const QString close = QStringLiteral("</") + tag + u'>';
    const qsizetype a = line.indexOf(open);
    if (a < 0) return QString();
    const qsizetype from = a + open.size();
    const qsizetype b = line.indexOf(close, from);
    return b < 0 ? QString() : line.mid(from, b - from);
}

QStringList Lines(const QString &text) {
    QString t = text;
    // CR LF and a lone CR both become LF before splitting. A text ending in a line break therefore
    // yields a trailing empty line, and empty text yields a single empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

// Right-justified in a field of `width` ("%5s").
QString Pad(const QString &text, int width) { return text.rightJustified(width, u' ', false); }
}  // namespace

int ServiceCodeOf(const QString &number) {
    bool ok = false;
    // A number without "/" gives an empty part here, so its code is -1; " 5 /12" gives 5.
    const int code = Before(number, u'/').trimmed().toInt(&ok);
    return ok ? code : -1;
}

QString ServiceTypeName(int code) {
    const TServiceCode *c = FindCode(code);
    return c ? QString::fromUtf16(c->Name) : QString();
}

QString ServiceRank(const QString &number) {
    const TServiceCode *c = FindCode(ServiceCodeOf(number));
    // An unknown code keeps its own trimmed text as its rank: "7/1" ranks as "7", while "5/1"
    // ranks as "16".
    return c ? QString::number(c->Rank) : Before(number, u'/').trimmed();
}

void ParseGulfstreamReply(const QString &reply, TGulfstream &out) {
    out.Clear();
    // Lines before the first <contract> fill the message, its address and the error text. From the
    // first <contract> on, every line goes to the latest contract, and the top-level tags are no
    // longer read.
    std::shared_ptr<TContract> current;
    for (const QString &line : Lines(reply)) {
        if (line.contains(QStringLiteral("<contract>"))) {
            current = std::make_shared<TContract>();
            out.Contracts.append(current);
        }
        if (current) {
            if (line.contains(QStringLiteral("<clnt>"))) current->Client = TagValue(line, QStringLiteral("clnt"));
            if (line.contains(QStringLiteral("<number>"))) current->Number = TagValue(line, QStringLiteral("number"));
            if (line.contains(QStringLiteral("<last_pay>"))) current->LastPay = TagValue(line, QStringLiteral("last_pay"));
            if (line.contains(QStringLiteral("<recommend>")))
                current->Recommend = TagValue(line, QStringLiteral("recommend"));
            if (line.contains(QStringLiteral("<stopped>")))
                current->Stopped = TagValue(line, QStringLiteral("stopped")) == u"true";
            continue;
        }
        if (line.contains(QStringLiteral("<message>"))) out.Message = TagValue(line, QStringLiteral("message"));
        if (line.contains(QStringLiteral("<message_url>"))) out.MessageUrl = TagValue(line, QStringLiteral("message_url"));
        if (line.contains(QStringLiteral("<ERROR>"))) out.ErrorText = TagValue(line, QStringLiteral("ERROR"));
    }
}

void ApplyContractAliases(TContracts &contracts, const QString &fileText) {
    QStringList pairs;
    bool second = false;
    // Lines up to and including the first empty one form the contracts block and are skipped; the
    // non-empty lines after it are the number=alias pairs.
    for (const QString &line : Lines(fileText)) {
        if (!second) {
            if (line.isEmpty()) second = true;
            continue;
        }
        if (!line.isEmpty()) pairs << line;
    }
    for (auto &c : contracts) {
        c->ContractAlias.clear();
        for (const QString &p : pairs) {
            const qsizetype eq = p.indexOf(u'=');
            // Numbers match regardless of case, and the first matching pair wins. Everything after
            // the first "=" is the alias, so "5/1=a=b" gives "a=b".
            if (eq >= 0 && p.left(eq).compare(c->Number, Qt::CaseInsensitive) == 0) {
                c->ContractAlias = p.mid(eq + 1);
                break;
            }
        }
    }
}

void ApplyContractTypeNames(TContracts &contracts) {
    for (auto &c : contracts) c->TypeName = ServiceTypeName(ServiceCodeOf(c->Number));
}

void ApplyContractColors(TContracts &contracts, const QDate &today) {
    for (auto &c : contracts) {
        c->HintText.clear();
        c->BackColor = GulfstreamYellow;
        c->FontColor = GulfstreamBlack;
        if (c->Stopped) {
            c->HintText = QStringLiteral("Договор приостановлен");
            c->BackColor = GulfstreamGrey;
            continue;
        }
        if (c->LastPay == GulfstreamNoPayments) {
            c->FontColor = GulfstreamRed;
            continue;
        }
        // The last ten characters are read by position as dd.mm.yyyy; the separators themselves
        // are not checked.
        const QString date = c->LastPay.right(10);
        bool okD = false, okM = false, okY = false;
        const int day = date.mid(0, 2).toInt(&okD);
        const int month = date.mid(3, 2).toInt(&okM);
        const int year = date.mid(6, 4).toInt(&okY);
        if (date.size() != 10 || !okD || !okM || !okY || day < 0 || month < 0 || year < 0) return;
        // Months are counted as year*12+month, so December of one year is below January of the
        // next. A payment in an earlier month gives red. In the current month it gives red from
        // the 16th, green from the 8th, and black before that. A payment in a later month keeps
        // black.
        const int paid = year * 12 + month, now = today.year() * 12 + today.month();
        if (paid < now) {
            c->FontColor = GulfstreamRed;
        } else if (paid == now) {
            if (today.day() >= 16) c->FontColor = GulfstreamRed;
            else if (today.day() >= 8) c->FontColor = GulfstreamGreen;
        }
    }
}

void SortContracts(TContracts &contracts) {
    // For a running contract with client "12/345" and number "5/678", the key is " 0    12   345
    // 16   678". Right-justifying makes numbers of up to five digits compare in numeric order as
    // text ("    2" comes before "   16"). The stable sort keeps the incoming order for equal
    // keys.
    for (auto &c : contracts)
        c->SortKey = QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(Pad(c->Stopped ? QStringLiteral("1") : QStringLiteral("0"), 2),
                              Pad(Before(c->Client, u'/'), 5), Pad(After(c->Client, u'/'), 5),
                              Pad(ServiceRank(c->Number), 5), Pad(After(c->Number, u'/'), 5));
    std::stable_sort(contracts.begin(), contracts.end(),
                     [](const auto &a, const auto &b) { return a->SortKey < b->SortKey; });
}

QString ContractsFileText(const TContracts &contracts) {
    QString text;
    // Each contract is one line of tab-separated client, number, recommended payment, last payment
    // and TRUE/FALSE, ending in CR LF. The empty line that follows opens the alias block that
    // ApplyContractAliases reads.
    for (const auto &c : contracts)
        text += c->Client + u'\t' + c->Number + u'\t' + c->Recommend + u'\t' + c->LastPay + u'\t' +
                (c->Stopped ? QStringLiteral("TRUE") : QStringLiteral("FALSE")) + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
    for (const auto &c : contracts) text += c->Number + u'=' + c->ContractAlias + QStringLiteral("\r\n");
    return text;
}

TContracts ContractsFromFileText(const QString &fileText) {
    TContracts out;
    for (const QString &line : Lines(fileText)) {
        // Reading stops at the first empty line, which ends the contracts block; empty text gives
        // an empty list.
        if (line.isEmpty()) break;
        auto c = std::make_shared<TContract>();
        c->Client = TabFieldByPos(line, 0, QString());
        c->Number = TabFieldByPos(line, 1, QString());
        c->Recommend = TabFieldByPos(line, 2, QString());
        c->LastPay = TabFieldByPos(line, 3, QString());
        c->Stopped = TextToBool(TabFieldByPos(line, 4, QString()));
        out.append(c);
    }
    return out;
}

QString ReadContractsFile(const QString &fileName) {
    QString text;
    if (!ReadCp1251File(fileName, text)) return QString();
    return text;
}

void SaveContractsFile(const TContracts &contracts, const QString &fileName) {
    QString error;
    if (!WriteCp1251FileAtomic(fileName, ContractsFileText(contracts), &error))
        throw VlError(QStringLiteral("SaveContractsFile -- > ") + fileName + QStringLiteral(": ") + error);
}

QString GulfstreamDefaultGateRoot() { return QStringLiteral("https://www.gulfstream.ru/"); }

QString GulfstreamGateUrl(const QString &root, const QString &user, const QString &password) {
    // A blank root falls back to the default, and a missing trailing slash is added.
    // Percent-encoding keeps "&" or "=" in the values from splitting the query, so "a&b" becomes
    // "a%26b".
    QString r = root.trimmed().isEmpty() ? GulfstreamDefaultGateRoot() : root.trimmed();
    if (!r.endsWith(u'/')) r += u'/';
    return r + QStringLiteral("cgi-bin/gss_gate/xml_send.xml?login=") +
           QString::fromLatin1(QUrl::toPercentEncoding(user)) + QStringLiteral("&passwd=") +
           QString::fromLatin1(QUrl::toPercentEncoding(password));
}

TGulfstreamNotice GulfstreamNoticeOf(const TGulfstream &reply) {
    // The error text wins over the message; with neither, the notice is empty and is not shown.
    if (!reply.ErrorText.isEmpty()) return {reply.ErrorText, true, QString()};
    if (!reply.Message.isEmpty()) return {reply.Message, false, reply.MessageUrl};
    return {};
}
