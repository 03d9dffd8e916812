// Pictures of the loaded pages viewer, the site sign-in dialog and the update check window:
// browsing_shots <folder> writes them at 100 % and @2x; a tool, not a test.
#include "FakeSite.h"
#include "IniFile.h"
#include "TfrmCheckUpdate.h"
#include "TfrmGoToIssa.h"
#include "TfrmLoadedPages.h"
#include "TfrmSiteBrowser.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QThread>

namespace {
// Runs the event loop for at least ms milliseconds, in slices of at most 20 ms with 10 ms sleeps
// between them, so windows can lay out, paint and finish loading before they are grabbed.
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}
void Save(QWidget *w, const QString &folder, const QString &name, qreal ratio) {
    const QString suffix = ratio > 1 ? QStringLiteral("@2x.png") : QStringLiteral(".png");
    w->grab().save(QDir(folder).filePath(name + suffix));
}
}  // namespace

int main(int argc, char **argv) {
    // The ratio only chooses the file suffix; an unset variable gives 1, so a plain run writes the
    // 100 % names.
    const qreal ratio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1;
    QApplication app(argc, argv);
    // Pictures go to the first argument, or to the current folder when no argument is given.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    TIniFile ini;
    // The viewer gets two HTML pages, a sign-in form and an account page; the 2.5 s pump gives it
    // time to render them.
    auto *viewer = TfrmLoadedPages::Open(
        ini, QStringLiteral("   9160000001 (Дача)"),
        {QStringLiteral("<html><body><h3>Вход</h3><form><input name=login></form></body></html>"),
         QStringLiteral("<html><body><h2>Личный кабинет</h2><p>Баланс: <b>123.45</b> руб.</p>"
                        "<p>Тариф: Всё включено</p></body></html>")});
    Pump(2500);
    Save(viewer, folder, QStringLiteral("loaded_pages"), ratio);

    TfrmGoToIssa dialog(QDir(folder).filePath(QStringLiteral("no-such-GoToIssa.ini")));
    dialog.Prepare(QStringLiteral("Скайлинк: Москва (вариант 2)"), QStringLiteral("9160000001"), QString(),
                   TGoToIssaRec{}, QStringLiteral("Дача"));
    // The password box is found by its object name, so the dialog's edit must be named edPassword
    // for this lookup to find it.
    dialog.findChild<QLineEdit *>(QStringLiteral("edPassword"))->setText(QStringLiteral("secret"));
    dialog.show();
    Pump(300);
    Save(&dialog, folder, QStringLiteral("goto_issa"), ratio);

    // The local site serves an update description for the update check and a filled sign-in page
    // for the browser.
    FakeSite site;
    site.Page(QStringLiteral("/updates/Vellora.txt"), "Version=17.0\r\n", "text/plain");
    site.Page(QStringLiteral("/login"),
              "<html><head><title>Личный кабинет</title></head><body><h3>Вход в личный кабинет</h3><form>"
              "Телефон: <input name=username value=9160000001><br>Пароль: <input type=password name=password "
              "value=secret><br><input type=submit value=Войти></form></body></html>",
              "text/html; charset=utf-8");
    auto *browser = new TfrmSiteBrowser;
    browser->resize(800, 500);
    browser->show();
    browser->Navigate(QUrl(site.Url(QStringLiteral("/login"))));
    Pump(2500);
    Save(browser, folder, QStringLiteral("goto_issa_browser"), ratio);
    browser->close();
    TIniFile options;
    // The update check takes its server from [Updates] Server in an in-memory ini that points at
    // the local site root, with a trailing slash.
    options.LoadFromText(QStringLiteral("[Updates]\r\nServer=") + site.Root() + QStringLiteral("/\r\n"));
    TfrmCheckUpdate check(options, QDir::tempPath());
    QTimer poll;
    // Every 100 ms the poll looks for a result text; once one appears, it pumps 200 ms more so the
    // window repaints, then saves and closes it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!check.ResultText().isEmpty()) {
            Pump(200);
            Save(&check, folder, QStringLiteral("check_update"), ratio);
            check.close();
        }
    });
    poll.start(100);
    // The poll is started before the check so its ticks can fire while the check is under way.
    check.CheckForUpdate();
    return 0;
}
