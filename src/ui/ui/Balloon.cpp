/*
 * Draws the balloon hints. Each TBalloon is a borderless tooltip window, cut by a mask into a
 * balloon outline whose tail points at an anchor. It is laid out once in the constructor and
 * painted from the same measurements. A file-local list records every live balloon, so
 * TBalloonControl::Hide can close them all, and TBalloonControl::Show builds and shows one from
 * its properties. Balloons delete themselves when closed, whether by a click, by their timer or
 * from outside.
 */
#include "Balloon.h"
#include "CreateIcon.h"
#include "Errors.h"
#include "TrayHint.h"
#include "TrayHintShape.h"
#include "TrayValue.h"
#include <QFontMetrics>
#include <QPainter>
#include <QPropertyAnimation>

using namespace Qt::StringLiterals;

namespace {
// Function-local static list of live balloons: the constructor adds to it and the destructor
// removes from it, so it never holds a deleted window.
QList<TBalloon *> &Balloons() {
    static QList<TBalloon *> list;
    return list;
}
}  // namespace

TBalloon::TBalloon(const QString &title, const QString &text, int balloonType, int position, int x, int y)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      m_title(title), m_text(text), m_position(qBound(0, position, 3)), m_anchor(x, y) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    Balloons() << this;
    m_icon = TrayResourceIcon(balloonType == BalloonError     ? u"ERROR"_s
                              : balloonType == BalloonWarning ? u"WARNING"_s
                                                              : u"INFO"_s);
    const int shift = m_position >= 2 ? 20 : 0;  // below the point: room for the tail on top
    const QFontMetrics tm(HintFont(true)), fm(HintFont(false));
    m_titleRect = QRect(QPoint(34, 12 + shift), tm.size(0, m_title));
    const QSize textSize = fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, m_text).size();
    m_textRect = QRect(QPoint(10, m_titleRect.bottom() + 8), textSize);
    // Width is the right edge of the wider of title and text, plus 10 px. A 100-px title ends at
    // 133 and a 150-px text at 159, so the window is 169 px wide.
    const int w = std::max(m_titleRect.right(), m_textRect.right()) + 10;
    // Height adds 10 px under the text when the tail is on top, and 30 px when the balloon sits
    // above the point and the tail hangs below it.
    const int h = m_textRect.bottom() + (m_position >= 2 ? 10 : 30);
    resize(w, h);
    const int placement = BalloonPlacement(m_position);
    // The mask cuts the window to the outline, so the area outside the balloon and its tail is not
    // part of the window.
    setMask(QRegion(HintOutline(placement, w, h).toFillPolygon().toPolygon()));
    move(HintWindowPos(placement, x, y, w, h));
    connect(&m_close, &QTimer::timeout, this, [this] { GuardEntry([this] { close(); }); });
    m_close.setSingleShot(true);
}

TBalloon::~TBalloon() { Balloons().removeAll(this); }

QList<TBalloon *> TBalloon::OpenBalloons() { return Balloons(); }

void TBalloon::ShowBalloon(int animationType, int animationSpeedMs, int durationMs) {
    // Fading runs only with a non-zero animation type and a positive speed; the animation is a
    // child of the balloon and deletes itself when it ends.
    if (animationType != 0 && animationSpeedMs > 0) {
        setWindowOpacity(0.0);
        auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
        fade->setDuration(animationSpeedMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    show();
    raise();
    if (durationMs > 0) m_close.start(durationMs);
}

void TBalloon::mousePressEvent(QMouseEvent *) {
    GuardEntry([this] { close(); });
}

void TBalloon::paintEvent(QPaintEvent *) {
    GuardEntry([this] {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int placement = BalloonPlacement(m_position);
        // The outline is drawn one pixel smaller and shifted half a pixel, so the 1-px pen lies on
        // pixel centres inside the masked area.
        const QPainterPath outline = HintOutline(placement, width() - 1, height() - 1).translated(0.5, 0.5);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(ColorRefToQColor(HintBackground));
        p.drawPath(outline);
        const int shift = m_position >= 2 ? 20 : 0;
        m_icon.paint(&p, QRect(10, 10 + shift, 20, 20));
        p.setPen(Qt::black);
        p.setFont(HintFont(true));
        p.drawText(m_titleRect, Qt::AlignLeft | Qt::AlignTop, m_title);
        p.setFont(HintFont(false));
        p.drawText(m_textRect, Qt::AlignLeft | Qt::AlignTop, m_text);
    });
}

// The text lines are joined with line breaks and then trimmed. The balloon deletes itself when
// closed, so the returned pointer is only good until then.
TBalloon *TBalloonControl::Show() {
    QStringList lines;
    for (const QString &l : Text) lines << l;
    auto *b = new TBalloon(Title, lines.join(u'\n').trimmed(), BalloonType, Position, PixelCoordinateX,
                           PixelCoordinateY);
    b->ShowBalloon(AnimationType, AnimationSpeed, Duration);
    return b;
}

int TBalloonControl::Hide() {
    int n = 0;
    const QList<TBalloon *> open = TBalloon::OpenBalloons();
    // Iterates over a copy taken before closing; the count is the number of balloons listed at the
    // time of the call.
    for (TBalloon *b : open) {
        b->close();
        ++n;
    }
    return n;
}
