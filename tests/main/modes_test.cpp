/*
 * Checks how the command line picks the program's mode and fills its parameters, how arguments
 * become remote signals for a running instance, the password-encoding messages, and the
 * single-instance channel. Each mode case goes through ParseCommandLine and then ChooseMode, which
 * also sees the raw arguments and the executable's path. The channel tests put a listening
 * TfrmMain and a second TInstanceChannel on one socket file in a temporary work folder, then run
 * the event loop until the first has taken the signals.
 */
#include "Main.h"
#include "Modes.h"
#include "TestSupport.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

// Builds the argument lists from UTF-8 literals, so Cyrillic values such as "Operator=МтсM" arrive
// intact.
static QStringList L(std::initializer_list<const char *> items) {
    QStringList l;
    for (const char *s : items) l << QString::fromUtf8(s);
    return l;
}

TEST(CommandLine, ModesInOrder) {
    // The cases show that "/EncodePassword" outranks both an installer-like executable name and a
    // plugin-editor argument, and that only some executable names ("my_vl_inst" but not
    // "VL_Ins.bin") select the installer.
    struct Case { QStringList args; const char *exe; TProgramMode mode; } cases[] = {
        {L({"/encodepassword", "/Password=x", "/OutFile=y"}), "vellora", TProgramMode::EncodePassword},
        {L({"-EncodePassword"}), "vellora", TProgramMode::Normal},  // only the "/" form arms it
        {L({}), "/opt/VL_Ins.bin", TProgramMode::Normal},
        {L({}), "/opt/my_vl_inst", TProgramMode::Installer},
        {L({"-createeditplugin"}), "vellora", TProgramMode::PluginEditor},
        {L({"/EncodePassword", "CreateEditPlugin"}), "vl_inst", TProgramMode::EncodePassword},
        {L({"/OutFile=/tmp/x", "/UnknownSwitch"}), "vellora", TProgramMode::Normal},
    };
    for (const auto &c : cases) {
        const TCommandLine cl = ParseCommandLine(c.args, QStringLiteral("vellora"));
        EXPECT_EQ(ChooseMode(cl, c.args, QString::fromUtf8(c.exe)), c.mode) << c.args.join(u' ').toStdString();
    }
    // Names match regardless of case, and the value is split at the first '=' only, so
    // "/PASSWORD=secret=1" gives "secret=1".
    const TCommandLine cl = ParseCommandLine(
        L({"name=Corp", "/password=a", "/PASSWORD=secret=1", "/outfile=/x/y", "/UseHistory=yes", "/Interactive=No"}),
        QStringLiteral("vellora"));
    EXPECT_EQ(cl.password, QStringLiteral("secret=1"));  // later parameters overwrite earlier ones
    EXPECT_EQ(cl.outFile, QStringLiteral("/x/y"));
    EXPECT_TRUE(cl.hasOutFile);
    EXPECT_TRUE(cl.useHistory);
    EXPECT_FALSE(cl.interactive);
    EXPECT_EQ(cl.edition, QStringLiteral("Corp"));
}

TEST(CommandLine, RemoteSignals) {
    using S = QList<TRemoteSignal>;
    EXPECT_EQ(RemoteSignalsFor(L({"Close", "QueryNow"})), (S{{1035, 0}}));
    EXPECT_EQ(RemoteSignalsFor(L({"QueryNow"})), (S{{1036, -1}}));
    // Each number after QueryNow becomes its own signal, and "x" is dropped; with no number at all
    // the signal carries -1.
    EXPECT_EQ(RemoteSignalsFor(L({"QueryNow", "3", "x", "5"})), (S{{1036, 3}, {1036, 5}}));
    // The work folder parameter names the instance, it is not a phone.
    EXPECT_EQ(RemoteSignalsFor(L({"WorkDir=/w", "QueryNow"})), (S{{1036, -1}}));
    EXPECT_EQ(RemoteSignalsFor(L({"WorkDir=/w", "QueryNow", "3"})), (S{{1036, 3}}));
    EXPECT_EQ(RemoteSignalsFor(L({"/QueryOnlyBad"})), (S{{1037, 0}}));
    EXPECT_EQ(RemoteSignalsFor(L({"ShowHide"})), (S{{1038, 0}}));
    // With no arguments the same signal is sent as for "ShowHide".
    EXPECT_EQ(RemoteSignalsFor(L({})), (S{{1038, 0}}));
    EXPECT_TRUE(IsRemoteControl(L({"-close"})));
    EXPECT_FALSE(IsRemoteControl(L({"WorkDir=/x"})));
    // Here too a value keeps its later '=' signs, and a name written "Password" is looked up as
    // "password".
    const auto params = NameValueParams(L({"function=QueryOnePhone", "Operator=МтсM", "Login=9161234567", "Password=a=b"}));
    EXPECT_EQ(params.value(QStringLiteral("function")), QStringLiteral("QueryOnePhone"));
    EXPECT_EQ(params.value(QStringLiteral("password")), QStringLiteral("a=b"));
}

TEST(CommandLine, EncodePasswordMessages) {
    TempWorkDir wd;
    TCommandLine cl;
    cl.encodePassword = true;
    cl.outFile = wd.File(QStringLiteral("out.txt"));
    // The empty password is reported before the empty out file; a failure leaves no file, a
    // missing folder gives an "Error: " message, and success returns an empty string.
    EXPECT_EQ(RunEncodePassword(cl), QStringLiteral("/Password is empty"));
    cl.password = QStringLiteral("secret");
    cl.outFile.clear();
    EXPECT_EQ(RunEncodePassword(cl), QStringLiteral("/OutFile is empty"));
    EXPECT_FALSE(QFile::exists(wd.File(QStringLiteral("out.txt"))));
    cl.outFile = wd.File(QStringLiteral("no/such/dir/out.txt"));
    EXPECT_TRUE(RunEncodePassword(cl).startsWith(QStringLiteral("Error: ")));
    cl.outFile = wd.File(QStringLiteral("out.txt"));
    EXPECT_EQ(RunEncodePassword(cl), QString());
    QFile f(cl.outFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().size(), 54);
}

// Signals from a second instance reach the first over the channel and are queued in order.
TEST(SingleInstance, QueryNowReachesFirstInstanceInOrder) {
    TempWorkDir wd;
    TfrmMain first({});
    first.Channel().SetName(wd.File(QStringLiteral("vl.sock")));
    ASSERT_TRUE(first.Channel().Listen());
    TInstanceChannel second;
    second.SetName(wd.File(QStringLiteral("vl.sock")));
    EXPECT_TRUE(second.OtherInstanceRunning());
    ASSERT_TRUE(second.Send(RemoteSignalsFor(L({"QueryNow", "3", "5", "1311"}))));
    QElapsedTimer t;
    t.start();
    // The first instance reads the socket only while events are processed, so the loop pumps them
    // for up to 10 seconds.
    while (first.RemoteRequested().size() < 2 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(first.RemoteRequested(), (QList<int>{3, 5}));  // 1311 is above the slots: ignored
    EXPECT_TRUE(first.RemoteQueue().isEmpty());
}

TEST(SingleInstance, StaleSocketDoesNotBlockStart) {
    TempWorkDir wd;
    const QString name = wd.File(QStringLiteral("stale.sock"));
    {
        // A socket file left behind by a crashed instance.
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TInstanceChannel ch;
    ch.SetName(name);
    // A plain file left at the socket's name is not taken for a running instance, and Listen can
    // still take that name.
    EXPECT_FALSE(ch.OtherInstanceRunning());
    EXPECT_TRUE(ch.Listen());
    TInstanceChannel none;
    none.SetName(wd.File(QStringLiteral("nobody.sock")));
    // Sending to a name nobody listens on fails within the 500 ms given.
    EXPECT_FALSE(none.Send({{RemoteClose, 0}}, 500));
}
