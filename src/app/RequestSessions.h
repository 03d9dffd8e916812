#pragma once
// Request sessions: with [Requests] "Sessions" above 1 the phones of a run are asked by that
// many copies of the program started in the request session mode ("/RequestWorker"), each a
// process with a browser and an off-the-record profile of its own. A session loads the work
// folder's settings and phone list, asks the phones it is handed one at a time and hands each
// result back; it writes no file of the work folder (its log lines, the services lists it read
// and the results, with any setting a request changed, come back to the program, which stores
// them one at a time in slot order).
//
// Between the program and a session: frames on the session's standard input and output, each
// a 32-bit big-endian length and a QDataStream (Qt 6.0) of a kind byte and its fields.
#include "MyTypes.h"
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

enum class TSessionFrameKind : quint8 { Ready = 1, Request = 2, Stop = 3, Log = 4, Result = 5 };

// A services list a session read during a request (stored by the program).
struct TStoredServices {
    QString Login;
    QString ListText;
    TDateTime When = 0;
};

struct TSessionFrame {
    TSessionFrameKind Kind = TSessionFrameKind::Ready;
    qint32 Slot = 0;
    qint32 PauseMs = 0;
    QString Login;        // Request: the phone's login and operator as the program has them
    QString Region;
    QString Text;         // Log
    bool IsError = false;  // Log
    TIssa Record;          // Request: the record before; Result: the record after
    QList<TStoredServices> Services;  // Result
    QMap<qint32, QString> Options;    // Result: settings of "Options.ini" the request changed (TOption → text)
};

QByteArray EncodeSessionFrame(const TSessionFrame &frame);
// Takes every whole frame off the front of buffer. False when a frame cannot be read (the
// peer is not a session of this program); what was taken before stays in out.
bool TakeSessionFrames(QByteArray &buffer, QList<TSessionFrame> &out);

// The program's side: the session processes of one run.
class TRequestSessions : public QObject {
public:
    struct TDone {
        int Slot = 0;
        TIssa Record;
        QList<TStoredServices> Services;
        QMap<qint32, QString> Options;
        QString Failure;  // not empty: the session ended or broke off; Record is not a result
    };

    // program and arguments start one session.
    TRequestSessions(QString program, QStringList arguments);
    ~TRequestSessions() override;

    // Starts count sessions (they report ready by themselves).
    void Start(int count);
    int Count() const { return int(m_sessions.size()); }
    // A session that is ready and asks no phone.
    bool Idle(int session) const;
    bool Ready(int session) const { return m_sessions[size_t(session)]->Ready; }
    // A session that has ended (or never started).
    bool Ended(int session) const;
    bool AllEnded() const;
    bool Busy(int session) const;
    int BusySlot(int session) const;
    qint64 BusyMs(int session) const;
    // Hands a phone to an idle session.
    void Send(int session, int slot, int pauseMs, const QString &login, const QString &region, const TIssa &record);
    // Every session ends the request it is doing as stopped by the user.
    void StopAll();
    // Ends a session at once (its phone, if any, is reported done with the failure).
    void Kill(int session, const QString &failure);
    // Closes the sessions' input and waits up to waitMs for them to end; then kills them.
    void Finish(int waitMs);

    std::function<void(int session, const QString &text, bool isError)> OnLog;
    std::function<void(int session, TDone done)> OnDone;

private:
    struct TSession {
        std::unique_ptr<QProcess> Process;
        QByteArray Input;
        bool Ready = false;
        bool Ended = false;
        int Slot = 0;  // the phone being asked, 0 when none
        QElapsedTimer Since;
    };
    void ReadFrom(int session);
    void EndedSession(int session, const QString &why);

    QString m_program;
    QStringList m_arguments;
    std::vector<std::unique_ptr<TSession>> m_sessions;
};
