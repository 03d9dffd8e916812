/*
 * Reads Beeline self-service pages into a TIssa record. Each reader walks its page line by line
 * with TLineScan, matches a label on one line and takes the figure from a fixed number of lines
 * below it. Readers run with TResetMode::NoReset fill fields of a record that is already read, so
 * ParseMinutes_BeeNew2 depends on running after ParseBalans_BeeNew2. The balance readers end by
 * reading the contract page, the second entry of r.Pages. The services reader sums the costs that
 * ParseCosts_NewBee takes from each service name.
 */
#include "BalanceParser_NewBee.h"
#include "ParserContract.h"

namespace {

const QString Module = QStringLiteral("BalanceParser_NewBee");

// A number as the pages print it: "," as the decimal point, blanks between the thousands.
QString NumberText(QString text) {
    text.replace(u',', u'.');
    text.remove(u' ');
    return text;
}

// The contract page is the second loaded page; the reader runs only when there is one.
void ReadContractPage(TIssa &r) {
    // With fewer than two loaded pages the contract fields are left untouched; r.Pages[0] is never
    // read here.
    if (r.Pages.size() >= 2) {
        const QString page = r.Pages[1];
        ParseContract_NewBee(page, r);
    }
}

// "Интернет"/"SMS-баланс" rows of the VIP pages: the figure two lines below, in a cell.
double CellNumber(const QString &line) {
    QString v = GetStringParam(line, QStringLiteral(">"), QStringLiteral("<"));
    v.remove(QStringLiteral("&nbsp;"));
    return FloatOf(NumberText(v));
}

}  // namespace

void ParseContract_NewBee(const QString &contractPage, TIssa &r) {
    RunParser(Module, QStringLiteral("ParseContract_NewBee"), r, TResetMode::NoReset, [&] {
        const TLineScan s(contractPage);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            // The name and number stand alone on the line after their labels, so the whole line is
            // taken with empty delimiters; a later label overwrites an earlier one.
            if (s.Has(i, QStringLiteral("Название Договора"))) r.UserName = GetStringParam(s.Line(i + 1), none, none);
            if (s.Has(i, QStringLiteral("Номер Договора"))) r.LicSchet = GetStringParam(s.Line(i + 1), none, none);
        }
    });
}

void ParseBalans_BeeNew1(const QString &text, TIssa &r) {
    RunParser(Module, QStringLiteral("ParseBalans_BeeNew1"), r, TResetMode::Reset, [&] {
        // The failure message is set up front and cleared only when a balance figure parses, so a
        // page without a usable currency row keeps it.
        r.ErrorMsg = QStringLiteral("Не удалось получить баланс");
        const TLineScan s(text);
        const QString none;
        static const QString currencies[] = {QStringLiteral("<TD>Доллары</TD>"), QStringLiteral("<TD>Рубли</TD>"),
                                             QStringLiteral("<TD>гривня</TD>"), QStringLiteral("<TD>тенге</TD>")};
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            // Currency rows are looked at only while the balance is still zero. The first row
            // whose figure is non-zero wins, and a row reading zero leaves the search open for the
            // next currency.
            if (r.Balance.IsZero()) {
                bool currencyCell = false;
                for (const QString &c : currencies) currencyCell = currencyCell || s.Has(i, c);
                if (currencyCell) {
                    // NotSetF marks a figure that does not parse: the balance and the message then
                    // stay as they were, yet the expiry line is still read.
                    const double v = StrToFloatDef(NumberText(GetStringParam(s.Line(i + 1), none, none)), NotSetF);
                    if (v != NotSetF) {
                        r.Balance = Money::FromDouble(v);
                        r.ErrorMsg.clear();
                    }
                    r.BeeExpired = GetStringParam(s.Line(i + 2), none, none);
                    // Anything on the second line below that is not exactly ten characters long is
                    // dropped, so a row without an expiry leaves BeeExpired empty.
                    if (r.BeeExpired.size() != 10) r.BeeExpired.clear();
                }
            }
            // Unlike the other labels, this one is compared against the whole line. A row whose
            // figure reads 0 keeps the search open for a later row.
            if (r.Internet == 0 && (line == QStringLiteral("<TD>Internet</TD>") ||
                                    line == QStringLiteral("<TD>Бонусний інтернет</TD>"))) {
                QString v = GetStringParam(s.Line(i + 2), QStringLiteral("<TD>"), QStringLiteral("</TD>"));
                v.remove(QStringLiteral("&nbsp;"));
                r.Internet = FloatOf(NumberText(v));
            }
            if (s.Has(i, QStringLiteral("Название тарифного плана")) || s.Has(i, QStringLiteral("Назва тарифного плану")))
                r.TarifPlan = GetStringParam(s.Line(i + 1), QStringLiteral("-"), QStringLiteral("</TD>"));
            if (s.Has(i, QStringLiteral("Статус номера телефона")) || s.Has(i, QStringLiteral("Статус номера телефону")))
                r.BlockStatus = GetStringParam(s.Line(i + 1), none, none);
            // Every "Статус:" line sets the status as well, so when a page has several status
            // labels, the last one in the page stands.
            if (s.Has(i, QStringLiteral("Статус:"))) r.BlockStatus = GetStringParam(s.Line(i + 1), none, none);
        }
        ReadContractPage(r);
        // An empty record list counts as a temporary failure only when no balance was found.
        if (r.Balance.IsZero() && PosText(QStringLiteral("Нет записей"), text) > 0)
            SetTemporaryFailure(r, QStringLiteral("Ошибка БиОфис: Нет записей"));
    });
}

void ParseBalans_BeeNew2(const QString &text, TIssa &r) {
    RunParser(Module, QStringLiteral("ParseBalans_BeeNew2"), r, TResetMode::Reset, [&] {
        r.ErrorMsg = QStringLiteral("Не удалось получить баланс");
        const TLineScan s(text);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            // Every "Текущий баланс" label is read, so when there are several, the last one whose
            // figure parses stands.
            if (!s.Has(i, QStringLiteral("Текущий баланс"))) continue;
            const double v = StrToFloatDef(NumberText(GetStringParam(s.Line(i + 1), none, none)), NotSetF);
            if (v != NotSetF) {
                r.Balance = Money::FromDouble(v);
                r.ErrorMsg.clear();
            }
        }
        ReadContractPage(r);
    });
}

void ParseMinutes_BeeNew2(const QString &text, TIssa &r) {
    RunParser(Module, QStringLiteral("ParseMinutes_BeeNew2"), r, TResetMode::NoReset, [&] {
        const TLineScan s(text);
        const QString none;
        for (int i = 0; i <= s.LastIndex(); ++i) {
            if (s.Has(i, QStringLiteral("Включенные минуты"))) {
                // The tariff and minutes are filled only while still empty or zero, which keeps
                // values already in the record; they sit three and six lines below the label.
                if (r.TarifPlan.isEmpty()) r.TarifPlan = GetStringParam(s.Line(i + 3), none, none);
                if (r.Min == 0) r.Min = WholePart(GetSingleParam(s.Line(i + 6), none, none, 0).ToDouble());
            }
            // Only the first SMS pack with a non-zero count is taken; WholePart keeps its integer
            // part.
            if (r.SMS == 0 && s.Has(i, QStringLiteral("СМС-пакет")))
                r.SMS = WholePart(GetSingleParam(s.Line(i + 3), none, none, 0).ToDouble());
        }
        ReadContractPage(r);
    });
}

void ParseBalans_BeeNew3(const QStringList &pages, const QString &address, TIssa &r) {
    RunParser(Module, QStringLiteral("ParseBalans_BeeNew3"), r, TResetMode::Reset, [&] {
        r.ErrorMsg = QStringLiteral("Ошибка получения баланса");
        // With fewer than three pages nothing is read, not even the contract page.
        if (pages.size() < 3) {
            SetTemporaryFailure(r, QStringLiteral("Количество полученных страниц меньше 3-х"));
            return;
        }
        const QString text = JoinPages(pages);
        // The services are read from the joined text before the figures. ParseServices_NewBee does
        // not reset, so its fields survive the scan below.
        if (address.contains(QStringLiteral("VIPLoadPrepaidCtnServiceManagementAction.do"))) ParseServices_NewBee(text, r);
        const TLineScan s(text);
        const QString none;
        const QString gt = QStringLiteral(">");
        const QString lt = QStringLiteral("<");
        const QString red = QStringLiteral("<TD class=tabred>");
        for (int i = 0; i <= s.LastIndex(); ++i) {
            const QString &line = s.Line(i);
            if (s.Has(i, QStringLiteral("Владелец договора:"))) r.UserName = GetStringParam(s.Line(i + 1), gt, lt);
            if (s.Has(i, QStringLiteral("Тарифный план:")))
                r.TarifPlan = GetStringParam(s.Line(i + 1), QStringLiteral("target=_blank>"), lt);
            if (s.Has(i, QStringLiteral("Номер договора:"))) r.LicSchet = GetStringParam(s.Line(i + 1), gt, lt);
            if (s.Has(i, QStringLiteral("Состояние номера:"))) r.BlockStatus = GetStringParam(s.Line(i + 1), gt, lt);
            if (s.Has(i, QStringLiteral("Статус:"))) r.BlockStatus = GetStringParam(s.Line(i + 1), none, none);
            // The label and its unit must sit on consecutive lines; the figure is in the cell two
            // lines down.
            if ((s.Has(i, QStringLiteral("Интернет")) || s.Has(i, QStringLiteral("Internet"))) &&
                (s.Has(i + 1, QStringLiteral("Килобайты")) || s.Has(i + 1, QStringLiteral("UM.INTERNET"))))
                r.Internet = CellNumber(s.Line(i + 2));
            if (r.SMS == 0 && s.Has(i, QStringLiteral("SMS-баланс")) && s.Has(i + 1, QStringLiteral("Сообщения")))
                r.SMS = WholePart(CellNumber(s.Line(i + 2)));
            // Each red cell overwrites the balance before it. "&nbsp;" and the currency words are
            // stripped first, and the currency is Dollars only when the line mentions "долл".
            if (s.Has(i, red)) {
                QString v = GetStringParam(line, red, lt);
                v.remove(QStringLiteral("&nbsp;"));
                v.remove(QStringLiteral("руб."));
                v.remove(QStringLiteral("долл."));
                const double amount = StrToFloatDef(NumberText(v), NotSetF);
                if (amount != NotSetF) {
                    r.Balance = Money::FromDouble(amount);
                    r.Currenc = PosText(QStringLiteral("долл"), line) > 0 ? QStringLiteral("Доллары") : QStringLiteral("Рубли");
                    r.ErrorMsg.clear();
                }
            }
        }
        ReadContractPage(r);
    });
}

void ParseCosts_NewBee(const QString &text, double &cost1, double &cost2) {
    cost1 = 0;
    cost2 = 0;
    // Only the first parenthesised part is looked at: "Name (1,5/30) x (2/3)" gives cost1 1.5 and
    // cost2 30.
    const QString part = RegExprGroup(QStringLiteral("\\(.*?\\)"), text, 0);
    if (part.isEmpty()) return;
    TRegExpr rx(QStringLiteral("\\(([\\d|\\.,]*?)/([\\d|\\.,]*?)\\)"));
    if (!rx.Exec(part)) return;
    // A side that is empty or does not convert falls back to 0.
    cost1 = StrToFloatDef(rx.Match(1).replace(u',', u'.'), 0);
    cost2 = StrToFloatDef(rx.Match(2).replace(u',', u'.'), 0);
}

void ParseServices_NewBee(const QString &text, TIssa &r) {
    RunParser(Module, QStringLiteral("ParseServices_NewBee"), r, TResetMode::NoReset, [&] {
        const QString heading = QStringLiteral("Список доступных для подключения услуг");
        const QString fullList = QStringLiteral("id=ex_serv_full");
        TRegExpr rx(QStringLiteral("<A title=\"Описание услуги в новом окне\".*?>(.*?)<"));
        QStringList lines;
        double sum1 = 0, sum2 = 0;
        int paid = 0;
        for (bool found = rx.Exec(text); found; found = rx.ExecNext()) {
            // The heading and full-list markers are searched for from one character before the
            // match start to the end of the text.
            const qsizetype at = rx.MatchPos(0) - 1;
            // only the connected services: past the full list, before the available ones
            if (text.indexOf(heading, at) < 0) break;
            if (text.indexOf(fullList, at) >= 0) continue;
            const QString name = TrimCtl(rx.Match(1));
            if (name.isEmpty()) continue;
            double cost1 = 0, cost2 = 0;
            ParseCosts_NewBee(name, cost1, cost2);
            // A service counts as paid when either cost is non-zero: "(10/0)" and "(0/0)" give 1
            // paid of 2, with sum1 10 and sum2 0.
            if (cost1 != 0 || cost2 != 0) ++paid;
            lines << ServiceLineBeeLine(name, cost1, cost2);
            sum1 += cost1;
            sum2 += cost2;
        }
        if (lines.isEmpty()) return;
        r.UslugiOn = ServicesSummary(sum1, sum2, paid, int(lines.size()));
        r.UslugiOnText = ServicesListText(QStringLiteral("BeeLine"), lines);
    });
}
