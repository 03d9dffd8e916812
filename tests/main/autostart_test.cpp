// "Запускать программу при запуске Windows" of the settings dialog is the desktop's
// autostart entry ($XDG_CONFIG_HOME/autostart/vellora.desktop): the dialog opened from the
// tray shows whether the entry is on, and OK writes or removes it.
#include "Main.h"
#include "Globals.h"
#include "SettingsFiles.h"
#include "TestSupport.h"
#include "TfrmSetup.h"
#include "Win1251.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <optional>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QAction *TrayItem(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w))
            if (QAction *a = menu->findChild<QAction *>(QString::fromLatin1(name))) return a;
    return nullptr;
}

void WhenSetupShown(std::function<void(TfrmSetup *)> act, int tries = 400) {
    QTimer::singleShot(20, [act, tries] {
        if (auto *d = qobject_cast<TfrmSetup *>(QApplication::activeModalWidget())) act(d);
        else if (tries > 0) WhenSetupShown(act, tries - 1);
    });
}

QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Opens the settings dialog from the tray, reads the check box, sets it (unless `set` is
// empty) and closes the dialog with OK (or Cancel when nothing is set).
struct TDialogRun {
    bool Shown = false;
    bool WasChecked = false;
};
TDialogRun ToggleInDialog(std::optional<bool> set) {
    TDialogRun run;
    WhenSetupShown([&run, set](TfrmSetup *d) {
        run.Shown = true;
        auto *box = d->findChild<QCheckBox *>(QStringLiteral("cbAutoStart"));
        if (!box) {
            d->findChild<QPushButton *>(QStringLiteral("bnCancel"))->click();
            return;
        }
        run.WasChecked = box->isChecked();
        if (set) {
            box->setChecked(*set);
            d->findChild<QPushButton *>(QStringLiteral("bnOK"))->click();
        } else {
            d->findChild<QPushButton *>(QStringLiteral("bnCancel"))->click();
        }
    });
    QAction *setup = TrayItem("ppmSetup");
    if (setup) setup->trigger();
    return run;
}
}  // namespace

TEST(Autostart, TheSettingsCheckBoxWritesReadsAndRemovesTheDesktopEntry) {
    TempWorkDir home;
    // A work folder with a blank in its name: the entry must quote it.
    const QString work = home.File(QStringLiteral("my work"));
    ASSERT_TRUE(QDir().mkpath(work));
    WriteBytes(work + QStringLiteral("/Options.ini"), "[Connection]\r\nPeriodical=0\r\nManual=1\r\n");
    // The work folder and its settings as the program takes them from its command line at start.
    const QStringList args{QStringLiteral("WorkDir=") + work};
    SetWorkDir(ResolveWorkDir(QCoreApplication::applicationDirPath(), args, QDir::currentPath()));
    OpenOptionsIni(OptionsFilePath());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.File(QStringLiteral("config")).toUtf8());
    const QString entry = home.File(QStringLiteral("config/autostart/vellora.desktop"));
    {
        TfrmMain main(args);
        main.Channel().SetName(home.File(QStringLiteral("vl.sock")));
        ASSERT_EQ(main.FormCreate(), TfrmMain::TStart::Run);
        main.StartWorkTimerTimer();

        // No entry: the box is off. On, OK: the entry starts this program with this work folder.
        TDialogRun run = ToggleInDialog(true);
        ASSERT_TRUE(run.Shown);
        EXPECT_FALSE(run.WasChecked);
        const QString text = QString::fromUtf8(Bytes(entry));
        EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + QCoreApplication::applicationFilePath() +
                                  QStringLiteral(" \"WorkDir=") + work + QStringLiteral("\"\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("\nX-GNOME-Autostart-enabled=true\n")));

        // Read back: the dialog shows it on; off, OK: the entry is gone.
        run = ToggleInDialog(false);
        ASSERT_TRUE(run.Shown);
        EXPECT_TRUE(run.WasChecked);
        EXPECT_FALSE(QFile::exists(entry));

        // Entries written by the desktop's own tools: on only when they name a command and
        // are not switched off.
        struct TCase {
            const char *Text;
            bool On;
        };
        for (const TCase &c : {
                 TCase{"[Desktop Entry]\nType=Application\nExec=/opt/vellora/vellora\n", true},
                 TCase{"[Desktop Entry]\nType=Application\nExec=/opt/vellora/vellora\nHidden=true\n", false},
                 TCase{"[Desktop Entry]\nType=Application\nExec=/opt/vellora/vellora\nX-GNOME-Autostart-enabled=false\n", false},
                 TCase{"[Desktop Entry]\nType=Application\nExec=\n", false},
                 TCase{"[Other]\nExec=/opt/vellora/vellora\n[Desktop Entry]\nType=Application\n", false},
             }) {
            SCOPED_TRACE(c.Text);
            WriteBytes(entry, c.Text);
            run = ToggleInDialog(std::nullopt);
            ASSERT_TRUE(run.Shown);
            EXPECT_EQ(run.WasChecked, c.On);
        }
        // An entry that is on is kept as it was written when the settings are saved with it on.
        WriteBytes(entry, "[Desktop Entry]\nType=Application\nExec=/opt/vellora/vellora\n");
        run = ToggleInDialog(true);
        EXPECT_TRUE(run.WasChecked);
        EXPECT_EQ(Bytes(entry), QByteArray("[Desktop Entry]\nType=Application\nExec=/opt/vellora/vellora\n"));
    }
    if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
}
