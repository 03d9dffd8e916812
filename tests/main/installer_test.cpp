// The program installing itself: started under a name that holds "vl_inst", without a screen
// it installs into "InstallDir=" with the window's defaults. The user's home and configuration
// folders are the test's own.
#include "ProcessSupport.h"
#include <QFileInfo>

namespace {
// The program under the installer's name, inside the work folder.
QString InstallerExe(const ProcessWorkDir &wd) {
    const QString exe = wd.File(QStringLiteral("vellora-vl_inst"));
    if (!QFile::exists(exe) && ::link(VELLORA_EXE, exe.toLocal8Bit().constData()) != 0)
        QFile::copy(QStringLiteral(VELLORA_EXE), exe);
    return exe;
}

QByteArray FileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int RunInstaller(const ProcessWorkDir &wd, const QStringList &args, QByteArray *out, QByteArray *err) {
    RunOptions o;
    o.Exe = InstallerExe(wd);
    o.Out = out;
    o.Err = err;
    return RunVellora(wd, args, o);
}

// Temporary copies the installer may have left in a folder.
QStringList Leftovers(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral(".vellora-new-*")}, QDir::Files | QDir::Hidden);
}
}  // namespace

TEST(Installer, CopiesTheProgramWithLauncherAndMenuEntryAndTheCopyRuns) {
    ProcessWorkDir wd;
    const QString folder = wd.File(QStringLiteral("Программы/Vellora 2"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QByteArray out, err;
    ASSERT_EQ(RunInstaller(wd, {QStringLiteral("InstallDir=") + folder, QStringLiteral("/Menu=Yes")}, &out, &err), 0)
        << err.toStdString();
    const QString installed = folder + QStringLiteral("/vellora");
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("Установлено: ") + installed)) << out.toStdString();
    // Asked whether to start it; without a screen the answer is no.
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("Запустить ее сейчас? (нет)"))) << out.toStdString();
    EXPECT_EQ(FileBytes(installed), FileBytes(QStringLiteral(VELLORA_EXE)));
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    EXPECT_TRUE(Leftovers(folder).isEmpty());

    // The launcher on the desktop (executable, as desktops want it) and the menu entry start
    // the installed copy in its folder; the path with a blank is quoted.
    const QString launcher = wd.File(QStringLiteral("Desktop/vellora.desktop"));
    const QString menu = wd.File(QStringLiteral(".local/share/applications/vellora.desktop"));
    for (const QString &entry : {launcher, menu}) {
        SCOPED_TRACE(entry.toStdString());
        const QString text = QString::fromUtf8(FileBytes(entry));
        EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + installed + QStringLiteral("\"\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nPath=") + folder + QStringLiteral("/\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + folder + QStringLiteral("/vellora.png\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    }
    EXPECT_TRUE(QFileInfo(launcher).isExecutable());
    EXPECT_TRUE(FileBytes(folder + QStringLiteral("/vellora.png")).startsWith("\x89PNG"));

    // The installed copy is the program: it answers "--help" with its modes.
    RunOptions o;
    o.Exe = installed;
    o.Out = &out;
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("--help")}, o), 0);
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("QueryOnlyBad"))) << out.toStdString();
}

TEST(Installer, ChoicesRefusalsAndUpdates) {
    ProcessWorkDir wd;
    QByteArray out, err;
    // Without the launcher and the menu entry nothing is written outside the folder.
    const QString plain = wd.File(QStringLiteral("plain"));
    ASSERT_EQ(RunInstaller(wd, {QStringLiteral("InstallDir=") + plain, QStringLiteral("/Desktop=No")}, &out, &err), 0)
        << err.toStdString();
    EXPECT_TRUE(QFileInfo(plain + QStringLiteral("/vellora")).isExecutable());
    EXPECT_FALSE(QFile::exists(wd.File(QStringLiteral("Desktop/vellora.desktop"))));
    EXPECT_FALSE(QFile::exists(wd.File(QStringLiteral(".local/share/applications/vellora.desktop"))));

    // Refusals: the message names the fault, nothing is made.
    struct TCase {
        const char *Dir;
        const char *Error;
    };
    for (const TCase &c : {TCase{"no/such/folder", "Ошибка: Не удается создать каталог "},
                           TCase{"   ", "Ошибка: Ошибка в названии каталога установки"}}) {
        SCOPED_TRACE(c.Dir);
        const QString dir = QString::fromUtf8(c.Dir).trimmed().isEmpty() ? QString::fromUtf8(c.Dir) : wd.File(QString::fromUtf8(c.Dir));
        EXPECT_EQ(RunInstaller(wd, {QStringLiteral("InstallDir=") + dir}, &out, &err), 1);
        EXPECT_TRUE(QString::fromUtf8(err).contains(QString::fromUtf8(c.Error))) << err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(wd.File(QStringLiteral("no"))));
    EXPECT_FALSE(QFileInfo::exists(wd.File(QStringLiteral("Vellora"))));

    // An update replaces the installed program after asking; the old one goes only when the new
    // one is complete.
    const QString upd = wd.File(QStringLiteral("upd"));
    ASSERT_TRUE(QDir().mkpath(upd));
    {
        QFile old(upd + QStringLiteral("/vellora"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old version");
    }
    ASSERT_EQ(RunInstaller(wd, {QStringLiteral("InstallDir=") + upd}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(out).contains(
        QStringLiteral("Обновить?: Программа в этом каталоге уже установлена. Обновить? (да)")))
        << out.toStdString();
    EXPECT_EQ(FileBytes(upd + QStringLiteral("/vellora")), FileBytes(QStringLiteral(VELLORA_EXE)));
    EXPECT_TRUE(Leftovers(upd).isEmpty());

    // Where the installed program cannot be replaced it stays as it was, and no partial copy is left.
    const QString stuck = wd.File(QStringLiteral("stuck"));
    ASSERT_TRUE(QDir().mkpath(stuck + QStringLiteral("/vellora/keep")));
    EXPECT_EQ(RunInstaller(wd, {QStringLiteral("InstallDir=") + stuck}, &out, &err), 1);
    EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("Ошибка удаления: Не удается удалить файл vellora.")))
        << err.toStdString();
    EXPECT_TRUE(QFileInfo(stuck + QStringLiteral("/vellora/keep")).isDir());
    EXPECT_TRUE(Leftovers(stuck).isEmpty());
}

TEST(Installer, ProposesTheFolderOfTheProgramThatRanLast) {
    ProcessWorkDir wd;
    // A program in a folder with a blank ran and ended: it left its path, quoted.
    const QString folder = wd.File(QStringLiteral("my programs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString exe = folder + QStringLiteral("/vellora");
    ASSERT_EQ(::link(VELLORA_EXE, exe.toLocal8Bit().constData()), 0);
    wd.Write(QStringLiteral("Options.ini"), QStringLiteral("[Connection]\r\ncbExecAfterRun=0\r\n"));
    QProcess p;
    ASSERT_TRUE(StartTrayInstance(p, wd, {QStringLiteral("WorkDir=") + wd.dir.path()}, exe));
    EXPECT_EQ(RunVellora(wd, {QStringLiteral("WorkDir=") + wd.dir.path(), QStringLiteral("Close")}, nullptr, 30000, exe), 0);
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(FileBytes(wd.File(QStringLiteral("config/Vellora/ProgramPath.txt"))), (u'"' + exe + u'"').toUtf8());

    // The installer without a folder updates that program.
    QByteArray out, err;
    ASSERT_EQ(RunInstaller(wd, {QStringLiteral("/Desktop=No")}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("Установлено: ") + exe)) << out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("Обновить? (да)"))) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(wd.File(QStringLiteral("Vellora"))));
}
