/*
 * Reads a LANBilling statistics reply. The newer form picks one agreement element and takes the
 * account figures from it. When a parsed reply gives neither a balance nor an account number, the
 * older form is read over the same pages. A failed authentication marks the record as refused in
 * both forms.
 */
#include "BalanceParser_LanB.h"
#include "ParserContract.h"

namespace {
QString AuthErrorText() { return QStringLiteral("Ошибка аутентификации"); }
}  // namespace

void ParseBalance_LanBOld(const QStringList &pages, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_LanB"), QStringLiteral("ParseBalance_LanBOld"), r, TResetMode::Reset, [&] {
        // Only the first page is read; an empty list gives an empty text.
        const QString text = JoinPages(pages.mid(0, 1));
        // An auth value of 0 means the login failed; this is refused before any figure is read.
        if (text.contains(QStringLiteral("<auth>0</auth>"))) {
            SetRefused(r, AuthErrorText());
            return;
        }
        r.Balance = MoneyOfFloat(GetXmlTagValue(text, QStringLiteral("balance")));
        r.LicSchet = GetXmlTagValue(text, QStringLiteral("agrm_num"));
        r.Internet = FloatOf(GetXmlTagValue(text, QStringLiteral("trafic")));
        r.UserName = GetXmlTagValue(text, QStringLiteral("name"));
        r.Currenc = GetXmlTagValue(text, QStringLiteral("symbol"));
    });
}

// Reading goes from the user's first page, to the chosen agreement, to the account figures.
void ParseBalance_LanB(const QStringList &pages, const QString &contract, TIssa &r) {
    RunParser(QStringLiteral("BalanceParser_LanB"), QStringLiteral("ParseBalance_LanB"), r, TResetMode::Reset, [&] {
        if (pages.isEmpty()) {
            SetRefused(r, QStringLiteral("Ошибка при запросе баланса. "));
            return;
        }
        TPageReader p(pages[0]);
        // Any auth value other than "1", or an auth element with no single digit in it, counts as
        // a failed login.
        if (p.Text(QStringLiteral("<auth>(\\d)</auth>")) != QStringLiteral("1")) {
            SetRefused(r, AuthErrorText());
            return;
        }
        r.UserName = p.Text(QStringLiteral("<name>(.*?)</name>"));
        // The contract number is the user's text: it goes into the pattern as a literal.
        QString agreement;
        // With no contract given, or none that matches, the first agreement element is used.
        if (!contract.isEmpty())
            agreement = p.Text(QStringLiteral("<agreement>.*?(<number>") + QRegularExpression::escape(contract) +
                               QStringLiteral("</number>.*?</agreement>)"));
        // Group 0 is the whole match, so `agreement` holds the full first agreement element.
        if (agreement.isEmpty()) agreement = p.Text(QStringLiteral("<agreement>.*?</agreement>"), 0);
        if (!agreement.isEmpty()) {
            TPageReader a(agreement);
            r.LicSchet = a.Text(QStringLiteral("<number>(.*?)</number>"));
            r.Balance = a.MoneyOf(QStringLiteral("<balance>(.*?)</balance>"));
            r.Currenc = a.Text(QStringLiteral("<currency>(.*?)</currency>"));
            // The volume measured in "Мб" is read as Money, and its raw v is divided by 10000 to
            // give the traffic figure.
            r.Internet = double(a.MoneyOf(QStringLiteral(".*<volume>(.*)</volume>.*?<measure>Мб</measure>")).v) / 10000.0;
            // A volume in the "ЧЧ:ММ:СС" form is split by ParseClockToMinutes into minutes and
            // seconds.
            if (a.Exec(QStringLiteral(".*<volume>(.*)</volume>.*?\\n<measure>ЧЧ:ММ:СС</measure>")))
                ParseClockToMinutes(a.Group(1), r.Min, r.Seconds);
        }
    });
    // This test runs after RunParser has returned. The older parser then resets the record itself,
    // so the newer form's values, such as the user name, are replaced.
    if (r.Status == StatusParsed && r.Balance.IsZero() && r.LicSchet.isEmpty()) ParseBalance_LanBOld(pages, r);
}
