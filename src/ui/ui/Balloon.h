#pragma once
// The balloon hint: a titled balloon with an icon and a few lines of text whose tail points
// at a screen point; used for cell hints. Borderless, on top, never focused; closes after
// its duration, when clicked, or when closed from outside.
#include <QIcon>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

enum : int { BalloonInfo = 0, BalloonError = 1, BalloonWarning = 2 };

class TBalloon : public QWidget {
    Q_OBJECT
public:
    // position 0 … 3: above with the tail at the right, above/left, below/right, below/left.
    TBalloon(const QString &title, const QString &text, int balloonType, int position, int x, int y);
    ~TBalloon() override;
    int Position() const { return m_position; }
    QPoint Anchor() const { return m_anchor; }
    // Shows without activation, fading in over speedMs when animationType is non-zero, and
    // closes after durationMs (0: stays until touched).
    void ShowBalloon(int animationType, int animationSpeedMs, int durationMs);
    // Every balloon window now open.
    static QList<TBalloon *> OpenBalloons();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString m_title, m_text;
    QIcon m_icon;
    int m_position = 0;
    QPoint m_anchor;
    QRect m_titleRect, m_textRect;
    QTimer m_close;
};

class TBalloonControl : public QObject {
    Q_OBJECT
public:
    explicit TBalloonControl(QObject *parent = nullptr) : QObject(parent) {}
    QString Title;
    QStringList Text;
    int BalloonType = BalloonInfo;
    int PixelCoordinateX = 0;
    int PixelCoordinateY = 0;
    int Position = 0;
    int AnimationType = 1;     // 1: blend; the other kinds show at once
    int AnimationSpeed = 300;  // milliseconds
    int Duration = 0;          // milliseconds; 0: until touched

    // Creates a balloon with these properties and the trimmed text, and shows it.
    TBalloon *Show();
    // Closes every balloon window of the program; returns how many it closed.
    static int Hide();
};
