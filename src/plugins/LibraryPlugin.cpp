/*
 * Runs one call of a library plugin's export in the separate helper program and turns the helper's
 * exit code and output into a TLibraryReply. It also builds the XML request texts for operator and
 * information-window plugins. CallLibraryPlugin starts the helper with the protocol's arguments,
 * writes the request to its standard input, and serves events until the helper ends or stop()
 * holds.
 */
#include "LibraryPlugin.h"
#include "Globals.h"
#include "LibraryPluginProtocol.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

using namespace Qt::StringLiterals;

QString LibraryPluginHostPath() {
    return QCoreApplication::applicationDirPath() + u"/vellora-plugin-host"_s;
}

TLibraryReply CallLibraryPlugin(const TLibraryCall &call, const std::function<bool()> &stop) {
    using E = TLibraryReply::TEnd;
    TLibraryReply out;
    const QString helper = LibraryPluginHostPath();
    // A missing or non-executable helper is reported without starting anything. End stays Failed,
    // the struct's default.
    if (!QFileInfo(helper).isExecutable()) {
        out.Error = u"Не найдена программа вызова библиотечных плагинов: "_s + helper;
        return out;
    }
    QProcess p;
    p.setProgram(helper);
    // The argument order follows the protocol. A negative ReplySize is sent as 0, which means no
    // reply buffer.
    p.setArguments({call.Library, call.Export, call.Command, QString::number(qMax(0, call.ReplySize)),
                    call.NullRequest ? u"null"_s : u"request"_s});
    p.setWorkingDirectory(WorkDir());
    p.start();
    // If the helper does not start within 10 seconds, the call ends as Failed with the process's
    // message.
    if (!p.waitForStarted(10000)) {
        out.Error = u"Не удалось запустить "_s + helper + u": "_s + p.errorString();
        return out;
    }
    if (!call.NullRequest) p.write(call.Request);
    // Closing standard input marks the end of the request text, so a helper that reads to the end
    // does not wait forever.
    p.closeWriteChannel();

    // The program's events are served meanwhile (also while it is quitting).
    bool stopped = false;
    QTimer wake;
    // The 10 ms timer makes the waiting processEvents call return at least that often, so stop()
    // is still asked when no other event arrives.
    wake.start(10);
    while (p.state() != QProcess::NotRunning) {
        if (stop && stop()) {
            stopped = true;
            break;
        }
        QCoreApplication::sendPostedEvents();  // also from inside a queued call
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    wake.stop();
    // The state is checked again here, so a helper that finished just as stop() held is read
    // normally below instead of being killed.
    if (stopped && p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        out.End = E::Stopped;
        out.Error = u"Библиотечный плагин не ответил до остановки запроса или тайм-аута; его процесс завершён"_s;
        return out;
    }
    // Gives the helper up to 5 more seconds before its output and exit status are read.
    p.waitForFinished(5000);
    const QByteArray reply = p.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // An abnormal exit is reported as Crashed whatever the exit code, since a crashing plugin ends
    // only the helper.
    if (p.exitStatus() != QProcess::NormalExit) {
        out.End = E::Crashed;
        out.Error = u"Библиотечный плагин %1 завершился аварийно (%2)"_s.arg(call.Library, p.errorString());
        return out;
    }
    // Each exit code maps to one TEnd value. The protocol's Usage code and any unknown code fall
    // to Failed, together with the helper's standard error text.
    switch (p.exitCode()) {
    case LibraryPluginProtocol::Answered:
        out.End = E::Answered;
        // never more than the buffer could hold
        out.Reply = reply.left(qMax(0, call.ReplySize));
        return out;
    case LibraryPluginProtocol::NotLoaded:
        out.End = E::NotLoaded;
        out.Error = u"Не удалось загрузить библиотеку %1: %2"_s.arg(call.Library, err);
        return out;
    case LibraryPluginProtocol::NoExport:
        out.End = E::NoExport;
        out.Error = u"В библиотеке %1 нет функции %2"_s.arg(call.Library, call.Export);
        return out;
    case LibraryPluginProtocol::NoTerminator:
        out.End = E::NoTerminator;
        out.Error = u"Библиотечный плагин %1 заполнил буфер ответа без завершающего нуля; ответ не принят"_s.arg(call.Library);
        return out;
    default:
        out.End = E::Failed;
        out.Error = u"Вызов библиотечного плагина %1 не удался (код %2): %3"_s.arg(call.Library).arg(p.exitCode()).arg(err);
        return out;
    }
}

// Replaces each of the five characters with its entity and copies everything else, so "a<b"
// becomes "a&lt;b". Each "&" is replaced on its own, so text that already holds entities is
// escaped again.
QString XmlEscape(const QString &text) {
    QString r;
    r.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': r += u"&amp;"_s; break;
        case '<': r += u"&lt;"_s; break;
        case '>': r += u"&gt;"_s; break;
        case '"': r += u"&quot;"_s; break;
        case '\'': r += u"&apos;"_s; break;
        default: r += c;
        }
    }
    return r;
}

QString IssaPluginRequestText(const QString &login, const QString &password) {
    // There is no window handle to hand over on this platform: the plugin shows its own
    // windows (if any) without a parent.
    return QStringList{u"<?xml version=\"1.0\" encoding=\"windows-1251\" ?>"_s, u"<Request>"_s,
                       u"  <ParentWindow>00000000</ParentWindow>"_s, u"  <Login>"_s + XmlEscape(login) + u"</Login>"_s,
                       u"  <Password>"_s + XmlEscape(password) + u"</Password>"_s, u"</Request>"_s}
        .join(u"\r\n"_s);
}

// Built like the operator request. The phone's line number goes into NN as a decimal number, and
// the other values are escaped.
QString InfoWindowPluginRequestText(int line, const QString &login, const QString &operatorShort,
                                    const QString &operatorLong, const QString &loginUrl) {
    return QStringList{u"<?xml version=\"1.0\" encoding=\"windows-1251\" ?>"_s,
                       u"<Request>"_s,
                       u"  <ParentWindow>00000000</ParentWindow>"_s,
                       u"  <NN>"_s + QString::number(line) + u"</NN>"_s,
                       u"  <PhoneNumber>"_s + XmlEscape(login) + u"</PhoneNumber>"_s,
                       u"  <Operator_Short>"_s + XmlEscape(operatorShort) + u"</Operator_Short>"_s,
                       u"  <Operator_Long>"_s + XmlEscape(operatorLong) + u"</Operator_Long>"_s,
                       u"  <LoginURL>"_s + XmlEscape(loginUrl) + u"</LoginURL>"_s,
                       u"</Request>"_s}
        .join(u"\r\n"_s);
}
