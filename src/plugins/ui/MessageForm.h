#pragma once
// The browser message window: a piece of HTML shown in a browser view of its own, with a
// "Закрыть" button below. Script plugins show their messages in the one non-modal window
// (a new message replaces the open one) and the report of a run in a modal one.
#include <QPointer>
#include <QWidget>

class QPushButton;
class QWebEngineView;

class TfrmMessageForm : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMessageForm(QWidget *parent = nullptr);
    ~TfrmMessageForm() override;

    QWebEngineView *WB() const { return m_wb; }
    QPushButton *CloseButton() const { return m_close; }
    // The text becomes the view's document.
    void LoadText(const QString &html);

    // The non-modal window: any open one is destroyed first; left or top below 0: centred
    // on the screen. Returns at once.
    static TfrmMessageForm *ShowNonModal(const QString &html, int left, int top, int width, int height);
    // A modal window of its own, 600 x 500 unless given, centred; returns when the user has
    // closed it.
    static void ShowModal(const QString &html, QWidget *owner, int width = 600, int height = 500);
    // The open non-modal window (null when none is open).
    static TfrmMessageForm *Current();

    // Ends the modal wait of a modal window.
    bool IsModalRun() const { return m_modalLoop != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWebEngineView *m_wb = nullptr;
    QPushButton *m_close = nullptr;
    class QEventLoop *m_modalLoop = nullptr;
};
