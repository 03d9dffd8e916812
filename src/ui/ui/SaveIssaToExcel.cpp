/*
 * Exports the current phone figures to a new spreadsheet. A marked-only export first checks that
 * some phone is marked. The user then picks the file, starting from a timestamped proposal, and
 * the sheet is written and logged. Finally the user is offered to open the file.
 */
#include "SaveIssaToExcel.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "TLogger.h"
#include "UserDialogs.h"
#include "XlsxExport.h"
#include "common.h"
#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QString ProposedExcelFileName() {
    // The time is written with hyphens, as in "hh-mm-ss", because a colon is not allowed in file
    // names on Windows.
    return QDir(ExportFolder()).filePath(u"Balance "_s + DateTimeToQt(Now()).toString(u"yyyy-MM-dd hh-mm-ss"_s) + u".xlsx"_s);
}

void SaveInfoToExcel(QWidget *parent, bool onlyMarked) {
    Guarded(u"SaveIssaToExcel.SaveInfoToExcel"_s, [&] {
        if (onlyMarked && !AnyPhoneMarked()) {
            ShowMessage(parent, u"\"Подсвеченных\" телефонов нет !"_s);
            return;
        }
        const QString file = Guarded(u"SaveIssaToExcel.ChooseExcelFile"_s, [&] {
            return ChooseExportFile(parent, ProposedExcelFileName(), u"Книга Excel (*.xlsx)"_s);
        });
        // An empty name ends the export with nothing written and nothing logged.
        if (file.isEmpty()) return;
        PhonesSheet(onlyMarked).Save(file, u"Баланс"_s);
        Log(u"Экспорт в Excel: "_s + file);
        if (AskYesNo(parent, u"Текущие данные по всем телефонам успешно записаны в Excel. Открыть?"_s))
            OpenWithDesktop(file);
    });
}
