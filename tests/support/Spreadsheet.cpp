/*
 * Reads spreadsheets back through LibreOffice for test assertions, and builds .xlsx inputs with
 * it. SpreadsheetCells and XlsxFromCsvByLibreOffice both run soffice headless with a throw-away
 * profile folder as its home and user installation, wait up to two minutes, then look in the
 * output folder for a file named after the input's base name. Any failure is recorded with
 * ADD_FAILURE and the result is empty. ParseCsv splits the converted text into rows of cells.
 */
#include "Spreadsheet.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

QList<QStringList> ParseCsv(const QString &text) {
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    // any records that the current row has begun, so a last line with no line end still becomes a
    // row, while a trailing line end adds no extra empty row.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch == u'"') {
                // Inside quotes, a doubled quote is one literal quote: "a""b" gives a"b.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += ch;
            }
            // While quoted, commas and line ends stay part of the cell.
            continue;
        }
        // A quote outside a quoted section opens one, even in the middle of a cell.
        if (ch == u'"') {
            quoted = true;
            any = true;
        } else if (ch == u',') {
            row << cell;
            cell.clear();
            any = true;
        } else if (ch == u'\n' || ch == u'\r') {
            // CRLF counts as one line end, and a lone CR or LF also ends the row; an empty line
            // gives a row holding one empty cell.
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            row << cell;
            rows << row;
            row.clear();
            cell.clear();
            any = false;
        } else {
            cell += ch;
            any = true;
        }
    }
    // Traces: "a,b" gives [[a,b]], "a\n" gives [[a]], "\n" gives [[""]], and empty text gives no
    // rows.
    if (any || !cell.isEmpty()) {
        row << cell;
        rows << row;
    }
    return rows;
}

QList<QStringList> SpreadsheetCells(const QString &file) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        ADD_FAILURE() << "LibreOffice (soffice) is not installed: scripts/deps.sh installs libreoffice-calc-nogui";
        return {};
    }
    // Both temporary folders are deleted when the function returns, together with the CSV read
    // from out.
    QTemporaryDir out;
    QTemporaryDir profile;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and the user installation point at the fresh profile, so every conversion starts from
    // an empty profile instead of the user's own.
    env.insert(QStringLiteral("HOME"), profile.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Keeps the test process's Qt platform setting from passing on to soffice.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(office, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"), QStringLiteral("--outdir"),
                     out.path(), file});
    // On timeout the process is killed and reaped, so none is left running after the test.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "LibreOffice did not finish converting " << file.toStdString();
        return {};
    }
    // The output is named after the input's complete base name, so "a.b.xlsx" becomes "a.b.csv".
    const QString csv = QDir(out.path()).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".csv"));
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "LibreOffice wrote no CSV for " << file.toStdString() << ": "
                      << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
        return {};
    }
    // The conversion was asked for UTF-8 text, so the file is decoded as UTF-8.
    return ParseCsv(QString::fromUtf8(f.readAll()));
}

// Only the profile is temporary; the workbook stays in outDir for the caller.
QString XlsxFromCsvByLibreOffice(const QString &csvFile, const QString &outDir) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        ADD_FAILURE() << "LibreOffice (soffice) is not installed: scripts/deps.sh installs libreoffice-calc-nogui";
        return {};
    }
    QTemporaryDir profile;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), profile.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(office, {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"),
                     QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("--outdir"), outDir, csvFile});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "LibreOffice did not finish converting " << csvFile.toStdString();
        return {};
    }
    // For outDir and "data.csv" this checks outDir/data.xlsx.
    const QString xlsx = QDir(outDir).filePath(QFileInfo(csvFile).completeBaseName() + QStringLiteral(".xlsx"));
    if (!QFileInfo::exists(xlsx)) {
        ADD_FAILURE() << "LibreOffice wrote no .xlsx for " << csvFile.toStdString() << ": "
                      << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
        return {};
    }
    return xlsx;
}
