/*
 * Draws the tray icon's figure at run time, and loads the program's fixed tray pictures from the
 * compiled-in resources. For each tray size, Fit first picks a point size: it either scales a
 * given size from 16 pixels or searches downward with GetFontSize, whose test box comes from
 * InkBox. CreateTextImage then centres that box, draws a four-way halo and then the text, and
 * CreateTextIcon gathers one picture per size into an icon. Resource icons are loaded once per
 * name and kept in a static cache.
 */
#include "CreateIcon.h"
#include "Errors.h"
#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <cmath>

using namespace Qt::StringLiterals;

// Registers the tray resource file once: the initialiser of a function-local static runs a single
// time even when first calls overlap, so later calls cost only the check.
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

// An empty font name falls back to Arial, and sizes below one point are raised to one, so a tiny
// fitted size still yields a usable font.
QFont IconFont(const QString &fontName, bool bold, double pointSize) {
    QFont f(fontName.isEmpty() ? u"Arial"_s : fontName);
    f.setBold(bold);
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

// The underline of a figure in thousands: one pixel below the digits, one pixel thick in a
// 16-pixel picture (thicker in larger ones).
int UnderlineThickness(int pixels) { return std::max(1, int(std::lround(pixels / 16.0))); }

// The box the drawn text covers, relative to the pen position on the baseline: its advance
// width, and the height of the digits themselves rather than the line's spacing (which would
// leave the figure small and off-centre in a 16-pixel picture), plus the underline.
QRect InkBox(const QFont &font, const QString &text, int underline) {
    // Metrics are taken against a 96-dpi picture, so point sizes turn into pixels the same way as
    // in the picture drawn later.
    const QImage device = BlankImage(16);
    const QFontMetrics fm(font, &device);
    const QRect ink = fm.tightBoundingRect(text);
    // The left edge is never right of the pen position and the right edge never short of the
    // advance, so glyphs that overhang either side stay inside the box.
    const int left = std::min(0, ink.left());
    const int right = std::max(fm.horizontalAdvance(text), ink.right() + 1);
    int bottom = ink.bottom() + 1;
    // Worked: digits with ink top -11 and bottom -1 give bottom 0; a 1-pixel underline moves it to
    // 0 + 1 gap + 1 = 2, so the box spans rows -11 to 1 and is 13 rows high.
    if (underline > 0) bottom = std::max(bottom, 0) + 1 + underline;
    return QRect(QPoint(left, ink.top()), QPoint(right - 1, bottom - 1));
}

struct TFitted {
    QString Text;
    int Size = 0;  // points at this picture size
};

// Returns the text to draw and its point size for one picture size. A given size is scaled from 16
// pixels: 9 points at 24 pixels is 13.5, which rounds to 14. Otherwise the search starts from 15
// points scaled; at 32 pixels that is 30. A result below 12 (6 scaled) replaces the text with
// "---" at whatever size "---" fits.
TFitted Fit(const QString &text, bool bold, bool inThousands, const QString &fontName, int fontSize,
            int pixels) {
    const double scale = pixels / 16.0;
    if (fontSize > 0) return {text, int(std::lround(fontSize * scale))};
    QFont base = IconFont(fontName, bold, 8);
    // The underline flag only tells GetFontSize to reserve room for the line.
    base.setUnderline(inThousands);
    const int largest = int(std::lround(15 * scale));
    const int least = int(std::lround(6 * scale));
    const int size = GetFontSize(base, pixels, pixels, text, largest);
    if (size < least) return {u"---"_s, GetFontSize(base, pixels, pixels, u"---"_s, largest)};
    return {text, size};
}

}  // namespace

int GetFontSize(const QFont &font, int width, int height, const QString &text, int largest) {
    return Guarded(u"CreateIcon.GetFontSize"_s, [&] {
        // The underline thickness follows the larger side, as in the drawn picture. The font's own
        // underline is switched off so that only the reserved rows count.
        const int underline = font.underline() ? UnderlineThickness(std::max(width, height)) : 0;
        // Counts down one point at a time, so the first size that fits is the largest; a largest
        // of 0 or less returns 0 at once.
        for (int size = largest; size > 0; --size) {
            QFont f(font);
            f.setUnderline(false);
            f.setPointSize(size);
            const QRect box = InkBox(f, text, underline);
            if (box.width() <= width && box.height() <= height) return size;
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
        // A zero size (nothing fits) leaves the picture fully transparent.
        if (fit.Size <= 0) return img;
        const QFont font = IconFont(fontName, bold, fit.Size);
        const int ulThick = inThousands ? UnderlineThickness(pixels) : 0;
        const QRect box = InkBox(font, fit.Text, ulThick);
        // Centred on the covered box, integer halves.
        const int x = pixels / 2 - box.width() / 2 - box.left();
        // Worked: at 16 pixels, a box 11 wide from left 0 and 13 high from top -11 gives x = 8 - 5
        // - 0 = 3 and baseline = 8 - 6 + 11 = 13.
        const int baseline = pixels / 2 - box.height() / 2 - box.top();
        const int advance = QFontMetrics(font, &img).horizontalAdvance(fit.Text);
        // The underline fills the box's last rows: with the box above, 13 + 1 + 1 - 1 = 14, so a
        // one-pixel line lies on row 14.
        const int ulTop = baseline + box.bottom() + 1 - ulThick;

        // A halo of the opposite brightness keeps the figure readable on any panel.
        const int luma = (299 * color.red() + 587 * color.green() + 114 * color.blue()) / 1000;
        QColor halo = luma < 140 ? QColor(255, 255, 255, 150) : QColor(0, 0, 0, 150);
        QPainter p(&img);
        p.setFont(font);
        p.setPen(halo);
        // The halo is drawn at the four one-pixel offsets before the text, so the text in its own
        // colour covers the halo's centre.
        for (const QPoint d : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
            p.drawText(x + d.x(), baseline + d.y(), fit.Text);
            if (inThousands) p.fillRect(x + d.x(), ulTop + d.y(), advance, ulThick, halo);
        }
        p.setPen(color);
        p.drawText(x, baseline, fit.Text);
        if (inThousands) p.fillRect(x, ulTop, advance, ulThick, color);
        p.end();
        return img;
    });
}

QIcon CreateTextIcon(const QString &text, const QColor &color, bool bold, bool inThousands,
                     const QString &fontName, int fontSize) {
    return Guarded(u"CreateIcon.CreateTextIcon"_s, [&] {
        QIcon icon;
        // Each size is fitted separately, so a figure may read as "---" at the small sizes only.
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
    // The cache keeps every name asked for, including names without files; those stay null icons
    // and are never looked up again.
    static QHash<QString, QIcon> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd()) return *it;
    QIcon icon;
    // A size is added only when its file exists; a missing size is simply left out.
    for (int px : {16, 20, 22, 24, 32, 48}) {
        const QString file = u":/tray/%1_%2.png"_s.arg(name).arg(px);
        if (QFile::exists(file)) icon.addFile(file, QSize(px, px));
    }
    cache.insert(name, icon);
    return icon;
}

QIcon TrayBaseIcon() { return TrayResourceIcon(u"tray_icon_Vellora"_s); }

QIcon AniTrayIcon(int frame) {
    // The double modulo maps any frame, negative ones too, into 0..9. Frame -1 gives -1 % 10 = -1,
    // plus 10 is 9, so "AniTray_9"; frame 23 gives 3.
    return TrayResourceIcon(u"AniTray_"_s + QString::number(((frame % AniTrayFrames) + AniTrayFrames) % AniTrayFrames));
}
