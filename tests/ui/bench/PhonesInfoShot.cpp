// Draws the phones window with a dozen phones in every state into a PNG (offscreen):
//   phonesinfo_shot <file.png>
#include "IniFile.h"
#include "PhonesInfo.h"
#include "PhonesInfoFixture.h"
#include "SetupModel.h"
#include <QApplication>
#include <QPixmap>
#include <QTableView>
#include <clocale>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) {
        std::fprintf(stderr, "usage: phonesinfo_shot <file.png>\n");
        return 2;
    }
    phones_fixture::FillDozen();
    Setup().SetChecked(TSetting::cbSummarBalance, true);
    TIniFile ini;
    TfrmPhonesInfo w(ini);
    w.CreateGreed();
    w.FormShow();
    // The offscreen desktop is small; the picture shows every default column.
    w.resize(960, 330);
    w.Grid()->selectRow(2);
    QApplication::processEvents();
    const bool ok = w.grab().save(QString::fromLocal8Bit(argv[1]));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[1]);
    return ok ? 0 : 1;
}
