#pragma once
// Windows-1251 at every file, page and network boundary; QString inside the program.
#include <QByteArray>
#include <QString>
#include <functional>

QString FromCp1251(const QByteArray &bytes);
QByteArray ToCp1251(const QString &text);
// Reads a whole file as Windows-1251 text; false when it cannot be opened.
bool ReadCp1251File(const QString &path, QString &text);
// Writes text as Windows-1251 through a temporary file and a rename, so the old file stays
// whole when writing fails. Returns false (and leaves the old file) on failure.
// ownerOnly: the file holds secrets and is readable and writable by the user only (also
// while it is still the temporary file).
bool WriteCp1251FileAtomic(const QString &path, const QString &text, QString *error = nullptr,
                           bool ownerOnly = false);
bool WriteFileAtomic(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                     bool ownerOnly = false);
// Tests only: called once in the middle of every atomic write, after the first half of the
// bytes has reached the temporary file (lets a test kill the process mid-save).
void SetAtomicWriteInterruptHook(std::function<void()> hook);
