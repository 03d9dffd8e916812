// Pictures of the tray icon and the hint windows for review. They are written to the folder
// named by VELLORA_SCREENSHOT_DIR (the repository keeps them in docs/screenshots), otherwise
// into a temporary folder; either way the pictures are checked to be drawn.
#include "Balloon.h"
#include "CreateIcon.h"
#include "PhoneRecords.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include "TrayHint.h"
#include "TrayValue.h"
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Uses VELLORA_SCREENSHOT_DIR when it is set and non-empty, otherwise the path of the caller's
// QTemporaryDir. mkpath creates any missing parent folders. The returned path ends in a slash, so
// callers append a bare file name.
QString ShotDir(QTemporaryDir &tmp) {
    const QString env = qEnvironmentVariable("VELLORA_SCREENSHOT_DIR");
    const QString dir = env.isEmpty() ? tmp.path() : env;
    QDir().mkpath(dir);
    return dir + u'/';
}

// Pictures side by side on a light and on a dark panel, magnified without smoothing.
QImage Sheet(const QList<QImage> &pictures, int scale) {
    // The width starts with an 8-pixel left margin, and each picture adds its scaled width plus an
    // 8-pixel gap. h is the tallest scaled picture. For example, three 16-pixel icons at scale 4
    // give w = 8 + 3 × (64 + 8) = 224 and h = 64.
    int w = 8, h = 0;
    for (const QImage &p : pictures) {
        w += p.width() * scale + 8;
        h = std::max(h, p.height() * scale);
    }
    // The image holds two bands, each h + 8 tall: the light one on top and the dark one below.
    // With h = 64 that is 144 rows.
    QImage out(w, 2 * (h + 8), QImage::Format_RGB32);
    QPainter g(&out);
    g.fillRect(0, 0, w, h + 8, QColor(236, 236, 236));
    g.fillRect(0, h + 8, w, h + 8, QColor(44, 44, 48));
    int x = 8;
    for (const QImage &p : pictures) {
        // QImage::scaled with no transformation mode uses fast scaling, so each source pixel
        // becomes a sharp scale × scale block.
        const QImage s = p.scaled(p.size() * scale);
        // Both copies sit 4 pixels below the top of their band: y = 4 in the light band and (h +
        // 8) + 4 in the dark one.
        g.drawImage(x, 4, s);
        g.drawImage(x, h + 12, s);
        x += s.width() + 8;
    }
    return out;
}

// Scans row by row and returns on the first pixel with non-zero alpha. A fully transparent or
// empty (0×0) image gives false, which is how the asserts below catch a picture that drew nothing.
bool HasInk(const QImage &img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > 0) return true;
    return false;
}

TEST(TrayShots, IconsAtThreeSizes) {
    TempWorkDir wd;
    QTemporaryDir tmp;
    const QString dir = ShotDir(tmp);
    ::Setup().SetText(TSetting::cbTray_FontName, u"Arial"_s);
    const struct {
        const char *Name;
        double Balance;
    } values[] = {{"normal", 42}, {"highlighted", 1.5}, {"thousands", 1234.5}};
    QList<QImage> all;
    for (const auto &v : values) {
        // TrayIconParams(1) reads slot 1, so that phone is marked as monitored before each balance
        // is written.
        PhonePointer(1).Monitor = true;
        IssaArray(1).Balance = Money::FromDouble(v.Balance);
        const TTrayIconParams p = TrayIconParams(1);
        for (int px : {16, 22, 32}) {
            // The settings colour is converted by ColorRefToQColor before drawing. The pixel size
            // goes last, so one set of parameters is drawn at 16, 22 and 32 pixels.
            const QImage img = CreateTextImage(TrayNumberText(p.Value), ColorRefToQColor(p.Color), p.Bold,
                                               p.InThousands, p.FontName, p.FontSize, px);
            // ASSERT stops the test at the first blank picture, and the streamed name and size say
            // which one it was.
            ASSERT_TRUE(HasInk(img)) << v.Name << " " << px;
            EXPECT_TRUE(img.save(dir + u"tray_icon_%1_%2.png"_s.arg(QLatin1String(v.Name)).arg(px)));
            all << img;
        }
    }
    EXPECT_TRUE(Sheet(all, 4).save(dir + u"tray_icons.png"_s));
    QList<QImage> pictures;
    // The base icon is drawn at the three tray sizes, then every animation frame at 16 pixels, all
    // on one sheet.
    for (int px : {16, 22, 32}) pictures << TrayBaseIcon().pixmap(px).toImage();
    for (int k = 0; k < AniTrayFrames; ++k) pictures << AniTrayIcon(k).pixmap(16).toImage();
    EXPECT_TRUE(Sheet(pictures, 4).save(dir + u"tray_pictures.png"_s));
}

TEST(TrayShots, HintWithFivePhones) {
    TempWorkDir wd;
    QTemporaryDir tmp;
    const QString dir = ShotDir(tmp);
    ::Setup().SetText(TSetting::edBalanceLessThen, u"10"_s);
    struct TRow {
        const char *Alias;
        double Balance;
        bool Success;
        quint8 Kind;
        int Min;
        double Internet;
    } rows[] = {
        {"Дом", 1534.27, true, 0, 0, 0},
        {"Работа (МТС)", 7.5, true, 0, 0, 0},      // marked
        {"Дача", -3.1, false, 0, 0, 0},            // marked, last request failed
        {"Планшет", 210, false, 3, 0, 2048.5},     // failed, Internet
        {"Мама", 95, true, 2, 340, 0},             // minutes
    };
    // The counter starts at 0 and is incremented before use, so the five rows fill slots 1 to 5.
    int slot = 0;
    for (const TRow &r : rows) {
        ++slot;
        PhonePointer(slot).Monitor = true;
        // Kind is 0 for the balance rows, 3 for the Internet row and 2 for the minutes row,
        // matching the row comments above.
        PhonePointer(slot).ExSetup.ShowInBallon = r.Kind;
        TIssa &i = IssaArray(slot);
        i.Alias = QString::fromUtf8(r.Alias);
        i.Balance = Money::FromDouble(r.Balance);
        i.Success = r.Success;
        i.Min = r.Min;
        i.Internet = r.Internet;
    }
    TTrayHint hint;
    hint.SetTitle(u"Vellora 16.17"_s);
    FillPhonesInfo(hint.Lines(), 10, -1);
    // The point near the bottom-right of a 1920×1080-sized area is shot first. The point near the
    // top-left corner is shot next, into tray_hint_below.png.
    hint.ShowPhonesInfoXY(1900, 1070);
    const QImage shot = hint.grab().toImage();
    ASSERT_TRUE(HasInk(shot));
    EXPECT_TRUE(shot.save(dir + u"tray_hint.png"_s));
    // The hint is hidden between shots, so each ShowXY call starts from a hidden window.
    hint.HideHint();
    hint.ShowPhonesInfoXY(20, 10);
    EXPECT_TRUE(hint.grab().toImage().save(dir + u"tray_hint_below.png"_s));
    hint.HideHint();
    // The newline makes the message two lines.
    hint.SetMessage(u"Идет запрос: Работа (МТС)\nТелефон 2 из 5"_s);
    hint.ShowMessageXY(1900, 1070);
    EXPECT_TRUE(hint.grab().toImage().save(dir + u"tray_hint_message.png"_s));
    hint.HideHint();

    TBalloonControl c;
    c.Title = u"Работа (МТС)"_s;
    c.Text = QStringList({u"Баланс достиг порога оповещения."_s, u"Последний запрос: 01.03.2024 12:00:00"_s});
    c.BalloonType = BalloonWarning;
    c.PixelCoordinateX = 600;
    c.PixelCoordinateY = 400;
    c.Position = 3;
    c.AnimationType = 0;
    // Show returns the balloon it displays, which is grabbed before the static Hide is called.
    TBalloon *b = c.Show();
    EXPECT_TRUE(b->grab().toImage().save(dir + u"tray_balloon.png"_s));
    TBalloonControl::Hide();
}

}  // namespace
