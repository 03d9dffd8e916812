/*
 * Carries work between the program and its request-session processes. EncodeSessionFrame and
 * TakeSessionFrames are the two halves of the frame format, a 4-byte big-endian body length
 * followed by a QDataStream body whose first byte is the frame kind. TRequestSessions starts the
 * processes, writes Request and Stop frames to their standard input and reads Ready, Log and
 * Result frames from their standard output in ReadFrom. Each session tracks the slot it is asking
 * (0 when idle); a Result for that slot or the end of the process hands the caller a TDone through
 * OnDone.
 */
#include "RequestSessions.h"
#include "PhoneRecords.h"
#include <QDataStream>
#include <QIODevice>
#include <QProcessEnvironment>
#include <QtEndian>

namespace {
// A frame declaring a length of zero or above this is treated as not coming from a session.
constexpr qint32 MaxFrameBytes = 256 * 1024 * 1024;  // a record with its loaded pages fits many times
}  // namespace

// Writer and reader must keep the same field order; these are used when a QList<TStoredServices>
// is streamed.
static QDataStream &operator<<(QDataStream &d, const TStoredServices &s) { return d << s.Login << s.ListText << s.When; }
static QDataStream &operator>>(QDataStream &d, TStoredServices &s) { return d >> s.Login >> s.ListText >> s.When; }

QByteArray EncodeSessionFrame(const TSessionFrame &f) {
    QByteArray body;
    {
        QDataStream d(&body, QIODevice::WriteOnly);
        // Both sides fix the stream version so encoding and decoding agree whatever Qt version
        // runs.
        d.setVersion(QDataStream::Qt_6_0);
        d << quint8(f.Kind);
        switch (f.Kind) {
        case TSessionFrameKind::Ready:
        case TSessionFrameKind::Stop: break;
        // The record travels as the byte array from IssaToBytes, is read back as a QByteArray and
        // rebuilt with IssaFromBytes.
        case TSessionFrameKind::Request: d << f.Slot << f.PauseMs << f.Login << f.Region << IssaToBytes(f.Record); break;
        case TSessionFrameKind::Log: d << f.Text << f.IsError; break;
        case TSessionFrameKind::Result: d << f.Slot << IssaToBytes(f.Record) << f.Services << f.Options; break;
        }
    }
    // Length prefix: a 300-byte body is preceded by the bytes 00 00 01 2C.
    QByteArray out(4, '\0');
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

bool TakeSessionFrames(QByteArray &buffer, QList<TSessionFrame> &out) {
    qsizetype at = 0;
    bool ok = true;
    // A partial frame, header or body, stays in buffer for the next read.
    while (buffer.size() - at >= 4) {
        const quint32 size = qFromBigEndian<quint32>(buffer.constData() + at);
        // Zero cannot be valid, since every body holds at least the kind byte.
        if (size == 0 || size > quint32(MaxFrameBytes)) {
            ok = false;
            break;
        }
        if (buffer.size() - at - 4 < qsizetype(size)) break;
        const QByteArray body = buffer.mid(at + 4, size);
        // The offset moves past the frame before it is parsed, so a broken frame is removed from
        // buffer together with the whole frames before it.
        at += 4 + size;
        QDataStream d(body);
        d.setVersion(QDataStream::Qt_6_0);
        TSessionFrame f;
        quint8 kind = 0;
        d >> kind;
        f.Kind = TSessionFrameKind(kind);
        QByteArray record;
        switch (f.Kind) {
        case TSessionFrameKind::Ready:
        case TSessionFrameKind::Stop: break;
        case TSessionFrameKind::Request: d >> f.Slot >> f.PauseMs >> f.Login >> f.Region >> record; break;
        case TSessionFrameKind::Log: d >> f.Text >> f.IsError; break;
        case TSessionFrameKind::Result: d >> f.Slot >> record >> f.Services >> f.Options; break;
        // An unknown kind byte breaks the stream.
        default: ok = false; break;
        }
        // The body must be read to its exact end with no stream error; an empty record field
        // leaves f.Record at its default instead of failing.
        if (!ok || d.status() != QDataStream::Ok || !d.atEnd() || (!record.isEmpty() && !IssaFromBytes(record, f.Record))) {
            ok = false;
            break;
        }
        out << f;
    }
    buffer.remove(0, at);
    return ok;
}

// --- the program's side -----------------------------------------------------------------------

TRequestSessions::TRequestSessions(QString program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments)) {}

// Finish(0) allows no waiting time, so every session still running is killed at once.
TRequestSessions::~TRequestSessions() { Finish(0); }

void TRequestSessions::Start(int count) {
    for (int i = 0; i < count; ++i) {
        // The index into m_sessions is what every handler captures; entries are never removed, so
        // it stays valid.
        const int index = int(m_sessions.size());
        auto s = std::make_unique<TSession>();
        s->Process = std::make_unique<QProcess>();
        QProcess *p = s->Process.get();
        // A session shows no window: it runs on the offscreen platform, without a GPU.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Chromium flags already set in the environment are kept; only their absence adds
        // --disable-gpu.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!env.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
            env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        p->setProcessEnvironment(env);
        // Standard error goes straight to the program's own, leaving standard output for frames
        // only.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(p, &QProcess::readyReadStandardOutput, this, [this, index] { ReadFrom(index); });
        QObject::connect(p, &QProcess::finished, this, [this, index](int code, QProcess::ExitStatus status) {
            // Output still in the pipe is read first, so a final Result is taken before
            // EndedSession reports the slot as failed.
            ReadFrom(index);
            EndedSession(index, status == QProcess::CrashExit ? QStringLiteral("сеанс запроса прерван")
                                                              : QStringLiteral("сеанс запроса завершился (код %1)").arg(code));
        });
        QObject::connect(p, &QProcess::errorOccurred, this, [this, index](QProcess::ProcessError e) {
            // Other process errors are followed by finished, which ends the session there.
            if (e == QProcess::FailedToStart)
                EndedSession(index, QStringLiteral("сеанс запроса не запустился: ") + m_sessions[size_t(index)]->Process->errorString());
        });
        m_sessions.push_back(std::move(s));
        // The session is stored before start, so a handler run during start finds its entry.
        p->start(m_program, m_arguments);
    }
}

bool TRequestSessions::Idle(int i) const {
    const TSession &s = *m_sessions[size_t(i)];
    // A session not yet ready, ended, or holding a slot is not available for a phone.
    return s.Ready && !s.Ended && s.Slot == 0;
}

bool TRequestSessions::Ended(int i) const { return m_sessions[size_t(i)]->Ended; }

bool TRequestSessions::AllEnded() const {
    for (const auto &s : m_sessions)
        if (!s->Ended) return false;
    return true;
}

bool TRequestSessions::Busy(int i) const { return m_sessions[size_t(i)]->Slot != 0; }
int TRequestSessions::BusySlot(int i) const { return m_sessions[size_t(i)]->Slot; }
qint64 TRequestSessions::BusyMs(int i) const {
    const TSession &s = *m_sessions[size_t(i)];
    return s.Slot ? s.Since.elapsed() : 0;
}

void TRequestSessions::Send(int i, int slot, int pauseMs, const QString &login, const QString &region, const TIssa &record) {
    TSession &s = *m_sessions[size_t(i)];
    TSessionFrame f;
    f.Kind = TSessionFrameKind::Request;
    f.Slot = slot;
    f.PauseMs = pauseMs;
    f.Login = login;
    f.Region = region;
    f.Record = record;
    // The slot is taken before the frame is written; ReadFrom frees it only for a Result with this
    // same slot.
    s.Slot = slot;
    s.Since.start();
    s.Process->write(EncodeSessionFrame(f));
}

void TRequestSessions::StopAll() {
    TSessionFrame f;
    f.Kind = TSessionFrameKind::Stop;
    const QByteArray bytes = EncodeSessionFrame(f);
    for (const auto &s : m_sessions)
        if (!s->Ended) s->Process->write(bytes);
}

void TRequestSessions::Kill(int i, const QString &failure) {
    TSession &s = *m_sessions[size_t(i)];
    if (s.Ended) return;
    // Disconnecting first keeps the finished handler from ending the session again with its own
    // message, so the failure given here is the one reported.
    s.Process->disconnect(this);
    s.Process->kill();
    s.Process->waitForFinished(3000);
    EndedSession(i, failure);
}

void TRequestSessions::Finish(int waitMs) {
    for (const auto &s : m_sessions)
        if (!s->Ended) s->Process->closeWriteChannel();
    QElapsedTimer t;
    t.start();
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        TSession &s = *m_sessions[i];
        if (s.Ended) continue;
        // One deadline covers all sessions: with Finish(5000) and the first taking 4000 ms, the
        // second gets 1000 ms; once it has passed, each remaining session is killed without
        // waiting.
        const int left = int(qMax<qint64>(0, waitMs - t.elapsed()));
        if (left > 0 && s.Process->waitForFinished(left)) continue;
        Kill(int(i), QStringLiteral("сеанс запроса завершён программой"));
    }
}

void TRequestSessions::ReadFrom(int i) {
    TSession &s = *m_sessions[size_t(i)];
    if (s.Ended) return;
    s.Input += s.Process->readAllStandardOutput();
    QList<TSessionFrame> frames;
    const bool ok = TakeSessionFrames(s.Input, frames);
    for (TSessionFrame &f : frames) {
        switch (f.Kind) {
        case TSessionFrameKind::Ready: s.Ready = true; break;
        case TSessionFrameKind::Log:
            if (OnLog) OnLog(i, f.Text, f.IsError);
            break;
        case TSessionFrameKind::Result:
            // A Result for another slot, or arriving when no slot is held, is dropped.
            if (f.Slot == s.Slot && s.Slot != 0) {
                s.Slot = 0;
                TDone done;
                done.Slot = f.Slot;
                done.Record = std::move(f.Record);
                done.Services = std::move(f.Services);
                done.Options = std::move(f.Options);
                if (OnDone) OnDone(i, std::move(done));
            }
            break;
        default: break;
        }
    }
    // Frames decoded before the bad data were handled above; only then is the session killed.
    if (!ok) Kill(i, QStringLiteral("сеанс запроса прислал непонятные данные"));
}

void TRequestSessions::EndedSession(int i, const QString &why) {
    TSession &s = *m_sessions[size_t(i)];
    if (s.Ended) return;
    s.Ended = true;
    // The ending is logged as an error only when a phone was being asked.
    if (OnLog) OnLog(i, why, s.Slot != 0);
    // A phone in flight is reported done with the reason as its failure, so the caller stops
    // waiting for it.
    if (s.Slot != 0) {
        TDone done;
        done.Slot = s.Slot;
        done.Failure = why;
        s.Slot = 0;
        if (OnDone) OnDone(i, std::move(done));
    }
}
