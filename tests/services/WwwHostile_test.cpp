// The built-in web server against hostile clients on 127.0.0.1: floods of slow
// connections, password guessing, long addresses, half-closed connections, and the
// password as the settings file gives it. Clients use several loopback addresses
// (127.0.0.2, 127.0.0.3, …) to stand for several computers.
#include "Errors.h"
#include "Globals.h"
#include "InfoPage.h"
#include "Passw.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "TestSupport.h"
#include "WWWModule.h"
#include "Win1251.h"
#include "WwwRawClients.h"
#include "WwwServer.h"
#include "WwwTestClient.h"
#include <QFile>
#include <QThread>
#include <algorithm>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

const QByteArray kTableMark = "<table id=\"InfoTable\"";
const QByteArray kSignInStart = "<?xml version=\"1.0\" encoding=\"windows-1251\" ?>\r\n<html>\r\n";

QByteArray Cp(const QString &s) { return ToCp1251(s); }
const QByteArray kWrongPasswordText = Cp(QStringLiteral("Неправильный пароль!"));
const QByteArray kWrongAddressText = Cp(QStringLiteral("Неправильный адрес!"));

QString ReadText(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? FromCp1251(f.readAll()) : QString();
}

class WwwHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateLogger(LogFile(), true, true);
        ::Setup().SetChecked(TSetting::cbWWWEnabled, true);
        ::Setup().SetText(TSetting::edWWWPort, QStringLiteral("0"));
        ::Setup().SetText(TSetting::edWWWPassword, QStringLiteral("abc"));
        PhonePointer(1).Monitor = true;
        TIssa &r = IssaArray(1);
        r.Alias = QStringLiteral("Рабочий");
        r.Balance = Money::FromDouble(12.5);
        r.LastQueryTime = EncodeDateTime(2024, 1, 2, 3, 4, 5);
        r.Success = true;
        www = std::make_unique<TdmWWW>();
        www->Configure();
        port = www->Port();
        ASSERT_NE(port, 0);
    }
    void TearDown() override {
        www.reset();
        DestroyLogger();
        SettingsHooks() = TSettingsHooks();
        OpenOptionsIni(dir.File(QStringLiteral("absent.ini")));  // back to empty settings
    }
    QString LogFile() const { return dir.File(QStringLiteral("www.log.txt")); }
    // The log lines written so far (the server's lines reach it through this thread).
    QStringList LogLines() {
        QCoreApplication::processEvents();
        return ReadText(LogFile()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    int ServerConnections() {
        int n = 0;
        RunOnServerThread(www->Server(), [&] { n = www->Server()->ConnectionCount(); });
        return n;
    }

    TempWorkDir dir;
    std::unique_ptr<TdmWWW> www;
    quint16 port = 0;
};

// A request answered within the time, as a normal client sees it; Complete is false when
// it took longer.
struct TTimedReply {
    THttpReply Reply;
    qint64 Ms = 0;
};

TTimedReply TimedGet(quint16 port, const QByteArray &path, const QString &from, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    TTimedReply r;
    r.Reply = TWwwTestClient::Get(port, path, from, timeoutMs);
    r.Ms = t.elapsed();
    return r;
}

}  // namespace

// Item: many connections from one address (or a few) must not shut others out.
struct TFloodCase {
    const char *Name;
    QList<QByteArray> From;
    int PerAddress;
    int ServerHolds;  // the bound the server keeps to: per address or in all
};
void PrintTo(const TFloodCase &c, std::ostream *os) { *os << c.Name; }


class WwwFloodTest : public WwwHostileTest, public ::testing::WithParamInterface<TFloodCase> {};

TEST_P(WwwFloodTest, NormalClientIsAnsweredWithinASecond) {
    const TFloodCase &c = GetParam();
    TSlowClients flood(port, c.From, c.PerAddress);
    // The flood is under way: the server holds as many connections as it allows.
    QElapsedTimer wait;
    wait.start();
    while (ServerConnections() < c.ServerHolds && wait.elapsed() < 30000) QThread::msleep(50);
    ASSERT_GE(ServerConnections(), c.ServerHolds);
    for (int round = 0; round < 5; ++round) {
        // Another computer, and (while a few connections are not many) the flooding one.
        for (const QString &from : {QStringLiteral("127.0.0.2"), QString::fromLatin1(c.From.first())}) {
            const TTimedReply signIn = TimedGet(port, "/", from, 5000);
            ASSERT_TRUE(signIn.Reply.Complete) << from.toStdString() << " round " << round;
            EXPECT_TRUE(signIn.Reply.Body.startsWith(kSignInStart));
            EXPECT_LT(signIn.Ms, 1000) << from.toStdString() << " round " << round;
            const TTimedReply table = TimedGet(port, "/abc/", from, 5000);
            ASSERT_TRUE(table.Reply.Complete) << from.toStdString() << " round " << round;
            EXPECT_TRUE(table.Reply.Body.contains(kTableMark));
            EXPECT_LT(table.Ms, 1000) << from.toStdString() << " round " << round;
        }
        EXPECT_LE(ServerConnections(), c.ServerHolds + 2);
        QThread::msleep(200);
    }
    // The flood was real: it held more connections than the server keeps, and kept opening.
    EXPECT_GT(flood.MostOpen(), c.ServerHolds);
    EXPECT_GE(flood.Opened(), c.PerAddress * c.From.size());
}

INSTANTIATE_TEST_SUITE_P(
    Slowloris, WwwFloodTest,
    ::testing::Values(TFloodCase{"OneAddress300", {"127.0.0.1"}, 300, 64},
                      TFloodCase{"FiveAddresses70Each",
                                 {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"},
                                 70,
                                 256}),
    [](const auto &info) { return std::string(info.param.Name); });

// When the process runs out of file handles, accepting stops for a moment and resumes.
TEST_F(WwwHostileTest, AcceptingResumesAfterTheProcessRanOutOfHandles) {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit tight = old;
    tight.rlim_cur = std::min<rlim_t>(old.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // Every handle taken but one, which the client's socket takes: the server cannot accept.
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) filler.push_back(fd);
    ASSERT_FALSE(filler.empty());
    ::close(filler.back());
    filler.pop_back();
    const int client = RawSocket(port, "127.0.0.1", false);
    if (client >= 0) ::send(client, "GET / HTTP/1.1\r\nHost: h\r\n\r\n", 29, MSG_NOSIGNAL);
    QThread::msleep(500);  // the server meets the shortage meanwhile
    for (int fd : filler) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_GE(client, 0);
    // The waiting client is taken and answered, and so is a new one.
    pollfd p{client, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1);
    char buf[4096];
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    ::close(client);
    EXPECT_TRUE(n > 0 && QByteArray(buf, int(n)).startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(TWwwTestClient::Get(port, "/", QString(), 5000).Body.startsWith(kSignInStart));
}

// Item: wrong passwords are slowed down per address, logged once, and the right password
// keeps working from elsewhere.
TEST_F(WwwHostileTest, GuessingIsSlowedDownPerAddressAndLoggedOnce) {
    // Twenty guesses at once from one address.
    const int guesses = 20;
    std::vector<std::unique_ptr<TWwwTestClient>> clients;
    for (int i = 0; i < guesses; ++i) {
        clients.push_back(std::make_unique<TWwwTestClient>(port));
        ASSERT_TRUE(clients.back()->Connect());
    }
    QElapsedTimer since;
    since.start();
    for (int i = 0; i < guesses; ++i)
        clients[i]->Send(TWwwTestClient::PostRequest("/", "passw=guess" + QByteArray::number(i), port));
    std::vector<qint64> answeredAt;
    std::vector<bool> done(guesses, false);
    bool otherChecked = false;
    while (answeredAt.size() < 5 && since.elapsed() < 30000) {
        for (int i = 0; i < guesses; ++i) {
            if (done[i]) continue;
            const THttpReply r = clients[i]->Receive(0);
            if (!r.Complete) continue;
            done[i] = true;
            answeredAt.push_back(since.elapsed());
            EXPECT_TRUE(r.Body.contains(kWrongPasswordText));
        }
        if (!otherChecked && answeredAt.size() >= 4) {
            // Meanwhile, from another computer, the right password opens the table at once.
            QElapsedTimer t;
            t.start();
            const THttpReply post = TWwwTestClient::Post(port, "/", "passw=abc", QStringLiteral("127.0.0.2"), 5000);
            EXPECT_TRUE(post.Body.contains(kTableMark));
            EXPECT_LT(t.elapsed(), 1000);
            EXPECT_TRUE(TWwwTestClient::Get(port, "/abc/", QStringLiteral("127.0.0.2"), 5000).Body.contains(kTableMark));
            otherChecked = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_EQ(answeredAt.size(), 5u);
    EXPECT_TRUE(otherChecked);
    // Three answered at once, then each held back: 1 s, then 2 s more. Only the lower bounds
    // are the server's; when the test sees an answer depends on the machine's load.
    EXPECT_GE(answeredAt[3], 950);
    EXPECT_GE(answeredAt[4], 2950);
    // One log line for the burst, with the address and without the guesses.
    const QStringList lines = LogLines().filter(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(lines.size(), 1) << LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("неверный пароль"))) << lines[0].toStdString();
    EXPECT_FALSE(LogLines().join(u'\n').contains(QStringLiteral("guess")));
    EXPECT_FALSE(LogLines().join(u'\n').contains(QStringLiteral("127.0.0.2")));
}

TEST_F(WwwHostileTest, RightPasswordAfterWrongOnesGetsInAndClearsTheAddress) {
    // Wrong guesses by address and by form, one after the other.
    const QList<QByteArray> wrong = {"/abd/", "/x/", "/abcd/", "/ab/"};
    QList<qint64> times;
    for (const QByteArray &path : wrong) {
        const TTimedReply r = TimedGet(port, path, QString(), 20000);
        ASSERT_TRUE(r.Reply.Complete) << path.constData();
        EXPECT_TRUE(r.Reply.Body.contains(kWrongAddressText));
        times << r.Ms;
    }
    // The fourth wrong one in a row waits a second.
    EXPECT_GE(times[3], 950);
    // Addresses that cannot hold a password are no guesses and are answered at once.
    EXPECT_TRUE(TWwwTestClient::Get(port, "/favicon.ico").Body.contains(kWrongAddressText));
    // The right one gets in, from the same address, and the address starts afresh.
    EXPECT_TRUE(TWwwTestClient::Post(port, "/", "passw=abc", QString(), 20000).Body.contains(kTableMark));
    for (int i = 0; i < 3; ++i) {
        const TTimedReply r = TimedGet(port, "/abd/", QString(), 20000);
        EXPECT_TRUE(r.Reply.Body.contains(kWrongAddressText));
        EXPECT_LT(r.Ms, 900) << i;
    }
}

// Item: the address is checked against the password in linear time and its length is bound.
TEST_F(WwwHostileTest, LongAddressesAreBoundAndCheap) {
    struct {
        QByteArray Path;
        int Status;
        bool WrongAddress;
    } cases[] = {
        {QByteArray(16 * 1024, '/'), 414, false},
        {QByteArray(2049, '/'), 414, false},
        {QByteArray(2048, '/'), 200, true},
        {"/abc/" + QByteArray(2043, 'x'), 200, false},
    };
    for (const auto &c : cases) {
        const THttpReply r = TWwwTestClient::Get(port, c.Path, QStringLiteral("127.0.0.9"));
        ASSERT_TRUE(r.Complete) << c.Path.size();
        EXPECT_EQ(r.Status, c.Status) << c.Path.size();
        if (c.Status != 200) continue;
        EXPECT_TRUE(r.Body.contains(c.WrongAddress ? kWrongAddressText : kTableMark)) << c.Path.size();
    }
    // Three clients, each from many addresses, ask for the longest addresses allowed (all
    // slashes, and "/a/a/…") as fast as they are answered, while a normal client asks for
    // the table.
    const QByteArray slashes(2048, '/');
    QByteArray pairs;
    while (pairs.size() < 2046) pairs += "/a";
    const QList<QByteArray> paths = {slashes, pairs};
    std::atomic<int> answered{0}, wrongAddress{0};
    std::vector<std::thread> loopers;
    QElapsedTimer since;
    since.start();
    for (int k = 0; k < 3; ++k) {
        loopers.emplace_back([&, k] {
            for (int a = 1; a <= 100; ++a) {
                const QByteArray from = "127.0." + QByteArray::number(10 + k) + '.' + QByteArray::number(a);
                const int fd = RawSocket(port, from.constData(), false);
                if (fd < 0) continue;
                const timeval limit{20, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                QByteArray request;
                for (int i = 0; i < 3; ++i)
                    request += "GET " + paths[(a + i) % 2] + " HTTP/1.1\r\nHost: h\r\n" +
                               (i == 2 ? "Connection: close\r\n" : "") + "\r\n";
                ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
                QByteArray got;
                char buf[65536];
                for (;;) {
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    got.append(buf, n);
                }
                ::close(fd);
                THttpReply r;
                while (TakeHttpReply(got, r)) {
                    ++answered;
                    if (r.Body.contains(kWrongAddressText)) ++wrongAddress;
                }
            }
        });
    }
    int normal = 0;
    while (answered < 900 && since.elapsed() < 60000) {
        const TTimedReply r = TimedGet(port, "/abc/", QStringLiteral("127.0.0.2"), 5000);
        EXPECT_TRUE(r.Reply.Body.contains(kTableMark));
        EXPECT_LT(r.Ms, 1000);
        ++normal;
    }
    for (std::thread &t : loopers) t.join();
    const qint64 elapsed = since.elapsed();
    EXPECT_EQ(answered, 900);
    EXPECT_EQ(wrongAddress, 900);
    EXPECT_GT(normal, 0);
    // 900 checks of 2 KB addresses: a moment's work (checking every "/x/" prefix took
    // about 20 ms each), generously bound.
    EXPECT_LT(elapsed, 5000);
}

// Item: a client that closes its sending side after its request still gets the answer.
struct THalfCloseCase {
    const char *Name;
    QByteArray Request;
    QList<QByteArray> Expect;  // a mark each answer must contain, in order; none: no answer
};
void PrintTo(const THalfCloseCase &c, std::ostream *os) { *os << c.Name; }


class WwwHalfCloseTest : public WwwHostileTest, public ::testing::WithParamInterface<THalfCloseCase> {};

TEST_P(WwwHalfCloseTest, AnswersWhatCameBeforeTheHalfClose) {
    const THalfCloseCase &c = GetParam();
    const TRawExchange x = RawExchange(port, c.Request, true);
    ASSERT_TRUE(x.Connected);
    EXPECT_TRUE(x.ClosedByServer);
    QByteArray raw = x.Received;
    for (const QByteArray &mark : c.Expect) {
        THttpReply r;
        ASSERT_TRUE(TakeHttpReply(raw, r)) << c.Name;
        EXPECT_EQ(r.Status, 200) << c.Name;
        EXPECT_TRUE(r.Body.contains(mark)) << c.Name;
    }
    EXPECT_TRUE(raw.isEmpty()) << c.Name;
    // The same without the half-close leaves the connection open after the answers.
    if (!c.Expect.isEmpty() && c.Request.contains("keep")) {
        const TRawExchange open = RawExchange(port, c.Request, false, "127.0.0.1", 1500);
        EXPECT_FALSE(open.ClosedByServer) << c.Name;
        EXPECT_TRUE(open.Received.contains(c.Expect.last())) << c.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, WwwHalfCloseTest,
    ::testing::Values(
        THalfCloseCase{"TableByAddress", "GET /abc/ HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\n\r\n", {kTableMark}},
        THalfCloseCase{"RightPasswordPosted",
                       "POST / HTTP/1.1\r\nHost: h\r\nConnection: keep-alive\r\nContent-Length: 9\r\n\r\npassw=abc",
                       {kTableMark}},
        THalfCloseCase{"SignInPage", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", {kSignInStart}},
        THalfCloseCase{"WrongPasswordPosted", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 9\r\n\r\npassw=abd",
                       {kWrongPasswordText}},
        THalfCloseCase{"HttpOneZero", "GET /abc/info.xml HTTP/1.0\r\n\r\n", {kTableMark}},
        THalfCloseCase{"Pipelined", "GET / HTTP/1.1\r\nHost: h\r\n\r\nGET /abc/ HTTP/1.1\r\nHost: h\r\n\r\n",
                       {kSignInStart, kTableMark}},
        THalfCloseCase{"Unfinished", "GET /abc/ HTTP/1.1\r\nHost: h\r\n", {}}),
    [](const auto &info) { return std::string(info.param.Name); });

// Item: the password as "Options.ini" gives it decides whether and where the page opens.
struct TStoredPasswordCase {
    const char *Name;
    QString PasswordLine;  // the [WWW] line, or empty for none
    bool Listens;
    bool OtherAddresses;   // reachable on addresses other than 127.0.0.1
    QByteArray TablePath;  // opens the table from this computer
    QString LogText;
};
void PrintTo(const TStoredPasswordCase &c, std::ostream *os) { *os << c.Name; }


class WwwStoredPasswordTest : public WwwHostileTest, public ::testing::WithParamInterface<TStoredPasswordCase> {};

TEST_P(WwwStoredPasswordTest, PageFollowsTheStoredPassword) {
    const TStoredPasswordCase &c = GetParam();
    const QString path = dir.File(QStringLiteral("Options.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp(QStringLiteral("[WWW]\r\nEnabled=1\r\nPort=0\r\n") + c.PasswordLine + QStringLiteral("\r\n")));
    }
    // The program's start: the settings file loaded into the model, which configures the
    // server; a failure is logged as the program logs it.
    OpenOptionsIni(path);
    QString failure;
    SettingsHooks().ConfigureWebServer = [&] {
        try {
            www->Configure();
        } catch (...) {
            failure = ExceptionMessage(std::current_exception());
            Log(failure, true);
        }
    };
    LoadIniFile();
    EXPECT_EQ(www->IsListening(), c.Listens) << c.Name;
    EXPECT_TRUE(LogLines().join(u'\n').contains(c.LogText)) << c.Name << "\n" << LogLines().join(u'\n').toStdString();
    if (!c.Listens) {
        EXPECT_TRUE(failure.startsWith(QStringLiteral("TdmWWW.Configure -- > "))) << failure.toStdString();
        return;
    }
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    port = www->Port();
    EXPECT_TRUE(TWwwTestClient::Get(port, c.TablePath).Body.contains(kTableMark)) << c.Name;
    TWwwTestClient other(port);
    EXPECT_EQ(other.Connect(3000, QStringLiteral("127.0.0.2")), c.OtherAddresses) << c.Name;
    if (c.OtherAddresses) {
        other.Send("GET " + c.TablePath + " HTTP/1.1\r\nHost: h\r\n\r\n");
        EXPECT_TRUE(other.Receive().Body.contains(kTableMark)) << c.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, WwwStoredPasswordTest,
    ::testing::Values(
        TStoredPasswordCase{"NotAScramble", QStringLiteral("Password=") + QString(54, u'Z'), false, false, "",
                            QStringLiteral("Пароль веб-страницы ([WWW] Password в Options.ini) не читается")},
        TStoredPasswordCase{"CutShort", QStringLiteral("Password=0A1"), false, false, "",
                            QStringLiteral("страница закрыта, пока пароль не задан заново")},
        TStoredPasswordCase{"Empty", QStringLiteral("Password="), true, false, "//",
                            QStringLiteral("открыта только на этом компьютере (http://127.0.0.1:")},
        TStoredPasswordCase{"Missing", QString(), true, false, "//",
                            QStringLiteral("открыта только на этом компьютере")},
        TStoredPasswordCase{"Set", QStringLiteral("Password=") + EncodePass(QStringLiteral("abc")), true, true,
                            "/abc/", QStringLiteral("Веб-страница открыта на порту")}),
    [](const auto &info) { return std::string(info.param.Name); });
