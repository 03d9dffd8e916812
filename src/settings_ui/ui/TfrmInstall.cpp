/*
 * Builds the installer dialog and the command-line installer behind RunInstaller. Both paths fill
 * a TInstallChoice (target folder, desktop launcher, menu entry) and pass it, with the running
 * executable's path and a TInstallAnswers set of callbacks, to InstallProgram. An empty result
 * from InstallProgram is treated as not installed. The dialog's callbacks use message boxes and
 * close the window only after a non-empty result. On a screenless platform RunInstaller reads
 * "/Name=value" arguments instead, answers questions by itself and reports everything on stdout or
 * stderr as an exit code.
 */
#include "TfrmInstall.h"
#include "Errors.h"
#include "Globals.h"
#include "TAboutBox.h"
#include "TLogger.h"
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>

using namespace Qt::StringLiterals;

// True for Qt's "offscreen" and "minimal" platform plugins, which show no windows; RunInstaller
// then takes the scripted path instead of the dialog.
static bool Headless() {
    const QString p = QGuiApplication::platformName();
    return p == u"offscreen"_s || p == u"minimal"_s;
}

// Starts the installed program detached, with no arguments and the given folder as its working
// directory; the returned bool is what the Start callback reports.
static bool StartProgram(const QString &path, const QString &folder) { return QProcess::startDetached(path, {}, folder); }

TfrmInstall::TfrmInstall(QWidget *parent) : QDialog(parent) {
    setObjectName(u"TfrmInstall"_s);
    setWindowTitle(u"Установка программы \"%1\" v.%2"_s.arg(ProgramName(), VersionText()));
    auto *v = new QVBoxLayout(this);

    auto *info = new QGroupBox(u"Информация"_s, this);
    auto *g = new QGridLayout(info);
    auto *pic = new QLabel(info);
    pic->setPixmap(QIcon(u":/tray/tray_icon_Vellora_48.png"_s).pixmap(48, 48));
    g->addWidget(pic, 0, 0, 4, 1, Qt::AlignTop);
    g->addWidget(new QLabel(u"Установка/обновление программы"_s, info), 0, 1);
    auto *name = new QLabel(ProgramName(), info);
    name->setObjectName(u"lblProgName"_s);
    name->setStyleSheet(u"QLabel { color: maroon; font-weight: bold; }"_s);
    g->addWidget(name, 0, 2);
    g->addWidget(new QLabel(u"Версия:"_s, info), 1, 1);
    auto *ver = new QLabel(VersionText(), info);
    ver->setObjectName(u"lblVersion"_s);
    g->addWidget(ver, 1, 2);
    g->addWidget(new QLabel(u"Дата выпуска:"_s, info), 2, 1);
    // The release date is the text between the first '[' and the next ']' of the long version
    // text, e.g. "x [abc] y" gives "abc"; without a '[' the first section call yields an empty
    // string and the label stays blank.
    QString date = VersionTextLong().section(u'[', 1).section(u']', 0, 0);
    auto *lblDate = new QLabel(date, info);
    lblDate->setObjectName(u"lblVerDate"_s);
    g->addWidget(lblDate, 2, 2);
    g->addWidget(new QLabel(u"Подробная информация о программе:"_s, info), 3, 1);
    auto *url = new TLinkLabel(ProgramSiteUrl(), u"install"_s, info);
    url->setObjectName(u"lblURL1"_s);
    url->setToolTip(u"Описание программы "_s + ProgramName());
    g->addWidget(url, 3, 2);
    g->setColumnStretch(2, 1);
    v->addWidget(info);

    auto *params = new QGroupBox(u"Параметры установки"_s, this);
    auto *pv = new QVBoxLayout(params);
    pv->addWidget(new QLabel(u"Каталог для установки программы:"_s, params));
    auto *row = new QHBoxLayout();
    m_path = new QLineEdit(DefaultInstallFolder(), params);
    m_path->setObjectName(u"edPath"_s);
    m_path->setMinimumWidth(320);
    row->addWidget(m_path);
    auto *choose = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QString(), params);
    choose->setObjectName(u"bnChooseDir"_s);
    connect(choose, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnChooseDirClick(); }); });
    row->addWidget(choose);
    pv->addLayout(row);
    m_desktop = new QCheckBox(u"Создать ярлык на Рабочем столе"_s, params);
    m_desktop->setObjectName(u"cbDesctop"_s);
    m_desktop->setChecked(true);
    pv->addWidget(m_desktop);
    m_start = new QCheckBox(u"Создать ярлык в меню \"Пуск\" [Пуск-->Программы-->%1]"_s.arg(ProgramName()), params);
    m_start->setObjectName(u"cbStart"_s);
    pv->addWidget(m_start);
    v->addWidget(params);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    m_install = new QPushButton(u"Установить"_s, this);
    m_install->setObjectName(u"bnInstall"_s);
    m_install->setDefault(true);
    auto *cancel = new QPushButton(u"Отмена"_s, this);
    cancel->setObjectName(u"bnCancel"_s);
    buttons->addWidget(m_install);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    connect(m_install, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnInstallClick(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Yes is the default button, so Enter confirms; the callback is true only when Yes was
    // pressed, and closing the box counts as No.
    m_answers.Ask = [this](const QString &caption, const QString &text) {
        return QMessageBox::question(this, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
               QMessageBox::Yes;
    };
    m_answers.Error = [this](const QString &caption, const QString &text) {
        QMessageBox::warning(this, caption, text);
    };
    m_answers.Start = StartProgram;
}

void TfrmInstall::bnChooseDirClick() {
    const QString dir = QFileDialog::getExistingDirectory(this, u"Каталог для установки"_s, m_path->text());
    // A cancelled folder dialog returns an empty string and leaves the path unchanged; a chosen
    // folder always gets a trailing '/'.
    if (!dir.isEmpty()) m_path->setText(dir.endsWith(u'/') ? dir : dir + u'/');
}

void TfrmInstall::bnInstallClick() {
    TInstallChoice choice;
    choice.Folder = m_path->text();
    choice.Desktop = m_desktop->isChecked();
    choice.Menu = m_start->isChecked();
    // The result is kept for Installed(); on an empty result the dialog stays open so the user can
    // change the folder and try again.
    m_installed = InstallProgram(choice, QApplication::applicationFilePath(), m_answers);
    if (!m_installed.isEmpty()) accept();
}

// Strips one leading '/' or '-' and matches "name=" case-insensitively; the last matching argument
// wins, e.g. {"/InstallDir=A", "-installdir=B"} gives "B". No match gives an empty string, and
// callers treat an explicitly empty value the same way as a missing one.
static QString ParamValue(const QStringList &args, const QString &name) {
    QString value;
    for (QString a : args) {
        if (a.startsWith(u'/') || a.startsWith(u'-')) a = a.mid(1);
        if (a.startsWith(name + u'=', Qt::CaseInsensitive)) value = a.mid(name.size() + 1);
    }
    return value;
}

int RunInstaller(const QStringList &args) {
    // With a screen the dialog runs modally and the exit code is 0 whether or not anything was
    // installed.
    if (!Headless()) {
        TfrmInstall w;
        w.exec();
        return 0;
    }
    // Without a screen: the window's defaults and the answers a script wants, each in the output.
    TInstallChoice choice;
    choice.Folder = ParamValue(args, u"InstallDir"_s);
    if (choice.Folder.isEmpty()) choice.Folder = DefaultInstallFolder();
    // Empty means the default; any other value is true only for "Yes" in any case, so "No", "1" or
    // "true" all give false.
    const auto yes = [](const QString &v, bool def) {
        return v.isEmpty() ? def : v.compare(u"Yes"_s, Qt::CaseInsensitive) == 0;
    };
    choice.Desktop = yes(ParamValue(args, u"Desktop"_s), true);
    choice.Menu = yes(ParamValue(args, u"Menu"_s), false);
    TInstallAnswers answers;
    bool refused = false;
    // Only the question captioned "Обновить?" is answered yes; every other question, such as one
    // offering to start the program, gets no. Each question is printed on one line with CRLF
    // replaced by spaces.
    answers.Ask = [](const QString &caption, const QString &text) {
        // An update is what was asked for; the installed program is not started.
        const bool answer = caption == u"Обновить?"_s;
        std::fprintf(stdout, "%s: %s (%s)\n", caption.toUtf8().constData(),
                     QString(text).replace(u"\r\n"_s, u" "_s).toUtf8().constData(), answer ? "да" : "нет");
        return answer;
    };
    // A reported error does not stop InstallProgram here; it only forces exit code 1, even when a
    // path is returned afterwards.
    answers.Error = [&refused](const QString &caption, const QString &text) {
        refused = true;
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(),
                     QString(text).replace(u"\r\n"_s, u" "_s).toUtf8().constData());
    };
    answers.Start = StartProgram;
    // Any exception from InstallProgram is turned into a message on stderr and exit code 1 instead
    // of leaving the process.
    try {
        const QString installed = InstallProgram(choice, QApplication::applicationFilePath(), answers);
        if (installed.isEmpty()) return 1;
        std::fprintf(stdout, "Установлено: %s\n", installed.toUtf8().constData());
        return refused ? 1 : 0;
    } catch (...) {
        std::fprintf(stderr, "%s\n", ExceptionMessage(std::current_exception()).toUtf8().constData());
        return 1;
    }
}
