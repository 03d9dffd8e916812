#include "MtsRequests.h"
#include "Errors.h"
#include "Globals.h"
#include "IssaFlow.h"
#include "OperatorAddresses.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "common.h"
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantMap>

using namespace Qt::StringLiterals;

// --- addresses -----------------------------------------------------------------------------

QString MtsSignOutAddress() { return OperatorSiteUrl(u"MtsSso"_s, u"amserver/UI/Logout?ForceAuth=true"_s); }

QString MtsGadgetAddress() {
    const QString gadget = OperatorSiteUrl(u"MtsSso"_s, u"gadgets/mts-my-account.xml"_s);
    return OperatorSiteUrl(u"MtsSso"_s, u"gadgets/ifr?url="_s) + QString::fromLatin1(QUrl::toPercentEncoding(gadget));
}

QString MtsHeaderAddress() { return OperatorSiteUrl(u"MtsSso"_s, u"profile/header"_s); }

QString MtsCabinetRoot() { return OperatorSiteRoot(u"MtsLk"_s); }

QString MtsTrafficAddress() { return OperatorSiteUrl(u"MtsLk"_s, u"api/myInternet/trafficAvailable"_s); }

QString FindMtsAssistantAddress(const QString &pagesText) {
    // The assistant's host, and its regional hosts: more labels may stand after its first one
    // ("ihelper.mts.ru", "ihelper.nw.mts.ru").
    const QString host = OperatorSiteHost(u"MtsAssistant"_s);
    const qsizetype dot = host.indexOf(u'.');
    const QString first = dot < 0 ? host : host.left(dot);
    const QString rest = dot < 0 ? QString() : host.mid(dot);
    const QRegularExpression re(u"https?://"_s + QRegularExpression::escape(first) + u"[\\w.-]*?"_s +
                                    QRegularExpression::escape(rest) + u"/selfcare/"_s,
                                QRegularExpression::CaseInsensitiveOption);
    QHash<QString, int> count;
    QStringList order;
    auto it = re.globalMatch(pagesText);
    while (it.hasNext()) {
        const QString m = it.next().captured(0);
        if (m.size() >= 50) continue;
        if (!count.contains(m)) order << m;
        ++count[m];
    }
    QString best;
    int most = 0;
    for (const QString &m : order) {
        if (count.value(m) > most) {
            most = count.value(m);
            best = m;
        }
    }
    return best;
}

// --- the routines ---------------------------------------------------------------------------

namespace {

bool Stopped(TRequestSession &s) {
    return RunFlags().StopRequest || RunFlags().Terminating || !s.TimeOutTimer.isActive();
}

// "Store the page": into the phone's page list.
void Store(TRequestSession &s, const QString &text) { TRequestSession::AddLoadedPage(IssaArray(s.CurrentPhone).Pages, text); }

// Loads a page (with the no-cache parameter) and waits until it has been recorded.
void LoadAndWait(TRequestSession &s, const QString &address) {
    s.DocumentDone = false;
    s.NavigateNoCache(address, true);
    s.WaitForDocument();
}

// The outer HTML of the document element (the engine's serialization).
QString OuterHtml(TRequestSession &s) { return s.Browser().OuterHtml(); }

// The MTS sign-out: the page is asked for and not waited for; the engine classifies again.
void MtsSignOut(TRequestSession &s) {
    s.AddLogLine(u"Выходим из ЛК МТС"_s);
    try {
        s.NavigateNoCache(MtsSignOutAddress(), true);
    } catch (...) {
        s.ClassifyDocuments = true;
        throw;
    }
    s.ClassifyDocuments = true;
    s.SetScriptsEnabled(true);
}

// The sign-out on a path that already failed: its own failure does not hide the first one.
void SignOutAfterFailure(TRequestSession &s) {
    try {
        MtsSignOut(s);
    } catch (...) {
        s.ClassifyDocuments = true;
        Log(u"Выход из ЛК МТС не удался: "_s + ExceptionMessage(std::current_exception()), true);
    }
}

// The collected pages go to the document processing under the routine's tag. The current
// page is the one the routine read last, not the sign-out page that may have come meanwhile.
void HandOver(TRequestSession &s, const QString &tag, const QString &lastPageUrl) {
    s.PageUrl = lastPageUrl;
    s.ProcessReceiveDocument(QString(), QString(), QString(), tag);
}

// A text read by the page's own session (its cookies go with it): a blocking read of an
// address of the current site. False when the read failed.
bool DownloadWithPageSession(TRequestSession &s, const QString &address, QString &text) {
    const QString script =
        u"(function () { try { var x = new XMLHttpRequest(); x.open('GET', %1, false); x.send(null);"
        u" return (x.status >= 200 && x.status < 300) ? {ok: true, text: x.responseText}"
        u" : {ok: false, text: 'HTTP ' + x.status}; } catch (e) { return {ok: false, text: String(e)}; } })()"_s
            .arg(JsLiteral(address));
    const QVariantMap answer = s.Browser().EvalHelper(script).toMap();
    text = answer.value(u"text"_s).toString();
    return answer.value(u"ok"_s).toBool();
}

// Steps 3 and 4 of the cabinet request: the gadget and the header page. False when stopped
// or timed out after the gadget.
bool MtsCabinetPages(TRequestSession &s) {
    s.AddLogLine(u"Загружаем страницу гаджета с балансом и другой информацией"_s);
    LoadAndWait(s, MtsGadgetAddress());
    if (s.DocumentDone) Store(s, s.PageSource);
    if (Stopped(s)) return false;
    s.AddLogLine(u"Загружаем HEADER с балансом и другой информацией"_s);
    LoadAndWait(s, MtsHeaderAddress());
    if (s.DocumentDone) Store(s, s.PageSource);
    return true;
}

}  // namespace

bool MtsLkAuthorize(TRequestSession &s) {
    return Guarded(u"TfrmWB.MtsLkAuthorize"_s, [&] {
        s.AddLogLine(u"Авторизируемся в МТС: Личный кабинет"_s);
        s.SetScriptsEnabled(true);
        s.ClassifyDocuments = false;
        s.AddLogLine(u"Загружаем страницу авторизации"_s);
        LoadAndWait(s, MtsSignOutAddress());
        s.EngineWait(500);
        if (Stopped(s)) return false;
        s.PageSource = OuterHtml(s);
        Store(s, s.PageSource);
        s.AddLogLine(u"Вводим логин и пароль"_s);
        if (!s.PageSource.contains(u"IDToken1"_s)) {
            s.FinishWithError(QString(), u"Сервис недоступен"_s);
            s.AddLogLine(u"Сервис недоступен. Выходим"_s);
            return false;
        }
        s.EngineWait(100);
        // The values go onto the elements themselves, so the password reaches the site as
        // typed (no script text is built from it).
        TWebBrowser &b = s.Browser();
        b.SetElementValue(TElementRef::InForm(u"Login"_s, u"IDToken1"_s), CleanLogin(s.CurrentEntry.Login));
        b.SetElementValue(TElementRef::InForm(u"Login"_s, u"IDToken2"_s), s.CurrentEntry.Password);
        s.DocumentDone = false;
        b.SubmitForm(TElementRef::Form(u"Login"_s));
        s.WaitForDocument();
        s.EngineWait(1000);
        s.AddLogLine(u"Переходим на реальную первую страницу ЛК МТС"_s);
        LoadAndWait(s, MtsCabinetRoot());
        s.EngineWait(3000);
        if (Stopped(s)) return false;
        s.AddLogLine(u"Пытаемся забрать содержимое полученной страницы"_s);
        bool read = false;
        try {
            s.PageSource = OuterHtml(s);
            read = true;
        } catch (...) {
            Log(u"Не получилось: "_s + ExceptionMessage(std::current_exception()), true);
            s.AddLogLine(u"Пытаемся еще раз забрать содержимое страницы через пару секунд"_s);
            s.EngineWait(2000);
            try {
                s.PageSource = OuterHtml(s);
                read = true;
            } catch (...) {
                s.AddLogLine(u"Снова не получилось: "_s + ExceptionMessage(std::current_exception()));
            }
        }
        if (read) Store(s, s.PageSource);
        else s.AddLogLine(u"Информацию со страницы не удалось получить. Пропускаем ее (при этом теряем часть информации)"_s);
        if (s.PageSource.contains(u"Мы заметили подозрительную активность"_s)) {
            s.AddLogLine(u"Обнаружена капча. Выходим."_s);
            s.FinishWithError(QString(), u"Сервер МТС просит ввести капчу. Автоматически это сделать невозможно!"_s);
            return false;
        }
        s.AddLogLine(u"Загружаем JSON-информацию о доступном Интернет-трафике"_s);
        QString traffic;
        bool downloaded = false;
        try {
            downloaded = DownloadWithPageSession(s, MtsTrafficAddress(), traffic);
        } catch (...) {
            traffic = ExceptionMessage(std::current_exception());
        }
        if (downloaded) Store(s, traffic);
        else s.AddLogLine(u"Не удалось загрузить "_s + MtsTrafficAddress() + u": "_s + traffic);
        if (Stopped(s)) return false;
        s.AddLogLine(u"Закончили авторизацию в ЛК"_s);
        return true;
    });
}

void RequestMtsLK(TRequestSession &s) {
    Guarded(u"TfrmWB.RequestMtsLK"_s, [&] {
        s.AddLogLine(u"Начинаем запрос по МТС: Личный кабинет"_s);
        s.SetScriptsEnabled(false);
        s.ClassifyDocuments = false;
        try {
            if (MtsLkAuthorize(s) && MtsCabinetPages(s)) {
                const QString lastPage = s.PageUrl;
                MtsSignOut(s);
                if (Stopped(s)) return;
                s.AddLogLine(u"Закончили запрос. Уходим на парсинг"_s);
                HandOver(s, u"MtsLK"_s, lastPage);
                return;
            }
            MtsSignOut(s);
        } catch (...) {
            SignOutAfterFailure(s);
            throw;
        }
    });
}

void RequestMtsIP(TRequestSession &s, bool fullMode) {
    Guarded(u"TfrmWB.RequestMtsIP"_s, [&] {
        s.SetScriptsEnabled(true);
        s.ClassifyDocuments = false;
        auto signOutAndHandOver = [&] {
            const QString lastPage = s.PageUrl;
            MtsSignOut(s);
            if (Stopped(s) || s.RequestDone) return;
            HandOver(s, u"MtsIP"_s, lastPage);
        };
        try {
            if (fullMode && !MtsLkAuthorize(s)) {
                MtsSignOut(s);
                return;
            }
            if (Stopped(s) || s.RequestDone) {
                MtsSignOut(s);
                return;
            }
            if (Setup().Checked(TSetting::cbMTSGetBalanceFromFirstPage)) {
                signOutAndHandOver();
                return;
            }
            s.AddLogLine(u"Определяем реальный адрес Интернет-помощника"_s);
            const QString address = FindMtsAssistantAddress(IssaArray(s.CurrentPhone).Pages.join(u"\r\n"_s));
            if (address.isEmpty()) {
                s.AddLogLine(u"Адрес ИП не найден. Выходим."_s);
                signOutAndHandOver();
                return;
            }
            s.AddLogLine(u"Адрес ИП: "_s + address);
            s.AddLogLine(u"Переходим на \"Состояние счета\""_s);
            // appended as it is after the address's own "/"
            LoadAndWait(s, address + u"/account-status.aspx"_s);
            if (Stopped(s)) {
                MtsSignOut(s);
                return;
            }
            Store(s, OuterHtml(s));
            if (ServicesListDue(s.CurrentEntry.Login)) {
                s.AddLogLine(u"Переходим на \"Подключенные услуги\""_s);
                LoadAndWait(s, address + u"/product-2-view.aspx"_s);
                if (Stopped(s)) {
                    MtsSignOut(s);
                    return;
                }
                Store(s, OuterHtml(s));
            }
            signOutAndHandOver();
        } catch (...) {
            SignOutAfterFailure(s);
            throw;
        }
    });
}

void RequestMtsLkAndIp(TRequestSession &s) {
    Guarded(u"TfrmWB.RequestMtsLkAndIp"_s, [&] {
        s.AddLogLine(u"Начинаем запрос по МТС: Личный кабинет и Интернет-помощник"_s);
        try {
            // Going on after a refusal (captcha, service unavailable) would read pages that are
            // not the account's and lose the refusal's message.
            const bool open = MtsLkAuthorize(s);
            if (!open && s.RequestDone) {
                MtsSignOut(s);
                return;
            }
            MtsCabinetPages(s);
        } catch (...) {
            SignOutAfterFailure(s);
            throw;
        }
        s.ClassifyDocuments = true;
        s.AddLogLine(u"Закончили запрос. Уходим в Интернет-помощник"_s);
        RequestMtsIP(s, false);
    });
}
