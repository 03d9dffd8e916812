/*
 * Prepares everything needed to sign in to an operator's site: the phone's display label, the
 * remembered passwords and per-login scripts kept in an ini store, and the sign-in script.
 * ChooseSiteScript picks the script, SplitSiteScript cuts it into statements, and PrepareSiteStep
 * turns each into code to run or a wait. RecipeVariants gives fixed fill-in alternatives for a
 * recipe. GuardedPageScript wraps a statement so the page reports whether it failed. Each store
 * call opens the ini file afresh, so nothing is cached between calls.
 */
#include "GoToIssa.h"
#include "Errors.h"
#include "Globals.h"
#include "IniFile.h"
#include "Passw.h"
#include "common.h"
#include <QDir>
#include <QJsonDocument>
#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

QString GoToIssaPhoneLabel(const QString &login, const QString &alias) {
    static const QRegularExpression tenDigits(u"^[0-9]{10}$"_s);
    QString label = login;
    if (tenDigits.match(login).hasMatch())
        label = u'(' + login.mid(0, 3) + u") "_s + login.mid(3, 3) + u'-' + login.mid(6, 4);
    if (!alias.isEmpty()) label += u" ("_s + alias + u')';
    return label;
}

TGoToIssaStore::TGoToIssaStore(const QString &path) : m_path(path) {}

QString TGoToIssaStore::DefaultPath() { return QDir(WorkDir()).filePath(u"GoToIssa.ini"_s); }

QString TGoToIssaStore::RememberedPassword(const QString &login) const {
    const TIniFile ini(m_path);
    const QString scramble = ini.ReadString(u"Phones"_s, login, QString());
    if (scramble.isEmpty()) return {};
    return DecodePassOrEmpty(scramble, u"GoToIssa.ini"_s);
}

void TGoToIssaStore::SetRememberedPassword(const QString &login, const QString &password, bool remember) {
    Guarded(u"TfrmGoToIssa.bnEnterClick"_s, [&] {
        TIniFile ini(m_path);
        // The file is marked as holding secrets before the write. UpdateFile then writes the
        // change at once rather than leaving it pending.
        ini.SetHoldsSecrets(true);
        if (remember) ini.WriteString(u"Phones"_s, login, EncodePass(password));
        else ini.DeleteKey(u"Phones"_s, login);
        ini.UpdateFile();
    });
}

QString TGoToIssaStore::Script(const QString &login) const {
    return TIniFile(m_path).ReadString(u"Scripts"_s, login, QString());
}

QString ChooseSiteScript(const QString &storeScript, const QString &entryScript) {
    // Only an empty store script falls back, so a login's own script overrides the entry's script
    // entirely.
    return storeScript.isEmpty() ? entryScript : storeScript;
}

QStringList SplitSiteScript(const QString &script) {
    // The lazy match stops at the first ";" and DotMatchesEverything lets a statement span lines.
    // The appended ";" closes a trailing statement, so "a;b" gives "a;" and "b;".
    static const QRegularExpression re(u".*?;"_s, QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    auto it = re.globalMatch(script + u';');
    while (it.hasNext()) {
        const QString s = it.next().captured(0);
        if (!s.isEmpty()) out << s;
    }
    return out;
}

TSiteStep PrepareSiteStep(const QString &statement, const QString &login, const QString &password) {
    static const QRegularExpression wait(u"waitbrowser.*?\\((\\d+)\\)"_s);
    static const QRegularExpression sleep(u"sleep.*?\\((\\d+)\\)"_s);
    TSiteStep step;
    step.Written = statement.trimmed();
    QString code = step.Written;
    code.replace(u"<%LOGIN%>"_s, login);
    // The login goes in raw, while the password is escaped for a script string.
    code.replace(u"<%PASSWORD%>"_s, EscapeJs(password));
    // Matching on lower-cased code makes "WaitBrowser(3000)" a 3000 ms WaitBrowser step. The
    // patterns are not anchored, so a statement containing one anywhere becomes a wait and its
    // code is not kept.
    const QString lower = code.toLower();
    if (const auto m = wait.match(lower); m.hasMatch()) {
        step.What = TSiteStep::WaitBrowser;
        step.Milliseconds = m.captured(1).toInt();
    } else if (const auto s = sleep.match(lower); s.hasMatch()) {
        step.What = TSiteStep::Sleep;
        step.Milliseconds = s.captured(1).toInt();
    } else {
        step.Code = code;
    }
    return step;
}

QList<QStringList> RecipeVariants(const TGoToIssaRec &recipe, const QString &login, const QString &password) {
    const QString pw = EscapeJs(password);
    auto set = [](const QString &field, const QString &value) {
        // This produces, for example, document.all.F.value="login". The value is put in as given,
        // so the password passed here is the escaped pw.
        return u"document.all."_s + field + u".value=\""_s + value + u'"';
    };
    // The existence test keeps pages without the agreement box from raising an error in this
    // statement.
    const QString agreement = u"if (document.all.ctl00$phContent$cbAgreement) document.all.ctl00$phContent$cbAgreement.checked=true"_s;
    // The recipe's own fields and script come first, then three fixed page layouts tried in turn.
    return {
        {set(recipe.LoginField, login), set(recipe.PasswordField, pw), recipe.Script},
        {set(u"ctl00$placer$phoneNumberEdit"_s, login), set(u"ctl00$placer$passwordEdit"_s, pw),
         u"document.all.ctl00$placer$btnEnter.click()"_s},
        {set(u"ctl00$phContent$tbPhoneNumber"_s, login), set(u"ctl00$phContent$tbPassword"_s, pw), agreement,
         u"document.all.ctl00$phContent$btnEnter.click()"_s},
        {set(u"ctl00$MainContent$tbPhoneNumber"_s, login), set(u"ctl00$MainContent$tbPassword"_s, pw), agreement,
         u"document.all.ctl00$MainContent$btnEnter.click()"_s},
    };
}

QString GuardedPageScript(const QString &statement) {
    // The statement travels as a JSON string, so nothing in it can end the wrapper early.
    const QByteArray quoted = QJsonDocument(QJsonArray{statement}).toJson(QJsonDocument::Compact);
    // The JSON array "[\"…\"]" is stripped of its brackets, leaving one quoted string literal with
    // everything inside escaped.
    const QString arg = QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    // Indirect eval (0,eval) runs the code in the page's global scope. The wrapper returns '' on
    // success and 'Error: ' plus the message on an exception.
    return u"(function(){try{(0,eval)("_s + arg + u");return '';}catch(e){return 'Error: '+((e&&e.message)||String(e)||'?');}})()"_s;
}
