#pragma once
// Copies of the history database made through SQLite's online backup, so that a store in use
// (other connections reading and appending rows) is copied as one consistent state.
#include <QString>

// Copies the SQLite database `from` into `to` page by page within one read transaction of
// `from`: rows appended by other connections while it runs are either all in the copy or
// not at all. `to` is created when missing; an existing database there is replaced as one
// write transaction (connections open on it see the old or the new content, never a mix).
// Throws VlError with the engine's message; `to` is then unchanged.
void CopySqliteDatabase(const QString &from, const QString &to);

// Checks that the file is a readable SQLite database holding the history table "Phones";
// throws VlError naming what is wrong.
void CheckHistoryDatabaseFile(const QString &path);
