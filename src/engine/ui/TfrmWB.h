#pragma once
// The request engine window: the browser box ("Встроенный браузер") above the log list
// ("Логи", newest line on top). It never takes the focus and has no task-bar button. The
// request itself is the session's (RequestSession.h); the window only shows it.
#include "RequestSession.h"
#include <QWidget>

class QListWidget;
class QWebEngineView;

class TfrmWB : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWB(QWidget *parent = nullptr);
    ~TfrmWB() override;

    TRequestSession &Session() { return *m_session; }
    // Requests one phone; returns when the request has ended.
    void RequestInfoForPhoneID(int phone, int pause) { m_session->RequestInfoForPhoneID(phone, pause); }
    QListWidget *LogList() const { return m_log; }
    // The window of the setting "cbShowInnerBrowser": a sizeable window captioned
    // "<program>: Встроенный браузер" at (100, 100), 200 pixels narrower and lower than the
    // screen, shown in front. Without the setting the window is never shown.
    void ShowInnerBrowser();

private:
    TRequestSession *m_session = nullptr;
    QWebEngineView *m_view = nullptr;
    QListWidget *m_log = nullptr;
};
