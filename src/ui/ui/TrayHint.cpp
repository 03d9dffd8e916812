/*
 * Lays out, places and paints the tray hint window. A show call measures the lines or the message
 * with the window's own fonts and passes the sizes to the layout functions. Those return the
 * window size, the title row and a placement. ShowTrayHint then cuts the window to the balloon
 * outline for that placement and moves it so the tail meets the anchor point. paintEvent redraws
 * from the stored mode and layout, so what is drawn is whatever the last show measured. The
 * m_showing and m_hiding flags keep a hide from cutting into a show and a show from cutting into a
 * hide.
 */
#include "TrayHint.h"
#include "CreateIcon.h"
#include "Errors.h"
#include "TrayValue.h"
#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
constexpr int kTitleHeight = 16;
const QColor kTitleColor(128, 0, 0);
}  // namespace

QFont HintFont(bool bold) {
    QFont f(u"Tahoma"_s);
    f.setPointSize(8);
    f.setBold(bold);
    return f;
}

TTrayHint::TTrayHint(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    Guarded(u"TrayHint.CreateNew"_s, [this] {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        // Without mouse tracking, mouseMoveEvent would come only while a button is held, and a
        // plain hover over the hint would not hide it through Touch.
        setMouseTracking(true);
        m_font = HintFont(false);
        m_boldFont = HintFont(true);
        m_titleFont = HintFont(true);
        // The title font starts as the bold 8-point font; setPixelSize then replaces that point
        // size with 13 pixels.
        m_titleFont.setPixelSize(13);
        m_titleImage = TrayResourceIcon(u"hint_title_Phone"_s);
    });
}

void TTrayHint::ClearPhonesInfo() {
    Guarded(u"TrayHint.ClearPhonesInfo"_s, [this] { m_lines.Clear(); });
}

void TTrayHint::ShowPhonesInfoXY(int x, int y) {
    Guarded(u"TrayHint.ShowPhonesInfoXY"_s, [&] {
        m_mode = ModePhones;
        const QFontMetrics fm(m_font), bm(m_boldFont), tm(m_titleFont);
        QList<THintRowSize> rows;
        // The lines are indexed from 1, so the loop runs from 1 to the count UsedCount gives for
        // the shown-lines limit; paintEvent reads them the same way.
        const int n = m_lines.UsedCount(m_shownLines);
        for (int i = 1; i <= n; ++i) {
            const TPhoneInfo &l = m_lines[i];
            THintRowSize r;
            // The widths are measured on the trimmed strings, the same ones paintEvent draws, so
            // the measured columns fit the drawn text.
            r.NameWidth = fm.horizontalAdvance(l.Name.trimmed());
            r.ValueWidth = bm.horizontalAdvance(l.Value.trimmed());
            const QString kind = HintKindText(l.Kind);
            // A line without kind text gets a type width of 0; paintEvent then draws neither the
            // second colon nor the kind for that line.
            r.TypeWidth = kind.isEmpty() ? 0 : fm.horizontalAdvance(kind);
            // Each row mixes the regular name and the bold value, so it takes the taller of the
            // two fonts' heights.
            r.Height = std::max(fm.height(), bm.height());
            rows << r;
        }
        m_layout = LayoutPhonesHint(rows, tm.horizontalAdvance(m_title), kTitleHeight,
                                    fm.horizontalAdvance(u':'), x, y);
        // The resize must come before ShowTrayHint, which builds the mask and the position from
        // width() and height().
        resize(m_layout.Width, m_layout.Height);
        ShowTrayHint(x, y, m_layout.Placement);
    });
}

void TTrayHint::ShowMessageXY(int x, int y) {
    Guarded(u"TrayHint.ShowMessageXY"_s, [&] {
        m_mode = ModeMessage;
        const QFontMetrics fm(m_font), tm(m_titleFont);
        // There is no word-wrap flag, so the text breaks only at its own newlines. The size is
        // therefore the widest line by the number of lines, up to the 2000-pixel box.
        const QSize msg = fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, m_message).size();
        m_messageLayout = LayoutMessageHint(QSize(tm.horizontalAdvance(m_title), kTitleHeight), msg, x, y);
        resize(m_messageLayout.Width, m_messageLayout.Height);
        ShowTrayHint(x, y, m_messageLayout.Placement);
    });
}

void TTrayHint::ShowPhonesInfoAtMousePosition() {
    Guarded(u"TrayHint.ShowPhonesInfoAtMousePosition"_s, [this] {
        const QPoint p = QCursor::pos();
        ShowPhonesInfoXY(p.x(), p.y());
    });
}

void TTrayHint::ShowMessageAtMousePosition() {
    Guarded(u"TrayHint.ShowMessageAtMousePosition"_s, [this] {
        const QPoint p = QCursor::pos();
        ShowMessageXY(p.x(), p.y());
    });
}

void TTrayHint::ShowAnyAtMousePosition() { ShowAnyAt(QPoint(-1, -1)); }

void TTrayHint::ShowAnyAt(QPoint anchor) {
    Guarded(u"TrayHint.ShowAnyAtMousePosition"_s, [&] {
        // A negative coordinate on either axis means "no anchor". For example, (-1, -1) from
        // ShowAnyAtMousePosition and (10, -1) both fall back to the pointer position.
        const QPoint p = anchor.x() >= 0 && anchor.y() >= 0 ? anchor : QCursor::pos();
        if (m_mode == ModePhones)
            ShowPhonesInfoXY(p.x(), p.y());
        else
            ShowMessageXY(p.x(), p.y());
    });
}

void TTrayHint::ShowTrayHint(int x, int y, int placement) {
    // A show requested while HideHint is running is dropped.
    if (m_hiding) return;
    // While this flag is set, HideHint calls that show() or raise() may trigger are ignored. The
    // catch below swallows any failure, so the flag is always cleared afterwards.
    m_showing = true;
    try {
        Guarded(u"TrayHint.ShowTrayHint"_s, [&] {
            m_placement = placement;
            const QPainterPath outline = HintOutline(placement, width(), height());
            // The fill polygon flattens the outline's curves. Outside the polygon the window is
            // neither drawn nor hit by the mouse.
            setMask(QRegion(outline.toFillPolygon().toPolygon()));
            move(HintWindowPos(placement, x, y, width(), height()));
            show();
            raise();
            // The window may already be visible at the same size with new lines, so a repaint is
            // requested explicitly.
            update();
        });
    } catch (...) {
        // A failed show leaves the hint hidden; the next hover tries again.
    }
    m_showing = false;
}

void TTrayHint::HideHint() {
    // A hide during a show, or a nested hide, does nothing.
    if (m_showing || m_hiding) return;
    m_hiding = true;
    hide();
    // ShowTrayHint sets a new mask for each placement, so none is kept while the window is hidden.
    clearMask();
    m_hiding = false;
}

void TTrayHint::Touch() {
    GuardEntry([this] {
        // Events that arrive after the window has hidden do nothing, so Touched is emitted only
        // when a visible hint was actually hidden.
        if (!isVisible()) return;
        HideHint();
        emit Touched();
    });
}

void TTrayHint::mouseMoveEvent(QMouseEvent *) { Touch(); }
void TTrayHint::mousePressEvent(QMouseEvent *) { Touch(); }

void TTrayHint::paintEvent(QPaintEvent *) {
    GuardEntry([this] {
        Guarded(u"TrayHint.FormPaint"_s, [this] {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The one-pixel frame runs inside the window's shape.
            const QPainterPath outline = HintOutline(m_placement, width() - 1, height() - 1).translated(0.5, 0.5);
            p.setPen(QPen(Qt::black, 1));
            // HintBackground is stored as 0x00BBGGRR, so it goes through ColorRefToQColor rather
            // than into QColor directly.
            p.setBrush(ColorRefToQColor(HintBackground));
            p.drawPath(outline);
            p.setRenderHint(QPainter::Antialiasing, false);

            // The title row comes from the layout of the current mode, which is the one the last
            // show computed.
            const int titleTop = m_mode == ModePhones ? m_layout.TitleTop : m_messageLayout.TitleTop;
            m_titleImage.paint(&p, QRect(HintTitleImageLeft, titleTop, 16, 16));
            p.setFont(m_titleFont);
            p.setPen(kTitleColor);
            p.drawText(QRect(HintTitleLeft, titleTop, width() - HintTitleLeft, kTitleHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, m_title);

            const QColor text(Qt::black);
            if (m_mode == ModeMessage) {
                p.setFont(m_font);
                p.setPen(text);
                p.drawText(QRect(HintMessageLeft, m_messageLayout.MessageTop, width(), height()),
                           Qt::AlignLeft | Qt::AlignTop, m_message);
                return;
            }
            const THintPhonesLayout &l = m_layout;
            // The number of rows follows the layout's RowTops, not m_lines, so painting matches
            // what the last show measured. Line i + 1 is read because the lines are indexed from
            // 1.
            for (int i = 0; i < l.RowTops.size(); ++i) {
                const TPhoneInfo &line = m_lines[i + 1];
                const int top = l.RowTops[i];
                // A row's height is the distance to the next row's top; the last row uses the
                // regular font's height. For example, tops of 20 and 36 give the first row a
                // height of 16.
                const int h = (i + 1 < l.RowTops.size() ? l.RowTops[i + 1] : top + QFontMetrics(m_font).height()) - top;
                p.setFont(m_font);
                p.setPen(text);
                p.drawText(QRect(HintNameLeft, top, l.ColonX - HintNameLeft, h), Qt::AlignLeft | Qt::AlignVCenter,
                           line.Name.trimmed());
                p.drawText(QRect(l.ColonX, top, 10, h), Qt::AlignLeft | Qt::AlignVCenter, u":"_s);
                const QString kind = HintKindText(line.Kind);
                if (!kind.isEmpty()) {
                    p.drawText(QRect(l.Colon2X, top, 10, h), Qt::AlignLeft | Qt::AlignVCenter, u":"_s);
                    p.drawText(QRect(l.TypeX, top, width() - l.TypeX, h), Qt::AlignLeft | Qt::AlignVCenter, kind);
                }
                p.setFont(m_boldFont);
                p.setPen(ColorRefToQColor(line.Color));
                // Values are bold, in the line's own colour and right-aligned in the ValueWidth
                // column, so their right edges line up.
                p.drawText(QRect(l.ValueX, top, l.ValueWidth, h), Qt::AlignRight | Qt::AlignVCenter,
                           line.Value.trimmed());
            }
        });
    });
}
