#pragma once
// The tray hint: a borderless balloon over the tray with one line per monitored phone, or
// one message. It stays on top, never takes the focus and hides when the pointer touches it.
#include "TrayHintLines.h"
#include "TrayHintShape.h"
#include <QFont>
#include <QIcon>
#include <QWidget>

// The line colours are fixed (black, grey, red), so the hint keeps the classic light tooltip
// background whatever the desktop's theme, and black text.
constexpr quint32 HintBackground = 0xE1FFFF;  // 0x00BBGGRR: (255, 255, 225)

// The text font of the hint and the balloon (8 points), bold or not.
QFont HintFont(bool bold);

class TTrayHint : public QWidget {
    Q_OBJECT
public:
    enum TMode { ModeMessage = 0, ModePhones = 1 };
    explicit TTrayHint(QWidget *parent = nullptr);

    TPhonesInfo &Lines() { return m_lines; }
    const TPhonesInfo &Lines() const { return m_lines; }
    TMode Mode() const { return m_mode; }
    void SetMode(TMode mode) { m_mode = mode; }
    QString Title() const { return m_title; }
    void SetTitle(const QString &title) { m_title = title; }
    QString Message() const { return m_message; }
    void SetMessage(const QString &message) { m_message = message; }
    // At most this many lines are shown ([TrayHint] "TrayHintPhones"; 10 until loaded).
    int ShownLines() const { return m_shownLines; }
    void SetShownLines(int n) { m_shownLines = n; }
    bool HintEnabled() const { return m_enabled; }
    void SetHintEnabled(bool on) { m_enabled = on; }
    // Placement chosen by the last show (0 … 3) and the layout of the phone lines.
    int Placement() const { return m_placement; }
    const THintPhonesLayout &PhonesLayout() const { return m_layout; }

    void ClearPhonesInfo();
    // Lays out and shows the window with the tail at the screen point (x, y).
    void ShowPhonesInfoXY(int x, int y);
    void ShowMessageXY(int x, int y);
    void ShowPhonesInfoAtMousePosition();
    void ShowMessageAtMousePosition();
    // By the current mode at the pointer, or at the anchor when both its coordinates are 0
    // or more.
    void ShowAnyAtMousePosition();
    void ShowAnyAt(QPoint anchor);
    // Hides the window (ignored while a show is in progress).
    void HideHint();

signals:
    // The pointer touched the hint (moved over it or clicked it); it has been hidden.
    void Touched();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void ShowTrayHint(int x, int y, int placement);
    void Touch();
    QFont m_font, m_boldFont, m_titleFont;
    TPhonesInfo m_lines;
    TMode m_mode = ModePhones;
    QString m_title, m_message;
    int m_shownLines = 10;
    bool m_enabled = true, m_showing = false, m_hiding = false;
    int m_placement = 0;
    THintPhonesLayout m_layout;
    THintMessageLayout m_messageLayout;
    QIcon m_titleImage;
};
