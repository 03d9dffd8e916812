#pragma once
// The phones window's "Экспорт баланса в Excel": the current figures of all monitored phones,
// or of the marked ones, into a new spreadsheet file, then an offer to open it.
class QWidget;

// The proposed file name "Balance yyyy-mm-dd hh-nn-ss.xlsx" in the user's documents folder.
#include <QString>
QString ProposedExcelFileName();

// Runs the whole export with its questions; the file name comes from the save dialog.
void SaveInfoToExcel(QWidget *parent, bool onlyMarked);
