#pragma once
// Geometry and pointer rules of the tray hint and the balloon: where the window goes, its
// outline with the tail pointing at the anchor, the column layout of the phone lines, the
// ±8 pixel hover box and the 300 ms click filter. No widgets here.
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QSize>

// Placement of the window around its anchor point (x, y):
// 3 above and to the left, 2 above and to the right, 1 below and to the left, 0 below and to
// the right. Room above when y − height ≥ 0; room to the left when x − width ≥ 0.
int HintPlacement(int x, int y, int width, int height);
bool HintPlacementAbove(int placement);
// Top-left corner of the window so that the tail's tip is at (x, y).
QPoint HintWindowPos(int placement, int x, int y, int width, int height);
// The three corners of the 20 × 20 tail, and the rounded body (corner ellipse 7 × 7).
QPolygon HintTail(int placement, int width, int height);
QRect HintBody(int placement, int width, int height);
// Body and tail as one outline.
QPainterPath HintOutline(int placement, int width, int height);
// The balloon's positions 0 … 3 (above/tail right, above/tail left, below/tail right,
// below/tail left) as placements.
int BalloonPlacement(int position);

// Measured sizes of one phone line (pixels).
struct THintRowSize {
    int NameWidth = 0;
    int ValueWidth = 0;
    int TypeWidth = 0;   // 0 when the line has no type word
    int Height = 0;
};
// Column layout of the phone lines.
struct THintPhonesLayout {
    int Placement = 0;
    int Width = 0, Height = 0;
    int TitleTop = 5;
    int ColonX = 0;      // first ":"
    int ValueX = 0, ValueWidth = 0;  // values right-justified in this column
    bool AnyType = false;
    int Colon2X = 0, TypeX = 0;
    QList<int> RowTops;  // top of each row
};
constexpr int HintNameLeft = 10;
constexpr int HintTitleImageLeft = 8;
constexpr int HintTitleLeft = 30;
// Lays out the rows under a title (at HintTitleLeft, titleWidth × titleHeight) for a tail at
// the anchor (x, y); colonWidth is the width of ":".
THintPhonesLayout LayoutPhonesHint(const QList<THintRowSize> &rows, int titleWidth, int titleHeight,
                                   int colonWidth, int x, int y);

// Layout of the one-message form: title, message 8 pixels below it.
struct THintMessageLayout {
    int Placement = 0;
    int Width = 0, Height = 0;
    int TitleTop = 5;
    int MessageTop = 0;
};
constexpr int HintMessageLeft = 10;
THintMessageLayout LayoutMessageHint(QSize title, QSize message, int x, int y);

// The box of ±8 pixels around the point where the pointer rested.
class THoverBox {
public:
    void Set(QPoint center) { m_center = center; m_set = true; }
    void Clear() { m_set = false; }
    bool IsSet() const { return m_set; }
    bool Contains(QPoint p) const;
    QPoint Center() const { return m_center; }
    static constexpr int Radius = 8;
private:
    QPoint m_center;
    bool m_set = false;
};

// Left clicks closer than 300 ms to the last accepted one are dropped.
class TClickFilter {
public:
    static constexpr quint64 IntervalMs = 300;
    // True when the click at this tick is accepted (and remembered).
    bool Accept(quint64 tickMs);
private:
    quint64 m_last = 0;
    bool m_any = false;
};
