/*
 * A dialog that loads an operator's SMS page in a web view and fills in the recipient when a page
 * finishes loading. SendSMS is the entry point: it opens at most one window at a time, sets the
 * target, starts the page and runs the dialog modally. For each completed document, SmsFillSteps
 * gives the fields to set and scripts to run. Window geometry is read from the "SendSms Form"
 * section when the dialog is built and written when it is destroyed.
 */
#include "TfrmSendSMS.h"
#include "Errors.h"
#include "IniFile.h"
#include "MyTypes.h"
#include "PageHelpers.h"
#include "TWebBrowser.h"
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {
// A QPointer, so it reads null once the window is destroyed.
QPointer<TfrmSendSMS> g_current;
bool g_opening = false;  // between the request to open and the window's end
const QString kSection = u"SendSms Form"_s;
}  // namespace

TfrmSendSMS::TfrmSendSMS(TIniFile &ini, QWidget *parent) : QDialog(parent), m_ini(ini) {
    Guarded(u"TfrmSendSMS.FormCreate"_s, [&] {
        setObjectName(u"frmSendSMS"_s);
        setWindowTitle(u"Отправить SMS сообщение"_s);
        setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        resize(584, 269);

        plHeader = new QWidget;
        plHeader->setObjectName(u"plHeader"_s);
        auto *hl = new QVBoxLayout(plHeader);
        hl->setContentsMargins(0, 0, 0, 0);
        edHeader = new QLineEdit;
        edHeader->setObjectName(u"edHeader"_s);
        edHeader->setReadOnly(true);
        edHeader->setStyleSheet(u"QLineEdit { background: #D4D0C8; color: navy; font-weight: bold; }"_s);
        hl->addWidget(edHeader);
        // The header panel is exactly as tall as its one line edit.
        plHeader->setFixedHeight(edHeader->sizeHint().height());

        m_browser = std::make_unique<TWebBrowser>();
        m_browser->SetScriptsEnabled(true);
        WB = new QWebEngineView;
        WB->setObjectName(u"WB"_s);
        WB->setPage(m_browser->Page());
        // Each completed document, with its address, goes to WBDocumentComplete.
        connect(m_browser.get(), &TWebBrowser::DocumentComplete, this,
                [this](const QString &address) { GuardEntry([&] { WBDocumentComplete(address); }); });

        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(plHeader);
        v->addWidget(WB, 1);
        LoadVisibleIniParameters();
        // g_current is set only after the whole window is built; the destructor clears it.
        g_current = this;
    });
}

TfrmSendSMS::~TfrmSendSMS() {
    // Errors while saving geometry are swallowed so the destructor never throws.
    try {
        SaveVisibleIniParameters();
    } catch (...) {
    }
    delete WB;  // the view goes before the page it shows
    if (g_current == this) g_current = nullptr;
}

TfrmSendSMS *TfrmSendSMS::Current() { return g_current.data(); }

void TfrmSendSMS::SendSMS(TIniFile &ini, const TSmsTarget &target, QWidget *parent) {
    // A call made while a window is open or still opening returns without doing anything.
    if (g_current || g_opening) return;
    g_opening = true;
    try {
        // The window lives on the stack, so it is destroyed and its geometry saved when exec
        // returns.
        TfrmSendSMS w(ini, parent);
        w.SetTarget(target);
        w.LoadSmsPage();
        w.exec();
    } catch (...) {
        // g_opening is cleared before the error is passed on, so later calls are not blocked.
        g_opening = false;
        RethrowWithPrefix(u"TfrmPhonesInfo.SendSMS"_s);
    }
    g_opening = false;
}

void TfrmSendSMS::LoadSmsPage() {
    Guarded(u"TfrmSendSMS.LoadSmsPage"_s, [&] {
        WriteHeader();
        // Without an SMS address only the header is set. The page is loaded without reading or
        // writing the cache, so each load is fresh.
        if (!m_target.SmsUrl.isEmpty())
            m_browser->Navigate(m_target.SmsUrl, TWebBrowser::navNoReadFromCache | TWebBrowser::navNoWriteToCache);
    });
}

void TfrmSendSMS::WriteHeader() {
    Guarded(u"TfrmSendSMS.WriteHeader"_s,
            [&] { edHeader->setText(SmsHeaderText(m_target.Login, m_target.Alias)); });
}

void TfrmSendSMS::WBDocumentComplete(const QString &address) {
    Guarded(u"TfrmSendSMS.WBDocumentComplete"_s, [&] {
        for (const TSmsFillStep &step : SmsFillSteps(address, m_target)) {
            if (step.Kind == TSmsFillStep::SetElement) {
                // A failed field set is caught step by step, so the remaining steps still run; a
                // failing script leaves the loop.
                try {
                    m_browser->SetElementValue(TElementRef::ByKey(step.Name), step.Value);
                } catch (...) {
                    // a page without that field: nothing to fill
                }
            } else {
                m_browser->ExecScript(step.Value);
            }
        }
        // Each filled address is recorded before PageFilled is emitted.
        m_filled << address;
        emit PageFilled(address);
    });
}

void TfrmSendSMS::LoadVisibleIniParameters() {
    Guarded(u"TfrmSendSMS.LoadVisibleIniParameters"_s, [&] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // With no primary screen the geometry is clamped to 1024×768.
        const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
        // Keys missing from the ini read as NotSet, which keeps the window's current value.
        setGeometry(SmsWindowGeometry(geometry(), m_ini.ReadInteger(kSection, u"Left"_s, NotSet),
                                      m_ini.ReadInteger(kSection, u"Top"_s, NotSet),
                                      m_ini.ReadInteger(kSection, u"Width"_s, NotSet),
                                      m_ini.ReadInteger(kSection, u"Height"_s, NotSet), size));
    });
}

void TfrmSendSMS::SaveVisibleIniParameters() {
    Guarded(u"TfrmSendSMS.SaveVisibleIniParameters"_s, [&] {
        const QRect g = geometry();
        m_ini.WriteInteger(kSection, u"Width"_s, g.width());
        m_ini.WriteInteger(kSection, u"Height"_s, g.height());
        m_ini.WriteInteger(kSection, u"Left"_s, g.left());
        m_ini.WriteInteger(kSection, u"Top"_s, g.top());
    });
}
