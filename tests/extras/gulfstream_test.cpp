// The contracts of the Gulfstream service: the gate's reply, colours by payment date, order,
// and the contracts file with the user's aliases.
#include "Gulfstream.h"
#include "TestSupport.h"
#include "Win1251.h"
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Builds a contract from its client, number, last-payment text and stopped flag.
std::shared_ptr<TContract> C(const QString &client, const QString &number, const QString &lastPay, bool stopped = false) {
    auto c = std::make_shared<TContract>();
    c->Client = client;
    c->Number = number;
    c->LastPay = lastPay;
    c->Stopped = stopped;
    return c;
}
}  // namespace

TEST(Gulfstream, ReplyLinesFillTheHolder) {
    // The second contract lists its fields in another order and holds a <message> of its own; that
    // message must not become the holder's message.
    const QString reply = u"<?xml version=\"1.0\"?>\n<reply>\n<message>Оплатите до 10 числа</message>\n"
                          u"<message_url>http://pay.example/</message_url>\n"
                          u"<contract>\n<clnt>12/345</clnt>\n<number>6/1001</number>\n<recommend>25.00</recommend>\n"
                          u"<last_pay>10.00 от 05.03.2024</last_pay>\n<stopped>false</stopped>\n</contract>\n"
                          u"<contract><clnt>12/345</clnt><number>2/1002</number><stopped>true</stopped>\n"
                          u"<message>inside a contract: not a message</message>\n"
                          u"<last_pay>Оплат не было</last_pay>\n<recommend>3</recommend>\n</contract>\n</reply>"_s;
    TGulfstream g;
    // The old error text is set beforehand to show that a successful parse clears it.
    g.ErrorText = u"old"_s;
    ParseGulfstreamReply(reply, g);
    EXPECT_EQ(g.Message, u"Оплатите до 10 числа"_s);
    EXPECT_EQ(g.MessageUrl, u"http://pay.example/"_s);
    EXPECT_EQ(g.ErrorText, QString());
    ASSERT_EQ(g.Contracts.size(), 2);
    EXPECT_EQ(g.Contracts[0]->Client, u"12/345"_s);
    EXPECT_EQ(g.Contracts[0]->Number, u"6/1001"_s);
    EXPECT_EQ(g.Contracts[0]->Recommend, u"25.00"_s);
    EXPECT_EQ(g.Contracts[0]->LastPay, u"10.00 от 05.03.2024"_s);
    EXPECT_FALSE(g.Contracts[0]->Stopped);
    EXPECT_TRUE(g.Contracts[1]->Stopped);
    EXPECT_EQ(g.Contracts[1]->Number, u"2/1002"_s);
    EXPECT_EQ(g.Contracts[1]->Recommend, u"3"_s);

    // Parsing into the same holder replaces what the first reply left: the contracts are emptied
    // rather than added to, and a <message> that is never closed leaves Message empty.
    ParseGulfstreamReply(u"<ERROR>Неверный логин</ERROR>\n<message>open tag only\n"_s, g);
    EXPECT_EQ(g.ErrorText, u"Неверный логин"_s);
    EXPECT_EQ(g.Message, QString());
    EXPECT_TRUE(g.Contracts.isEmpty());
    // An error reply becomes a notice flagged as an error, with the error text as its text.
    EXPECT_EQ(GulfstreamNoticeOf(g).Text, u"Неверный логин"_s);
    EXPECT_TRUE(GulfstreamNoticeOf(g).IsError);
}

TEST(Gulfstream, ColoursFollowThePaymentDate) {
    struct Case {
        const char16_t *LastPay;
        QDate Today;
        quint32 Font;
    };
    // Payment on 2 March 2024: green on 10 March, red on 20 March, black on 3 March. A December
    // payment is red on 2 January; a date after today is black; "no payments" is red.
    const Case cases[] = {
        {u"100 от 02.03.2024", QDate(2024, 3, 10), GulfstreamGreen},
        {u"100 от 02.03.2024", QDate(2024, 3, 20), GulfstreamRed},
        {u"100 от 02.03.2024", QDate(2024, 3, 3), GulfstreamBlack},
        {u"100 от 15.12.2023", QDate(2024, 1, 2), GulfstreamRed},
        {u"100 от 15.04.2024", QDate(2024, 3, 20), GulfstreamBlack},
        {u"Оплат не было", QDate(2024, 3, 2), GulfstreamRed},
    };
    for (const Case &c : cases) {
        TContracts list{C(u"1/2"_s, u"6/1"_s, QString::fromUtf16(c.LastPay))};
        ApplyContractColors(list, c.Today);
        EXPECT_EQ(list[0]->FontColor, c.Font) << QString::fromUtf16(c.LastPay).toStdString() << " "
                                               << c.Today.toString().toStdString();
        // For running contracts the background stays yellow and there is no hint.
        EXPECT_EQ(list[0]->BackColor, GulfstreamYellow);
        EXPECT_EQ(list[0]->HintText, QString());
    }
    TContracts list{C(u"1/2"_s, u"6/1"_s, u"x"_s, true), C(u"1/2"_s, u"6/2"_s, u"плохая дата"_s),
                    C(u"1/2"_s, u"6/3"_s, u"100 от 02.01.2000"_s)};
    // The colour is preset to a marker, so finding it unchanged shows the third contract was not
    // coloured.
    list[2]->FontColor = 0x123456;
    ApplyContractColors(list, QDate(2024, 3, 10));
    EXPECT_EQ(list[0]->BackColor, GulfstreamGrey);
    EXPECT_EQ(list[0]->HintText, u"Договор приостановлен"_s);
    EXPECT_EQ(list[1]->BackColor, GulfstreamYellow);
    EXPECT_EQ(list[2]->FontColor, 0x123456u);  // the colouring stopped at the unreadable date
}

TEST(Gulfstream, OrderRunningFirstThenClientRankNumber) {
    TContracts list{C(u"12/345"_s, u"2/1002"_s, u""_s), C(u"12/345"_s, u"6/1003"_s, u""_s, true),
                    C(u"12/345"_s, u"6/1001"_s, u""_s), C(u"11/999"_s, u"99/7"_s, u""_s),
                    C(u"12/345"_s, u"77/5"_s, u""_s)};
    // Client 11/999 sorts first, then client 12/345's running contracts by rank (6, 2, 77), and
    // the stopped 6/1003 comes last.
    SortContracts(list);
    QStringList order;
    for (const auto &c : list) order << c->Number;
    EXPECT_EQ(order, (QStringList{u"99/7"_s, u"6/1001"_s, u"2/1002"_s, u"77/5"_s, u"6/1003"_s}));
    // The key of 6/1001 is made of right-aligned fields: " 0" for running, then client "12" and
    // "345", rank "1" for service 6, and number "1001", each field six wide.
    EXPECT_EQ(list[1]->SortKey, u" 0    12   345     1  1001"_s);
    // The type name follows the service code: 99 gives "Аренда", 6 gives "Охрана", and 77 gives no
    // name.
    ApplyContractTypeNames(list);
    EXPECT_EQ(list[0]->TypeName, u"Аренда"_s);
    EXPECT_EQ(list[1]->TypeName, u"Охрана"_s);
    EXPECT_EQ(list[3]->TypeName, QString());
    // The code is the part before "/", with its spaces ignored; a part that is not a number gives
    // -1.
    EXPECT_EQ(ServiceCodeOf(u" 12 /3"_s), 12);
    EXPECT_EQ(ServiceCodeOf(u"x/3"_s), -1);
}

// The contracts file as the window keeps it, read back by the program's loader.
TEST(Gulfstream, FileKeepsContractsAndAliases) {
    TempWorkDir wd;
    const QString file = wd.File(GulfstreamFileName);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is Windows-1251. Each contract line holds client, number, recommended sum, last
    // payment and TRUE/FALSE, separated by tabs; after a blank line come the number=alias lines.
    f.write(ToCp1251(u"12/345\t6/1001\t25.00\t10.00 от 05.03.2024\tFALSE\r\n"
                     u"12/345\t2/1002\t3\tОплат не было\tTRUE\r\n\r\n6/1001=Дача\r\n2/1002=Гараж\r\n"_s));
    f.close();
    const QString text = ReadContractsFile(file);
    // Only the contract lines become contracts; the alias lines are read separately from the same
    // text.
    TContracts list = ContractsFromFileText(text);
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[1]->Stopped);
    EXPECT_EQ(list[1]->LastPay, u"Оплат не было"_s);
    ApplyContractAliases(list, text);
    EXPECT_EQ(list[0]->ContractAlias, u"Дача"_s);
    EXPECT_EQ(list[1]->ContractAlias, u"Гараж"_s);
    list[0]->ContractAlias = u"Дом"_s;
    // Saving writes the same layout back, with the changed alias in place of the old one.
    SaveContractsFile(list, file);
    EXPECT_EQ(ReadContractsFile(file),
              u"12/345\t6/1001\t25.00\t10.00 от 05.03.2024\tFALSE\r\n12/345\t2/1002\t3\tОплат не было\tTRUE\r\n\r\n"
              u"6/1001=Дом\r\n2/1002=Гараж\r\n"_s);
    // A file that does not exist gives text that parses to no contracts.
    EXPECT_TRUE(ContractsFromFileText(ReadContractsFile(wd.File(u"missing.txt"_s))).isEmpty());
}

TEST(Gulfstream, GateAddressEncodesTheLogin) {
    // Login and password are percent-encoded: space becomes %20, "&" %26, "=" %3D and "#" %23.
    EXPECT_EQ(GulfstreamGateUrl(u"http://127.0.0.1:81"_s, u"user 1"_s, u"p&w=d#"_s),
              u"http://127.0.0.1:81/cgi-bin/gss_gate/xml_send.xml?login=user%201&passwd=p%26w%3Dd%23"_s);
    // An empty root falls back to the default gate root.
    EXPECT_TRUE(GulfstreamGateUrl(QString(), u"u"_s, u"p"_s).startsWith(GulfstreamDefaultGateRoot()));
}
