// The colours a user sees for settings and phones as the program loads them from
// "Options.ini" and "phones.ini": the marks of a phone never asked yet, and the purple of the
// operator's columns.
#include "Columns.h"
#include "IniFile.h"
#include "PhoneRecords.h"
#include "PhonesIni.h"
#include "PhonesModel.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "TrayHintLines.h"
#include "Win1251.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void LoadTexts(const TempWorkDir &work, const QString &options, const QString &phones) {
    TIniFile ini;
    ini.LoadFromText(options);
    LoadIniFile(ini);
    QFile f(work.File(u"phones.ini"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ToCp1251(phones));
    f.close();
    ASSERT_TRUE(LoadPhonesInfoFromIni(work.File(u"phones.ini"_s), PhoneSlotCount));
}

}  // namespace

// A phone never asked yet has no successful request and a zero balance: under its threshold
// it is marked in the colour of a failed request's mark, light red, in the phones window as
// in the tray hint (and on the web page, its "mark_us" class); without a threshold it is grey.
TEST(MarkColours, NeverRequestedPhoneUnderItsThresholdIsLightRedEverywhere) {
    TempWorkDir work;
    LoadTexts(work, u"[Mark]\r\ncbMarkIfBalance=1\r\nedBalanceLessThen=2.5\r\n"_s,
              u"[Phone] #1\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9161234567\r\nAlias=Новый\r\n"
              u"[Phone] #2\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9161234568\r\nAlias=Без порога\r\n"
              u"Individual=TRUE\r\nBalanceLessThen=-230973\r\n"_s);
    ASSERT_EQ(IssaArray(1).LastQueryTime, 0.0);
    const TPhonesColors colors;
    EXPECT_EQ(PhoneCellStyle(u"Balance"_s, 1, colors).Font, QColor(250, 110, 110));
    EXPECT_EQ(PhoneCellStyle(u"Balance"_s, 2, colors).Font, QColor(128, 128, 128));
    TPhonesInfo lines;
    FillPhonesInfo(lines, 10, -1);
    EXPECT_EQ(lines[1].Color, HintColorMarkedFailed);  // 0x6E6EFA as blue, green, red: (250, 110, 110)
    EXPECT_EQ(lines[2].Color, HintColorFailed);
}

// The operator's columns (and the NN column) are purple: red 0x63, green 0x42, blue 0x76, the
// web page's "#634276".
TEST(MarkColours, OperatorColumnsArePurple) {
    TempWorkDir work;
    LoadTexts(work, u"[Hint Window]\r\ncbAlias=1\r\n"_s,
              u"[Phone] #1\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9161234567\r\nAlias=Мама\r\n"_s);
    const QColor purple(0x63, 0x42, 0x76);
    TPhonesModel model;
    model.CreateGreed();
    auto header = [&](const QString &id) {
        const int col = model.ColumnOf(id);
        EXPECT_GE(col, 0) << id.toStdString();
        return model.headerData(col, Qt::Horizontal, Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_EQ(header(u"Alias"_s), purple);
    EXPECT_EQ(header(u"NN"_s), purple);
    EXPECT_EQ(PhoneCellStyle(u"NN"_s, 1, TPhonesColors()).Font, purple);
    EXPECT_EQ(header(u"Balance"_s), QColor(0x80, 0x00, 0x00));  // maroon
}
