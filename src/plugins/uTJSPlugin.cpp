/*
 * Runs a plugin, a JavaScript text read from a Windows-1251 file, against the working browser and
 * turns what it reports into a TIssa record and an HTML report. LoadPluginFile splits the file at
 * its first blank line into header fields and Body, and PluginFileText writes them back in the
 * same shape. RunScript binds the browser's navigation signals to the run's state, prepares or
 * reuses a TScriptHost and runs Body. It then has the script hand each response field to
 * AddResponse and converts them in CollectResponses. HostCall serves the script's external,
 * document, XML HTTP and alert calls on the program's thread.
 */
#include "uTJSPlugin.h"
#include "BalanceParser_Common.h"
#include "BrowserCookieJar.h"
#include "Errors.h"
#include "Globals.h"
#include "ParserContract.h"
#include "PhoneRecords.h"
#include "PageHelpers.h"
#include "ScriptBridge.h"
#include "ScriptHost.h"
#include "TLogger.h"
#include "TWebBrowser.h"
#include "Win1251.h"
#include "common.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEnginePage>

using namespace Qt::StringLiterals;

// One hook set for the whole program, built on first use. Any hook may be empty, and each caller
// here checks it before calling.
TPluginHooks &PluginHooks() {
    static TPluginHooks hooks;
    return hooks;
}

QImage IssaPluginIcon() {
    // A small puzzle piece: the picture of every plugin without one of its own.
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 255, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 70, 140), 1));
    p.setBrush(QColor(60, 140, 220));
    // A 9×9 square body; the two circles below add knobs on its top and right edges.
    p.drawRect(2, 5, 9, 9);
    p.drawEllipse(QPointF(6.5, 4), 2.2, 2.2);
    p.drawEllipse(QPointF(12, 9.5), 2.2, 2.2);
    p.end();
    return img;
}

// Blocks frame downloads of the working browser while a plugin has switched them off.
class TFrameGuard : public QWebEngineUrlRequestInterceptor {
public:
    // Keeps a pointer to the plugin's m_framesEnabled and reads it anew for every request, so
    // EnableFrames takes effect without reinstalling the guard.
    explicit TFrameGuard(bool *enabled, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), m_enabled(enabled) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        // Only sub-frame documents are blocked; the main page and every other resource still load
        // with frames off.
        if (!*m_enabled && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame) info.block(true);
    }

private:
    bool *m_enabled;
};

TJSPlugin::TJSPlugin(QObject *parent) : QObject(parent) { Icon = IssaPluginIcon(); }

TJSPlugin::~TJSPlugin() = default;

// --- the plugin file ------------------------------------------------------------------------

void TJSPlugin::LoadPluginFile(const QString &fileName) {
    // Header fields are re-read on each load. A field missing from the header becomes empty, and
    // the icon falls back to the puzzle piece.
    Guarded(u"TJSPlugin.LoadPluginFile"_s, [&] {
        Icon = IssaPluginIcon();
        QString text;
        if (!ReadCp1251File(fileName, text)) throw VlError(u"Не удалось прочитать файл плагина \"%1\""_s.arg(fileName));
        const QStringList lines = SplitLines(text);
        // The first line that is blank after trimming ends the header. For "// FullName : A", "",
        // "code" the header is the first line and Body is ["code"]. With no blank line at all, the
        // whole file is header and Body is empty.
        int blank = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].trimmed().isEmpty()) {
                blank = i;
                break;
            }
        const QStringList header = blank < 0 ? lines : lines.mid(0, blank);
        Body = blank < 0 ? QStringList() : lines.mid(blank + 1);
        const QString head = header.join(u'\n');
        auto field = [&](const QString &name) {
            // Finds the first header line that starts with // and holds the name before a colon,
            // ignoring case, and returns the rest trimmed. For example, "// Version   : 1.2" gives
            // "1.2". The first colon after the name ends the key.
            const QRegularExpression re(u"^//.*?"_s + name + u".*?:(.*)$"_s,
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
            const QRegularExpressionMatch m = re.match(head);
            return m.hasMatch() ? m.captured(1).trimmed() : QString();
        };
        FullName = field(u"FullName"_s);
        ShortName = field(u"ShortName"_s);
        Version = field(u"Version"_s);
        Author = field(u"Author"_s);
        const QString icon = field(u"Icon"_s);
        QImage picture;
        IconText.clear();
        // An icon text that TextToBitmap cannot read leaves the default icon and an empty
        // IconText.
        if (!icon.isEmpty() && TextToBitmap(icon, picture)) {
            Icon = picture;
            IconText = icon;
        }
        Description.clear();
        const QRegularExpression descr(u"^//.*?Descript.*?:(.*)$"_s,
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        // Every matching line adds one entry in file order, so a description of several lines
        // survives as separate lines.
        for (auto it = descr.globalMatch(head); it.hasNext();) Description << it.next().captured(1).trimmed();
    });
}

// Writes back the icon text as it was read, but only while it still yields the very same pixels as
// Icon, so an untouched file keeps its exact Icon line. An icon changed since loading, or no icon,
// is encoded afresh with BitmapToText.
QString TJSPlugin::IconFieldText() const {
    const QImage icon = Icon.isNull() ? IssaPluginIcon() : Icon;
    QImage read;
    if (!IconText.isEmpty() && TextToBitmap(IconText, read) &&
        read.convertToFormat(QImage::Format_ARGB32) == icon.convertToFormat(QImage::Format_ARGB32))
        return IconText;
    return BitmapToText(icon);
}

// Puts out the header in the field order that LoadPluginFile reads, then one "Descript" line per
// description line, an empty line and Body, all joined with CRLF.
QString TJSPlugin::PluginFileText() const {
    QStringList out;
    // The program has no web page of its own to name here.
    out << u"// Плагин оператора для программы %1"_s.arg(ProgramName())
        << u"//"_s << u"// Инструкция по использованию:"_s
        << u"// 1. зайти в настройки программы %1, перейти на закладку \"Плагины: Операторы\", добавить плагин."_s.arg(
               ProgramName())
        << u"// 2. После этого перейти на закладку \"Телефоны\" и в качестве оператора выбрать оператора с названием, указанным ниже."_s
        << u"//"_s << u"// FullName  : "_s + FullName.trimmed() << u"// ShortName : "_s + ShortName.trimmed()
        << u"// Version   : "_s + Version.trimmed() << u"// Icon      : "_s + IconFieldText()
        << u"// Author    : "_s + Author.trimmed() << u"// Types     : "_s + Author.trimmed();
    // Joining and splitting again turns line breaks inside one description entry into lines of
    // their own, and trims blank space from both ends of the whole.
    const QString description = Description.join(u"\r\n"_s).trimmed();
    if (!description.isEmpty())
        for (const QString &line : SplitLines(description)) out << u"// Descript  : "_s + line.trimmed();
    // LoadPluginFile takes this empty line as the end of the header; every header line above
    // starts with // and so is never blank.
    out << QString();
    out << Body;
    return out.join(u"\r\n"_s);
}

void TJSPlugin::SavePluginFile(const QString &fileName) const {
    Guarded(u"TJSPlugin.SavePluginFile"_s, [&] {
        QString error;
        // A failed write throws inside Guarded, with the file name and the writer's error text.
        if (!WriteCp1251FileAtomic(fileName, PluginFileText(), &error))
            throw VlError(u"Не удалось записать файл плагина \"%1\": %2"_s.arg(fileName, error));
    });
}

// --- a run -------------------------------------------------------------------------------------

bool TJSPlugin::Canceled() const { return (m_canceled && *m_canceled) || RunFlags().Terminating; }

// During a run m_timeOutFlag points either at the caller's flag or at m_ownTimeOutFlag.
bool TJSPlugin::TimedOut() const { return m_timeOutFlag && *m_timeOutFlag; }

// m_timerRan guards the timer check: a timer that was never started is inactive too and must not
// count as run out.
bool TJSPlugin::ShouldInterrupt() const {
    if (Canceled()) return true;
    // The caller's time-out timer has run out (it switches itself off when it fires).
    return m_timerRan && m_timeoutTimer && !m_timeoutTimer->isActive();
}

// Used by the waits of the host calls and by RunScript. The elapsed check ends the step when event
// loops return at once; the single-shot timer ends it when they would otherwise sleep.
void TJSPlugin::WaitStep() {
    // About 10 ms of the program's events (also while the application is quitting, when
    // event loops return at once).
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(10);
    while (t.elapsed() < 10 && wake.isActive()) {
        // Called from inside a queued call (the script's calls are), a nested wait would
        // leave the events posted since then (the browser's own work among them) for later.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

namespace {

// The reverse of Utf8PageToText: the UTF-8 bytes of the text, each shown as the
// Windows-1251 letter of that byte.
QString TextAsUtf8Letters(const QString &text) { return FromCp1251(text.toUtf8()); }

// The prelude passes undefined and null as null, so an argument left out or given as null counts
// as not given and the default applies.
bool ArgGiven(const QVariantList &args, int i) { return i < args.size() && args[i].isValid() && !args[i].isNull(); }

// Checks of the value texts that the responses carry.
bool TextToBoolStrict(const QString &text, bool &out) {
    // Accepts true or false in any case, or an integer, with non-zero meaning true. For example, "
    // 0 " gives false and "TRUE" gives true, while "yes" fails and leaves out unchanged.
    const QString t = text.trimmed();
    if (t.compare(u"true"_s, Qt::CaseInsensitive) == 0) return out = true, true;
    if (t.compare(u"false"_s, Qt::CaseInsensitive) == 0) return out = false, true;
    qint32 n = 0;
    if (TextToInt(t, n)) return out = n != 0, true;
    return false;
}

QString NotANumber(const QString &text, const QString &what) {
    return u"\"%1\" не является %2"_s.arg(text, what);
}

}  // namespace

// Runs on the program's thread for each __vlHost.call. An exception from any branch becomes error
// text, which TScriptBridge throws into the script as an Error, and the returned QVariant is then
// ignored.
QVariant TJSPlugin::HostCall(const QString &name, const QVariantList &args, QString &error) {
    try {
        if (name == u"external"_s) return External(args.value(0).toString(), args.value(1).toList());
        if (name == u"document"_s) return DocumentCall(args, error);
        if (name == u"xmlhttp"_s) return XmlHttpSend(args);
        // Answering false makes the prelude's window.alert fall back to the page's own alert.
        if (name == u"alert"_s) {
            // A test run from the plugin editor shows the script's alert in the message window.
            if (!m_request.debugMode || m_silent || !PluginHooks().ShowMessage) return false;
            PluginHooks().ShowMessage(HtmlEscape(args.value(0).toString()).replace(u'\n', u"<br>"_s), -1, -1, 300, 200);
            return true;
        }
        error = u"Неизвестный вызов "_s + name;
    } catch (...) {
        error = ExceptionMessage(std::current_exception());
    }
    return QVariant();
}

// The names arrive in the spelling of the prelude's list whatever case the script used, so exact
// comparison is enough.
QVariant TJSPlugin::External(const QString &name, const QVariantList &args) {
    TWebBrowser *b = m_browser.data();
    auto needBrowser = [&] {
        if (!b) throw VlError(u"Рабочий браузер недоступен"_s);
        return b;
    };
    if (name == u"ShowMessage"_s) {
        const QString html = args.value(0).toString();
        const int width = ArgGiven(args, 1) ? args[1].toInt() : 300;
        const int height = ArgGiven(args, 2) ? args[2].toInt() : 200;
        // A position is used only when both left and top are given; otherwise -1, -1 is passed for
        // both.
        const int left = ArgGiven(args, 3) && ArgGiven(args, 4) ? args[3].toInt() : -1;
        const int top = ArgGiven(args, 3) && ArgGiven(args, 4) ? args[4].toInt() : -1;
        if (PluginHooks().ShowMessage) PluginHooks().ShowMessage(html, left, top, width, height);
        return QVariant();
    }
    if (name == u"WaitBrowser"_s) {
        // The flag is cleared when a wait of the script ends rather than when this one
        // begins: the script runs beside the program's events, so a page may complete
        // between the script's call that started it and this wait; it still counts.
        struct TClear {
            bool &flag;
            ~TClear() { flag = false; }
        } clear{m_documentComplete};
        // The wait in seconds, 36000 when not given; for example, 2.5 waits up to 2500 ms.
        const double seconds = ArgGiven(args, 0) ? args[0].toDouble() : 36000.0;
        QElapsedTimer t;
        t.start();
        while (!m_documentComplete) {
            if (Canceled() || TimedOut()) return false;
            if (double(t.elapsed()) >= seconds * 1000.0) {
                // Running out marks the whole request as timed out, so TimedOut() is true from
                // then on and later waits and requests end at once.
                if (m_timeOutFlag) *m_timeOutFlag = true;
                return false;
            }
            WaitStep();
        }
        // True only when the page completed and the run was neither stopped nor timed out
        // meanwhile.
        return !Canceled() && !TimedOut();
    }
    if (name == u"Sleep"_s) {
        // Fractions of a millisecond are dropped. The sleep ends early on a stop or a time-out.
        const qint64 ms = qint64(args.value(0).toDouble());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && !Canceled() && !TimedOut()) WaitStep();
        m_documentComplete = false;  // a page that completed while sleeping is not waited for
        return QVariant();
    }
    if (name == u"Navigate"_s) {
        // One to three arguments are accepted; none or more than three throw before anything is
        // sent.
        if (args.isEmpty() || args.size() > 3) throw VlError(u"Navigate (URL, [PostString], [Headers])"_s);
        try {
            const QString url = args.value(0).toString();
            const QString post = ArgGiven(args, 1) ? args[1].toString() : QString();
            QString headers = ArgGiven(args, 2) ? args[2].toString() : QString();
            // Without headers of its own, the request gets a form content type and the session's
            // user agent.
            if (headers.isEmpty())
                headers = u"Content-Type: application/x-www-form-urlencoded\r\nUser-Agent: "_s +
                          TWebBrowser::SessionProfile()->httpUserAgent() + u"\r\n"_s;
            // The post data is sent as Windows-1251 bytes.
            needBrowser()->Navigate(url, 0, ToCp1251(post), headers);
        } catch (...) {
            // Any failure, including a missing browser, is thrown again with the prefix that the
            // script sees.
            throw VlError(u"Plugin: PostWithWebBrowser: "_s + ExceptionMessage(std::current_exception()));
        }
        return QVariant();
    }
    // Location and Source are the values that the DocumentComplete handler in RunScript kept, not
    // a fresh read of the page.
    if (name == u"Location"_s) return m_location;
    if (name == u"Source"_s) return m_source;
    if (name == u"outerHTML"_s) return needBrowser()->OuterHtml();
    if (name == u"innerText"_s) return needBrowser()->InnerText();
    if (name == u"Canceled"_s) return Canceled();
    if (name == u"TimeOut"_s) return TimedOut();
    if (name == u"SetTimeOut"_s) {
        if (m_timeoutTimer) {
            // Restarts the caller's time-out with the seconds from the script, never below zero:
            // SetTimeOut(2.5) gives 2500 ms. m_timerRan lets ShouldInterrupt notice when the timer
            // runs out. Without a caller's timer the call does nothing.
            m_timeoutTimer->start(qMax(0, int(args.value(0).toDouble() * 1000.0)));
            m_timerRan = true;
        }
        return QVariant();
    }
    if (name == u"userAgent"_s) {
        TWebBrowser::SetUserAgent(args.value(0).toString());
        return QVariant();
    }
    if (name == u"EnableFrames"_s) {
        // Without an argument this only reports the current setting; the run's TFrameGuard reads
        // the flag on every request.
        if (ArgGiven(args, 0)) m_framesEnabled = args[0].toBool();
        return m_framesEnabled;
    }
    if (name == u"AddResponse"_s) {
        if (args.size() != 2)
            throw VlError(u"Внутренняя ошибка получения результатов работы плагина. Должно быть две переменных!"_s);
        // Only the collection script of step 5 in RunScript runs with m_collecting set, so
        // AddResponse calls from the plugin's own body are dropped. A null value is kept as an
        // empty text.
        if (m_collecting)
            m_responses.append({args[0].toString(), args[1].isNull() ? QString() : args[1].toString()});
        return QVariant();
    }
    if (name == u"SaveStrToLogFile"_s) {
        // The program's folder, or the work folder when the program's folder is not writable
        // (as for the program's log).
        const QString text = args.value(0).toString();
        const QString beside = QFileInfo(ExeFilePath()).absolutePath() + u"/PluginSaveToLogFile.txt"_s;
        // The file beside the program is tried first; the work folder is used only when that write
        // fails.
        if (!WriteCp1251FileAtomic(beside, text) &&
            !WriteCp1251FileAtomic(WorkDir() + u"PluginSaveToLogFile.txt"_s, text))
            throw VlError(u"Не удалось записать файл PluginSaveToLogFile.txt"_s);
        return QVariant();
    }
    if (name == u"Utf8ToAnsi"_s) return Utf8PageToText(args.value(0).toString());
    if (name == u"AnsiToUtf8"_s) return TextAsUtf8Letters(args.value(0).toString());
    if (name == u"IsDebugMode"_s) return m_request.debugMode;
    throw VlError(u"Неизвестная функция external."_s + name);
}

// Carries out one operation of the prelude's document proxy on the page. The args array is the
// page bridge's P exactly as the script sent it. The answer's second element, a descriptor map,
// goes back to the script, whose unwrap turns it into a value or a proxy.
QVariant TJSPlugin::DocumentCall(const QVariantList &args, QString &error) {
    TWebBrowser *b = m_browser.data();
    if (!b) {
        error = u"Рабочий браузер недоступен"_s;
        return QVariant();
    }
    const QString op = args.value(0).toString();
    // Writes and calls may start a navigation (a click, a form's submit, location = …): the
    // page then goes before it answers, which ends the call without a value.
    const bool mayNavigate = op == u"set"_s || op == u"call"_s || op == u"new"_s;
    const QVariant v = b->RunScriptSync(PageBridgeScript(args), QWebEngineScript::MainWorld,
                                        mayNavigate ? TWebBrowser::TNavigation::Ends : TWebBrowser::TNavigation::Fails);
    // No value at all, as when a navigation ended the call, reaches the script as undefined
    // without an error.
    if (!v.isValid()) return QVariant();
    const QVariantList answer = v.toList();
    if (answer.size() != 2) {
        error = u"Страница не ответила на обращение плагина к документу"_s;
        return QVariant();
    }
    if (!answer[0].toBool()) {
        const QString text = answer[1].toString();
        // The page's stale mark is replaced by a readable text; any other error text from the page
        // is passed on as it is.
        error = text == StalePageMark() ? StalePageObjectText() : text;
        return QVariant();
    }
    return answer[1];
}

// Serves send() of the prelude's XML HTTP object. The args are method, URL, header map, body, user
// and password. The answer's status, statusText, text and headers become the object's fields.
QVariant TJSPlugin::XmlHttpSend(const QVariantList &args) {
    const QString method = args.value(0).toString().toUpper();
    QUrl url(args.value(1).toString());
    if (url.isRelative() && !m_location.isEmpty()) url = QUrl(m_location).resolved(url);
    if (!url.isValid() || (url.scheme() != u"http"_s && url.scheme() != u"https"_s))
        throw VlError(u"getXmlHttp: неверный адрес \"%1\""_s.arg(args.value(1).toString()));
    // RunScript makes a fresh manager for every run; this only matters when none exists yet.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setCookieJar(new TBrowserCookieJar(m_network));
    }
    WaitStep();  // cookie changes of the browser still on their way arrive first
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::UserAgentHeader, TWebBrowser::SessionProfile()->httpUserAgent());
    const QVariantMap headers = args.value(2).toMap();
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        req.setRawHeader(it.key().toLatin1(), it.value().toString().toUtf8());
    const QString user = args.value(4).toString(), password = args.value(5).toString();
    const QByteArray body = args.value(3).toString().toUtf8();
    // The upper-cased method is sent as a custom verb and the body as UTF-8 bytes.
    QNetworkReply *reply = m_network->sendCustomRequest(req, method.toLatin1(), body);
    // The reply is the connection's context, so the handler is removed together with the reply. It
    // answers only this reply's challenge, and only when a user name was given.
    QObject::connect(m_network, &QNetworkAccessManager::authenticationRequired, reply,
                     [reply, user, password](QNetworkReply *r, QAuthenticator *auth) {
                         if (r != reply || user.isEmpty()) return;
                         auth->setUser(user);
                         auth->setPassword(password);
                     });
    // A stop or a time-out aborts the request and throws, so the script's send() ends with an
    // Error.
    while (!reply->isFinished()) {
        if (Canceled() || TimedOut()) {
            reply->abort();
            reply->deleteLater();
            throw VlError(u"getXmlHttp: запрос прерван (остановка или тайм-аут)"_s);
        }
        WaitStep();
    }
    reply->deleteLater();
    QVariantMap out;
    out[u"status"_s] = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out[u"statusText"_s] = QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
    const QByteArray bytes = reply->readAll();
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // Takes the charset from the Content-Type, quoted or not: "text/html;
    // charset=\"windows-1251\"" gives windows-1251, which FromCp1251 decodes. Other names go to
    // QStringDecoder, with UTF-8 used when no name is given or the name is unknown.
    const QRegularExpression charsetRe(u"charset\\s*=\\s*\"?([^\";\\s]+)"_s, QRegularExpression::CaseInsensitiveOption);
    const QString charset = charsetRe.match(type).captured(1);
    QString text;
    if (charset.contains(u"1251"_s)) {
        text = FromCp1251(bytes);
    } else {
        QStringDecoder dec(charset.isEmpty() ? "UTF-8" : charset.toLatin1().constData());
        text = dec.isValid() ? dec.decode(bytes) : QString::fromUtf8(bytes);
    }
    out[u"text"_s] = text;
    QString headerText;
    for (const QNetworkReply::RawHeaderPair &h : reply->rawHeaderPairs())
        headerText += QString::fromLatin1(h.first) + u": "_s + QString::fromLatin1(h.second) + u"\r\n"_s;
    out[u"headers"_s] = headerText;
    // Only a failure without any HTTP status throws; an answer such as 404 is returned normally
    // with its status.
    if (reply->error() != QNetworkReply::NoError && out[u"status"_s].toInt() == 0)
        throw VlError(u"getXmlHttp: "_s + reply->errorString());
    return out;
}

// The error is always logged. The message box is shown only when the run is not silent and an
// ErrorBox hook exists.
void TJSPlugin::ScriptError(const TScriptError &e, QObject *owner) {
    const QString text = u"При выполнении плагина произошла ошибка: \r\n"_s + e.Message + u"\r\n\r\nLine: "_s +
                         QString::number(e.Line) + u"\r\nChar: "_s + QString::number(e.Char) + u"\r\nCode: "_s + e.Name +
                         u"\r\nURL: about:blank"_s;
    // Whoever runs the plugin unattended finds why it gave nothing in the log.
    Log(u"Ошибка плагина \"%1\": %2 (строка %3, символ %4)"_s.arg(FullName, e.Message).arg(e.Line).arg(e.Char), true);
    if (!m_silent && PluginHooks().ErrorBox) PluginHooks().ErrorBox(u"Ошибка"_s, text, owner);
}

bool TJSPlugin::RunInHost(const QString &code, const QString &what) {
    // ShouldInterrupt is polled during evaluation, so a stop or the caller's time-out interrupts
    // the engine.
    const TScriptError e = m_host->Evaluate(code, u"about:blank"_s, [this] { return ShouldInterrupt(); });
    // An interrupted run is logged but not shown as an error, and m_interrupted makes RunScript
    // skip the result collection.
    if (e.Interrupted) {
        m_interrupted = true;
        Log(u"Плагин \"%1\" прерван (%2): %3"_s.arg(FullName, what,
                                                  Canceled() ? u"остановка"_s : u"тайм-аут запроса"_s));
        return false;
    }
    if (e.Failed) {
        ScriptError(e, m_owner);
        return false;
    }
    return true;
}

void TJSPlugin::RunScript(TWebBrowser *browser, bool *canceled, QObject *owner, bool showResults, bool recreateHost,
                          bool silent, TIssa &record, const TPluginRequest &request, QTimer *timeoutTimer,
                          bool *timeOutFlag) {
    Guarded(u"TJSPlugin.RunScript"_s, [&] {
        // 1. the run's state
        m_browser = browser;
        m_canceled = canceled;
        m_timeoutTimer = timeoutTimer;
        // A timer already running when the run starts counts as started, so its running out
        // interrupts the run.
        m_timerRan = timeoutTimer && timeoutTimer->isActive();
        m_ownTimeOutFlag = false;
        // Without a caller's flag the run uses its own, so WaitBrowser and TimedOut always have a
        // flag to set and read.
        m_timeOutFlag = timeOutFlag ? timeOutFlag : &m_ownTimeOutFlag;
        m_owner = owner;
        m_silent = silent;
        m_request = request;
        m_interrupted = false;
        m_documentComplete = false;
        m_responses.clear();
        m_collecting = false;
        // The record is emptied first, so fields that the plugin does not report stay cleared.
        ClearIssa(record);
        record.Pages.clear();

        // 2. the working browser is the plugin's for the run
        QList<QMetaObject::Connection> links;
        // The browser's own setting, which TDetach puts back when the run ends.
        const bool inPlace = browser ? browser->NewWindowInPlace : false;
        if (browser) {
            // Each navigation start clears the completion flag and remembers its target, which the
            // NavigationFailed handler compares against.
            links << connect(browser, &TWebBrowser::BeforeNavigate, this, [this](const QString &address) {
                m_documentComplete = false;
                m_navigatingTo = address;
            });
            auto complete = [this, browser](const QString &address) {
                m_location = address;
                m_source.clear();
                // The source is read only for real pages: SourceText first, then OuterHtml if that
                // throws, and otherwise it stays empty.
                if (address != u"about:blank"_s) {
                    try {
                        m_source = browser->SourceText();
                    } catch (...) {
                        try {
                            m_source = browser->OuterHtml();
                        } catch (...) {
                        }
                    }
                }
                m_documentComplete = true;
            };
            links << connect(browser, &TWebBrowser::DocumentComplete, this, complete);
            // A page that the site sent with an error status is a page too; a navigation
            // that a newer one replaced is not.
            links << connect(browser, &TWebBrowser::NavigationFailed, this, [this, complete](const QString &address) {
                if (address == m_navigatingTo) complete(address);
            });
            browser->NewWindowInPlace = true;
            // The guard is made once per plugin and installed on the page for each run.
            if (!m_frameGuard) m_frameGuard = new TFrameGuard(&m_framesEnabled, this);
            browser->Page()->setUrlRequestInterceptor(m_frameGuard);
        }
        // XML HTTP requests share the session's cookies (the jar follows the browser's store
        // from now on, so it is made before the script's pages set any).
        delete m_network;
        m_network = new QNetworkAccessManager(this);
        m_network->setCookieJar(new TBrowserCookieJar(m_network));
        // Its destructor runs on every way out of the lambda, exceptions included. It cuts the
        // run's connections, gives the browser back its new-window setting and interceptor while
        // m_browser is still set, and ends collection.
        struct TDetach {
            TJSPlugin *self;
            QList<QMetaObject::Connection> &links;
            TWebBrowser *browser;
            bool inPlace;
            ~TDetach() {
                for (const QMetaObject::Connection &c : links) QObject::disconnect(c);
                if (self->m_browser && browser) {
                    browser->NewWindowInPlace = inPlace;
                    browser->Page()->setUrlRequestInterceptor(nullptr);
                }
                self->m_collecting = false;
                self->m_browser = nullptr;
            }
        } detach{this, links, browser, inPlace};

        // 3. the host, new or kept
        if (recreateHost) m_host.reset();
        bool ready = true;
        // A kept host still holds the globals of earlier runs, request and response among them;
        // only a new host gets the prelude and a fresh request and response.
        if (!m_host) {
            m_host = std::make_unique<TScriptHost>(
                [this](const QString &name, const QVariantList &args, QString &error) { return HostCall(name, args, error); });
            // The browser is sent to about:blank and waited for up to 10 s or until
            // ShouldInterrupt. The flag is cleared afterwards, so the body's first WaitBrowser
            // waits for a page of its own.
            if (browser) {
                m_documentComplete = false;
                browser->Navigate(u"about:blank"_s);
                QElapsedTimer t;
                t.start();
                while (!m_documentComplete && !ShouldInterrupt() && t.elapsed() < 10000) WaitStep();
                m_documentComplete = false;
            }
            // The request values are written as script literals by JsLiteral, and response.Pages
            // is the same array as response.pages.
            const QString setup = HostPreludeScript() + u"\nvar request = new Object();\n"_s +
                                  u"request.loginValue = %1;\n"_s.arg(JsLiteral(request.loginValue)) +
                                  u"request.passwValue = %1;\n"_s.arg(JsLiteral(request.passwValue)) +
                                  u"request.infoWindowVisible = %1;\n"_s.arg(request.infoWindowVisible ? u"true"_s : u"false"_s) +
                                  u"request.lastRequest = %1;\n"_s.arg(JsLiteral(request.lastRequest)) +
                                  u"var response = new Object();\nresponse.pages = new Array();\nresponse.Pages=response.pages;\n"_s;
            // If preparation fails or is interrupted, the body is not run.
            ready = RunInHost(setup, u"подготовка"_s);
        }
        // 4. the body
        if (ready) RunInHost(Body.join(u"\r\n"_s), u"текст плагина"_s);
        // 5. the responses
        if (!m_interrupted) {
            m_collecting = true;
            // Copies each response.pages entry to response.pages_0, pages_1, … and then passes
            // every key of response to AddResponse in enumeration order. With response.Balance =
            // 12.5 and one page this gives pages, Pages, Balance, pages_0. Array values arrive as
            // their text.
            RunInHost(u"i=0; for (key in response.pages){eval(\"response.pages_\"+i+\"=response.pages[key]\"); i++};"
                      "for(key in response){external.AddResponse(key, response[key])}"_s,
                      u"сбор результатов"_s);
            m_collecting = false;
        }
        // 6. into the record; 7. the report
        QList<TReportRow> rows;
        // Also reached after an interruption or an error, then with fewer responses or none; the
        // report is made and appended as the record's last page either way.
        CollectResponses(m_responses, record, silent, owner, rows);
        m_responses.clear();
        m_report = ReportPage(rows);
        record.Pages.append(m_report);
        // 8. the report for the user
        if (showResults && !silent && PluginHooks().ShowReport) PluginHooks().ShowReport(m_report, owner);
    });
}

// --- results ------------------------------------------------------------------------------

void TJSPlugin::CollectResponses(const QList<QPair<QString, QString>> &responses, TIssa &r, bool silent,
                                 QObject *owner, QList<TReportRow> &rows) {
    enum class K { Money, Text, Float, Int, Bool };
    struct TField {
        const char *Name;
        K Kind;
        void *Field;
    };
    // Each known name maps to a record field and the way its text is converted. Field's real type
    // must match Kind, because the switch below casts by Kind alone.
    const TField fields[] = {
        {"Balance", K::Money, &r.Balance},        {"Balance2", K::Money, &r.Balance2},
        {"Balance3", K::Money, &r.Balance3},      {"LicSchet", K::Text, &r.LicSchet},
        {"UserName", K::Text, &r.UserName},       {"PhoneReal", K::Text, &r.PhoneReal},
        {"TarifPlan", K::Text, &r.TarifPlan},     {"BlockStatus", K::Text, &r.BlockStatus},
        {"AnyString", K::Text, &r.AnyString},     {"SpendBalance", K::Money, &r.SpendBalance},
        {"KreditLimit", K::Money, &r.KreditLimit}, {"UslugiOn", K::Text, &r.UslugiOn},
        {"UslugiOnText", K::Text, &r.UslugiOnText}, {"Currenc", K::Text, &r.Currenc},
        {"Average", K::Float, &r.Average},        {"RealAverage", K::Float, &r.RealAverage},
        {"TurnOff", K::Int, &r.TurnOff},          {"TurnOffStr", K::Text, &r.TurnOffStr},
        {"Recomend", K::Float, &r.Recomend},      {"SMS", K::Int, &r.SMS},
        {"Min", K::Int, &r.Min},                  {"Sec", K::Int, &r.Seconds},
        {"SpendMin", K::Float, &r.SpendMin},      {"Expired", K::Text, &r.BeeExpired},
        {"ObPlat", K::Float, &r.ObPlat},          {"Internet", K::Float, &r.Internet},
        {"Success", K::Bool, &r.Success},         {"ErrorMsg", K::Text, &r.ErrorMsg},
    };
    int pageNo = 0;
    for (const auto &[name, value] : responses) {
        const QString lname = name.toLower();
        // The array itself is skipped under either spelling; its entries arrive as pages_N.
        if (lname == u"pages"_s) continue;
        // Page texts are appended in arrival order and listed as pages[0], pages[1], … with their
        // size in Windows-1251 bytes.
        if (lname.startsWith(u"pages_"_s)) {
            r.Pages.append(value);
            rows.append({u"pages[%1]"_s.arg(pageNo++),
                         GroupThousands(QString::number(ToCp1251(value).size())) + u" байт"_s, true});
            continue;
        }
        // Names are matched without regard to case, so "balance" fills r.Balance. A name outside
        // the table is only listed in the report, marked unknown.
        const TField *f = nullptr;
        for (const TField &c : fields)
            if (lname.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
                f = &c;
                break;
            }
        if (!f) {
            rows.append({name, value, false});
            continue;
        }
        QString error;
        switch (f->Kind) {
        case K::Text: *static_cast<QString *>(f->Field) = value; break;
        case K::Money: {
            Money m;
            // The two readers are tried in turn; if both fail, the field keeps its cleared value.
            if (TextToMoney(value.trimmed(), m) || Money::TryParse(value.trimmed(), m)) *static_cast<Money *>(f->Field) = m;
            else error = NotANumber(value, u"суммой"_s);
            break;
        }
        case K::Float: {
            double d = 0;
            QString t = value.trimmed();
            // A decimal comma is accepted: "12,5" is read as 12.5.
            t.replace(u',', u'.');
            if (TextToFloat(t, d)) *static_cast<double *>(f->Field) = d;
            else error = NotANumber(value, u"числом"_s);
            break;
        }
        case K::Int: {
            qint32 n = 0;
            if (TextToInt(value.trimmed(), n)) *static_cast<qint32 *>(f->Field) = n;
            else error = NotANumber(value, u"целым числом"_s);
            break;
        }
        case K::Bool: {
            bool b = false;
            if (TextToBoolStrict(value, b)) *static_cast<bool *>(f->Field) = b;
            else error = u"\"%1\" не является логическим значением"_s.arg(value);
            break;
        }
        }
        // A value that does not convert is logged and, unless the run is silent, shown; the row
        // still counts as known.
        if (!error.isEmpty()) {
            const QString text = u"При получении ответа из плагина по переменной \"%1\" произошла ошибка: \r\n%2"_s.arg(name, error);
            Log(text, true);
            if (!silent && PluginHooks().ErrorBox) PluginHooks().ErrorBox(u"Ошибка"_s, text, owner);
        }
        rows.append({name, value, true});
    }
}

// Builds the HTML report: the plugin's name, version, author and description, escaped, followed by
// one row per response in arrival order, with a red note for unknown names.
QString TJSPlugin::ReportPage(const QList<TReportRow> &rows) const {
    auto esc = [](const QString &t) {
        QString s = t;
        s.replace(u'&', u"&amp;"_s).replace(u'<', u"&lt;"_s).replace(u'>', u"&gt;"_s).replace(u'"', u"&quot;"_s);
        return s;
    };
    QStringList description;
    for (const QString &line : Description) description << esc(line);
    const QString table = u"<table border=\"1\" style=\"font-family: verdana; font-size:12px\">"_s;
    QStringList out;
    out << u"<html><body style=\"font-family: verdana; font-size:12px\">"_s << u"Информация о плагине:"_s + table
        << u"<tr><td><b>Название</b></td><td>%1</td></tr>"_s.arg(esc(FullName))
        << u"<tr><td><b>Версия</b></td><td>%1</td></tr>"_s.arg(esc(Version))
        << u"<tr><td><b>Автор</b></td><td>%1</td></tr>"_s.arg(esc(Author))
        << u"<tr><td><b>Описание</b></td><td>%1</td></tr>"_s.arg(description.join(u"<br>\r\n"_s)) << u"</table>"_s
        << u"<br>"_s << u"Плагин вернул следующие результаты:"_s + table
        << u"<tr><th>Параметр</th><th>Значение</th><th>Примечание</th>"_s;
    for (const TReportRow &row : rows)
        out << u"<tr><td>"_s + row.Name + u"</td><td>"_s + row.Value + u"</td><td>"_s +
                   (row.Known ? u"&nbsp;"_s : u"<font color=\"red\">Неизвестный параметр</font>"_s) + u"</td></tr>"_s;
    out << u"</table>"_s << u"</body></html>"_s;
    return out.join(u"\r\n"_s);
}
