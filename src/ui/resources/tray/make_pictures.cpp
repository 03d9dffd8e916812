// Draws the program's tray pictures (base picture, ten animation frames, hint title and
// balloon icons) as PNG files at every size the tray and the hint use. Run it once after a
// change of the artwork and commit the pictures; the program itself only reads them.
//   g++ -std=c++20 -fPIC make_pictures.cpp $(pkg-config --cflags --libs Qt6Gui) -o make_pictures
//   QT_QPA_PLATFORM=offscreen ./make_pictures <output folder>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QColor kBody(0x2b, 0x57, 0x97), kEdge(0x0c, 0x1c, 0x3a), kScreen(0xe6, 0xf2, 0xff),
    kBar(0x1f, 0xa0, 0x3c), kCoin(0xf2, 0xb7, 0x05), kCoinEdge(0x6e, 0x4a, 0x00),
    kSpin(0x14, 0xd2, 0x50);

// Phone body with a screen showing three bars; in a 16 × 16 design space.
void DrawPhone(QPainter &p, bool bars) {
    QPainterPath body;
    body.addRoundedRect(QRectF(2.5, 0.5, 9, 15), 2, 2);
    p.setPen(QPen(kEdge, 1));
    p.setBrush(kBody);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(kScreen);
    p.drawRect(QRectF(4, 2, 6, 9.5));
    if (bars) {
        p.setBrush(kBar);
        p.drawRect(QRectF(4.8, 8, 1.3, 2.8));
        p.drawRect(QRectF(6.4, 6, 1.3, 4.8));
        p.drawRect(QRectF(8.0, 4, 1.3, 6.8));
    }
    p.setBrush(kScreen);
    p.drawEllipse(QPointF(7, 13.4), 0.9, 0.9);
}

void DrawCoin(QPainter &p) {
    p.setPen(QPen(kCoinEdge, 1));
    p.setBrush(kCoin);
    p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
    p.setPen(QPen(QColor(0xff, 0xf0, 0xb0), 0.9));
    p.drawArc(QRectF(9.3, 9.3, 4.4, 4.4), 60 * 16, 120 * 16);
}

// The coin with a bright segment turning by 36 degrees per frame.
void DrawSpinner(QPainter &p, int frame) {
    p.setPen(QPen(kCoinEdge, 1));
    p.setBrush(kCoin);
    p.drawEllipse(QPointF(11.5, 11.5), 4, 4);
    p.setPen(QPen(kSpin, 2.0, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const int start = (90 - 36 * frame) * 16;
    p.drawArc(QRectF(8.5, 8.5, 6, 6), start, -130 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kEdge);
    p.drawEllipse(QPointF(11.5, 11.5), 0.9, 0.9);
}

void DrawInfo(QPainter &p) {
    p.setPen(QPen(QColor(0x0d, 0x3f, 0x86), 1));
    p.setBrush(QColor(0x1e, 0x73, 0xd2));
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.6), 1.2, 1.2);
    p.drawRect(QRectF(7, 6.8, 2, 5.6));
}

void DrawError(QPainter &p) {
    p.setPen(QPen(QColor(0x7d, 0x12, 0x0b), 1));
    p.setBrush(QColor(0xd2, 0x2a, 0x1e));
    p.drawEllipse(QPointF(8, 8), 7, 7);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.3, 5.3), QPointF(10.7, 10.7));
    p.drawLine(QPointF(10.7, 5.3), QPointF(5.3, 10.7));
}

void DrawWarning(QPainter &p) {
    QPainterPath t;
    t.moveTo(8, 0.8);
    t.lineTo(15.3, 14.6);
    t.lineTo(0.7, 14.6);
    t.closeSubpath();
    p.setPen(QPen(QColor(0x7a, 0x5a, 0x00), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf5, 0xc2, 0x11));
    p.drawPath(t);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(QRectF(7.1, 5, 1.8, 5.4));
    p.drawEllipse(QPointF(8, 12.3), 1.05, 1.05);
}

template <typename F>
void Save(const QString &dir, const QString &name, F draw) {
    for (int px : {16, 20, 22, 24, 32, 48}) {
        QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(px / 16.0, px / 16.0);
        draw(p);
        p.end();
        img.save(dir + QStringLiteral("/%1_%2.png").arg(name).arg(px));
    }
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);
    Save(dir, QStringLiteral("tray_icon_Vellora"), [](QPainter &p) { DrawPhone(p, true); DrawCoin(p); });
    for (int k = 0; k < 10; ++k)
        Save(dir, QStringLiteral("AniTray_%1").arg(k), [k](QPainter &p) { DrawPhone(p, false); DrawSpinner(p, k); });
    Save(dir, QStringLiteral("hint_title_Phone"), [](QPainter &p) { DrawPhone(p, true); });
    Save(dir, QStringLiteral("INFO"), DrawInfo);
    Save(dir, QStringLiteral("ERROR"), DrawError);
    Save(dir, QStringLiteral("WARNING"), DrawWarning);
    return 0;
}
