// The installer's window: it proposes the folder of the program that ran last (from the path
// every run leaves at exit), and "Установить" installs there with the chosen entries. Its
// picture goes to VELLORA_SCREENSHOT_DIR when that is set.
#include "TfrmInstall.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The user's home and configuration folders for the duration of a test.
struct TUserFolders {
    QTemporaryDir home;
    QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"), oldData = qgetenv("XDG_DATA_HOME");
    TUserFolders() {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qunsetenv("XDG_DATA_HOME");
    }
    ~TUserFolders() {
        qputenv("HOME", oldHome);
        if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", oldConfig);
        if (!oldData.isNull()) qputenv("XDG_DATA_HOME", oldData);
    }
    QString File(const QString &name) const { return home.path() + u'/' + name; }
};
}  // namespace

TEST(InstallerWindow, ProposesTheLastProgramsFolderAndInstallsWithTheChosenEntries) {
    TUserFolders user;
    // No program ran yet: ~/Vellora/ is proposed.
    {
        TfrmInstall w;
        EXPECT_EQ(w.edPath()->text(), user.File(QStringLiteral("Vellora/")));
        EXPECT_TRUE(w.cbDesctop()->isChecked());
        EXPECT_FALSE(w.cbStart()->isChecked());
    }
    // A program in a folder with a blank left its quoted path.
    const QString last = user.File(QStringLiteral("my apps"));
    ASSERT_TRUE(QDir().mkpath(user.File(QStringLiteral(".config/Vellora"))));
    {
        QFile f(user.File(QStringLiteral(".config/Vellora/ProgramPath.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((u'"' + last + QStringLiteral("/vellora\"")).toUtf8());
    }
    TfrmInstall w;
    EXPECT_EQ(w.edPath()->text(), last + u'/');
    EXPECT_TRUE(w.windowTitle().startsWith(QStringLiteral("Установка программы \"Vellora\" v.16.17.test")));

    const QString dir = qEnvironmentVariable("VELLORA_SCREENSHOT_DIR");
    w.adjustSize();
    const QImage shot = w.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (!dir.isEmpty()) EXPECT_TRUE(shot.save(dir + QStringLiteral("/installer.png")));

    // The user picks another folder, no desktop launcher, a menu entry; says "no" to starting it.
    const QString target = user.File(QStringLiteral("Vellora"));
    w.edPath()->setText(target);
    w.cbDesctop()->setChecked(false);
    w.cbStart()->setChecked(true);
    QStringList asked;
    int started = 0;
    w.Answers().Ask = [&](const QString &caption, const QString &) {
        asked << caption;
        return false;
    };
    w.Answers().Start = [&](const QString &, const QString &) { return ++started, true; };
    w.bnInstall()->click();
    EXPECT_EQ(w.Installed(), target + QStringLiteral("/vellora"));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(asked, QStringList{QStringLiteral("Запуск?")});
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/vellora")).isExecutable());
    EXPECT_EQ(QFileInfo(target + QStringLiteral("/vellora")).size(), QFileInfo(QCoreApplication::applicationFilePath()).size());
    EXPECT_TRUE(QFile::exists(user.File(QStringLiteral(".local/share/applications/vellora.desktop"))));
    EXPECT_FALSE(QFile::exists(user.File(QStringLiteral("Desktop/vellora.desktop"))));

    // Installing there again asks before replacing it; "no" leaves it and keeps the window open.
    asked.clear();
    TfrmInstall again;
    again.edPath()->setText(target);
    again.Answers().Ask = w.Answers().Ask;
    again.bnInstall()->click();
    EXPECT_EQ(asked, QStringList{QStringLiteral("Обновить?")});
    EXPECT_TRUE(again.Installed().isEmpty());
    EXPECT_NE(again.result(), QDialog::Accepted);
}
