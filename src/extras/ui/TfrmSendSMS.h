#pragma once
// TfrmSendSMS: the operator's page for free text messages in a window of the program's own,
// with the phone's number in a line to copy from. When the page has loaded, the recipient
// fields of the operator's form get the phone's number; the user writes and sends the message
// in the page. At most one such window exists.
#include "SmsRecipient.h"
#include <QDialog>
#include <memory>

class QLineEdit;
class QWebEngineView;
class TIniFile;
class TWebBrowser;

class TfrmSendSMS : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSendSMS(TIniFile &ini, QWidget *parent = nullptr);
    ~TfrmSendSMS() override;

    // The open window (nullptr when none).
    static TfrmSendSMS *Current();
    // Opens the window for a phone and shows it modally; nothing when one is open already.
    // The window is freed when it closes, also after an error.
    static void SendSMS(TIniFile &ini, const TSmsTarget &target, QWidget *parent = nullptr);

    void SetTarget(const TSmsTarget &target) { m_target = target; }
    void LoadSmsPage();
    void WriteHeader();
    void WBDocumentComplete(const QString &address);

    void LoadVisibleIniParameters();
    void SaveVisibleIniParameters();

    QLineEdit *Header() const { return edHeader; }
    TWebBrowser *Browser() const { return m_browser.get(); }
    // Addresses whose recipient fields were filled, in order.
    QStringList Filled() const { return m_filled; }

signals:
    // A completed document's recipient fields were filled (or there was nothing to fill).
    void PageFilled(const QString &address);

private:
    TIniFile &m_ini;
    TSmsTarget m_target;
    std::unique_ptr<TWebBrowser> m_browser;
    QWidget *plHeader = nullptr;
    QLineEdit *edHeader = nullptr;
    QWebEngineView *WB = nullptr;
    QStringList m_filled;
};
