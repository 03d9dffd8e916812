// Library plugins requested through the real engine: a shared object named in
// "Operators.ini", called in the helper process with the request of the phone.
#include "LibraryPlugin.h"
#include "LibraryPluginProtocol.h"
#include "PluginTestSupport.h"
#include <QDir>

using namespace Qt::StringLiterals;

namespace {

QString Lib(const char *name) { return QStringLiteral(VELLORA_PLUGIN_LIBS "/") + QLatin1String(name) + u".so"_s; }

class LibraryPlugin : public PluginWorkFolder {
protected:
    // The library is copied into the work folder (as a user puts it there) and named by a
    // relative path.
    void UseLibrary(const char *name, const QString &login = u"9161234567"_s, const QString &password = u"secret"_s) {
        const QString file = QLatin1String(name) + u".so"_s;
        QFile::remove(work.File(file));
        ASSERT_TRUE(QFile::copy(Lib(name), work.File(file)));
        UseOperatorFile(file, u"LibOp"_s, login, password);
    }
    QString Journal() const { return ReadText(work.File(u"Errors.txt"_s)); }
};

// The sample library plugin asks its site with the phone's login and password and answers
// the figures; a password holding the request's own markup reaches the site whole.
TEST_F(LibraryPlugin, SampleAnswersFromItsSite) {
    const QString password = u"p</Password><Login>evil&amp;\"'"_s;
    QByteArray seenQuery;
    site.Route(u"/figures"_s, [&](const FakeSite::Request &r) {
        seenQuery = r.Query;
        return FakeSite::Text(ToCp1251(u"balance=-12.75\r\ntariff=Тариф «Простой»\r\nname=Пётр <Иванов>\r\nminutes=120\r\n"_s),
                              "text/plain; charset=windows-1251");
    });
    UseLibrary("sample_issa_plugin", u"9160001122 #01"_s, password);
    WriteCp1251(work.File(u"sample_issa_plugin.so.conf"_s), u"url="_s + site.Url(u"/figures"_s) + u"\n"_s);
    Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Status, StatusParsed) << r.ErrorMsg.toStdString() << EngineLog().toStdString();
    EXPECT_EQ(r.Balance, Money::FromRaw(-127500));
    EXPECT_EQ(r.TarifPlan, u"Тариф «Простой»"_s);
    EXPECT_EQ(r.UserName, u"Пётр <Иванов>"_s);
    EXPECT_EQ(r.Min, 120);
    EXPECT_TRUE(r.Success);
    // Decoded as the plugin sent it (Windows-1251 percent-encoded).
    QByteArray q = seenQuery;
    const QString query = FromCp1251(QByteArray::fromPercentEncoding(q));
    EXPECT_EQ(query, u"login=9160001122&password="_s + password) << query.toStdString();
    // The reply was kept as the phone's page.
    ASSERT_FALSE(r.Pages.isEmpty());
    EXPECT_TRUE(r.Pages.last().contains(u"Balance&gt;-12.75&lt;/Balance"_s)) << r.Pages.last().toStdString();
}

// The request the library gets: the XML of the program with the values escaped; whatever
// the plugin prints does not mix with its reply.
TEST_F(LibraryPlugin, RequestTextIsEscapedXml) {
    UseLibrary("echo_plugin", u"a&b"_s, u"<x>\"q\"'"_s);
    Request();
    const TIssa &r = IssaArray(1);
    EXPECT_EQ(r.Balance, Money::FromUnits(1)) << r.ErrorMsg.toStdString();
    EXPECT_EQ(r.AnyString, u"{?xml version=\"1.0\" encoding=\"windows-1251\" ?}\r\n{Request}\r\n"
                           "  {ParentWindow}00000000{/ParentWindow}\r\n  {Login}a&b{/Login}\r\n"
                           "  {Password}<x>\"q\"'{/Password}\r\n{/Request}"_s);
    // (the password came as "&lt;x&gt;…": unescaped it would have been echoed as "{x}")
}

// Plugins that fail: a crash gives the fixed error reply (a failure a later attempt may
// cure) and a line in the error journal; a reply without its terminating NUL is refused the
// same way; a library without the export gives an empty reply.
TEST_F(LibraryPlugin, FailuresBecomeErrors) {
    const struct {
        const char *Lib;
        const char *Journal;  // expected in Errors.txt, or nullptr
        bool FixedReply;
    } cases[] = {
        {"crash_plugin", "завершился аварийно", true},
        {"noterm_plugin", "без завершающего нуля", true},
        {"noexport_plugin", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Lib);
        IssaArray(1) = TIssa();
        IssaArray(1).Balance = Money::FromUnits(42);
        UseLibrary(c.Lib);
        const qint64 ms = Request();
        const TIssa &r = IssaArray(1);
        EXPECT_FALSE(r.Success);
        EXPECT_EQ(r.Balance, Money::FromUnits(42));  // the previous figures stay
        EXPECT_LT(ms, 20000);
        if (c.FixedReply) {
            EXPECT_EQ(r.ErrorMsg, u"Неопознанная ошибка плагина. Подробности см. в Errors.txt"_s) << r.ErrorMsg.toStdString();
            EXPECT_EQ(r.Status, StatusFailed);
        } else {
            EXPECT_EQ(r.ErrorMsg, u"Баланс равен нулю."_s) << r.ErrorMsg.toStdString();  // an empty reply reads nothing
            EXPECT_TRUE(EngineLog().contains(u"нет функции IssaPlugin"_s)) << EngineLog().toStdString();
        }
        if (c.Journal) {
            EXPECT_TRUE(Journal().contains(QString::fromUtf8(c.Journal))) << Journal().toStdString();
        }
    }
}

// A plugin that never returns is ended at the request's time-out; the program went on
// serving its events meanwhile.
TEST_F(LibraryPlugin, HangingPluginEndsAtTheTimeOut) {
    UseLibrary("hang_plugin");
    session.TimeOutOverrideMs = 1500;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);
    const qint64 ms = Request();
    const TIssa &r = IssaArray(1);
    EXPECT_LT(ms, 15000);
    EXPECT_GE(ticks, 15);
    EXPECT_EQ(r.Status, StatusFailed);
    EXPECT_TRUE(r.ErrorMsg.contains(u"TimeOut: Нет информации о балансе"_s)) << r.ErrorMsg.toStdString();
    EXPECT_TRUE(EngineLog().contains(u"его процесс завершён"_s));
}

// The reply buffer is read up to its first NUL, never past it; no NUL is an error.
TEST(LibraryPluginReply, ReadWithinTheBuffer) {
    using LibraryPluginProtocol::ReadReply;
    std::string reply;
    const char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_FALSE(ReadReply(full, sizeof full, reply));
    const char ok[6] = {'a', 'b', '\0', 'X', 'Y', 'Z'};
    EXPECT_TRUE(ReadReply(ok, sizeof ok, reply));
    EXPECT_EQ(reply, "ab");
    const char last[3] = {'a', 'b', '\0'};
    EXPECT_TRUE(ReadReply(last, sizeof last, reply));
    EXPECT_EQ(reply, "ab");
    EXPECT_TRUE(ReadReply(nullptr, 0, reply));
    EXPECT_TRUE(reply.empty());
}

}  // namespace
