/*
 * Converts between QString and Windows-1251 bytes through one codec looked up on first use, and
 * writes files through QSaveFile, so the new bytes replace the file at the path only when the
 * commit succeeds.
 */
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

bool WriteFileAtomic(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    // A short write cancels the save: the temporary file is dropped and the existing file stays as
    // it was.
    if (f.write(bytes) != bytes.size()) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    // The commit is the step that replaces the target; when it fails the old file stays too.
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

bool WriteCp1251FileAtomic(const QString &path, const QString &text, QString *error) {
    return WriteFileAtomic(path, ToCp1251(text), error);
}
