/*
 * Fetches the contracts from the gate and keeps them in step with the contracts file.
 * GulfstreamGet does one GET and waits for it in a local event loop. Request turns a good answer
 * into a fresh list, reapplies the file's aliases, writes the file and then sorts the list.
 * LoadFile and SaveFile read and write the same file, and m_loaded keeps SaveFile from overwriting
 * a file that could not be read.
 */
#include "GulfstreamService.h"
#include "Errors.h"
#include "TLogger.h"
#include "Win1251.h"
#include <QAuthenticator>
#include <QFileInfo>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

TGateAnswer GulfstreamGet(const QString &url, const QString &proxyUser, const QString &proxyPassword, int timeoutMs) {
    TGateAnswer answer;
    QNetworkAccessManager net;
    if (!proxyUser.isEmpty()) {
        QObject::connect(&net, &QNetworkAccessManager::proxyAuthenticationRequired, &net,
                         [proxyUser, proxyPassword](const QNetworkProxy &, QAuthenticator *auth) {
                             auth->setUser(proxyUser);
                             auth->setPassword(proxyPassword);
                         });
    }
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed, except from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = net.get(request);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    bool timedOut = false;
    // Only the timer's handler sets timedOut, so after the loop a time-out can be told apart from
    // a finished reply.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    loop.exec();
    if (timedOut) {
        reply->abort();
        delete reply;
        // Seconds are rounded up: 30000 ms gives 30 and 1500 ms gives 2.
        answer.Error = QStringLiteral("нет ответа за %1 с").arg((timeoutMs + 999) / 1000);
        return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A valid status means an HTTP answer came, whatever its code; without one, the network error
    // text becomes the error.
    if (status.isValid()) {
        answer.Received = true;
        answer.Status = status.toInt();
        const QByteArray body = reply->readAll();
        const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
        answer.Text = type.contains("utf-8") ? QString::fromUtf8(body) : FromCp1251(body);
    }
    if (!answer.Good())
        answer.Error = answer.Received ? QStringLiteral("ответ %1").arg(answer.Status) : reply->errorString();
    delete reply;
    return answer;
}

void TGulfstreamService::LoadFile(const QDate &today) {
    QString text;
    // A file that exists but cannot be read is never replaced by an empty list.
    m_loaded = ReadCp1251File(m_fileName, text) || !QFileInfo::exists(m_fileName);
    m_contracts = ContractsFromFileText(text);
    ApplyContractAliases(m_contracts, text);
    ApplyContractColors(m_contracts, today);
    ApplyContractTypeNames(m_contracts);
    SortContracts(m_contracts);
}

bool TGulfstreamService::Request(const TGulfstreamLogin &login, const QDate &today) {
    const TGateAnswer answer =
        GulfstreamGet(GulfstreamGateUrl(login.GateRoot, login.User, login.Password), login.ProxyUser,
                      login.ProxyPassword, login.TimeoutMs);
    m_callFailed = !answer.Good();
    if (m_callFailed) {
        // Clearing first means the window shows only the program's error text, with no message
        // left over from an earlier call.
        m_reply.Clear();
        m_reply.ErrorText = QStringLiteral("Сервис договоров не ответил: ") + answer.Error;
        Log(QStringLiteral("Гольфстрим: ") + m_reply.ErrorText, true);
        return false;
    }
    ParseGulfstreamReply(answer.Text, m_reply);
    if (m_reply.Contracts.isEmpty()) {
        // A login the service refused, or a page that is not its reply: the list and the
        // file stay as they are.
        Log(QStringLiteral("Гольфстрим: в ответе нет договоров") +
            (m_reply.ErrorText.isEmpty() ? QString() : QStringLiteral(": ") + m_reply.ErrorText));
        return false;
    }
    // The copied list shares its records with m_reply.Contracts, so aliases and colours set here
    // also show there. If the save throws, m_contracts stays as it was.
    TContracts fresh = m_reply.Contracts;
    ApplyContractAliases(fresh, ReadContractsFile(m_fileName));
    ApplyContractColors(fresh, today);
    ApplyContractTypeNames(fresh);
    // The file is written before sorting, so it keeps the reply's order.
    SaveContractsFile(fresh, m_fileName);
    SortContracts(fresh);
    m_contracts = fresh;
    m_loaded = true;
    return true;
}

void TGulfstreamService::SaveFile() const {
    // An existing file that could not be read leaves m_loaded false, so that file is not
    // overwritten here.
    if (!m_loaded) return;
    SaveContractsFile(m_contracts, m_fileName);
}
