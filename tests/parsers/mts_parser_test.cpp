// The MTS page parser: every label rule and every whole-text expression on small pages
// shaped like the sites' own (one table), the services reader, the input forms the engine
// hands over, and bad input.
#include "BalanceParser_MtsLkAndIp.h"
#include "Errors.h"
#include "TestSupport.h"
#include "Win1251.h"
#include "common.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One figure of the record as text: money with two decimals, other numbers as they are.
QString Field(const TIssa &r, const QString &name) {
    // The map is built once, on first call, and shared by every lookup. Money fields go through
    // ToString(2), so a page figure of 55.10 or 250 is expected as "55.10" or "250.00". Numeric
    // fields go through QString::number, which drops trailing zeros, so 31,50 on a page is
    // expected as "31.5" and 45 minutes as "45".
    static const QHash<QString, std::function<QString(const TIssa &)>> fields{
        {u"UserName"_s, [](const TIssa &r) { return r.UserName; }},
        {u"LicSchet"_s, [](const TIssa &r) { return r.LicSchet; }},
        {u"PhoneNumber"_s, [](const TIssa &r) { return r.PhoneNumber; }},
        {u"TarifPlan"_s, [](const TIssa &r) { return r.TarifPlan; }},
        {u"BlockStatus"_s, [](const TIssa &r) { return r.BlockStatus; }},
        {u"AnyString"_s, [](const TIssa &r) { return r.AnyString; }},
        {u"Balance"_s, [](const TIssa &r) { return r.Balance.ToString(2); }},
        {u"Balance2"_s, [](const TIssa &r) { return r.Balance2.ToString(2); }},
        {u"KreditLimit"_s, [](const TIssa &r) { return r.KreditLimit.ToString(2); }},
        {u"SpendBalance"_s, [](const TIssa &r) { return r.SpendBalance.ToString(2); }},
        {u"ObPlat"_s, [](const TIssa &r) { return QString::number(r.ObPlat); }},
        {u"Currenc"_s, [](const TIssa &r) { return r.Currenc; }},
        {u"USDRate"_s, [](const TIssa &r) { return QString::number(r.USDRate); }},
        {u"Average"_s, [](const TIssa &r) { return QString::number(r.Average); }},
        {u"Recomend"_s, [](const TIssa &r) { return QString::number(r.Recomend); }},
        {u"TurnOff"_s, [](const TIssa &r) { return QString::number(r.TurnOff); }},
        {u"JeansExpired"_s, [](const TIssa &r) { return QString::number(r.JeansExpired); }},
        {u"BeeExpired"_s, [](const TIssa &r) { return r.BeeExpired; }},
        {u"Min"_s, [](const TIssa &r) { return QString::number(r.Min); }},
        {u"Seconds"_s, [](const TIssa &r) { return QString::number(r.Seconds); }},
        {u"SpendMin"_s, [](const TIssa &r) { return QString::number(r.SpendMin); }},
        {u"SMS"_s, [](const TIssa &r) { return QString::number(r.SMS); }},
        {u"Internet"_s, [](const TIssa &r) { return QString::number(r.Internet); }},
        {u"UslugiOn"_s, [](const TIssa &r) { return r.UslugiOn; }},
        {u"UslugiOnText"_s, [](const TIssa &r) { return r.UslugiOnText; }},
    };
    // An unknown name gives a marker text instead of a crash, so a mistyped field in an
    // expectation fails its EXPECT_EQ and the message shows the bad name.
    const auto it = fields.constFind(name);
    return it == fields.cend() ? u"<unknown field %1>"_s.arg(name) : (*it)(r);
}

// One page scenario: Rule labels the failure trace, Lines become the page body, and Expect pairs a
// field name from Field with its expected text. Only the fields listed in Expect are checked; the
// other fields may hold anything.
struct TCase {
    const char *Rule;
    QStringList Lines;
    QList<QPair<QString, QString>> Expect;
    // The default address is an account page, not a services page, so the services reader stays
    // off. L1 changes it because that rule also looks at the address.
    QString Url = u"https://ihelper.mts.ru/selfcare/account-status.aspx"_s;
};

using E = QList<QPair<QString, QString>>;

// Text as it reads when a page's UTF-8 bytes were taken for Windows-1251 letters.
QString Mojibake(const QString &text) { return FromCp1251(text.toUtf8()); }

// Twelve filler lines, so that a rule that looks five lines back has them.
QStringList Filler() {
    QStringList l;
    for (int i = 0; i < 12; ++i) l << u"<TR><TD>&nbsp;</TD></TR>"_s;
    return l;
}

// Label rules (L1..L99) and whole-text rules (W1..W21). Where a rule's figure is read
// first by an earlier rule of the same meaning, the case says so; the figure is the same.
QList<TCase> Cases() {
    // Each case is parsed into its own fresh record, so the order of the list affects only the
    // trace and not the results.
    QList<TCase> c;
    // --- owner, account and tariff
    c << TCase{"L1 Belarus blocking", {u"<TD>Блокировка: нет</TD>"_s}, E{{u"BlockStatus"_s, u"Блокировка: нет"_s}},
               u"https://ihelper.mts.by/selfcare/account-status.aspx"_s};
    // The same blocking line under the default address leaves BlockStatus empty, so L1 depends on
    // the page address as well as on the label.
    c << TCase{"L1 not a Belarus page", {u"<TD>Блокировка: нет</TD>"_s}, E{{u"BlockStatus"_s, QString()}}};
    // Even with a matching address, a line that also carries 'blocking' in its markup is not taken
    // by L1.
    c << TCase{"L1 'blocking' on the line", {u"<TD class=blocking>Блокировка: нет</TD>"_s},
               E{{u"BlockStatus"_s, QString()}}, u"https://ihelper.mts.by/"_s};
    c << TCase{"L2", {u"<DIV class=account-status-lock>Заблокирован</DIV>"_s}, E{{u"BlockStatus"_s, u"Заблокирован"_s}}};
    c << TCase{"L3", {u"<TD><IMG src=\"/i/tariff_ico.gif\"></TD>"_s, u"<TD><B>Red Energy</B></TD>"_s},
               E{{u"TarifPlan"_s, u"Red Energy"_s}}};
    c << TCase{"L4", {u"<IMG src=/i/nmber_ico.gif>"_s, u"<TD>278000111</TD>"_s}, E{{u"LicSchet"_s, u"278000111"_s}}};
    c << TCase{"L5", {u"<IMG src=/i/account.gif>"_s, u"<TD>278000222</TD>"_s}, E{{u"LicSchet"_s, u"278000222"_s}}};
    c << TCase{"L6", {u"<TD>Лицевой счет - 278000333<BR>Москва</TD>"_s}, E{{u"LicSchet"_s, u"278000333"_s}}};
    c << TCase{"L7", {u"<IMG src=/img/tariff.gif>"_s, u"<TD>Smart</TD>"_s}, E{{u"TarifPlan"_s, u"Smart"_s}}};
    c << TCase{"L8", {u"<TD><B>Тариф</B> </TD>"_s, u"<TD>Ultra</TD>"_s}, E{{u"TarifPlan"_s, u"Ultra"_s}}};
    // The name sits three lines below the label, with an empty cell and a no-break-space cell in
    // between, so L9 skips blank cells until it finds text.
    c << TCase{"L9 third line", {u"<TD>Пользователь:</TD>"_s, u"<TD></TD>"_s, u"<TD>&nbsp;</TD>"_s, u"<TD>Иванов Иван</TD>"_s},
               E{{u"UserName"_s, u"Иванов Иван"_s}}};
    // A cell whose text looks like a script assignment is not accepted as a name, so UserName
    // stays empty.
    c << TCase{"L9 script text dropped", {u"<TD>пользователь</TD>"_s, u"<TD>el.className = 'x'</TD>"_s},
               E{{u"UserName"_s, QString()}}};
    c << TCase{"L10", {u"<IMG src=person.gif>"_s, u"<TD>Петров Пётр</TD>"_s}, E{{u"UserName"_s, u"Петров Пётр"_s}}};
    c << TCase{"L11", {u"<TD>Владелец:</TD>"_s, u"<TD>ООО Ромашка</TD>"_s}, E{{u"UserName"_s, u"ООО Ромашка"_s}}};
    c << TCase{"L12", {u"<TD>Абонент</TD>"_s, u"<TD>Сидоров С.</TD>"_s}, E{{u"UserName"_s, u"Сидоров С."_s}}};
    c << TCase{"L13", {u"<TD>Владелец <STRONG>Кузнецова А.</STRONG></TD>"_s}, E{{u"UserName"_s, u"Кузнецова А."_s}}};
    c << TCase{"L14", {u"<TD>Номер телефона:</TD>"_s, u"<TD>9161234567</TD>"_s}, E{{u"PhoneNumber"_s, u"9161234567"_s}}};
    // --- money
    c << TCase{"L15", {u"<TD>Внутренний курс на сегодня</TD>"_s, u"<TD>31,50 руб.</TD>"_s}, E{{u"USDRate"_s, u"31.5"_s}}};
    // A no-break space between the number and its unit does not stop the read: 123,45&nbsp;руб.
    // gives 123.45.
    c << TCase{"L16", {u"<TD>Актуальный баланс:</TD>"_s, u"<TD>123,45&nbsp;руб.</TD>"_s}, E{{u"Balance"_s, u"123.45"_s}}};
    // The figure is taken from the text of the link, not from its href, and printed as money: 250
    // becomes "250.00".
    c << TCase{"L17", {u"<TD>Баллов: <A href=https://bonus.mts.ru/points>250</A></TD>"_s}, E{{u"Balance2"_s, u"250.00"_s}}};
    c << TCase{"L18", {u"<TD>Ваш текущий баланс (руб.)</TD>"_s, u"<TD>55.10</TD>"_s}, E{{u"Balance"_s, u"55.10"_s}}};
    // The trailing empty string adds an empty line after the label line. The minus sign is kept:
    // -77.5 gives "-77.50".
    c << TCase{"L19 STRONG on the line", {u"<P>Ваш текущий баланс: <STRONG>-77.5 руб</STRONG></P>"_s, QString()},
               E{{u"Balance"_s, u"-77.50"_s}}};
    c << TCase{"L20", {u"<TD>Текущая сумма кредитного лимита</TD>"_s, u"<TD>300 руб.</TD>"_s}, E{{u"KreditLimit"_s, u"300.00"_s}}};
    c << TCase{"L21a", {u"<A href=#>Лимит</A> <STRONG>500 руб.</STRONG>"_s}, E{{u"KreditLimit"_s, u"500.00"_s}}};
    c << TCase{"L21b", {u"<TD>Лимит (руб.): <STRONG>600 </STRONG></TD>"_s}, E{{u"KreditLimit"_s, u"600.00"_s}}};
    c << TCase{"L21c", {u"<TD><A href=#>Лимит</A> (руб.): <STRONG>700 </STRONG></TD>"_s}, E{{u"KreditLimit"_s, u"700.00"_s}}};
    c << TCase{"L21d", {u"<TD>Лимит, руб.</TD>"_s, u"<TD>800 р.</TD>"_s}, E{{u"KreditLimit"_s, u"800.00"_s}}};
    c << TCase{"L21e", {u"<TD>Кредитный лимит (руб.)</TD>"_s, u"<TD>900 руб</TD>"_s}, E{{u"KreditLimit"_s, u"900.00"_s}}};
    c << TCase{"L21f", {u"<TD>Лимит <STRONG>1000 руб</STRONG></TD>"_s}, E{{u"KreditLimit"_s, u"1000.00"_s}}};
    // The cell id alone marks the figure, and blanks that group thousands are removed: "1 500,00"
    // gives 1500.00.
    c << TCase{"L22 blanks in the number", {u"<TD id=ctl00_phContent_creditLimitCell>1 500,00</TD>"_s},
               E{{u"KreditLimit"_s, u"1500.00"_s}}};
    c << TCase{"L23", {u"<TD>Сумма обещанного платежа</TD>"_s, u"<TD>100 руб.</TD>"_s}, E{{u"ObPlat"_s, u"100"_s}}};
    // The date sits three lines below the sum and lands in AnyString with the prefix "ОП до: ",
    // next to the ObPlat figure from the first line.
    c << TCase{"L24",
               {u"<P>Общая сумма обещанных платежей, требующих оплаты: <STRONG>150 руб.</STRONG></P>"_s, QString(), QString(),
                u"<P>осталось оплатить до 25.12.2024</P>"_s},
               E{{u"ObPlat"_s, u"150"_s}, {u"AnyString"_s, u"ОП до: 25.12.2024"_s}}};
    // The count comes before the unit on the same line. L26 below puts the count after a label
    // split over several lines.
    c << TCase{"L25", {u"<TD>Остаток 45 SMS</TD>"_s}, E{{u"SMS"_s, u"45"_s}}};
    c << TCase{"L26", {u"<TD>"_s, u"Остаток Бизнес пакета: SMS: 77"_s, u"</TD>"_s}, E{{u"SMS"_s, u"77"_s}}};
    c << TCase{"L27 average", {u"<TD>Средняя скорость расходования</TD>"_s, u"<TD>12,5 руб/день</TD>"_s},
               E{{u"Average"_s, u"12.5"_s}}};
    // Two empty lines separate the label from its value, so L27 reads up to three lines down.
    c << TCase{"L27 average three lines down",
               {u"<TD>Средняя скорость расходования</TD>"_s, QString(), QString(), u"<TD>7.25 р</TD>"_s},
               E{{u"Average"_s, u"7.25"_s}}};
    c << TCase{"L27 turn-off", {u"<TD>Предположительная дата отключения</TD>"_s, u"<TD>14 дней</TD>"_s},
               E{{u"TurnOff"_s, u"14"_s}}};
    c << TCase{"L28", {u"<P>Рекомендуемая сумма предоплаты составляет 350 руб.</P>"_s}, E{{u"Recomend"_s, u"350"_s}}};
    c << TCase{"L28 short form", {u"<P>рек.опл: 200 руб</P>"_s}, E{{u"Recomend"_s, u"200"_s}}};
    // --- SMS
    c << TCase{"L29", {u"<P>Остаток sms составляет 30 шт</P>"_s}, E{{u"SMS"_s, u"30"_s}}};
    c << TCase{"L30", {u"<P>Остаток смс составляет 40 шт</P>"_s}, E{{u"SMS"_s, u"40"_s}}};
    c << TCase{"L31", {u"<TR><TD>Осталось бесплатных СМС</TD><TD class=last>15&nbsp;шт</TD></TR>"_s}, E{{u"SMS"_s, u"15"_s}}};
    c << TCase{"L32", {u"<TD>Остаток периодического пакета: 60 SMS</TD>"_s}, E{{u"SMS"_s, u"60"_s}}};
    c << TCase{"L33", {u"<TD>Остаток ежемесячного пакета SMS:  91 SMS</TD>"_s}, E{{u"SMS"_s, u"91"_s}}};
    // An earlier line already set SMS to 5, and L33 still replaces it with 100, so this rule
    // overwrites rather than filling only an empty field.
    c << TCase{"L33 after a count of 5", {u"<TD>Осталось 5 SMS</TD>"_s, u"<TD>Остаток ежемесячного пакета SMS: 100</TD>"_s},
               E{{u"SMS"_s, u"100"_s}}};
    // --- minutes
    c << TCase{"L34", {u"<P>Локальная связь составляет 25 мин</P>"_s}, E{{u"Min"_s, u"25"_s}}};
    c << TCase{"L35", {u"<P>Остаток бесплатных разговоров составляет 35 мин</P>"_s}, E{{u"Min"_s, u"35"_s}}};
    // 45.5 minutes gives Min 45: the fraction is dropped, not rounded up.
    c << TCase{"L36", {u"<P>Остаток пакета минут: 45.5</P>"_s}, E{{u"Min"_s, u"45"_s}}};
    c << TCase{"L37", {u"<P>Осталось минут за пополнение счета: 55 мин</P>"_s}, E{{u"Min"_s, u"55"_s}}};
    c << TCase{"L38", {u"<P>Остаток пакета минут: 46 шт</P>"_s}, E{{u"Min"_s, u"46"_s}}};
    c << TCase{"L39", {u"<TD>Осталось 65 минут</TD>"_s}, E{{u"Min"_s, u"65"_s}}};
    c << TCase{"L40", {u"<TD>Счетчик бесплатных: 75 мин</TD>"_s}, E{{u"Min"_s, u"75"_s}}};
    c << TCase{"L41", {u"<TD>Остаток голос: 85 мин</TD>"_s}, E{{u"Min"_s, u"85"_s}}};
    c << TCase{"L42", {u"<TD>Интернет: 512 МБ</TD>"_s}, E{{u"Internet"_s, u"512"_s}}};
    // L34 first sets Min to 30 and the later line sets it to 120; the last figure read is kept.
    c << TCase{"L43 a figure of 30 is read again",
               {u"<P>Локальная связь составляет 30 мин</P>"_s, u"<TD>Осталось 120 минут</TD>"_s}, E{{u"Min"_s, u"120"_s}}};
    // With two parts, the form is hours:minutes, so 02:15 gives 2*60+15 = 135. With nothing before
    // the colon, the minutes alone are used: :40 gives 40.
    c << TCase{"L44 no hours", {u"<P>Локальная связь составляет :40</P>"_s}, E{{u"Min"_s, u"40"_s}}};
    c << TCase{"L44 hours", {u"<P>локальная связь составляет 02:15</P>"_s}, E{{u"Min"_s, u"135"_s}}};
    // The resource type is four lines below the heading and the count is two lines below the type,
    // 45&nbsp; giving 45.
    c << TCase{"L45",
               {u"<TD>Вид премиального ресурса</TD>"_s, QString(), QString(), QString(), u"<TD>Бесплатные секунды</TD>"_s, QString(),
                u"<TD>45&nbsp;</TD>"_s},
               E{{u"Min"_s, u"45"_s}}};
    c << TCase{"L46", {u"<TD>Осталось 50 мин.</TD>"_s}, E{{u"Min"_s, u"50"_s}}};
    c << TCase{"L47a", {u"<TD>Осталось 20 SMS</TD>"_s}, E{{u"SMS"_s, u"20"_s}}};
    c << TCase{"L47b", {u"<TD>Остаток SMS-пакета: 25 sms</TD>"_s}, E{{u"SMS"_s, u"25"_s}}};
    c << TCase{"L47c",
               {u"<TD>Вид премиального ресурса</TD>"_s, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                u"<TD>SMS</TD>"_s, QString(), u"<TD>33&nbsp;</TD>"_s},
               E{{u"SMS"_s, u"33"_s}}};
    // Three parts are hours, minutes and seconds: 01:02:03 gives 1*60+2 = 62 minutes and 3
    // seconds.
    c << TCase{"L48", {u"<P>Общая продолжительнось разговоров типа локальные составляет 01:02:03.</P>"_s},
               E{{u"Min"_s, u"62"_s}, {u"Seconds"_s, u"3"_s}}};
    {
        // The heading is followed by ten empty lines and then the value, so this rule looks eleven
        // lines below it. 12:34 is read as minutes:seconds, as the heading says.
        QStringList l{u"<TH>Продолжительность звонков (мин.:сек.)</TH>"_s};
        for (int i = 0; i < 10; ++i) l << QString();
        l << u"<TD>12:34</TD>"_s;
        c << TCase{"L49", l, E{{u"Min"_s, u"12"_s}, {u"Seconds"_s, u"34"_s}}};
    }
    // A figure given in roubles still lands in Min unchanged: 60 руб gives 60.
    c << TCase{"L50", {u"<P>Остаток бесплатного времени в денежном эквиваленте составляет 60 руб</P>"_s}, E{{u"Min"_s, u"60"_s}}};
    c << TCase{"L51", {u"<P>Продолжительность разговоров типа составляет 70 минут</P>"_s}, E{{u"Min"_s, u"70"_s}}};
    // As in L44, two parts mean hours:minutes: 03:20 gives 3*60+20 = 200.
    c << TCase{"L51 hours", {u"<P>Продолжительность разговоров типа составляет 03:20</P>"_s}, E{{u"Min"_s, u"200"_s}}};
    c << TCase{"L51 no hours", {u"<P>Продолжительность разговоров типа составляет :15</P>"_s}, E{{u"Min"_s, u"15"_s}}};
    // The earlier 5 minutes is replaced by the 80 on the second line.
    c << TCase{"L52 whatever was read before",
               {u"<P>Локальная связь составляет 5 мин</P>"_s,
                u"<TD>Осталось 80 минут на телефоны прочих операторов сотовой и фиксированной связи региона</TD>"_s},
               E{{u"Min"_s, u"80"_s}}};
    c << TCase{"L53 (L39 reads it first)", {u"<TD>Осталось 90 минут на конкурентов</TD>"_s}, E{{u"Min"_s, u"90"_s}}};
    // Minutes on the operator's own network go to SpendMin, so Min keeps the 5 from the first
    // line.
    c << TCase{"L54", {u"<P>Локальная связь составляет 5 мин</P>"_s, u"<TD>Осталось 100 минут на МТС РФ</TD>"_s},
               E{{u"SpendMin"_s, u"100"_s}, {u"Min"_s, u"5"_s}}};
    c << TCase{"L55 whatever was read before",
               {u"<P>Локальная связь составляет 5 мин</P>"_s, u"<TD>Осталось 110 мин. на конкурентов</TD>"_s},
               E{{u"Min"_s, u"110"_s}}};
    // SpendMin keeps its fraction: 120,5 prints as "120.5".
    c << TCase{"L56", {u"<TD>Осталось 120,5 мин. на МТС РФ</TD>"_s}, E{{u"SpendMin"_s, u"120.5"_s}}};
    c << TCase{"L57 minutes", {u"<TD>Остаток тройного бонуса: 130 минут</TD>"_s}, E{{u"Min"_s, u"130"_s}}};
    c << TCase{"L57 SMS", {u"<TD>Остаток тройного бонуса: 140 SMS</TD>"_s}, E{{u"SMS"_s, u"140"_s}}};
    // 50000 exceeds the limit of this rule, so Min is capped at 32767.
    c << TCase{"L58 at most 32767", {u"<TR><TD>Бесплатных минут в рублях в наличии</TD><TD class=last>50000&nbsp;</TD></TR>"_s},
               E{{u"Min"_s, u"32767"_s}}};
    c << TCase{"L59", {u"<TR><TD>Бесплатных минут в наличии</TD><TD class=last>150&nbsp;</TD></TR>"_s}, E{{u"Min"_s, u"150"_s}}};
    // Seconds are split into minutes and a remainder: 125 gives 2 minutes and 5 seconds.
    c << TCase{"L60", {u"<TR><TD>Бесплатных секунд в наличии</TD><TD class=last>125&nbsp;</TD></TR>"_s},
               E{{u"Min"_s, u"2"_s}, {u"Seconds"_s, u"5"_s}}};
    // A bare line without any tags is enough for this rule.
    c << TCase{"L61", {u"15:20 (мин.:сек.)"_s}, E{{u"Min"_s, u"15"_s}, {u"Seconds"_s, u"20"_s}}};
    c << TCase{"L62", {u"<TD>Использовано: 160 мин</TD>"_s}, E{{u"Min"_s, u"160"_s}}};
    c << TCase{"L62 without colon", {u"<TD>Использовано 170 мин</TD>"_s}, E{{u"Min"_s, u"170"_s}}};
    c << TCase{"L63", {u"<TD>Осталось по опции Супер Область: 180 мин</TD>"_s}, E{{u"Min"_s, u"180"_s}}};
    c << TCase{"L64", {u"<TD>Осталось: 190 бесплатных минут</TD>"_s}, E{{u"Min"_s, u"190"_s}}};
    c << TCase{"L65a", {u"<TD>Остаток ежемесячного пакета минут: 200 мин</TD>"_s}, E{{u"Min"_s, u"200"_s}}};
    c << TCase{"L65b", {u"<TD>Остаток ежемесячного пакета: 210 минут</TD>"_s}, E{{u"Min"_s, u"210"_s}}};
    c << TCase{"L65c", {u"<TD>Остаток ежемесячного пакета: 220 мин</TD>"_s}, E{{u"Min"_s, u"220"_s}}};
    c << TCase{"L66", {u"<TD>Осталось минут (Smart): 230.</TD>"_s}, E{{u"Min"_s, u"230"_s}}};
    c << TCase{"L67 (L62 reads it first)", {u"<TD>Использовано: 240 минут местных</TD>"_s}, E{{u"Min"_s, u"240"_s}}};
    c << TCase{"L68", {u"<TD>Использовано: 250 минут на Любимые номера</TD>"_s}, E{{u"SpendMin"_s, u"250"_s}}};
    c << TCase{"L69", {u"<TD>Осталось (местные вызовы): 260 минут 30 секунд</TD>"_s},
               E{{u"Min"_s, u"260"_s}, {u"Seconds"_s, u"30"_s}}};
    // 1:05:30 gives 1*60+5 = 65 minutes and 30 seconds.
    c << TCase{"L70 accumulated", {u"<TD>Накоплено входящая\\исходящая локальная связь 1:05:30</TD>"_s},
               E{{u"Min"_s, u"65"_s}, {u"Seconds"_s, u"30"_s}}};
    // Here two parts are minutes:seconds, unlike L44 and L51 where two parts are hours:minutes:
    // 5:30 gives 5 minutes and 30 seconds.
    c << TCase{"L70 spent", {u"<TD>израсходовано входящая\\исходящая локальная связь 5:30</TD>"_s},
               E{{u"Min"_s, u"5"_s}, {u"Seconds"_s, u"30"_s}}};
    // Seconds become minutes in SpendMin: 600/60 = 10.
    c << TCase{"L71 seconds", {u"<TD>Осталось 600 секунд</TD>"_s}, E{{u"SpendMin"_s, u"10"_s}}};
    // Four empty lines separate the heading from the value; 3:30 gives 3 + 30/60 = 3.5.
    c << TCase{"L71 duration five lines down",
               {u"<TH>Продолжительность звонков</TH>"_s, QString(), QString(), QString(), QString(), u"<TD>3:30 мин</TD>"_s},
               E{{u"SpendMin"_s, u"3.5"_s}}};
    c << TCase{"L71 other regions", {u"<TD>Осталось (МТС других регионов России): 70 мин</TD>"_s}, E{{u"SpendMin"_s, u"70"_s}}};
    // --- tariff packages
    auto row = [](const QString &label, const QString &value) {
        return u"<TR><TD>%1</TD><TD class=last>%2&nbsp;</TD></TR>"_s.arg(label, value);
    };
    // Each of the three rows fills its own field, so one page can set Min, SMS and Internet
    // together.
    c << TCase{"L72", {row(u"MAXI Кубань Голос"_s, u"300"_s), row(u"MAXI Кубань SMS"_s, u"301"_s), row(u"MAXI Кубань Данные"_s, u"302"_s)},
               E{{u"Min"_s, u"300"_s}, {u"SMS"_s, u"301"_s}, {u"Internet"_s, u"302"_s}}};
    // The value sits two lines below the label, and 1024 bytes is stored as 1024 without
    // conversion; compare L92.
    c << TCase{"L73a", {u"<TD>Пакет GPRS</TD>"_s, QString(), u"<TD>1024 байт</TD>"_s}, E{{u"Internet"_s, u"1024"_s}}};
    c << TCase{"L73b", {u"<TD>Остаток пакета: 2048 Кб GPRS-Интернет</TD>"_s}, E{{u"Internet"_s, u"2048"_s}}};
    c << TCase{"L73c", {u"<TD>Остаток GPRS-пакета: 4096 Кб</TD>"_s}, E{{u"Internet"_s, u"4096"_s}}};
    c << TCase{"L74a", {u"<TD>Израсходовано: 310 минут</TD>"_s}, E{{u"Min"_s, u"310"_s}}};
    c << TCase{"L74b", {row(u"Москва - Бизнес 400"_s, u"320"_s)}, E{{u"Min"_s, u"320"_s}}};
    c << TCase{"L74c", {row(u"Москва - Бизнес 600"_s, u"325"_s)}, E{{u"Min"_s, u"325"_s}}};
    c << TCase{"L74e", {u"<TD>Осталось: 330 минут</TD>"_s}, E{{u"Min"_s, u"330"_s}}};
    c << TCase{"L75a", {u"<TD>Осталось: 12 sms</TD>"_s}, E{{u"SMS"_s, u"12"_s}}};
    c << TCase{"L75c", {u"<TD>Осталось: 14 смс</TD>"_s}, E{{u"SMS"_s, u"14"_s}}};
    c << TCase{"L75d", {u"<TD>Осталось 15 смс</TD>"_s}, E{{u"SMS"_s, u"15"_s}}};
    c << TCase{"L76 Mb", {u"<TD>Осталось: 100 Mb</TD>"_s}, E{{u"Internet"_s, u"100"_s}}};
    c << TCase{"L76 Kb", {u"<TD>Осталось: 200 Kb</TD>"_s}, E{{u"Internet"_s, u"200"_s}}};
    c << TCase{"L76 Kb without colon", {u"<TD>Осталось 300 Kb</TD>"_s}, E{{u"Internet"_s, u"300"_s}}};
    c << TCase{"L76 МБ", {u"<TD>Осталось: 400 МБ</TD>"_s}, E{{u"Internet"_s, u"400"_s}}};
    c << TCase{"L76 МБ without colon", {u"<TD>Осталось 500,5 МБ</TD>"_s}, E{{u"Internet"_s, u"500.5"_s}}};
    c << TCase{"L76 ГБ", {u"<TD>Осталось 2 ГБ</TD>"_s}, E{{u"Internet"_s, u"2"_s}}};
    c << TCase{"L77 Profi", {u"<TR><TD>Профи</TD><TD class=last>340&nbsp;</TD></TR>"_s}, E{{u"Min"_s, u"340"_s}}};
    c << TCase{"L77 Optima", {u"<TR><TD>Оптима</TD><TD class=last>345&nbsp;</TD></TR>"_s}, E{{u"Min"_s, u"345"_s}}};
    c << TCase{"L77 other operators",
               {u"<P>Локальная связь составляет 5 мин</P>"_s,
                u"<TD>Осталось 350 минут на других операторов сотовой и фиксированной связи региона</TD>"_s},
               E{{u"Min"_s, u"350"_s}}};
    c << TCase{"L78", {row(u"Санкт-Петербург Аккумулятор 500"_s, u"355"_s)}, E{{u"Min"_s, u"355"_s}}};
    c << TCase{"L78 packages", {row(u"Пакет голос"_s, u"356"_s), row(u"Пакет СМС"_s, u"357"_s), row(u"Пакет Интернет"_s, u"358"_s)},
               E{{u"Min"_s, u"356"_s}, {u"SMS"_s, u"357"_s}, {u"Internet"_s, u"358"_s}}};
    c << TCase{"L79", {row(u"MAXI Голос"_s, u"361"_s), row(u"MAXI SMS"_s, u"362"_s), row(u"MAXI Данные"_s, u"363"_s)},
               E{{u"Min"_s, u"361"_s}, {u"SMS"_s, u"362"_s}, {u"Internet"_s, u"363"_s}}};
    c << TCase{"L80 spoken minutes", {row(u"выговоренных минут"_s, u"364"_s)}, E{{u"Min"_s, u"364"_s}}};
    c << TCase{"L80 Profi 30", {row(u"Москва - Профи 30"_s, u"365"_s)}, E{{u"Min"_s, u"365"_s}}};
    c << TCase{"L80 MAXI", {row(u"MAXI минут"_s, u"366"_s), row(u"MAXI GPRS"_s, u"367"_s)},
               E{{u"Min"_s, u"366"_s}, {u"Internet"_s, u"367"_s}}};
    // The no-break spaces around the first label do not stop the match.
    c << TCase{"L81", {row(u"&nbsp;ТП MAXI&nbsp;"_s, u"368"_s), row(u"ТП MAXI SMS"_s, u"369"_s), row(u"ТП МАХI GPRS"_s, u"370"_s)},
               E{{u"Min"_s, u"368"_s}, {u"SMS"_s, u"369"_s}, {u"Internet"_s, u"370"_s}}};
    c << TCase{"L82", {row(u"SMS Аккумулятор"_s, u"371"_s), row(u"Voice Аккумулятор"_s, u"372"_s), row(u"GPRS Аккумулятор"_s, u"373"_s)},
               E{{u"SMS"_s, u"371"_s}, {u"Min"_s, u"372"_s}, {u"Internet"_s, u"373"_s}}};
    // The count sits three lines below its label; the text after the no-break space is ignored.
    c << TCase{"L83 counter", {u"<TD>Значение счетчика</TD>"_s, QString(), QString(), u"<TD class=last>374&nbsp;Свободный</TD>"_s},
               E{{u"Min"_s, u"374"_s}}};
    c << TCase{"L83 Vologda", {row(u"Вологда Аккумулятор"_s, u"375"_s)}, E{{u"Min"_s, u"375"_s}}};
    // --- dates and balance
    c << TCase{"L84", {u"<P>Бонус истекает менее чем через 5 дней</P>"_s}, E{{u"JeansExpired"_s, u"5"_s}}};
    // Only the date is kept; the time after it is dropped.
    c << TCase{"L85", {u"<TD>Срок жизни баланса:</TD>"_s, u"<TD>31.12.2024 23:59</TD>"_s}, E{{u"BeeExpired"_s, u"31.12.2024"_s}}};
    c << TCase{"L85 payment", {u"<TD>Срок действия платежа:</TD>"_s, u"<TD>15.01.2025 г.</TD>"_s}, E{{u"BeeExpired"_s, u"15.01.2025"_s}}};
    c << TCase{"L86a", {u"<P>Баланс вашего лицевого счета равен 412,50 руб.</P>"_s}, E{{u"Balance"_s, u"412.50"_s}}};
    c << TCase{"L86b", {u"<TD>На счету</TD>"_s, u"<TD>99 руб</TD>"_s}, E{{u"Balance"_s, u"99.00"_s}}};
    c << TCase{"L86c", {u"<P>Сумма текущего кредитного баланса составляет 88 руб</P>"_s}, E{{u"Balance"_s, u"88.00"_s}}};
    // A debt line is stored as a negative balance: 77,70 gives -77.70.
    c << TCase{"L86d minus", {u"<P>Задолженность вашего лицевого счета равна 77,70 руб</P>"_s}, E{{u"Balance"_s, u"-77.70"_s}}};
    c << TCase{"L87", {u"<P>Отключение ожидается менее, чем через 6 дней</P>"_s}, E{{u"TurnOff"_s, u"6"_s}}};
    c << TCase{"L88 label", {u"<SPAN id=tariffLabel>Супер</SPAN>"_s}, E{{u"TarifPlan"_s, u"Супер"_s}}};
    c << TCase{"L88 next line", {u"<TD>Тарифный план</TD>"_s, u"<TD>Red Energy</TD>"_s}, E{{u"TarifPlan"_s, u"Red Energy"_s}}};
    c << TCase{"L88 two lines down", {u"<TD>Тарифный план</TD>"_s, u"<TD></TD>"_s, u"<TD>Smart Mini</TD>"_s},
               E{{u"TarifPlan"_s, u"Smart Mini"_s}}};
    // Bytes in a class=last cell go to Internet unchanged: 2048 stays 2048.
    c << TCase{"L89", {u"<TR><TD>Бесплатных байт в наличии</TD><TD class=last>2048&nbsp;</TD></TR>"_s}, E{{u"Internet"_s, u"2048"_s}}};
    c << TCase{"L90a", {u"<TD class=last>380&nbsp;мин.</TD>"_s}, E{{u"Min"_s, u"380"_s}}};
    c << TCase{"L90b", {u"<TD class=last>390&nbsp;минут осталось</TD>"_s}, E{{u"Min"_s, u"390"_s}}};
    c << TCase{"L90c", {u"<TD>Осталось (местных вызовов) 400 минут</TD>"_s}, E{{u"Min"_s, u"400"_s}}};
    c << TCase{"L90d", {u"<TD>Остаток бонуса: 410 мин</TD>"_s}, E{{u"Min"_s, u"410"_s}}};
    c << TCase{"L91 (L75a reads it first)", {u"<TD>Осталось: 420 sms</TD>"_s}, E{{u"SMS"_s, u"420"_s}}};
    // With the word Интернет on the next line, 2048 bytes becomes 2048/1024 = 2.
    c << TCase{"L92", {u"<TD class=last>2048&nbsp;байт.</TD>"_s, u"<TD>Интернет</TD>"_s}, E{{u"Internet"_s, u"2"_s}}};
    c << TCase{"L93a", {u"<TD>Израсходовано: 123,40 руб.</TD>"_s}, E{{u"SpendBalance"_s, u"123.40"_s}}};
    c << TCase{"L93b", {u"<SPAN id=ctl00_phContent_lbChargesAmount>55,20</SPAN>"_s}, E{{u"SpendBalance"_s, u"55.20"_s}}};
    c << TCase{"L93c", {u"<TD>Израсходовано по номеру</TD>"_s, u"<TD class=right>66,30</TD>"_s}, E{{u"SpendBalance"_s, u"66.30"_s}}};
    c << TCase{"L93d", {u"<TD>Израсходовано по номеру:</TD>"_s, u"<strong>77 руб</strong>"_s}, E{{u"SpendBalance"_s, u"77.00"_s}}};
    // One paragraph page gives three fields: the tariff and account from STRONG text, and the name
    // from an H3 heading. The two empty lines between do not break the reading.
    c << TCase{"L94",
               {u"<P>тарифный план: <STRONG>Классика</STRONG></P>"_s, QString(), QString(), u"<P>лицевой счет: <STRONG>555</STRONG></P>"_s,
                u"<H3>Сидоров</H3>"_s, u"<P>телефон: 9161234567</P>"_s},
               E{{u"TarifPlan"_s, u"Классика"_s}, {u"LicSchet"_s, u"555"_s}, {u"UserName"_s, u"Сидоров"_s}}};
    c << TCase{"L95", {u"<P>Ваш баланс: <SPAN class=\"price\">123.45 руб</SPAN></P>"_s}, E{{u"Balance"_s, u"123.45"_s}}};
    c << TCase{"L95 customer balance", {u"<P>Баланс: <SPAN id=customer-info-balance><STRONG>321 руб.</STRONG></SPAN></P>"_s},
               E{{u"Balance"_s, u"321.00"_s}}};
    c << TCase{"L96", {u"<IMG src=customer.gif>"_s, u"<SPAN class=acc_info><NOBR>Кузнецов</NOBR></SPAN>"_s},
               E{{u"UserName"_s, u"Кузнецов"_s}}};
    // The customer-info block spreads its name, balance, account and tariff over two lines after
    // the opening DIV; all four are read.
    c << TCase{"L97",
               {u"<DIV id=customer-info>"_s, u"<H3>Смирнов</H3> баланс: <SPAN class=price id=customer-info-balance>95,50 руб</SPAN>"_s,
                u"лицевой счет: <STRONG>777</STRONG> тарифный план: <STRONG>Стандарт</STRONG>"_s},
               E{{u"UserName"_s, u"Смирнов"_s}, {u"TarifPlan"_s, u"Стандарт"_s}, {u"LicSchet"_s, u"777"_s}, {u"Balance"_s, u"95.50"_s}}};
    {
        // The twelve filler rows put the customer block deep into the page, where the rule still
        // finds it.
        QStringList l = Filler();
        l << u"<H3>Орлов</H3>"_s << QString() << u"<P>тарифный план: <STRONG>Тариф X</STRONG></P>"_s << QString()
          << u"<P>лицевой счет: <STRONG>888</STRONG></P>"_s << u"<SPAN id=customer-info-balance><STRONG>45,60 руб</STRONG></SPAN>"_s;
        c << TCase{"L98",
                   l,
                   E{{u"UserName"_s, u"Орлов"_s}, {u"TarifPlan"_s, u"Тариф X"_s}, {u"LicSchet"_s, u"888"_s}, {u"Balance"_s, u"45.60"_s}}};
    }
    // Internet keeps a fraction: 3.5 gb prints as "3.5".
    c << TCase{"L99", {u"<TD>Доступно: <B>3.5</B> <I>гб</I></TD>"_s}, E{{u"Internet"_s, u"3.5"_s}}};
    // --- whole-text rules
    c << TCase{"W1 accumulated", {u"<P>Накоплено: 45,5 мин</P>"_s}, E{{u"Min"_s, u"45"_s}}};
    c << TCase{"W1 left", {u"<P>Осталось 55 мин на МТС</P>"_s}, E{{u"Min"_s, u"55"_s}}};
    c << TCase{"W2 Super MTS", {u"<P>Локальная связь составляет 5 мин</P>"_s, u"<P>Супер МТС: осталось 65 на МТС</P>"_s},
               E{{u"Min"_s, u"65"_s}}};
    c << TCase{"W2 left for", {u"<P>Локальная связь составляет 5 мин</P>"_s, u"<P>Осталось: 75 мин на всё</P>"_s},
               E{{u"Min"_s, u"75"_s}}};
    c << TCase{"W3a (L39 reads it first)", {u"<P>Звони бесплатно: осталось 85 минут</P>"_s}, E{{u"Min"_s, u"85"_s}}};
    c << TCase{"W3b", {u"<P>Остаток ежемесячного пакета голосовых 95 минут</P>"_s}, E{{u"Min"_s, u"95"_s}}};
    c << TCase{"W3c", {u"<P>Остаток ежемесячного пакета минут: 105 шт</P>"_s}, E{{u"Min"_s, u"105"_s}}};
    c << TCase{"W4", {u"<P>Остаток ежемесячного пакета SMS: 115 шт</P>"_s}, E{{u"SMS"_s, u"115"_s}}};
    c << TCase{"W5", {u"<P>Остаток 3 Гb</P>"_s}, E{{u"Internet"_s, u"3"_s}}};
    // In the C++ source, \\\" becomes \" in the page text, so the script holds a JSON object
    // inside a quoted string. balance gives -123.45, bonus gives Balance2 67.00, and displayName
    // and businessCategory give the name and the tariff.
    c << TCase{"W6-W8 cabinet data",
               {u"<SCRIPT>var data = \"{\\\"balance\\\":\\\"-123.45\\\",\\\"bonus\\\":\\\"67\\\",\\\"displayName\\\":\\\"Иван\\\","
                u"\\\"businessCategory\\\":\\\"Умный\\\"}\";</SCRIPT>"_s},
               E{{u"Balance"_s, u"-123.45"_s}, {u"Balance2"_s, u"67.00"_s}, {u"UserName"_s, u"Иван"_s}, {u"TarifPlan"_s, u"Умный"_s}}};
    // Text stored as UTF-8 but taken as Windows-1251 letters is turned back into the right
    // letters, so the expected values are the plain words.
    c << TCase{"W8 names sent in UTF-8",
               {u"var d = \"{\\\"displayName\\\":\\\"%1\\\",\\\"businessCategory\\\":\\\"%2\\\"}\";"_s.arg(Mojibake(u"Пётр"_s),
                                                                                                     Mojibake(u"Тариф"_s))},
               E{{u"UserName"_s, u"Пётр"_s}, {u"TarifPlan"_s, u"Тариф"_s}}};
    c << TCase{"W9", {u"{\"PersonalAccountNumber\":\"278123456\",\"x\":1}"_s}, E{{u"LicSchet"_s, u"278123456"_s}}};
    c << TCase{"W10", {u"{\"initialTrafficModel\":{\"unit\":\"Mb\",\"Available\":5120}}"_s}, E{{u"Internet"_s, u"5120"_s}}};
    c << TCase{"W11 Onliner", {u"<P>>Onliner МТС: 125 мин</P>"_s}, E{{u"Min"_s, u"125"_s}}};
    c << TCase{"W11 left (L64 reads it first)", {u"<P>>Осталось: 135 бесплатных минут</P>"_s}, E{{u"Min"_s, u"135"_s}}};
    c << TCase{"W12 Onliner", {u"<P>>Onliner Internet: 145</P>"_s}, E{{u"Internet"_s, u"145"_s}}};
    // optionAvailable is divided by 1024: 2048000/1024 = 2000.
    c << TCase{"W12 option", {u"{\"optionAvailable\":2048000}"_s}, E{{u"Internet"_s, u"2000"_s}}};
    c << TCase{"W13 (L95 reads it first)", {u"<P>Баланс: <SPAN><B>155.5</B> руб</SPAN></P>"_s}, E{{u"Balance"_s, u"155.50"_s}}};
    c << TCase{"W13 account state", {u"<TD>Состояние счета</TD><TD class=x>165.25</TD>"_s}, E{{u"Balance"_s, u"165.25"_s}}};
    c << TCase{"W14", {u"<P>Как потратить бонусы ?<A href=#>175</A></P>"_s}, E{{u"Balance2"_s, u"175.00"_s}}};
    // The whole line, tags included, is garbled the same way, and the balance is still found:
    // 185.5 gives "185.50".
    c << TCase{"W15 in UTF-8", {Mojibake(u"<td>Состояние счета</td><td>185.5</td>"_s)}, E{{u"Balance"_s, u"185.50"_s}}};
    c << TCase{"W16 in UTF-8", {u"<a target=_parent href=x>195</a> "_s + Mojibake(u"баллов"_s)}, E{{u"Balance2"_s, u"195.00"_s}}};
    c << TCase{"W17", {u"<span class=\"dop_info g-red\">205,75&nbsp;руб</span>"_s}, E{{u"Balance"_s, u"205.75"_s}}};
    c << TCase{"W18", {u"<B>215&nbsp;баллов</B>"_s}, E{{u"Balance2"_s, u"215.00"_s}}};
    c << TCase{"W19 colon", {u"<P>Остаток: 225 мин</P>"_s}, E{{u"Min"_s, u"225"_s}}};
    c << TCase{"W19", {u"<P>Остаток пакета 235 минут</P>"_s}, E{{u"Min"_s, u"235"_s}}};
    c << TCase{"W20 SMS colon", {u"<P>Остаток пакета SMS:  245  смс</P>"_s}, E{{u"SMS"_s, u"245"_s}}};
    // The first line holds a zero, and the rule moves on to the next match: 255.
    c << TCase{"W20 next match after a zero", {u"<TD>Остаток 0 sms</TD>"_s, u"<TD>Остаток 255 sms</TD>"_s}, E{{u"SMS"_s, u"255"_s}}};
    c << TCase{"W21 heading", {u"<h3>Фёдоров</h3>"_s}, E{{u"UserName"_s, u"Фёдоров"_s}}};
    c << TCase{"W21 tariff and account (L94 reads them first)",
               {u"<p>Лицевой счет: <strong>999</strong></p>"_s, u"<p>Тарифный план: <strong>Базовый</strong></p>"_s},
               E{{u"TarifPlan"_s, u"Базовый"_s}, {u"LicSchet"_s, u"999"_s}}};
    // An English error text in the name cell is not stored, so UserName stays empty.
    c << TCase{"validation message is no name", {u"<IMG src=person.gif>"_s, u"<TD>Validation error</TD>"_s},
               E{{u"UserName"_s, QString()}}};
    // Balance in у.е. sets the currency to Доллары. Without it, as in the next case and in
    // FiguresNeedTheirLabels, the currency is Рубли.
    c << TCase{"currency", {u"<TD>Баланс в у.е.</TD>"_s}, E{{u"Currenc"_s, u"Доллары"_s}}};
    c << TCase{"roubles", {u"<TD>Баланс</TD>"_s}, E{{u"Currenc"_s, u"Рубли"_s}}};
    return c;
}

}  // namespace

// Runs every case from Cases() and checks its listed fields. It also checks that a parse that ends
// normally sets StatusParsed and clears any old error text.
TEST(MtsParser, EveryRuleReadsItsFigure) {
    for (const TCase &c : Cases()) {
        // Each failure message carries the rule name, so a failing case can be found inside one
        // loop.
        SCOPED_TRACE(c.Rule);
        TIssa r;
        // Status and ErrorMsg are preset to other values, so the checks below prove the parser
        // overwrites them.
        r.Status = StatusRunning;
        r.ErrorMsg = u"old"_s;
        // The lines are joined with CRLF and wrapped in HTML and BODY tags, so a case's first line
        // is never the first line of the page.
        ParseBalans_Mts({u"<HTML><BODY>\r\n"_s + c.Lines.join(u"\r\n"_s) + u"\r\n</BODY></HTML>"_s}, c.Url, r);
        // The field name is streamed into the failure message, because several fields of one case
        // share the same trace.
        for (const auto &[field, value] : c.Expect) EXPECT_EQ(Field(r, field), value) << field.toStdString();
        EXPECT_EQ(r.Status, StatusParsed);
        EXPECT_TRUE(r.ErrorMsg.isEmpty());
    }
}

// A label rule applies to its own line only: the same figure on another operator's page,
// or a label without its figure, leaves the field empty.
TEST(MtsParser, FiguresNeedTheirLabels) {
    // Balance and TarifPlan are preset, and the expectations show that the parser empties them
    // when the page has no matching label.
    TIssa r;
    r.Balance = Money::FromUnits(5);
    r.TarifPlan = u"old"_s;
    // An empty address and labels phrased differently from every rule: no figure is read, and the
    // currency still defaults to Рубли.
    ParseBalans_Mts({u"<html><body><p>Баланс 123,45 р.</p><p>Тариф: Лёгкий</p></body></html>"_s}, QString(), r);
    EXPECT_TRUE(r.Balance.IsZero());
    EXPECT_TRUE(r.TarifPlan.isEmpty());
    EXPECT_EQ(r.Min, 0);
    EXPECT_EQ(r.SMS, 0);
    EXPECT_EQ(r.Internet, 0);
    EXPECT_EQ(r.Currenc, u"Рубли"_s);
    EXPECT_EQ(r.Status, StatusParsed);
}

// The pages are read joined: a label on the last line of one page takes its figure from the
// first line of the next; several balances: the first one read stays (while-zero rules).
TEST(MtsParser, PagesAreJoinedAndTheFirstBalanceStays) {
    TIssa r;
    // The first page ends with the label and the second page starts with its value, so the pages
    // are read as one text and give 44. The second label's 55 is ignored because the balance is no
    // longer zero.
    ParseBalans_Mts({u"<P>x</P>\r\n<TD>На счету</TD>"_s, u"<TD>44,00 руб</TD>\r\n<TD>На счету</TD>\r\n<TD>55,00 руб</TD>"_s}, QString(), r);
    EXPECT_EQ(r.Balance, Money::FromUnits(44));
    // Pages of the services list and the account page in one list.
    TIssa s;
    // Two pages that each state a balance: the first one read, 10, stays.
    ParseBalans_Mts({u"<P>Баланс вашего лицевого счета равен 10 руб.</P>"_s,
                     u"<P>Баланс вашего лицевого счета равен 20 руб.</P>"_s},
                    QString(), s);
    EXPECT_EQ(s.Balance, Money::FromUnits(10));
}

// The services page: names, dates and costs of the connected services, in the forms the
// site writes its cells; services without a name count but are not listed.
TEST(MtsParser, ServicesPageGivesTheListAndItsSummary) {
    // The product-2-view part of the address turns on the services reader. The same page under an
    // account-status address, checked at the end, gives no list.
    const QString url = u"https://ihelper.mts.ru/selfcare//product-2-view.aspx?vl_no_cache=5"_s;
    const QStringList page{
        u"<TABLE>"_s,
        u"<TR><TD><SPAN class=info-icon title=\"Описание\">Мобильный Интернет</SPAN></TD>"_s,
        u"<TD>01.02.2023</TD>"_s,
        u"<TD>10,50</TD></TR>"_s,
        u"<TR><TD><SPAN class=info-icon>АОН</SPAN></TD>"_s,
        u"<TD><SPAN>05.05.2022</SPAN></TD>"_s,
        u"<TD>0</TD></TR>"_s,
        u"<TR><TD><SPAN class=info-icon>Кто звонил</SPAN></TD>"_s,
        u"<TD>07.07.2021</TD>"_s,
        u"<TD>бесплатно</TD></TR>"_s,
        u"</TABLE>"_s,
    };
    TIssa r;
    ParseBalans_Mts({page.join(u"\r\n"_s)}, url, r);
    // UslugiOn is the sum of the costs and then, in brackets, the count of paid services over the
    // count of all services. Here 10.50 comes from one paid service out of three, and the total is
    // written as 03.
    EXPECT_EQ(r.UslugiOn, u"10.50 [1/03]"_s);
    // In the list, a date inside a SPAN is taken without the tag, 10,50 is written as 10.5, and
    // the word бесплатно becomes 0.
    EXPECT_EQ(r.UslugiOnText, u"<Services format=\"MTS\">\r\n"
                              u"<S><Name>Мобильный Интернет</Name><DateOn>01.02.2023</DateOn><Cost>10.5</Cost></S>\r\n"
                              u"<S><Name>АОН</Name><DateOn>05.05.2022</DateOn><Cost>0</Cost></S>\r\n"
                              u"<S><Name>Кто звонил</Name><DateOn>07.07.2021</DateOn><Cost>0</Cost></S>\r\n"
                              u"</Services>"_s);

    // Costs after a link, on the line itself or five lines down; a nameless service; a
    // thousands sum.
    const QStringList other{
        u"<TR><TD><SPAN class=info-icon>Роуминг</SPAN></TD>"_s,
        u"<TD>01.01.2020</TD>"_s,
        u"<TD>1&nbsp;200,00</TD></TR>"_s,
        u"<TR><TD><SPAN class=info-icon></SPAN></TD>"_s,
        u"<TD>02.02.2020</TD>"_s,
        u"<TD>20</TD></TR>"_s,
        u"<TR><TD><SPAN class=info-icon>Гудок</SPAN></TD>"_s,
        u"<TD>03.03.2020</TD>"_s,
        QString(),
        QString(),
        QString(),
        u"<TD>15/мес</TD></TR>"_s,
        u"<TR><TD><SPAN class=info-icon>Мелодия</SPAN></TD>"_s,
        u"<TD>04.04.2020</TD>"_s,
        u"<TD><A href=#>Отключить</A>30,00 руб.</TD></TR>"_s,
    };
    TIssa o;
    ParseBalans_Mts({other.join(u"\r\n"_s)}, url, o);
    // The costs are 1200 + 20 + 15 + 30 = 1265 from four paid services. The nameless one counts in
    // both the sum and the total. GroupThousands is applied to the expected sum, as the parser
    // groups its digits.
    EXPECT_EQ(o.UslugiOn, GroupThousands(u"1265.00"_s) + u" [4/04]"_s);
    EXPECT_TRUE(o.UslugiOnText.contains(u"<S><Name>Роуминг</Name><DateOn>01.01.2020</DateOn><Cost>1200</Cost></S>"_s));
    EXPECT_TRUE(o.UslugiOnText.contains(u"<S><Name>Гудок</Name><DateOn>03.03.2020</DateOn><Cost>15</Cost></S>"_s));
    EXPECT_TRUE(o.UslugiOnText.contains(u"<S><Name>Мелодия</Name><DateOn>04.04.2020</DateOn><Cost>30</Cost></S>"_s));
    // The nameless service is counted but not listed, so only three entries appear.
    EXPECT_EQ(o.UslugiOnText.count(u"<S>"_s), 3);

    // Only free services: the count alone. Not a services page: no list.
    TIssa f;
    ParseBalans_Mts({page.mid(4, 6).join(u"\r\n"_s)}, url, f);
    EXPECT_EQ(f.UslugiOn, u"[2]"_s);
    TIssa n;
    // The page is the same but the address is an account page, so neither services field is
    // filled.
    ParseBalans_Mts({page.join(u"\r\n"_s)}, u"https://ihelper.mts.ru/selfcare//account-status.aspx"_s, n);
    EXPECT_TRUE(n.UslugiOn.isEmpty());
    EXPECT_TRUE(n.UslugiOnText.isEmpty());
}

// Bad input: pages of other operators, truncated pages, odd numbers. Never a crash; the
// parser's own errors carry its prefix.
TEST(MtsParser, BadInputGivesFiguresOrItsPrefixedError) {
    // One bad page and the balance it should leave, written with two decimals.
    struct TBad {
        const char *What;
        QString Page;
        QString Balance;  // expected, two decimals
    };
    // A number ends at the first blank unless the cell holds only the number: "1 234,56 руб."
    // gives 1.00, while a cell holding only "-1 234,56" gives -1234.56. Pages of other operators,
    // a label with no value, and a comma used as a thousands separator leave 0.00. A cut tag or an
    // unclosed comment still gives its figure.
    const QList<TBad> bad{
        {"Megafon robot reply", u"<?xml version=\"1.0\"?><BALANCE>12.5</BALANCE><ERROR>x</ERROR>"_s, u"0.00"_s},
        {"Beeline page", u"<html><body>Сумма на балансе: 100 руб.</body></html>"_s, u"0.00"_s},
        {"truncated after the label", u"<TD>Актуальный баланс:"_s, u"0.00"_s},
        {"truncated tag", u"<TD>На счету</TD>\r\n<TD>12,3"_s, u"12.30"_s},
        {"minus", u"<TD>Актуальный баланс:</TD>\r\n<TD>-234,56 руб.</TD>"_s, u"-234.56"_s},
        {"minus with blanks in a cell", u"<TD>Ваш текущий баланс (руб.)</TD>\r\n<TD>-1 234,56</TD>"_s, u"-1234.56"_s},
        {"blank before the unit", u"<TD>Актуальный баланс:</TD>\r\n<TD>1 234,56 руб.</TD>"_s, u"1.00"_s},
        {"thousands comma", u"<TD>Актуальный баланс:</TD>\r\n<TD>1,234.56</TD>"_s, u"0.00"_s},
        {"huge", u"<TD>Актуальный баланс:</TD>\r\n<TD>1e300</TD>"_s, Money::FromDouble(1e300).ToString(2)},
        {"unclosed comment", u"<!-- <TD>На счету</TD>\r\n<TD>5</TD>"_s, u"5.00"_s},
        {"empty", QString(), u"0.00"_s},
    };
    for (const TBad &b : bad) {
        SCOPED_TRACE(b.What);
        TIssa r;
        // ASSERT stops this case's checks if the call throws, since the balance would then mean
        // nothing.
        ASSERT_NO_THROW(ParseBalans_Mts({b.Page}, u"https://x/product-view.aspx"_s, r));
        EXPECT_EQ(r.Balance.ToString(2), b.Balance);
    }
    // Numbers too big for the counters saturate instead of wrapping.
    TIssa big;
    // The minutes figure is far above 2147483647, the largest 32-bit integer, and Min takes
    // exactly that value.
    ParseBalans_Mts({u"<TD>Осталось 99999999999999 минут</TD>\r\n<TD>Осталось 888888888888 секунд</TD>"_s}, QString(), big);
    EXPECT_EQ(big.Min, std::numeric_limits<qint32>::max());
    EXPECT_EQ(big.SpendMin, 0);  // not an integer of 32 bits: the default
}

// Pages shaped like the sites' ones, cut and shuffled at random, never crash the parser.
TEST(MtsParser, ScrambledPagesNeverCrashTheParser) {
    // The fixture is decoded from Windows-1251. The assert stops the test if the file is missing,
    // since scrambling an empty text would test nothing.
    const QString base = FromCp1251(ReadTestData(u"parsers/mts_assistant_account.html"_s));
    ASSERT_FALSE(base.isEmpty());
    // A fixed seed makes every run produce the same 200 pages, so a failure can be repeated.
    QRandomGenerator rng(21);
    for (int i = 0; i < 200; ++i) {
        QString page = base;
        // Twenty edits per page: each one either removes up to 39 characters at a random place or
        // inserts a random slice of the page itself. QString clamps positions and lengths that
        // reach past the end.
        for (int k = 0; k < 20; ++k) {
            const int at = int(rng.bounded(page.size()));
            const int len = int(rng.bounded(40));
            if (rng.bounded(2)) page.remove(at, len);
            else page.insert(at, page.mid(int(rng.bounded(page.size())), len));
        }
        TIssa r;
        try {
            // The scrambled page and its first half are passed as two pages, under a services
            // address, so joined reading and the services reader both meet cut input.
            ParseBalans_Mts({page, page.left(page.size() / 2)}, u"https://x/product-2-view.aspx"_s, r);
        } catch (const VlError &e) {
            // A VlError is accepted only with the parser's prefix. Any other exception type leaves
            // the test body and fails it.
            EXPECT_TRUE(e.Message().startsWith(u"BalanceParser_Mts.ParseBalans_Mts -- > "_s)) << e.Message().toStdString();
        }
    }
}

namespace {
// The assistant and ISSA fixtures are stored in Windows-1251 and the cabinet fixtures in UTF-8;
// each helper decodes its kind.
QString Cp1251Fixture(const QString &name) { return FromCp1251(ReadTestData(u"parsers/"_s + name)); }
QString Utf8Fixture(const QString &name) { return QString::fromUtf8(ReadTestData(u"parsers/"_s + name)); }
}  // namespace

// The Internet assistant's account and services pages as the site writes them (Windows-1251,
// tables, no-break spaces): every figure they hold.
TEST(MtsParser, AssistantPagesGiveEveryFigure) {
    // The {BALANCE} placeholder is filled with a decimal comma, as the site writes it, and the
    // check below compares the raw money value.
    const QString account = Cp1251Fixture(u"mts_assistant_account.html"_s).replace(u"{BALANCE}"_s, u"412,50"_s);
    const QString services = Cp1251Fixture(u"mts_assistant_services.html"_s);
    TIssa r;
    // The account page and the services page are passed together under a services address, so one
    // parse fills both the figures and the services list.
    ParseBalans_Mts({account, services}, u"https://ihelper.mts.ru/selfcare//product-2-view.aspx?vl_no_cache=1"_s, r);
    EXPECT_EQ(r.UserName, u"Иванов Иван Иванович"_s);
    EXPECT_EQ(r.TarifPlan, u"Red Energy"_s);
    EXPECT_EQ(r.Balance, Money::FromRaw(4125000));
    EXPECT_EQ(r.KreditLimit, Money::FromUnits(300));
    EXPECT_EQ(r.Balance2, Money::FromUnits(250));
    EXPECT_EQ(r.BlockStatus, u"Активен"_s);
    EXPECT_EQ(r.BeeExpired, u"15.01.2025"_s);
    EXPECT_EQ(r.SpendBalance, Money::FromRaw(1563000));
    EXPECT_EQ(r.Min, 250);
    EXPECT_EQ(r.SMS, 80);
    EXPECT_EQ(r.Internet, 1536);
    EXPECT_EQ(r.Currenc, u"Рубли"_s);
    // Four services with a sum of 1210.50, two of them paid, shown as [2/04].
    EXPECT_EQ(r.UslugiOn, GroupThousands(u"1210.50"_s) + u" [2/04]"_s);
    EXPECT_EQ(r.UslugiOnText.count(u"<S>"_s), 4);
    // A free service is still listed, with a cost of 0.
    EXPECT_TRUE(r.UslugiOnText.contains(u"<S><Name>Кто звонил</Name><DateOn>03.03.2020</DateOn><Cost>0</Cost></S>"_s));
}

// The personal cabinet's pages (UTF-8, data embedded as script text, the traffic reply):
// every figure they hold.
TEST(MtsParser, CabinetPagesGiveEveryFigure) {
    // Five replies of different kinds (a sign-in page, the cabinet page, a JSON traffic reply, an
    // XML reply and a header page) are parsed as one list. Two placeholders in the cabinet page
    // are filled first.
    const QStringList pages{
        Utf8Fixture(u"mts_lk_signin.html"_s),
        Utf8Fixture(u"mts_lk_cabinet.html"_s).replace(u"{BALANCE}"_s, u"1234.56"_s).replace(u"{ASSISTANT}"_s,
                                                                                              u"https://ihelper.mts.ru/"_s),
        Utf8Fixture(u"mts_lk_traffic.json"_s),
        Utf8Fixture(u"mts_lk_gadget.xml"_s),
        Utf8Fixture(u"mts_lk_header.html"_s),
    };
    TIssa r;
    // The header address is not a services page, which is why UslugiOn stays empty below.
    ParseBalans_Mts(pages, u"https://login.mts.ru/profile/header?vl_no_cache=7"_s, r);
    EXPECT_EQ(r.Balance, Money::FromRaw(12345600));
    EXPECT_EQ(r.Balance2, Money::FromUnits(321));
    EXPECT_EQ(r.UserName, u"Пётр Петров"_s);
    EXPECT_EQ(r.TarifPlan, u"Smart"_s);
    EXPECT_EQ(r.LicSchet, u"278000111"_s);
    EXPECT_EQ(r.Min, 300);
    EXPECT_EQ(r.SMS, 150);
    EXPECT_EQ(r.Internet, 2048);
    EXPECT_EQ(r.BeeExpired, u"31.12.2024"_s);
    EXPECT_EQ(r.BlockStatus, u"Номер обслуживается"_s);
    EXPECT_TRUE(r.UslugiOn.isEmpty());
}

// A result page of an ISSA-type site of another operator.
TEST(MtsParser, IssaSitePageGivesEveryFigure) {
    TIssa r;
    // The {BALANCE} placeholder is filled with a decimal comma, as on the other Windows-1251
    // fixtures; the address is the other operator's login page.
    ParseBalans_Mts({Cp1251Fixture(u"issa_account.html"_s).replace(u"{BALANCE}"_s, u"256,40"_s)},
                    u"https://issa.akos.ru/cgi-bin/cgi.exe?function=is_login"_s, r);
    EXPECT_EQ(r.UserName, u"ООО Ромашка"_s);
    EXPECT_EQ(r.TarifPlan, u"Корпоративный"_s);
    EXPECT_EQ(r.Balance, Money::FromRaw(2564000));
    EXPECT_EQ(r.BlockStatus, u"Не заблокирован"_s);
    EXPECT_EQ(r.Min, 75);
    EXPECT_EQ(r.SMS, 40);
    EXPECT_EQ(r.Internet, 512);
    EXPECT_EQ(r.BeeExpired, u"01.03.2025"_s);
}
