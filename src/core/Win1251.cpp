#include "Win1251.h"
#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

static QTextCodec *Codec() {
    static QTextCodec *codec = QTextCodec::codecForName("windows-1251");
    return codec;
}

QString FromCp1251(const QByteArray &bytes) { return Codec()->toUnicode(bytes); }

QByteArray ToCp1251(const QString &text) { return Codec()->fromUnicode(text); }

bool ReadCp1251File(const QString &path, QString &text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    text = FromCp1251(f.readAll());
    return true;
}

static std::function<void()> &AtomicWriteInterruptHook() {
    static std::function<void()> hook;
    return hook;
}

void SetAtomicWriteInterruptHook(std::function<void()> hook) { AtomicWriteInterruptHook() = std::move(hook); }

bool WriteFileAtomic(const QString &path, const QByteArray &bytes, QString *error, bool ownerOnly) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    if (ownerOnly && !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    const qint64 half = bytes.size() / 2;
    bool ok = f.write(bytes.constData(), half) == half;
    if (ok && AtomicWriteInterruptHook()) {
        ok = f.flush();
        AtomicWriteInterruptHook()();
    }
    ok = ok && f.write(bytes.constData() + half, bytes.size() - half) == bytes.size() - half;
    // The buffered bytes reach the disk before the new file replaces the old one: a disk that
    // takes no more fails here, and QSaveFile's commit would not see that failure (it would
    // put the cut file in place of the whole one).
    ok = ok && f.flush() && f.error() == QFileDevice::NoError;
    if (!ok) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool WriteCp1251FileAtomic(const QString &path, const QString &text, QString *error, bool ownerOnly) {
    return WriteFileAtomic(path, ToCp1251(text), error, ownerOnly);
}
