#include "CreateIcon.h"
#include "Errors.h"
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <cmath>

using namespace Qt::StringLiterals;

static void InitTrayResources() {
    static const bool done = [] {
        Q_INIT_RESOURCE(tray);
        return true;
    }();
    (void)done;
}

const QList<int> &TrayIconSizes() {
    static const QList<int> sizes{16, 22, 24, 32, 48};
    return sizes;
}

namespace {

QFont IconFont(const QString &fontName, bool bold, bool inThousands, double pointSize) {
    QFont f(fontName.isEmpty() ? u"Arial"_s : fontName);
    f.setBold(bold);
    f.setUnderline(inThousands);
    f.setPointSizeF(std::max(pointSize, 1.0));
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// A picture of the given size, measured at the screen's standard 96 dots per inch.
QImage BlankImage(int pixels) {
    QImage img(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::transparent);
    return img;
}

struct TFitted {
    QString Text;
    int Size = 0;  // points at this picture size
};

TFitted Fit(const QString &text, bool bold, bool inThousands, const QString &fontName, int fontSize,
            int pixels) {
    const double scale = pixels / 16.0;
    if (fontSize > 0) return {text, int(std::lround(fontSize * scale))};
    const QFont base = IconFont(fontName, bold, inThousands, 8);
    const int largest = int(std::lround(15 * scale));
    const int least = int(std::lround(6 * scale));
    int size = GetFontSize(base, pixels, pixels, text, largest);
    if (size < least) return {u"---"_s, GetFontSize(base, pixels, pixels, u"---"_s, largest)};
    return {text, size};
}

}  // namespace

int GetFontSize(const QFont &font, int width, int height, const QString &text, int largest) {
    return Guarded(u"CreateIcon.GetFontSize"_s, [&] {
        const QImage probe = BlankImage(std::max(width, height));
        for (int size = largest; size > 0; --size) {
            QFont f(font);
            f.setPointSize(size);
            const QFontMetrics fm(f, &probe);
            if (fm.horizontalAdvance(text) <= width && fm.height() <= height) return size;
        }
        return 0;
    });
}

QString FittedIconText(const QString &text, bool bold, bool inThousands, const QString &fontName,
                       int fontSize, int pixels) {
    return Fit(text, bold, inThousands, fontName, fontSize, pixels).Text;
}

QImage CreateTextImage(const QString &text, const QColor &color, bool bold, bool inThousands,
                       const QString &fontName, int fontSize, int pixels) {
    return Guarded(u"CreateIcon.CreateTextIcon"_s, [&] {
        const TFitted fit = Fit(text, bold, inThousands, fontName, fontSize, pixels);
        QImage img = BlankImage(pixels);
        if (fit.Size <= 0) return img;
        // The underline is drawn by hand so that it stays inside the picture.
        const QFont font = IconFont(fontName, bold, false, fit.Size);
        const QFont ulFont = IconFont(fontName, bold, true, fit.Size);
        QPainter p(&img);
        p.setFont(font);
        const QFontMetrics fm(font, &img);
        const int w = fm.horizontalAdvance(fit.Text);
        const int h = fm.height();
        const int x = pixels / 2 - w / 2;
        const int y = pixels / 2 - h / 2;
        const int baseline = y + fm.ascent();
        const QFontMetrics ulm(ulFont, &img);
        const int ulThick = std::max(1, int(std::lround(ulm.lineWidth() * 1.0)));
        const int ulTop = std::min(pixels - ulThick, baseline + std::max(1, ulm.underlinePos()) - ulThick / 2);

        const bool darkText = color.lightness() < 128;
        QColor halo = darkText ? QColor(255, 255, 255) : QColor(0, 0, 0);
        halo.setAlpha(darkText ? 170 : 150);
        p.setPen(halo);
        for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
            p.drawText(x + d.x(), baseline + d.y(), fit.Text);
            if (inThousands) p.fillRect(x - 1 + d.x(), ulTop + d.y(), w + 2, ulThick, halo);
        }
        p.setPen(color);
        p.drawText(x, baseline, fit.Text);
        if (inThousands) p.fillRect(x, ulTop, w, ulThick, color);
        p.end();
        return img;
    });
}

QIcon CreateTextIcon(const QString &text, const QColor &color, bool bold, bool inThousands,
                     const QString &fontName, int fontSize) {
    return Guarded(u"CreateIcon.CreateTextIcon"_s, [&] {
        QIcon icon;
        for (int px : TrayIconSizes())
            icon.addPixmap(QPixmap::fromImage(CreateTextImage(text, color, bold, inThousands, fontName, fontSize, px)));
        return icon;
    });
}

QIcon CreateNumberIcon(const QColor &color, bool bold, int fontSize, bool inThousands,
                       const QString &fontName, double value) {
    return Guarded(u"CreateIcon.CreateNumberIcon"_s, [&] {
        return CreateTextIcon(TrayNumberText(value), color, bold, inThousands, fontName, fontSize);
    });
}

QIcon CreateNumberIcon(const TTrayIconParams &p) {
    return CreateNumberIcon(ColorRefToQColor(p.Color), p.Bold, p.FontSize, p.InThousands, p.FontName, p.Value);
}

QIcon TrayResourceIcon(const QString &name) {
    InitTrayResources();
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd()) return *it;
    QIcon icon;
    for (int px : {16, 20, 22, 24, 32, 48}) {
        const QString file = u":/tray/%1_%2.png"_s.arg(name).arg(px);
        if (QFile::exists(file)) icon.addFile(file, QSize(px, px));
    }
    cache.insert(name, icon);
    return icon;
}

QIcon TrayBaseIcon() { return TrayResourceIcon(u"tray_icon_Vellora"_s); }

QIcon AniTrayIcon(int frame) {
    return TrayResourceIcon(u"AniTray_"_s + QString::number(((frame % AniTrayFrames) + AniTrayFrames) % AniTrayFrames));
}
