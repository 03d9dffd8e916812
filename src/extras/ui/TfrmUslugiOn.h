#pragma once
// TfrmUslugiOn: the list of services connected to a phone, as a page in an embedded browser,
// with all services or only the paid ones, and the page saved to a file. At most one such
// window exists; opening it for another phone refills it.
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QRadioButton;
class QPushButton;
class QWebEngineView;
class TIniFile;
class TWebBrowser;

class TfrmUslugiOn : public QWidget {
    Q_OBJECT
public:
    // ini: the settings file holding the window's place ("UslugiOn_Form").
    explicit TfrmUslugiOn(TIniFile &ini, QWidget *parent = nullptr);
    ~TfrmUslugiOn() override;

    // The open window (nullptr when none).
    static TfrmUslugiOn *Current();
    // Creates the window when none is open, fills it and brings it to the front.
    static TfrmUslugiOn *Open(TIniFile &ini, const QString &description, const QString &stamp,
                              const QString &listText);

    void ShowServicesList(const QString &description, const QString &stamp, const QString &listText);
    void RebuildServicesPage(bool paidOnly);
    void rbAllPayedClick();
    void bnSaveToFileClick();

    QStringList LastPage() const { return m_page; }
    TWebBrowser *Browser() const { return m_browser.get(); }
    QRadioButton *AllButton() const { return m_all; }
    QRadioButton *PaidButton() const { return m_paid; }
    QPushButton *SaveButton() const { return m_save; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TIniFile &m_ini;
    std::unique_ptr<TWebBrowser> m_browser;
    QWebEngineView *WB = nullptr;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_paid = nullptr;
    QPushButton *m_save = nullptr;
    QString m_description, m_stamp, m_list;
    QStringList m_page;
};
