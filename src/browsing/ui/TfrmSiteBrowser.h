#pragma once
// TfrmSiteBrowser: the program's own browser window for an operator's self-service site. The
// sign-in dialog drives it (navigation, statements run in the page); the user then goes on
// using the site there. It lives until the user closes it; nobody keeps a reference to it.
#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

class TfrmSiteBrowser : public QWidget {
    Q_OBJECT
public:
    TfrmSiteBrowser();
    void Navigate(const QUrl &url);
    // Runs one statement in the current page's window; the answer is empty on success and the
    // error's text otherwise. Waits (processing events) at most timeoutMs for the answer.
    QString RunStatement(const QString &statement, int timeoutMs = 10000);
    QWebEngineView *View() const { return m_view; }
    QString Address() const;
signals:
    void DocumentComplete(const QUrl &url, bool ok);

private:
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    QLineEdit *m_address = nullptr;
};
