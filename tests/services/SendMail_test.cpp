// The mail report: settings from a real "Options.ini" and phones from a real "phones.ini",
// loaded by the program's loaders; the report sent to a real mail server on 127.0.0.1
// (aiosmtpd) and read back there: envelope, headers, charset and every body line.
#include "Globals.h"
#include "InfoPage.h"
#include "LocalSmtp.h"
#include "MyTypes.h"
#include "Passw.h"
#include "PhoneRecords.h"
#include "PhonesIni.h"
#include "SendMail.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "Win1251.h"
#include "common.h"
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A no-break space, U+00A0. The expected balances use it between thousand groups, so 1234567.8 is
// shown as 1, 234 and 567.8 joined by it.
const QString kNb = QString(QChar(0x00A0));
// The password holds Cyrillic, an ampersand, a space and a colon. The tests check that this exact
// text never shows up in the error, the log or the journal.
const QString kSecret = u"Секрет&pa ss:1"_s;

// Four phones: two requested well (one below the balance threshold of 2.5 and with markup in
// its alias), one whose last request failed and that is known by its number only, and one
// that is not monitored.
const QString kPhones = u"[Phone] #1\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9160000001\r\nAlias=Мама\r\n"
                        u"[Phone] #2\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9160000002\r\n"
                        u"Alias=<b>Папа & Co</b>\r\n"
                        u"[Phone] #3\r\nRegion=Custom\r\nMonitor=TRUE\r\nNumber=9160000003\r\n"
                        u"[Phone] #4\r\nRegion=Custom\r\nNumber=9160000004\r\nAlias=Не отслеживается\r\n"_s;

// Parses a money literal for the test data. A bad literal is reported as a non-fatal failure, and
// the default-constructed Money is returned so the test keeps going.
Money M(const QString &text) {
    Money m;
    EXPECT_TRUE(Money::TryParse(text, m)) << text.toStdString();
    return m;
}

// Every test gets its own temporary work directory. The logger writes into that directory from
// SetUp and is destroyed in TearDown, so log and journal reads see only this test's output.
class MailReportTest : public ::testing::Test {
protected:
    // All files the tests write or read go through dir.File(name), which gives a path inside this
    // directory.
    TempWorkDir dir;

    void SetUp() override {
        // The journal reset is called after the logger is created, so each test starts from the
        // same journal state.
        CreateLogger(dir.File(u"vellora.log.txt"_s), true, true);
        ResetJournalFirstWrite();
    }
    void TearDown() override { DestroyLogger(); }

    // Writes the text as Windows-1251 bytes, the encoding the program's loaders read. A failed
    // open uses ASSERT inside a void helper, so it only leaves this helper and the test goes on.
    void WriteFile(const QString &name, const QString &text) {
        QFile f(dir.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ToCp1251(text));
    }
    // The result of ReadCp1251File is not checked, so the returned text is whatever that call left
    // in it.
    QString ReadFile(const QString &name) {
        QString text;
        ReadCp1251File(dir.File(name), text);
        return text;
    }

    // "Options.ini" with the thresholds of the phones window and a [Send Mail] section: the
    // common lines, replaced or added to by the lines given; loaded by the program's loader.
    void LoadOptions(const QString &mailLines) {
        // Defaults for [Send Mail]: mail on, one recipient and a bare sender address. The lines
        // passed in replace a default with the same key or are appended after the defaults, in the
        // order given.
        QList<QPair<QString, QString>> keys{{u"SendMail"_s, u"1"_s},
                                            {u"MailAddress"_s, u"boss@example.com"_s},
                                            {u"FromAddress"_s, u"robot@example.org"_s}};
        // A line without "=" gives indexOf -1. left(-1) is then the whole line and mid(0) is also
        // the whole line, so key and value are both the full text.
        for (const QString &line : mailLines.split(u"\r\n"_s, Qt::SkipEmptyParts)) {
            const qsizetype eq = line.indexOf(u'=');
            const QString key = line.left(eq), value = line.mid(eq + 1);
            bool replaced = false;
            // Every matching entry is replaced and the loop does not stop at the first match. If a
            // key appears twice in mailLines, the later value wins.
            for (auto &k : keys)
                if (k.first == key) {
                    k.second = value;
                    replaced = true;
                }
            if (!replaced) keys.append({key, value});
        }
        // The mark threshold is 2.5, so phone 2 with 1.5 is marked and phone 1 with 123.45 is not.
        // Marking for failed requests is off.
        QString text = u"[Mark]\r\ncbMarkIfBalance=1\r\nedBalanceLessThen=2.5\r\ncbMarkIfTurnOff=0\r\n[Send Mail]\r\n"_s;
        for (const auto &k : keys) text += k.first + u'=' + k.second + u"\r\n"_s;
        WriteFile(u"Options.ini"_s, text);
        // The file is opened first and then loaded. Repeating both steps on every call makes each
        // case run on freshly read settings, not on those of the previous case.
        OpenOptionsIni(dir.File(u"Options.ini"_s));
        LoadIniFile();
    }
    void LoadOptionsFor(const LocalSmtpServer &server, const QString &mailLines = QString()) {
        // SmtpServer comes before mailLines, so a SmtpServer line inside mailLines replaces it
        // through the loop in LoadOptions.
        LoadOptions(u"SmtpServer=%1\r\n"_s.arg(server.Address()) + mailLines);
    }

    // The phones file, and the results of their last requests.
    void LoadPhones() {
        // The phones are loaded first, and then slots 1 to 4 get their last-request results.
        // Result copies each alias from the loaded phones.
        WriteFile(u"phones.ini"_s, kPhones);
        ASSERT_TRUE(LoadPhonesInfoFromIni(dir.File(u"phones.ini"_s), PhoneSlotCount));
        Result(1, u"123.45"_s, true);
        Result(2, u"1.5"_s, true);
        // Phone 3's request failed and it has no alias. Its PhoneNumber is set so the report has a
        // label for it, and the expected lines show "9160000003".
        Result(3, u"1234567.8"_s, false);
        IssaArray(3).PhoneNumber = u"9160000003"_s;
        // Phone 4 gets a good result, but it is not monitored. That is why the log line expects 3
        // phones.
        Result(4, u"10"_s, true);
    }
    void Result(int slot, const QString &balance, bool success) {
        TIssa &r = IssaArray(slot);
        r.PhoneID = slot;
        r.Alias = Alias(slot);
        r.Balance = M(balance);
        r.Success = success;
        // A fixed query time, so every report built from these slots carries the same timestamp.
        r.LastQueryTime = EncodeDateTime(2026, 3, 5, 7, 8, 9);
    }

    QString Journal() { return ReadFile(u"Errors.txt"_s); }
    QString LogText() { return ReadFile(u"vellora.log.txt"_s); }
};

// Decodes the body from Windows-1251 and splits it on CRLF. The empty piece after the final CRLF
// is dropped, so a body of three lines gives exactly three entries.
QStringList BodyLines(const TReceivedMail &m) {
    QStringList lines = FromCp1251(m.Body()).split(u"\r\n"_s);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Sends and expects the server to have it.
TReceivedMail SendAndReceive(LocalSmtpServer &server) {
    QString error;
    EXPECT_TRUE(SendBalanceInfoToMail(false, error)) << error.toStdString();
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(server.WaitForMessages(1, 10000));
    const QList<TReceivedMail> got = server.Messages();
    return got.isEmpty() ? TReceivedMail() : got.first();
}

}  // namespace

// The three report kinds, each read back from the server line by line.
TEST_F(MailReportTest, EveryReportKindArrivesWithItsHeadersCharsetAndLines) {
    // Expected is a function, not a value. It is called only after the send, so the full-page case
    // builds its page from the same loaded settings and phones.
    struct TCase {
        const char *Name;
        QString FormatLines;
        QByteArray ContentType;
        std::function<QStringList()> Expected;
    };
    const TCase cases[] = {
        {"plain text", u"AsPlainText=1\r\nAsHtml=0\r\nAsHtmlFull=0\r\n"_s, "text/plain; charset=Windows-1251",
         [] {
             // Labels shorter than 15 columns are padded with spaces before ": ". The 4-letter
             // alias gets 11 spaces and the 10-digit number gets 5. The 16-character markup alias
             // is not padded and its markup stays raw.
             return QStringList{u"Мама           : 123.45"_s, u"<b>Папа & Co</b>: 1.5"_s,
                                u"9160000003     : 1"_s + kNb + u"234"_s + kNb + u"567.8"_s};
         }},
        {"HTML table", u"AsPlainText=0\r\nAsHtml=1\r\nAsHtmlFull=0\r\n"_s, "text/html; charset=windows-1251",
         [] {
             // In HTML the alias markup is escaped. Phone 2, which is below the threshold, gets
             // the #FF0000 font, and phone 3, whose request failed, gets the #FFEBEB row colour.
             return QStringList{
                 u"<html>"_s, u"<body>"_s,
                 u"<table style=\"font-family: Arial; font-size: 11px; color: #000000;\">"_s,
                 u"<tr bgcolor=#FFFFE1><td>Мама</td><td> - </td><td><strong><font color=#000000>123.45</font>"
                 u"</strong><br></td></tr>"_s,
                 u"<tr bgcolor=#FFFFE1><td>&lt;b&gt;Папа &amp; Co&lt;/b&gt;</td><td> - </td><td><strong>"
                 u"<font color=#FF0000>1.5</font></strong><br></td></tr>"_s,
                 u"<tr bgcolor=#FFEBEB><td>9160000003</td><td> - </td><td><strong><font color=#000000>1"_s + kNb +
                     u"234"_s + kNb + u"567.8</font></strong><br></td></tr>"_s,
                 u"</table>"_s, u"</body>"_s, u"</html>"_s};
         }},
        {"full page", u"AsPlainText=0\r\nAsHtml=0\r\nAsHtmlFull=1\r\n"_s, "text/html; charset=windows-1251",
         [] {
             // The full-page body must equal BuildInfoPage's own output line for line, without its
             // first line and without the trailing empty piece.
             QStringList page = BuildInfoPage().split(u"\r\n"_s);
             page.removeFirst();  // the XML declaration
             if (page.last().isEmpty()) page.removeLast();
             return page;
         }},
    };
    // Each case gets a new server on a fresh port, and options and phones are reloaded, so no
    // message or setting carries over between cases.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        LocalSmtpServer server;
        ASSERT_TRUE(server.Listening()) << server.StartError().toStdString();
        LoadOptionsFor(server, c.FormatLines);
        LoadPhones();
        // The subject holds the send time to the minute. Taking the time before and after the send
        // accepts either minute if the clock turns over during delivery, for example 07-08 or
        // 07-09.
        const QDateTime before = QDateTime::currentDateTime();
        const TReceivedMail m = SendAndReceive(server);
        const QDateTime after = QDateTime::currentDateTime();

        EXPECT_EQ(m.MailFrom, u"robot@example.org"_s);
        EXPECT_EQ(m.RcptTos, QStringList{u"boss@example.com"_s});
        // The sender setting is a bare address, so the From header gets the product name "Vellora"
        // in front of it.
        EXPECT_EQ(m.Header("From"), QByteArray("Vellora <robot@example.org>"));
        EXPECT_EQ(m.Header("To"), QByteArray("boss@example.com"));
        const QByteArray subject = m.Header("Subject");
        EXPECT_TRUE(subject == "Balance " + before.toString(u"dd-MM-yy hh-mm"_s).toLatin1() ||
                    subject == "Balance " + after.toString(u"dd-MM-yy hh-mm"_s).toLatin1())
            << subject.toStdString();
        EXPECT_EQ(m.Header("Content-Type"), c.ContentType);
        EXPECT_EQ(m.Header("Content-Transfer-Encoding"), QByteArray("8bit"));
        EXPECT_EQ(m.Header("MIME-Version"), QByteArray("1.0"));
        EXPECT_EQ(m.Header("X-Mailer"), QByteArray("Vellora"));
        EXPECT_FALSE(m.Header("Date").isEmpty());
        // The Message-ID ends in the sender's domain, example.org, and not the recipient's.
        EXPECT_TRUE(m.Header("Message-ID").endsWith("@example.org>")) << m.Header("Message-ID").toStdString();
        EXPECT_EQ(BodyLines(m), c.Expected());
        // The Cyrillic of the body is in Windows-1251 bytes, as the charset says.
        EXPECT_TRUE(m.Body().contains(ToCp1251(u"Мама"_s)));
        EXPECT_FALSE(m.Body().contains(u"Мама"_s.toUtf8()));
        // The default server options offer no encryption, so delivery is over plain TCP.
        EXPECT_FALSE(m.Tls);
        // Only the three monitored phones are counted in the log line.
        EXPECT_TRUE(LogText().contains(u"Письмо с информацией о балансе отправлено на boss@example.com (телефонов: 3)"_s))
            << LogText().toStdString();
        // A successful send writes nothing to the error journal.
        EXPECT_EQ(Journal(), QString());
    }
}

// Names in the address settings: a bare address gets the product's name, a written name is
// kept, Cyrillic names travel as encoded words and arrive as they were written.
TEST_F(MailReportTest, SenderAndRecipientNamesArriveIntact) {
    // FromName is the expected decoded display name. An empty ToName means the To header is
    // expected to be the bare address.
    struct TCase {
        QString From, To;
        QString FromName, ToName;  // as the receiver decodes them
        QString FromAddress, ToAddress;
    };
    // The cases cover a Cyrillic name with guillemets, a quoted name with a comma that must keep
    // its quotes, and a bare sender next to an angle-bracketed recipient.
    const TCase cases[] = {
        {u"Бухгалтерия ООО «Ромашка» <buh@example.org>"_s, u"Иван Петров <ivan@example.com>"_s,
         u"Бухгалтерия ООО «Ромашка»"_s, u"Иван Петров"_s, u"buh@example.org"_s, u"ivan@example.com"_s},
        {u"\"Robot, Inc.\" <robot@example.org>"_s, u"boss@example.com"_s, u"\"Robot, Inc.\""_s, QString(),
         u"robot@example.org"_s, u"boss@example.com"_s},
        {u"robot@example.org"_s, u"<boss@example.com>"_s, u"Vellora"_s, QString(), u"robot@example.org"_s,
         u"boss@example.com"_s},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.From.toStdString());
        LocalSmtpServer server;
        ASSERT_TRUE(server.Listening());
        // %1 is the recipient and %2 the sender, so the arguments are given as To, From.
        LoadOptionsFor(server, u"MailAddress=%1\r\nFromAddress=%2\r\n"_s.arg(c.To, c.From));
        LoadPhones();
        const TReceivedMail m = SendAndReceive(server);
        EXPECT_EQ(m.MailFrom, c.FromAddress);
        EXPECT_EQ(m.RcptTos, QStringList{c.ToAddress});
        // A From header always has a display name, because a bare sender gets "Vellora", as the
        // third case shows.
        const QString expectFrom = c.FromName + u" <"_s + c.FromAddress + u'>';
        EXPECT_EQ(m.DecodedHeader("From"), expectFrom) << m.Header("From").toStdString();
        const QString expectTo = c.ToName.isEmpty() ? c.ToAddress : c.ToName + u" <"_s + c.ToAddress + u'>';
        EXPECT_EQ(m.DecodedHeader("To"), expectTo) << m.Header("To").toStdString();
        // Header lines stay ASCII and within the length a line may have.
        for (const QByteArray &line : m.Raw.left(m.Raw.indexOf("\r\n\r\n")).split('\n')) {
            EXPECT_LE(line.size(), 78) << line.toStdString();
            for (char ch : line) EXPECT_TRUE(uchar(ch) < 0x80) << line.toStdString();
        }
    }
}

TEST(MailHeaders, LongCyrillicTextBecomesShortEncodedWords) {
    // The repeated Cyrillic text also holds an emoji, which is four bytes in UTF-8. Eight repeats
    // make the header long enough that it must be split into several encoded words.
    const QString text = QString(u"Отчёт о балансе 😀 "_s).repeated(8);
    const QByteArray encoded = EncodeHeaderText(text);
    // After trimming, every folded line must be exactly one UTF-8 B-encoded word of no more than
    // 75 characters, the encoded-word limit of RFC 2047.
    for (const QByteArray &line : encoded.split('\n')) {
        const QByteArray word = line.trimmed();
        EXPECT_LE(word.size(), 75) << word.toStdString();
        EXPECT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
    }
    TReceivedMail m;
    // The round trip decodes the result as a received Subject header and must get back the
    // original text exactly.
    m.Raw = "Subject: " + encoded + "\r\n\r\n";
    EXPECT_EQ(m.DecodedHeader("Subject"), text);
    // Text that is all ASCII is passed through without encoding.
    EXPECT_EQ(EncodeHeaderText(u"Balance 05-03-26 07-08"_s), QByteArray("Balance 05-03-26 07-08"));
}

TEST(MailSettings, ServerSettingGivesHostPortAndEncryption) {
    struct TCase {
        QString Setting;
        QString Host;
        int Port;
        bool Smtps;
        bool Valid;
    };
    const TCase cases[] = {
        {u"smtp.example.com:587"_s, u"smtp.example.com"_s, 587, false, true},
        {u"smtp.example.com"_s, u"smtp.example.com"_s, 25, false, true},
        {u" smtp.example.com:2525 "_s, u"smtp.example.com"_s, 2525, false, true},
        // letters after ":" do not match the pattern: the whole text is the host, which no
        // server can have
        {u"smtp.example.com:abc"_s, u"smtp.example.com:abc"_s, 25, false, false},
        {u"smtp.example.com:465"_s, u"smtp.example.com"_s, 465, true, true},
        {u"smtps://smtp.example.com"_s, u"smtp.example.com"_s, 465, true, true},
        {u"smtps://127.0.0.1:2465"_s, u"127.0.0.1"_s, 2465, true, true},
        {u"smtp://smtp.example.com:25/"_s, u"smtp.example.com"_s, 25, false, true},
        {u"[::1]:2525"_s, u"[::1]"_s, 2525, false, true},
        {u"[::1]"_s, u"[::1]"_s, 25, false, true},
        {u"почта.рф:587"_s, u"xn--80a1acny.xn--p1ai"_s, 587, false, true},
        {u"<SMTP-сервер, например smtp.example.com>"_s, QString(), 25, false, false},
        {u"evil.example.com/x?y"_s, QString(), 25, false, false},
        {u"user@smtp.example.com:25"_s, QString(), 25, false, false},
        {u"smtp.example.com:99999"_s, QString(), 99999, false, false},
        {QString(), QString(), 25, false, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Setting.toStdString());
        const TSmtpServer s = ParseSmtpServer(c.Setting);
        // For invalid rows only a non-empty Error is checked. Their Host, Port and Smtps columns
        // are never compared.
        EXPECT_EQ(s.Error.isEmpty(), c.Valid) << s.Error.toStdString();
        if (!c.Valid) continue;
        EXPECT_EQ(s.Host, c.Host);
        EXPECT_EQ(s.Port, c.Port);
        EXPECT_EQ(s.Smtps, c.Smtps);
    }
}

TEST(MailSettings, AddressSettingsAreMailboxesOrErrors) {
    struct TCase {
        QString Text, Name, Address;
        bool Valid;
    };
    // A CR and an LF inside a display name each become a space, which gives two spaces, and the
    // address is still accepted. A CRLF after a bare address makes the whole setting invalid.
    const TCase cases[] = {
        {u"boss@example.com"_s, QString(), u"boss@example.com"_s, true},
        {u" Иван <ivan@example.com> "_s, u"Иван"_s, u"ivan@example.com"_s, true},
        {u"\"Иван Петров\" <ivan@example.com>"_s, u"Иван Петров"_s, u"ivan@example.com"_s, true},
        {u"Имя\r\nBcc: x@evil.com <ivan@example.com>"_s, u"Имя  Bcc: x@evil.com"_s, u"ivan@example.com"_s, true},
        {u"<адрес получателя, например name@example.com>"_s, QString(), QString(), false},
        {u"boss@example.com\r\nBcc: x@evil.com"_s, QString(), QString(), false},
        {u"boss@@example.com"_s, QString(), QString(), false},
        {u"boss"_s, QString(), QString(), false},
        {u"boss@"_s, QString(), QString(), false},
        {u"@example.com"_s, QString(), QString(), false},
        {u"boss@example..com"_s, QString(), QString(), false},
        {u"Иван <ivan@почта.рф>"_s, u"Иван"_s, u"ivan@xn--80a1acny.xn--p1ai"_s, true},
        {u"босс@пример.рф"_s, QString(), QString(), false},
        {u"Name <boss@example.com"_s, QString(), QString(), false},
        {u"Name <boss@example.com> tail"_s, QString(), QString(), false},
        {QString(), QString(), QString(), false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const TMailAddress a = ParseMailAddress(c.Text);
        EXPECT_EQ(a.Error.isEmpty(), c.Valid) << a.Error.toStdString();
        if (!c.Valid) continue;
        EXPECT_EQ(a.Name, c.Name);
        EXPECT_EQ(a.Address, c.Address);
    }
}

// Only marked phones: none marked sends nothing and says so; otherwise only they are listed.
TEST_F(MailReportTest, OnlyMarkedPhonesAreReported) {
    LocalSmtpServer server;
    ASSERT_TRUE(server.Listening());
    // SendOnlyRed=1 limits the report to marked phones. Setting phone 2 to 50 leaves every balance
    // above the 2.5 threshold.
    LoadOptionsFor(server, u"SendOnlyRed=1\r\n"_s);
    LoadPhones();
    IssaArray(2).Balance = M(u"50"_s);  // nobody below the threshold
    QString error;
    // With no marked phone the send returns false, and the error text says why.
    EXPECT_FALSE(SendBalanceInfoToMail(true, error));
    EXPECT_EQ(error, u"\"Подсвеченных\" телефонов нет !"_s);
    // The test button shows the same text as an error.
    EXPECT_EQ(SendTestMail(true), u"\"Подсвеченных\" телефонов нет !"_s);
    // Waiting 1500 ms with no message arriving shows that neither call reached the server.
    EXPECT_FALSE(server.WaitForMessages(1, 1500));

    // With phone 2 back at 1.5, the test mail lists phone 2 alone. Phone 3's failed request does
    // not make it marked here.
    IssaArray(2).Balance = M(u"1.5"_s);
    EXPECT_EQ(SendTestMail(true), QString());
    ASSERT_TRUE(server.WaitForMessages(1, 10000));
    EXPECT_EQ(BodyLines(server.Messages().first()), QStringList{u"<b>Папа & Co</b>: 1.5"_s});
}

// Without a monitored phone the report is not sent; after a cycle that is silent, the test
// button says so instead of reporting a mail that was never sent.
TEST_F(MailReportTest, ReportWithoutPhonesIsNotSent) {
    LocalSmtpServer server;
    ASSERT_TRUE(server.Listening());
    // LoadPhones is not called here, so the report is built without the fixture's phones.
    LoadOptionsFor(server);
    QString error;
    // False with an empty error is a silent skip, not a failure. SendTestMail returns an
    // explanation for this case, and the journal stays empty.
    EXPECT_FALSE(SendBalanceInfoToMail(false, error));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(SendTestMail(false), u"В отчёте нет ни одного отслеживаемого телефона: письмо не отправлено"_s);
    EXPECT_FALSE(server.WaitForMessages(1, 1500));
    EXPECT_EQ(Journal(), QString());
}

// Signing in: only with authentication on, only over an encrypted session (STARTTLS or
// SMTPS), with the LOGIN mechanism; the password never in the log or the journal.
TEST_F(MailReportTest, PasswordIsSentOnlyWhenChosenAndOnlyEncrypted) {
    // The password is stored in its EncodePass form, the way the settings file keeps it.
    const QString passLines = u"SmtpLogin=robot\r\nSmtpPassword=%1\r\n"_s.arg(EncodePass(kSecret));
    struct TCase {
        const char *Name;
        LocalSmtpServer::Options Server;
        QString Lines;         // [Send Mail] lines besides the server
        bool UseCaFile;        // trust the server's throw-away certificate
        bool Smtps;            // the setting names "smtps://"
        bool Delivered;
        QString AuthLog;       // what the server saw of sign-ins
        bool Tls;
        QString Login;
    };
    // Each server configuration is copied from the one before. StartTls and Smtps add encryption,
    // and startTlsWrong expects a different password, so the client's login is refused.
    LocalSmtpServer::Options plainWithAuth;
    plainWithAuth.Login = u"robot"_s;
    plainWithAuth.Password = kSecret;
    LocalSmtpServer::Options startTls = plainWithAuth;
    startTls.StartTls = true;
    LocalSmtpServer::Options smtps = plainWithAuth;
    smtps.Smtps = true;
    LocalSmtpServer::Options startTlsWrong = startTls;
    startTlsWrong.Password = u"другой"_s;
    // Without CaFile the server's certificate is not trusted. In both such failing cases the
    // password must not be sent, and AuthLog stays empty.
    const TCase cases[] = {
        {"auth off: no sign-in though login and password are filled in", plainWithAuth,
         u"MailAuth=0\r\n"_s + passLines, false, false, true, QString(), false, QString()},
        {"auth off over STARTTLS: encrypted, no sign-in", startTls, u"MailAuth=0\r\n"_s + passLines, true, false,
         true, QString(), true, QString()},
        {"STARTTLS", startTls, u"MailAuth=1\r\n"_s + passLines, true, false, true, u"LOGIN robot ok"_s, true,
         u"robot"_s},
        {"SMTPS", smtps, u"MailAuth=1\r\n"_s + passLines, true, true, true, u"LOGIN robot ok"_s, true, u"robot"_s},
        {"no STARTTLS offered: the password is not sent", plainWithAuth, u"MailAuth=1\r\n"_s + passLines, false,
         false, false, QString(), false, QString()},
        {"a certificate nobody vouches for: the password is not sent", startTls, u"MailAuth=1\r\n"_s + passLines,
         false, false, false, QString(), false, QString()},
        {"refused login", startTlsWrong, u"MailAuth=1\r\n"_s + passLines, true, false, false,
         u"LOGIN robot refused"_s, false, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        LocalSmtpServer server(c.Server);
        ASSERT_TRUE(server.Listening()) << server.StartError().toStdString();
        const QString address = (c.Smtps ? u"smtps://"_s : QString()) + server.Address();
        const QString extra = c.UseCaFile ? u"CaFile=%1\r\n"_s.arg(server.CertFile()) : QString();
        LoadOptions(u"SmtpServer=%1\r\n"_s.arg(address) + c.Lines + extra);
        LoadPhones();
        // The journal is removed before each case, so the journal checks see only this case's
        // lines.
        QFile::remove(dir.File(u"Errors.txt"_s));
        QString error;
        EXPECT_EQ(SendBalanceInfoToMail(false, error), c.Delivered) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.Delivered) << error.toStdString();
        // AuthLog is compared joined by newlines, so a second sign-in attempt would show as an
        // extra line.
        EXPECT_EQ(server.AuthLog().join(u'\n'), c.AuthLog);
        if (c.Delivered) {
            ASSERT_TRUE(server.WaitForMessages(1, 10000));
            EXPECT_EQ(server.Messages().first().Tls, c.Tls);
            EXPECT_EQ(server.Messages().first().Login, c.Login);
        } else {
            EXPECT_TRUE(Journal().contains(u"Письмо с информацией о балансе не отправлено по причине: "_s))
                << Journal().toStdString();
            EXPECT_EQ(server.Messages().size(), 0);
        }
        // The secret must be absent from the error, the log and the journal, whether the mail was
        // delivered or not.
        EXPECT_FALSE(error.contains(kSecret));
        EXPECT_FALSE(LogText().contains(kSecret));
        EXPECT_FALSE(Journal().contains(kSecret));
    }
}

// Bad input never stops the program: each failure comes back as the reason within bounded
// time, goes to the log and the error journal, and the next report is sent again.
TEST_F(MailReportTest, FailuresAreJournalledInBoundedTimeAndTheNextReportTriesAgain) {
    struct TCase {
        const char *Name;
        LocalSmtpServer::Options Server;
        bool Listen;       // false: a port nobody listens on
        QString Lines;     // [Send Mail] lines besides the server
        QString Reason;    // a part of the reason
    };
    // plain uses default options. refusing rejects recipients at example.com, stallData never
    // accepts the message body, and silent never sends a greeting.
    LocalSmtpServer::Options plain, refusing, stallData, silent;
    refusing.RefuseDomain = u"example.com"_s;
    stallData.StallData = true;
    silent.Silent = true;
    const TCase cases[] = {
        {"unreachable server", plain, false, QString(), u"Couldn't connect"_s},
        {"recipient that is no address", plain, true, u"MailAddress=начальник\r\n"_s,
         u"получатель: Неверный адрес: \"начальник\""_s},
        {"sender that is no address", plain, true, u"FromAddress=robot at example.org\r\n"_s,
         u"отправитель: Неверный адрес"_s},
        {"recipient the server refuses", refusing, true, QString(), u"550"_s},
        {"server that never greets", silent, true, QString(), u"imeout"_s},
        {"server that never takes the message", stallData, true, QString(), u"imeout"_s},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(dir.File(u"Errors.txt"_s));
        LocalSmtpServer server(c.Server);
        ASSERT_TRUE(server.Listening());
        QString address = server.Address();
        // Binds an ephemeral port and closes it again. The freed port is then used as one that
        // nobody listens on.
        if (!c.Listen) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            address = u"127.0.0.1:%1"_s.arg(probe.serverPort());
            probe.close();
        }
        // Timeout=2 limits each waiting step to two seconds, so the whole send stays well under
        // the 15000 ms bound checked below.
        LoadOptions(u"SmtpServer=%1\r\nTimeout=2\r\n"_s.arg(address) + c.Lines);
        LoadPhones();
        QString error;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(SendBalanceInfoToMail(false, error));
        // Two seconds of silence at most per step, and a few steps.
        EXPECT_LT(t.elapsed(), 15000);
        EXPECT_TRUE(error.contains(c.Reason)) << error.toStdString();
        // The journal must hold the fixed prefix followed by the exact error returned. The log
        // must hold the same line after the "ERR" tag and a tab.
        const QString line = u"Письмо с информацией о балансе не отправлено по причине: "_s + error;
        EXPECT_TRUE(Journal().contains(line)) << Journal().toStdString();
        EXPECT_TRUE(LogText().contains(u"ERR\t"_s + line)) << LogText().toStdString();
        EXPECT_EQ(server.Messages().size(), 0);

        // The next report goes out once the server answers.
        LocalSmtpServer good;
        ASSERT_TRUE(good.Listening());
        LoadOptionsFor(good);
        const TReceivedMail m = SendAndReceive(good);
        EXPECT_EQ(BodyLines(m).size(), 3);
    }
}
