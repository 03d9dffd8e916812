/*
 * Shows one window holding the list of services connected to a phone, rendered as a page in an
 * embedded browser. Open reuses the window tracked in g_current or creates it. ShowServicesList
 * stores the description, stamp and list text, and RebuildServicesPage turns them into page lines
 * with BuildServicesPage, filtered by the paid-only radio button. The save button writes those
 * same lines to a file. The window's place is read from section kSection of the settings file on
 * creation and written back there when the window is destroyed.
 */
#include "TfrmUslugiOn.h"
#include "Errors.h"
#include "FormPosition.h"
#include "IniFile.h"
#include "ServicesPage.h"
#include "TWebBrowser.h"
#include "UserDialogs.h"
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {
// A QPointer sets itself to null when the window is destroyed, so Current and Open never return a
// deleted window.
QPointer<TfrmUslugiOn> g_current;
const QString kSection = u"UslugiOn_Form"_s;
}  // namespace

TfrmUslugiOn::TfrmUslugiOn(TIniFile &ini, QWidget *parent) : QWidget(parent, Qt::Window), m_ini(ini) {
    Guarded(u"TfrmUslugiOn.FormCreate"_s, [&] {
        setObjectName(u"frmUslugiOn"_s);
        // Closing the window, by Escape or the close button, deletes it; the destructor then saves
        // its place and clears g_current.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(u"Список подключенных услуг"_s);
        setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
        resize(638, 363);

        auto *top = new QWidget;
        auto *th = new QHBoxLayout(top);
        th->setContentsMargins(6, 4, 6, 4);
        th->addWidget(new QLabel(u"Показать"_s));
        m_all = new QRadioButton(u"Все услуги"_s);
        m_all->setObjectName(u"rbAll"_s);
        m_all->setChecked(true);
        m_paid = new QRadioButton(u"Только платные"_s);
        m_paid->setObjectName(u"rbPayed"_s);
        th->addWidget(m_all);
        th->addWidget(m_paid);
        th->addStretch(1);
        // On a switch both buttons emit toggled, one turning off and one on; the on check makes
        // each switch rebuild the page only once.
        connect(m_all, &QRadioButton::toggled, this, [this](bool on) {
            if (on) GuardEntry([&] { rbAllPayedClick(); });
        });
        connect(m_paid, &QRadioButton::toggled, this, [this](bool on) {
            if (on) GuardEntry([&] { rbAllPayedClick(); });
        });

        // The page WB shows belongs to m_browser, not to the view; this ownership is why the
        // destructor deletes WB explicitly.
        m_browser = std::make_unique<TWebBrowser>();
        // The names of the services come from the operators' pages: the page made of them
        // runs no script and loads nothing.
        m_browser->SetScriptsEnabled(false);
        m_browser->SetImagesEnabled(false);
        WB = new QWebEngineView;
        WB->setObjectName(u"WB"_s);
        WB->setPage(m_browser->Page());

        auto *bottom = new QWidget;
        auto *bh = new QHBoxLayout(bottom);
        bh->setContentsMargins(6, 4, 6, 4);
        m_save = new QPushButton(u"Сохранить в файл"_s);
        m_save->setObjectName(u"bnSaveToFile"_s);
        bh->addStretch(1);
        bh->addWidget(m_save);
        connect(m_save, &QPushButton::clicked, this, [this] { GuardEntry([&] { bnSaveToFileClick(); }); });

        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(top);
        v->addWidget(WB, 1);
        v->addWidget(bottom);

        // Without a primary screen the position is restored against a 1024×768 desktop.
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const TFormPosition pos = RestoreFormPosition(m_ini, kSection, geometry(), desktop, false);
        setGeometry(pos.Geometry);
        if (pos.Maximize) setWindowState(Qt::WindowMaximized);
        // A blank document is shown until ShowServicesList supplies content.
        m_browser->LoadFromText(u"<html><body></body></html>"_s);
        g_current = this;
    });
}

TfrmUslugiOn::~TfrmUslugiOn() {
    try {
        // A minimized window is saved with the maximize flag too. The try block keeps any
        // exception from leaving the destructor.
        SaveFormPosition(m_ini, kSection, geometry(), isMaximized() || isMinimized());
    } catch (...) {
    }
    // Members are destroyed before the QWidget base deletes its child widgets, so without this
    // line m_browser would free the page while the view still used it.
    delete WB;  // the view goes before the page it shows
    if (g_current == this) g_current = nullptr;
}

TfrmUslugiOn *TfrmUslugiOn::Current() { return g_current.data(); }

TfrmUslugiOn *TfrmUslugiOn::Open(TIniFile &ini, const QString &description, const QString &stamp,
                                 const QString &listText) {
    TfrmUslugiOn *w = g_current.data();
    // A second Open refills the existing window instead of creating another one.
    if (!w) w = new TfrmUslugiOn(ini);
    w->show();
    w->ShowServicesList(description, stamp, listText);
    w->raise();
    w->activateWindow();
    return w;
}

void TfrmUslugiOn::ShowServicesList(const QString &description, const QString &stamp, const QString &listText) {
    Guarded(u"TfrmUslugiOn.ShowServicesList"_s, [&] {
        m_description = description;
        m_stamp = stamp;
        m_list = listText;
        // A refill keeps whichever filter the user has chosen.
        RebuildServicesPage(m_paid->isChecked());
    });
}

void TfrmUslugiOn::RebuildServicesPage(bool paidOnly) {
    Guarded(u"TfrmUslugiOn.RebuildServicesPage"_s, [&] {
        m_page = BuildServicesPage(m_description, m_stamp, m_list, paidOnly);
        // An empty page list shows a blank document; otherwise the lines are joined with CRLF.
        m_browser->LoadFromText(m_page.isEmpty() ? u"<html><body></body></html>"_s : m_page.join(u"\r\n"_s));
    });
}

void TfrmUslugiOn::rbAllPayedClick() { RebuildServicesPage(m_paid->isChecked()); }

void TfrmUslugiOn::bnSaveToFileClick() {
    Guarded(u"TfrmUslugiOn.bnSaveToFileClick"_s, [&] {
        QString chosen = AskSaveFileName(this, u"Сохранить в файл"_s, ServicesPageFileProposal(m_description),
                                         u"*.html (*.html);;*.* (*.*)"_s);
        // An empty name means the dialog was cancelled.
        if (chosen.isEmpty()) return;
        // The name is adjusted before the existence check, so the overwrite prompt concerns the
        // file that is actually written.
        chosen = ServicesPageFileName(chosen);
        if (QFileInfo::exists(chosen) &&
            !AskYesNo(this, u"Файл "_s + chosen + u" существует. Заменить?"_s, TMessageKind::Warning))
            return;
        // The file receives m_page, the page as shown, with the current filter applied.
        SaveServicesPage(m_page, chosen);
    });
}

void TfrmUslugiOn::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Every close is accepted, so every close also deletes the window.
void TfrmUslugiOn::closeEvent(QCloseEvent *event) { event->accept(); }
