/*
 * Runs one update check in its own window. CheckForUpdate shows the window (off-screen when
 * silent), arms a one-second single-shot timer and then spins its own event loop until the window
 * is closed. The first timer shot (m_timerTag 0) sends the request and rearms the same timer as
 * the answer timeout (tag 1), and m_ignoreDocuments lets only the first of answer and timeout act.
 * Answered lets DecideUpdateResult choose what to record in the ini, whether to close and what
 * text to show. A newer version that offers a file leads to StartDownload and Downloaded, which
 * verify the bytes before writing them into the download folder. closeEvent stops the timer,
 * aborts both replies and sets m_closed, which ends the loop.
 */
#include "TfrmCheckUpdate.h"
#include "Errors.h"
#include "Globals.h"
#include "IniFile.h"
#include "MyTypes.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include "UserDialogs.h"
#include "Win1251.h"
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {
// Points at the window most recently constructed; QPointer turns it null once that window is
// destroyed, so Instance returns null rather than a dangling pointer.
QPointer<TfrmCheckUpdate> g_window;
const QString kUpdates = u"Updates"_s;
}  // namespace

TfrmCheckUpdate *TfrmCheckUpdate::Instance() { return g_window.data(); }

TfrmCheckUpdate::TfrmCheckUpdate(TIniFile &ini, const QString &downloadFolder)
    : QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_ini(ini), m_folder(downloadFolder) {
    // A later construction replaces this registration.
    g_window = this;
    setObjectName(u"frmCheckUpdate"_s);
    setWindowTitle(u"Проверка обновлений - "_s + ProgramName() + u' ' + VersionText());
    m_net = new QNetworkAccessManager(this);
    // Redirects are followed except those that go from HTTPS to HTTP.
    m_net->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 10);
    Label1 = new QLabel(u"Проверяется наличие новой версии утилиты "_s, this);
    Label1->setObjectName(u"Label1"_s);
    QFont f = Label1->font();
    f.setPixelSize(16);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    root->addWidget(Label1);
    lblNotFound = new QLabel(u"Новой версии не обнаружено"_s, this);
    lblNotFound->setObjectName(u"lblNotFound"_s);
    lblFound = new QLabel(this);
    lblFound->setObjectName(u"lblFound"_s);
    lblFound->setCursor(Qt::PointingHandCursor);
    lblFound->setStyleSheet(u"color: blue; text-decoration: underline;"_s);
    lblFound->installEventFilter(this);
    lblError = new QLabel(u"Запрос остановлен по причине TimeOut !"_s, this);
    lblError->setObjectName(u"lblError"_s);
    // All three result labels start hidden; each outcome shows one of them, and ResultText reports
    // the first visible one.
    for (QLabel *l : {lblNotFound, lblFound, lblError}) {
        l->setAlignment(Qt::AlignCenter);
        l->hide();
        root->addWidget(l);
    }
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(u"ProgressBar"_s);
    ProgressBar->setTextVisible(false);
    // A range of 0..0 draws a busy indicator until a reply reports its total size.
    ProgressBar->setRange(0, 0);
    root->addWidget(ProgressBar);
    lblDownload = new QLabel(this);
    lblDownload->setObjectName(u"lblDownload"_s);
    lblDownload->setAlignment(Qt::AlignCenter);
    lblDownload->setWordWrap(true);
    lblDownload->hide();
    root->addWidget(lblDownload);
    bnInstall = new QPushButton(u"Открыть загруженный файл…"_s, this);
    bnInstall->setObjectName(u"bnInstall"_s);
    bnInstall->hide();
    root->addWidget(bnInstall, 0, Qt::AlignCenter);
    // The button is shown only after a verified file has been written, so OfferDownloaded has a
    // path to offer.
    connect(bnInstall, &QPushButton::clicked, this, [this] { GuardEntry([this] { OfferDownloaded(); }); });
    setFixedWidth(387);

    StartStopTimer.setSingleShot(true);
    StartStopTimer.setInterval(1000);
    // One timer serves two roles, told apart by m_timerTag: 0 is the delay before the request, 1
    // is the answer timeout armed by SendRequest.
    connect(&StartStopTimer, &QTimer::timeout, this, [this] {
        GuardEntry([this] {
            if (m_timerTag == 0) SendRequest();
            else TimedOut();
        });
    });
}

// Aborts transfers still running; a QPointer member is null when its reply is already gone.
TfrmCheckUpdate::~TfrmCheckUpdate() {
    if (m_reply) m_reply->abort();
    if (m_download) m_download->abort();
}

// Checks lblNotFound, lblFound and lblError in that order and returns the text of the first one
// shown; empty while still waiting.
QString TfrmCheckUpdate::ResultText() const {
    for (QLabel *l : {lblNotFound, lblFound, lblError})
        if (!l->isHidden()) return l->text();
    return {};
}

void TfrmCheckUpdate::ShowCentred() {
    adjustSize();
    // Places the window's centre on the centre of the primary screen's available area; without a
    // screen it stays where it is.
    if (QScreen *s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmCheckUpdate::CheckForUpdateSilently() {
    // The flag stays set for this window's life; Answered and TimedOut read it to decide about
    // showing and closing.
    m_silent = true;
    CheckForUpdate();
}

void TfrmCheckUpdate::CheckForUpdate() {
    Guarded(u"TfrmCheckUpdate.CheckForUpdate"_s, [&] {
        // The address is kept for the request and for building the download address later.
        m_versionFile = VersionFileAddress(OptionText(m_ini, TOption::UpdateServer));
        if (m_silent) {
            adjustSize();
            // A silent check still needs a shown window for the loop below, so it is placed far
            // off-screen until Answered decides to bring it into view.
            move(-10000, -10000);
            show();
        } else {
            ShowCentred();
            show();
            raise();
            activateWindow();
        }
        // Tag 0 makes the first timer shot send the request one second from now.
        m_timerTag = 0;
        StartStopTimer.setInterval(1000);
        StartStopTimer.start();
        // Blocks the caller until closeEvent sets m_closed, handling events in slices of up to 10
        // ms and sleeping 10 ms between them; a program shutdown closes the window so the loop
        // ends.
        while (!m_closed) {
            if (RunFlags().Terminating) close();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!m_closed) QThread::msleep(10);
        }
    });
}

void TfrmCheckUpdate::SendRequest() {
    Guarded(u"TfrmCheckUpdate.StartStopTimerTimer"_s, [&] {
        bool ok = false;
        int seconds = OptionText(m_ini, TOption::UpdateTimeout).toInt(&ok);
        // A missing, non-numeric, zero or negative timeout falls back to 180 seconds; an option of
        // 30 gives a 30000 ms timeout.
        if (!ok || seconds <= 0) seconds = 180;
        // From now on a timer shot means the server took too long.
        m_timerTag = 1;
        StartStopTimer.setInterval(seconds * 1000);
        StartStopTimer.start();
        // Cleared so the coming answer is taken unless a timeout or a close marks it ignored
        // first.
        m_ignoreDocuments = false;
        // A fresh random number from 0 to 999999 is passed for each request, and AlwaysNetwork
        // below keeps Qt from answering out of its cache.
        const QString address = VersionRequestAddress(m_versionFile, int(QRandomGenerator::global()->bounded(1000000)));
        QNetworkRequest request{QUrl(address)};
        request.setRawHeader("Application", ProgramName().toUtf8());
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        m_reply = m_net->get(request);
        // The bar turns from busy to determinate only once the server states a total; both values
        // are clamped to INT_MAX because QProgressBar takes int.
        connect(m_reply.data(), &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64 total) {
            if (total > 0) {
                ProgressBar->setMaximum(int(qMin<qint64>(total, INT_MAX)));
                ProgressBar->setValue(int(qMin<qint64>(got, INT_MAX)));
            }
        });
        // The raw pointer is captured so Answered receives exactly this reply, even when m_reply
        // has changed or become null by then.
        QNetworkReply *reply = m_reply.data();
        connect(reply, &QNetworkReply::finished, this, [this, reply] { GuardEntry([this, reply] { Answered(reply); }); });
        Log(u"Проверка обновлений: "_s + address);
    });
}

void TfrmCheckUpdate::TimedOut() {
    // Set before the abort below, because the aborted reply still finishes and Answered must then
    // return without acting.
    m_ignoreDocuments = true;
    ShowResult(lblError, u"Превышен интервал ожидания ответа !"_s);
    if (m_reply) m_reply->abort();
    Log(u"Проверка обновлений: сервер не ответил"_s, true);
    // A silent check closes, ending CheckForUpdate's loop; an interactive one keeps the error
    // shown.
    if (m_silent) close();
}

void TfrmCheckUpdate::Answered(QNetworkReply *reply) {
    // Deferred deletion, since this runs from the reply's own finished signal.
    reply->deleteLater();
    Guarded(u"TfrmCheckUpdate.WBDocumentComplete"_s, [&] {
        // An answer after a timeout, an abort or a close changes nothing.
        if (m_ignoreDocuments || m_closed) return;
        StartStopTimer.stop();
        ProgressBar->hide();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An error page of the server is no version file.
        const QString text = reply->error() == QNetworkReply::NoError && status == 200 ? FromCp1251(reply->readAll()) : QString();
        if (reply->error() != QNetworkReply::NoError)
            Log(u"Проверка обновлений: "_s + reply->errorString(), true);
        // On failure the empty text is still parsed and passed on, so DecideUpdateResult chooses
        // the message and whether to close.
        const TVersionFile file = ParseVersionFile(text);
        const TUpdateDecision d =
            DecideUpdateResult(file, VersionText(), m_silent, OptionText(m_ini, TOption::LastKnownVer));
        // Each ini value is written only when the decision asks for it.
        if (d.WriteLastRequest) m_ini.WriteString(kUpdates, u"LastRequest"_s, LastRequestToText(Now()));
        if (d.WriteLastKnown) m_ini.WriteString(kUpdates, u"LastKnownVer"_s, file.Version);
        Log(u"Проверка обновлений: "_s + d.Text);
        // Closing here ends CheckForUpdate's loop without showing any result label.
        if (d.Close) {
            close();
            return;
        }
        const TUpdateResult result = CompareWithOwnVersion(file, VersionText());
        // Newer shows lblFound, Latest shows lblNotFound, any other result shows lblError; all of
        // them show the decision's text.
        QLabel *label = result == TUpdateResult::Newer ? lblFound : result == TUpdateResult::Latest ? lblNotFound : lblError;
        if (result == TUpdateResult::Newer) {
            m_foundVersion = file.Version;
            // The tooltip holds the page address that eventFilter opens when the link is clicked.
            lblFound->setToolTip(NewVersionPageAddress(OptionText(m_ini, TOption::MakersPage)));
        }
        ShowResult(label, d.Text);
        // The silent window was off-screen; it is centred and brought forward only when the
        // decision says to show it.
        if (m_silent && d.Show) {
            ShowCentred();
            raise();
            activateWindow();
        }
        // A download starts only for a newer version whose file offers one.
        if (result == TUpdateResult::Newer && file.OffersDownload()) StartDownload(file);
    });
}

// adjustSize refits the fixed-width window to the newly shown label.
void TfrmCheckUpdate::ShowResult(QLabel *label, const QString &text) {
    ProgressBar->hide();
    label->setText(text);
    label->show();
    adjustSize();
}

void TfrmCheckUpdate::StartDownload(const TVersionFile &file) {
    // An empty URL means the address was not accepted: it is reported in lblDownload and no
    // request is made.
    const QUrl url = DownloadAddress(m_versionFile, file.File);
    lblDownload->show();
    if (url.isEmpty()) {
        lblDownload->setText(u"Адрес файла обновления не принят: "_s + file.File);
        Log(lblDownload->text(), true);
        return;
    }
    lblDownload->setText(u"Загружается "_s + DownloadFileName(url) + u"…"_s);
    // Back to the busy indicator until progress arrives.
    ProgressBar->setRange(0, 0);
    ProgressBar->show();
    adjustSize();
    QNetworkRequest request(url);
    request.setRawHeader("Application", ProgramName().toUtf8());
    m_download = m_net->get(request);
    QNetworkReply *reply = m_download.data();
    // Size and hash are copied into locals so the lambdas hold values rather than a reference to
    // file, which ends with this call.
    const qint64 size = file.Size;
    const QString sha = file.Sha256;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, size](qint64 got, qint64 total) {
        // A file longer than stated is not taken.
        if (got > size) reply->abort();
        else if (size > 0) {
            // The stated size, not the server's total, is the bar's maximum.
            ProgressBar->setMaximum(int(qMin<qint64>(size, INT_MAX)));
            ProgressBar->setValue(int(qMin<qint64>(got, INT_MAX)));
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, size, sha] { GuardEntry([&] { Downloaded(reply, size, sha); }); });
}

void TfrmCheckUpdate::Downloaded(QNetworkReply *reply, qint64 size, const QString &sha256) {
    // Deferred deletion, since this runs from the reply's finished signal.
    reply->deleteLater();
    // Nothing is shown or written once the window is closed.
    if (m_closed) return;
    ProgressBar->hide();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString why;
    const QByteArray bytes = reply->readAll();
    bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    // A cancelled reply is reported as exceeding the stated size, the reason the progress handler
    // aborts it.
    if (!ok) why = reply->error() == QNetworkReply::OperationCanceledError ? u"файл больше объявленного размера"_s
                                                                           : reply->errorString();
    else ok = VerifyDownload(bytes, size, sha256, &why);
    const QString name = DownloadFileName(reply->url());
    if (ok) {
        // The folder and any missing parents are created; a failure there shows up as a failed
        // write below.
        QDir().mkpath(m_folder);
        const QString path = QDir(m_folder).filePath(name);
        QString error;
        if (WriteFileAtomic(path, bytes, &error)) {
            // m_downloaded is set only after a successful write, which OfferDownloaded and
            // DownloadedFile rely on.
            m_downloaded = path;
            lblDownload->setText(u"Файл "_s + name + u" загружен и проверен (SHA-256)."_s);
            bnInstall->show();
            Log(u"Проверка обновлений: загружен и проверен "_s + path);
        } else {
            ok = false;
            why = error;
        }
    }
    // A failed transfer, check or write all end here with why filled.
    if (!ok) {
        lblDownload->setText(u"Файл обновления не принят: "_s + why);
        Log(u"Проверка обновлений: файл обновления "_s + name + u" не принят: "_s + why, true);
    }
    adjustSize();
}

void TfrmCheckUpdate::OfferDownloaded() {
    // Nothing is offered before a verified file has been written.
    if (m_downloaded.isEmpty()) return;
    if (!AskYesNo(this, u"Открыть загруженный файл новой версии "_s + m_foundVersion + u"?\r\n"_s + m_downloaded,
                  TMessageKind::Information))
        return;
    // The file is opened by the desktop only after the user answers yes.
    OpenWithDesktop(m_downloaded);
}

// Makes lblFound act as a link: red while hovered, blue otherwise, and a mouse release opens the
// tooltip address with the program's own version appended; the release is consumed.
bool TfrmCheckUpdate::eventFilter(QObject *o, QEvent *e) {
    if (o == lblFound) {
        if (e->type() == QEvent::Enter) lblFound->setStyleSheet(u"color: red; text-decoration: underline;"_s);
        else if (e->type() == QEvent::Leave) lblFound->setStyleSheet(u"color: blue; text-decoration: underline;"_s);
        else if (e->type() == QEvent::MouseButtonRelease) {
            GuardEntry([this] { UserDialogs().OpenUrl(QUrl(lblFound->toolTip() + u"?update_"_s + VersionText())); });
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

// The timer stops first so no timeout fires later, and m_ignoreDocuments is set before the aborts
// so a finished version request is dropped; m_closed then ends CheckForUpdate's loop.
void TfrmCheckUpdate::closeEvent(QCloseEvent *e) {
    StartStopTimer.stop();
    m_ignoreDocuments = true;
    if (m_reply) m_reply->abort();
    if (m_download) m_download->abort();
    m_closed = true;
    QWidget::closeEvent(e);
}
