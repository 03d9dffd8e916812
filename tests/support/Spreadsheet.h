#pragma once
// Reads a spreadsheet file back the way a user's office suite does: LibreOffice converts it
// to CSV (UTF-8, comma-separated, formatted as shown), and the rows come back as cells.
#include <QList>
#include <QString>
#include <QStringList>

// The cells of the first sheet; fails the current test (and returns nothing) when
// LibreOffice is missing or the conversion fails.
QList<QStringList> SpreadsheetCells(const QString &file);
// One CSV text split into rows of cells (quotes as LibreOffice writes them).
QList<QStringList> ParseCsv(const QString &text);
// Converts a CSV file (UTF-8, comma-separated, standard column types) into an .xlsx workbook
// written by LibreOffice, in the given folder; returns its path (empty, with the current test
// failed, when the conversion fails).
QString XlsxFromCsvByLibreOffice(const QString &csvFile, const QString &outDir);
