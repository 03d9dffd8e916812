#pragma once
// The rule tester of an own ("Custom") operator: sends the defined request for the phone in
// a browser of its own, shows the page rendered and as its source text, and tries each
// extraction rule on the source with the found value selected.
#include "MyTypes.h"
#include <QWidget>
#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QWebEngineView;
class TIniFile;
class TWebBrowser;
struct TCustomRuleTrial;

class TfrmCustomTest : public QWidget {
    Q_OBJECT
public:
    // A window of its own (Qt::Window) owned by parent.
    TfrmCustomTest(TIniFile &ini, QWidget *parent);
    ~TfrmCustomTest() override;

    // Runs the test request of the definition for the login and password. current gives the
    // chooser's definition at the moment a rule is tried.
    void Start(const TCustomOperator &def, const QString &login, const QString &password,
               std::function<TCustomOperator()> current);
    // Tries rule i (0 Balance, 1 Internet, 2 Minutes, 3 Expired, 4 AnyStr) on the source text;
    // shows the value or the error in a message box and selects the value in the source.
    TCustomRuleTrial TestRule(int i);

    QString Url() const;
    QString SourceText() const;
    QString SelectedSource() const;
    bool Loaded() const { return m_loaded; }

signals:
    void DocumentLoaded();

private:
    TIniFile &m_ini;
    QLineEdit *m_url = nullptr;
    QTabWidget *m_tabs = nullptr;
    QWebEngineView *m_view = nullptr;
    QPlainTextEdit *m_html = nullptr;
    std::unique_ptr<TWebBrowser> m_browser;
    std::function<TCustomOperator()> m_current;
    bool m_loaded = false;
};
