#pragma once
// TdmWWW: the built-in web server that shows the information page to other computers.
// Created on the UI thread before the main window; its connections are served on a thread
// of their own, while every information page is built here, on the UI thread, where the
// phone records and the settings are written.
#include <QObject>
#include <QString>

class QThread;
class TWwwServer;

class TdmWWW : public QObject {
    Q_OBJECT
public:
    explicit TdmWWW(QObject *parent = nullptr);
    ~TdmWWW() override;

    // Run after the settings are loaded and after they are saved: sets the software name,
    // stops the server and, when "cbWWWEnabled" is on, listens on "edWWWPort" (a value that
    // is not a number gives 0: any free port): on all local addresses when a password is
    // set, on 127.0.0.1 only while "edWWWPassword" is empty. Throws VlError when the port
    // cannot be opened, and keeps the server off when the stored [WWW] Password of
    // "Options.ini" cannot be decoded. Logs where it listens.
    void Configure();
    void Stop();
    // Listens on 127.0.0.1 only, also with a password (the demonstration's page).
    void SetLoopbackOnly(bool on) { m_loopbackOnly = on; }

    bool IsListening() const;
    quint16 Port() const;  // 0 when not listening

    // "Vellora 16.17.test": sent with every response.
    static QString SoftwareName();
    // The information page (the page builder).
    static QString WWW_InfoPage();

    // The server object (its thread); for tests that tune limits and time-outs.
    TWwwServer *Server() const { return m_server; }

signals:
    void PageBuilt(quint64 id, const QString &page, const QString &error);

private:
    void OnPageWanted(quint64 id);
    QThread *m_thread = nullptr;
    TWwwServer *m_server = nullptr;
    bool m_loopbackOnly = false;
};

// Runs fn on the server's thread and waits for it.
void RunOnServerThread(TWwwServer *server, const std::function<void()> &fn);
