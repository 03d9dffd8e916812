/*
 * Works on the per-slot result records and the phone configuration: it resets results before a
 * request run, reads per-phone settings, checks balances and turn-off counts against their alarm
 * thresholds, exports every monitored phone as a TAB-separated table, and turns a result record
 * into bytes and back. The threshold functions look at a phone's individual settings first, then
 * at the global setup; NotSet and NotSetF mean no alarm. Many entries run their body through
 * Guarded under a name string. Loops visit slots 1..1310 and never slot 0.
 */
#include "PhoneRecords.h"
#include "Errors.h"
#include "SetupModel.h"
#include "common.h"
#include <QDataStream>
#include <QIODevice>

// Pages is moved out and back, so it survives while every other field returns to its default.
void ClearIssa(TIssa &r) {
    QStringList pages = std::move(r.Pages);
    r = TIssa();
    r.Pages = std::move(pages);
}

// Only the outcome fields are reset; parsed values such as Balance stay as they were.
void ResetIssaResult(TIssa &r) {
    r.Success = false;
    r.ErrorMsg.clear();
    r.Status = StatusParsed;
    r.Pages.clear();
}

void SetNotSuccessToIssaArray() {
    Guarded(QStringLiteral("TfrmMain.SetNotSuccessToIssaArray"), [] {
        for (int i = 1; i <= PhoneSlotCount; ++i) ResetIssaResult(IssaArray(i));
    });
}

// Slots whose last request succeeded keep their Success flag, error text and pages.
void SetNotSuccessToIssaArrayWhereBad() {
    Guarded(QStringLiteral("TfrmMain.SetNotSuccessToIssaArrayWhereBad"), [] {
        for (int i = 1; i <= PhoneSlotCount; ++i)
            if (!IssaArray(i).Success) ResetIssaResult(IssaArray(i));
    });
}

// A first below 1 is raised to 1, so slot 0 is never touched; a first above 1310 resets nothing.
void SetNotSuccessToIssaArrayWhereCurrentAndDown(int first) {
    Guarded(QStringLiteral("TfrmMain.SetNotSuccessToIssaArrayWhereCurrentAndDown"), [first] {
        for (int i = qMax(1, first); i <= PhoneSlotCount; ++i) ResetIssaResult(IssaArray(i));
    });
}

QString UserPhone(int slot) { return PhonePointer(slot).Number; }
QString Password(int slot) { return PhonePointer(slot).Password; }
QString Alias(int slot) { return PhonePointer(slot).Alias; }
bool MonitorPhoneEnabled(int slot) { return PhonePointer(slot).Monitor; }
bool ShowTrayChecked(int slot) { return PhonePointer(slot).TrayShow; }
int MonitorPhonesCount() { return CountMonitoredPhones(); }

// Falls back from the result alias (untrimmed) to the trimmed user name, then to the trimmed phone
// number.
QString PhoneAliasEx(int slot) {
    const TIssa &r = IssaArray(slot);
    if (!r.Alias.isEmpty()) return r.Alias;
    const QString user = r.UserName.trimmed();
    if (!user.isEmpty()) return user;
    return r.PhoneNumber.trimmed();
}

QString CommonPhoneAliasEx(int slot) { return IssaArray(slot).Alias; }

// PhoneReal is preferred to PhoneNumber; an alias is appended in parentheses, as in "number
// (alias)".
QString PhoneHumanInfo(int slot) {
    return Guarded(QStringLiteral("common.PhoneHumanInfo"), [slot] {
        const TIssa &r = IssaArray(slot);
        QString num = r.PhoneReal.trimmed();
        if (num.isEmpty()) num = r.PhoneNumber.trimmed();
        num = FormatPhoneNumber(num);
        if (!r.Alias.isEmpty()) return QStringLiteral("%1 (%2)").arg(num, r.Alias);
        return num;
    });
}

// Individual settings win even when their threshold is 0. Otherwise the global check box decides,
// and unreadable text falls back to 2.5; NotSetF means neither applies. Because TryParse also
// accepts a comma, the text "10,5" gives 10.5.
double AlarmBalance(int slot) {
    return Guarded(QStringLiteral("TfrmSetup.AlarmBalance"), [slot]() -> double {
        const TExSetupPhone &ex = PhonePointer(slot).ExSetup;
        if (ex.Individual) return ex.BalanceLessThen;
        if (Setup().Checked(TSetting::cbMarkIfBalance)) {
            Money m;
            if (Money::TryParse(Setup().Text(TSetting::edBalanceLessThen), m))
                return m.ToDouble();
            return 2.5;
        }
        return NotSetF;
    });
}

// Same order as AlarmBalance: individual value, then the global text, or 2 if it is not an
// integer, else NotSet.
int GetAlarmTurnOff(int slot) {
    return Guarded(QStringLiteral("TfrmSetup.GetAlarmTurnOff"), [slot]() -> int {
        const TExSetupPhone &ex = PhonePointer(slot).ExSetup;
        if (ex.Individual) return ex.TurnOffLessThen;
        if (Setup().Checked(TSetting::cbMarkIfTurnOff)) {
            bool ok = false;
            const int n = Setup().Text(TSetting::edTurnOffLessThen).trimmed().toInt(&ok);
            return ok ? n : 2;
        }
        return NotSet;
    });
}

bool NeedMarkBalance(int slot) {
    return Guarded(QStringLiteral("TfrmSetup.NeedMarkBalance"), [slot] {
        const double t = AlarmBalance(slot);
        if (t == NotSetF) return false;
        // The comparison is done in Money, so a threshold of 2.5 becomes raw 25000 and a balance
        // of exactly 2.5 is marked.
        return IssaArray(slot).Balance <= Money::FromDouble(t);
    });
}

bool NeedMarkTurnOff(int slot) {
    return Guarded(QStringLiteral("TfrmSetup.NeedMarkBalance"), [slot] {
        const int t = GetAlarmTurnOff(slot);
        if (t == NotSet) return false;
        const TIssa &r = IssaArray(slot);
        // A zero count means no value. Either count at or below the threshold marks the phone:
        // with threshold 2, TurnOff 0 and CalcTurnOff 1, it is marked.
        return (r.TurnOff != 0 && r.TurnOff <= t) || (r.CalcTurnOff != 0 && r.CalcTurnOff <= t);
    });
}

bool AnyPhoneMarked() {
    for (int i = 1; i <= PhoneSlotCount; ++i) {
        // Only monitored phones that have been queried at least once (LastQueryTime non-zero)
        // count.
        if (!MonitorPhoneEnabled(i) || IssaArray(i).LastQueryTime == 0) continue;
        if (NeedMarkBalance(i) || NeedMarkTurnOff(i)) return true;
    }
    return false;
}

QString FormatFixedOrEmpty(double value, int decimals) {
    // Zero prints as an empty cell, as in IntOrEmpty below.
    if (value == 0) return QString();
    return FormatFloat(value, decimals);
}

QString FormatMoneyOrEmpty(Money value) { return value.IsZero() ? QString() : value.ToString(4); }

// A text cell must not break the table: TABs and line breaks inside it become blanks.
static QString Cell(const QString &text) {
    QString r = text;
    for (QChar &c : r)
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    return r;
}

static QString IntOrEmpty(qint64 v) { return v == 0 ? QString() : QString::number(v); }

// Builds the header and one row per monitored slot, appends them to lines in one step, and returns
// whether any row was written; with no monitored phone only the header is appended.
bool SaveAllInfoToTextFile(QStringList &lines) {
    try {
        static const char *const header[] = {
            "NN", "Indication", "LicSchet", "Alias", "PhoneDescr", "UserName", "PhoneNum", "TarifPlan",
            "BlockStatus", "Balance", "ObPlat", "Currenc", "Average", "RealAverage", "BalDelta",
            "BalDeltaQuery", "NoChangeDays", "TurnOff", "CalcTurnOff", "Recomend", "BalExpired", "SMS",
            "Min", "MinDelta", "MinDeltaQuery", "MinAverage", "SpendMin", "MinSonet", "MinLocal",
            "Internet", "AnyString", "LastQueryTime", "USDRate", "AlarmBalance", "AlarmTurnOff"};
        QStringList out;
        QString head;
        // Every cell, the last one included, ends with a TAB. The header names and the row cells
        // are both 35 in matching order, so a column added to one list must go into the other at
        // the same place.
        for (const char *h : header) head += QLatin1String(h) + u'\t';
        out << head;
        bool any = false;
        for (int i = 1; i <= PhoneSlotCount; ++i) {
            const TPhonePointer &p = PhonePointer(i);
            if (!p.Monitor) continue;
            const TIssa &r = IssaArray(i);
            QString minText;
            // Minutes and seconds print as "M:SS": Min 5, Seconds 7 gives "5:07", zero seconds
            // gives "5", and both zero leave the cell empty.
            if (r.Min != 0 || r.Seconds != 0) {
                minText = QString::number(r.Min);
                if (r.Seconds != 0) minText += u':' + QStringLiteral("%1").arg(r.Seconds, 2, 10, QLatin1Char('0'));
            }
            const double alarmBal = AlarmBalance(i);
            const int alarmOff = GetAlarmTurnOff(i);
            const QStringList cells = {
                QString::number(i),
                Cell(p.ExSetup.Indication),
                Cell(r.LicSchet),
                Cell(r.Alias),
                Cell(CrLfToText(p.ExSetup.PhoneDescription)),  // line breaks as "#13#10"
                Cell(r.UserName),
                Cell(r.PhoneReal.isEmpty() ? r.PhoneNumber : r.PhoneReal),
                Cell(r.TarifPlan),
                Cell(r.BlockStatus),
                FormatMoneyOrEmpty(r.Balance),
                FormatFixedOrEmpty(r.ObPlat, 4),
                Cell(r.Currenc),
                FormatFixedOrEmpty(r.Average, 4),
                FormatFixedOrEmpty(r.RealAverage, 4),
                FormatFixedOrEmpty(r.BalDelta, 4),
                FormatFixedOrEmpty(r.BalDeltaQuery, 4),
                IntOrEmpty(r.NoChangeDays),
                IntOrEmpty(r.TurnOff),
                IntOrEmpty(r.CalcTurnOff),
                FormatFixedOrEmpty(r.Recomend, 4),
                Cell(r.BeeExpired.isEmpty() ? IntOrEmpty(r.JeansExpired) : r.BeeExpired),
                IntOrEmpty(r.SMS),
                minText,
                FormatFixedOrEmpty(r.MinDelta, 0),
                FormatFixedOrEmpty(r.MinDeltaQuery, 0),
                MinutesToText(r.MinAverage),
                MinutesToText(r.SpendMin),
                MinutesToText(r.MinSonet),
                MinutesToText(r.MinLocal),
                FormatFixedOrEmpty(r.Internet, 4),
                Cell(r.AnyString),
                DateTimeToText(r.LastQueryTime),
                FormatFixedOrEmpty(r.USDRate, 4),
                alarmBal == NotSetF ? QString() : FormatMoneyOrEmpty(Money::FromDouble(alarmBal)),  // F4: 0 is empty
                alarmOff == NotSet ? QString() : QString::number(alarmOff),
            };
            QString line;
            for (const QString &c : cells) line += c + u'\t';
            out << line;
            any = true;
        }
        // Rows are appended only after all of them are built, so an exception leaves the caller's
        // list untouched.
        lines += out;
        return any;
    } catch (...) {
        RethrowWithPrefix(QStringLiteral("SaveAllInfoToTextFile"));
    }
}

QString UnrecognisedErrorText() { return QStringLiteral("Произошла нераспознанная ошибка. Подробности см. в Errors.txt"); }

// An existing error text is kept; Parsed and Running become Failed, while Refused stays Refused.
void MarkRequestFailed(TIssa &r) {
    r.Success = false;
    if (r.ErrorMsg.isEmpty()) r.ErrorMsg = UnrecognisedErrorText();
    if (r.Status == StatusParsed || r.Status == StatusRunning) r.Status = StatusFailed;
}

namespace {
// Every field of the record, in one order for both directions.
template <typename Stream, typename Record>
void IssaFields(Stream &s, Record &r) {
    // One template drives both writing and reading, so the field order is the same in both
    // directions; Money fields travel as their raw qint64.
    s % r.PhoneID % r.LicSchet % r.Contract % r.Alias % r.UserName % r.PhoneNumber % r.PhoneReal % r.TarifPlan %
        r.BlockStatus % r.AnyString % r.Balance.v % r.Balance2.v % r.Balance3.v % r.SpendBalance.v % r.KreditLimit.v %
        r.UslugiOn % r.UslugiOnText % r.BalanceRUB % r.Currenc % r.Average % r.RealAverage % r.TurnOff % r.TurnOffStr %
        r.CalcTurnOff % r.Recomend % r.SMS % r.SMS_USD % r.SMS_RUB % r.Min % r.MinDelta % r.MinDeltaQuery %
        r.MinAverage % r.SpendMin % r.Seconds % r.MinSonet % r.MinLocal % r.JeansExpired % r.BeeExpired % r.BalDelta %
        r.BalDeltaQuery % r.NoChangeDays % r.ObPlat % r.Internet % r.InternetUSD % r.InternetRUB % r.USDRate %
        r.LastQueryTime % r.Success % r.ErrorMsg % r.Pages % r.Status;
}
// Adapters that give QDataStream's << and >> one common % operator for IssaFields.
struct TWriter {
    QDataStream &d;
    template <typename T>
    TWriter &operator%(const T &v) {
        d << v;
        return *this;
    }
};
struct TReader {
    QDataStream &d;
    template <typename T>
    TReader &operator%(T &v) {
        d >> v;
        return *this;
    }
};
constexpr quint32 IssaBytesMark = 0x56495331;  // "VIS1"
// A field added to the record goes into IssaFields too (a request session's result would
// lose it); this size is the record's on the 64-bit Linux build.
static_assert(sizeof(void *) != 8 || sizeof(TIssa) == 664, "every field of TIssa goes into IssaFields");
}  // namespace

QByteArray IssaToBytes(const TIssa &r) {
    QByteArray out;
    QDataStream d(&out, QIODevice::WriteOnly);
    // A fixed stream version keeps the byte layout independent of the Qt default.
    d.setVersion(QDataStream::Qt_6_0);
    d << IssaBytesMark;
    TWriter w{d};
    IssaFields(w, r);
    return out;
}

bool IssaFromBytes(const QByteArray &bytes, TIssa &r) {
    QDataStream d(bytes);
    d.setVersion(QDataStream::Qt_6_0);
    quint32 mark = 0;
    d >> mark;
    // A wrong mark is rejected before any field is read.
    if (mark != IssaBytesMark) return false;
    // Fields are read into a temporary; r changes only when the stream is still Ok and no bytes
    // are left over.
    TIssa read;
    TReader rd{d};
    IssaFields(rd, read);
    if (d.status() != QDataStream::Ok || !d.atEnd()) return false;
    r = std::move(read);
    return true;
}
