// The browser-free decisions of the sign-in flow: encoded credentials, kind adjustments,
// stored page texts, error pages, form plans and the next addresses.
#include "IssaFlow.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include <QUrlQuery>
#include "Win1251.h"
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// --- credentials -------------------------------------------------------------------------------

TEST(IssaFlowCredentials, PasswordsWithFormCharactersArriveAsTyped) {
    // The empty QString is included so a missing password still has to leave the password field in
    // the body, and the count of three below still holds.
    const QString passwords[] = {u"a&b=c"_s, u"p+q%20r"_s, u"x#y z"_s, u"пароль&1"_s, u"plain123"_s, QString()};
    for (const QString &pw : passwords) {
        // Only the substituted values are escaped. The template's own "&" and "=" stay separators,
        // which is why a form decoder still finds the fields phone, password and x.
        const QString body = SubstituteLoginPasswordEncoded(u"phone=<%PhoneNumber%>&password=<%Password%>&x=1"_s,
                                                            u"9261234567"_s, pw);
        // a form decoder sees exactly three fields with the values as typed
        const QUrlQuery q(body);
        // ASSERT rather than EXPECT: if a value's "&" or "=" escaped unescaped, for example
        // "a&b=c" splitting into extra items, the field reads below would be meaningless.
        ASSERT_EQ(q.queryItems().size(), 3) << body.toStdString();
        EXPECT_EQ(q.queryItemValue(u"phone"_s, QUrl::FullyDecoded), u"9261234567"_s);
        // the value's bytes are Windows-1251, the encoding of the program's texts
        const QByteArray bytes = QByteArray::fromPercentEncoding(q.queryItemValue(u"password"_s, QUrl::FullyEncoded).toLatin1());
        EXPECT_EQ(FromCp1251(bytes), pw) << body.toStdString();
        EXPECT_EQ(q.queryItemValue(u"x"_s), u"1"_s);
    }
    // Space becomes "%20", not "+", and each of "&", "=", "+" and "%" becomes its %XX form. "+"
    // must be escaped because a form decoder would read it as a space.
    EXPECT_EQ(FormEncode(u"a&b=c+d%e f"_s), u"a%26b%3Dc%2Bd%25e%20f"_s);
    // Letters, digits and the four unreserved marks "-", ".", "_" and "~" pass through unchanged.
    EXPECT_EQ(FormEncode(u"Az09-._~"_s), u"Az09-._~"_s);
}

// Both "<%PhoneNumber%>" occurrences are replaced, and the lower-case "<%password%>" is left
// literal. The login "1 2" gives "1%202" and the password "&" gives "%26".
TEST(IssaFlowCredentials, PlaceholdersAreExactCaseAndEveryOccurrence) {
    EXPECT_EQ(SubstituteLoginPasswordEncoded(u"<%PhoneNumber%>/<%PhoneNumber%>?p=<%Password%>&q=<%password%>"_s,
                                             u"1 2"_s, u"&"_s),
              u"1%202/1%202?p=%26&q=<%password%>"_s);
    // an address keeps its own separators
    EXPECT_EQ(SubstituteLoginPasswordEncoded(u"https://x.test/b.cgi?login=<%PhoneNumber%>&pass=<%Password%>"_s,
                                             u"79001234567"_s, u"a=b&c"_s),
              u"https://x.test/b.cgi?login=79001234567&pass=a%3Db%26c"_s);
}

// The field names user and pswd are fixed. Only the values are escaped, so "p&w" becomes "p%26w".
TEST(IssaFlowCredentials, AltPhBody) {
    EXPECT_EQ(AltPhLoginBody(u"123"_s, u"p&w"_s), u"user=123&pswd=p%26w"_s);
}

// --- kind adjustments -----------------------------------------------------------------------------

TEST(IssaFlowKinds, Adjustments) {
    // One row gives a starting kind, the three adjustment flags and the kind AdjustKind must
    // return.
    struct Case {
        int Kind;
        bool FirstPage, OnlyBalance, Due;
        int Expected;
    };
    // Per these rows: 27 turns into 65 only with the first-page balance flag; 28 turns into 65
    // when the services list is not due; 79 turns into 78 with the only-balance flag; 80 turns
    // into 78 when the list is not due. Kinds 65 and 26 stay as they are even with flags set.
    const Case cases[] = {
        {27, false, false, true, 27}, {27, true, false, true, 65},  {28, false, false, true, 28},
        {28, false, false, false, 65}, {79, false, false, true, 79}, {79, false, true, true, 78},
        {80, false, false, true, 80}, {80, false, false, false, 78}, {65, true, true, false, 65},
        {26, true, true, false, 26},
    };
    for (const Case &c : cases) {
        // All three flags are set on every row, so the struct's defaults do not affect the result.
        TKindAdjustFlags f;
        f.MtsBalanceFromFirstPage = c.FirstPage;
        f.BeelineOnlyBalance = c.OnlyBalance;
        f.ServicesListDue = c.Due;
        // The starting kind is streamed so a failing row can be told apart.
        EXPECT_EQ(AdjustKind(c.Kind, f), c.Expected) << c.Kind;
    }
}

TEST(IssaFlowKinds, AdjustmentFlagsFromSettings) {
    TempWorkDir work;
    ::Setup().SetChecked(TSetting::cbMTSGetBalanceFromFirstPage, true);
    // Only the MTS checkbox was set, so the Beeline flag must come out false. With false passed
    // in, the services-list flag is false as well.
    const TKindAdjustFlags f = KindAdjustFlagsFromSettings(false);
    EXPECT_TRUE(f.MtsBalanceFromFirstPage);
    EXPECT_FALSE(f.BeelineOnlyBalance);
    EXPECT_FALSE(f.ServicesListDue);
}

TEST(IssaFlowKinds, ServicesListDueAndBookkeeping) {
    const TDateTime now = EncodeDateTime(2024, 3, 15, 12, 0, 0);
    // When the services list is not wanted it is never due, whatever the last time.
    EXPECT_FALSE(ServicesListDue(false, 0, now));
    // A last time of 0, never fetched, makes the list due at once.
    EXPECT_TRUE(ServicesListDue(true, 0, now));
    // The day boundary is inclusive: 2024-03-14 12:00:00 is due against 2024-03-15 12:00:00, while
    // one second later (next line) is not.
    EXPECT_TRUE(ServicesListDue(true, EncodeDateTime(2024, 3, 14, 12, 0, 0), now));   // exactly a day
    EXPECT_FALSE(ServicesListDue(true, EncodeDateTime(2024, 3, 14, 12, 0, 1), now));
    // Per these cases, kinds 65 and 6 count the product-view pages as the services list but not
    // account-status. Kind 78 counts only the service management action page, and kind 36 never
    // counts one.
    EXPECT_TRUE(ServicesListFromPage(65, u"https://ihelper.test/product-2-view.aspx"_s));
    EXPECT_TRUE(ServicesListFromPage(6, u"https://ihelper.test/product-view.aspx"_s));
    EXPECT_FALSE(ServicesListFromPage(65, u"https://ihelper.test/account-status.aspx"_s));
    EXPECT_TRUE(ServicesListFromPage(78, u"https://b.test/VIPLoadPrepaidCtnServiceManagementAction.do"_s));
    EXPECT_FALSE(ServicesListFromPage(78, u"https://b.test/product-view.aspx"_s));
    EXPECT_FALSE(ServicesListFromPage(36, u"https://b.test/product-view.aspx"_s));
}

// --- stored pages -------------------------------------------------------------------------------------

TEST(IssaFlowPages, ParseAndStoredText) {
    // plain-text kinds read the browser's tree view of the XML reply
    EXPECT_EQ(ParseTextFor(36, u"<html>tree</html>"_s, u"- <a>\r\n  <b>1 & 2</b>"_s), u"<a>\r\n<b>1 &amp; 2</b>"_s);
    // Kind 26 parses the page's own HTML, and the second text is ignored.
    EXPECT_EQ(ParseTextFor(26, u"<html>page</html>"_s, u"second"_s), u"<html>page</html>"_s);
    // Kind 35 keeps the reply HTML-escaped inside a "<pre>" block framed by CRLF, so the stored
    // page shows the text rather than rendering it.
    EXPECT_EQ(LoadedPageText(35, u"<a>&</a>"_s, false, QString(), QString()), u"<pre>\r\n&lt;a&gt;&amp;&lt;/a&gt;\r\n</pre>"_s);
    // With the flag false, the address and cookies passed in are not appended.
    EXPECT_EQ(LoadedPageText(26, u"<a>"_s, false, u"u"_s, u"c"_s), u"<a>"_s);
    // With the flag true, the address and then the cookies follow as HTML comments, each after a
    // blank line.
    EXPECT_EQ(LoadedPageText(26, u"<a>"_s, true, u"http://x/"_s, u"s=1"_s),
              u"<a>\r\n\r\n<!-- URL: http://x/ -->\r\n\r\n<!-- Cookies: s=1 -->"_s);
    // Kinds 20 and 59 are never stored, and an empty text is not stored for any kind. Kind 0 with
    // text is stored.
    EXPECT_FALSE(StoresLoadedPage(20, u"x"_s));
    EXPECT_FALSE(StoresLoadedPage(59, u"x"_s));
    EXPECT_FALSE(StoresLoadedPage(26, QString()));
    EXPECT_TRUE(StoresLoadedPage(0, u"x"_s));
    // The message names the page limit of 15.
    EXPECT_EQ(TooManyPagesText(),
              u"Загружено слишком много страниц (>15). Возможно, Интернет-сервис некорректно работает!"_s);
}

// --- error pages --------------------------------------------------------------------------------------

TEST(IssaFlowErrors, MessagesAndStatuses) {
    // Each row holds an error kind, the message it must set and the status byte it must set.
    struct Case {
        int Kind;
        const char16_t *Message;
        quint8 Status;
    };
    // Kind 88 takes the operator's message passed to ApplyErrorKind, which is why its expected
    // text equals that argument. Status 3 goes to the authentication, operator-message,
    // wrong-password and blocked kinds, and 2 to the rest.
    const Case cases[] = {
        {84, u"Internal Server Error", 2},
        {85, u"система временно недоступна", 2},
        {86, u"Неопознанная ошибка. Просмотрите загруженные страницы.", 2},
        {87, u"Ошибка аутентификации", 3},
        {88, u"Сообщение оператора", 3},
        {89, u"Время сеанса истекло", 2},
        {90, u"Время сеанса истекло", 2},
        {91, u"Ошибка в XML ответе.", 2},
        {92, u"Пароль неверен!", 3},
        {93, u"Пользователь заблокирован!", 3},
    };
    for (const Case &c : cases) {
        TIssa r;
        // The balance and query time are preset so the loop can check that an error page leaves
        // the previous figures untouched.
        r.Balance = Money::FromUnits(5);
        r.LastQueryTime = 45000;
        r.Status = StatusRunning;
        ASSERT_TRUE(ApplyErrorKind(c.Kind, u"Сообщение оператора"_s, r)) << c.Kind;
        EXPECT_EQ(r.ErrorMsg, QString::fromUtf16(c.Message)) << c.Kind;
        EXPECT_EQ(r.Status, c.Status) << c.Kind;
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Balance, Money::FromUnits(5));
        EXPECT_EQ(r.LastQueryTime, 45000);
    }
    // Kinds just outside 84–93, and ordinary page kinds, are not error kinds. ApplyErrorKind
    // returns false and leaves ErrorMsg empty.
    for (int k : {0, 26, 65, 83, 94}) {
        TIssa r;
        EXPECT_FALSE(ApplyErrorKind(k, u"x"_s, r)) << k;
        EXPECT_TRUE(r.ErrorMsg.isEmpty());
    }
}

// --- form plans ------------------------------------------------------------------------------------------

TFormStep SetV(const QString &e, const QString &v) {
    // A value step: Do keeps its default action, and only the element and value are filled.
    TFormStep s;
    s.Element = e;
    s.Value = v;
    return s;
}
// An action step on one element, with no value.
TFormStep Do(TFormStep::Action a, const QString &e) {
    TFormStep s;
    s.Do = a;
    s.Element = e;
    return s;
}

TEST(IssaFlowForms, SubmitIssaBranches) {
    // The password holds "&" to show that form plans carry values raw; escaping belongs to the
    // browser's form submission.
    const QString login = u"9161234567"_s, pw = u"p&ss"_s;
    // the entry's own field names, then the password field's form is submitted
    EXPECT_EQ(PlanSubmitIssa(u"mobnum"_s, u"Password"_s, u"<input name=mobnum>"_s, login, pw),
              (TFormPlan{SetV(u"mobnum"_s, login), SetV(u"Password"_s, pw), Do(TFormStep::SubmitFormOf, u"Password"_s)}));
    // the assistant's three page layouts
    EXPECT_EQ(PlanSubmitIssa(u"phoneNumberEdit"_s, u"passwordEdit"_s, u"x ctl00$placer$phoneNumberEdit y"_s, login, pw),
              (TFormPlan{SetV(u"ctl00$placer$phoneNumberEdit"_s, login), SetV(u"ctl00$placer$passwordEdit"_s, pw),
                         Do(TFormStep::Click, u"ctl00$placer$btnEnter"_s)}));
    // When the page contains cbAgreement, ticking it comes first. The password field name follows
    // the layout's prefix ("tbPassword"), not the entry's "passwordEdit".
    EXPECT_EQ(PlanSubmitIssa(u"phoneNumberEdit"_s, u"passwordEdit"_s,
                             u"ctl00$phContent$tbPhoneNumber ctl00$phContent$cbAgreement"_s, login, pw),
              (TFormPlan{Do(TFormStep::SetChecked, u"ctl00$phContent$cbAgreement"_s),
                         SetV(u"ctl00$phContent$tbPhoneNumber"_s, login), SetV(u"ctl00$phContent$tbPassword"_s, pw),
                         Do(TFormStep::Click, u"ctl00$phContent$btnEnter"_s)}));
    // Without cbAgreement in the page the same layout starts with the phone field, so no checkbox
    // step is added.
    EXPECT_EQ(PlanSubmitIssa(u"phoneNumberEdit"_s, u"passwordEdit"_s, u"ctl00$phContent$tbPhoneNumber"_s, login, pw)
                  .first()
                  .Element,
              u"ctl00$phContent$tbPhoneNumber"_s);
    EXPECT_EQ(PlanSubmitIssa(u"phoneNumberEdit"_s, u"passwordEdit"_s, u"ctl00$MainContent$tbPhoneNumber"_s, login, pw),
              (TFormPlan{SetV(u"ctl00$MainContent$tbPhoneNumber"_s, login), SetV(u"ctl00$MainContent$tbPassword"_s, pw),
                         Do(TFormStep::Click, u"ctl00$MainContent$btnEnter"_s)}));
    // a plain assistant form: the first existing of four buttons
    const TFormPlan plain = PlanSubmitIssa(u"phoneNumberEdit"_s, u"passwordEdit"_s, u"<input>"_s, login, pw);
    // A plain form gives three steps: phone, password, then a click on whichever candidate button
    // exists.
    ASSERT_EQ(plain.size(), 3);
    EXPECT_EQ(plain[0], SetV(u"phoneNumberEdit"_s, login));
    EXPECT_EQ(plain[2].Do, TFormStep::ClickFirstExisting);
    // The order matters: the first of these found on the page is clicked.
    EXPECT_EQ(plain[2].Candidates,
              (QStringList{u"newLoginLinkButton"_s, u"loginLinkButton"_s, u"loginButton"_s, u"btnEnter"_s}));
    // the layout searches are exact-case
    EXPECT_EQ(PlanSubmitIssa(u"phoneNumberEdit"_s, u"passwordEdit"_s, u"CTL00$PLACER$PHONENUMBEREDIT"_s, login, pw)[0],
              SetV(u"phoneNumberEdit"_s, login));
}

TEST(IssaFlowForms, OtherSignInForms) {
    // SMARToffice uses the entry's field names and always clicks btnRegister.
    EXPECT_EQ(PlanSubmitSMARTofficeLoginForm(u"user"_s, u"pass"_s, u"123"_s, u"pw"_s),
              (TFormPlan{SetV(u"user"_s, u"123"_s), SetV(u"pass"_s, u"pw"_s), Do(TFormStep::Click, u"btnRegister"_s)}));
    // The login is split after three characters: "347" into prefix and "1234567" into login. The
    // password field name comes from the argument.
    EXPECT_EQ(PlanSubmitBashLoginForm(u"pswd"_s, u"3471234567"_s, u"pw"_s),
              (TFormPlan{SetV(u"prefix"_s, u"347"_s), SetV(u"login"_s, u"1234567"_s), SetV(u"pswd"_s, u"pw"_s),
                         Do(TFormStep::SubmitFormOf, u"pswd"_s)}));
    // Beeline uses the same 3+7 split into fixed "_ctl0:" fields, then pauses 100 ms before
    // clicking the logon image.
    const TFormPlan bee = PlanBeelineSubmitForm(u"9031234567"_s, u"pw"_s);
    ASSERT_EQ(bee.size(), 5);
    EXPECT_EQ(bee[0], SetV(u"_ctl0:ddCode"_s, u"903"_s));
    EXPECT_EQ(bee[1], SetV(u"_ctl0:tbLogin"_s, u"1234567"_s));
    EXPECT_EQ(bee[2], SetV(u"_ctl0:tbPassword"_s, u"pw"_s));
    EXPECT_EQ(bee[3].Do, TFormStep::WaitMs);
    EXPECT_EQ(bee[3].Ms, 100);
    EXPECT_EQ(bee[4], Do(TFormStep::Click, u"_ctl0:ibLogon"_s));
    // short logins give what there is
    EXPECT_EQ(PlanSubmitBashLoginForm(u"p"_s, u"34"_s, u"pw"_s)[1], SetV(u"login"_s, QString()));
    // The Light form gets the login as typed, suffix " #01" included, and the plan has no submit
    // step.
    EXPECT_EQ(PlanLightInput(u"79261234567 #01"_s, u"pw"_s),
              (TFormPlan{SetV(u"user_input_1"_s, u"79261234567 #01"_s), SetV(u"user_input_2"_s, u"pw"_s)}));
}

// --- next steps -----------------------------------------------------------------------------------------------

TEST(IssaFlowSteps, AddressesAndStatements) {
    // The query is dropped and only the last path segment is replaced.
    EXPECT_EQ(WelcomeNextAddress(u"https://ihelper.test/SelfCare/Welcome.aspx?x=1"_s),
              u"https://ihelper.test/SelfCare/account-status.aspx"_s);
    EXPECT_EQ(AccountStatusNextAddress(u"https://ihelper.test/sc/account-status.aspx"_s, false),
              u"https://ihelper.test/sc/product-view.aspx"_s);
    // The page-name match ignores case: "ACCOUNT-STATUS.aspx" is still replaced. true selects
    // product-2-view.
    EXPECT_EQ(AccountStatusNextAddress(u"https://ihelper.test/sc/ACCOUNT-STATUS.aspx"_s, true),
              u"https://ihelper.test/sc/product-2-view.aspx"_s);
    // A loopback address is rechecked every 500 ms, any other every 10000 ms.
    EXPECT_EQ(RecheckIntervalMs(u"http://127.0.0.1:4000/wait"_s), 500);
    EXPECT_EQ(RecheckIntervalMs(u"https://issa.test/wait"_s), 10000);
    // The recheck number is appended as "?r=<n>".
    EXPECT_EQ(RecheckAddress(u"https://b.test/main.aspx"_s, 42), u"https://b.test/main.aspx?r=42"_s);
    EXPECT_EQ(BeelineExitAddress(u"https://b.test/main.aspx"_s), u"https://b.test/main.aspx?part=exit"_s);
    // Scheme, host and port 8443 are kept, while the path and query "?x" are replaced by the
    // kind's fixed page.
    EXPECT_EQ(BeelineNextAddress(77, u"https://uslugi.test:8443/a/b.do?x"_s),
              u"https://uslugi.test:8443/vip/prepaid/refreshedPrepaidBalance.jsp"_s);
    EXPECT_EQ(BeelineNextAddress(79, u"https://u.test/x"_s), u"https://u.test/VIPLoadPrepaidCtnFinancialInfoAction.do"_s);
    EXPECT_EQ(BeelineNextAddress(80, u"https://u.test/x"_s),
              u"https://u.test/VIPLoadPrepaidCtnServiceManagementAction.do"_s);
    // Kinds without a next Beeline page give an empty address.
    EXPECT_TRUE(BeelineNextAddress(26, u"https://u.test/x"_s).isEmpty());
    // The password goes into a JavaScript string literal, so '"' and '\' are each preceded by a
    // backslash.
    EXPECT_EQ(BeelineCorporateLoginStatements(u"903"_s, u"a\"b\\c"_s),
              (QStringList{u"document.all.userName.value=\"903\""_s, u"document.all.password.value=\"a\\\"b\\\\c\""_s,
                           u"submitForm(\"null\", \"null\", \"EcareLoginForm\", \"false\")"_s}));
    // The second filter statement carries the login followed by a space inside the filter string.
    EXPECT_EQ(BeelineCorporateFilterStatements(u"903"_s)[1],
              u"CCUtility.crtCtrla(\"null\", \"subscriberListExt=CellClick=viewLinkStr=903 \", \"VIPSubscriberFilterForm\")"_s);
    EXPECT_EQ(LightStepStatement(16), u"javascript:void(jumpTo(\"_root/BAL\"))"_s);
    EXPECT_EQ(LightStepStatement(18), u"jumpTo(\"_exit\")"_s);
    // Step 15 has no statement; only the steps tested here, 16 and 18, have one.
    EXPECT_TRUE(LightStepStatement(15).isEmpty());
}

TEST(IssaFlowSteps, MtsAssistant) {
    // Kind 65 counts as still loading while the billing-status element holds "Загрузка".
    EXPECT_TRUE(MtsAssistantStillLoading(65, u"<a id=ctl00_placer_btnBillingStatus>Загрузка</a>"_s));
    EXPECT_FALSE(MtsAssistantStillLoading(65, u"<a id=ctl00_placer_btnBillingStatus>Баланс: 5</a>"_s));
    // For other kinds the assistant is never reported as loading.
    EXPECT_FALSE(MtsAssistantStillLoading(26, u"<a id=ctl00_placer_btnBillingStatus></a>"_s));
    EXPECT_TRUE(MtsAssistantBalanceShown(u"Кредитный баланс"_s));
    // Only the phrase "Кредитный баланс" counts; a bare lower-case "баланс" does not.
    EXPECT_FALSE(MtsAssistantBalanceShown(u"баланс"_s));
    EXPECT_TRUE(IsMtsBelarusAccountPage(u"https://ihelper.mts.by/account-status.aspx"_s));
    // The check is on the exact address: a query string or a different domain fails it.
    EXPECT_FALSE(IsMtsBelarusAccountPage(u"https://ihelper.mts.by/account-status.aspx?x=1"_s));
    EXPECT_FALSE(IsMtsBelarusAccountPage(u"https://ihelper.mts.ru/account-status.aspx"_s));
    EXPECT_EQ(MtsBelarusTariffsAddress(u"https://ihelper.mts.by/account-status.aspx"_s),
              u"https://ihelper.mts.by/tariffs-and-services.aspx"_s);
    // Only the message's opening is checked.
    EXPECT_TRUE(MtsScriptsOffText().startsWith(u"В настройках браузера Internet Explorer выключена поддержка JavaScript"_s));
    EXPECT_EQ(MtsAssistantUnavailableText(),
              u"Интернет помощник недоступен!\r\nВозможно, в браузере Internet Explorer выключена\r\nподдержка JavaScript (Активные сценарии)!"_s);
}

}  // namespace
