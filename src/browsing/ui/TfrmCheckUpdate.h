#pragma once
// TfrmCheckUpdate: asks the update server for the newest version and compares it with the
// program's own. Interactive from the tray; silent after a request cycle (shown only for a
// version it has not shown before). When the server offers a download with its size and
// SHA-256, the file is fetched and checked first and then only offered: it is opened with the
// desktop's program after the user agrees, never run by the program itself.
#include "CheckUpdate.h"
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class TIniFile;

class TfrmCheckUpdate : public QWidget {
    Q_OBJECT
public:
    // ini: the in-memory "Options.ini" (server addresses, [Updates] "LastRequest" and
    // "LastKnownVer"); downloads go to downloadFolder.
    TfrmCheckUpdate(TIniFile &ini, const QString &downloadFolder);
    ~TfrmCheckUpdate() override;
    static TfrmCheckUpdate *Instance();  // the window that exists, or null

    // Both return only when the window has been closed.
    void CheckForUpdate();
    void CheckForUpdateSilently();

    // --- what the window shows (its own checks and tests of its look) ---
    QString ResultText() const;       // the shown result label's text; empty while waiting
    bool Closed() const { return m_closed; }
    QString DownloadedFile() const { return m_downloaded; }  // checked file offered; empty when none

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void SendRequest();
    void TimedOut();
    void Answered(QNetworkReply *reply);
    void ShowResult(QLabel *label, const QString &text);
    void StartDownload(const TVersionFile &file);
    void Downloaded(QNetworkReply *reply, qint64 size, const QString &sha256);
    void OfferDownloaded();
    void ShowCentred();

    TIniFile &m_ini;
    QString m_folder;
    bool m_silent = false;
    bool m_ignoreDocuments = false;
    bool m_closed = false;
    QString m_versionFile;
    QString m_foundVersion;
    QString m_downloaded;
    QNetworkAccessManager *m_net = nullptr;
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_download;

    QLabel *Label1 = nullptr;
    QLabel *lblNotFound = nullptr;
    QLabel *lblFound = nullptr;
    QLabel *lblError = nullptr;
    QLabel *lblDownload = nullptr;
    QPushButton *bnInstall = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QTimer StartStopTimer;
    int m_timerTag = 0;
};
