#pragma once
// Windows-1251 at every file, page and network boundary; QString inside the program.
#include <QByteArray>
#include <QString>

QString FromCp1251(const QByteArray &bytes);
QByteArray ToCp1251(const QString &text);
// Reads a whole file as Windows-1251 text; false when it cannot be opened.
bool ReadCp1251File(const QString &path, QString &text);
// Writes text as Windows-1251 through a temporary file and a rename, so the old file stays
// whole when writing fails. Returns false (and leaves the old file) on failure.
bool WriteCp1251FileAtomic(const QString &path, const QString &text, QString *error = nullptr);
bool WriteFileAtomic(const QString &path, const QByteArray &bytes, QString *error = nullptr);
