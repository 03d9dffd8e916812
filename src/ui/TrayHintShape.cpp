/*
 * Computes the tray hint's geometry as plain numbers and shapes. It picks one of four placements
 * around an anchor point, positions the window so the tail's tip lands on that point, and builds
 * the body and tail outline. It also lays out the name, colon, value and type columns of the phone
 * lines. HintPlacement feeds HintWindowPos, HintTail and HintBody, and both layout functions call
 * it with the height the window would have when shown above. Two small stateful helpers keep the
 * hover box and the click filter.
 */
#include "TrayHintShape.h"
#include <algorithm>

int HintPlacement(int x, int y, int width, int height) {
    // Placement is judged only against the screen's top and left edges (coordinate 0).
    const bool above = y - height >= 0;
    const bool left = x - width >= 0;
    if (above && left) return 3;
    if (above) return 2;
    if (left) return 1;
    return 0;
}

bool HintPlacementAbove(int placement) { return placement >= 2; }

QPoint HintWindowPos(int placement, int x, int y, int width, int height) {
    // In placements 3 and 1 the window lies left of the anchor and the tail sits 20 pixels in from
    // its right edge, so left = x − width + 20. Otherwise left = x − 20.
    const bool tailRight = placement == 3 || placement == 1;
    const int left = tailRight ? x - width + 20 : x - 20;
    // Above, the tip is at the bottom edge (y = height); below, it is at y = 2, hence y − 2.
    const int top = HintPlacementAbove(placement) ? y - height : y - 2;
    return {left, top};
}

QPolygon HintTail(int placement, int w, int h) {
    switch (placement) {
    // Tips are at (w−20, h), (20, h), (w−20, 2) and (20, 2), matching the offsets in
    // HintWindowPos.
    case 3: return QPolygon({QPoint(w - 40, h - 20), QPoint(w - 20, h), QPoint(w - 20, h - 20)});
    case 2: return QPolygon({QPoint(20, h - 20), QPoint(20, h), QPoint(40, h - 20)});
    case 1: return QPolygon({QPoint(w - 20, 2), QPoint(w - 20, 22), QPoint(w - 40, 22)});
    default: return QPolygon({QPoint(20, 2), QPoint(20, 22), QPoint(40, 22)});
    }
}

QRect HintBody(int placement, int w, int h) {
    // The body ends at h − 18 while the tail starts at h − 20, so they overlap by 2 pixels. Below,
    // the tail ends at 22, exactly where the body begins.
    if (HintPlacementAbove(placement)) return QRect(0, 0, w, h - 18);
    return QRect(0, 22, w, h - 22);
}

QPainterPath HintOutline(int placement, int w, int h) {
    QPainterPath body;
    body.addRoundedRect(QRectF(HintBody(placement, w, h)), 3.5, 3.5);
    QPainterPath tail;
    tail.addPolygon(QPolygonF(HintTail(placement, w, h)));
    // Union and simplify merge the rounded rectangle and the triangle into one outline without the
    // inner seam.
    tail.closeSubpath();
    return body.united(tail).simplified();
}

int BalloonPlacement(int position) {
    switch (position) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

THintPhonesLayout LayoutPhonesHint(const QList<THintRowSize> &rows, int titleWidth, int titleHeight,
                                   int colonWidth, int x, int y) {
    THintPhonesLayout l;
    int a = 0, v = 0, t = 0, rowsHeight = 0;
    for (const THintRowSize &r : rows) {
        a = std::max(a, r.NameWidth);
        v = std::max(v, r.ValueWidth);
        t = std::max(t, r.TypeWidth);
        if (r.TypeWidth > 0) l.AnyType = true;
        rowsHeight += r.Height;
    }
    l.ColonX = a + 13;
    l.ValueX = a + 20;
    l.ValueWidth = v;
    // The name column starts at HintNameLeft. For example, a = 60 and v = 40 give ColonX 73,
    // ValueX 80 and right ≥ 120.
    int right = std::max(HintNameLeft + a, std::max(l.ColonX + colonWidth, l.ValueX + v));
    if (l.AnyType) {
        l.Colon2X = a + v + 25;
        l.TypeX = a + v + 34;
        right = std::max(right, l.TypeX + t);
    }
    l.Width = std::max(HintTitleLeft + titleWidth + 20, right + 20);
    // Room above is judged with the title at the top; below the anchor the title moves down
    // to leave room for the tail.
    const int heightAbove = 5 + titleHeight + 5 + rowsHeight + 40;
    l.Placement = HintPlacement(x, y, l.Width, heightAbove);
    const bool above = HintPlacementAbove(l.Placement);
    l.TitleTop = above ? 5 : 25;
    int top = l.TitleTop + titleHeight + 5;
    for (const THintRowSize &r : rows) {
        l.RowTops << top;
        top += r.Height;
    }
    // Both cases add to the same total, titleHeight + rowsHeight + 50 (5+5+40 above, 25+5+20
    // below), so the height used for placement equals the real height.
    l.Height = top + (above ? 40 : 20);
    return l;
}

THintMessageLayout LayoutMessageHint(QSize title, QSize message, int x, int y) {
    THintMessageLayout l;
    l.Width = std::max(HintTitleLeft + title.width(), HintMessageLeft + message.width()) + 8;
    // Placement uses the height with the title at the top (titleTop 5).
    const int heightAbove = 5 + title.height() + 8 + message.height() + 25;
    l.Placement = HintPlacement(x, y, l.Width, heightAbove);
    l.TitleTop = HintPlacementAbove(l.Placement) ? 5 : 25;
    l.MessageTop = l.TitleTop + title.height() + 8;
    l.Height = l.MessageTop + message.height() + 25;
    return l;
}

bool THoverBox::Contains(QPoint p) const {
    if (!m_set) return false;
    // Inclusive on both axes, so the box is 17 × 17 pixels; an unset box contains nothing.
    return std::abs(p.x() - m_center.x()) <= Radius && std::abs(p.y() - m_center.y()) <= Radius;
}

bool TClickFilter::Accept(quint64 tickMs) {
    // A rejected click is not remembered, so the 300 ms always count from the last accepted click;
    // the first click is always accepted.
    if (m_any && tickMs - m_last <= IntervalMs) return false;
    m_any = true;
    m_last = tickMs;
    return true;
}
