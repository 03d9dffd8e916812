// Plugin files (header, icon, body), the results of a run as record and report, and the
// reply of a library plugin.
#include "BalanceParser_IssaPlugin.h"
#include "LibraryPlugin.h"
#include "PluginTestSupport.h"
#include "common.h"
#include <QBuffer>

using namespace Qt::StringLiterals;

namespace {

// The sample shipped with the program reads as a plugin: names, description, body.
TEST(PluginFile, SampleReads) {
    TJSPlugin p;
    p.LoadPluginFile(QStringLiteral(VELLORA_SAMPLES_DIR "/sample_operator.jsvl"));
    EXPECT_EQ(p.FullName, u"Пример: личный кабинет оператора"_s);
    EXPECT_EQ(p.ShortName, u"SampleOp"_s);
    EXPECT_EQ(p.Version, u"1.0"_s);
    EXPECT_EQ(p.Author, u"Vellora"_s);
    ASSERT_EQ(p.Description.size(), 3);
    EXPECT_TRUE(p.Description[0].startsWith(u"Пример плагина оператора."_s));
    ASSERT_FALSE(p.Body.isEmpty());
    EXPECT_TRUE(p.Body[0].startsWith(u"// Адрес сайта оператора."_s)) << p.Body[0].toStdString();
    EXPECT_EQ(p.Icon, IssaPluginIcon());
}

// Header fields: any spacing and case, the first matching line, values trimmed; every
// "Descript" line in order; the body after the first empty line (blanks count as empty).
TEST(PluginFile, HeaderFields) {
    TempWorkDir wd;
    WriteCp1251(wd.File(u"h.jsvl"_s), u"//  fullname:   Первый  \r\n// FULLNAME : Второй\r\n//ShortName:S1\r\n"
                                      "// my Version is : 2.5\r\n// author: А. Автор\r\n// Descript : строка 1\r\n"
                                      "// a comment\r\n// DESCRIPTION: строка 2\r\n   \r\nvar a = 1;\r\n\r\nvar b = 2;"_s);
    TJSPlugin p;
    p.LoadPluginFile(wd.File(u"h.jsvl"_s));
    EXPECT_EQ(p.FullName, u"Первый"_s);
    EXPECT_EQ(p.ShortName, u"S1"_s);
    EXPECT_EQ(p.Version, u"2.5"_s);
    EXPECT_EQ(p.Author, u"А. Автор"_s);
    EXPECT_EQ(p.Description, (QStringList{u"строка 1"_s, u"строка 2"_s}));
    EXPECT_EQ(p.Body, (QStringList{u"var a = 1;"_s, QString(), u"var b = 2;"_s}));
    EXPECT_THROW(p.LoadPluginFile(wd.File(u"missing.jsvl"_s)), VlError);
}

// Written and read back: the fields, the description and the body; the icon travels as
// zlib-packed upper-case hexadecimal and comes back pixel for pixel.
TEST(PluginFile, SaveAndLoadWithIcon) {
    TempWorkDir wd;
    TJSPlugin p;
    p.FullName = u"  Мой оператор "_s;
    p.ShortName = u"MyOp"_s;
    p.Version = u"3"_s;
    p.Author = u"Автор"_s;
    p.Description = {u"  Первая строка"_s, u"Вторая"_s, u""_s};
    p.Body = {u"response.Balance = 1;"_s, QString(), u"// конец"_s};
    QImage icon(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) icon.setPixelColor(x, y, QColor(x * 16, y * 16, 128));
    p.Icon = icon;
    p.SavePluginFile(wd.File(u"my.jsvl"_s));
    const QStringList lines = ReadText(wd.File(u"my.jsvl"_s)).split(u"\r\n"_s);
    ASSERT_GE(lines.size(), 18);
    EXPECT_EQ(lines[0], u"// Плагин оператора для программы Vellora"_s);
    EXPECT_EQ(lines[1], u"//"_s);
    EXPECT_EQ(lines[2], u"// Инструкция по использованию:"_s);
    EXPECT_EQ(lines[6], u"// FullName  : Мой оператор"_s);
    EXPECT_EQ(lines[7], u"// ShortName : MyOp"_s);
    EXPECT_EQ(lines[8], u"// Version   : 3"_s);
    EXPECT_TRUE(lines[9].startsWith(u"// Icon      : 78"_s)) << lines[9].toStdString();  // zlib header
    const QString hex = lines[9].mid(15);
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_EQ(lines[10], u"// Author    : Автор"_s);
    EXPECT_EQ(lines[11], u"// Types     : Автор"_s);
    EXPECT_EQ(lines[12], u"// Descript  : Первая строка"_s);
    EXPECT_EQ(lines[13], u"// Descript  : Вторая"_s);
    EXPECT_EQ(lines[14], QString());
    EXPECT_EQ(lines[15], u"response.Balance = 1;"_s);

    TJSPlugin q;
    q.LoadPluginFile(wd.File(u"my.jsvl"_s));
    EXPECT_EQ(q.FullName, u"Мой оператор"_s);
    EXPECT_EQ(q.ShortName, u"MyOp"_s);
    EXPECT_EQ(q.Description, (QStringList{u"Первая строка"_s, u"Вторая"_s}));
    EXPECT_EQ(q.Body, p.Body);
    EXPECT_EQ(q.Icon.convertToFormat(QImage::Format_RGB32), icon);
}

// An icon as another program encoded it (its own bitmap header, its own packing) is written
// back as it was while the picture stays; a new picture is encoded anew.
TEST(PluginFile, UnchangedIconKeepsItsText) {
    TempWorkDir wd;
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(QColor(10, 120, 200));
    icon.setDotsPerMeterX(0);  // as some writers leave it
    icon.setDotsPerMeterY(0);
    QByteArray bmp;
    QBuffer buf(&bmp);
    buf.open(QIODevice::WriteOnly);
    icon.save(&buf, "BMP");
    const QByteArray packed = qCompress(bmp, 9).mid(4);  // zlib at its best level, not the default
    const QString text = QString::fromLatin1(packed.toHex().toUpper());
    WriteCp1251(wd.File(u"i.jsvl"_s), u"// FullName : И\r\n// ShortName : I\r\n// Icon : "_s + text + u"\r\n\r\nvar a;"_s);
    TJSPlugin p;
    p.LoadPluginFile(wd.File(u"i.jsvl"_s));
    EXPECT_EQ(p.Icon.pixelColor(3, 3), QColor(10, 120, 200));
    p.SavePluginFile(wd.File(u"o.jsvl"_s));
    EXPECT_TRUE(ReadText(wd.File(u"o.jsvl"_s)).contains(u"// Icon      : "_s + text + u"\r\n"_s));
    // A changed picture is written as itself.
    p.Icon.setPixelColor(0, 0, QColor(255, 0, 0));
    p.SavePluginFile(wd.File(u"o.jsvl"_s));
    EXPECT_FALSE(ReadText(wd.File(u"o.jsvl"_s)).contains(text));
    TJSPlugin q;
    q.LoadPluginFile(wd.File(u"o.jsvl"_s));
    EXPECT_EQ(q.Icon.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(q.Icon.pixelColor(3, 3), QColor(10, 120, 200));
}

// The responses of a run as figures: every known name with its conversion (letter case
// ignored), pages, unknown names; a value that cannot be converted leaves its field.
TEST(PluginResults, CollectResponses) {
    TJSPlugin p;
    TIssa r;
    r.SMS = 5;
    QList<TJSPlugin::TReportRow> rows;
    const QList<QPair<QString, QString>> responses = {
        {u"balance"_s, u"-7.5"_s},       {u"Balance2"_s, u"1,25"_s},    {u"Balance3"_s, u"3"_s},
        {u"LicSchet"_s, u"Л/с 1"_s},     {u"PhoneReal"_s, u"+7916"_s},  {u"TarifPlan"_s, u"Т"_s},
        {u"BlockStatus"_s, u"Активен"_s}, {u"SpendBalance"_s, u"0.0001"_s}, {u"KreditLimit"_s, u"100"_s},
        {u"UslugiOn"_s, u"u"_s},         {u"UslugiOnText"_s, u"ut"_s},  {u"Currenc"_s, u"руб"_s},
        {u"Average"_s, u"1.5"_s},        {u"RealAverage"_s, u"2.5"_s},  {u"TurnOff"_s, u"12"_s},
        {u"TurnOffStr"_s, u"01.02.2025"_s}, {u"Recomend"_s, u"3.25"_s}, {u"SMS"_s, u"x"_s},
        {u"Min"_s, u"40"_s},             {u"SEC"_s, u"9"_s},            {u"SpendMin"_s, u"0.5"_s},
        {u"Expired"_s, u"31.12.2025"_s}, {u"ObPlat"_s, u"1.75"_s},      {u"Internet"_s, u"1024.5"_s},
        {u"Success"_s, u"true"_s},       {u"ErrorMsg"_s, QString()},    {u"AnyString"_s, u"<i>как есть</i>"_s},
        {u"pages"_s, u"a,b"_s},          {u"Pages"_s, u"a,b"_s},        {u"pages_0"_s, u"a"_s},
        {u"pages_1"_s, u"бв"_s},         {u"Mystery"_s, u"1"_s},
    };
    p.CollectResponses(responses, r, true, nullptr, rows);
    EXPECT_EQ(r.Balance, Money::FromRaw(-75000));
    EXPECT_EQ(r.Balance2, Money::FromRaw(12500));
    EXPECT_EQ(r.Balance3, Money::FromUnits(3));
    EXPECT_EQ(r.LicSchet, u"Л/с 1"_s);
    EXPECT_EQ(r.PhoneReal, u"+7916"_s);
    EXPECT_EQ(r.BlockStatus, u"Активен"_s);
    EXPECT_EQ(r.SpendBalance, Money::FromRaw(1));
    EXPECT_EQ(r.KreditLimit, Money::FromUnits(100));
    EXPECT_EQ(r.UslugiOnText, u"ut"_s);
    EXPECT_EQ(r.Currenc, u"руб"_s);
    EXPECT_DOUBLE_EQ(r.Average, 1.5);
    EXPECT_DOUBLE_EQ(r.RealAverage, 2.5);
    EXPECT_EQ(r.TurnOff, 12);
    EXPECT_EQ(r.TurnOffStr, u"01.02.2025"_s);
    EXPECT_DOUBLE_EQ(r.Recomend, 3.25);
    EXPECT_EQ(r.SMS, 5);  // "x" is no integer: left as it was
    EXPECT_EQ(r.Min, 40);
    EXPECT_EQ(r.Seconds, 9);
    EXPECT_DOUBLE_EQ(r.SpendMin, 0.5);
    EXPECT_EQ(r.BeeExpired, u"31.12.2025"_s);
    EXPECT_DOUBLE_EQ(r.ObPlat, 1.75);
    EXPECT_DOUBLE_EQ(r.Internet, 1024.5);
    EXPECT_TRUE(r.Success);
    EXPECT_EQ(r.AnyString, u"<i>как есть</i>"_s);
    EXPECT_EQ(r.Pages, (QStringList{u"a"_s, u"бв"_s}));
    ASSERT_EQ(rows.size(), responses.size() - 2);  // "pages" and "Pages" are not listed
    EXPECT_EQ(rows[rows.size() - 3].Name, u"pages[0]"_s);
    EXPECT_EQ(rows[rows.size() - 3].Value, u"1 байт"_s);
    EXPECT_EQ(rows[rows.size() - 2].Value, u"2 байт"_s);
    EXPECT_FALSE(rows.last().Known);
    EXPECT_TRUE(rows[17].Known);  // SMS counts as known though its value failed

    // A long page's size is grouped by thousands.
    TIssa big;
    rows.clear();
    p.CollectResponses({{u"pages_0"_s, QString(12345, u'x')}}, big, true, nullptr, rows);
    EXPECT_EQ(rows[0].Value, u"12\u00A0345 байт"_s);
}

// The report page: the description's values escaped, one row per response.
TEST(PluginResults, ReportPage) {
    TJSPlugin p;
    p.FullName = u"<A&B>"_s;
    p.Version = u"1\""_s;
    p.Author = u"Я"_s;
    p.Description = {u"x < y"_s, u"z"_s};
    const QString page = p.ReportPage({{u"Balance"_s, u"1"_s, true}, {u"Foo"_s, u"<b>"_s, false}});
    EXPECT_EQ(page, u"<html><body style=\"font-family: verdana; font-size:12px\">\r\n"
                    "Информация о плагине:<table border=\"1\" style=\"font-family: verdana; font-size:12px\">\r\n"
                    "<tr><td><b>Название</b></td><td>&lt;A&amp;B&gt;</td></tr>\r\n"
                    "<tr><td><b>Версия</b></td><td>1&quot;</td></tr>\r\n"
                    "<tr><td><b>Автор</b></td><td>Я</td></tr>\r\n"
                    "<tr><td><b>Описание</b></td><td>x &lt; y<br>\r\nz</td></tr>\r\n"
                    "</table>\r\n<br>\r\n"
                    "Плагин вернул следующие результаты:<table border=\"1\" style=\"font-family: verdana; font-size:12px\">\r\n"
                    "<tr><th>Параметр</th><th>Значение</th><th>Примечание</th>\r\n"
                    "<tr><td>Balance</td><td>1</td><td>&nbsp;</td></tr>\r\n"
                    "<tr><td>Foo</td><td><b></td><td><font color=\"red\">Неизвестный параметр</font></td></tr>\r\n"
                    "</table>\r\n</body></html>"_s);
}

// The reply of a library plugin.
TEST(LibraryPluginReplyParser, Figures) {
    TIssa r;
    r.UserName = u"старое"_s;
    ParseBalance_IssaPlugin(u"<Balance>12.5</Balance><Min>30</Min>"_s, r);
    EXPECT_EQ(r.Balance, Money::FromRaw(125000));
    EXPECT_EQ(r.Min, 30);
    EXPECT_TRUE(r.UserName.isEmpty());
    EXPECT_TRUE(r.ErrorMsg.isEmpty());
    EXPECT_EQ(r.Status, StatusParsed);

    ParseBalance_IssaPlugin(u"<Response><LicSchet>L1</LicSchet><UserName>A &amp; B &lt;C&gt;</UserName>"
                            "<TarifPlan>T</TarifPlan><TurnOff>01.01.2026</TurnOff><BlockStatus>Б</BlockStatus>"
                            "<AnyString>S</AnyString><Sec>15</Sec><Internet>2.5</Internet><Expired>E</Expired>"
                            "</Response>"_s,
                            r);
    EXPECT_TRUE(r.Balance.IsZero());
    EXPECT_EQ(r.LicSchet, u"L1"_s);
    EXPECT_EQ(r.UserName, u"A & B <C>"_s);
    EXPECT_EQ(r.TurnOffStr, u"01.01.2026"_s);
    EXPECT_EQ(r.BlockStatus, u"Б"_s);
    EXPECT_EQ(r.AnyString, u"S"_s);
    EXPECT_EQ(r.Seconds, 15);
    EXPECT_DOUBLE_EQ(r.Internet, 2.5);
    EXPECT_EQ(r.BeeExpired, u"E"_s);

    // An error is a failure a later attempt may cure; the figures stay.
    ParseBalance_IssaPlugin(u"<Response><Error>Сайт недоступен</Error><Balance>1</Balance></Response>"_s, r);
    EXPECT_EQ(r.ErrorMsg, u"Сайт недоступен"_s);
    EXPECT_EQ(r.Status, StatusFailed);
    EXPECT_EQ(r.LicSchet, u"L1"_s);
}

// The request texts of library plugins: the program's XML with every value escaped.
TEST(LibraryPluginRequest, Texts) {
    EXPECT_EQ(IssaPluginRequestText(u"9161"_s, u"a<b>&\"c'"_s),
              u"<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n<Request>\r\n"
              "  <ParentWindow>00000000</ParentWindow>\r\n  <Login>9161</Login>\r\n"
              "  <Password>a&lt;b&gt;&amp;&quot;c&apos;</Password>\r\n</Request>"_s);
    EXPECT_EQ(InfoWindowPluginRequestText(3, u"916"_s, u"МтсЛК"_s, u"МТС & Ко"_s, u"https://x/?a=1&b=2"_s),
              u"<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n<Request>\r\n"
              "  <ParentWindow>00000000</ParentWindow>\r\n  <NN>3</NN>\r\n  <PhoneNumber>916</PhoneNumber>\r\n"
              "  <Operator_Short>МтсЛК</Operator_Short>\r\n  <Operator_Long>МТС &amp; Ко</Operator_Long>\r\n"
              "  <LoginURL>https://x/?a=1&amp;b=2</LoginURL>\r\n</Request>"_s);
}

}  // namespace
