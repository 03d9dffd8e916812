// The settings dialog as the program opens it: the first-start question's "Yes", and the
// tray's "Настроить программу"; after OK the request timers follow the new settings at once,
// Cancel leaves the files as they were.
#include "Main.h"
#include "Modes.h"
#include "TestSupport.h"
#include "TfrmSetup.h"
#include "Win1251.h"
#include "Wiring.h"
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QAction *TrayItem(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(w))
            if (QAction *a = menu->findChild<QAction *>(QString::fromLatin1(name))) return a;
    return nullptr;
}

// Acts on the settings dialog once it is shown modally.
void WhenSetupShown(std::function<void(TfrmSetup *)> act, int tries = 400) {
    QTimer::singleShot(20, [act, tries] {
        if (auto *d = qobject_cast<TfrmSetup *>(QApplication::activeModalWidget())) act(d);
        else if (tries > 0) WhenSetupShown(act, tries - 1);
    });
}

// Records the windows shown while the program runs (object name, title and the texts of
// their labels).
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QStringList Shown;
    bool eventFilter(QObject *o, QEvent *e) override {
        auto *w = qobject_cast<QWidget *>(o);
        if (e->type() == QEvent::Show && w && w->isWindow()) {
            QString line = w->objectName() + QStringLiteral(" | ") + w->windowTitle();
            for (const QLabel *l : w->findChildren<QLabel *>()) line += QStringLiteral(" | ") + l->text();
            Shown << line;
        }
        return false;
    }
};

bool VisibleWindowNamed(const QString &name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return true;
    return false;
}

QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(SettingsDialogInTheProgram, FirstStartYesOpensItAndOkAppliesTheSettingsAtOnce) {
    TempWorkDir wd;  // a first start: no "Options.ini"
    QString asked;
    AskYesNoHook = [&](const QString &, const QString &text) {
        asked = text;
        return true;
    };
    {
        TfrmMain main({QStringLiteral("WorkDir=") + wd.Path()});
        main.Channel().SetName(wd.File(QStringLiteral("vl.sock")));
        ASSERT_EQ(main.FormCreate(), TfrmMain::TStart::Run);
        bool shown = false;
        WhenSetupShown([&](TfrmSetup *d) {
            shown = true;
            d->findChild<QRadioButton *>(QStringLiteral("rbConnection_Manual"))->click();
            d->findChild<QPushButton *>(QStringLiteral("bnOK"))->click();
        });
        main.StartWorkTimerTimer();
        AskYesNoHook = nullptr;
        EXPECT_TRUE(asked.startsWith(QStringLiteral("Первый запуск"))) << asked.toStdString();
        ASSERT_TRUE(shown);
        // Saved at once, through the program's own save.
        EXPECT_TRUE(Bytes(wd.File(QStringLiteral("Options.ini"))).contains("Manual=1"));
        EXPECT_FALSE(main.Scheduler().RequestTimer().isActive());

        // The tray's item: periodic requests again; the timer runs without a restart.
        QAction *setup = TrayItem("ppmSetup");
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(setup->isEnabled());
        shown = false;
        bool hintsHeld = false;
        bool progressLeft = true;
        ShownWindows windows;
        WhenSetupShown([&](TfrmSetup *d) {
            shown = true;
            progressLeft = VisibleWindowNamed(QStringLiteral("frmOpenSetupProgress"));
            hintsHeld = main.Scheduler().Hooks().SettingsDialogOpen();
            d->findChild<QRadioButton *>(QStringLiteral("rbConnection_Periodical"))->click();
            d->findChild<QPushButton *>(QStringLiteral("bnOK"))->click();
        });
        setup->trigger();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(hintsHeld);  // no phone is requested while the dialog is shown
        // While the dialog was being built a small window said so; it was gone once it showed.
        ASSERT_FALSE(windows.Shown.isEmpty());
        EXPECT_TRUE(windows.Shown.first().startsWith(QStringLiteral("frmOpenSetupProgress | Vellora ")))
            << windows.Shown.join(u'\n').toStdString();
        EXPECT_TRUE(windows.Shown.first().endsWith(
            QStringLiteral(" | Открывается окно настроек программы | Пожалуйста, подождите немного...")));
        EXPECT_FALSE(progressLeft);
        EXPECT_FALSE(main.Scheduler().Hooks().SettingsDialogOpen());
        EXPECT_TRUE(main.Scheduler().RequestTimer().isActive());

        // Cancel: nothing on disk changes.
        const QByteArray options = Bytes(wd.File(QStringLiteral("Options.ini")));
        WhenSetupShown([&](TfrmSetup *d) {
            d->findChild<QRadioButton *>(QStringLiteral("rbConnection_Manual"))->click();
            d->findChild<QPushButton *>(QStringLiteral("bnCancel"))->click();
        });
        setup->trigger();
        EXPECT_EQ(Bytes(wd.File(QStringLiteral("Options.ini"))), options);
        EXPECT_TRUE(main.Scheduler().RequestTimer().isActive());
    }
    AskYesNoHook = nullptr;
}
