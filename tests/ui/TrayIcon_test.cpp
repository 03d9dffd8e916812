// Tray pictures, the animation, the tray icon's pointer handling, the hint and the balloon
// windows (offscreen).
#include "AnimatedTray.h"
#include "Balloon.h"
#include "CreateIcon.h"
#include "Globals.h"
#include "SetupModel.h"
#include "TestSupport.h"
#include "TrayHint.h"
#include "TrayIcon.h"
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every size and drawing check here uses this family, so the test's own font metrics and those of
// the drawing code come from the same font.
const QString kFont = u"DejaVu Sans"_s;

// Pixels of the picture close to the colour (the halo and antialiasing aside).
int CountColour(const QImage &img, const QColor &c) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (p.alpha() > 200 && std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                std::abs(p.blue() - c.blue()) < 40)
                ++n;
        }
    return n;
}

// Rows of the picture holding the colour over at least `run` pixels side by side.
int LongestRun(const QImage &img, const QColor &c, int row) {
    // Gives the length of the longest unbroken streak of matching pixels in one row; cur drops to
    // 0 on each miss, so hits at x 3, 4, 5 and 8 give 3.
    int best = 0, cur = 0;
    for (int x = 0; x < img.width(); ++x) {
        const QColor p = img.pixelColor(x, row);
        const bool hit = p.alpha() > 200 && std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                         std::abs(p.blue() - c.blue()) < 40;
        cur = hit ? cur + 1 : 0;
        best = std::max(best, cur);
    }
    return best;
}

TEST(CreateIcon, AutomaticSizeFitsThePicture) {
    QFont f(kFont);
    for (int px : {16, 22, 32}) {
        // The last argument is 15 * px / 16 rounded: 15, 21 and 30 for the three sizes.
        const int size = GetFontSize(f, px, px, u"12"_s, int(std::lround(15 * px / 16.0)));
        ASSERT_GT(size, 0) << px;
        QImage probe(px, px, QImage::Format_ARGB32);
        // 3780 dots per metre is 96 dpi, so the probe measures point sizes the way a 96-dpi
        // picture would.
        probe.setDotsPerMeterX(3780);
        probe.setDotsPerMeterY(3780);
        f.setPointSize(size);
        QFontMetrics fm(f, &probe);
        EXPECT_LE(fm.horizontalAdvance(u"12"_s), px);
        EXPECT_LE(fm.tightBoundingRect(u"12"_s).height(), px);
        EXPECT_GE(fm.tightBoundingRect(u"12"_s).height(), px / 2) << "the digits fill the picture";
        // One point larger must overflow either the width or the tight height, which shows the
        // returned size is the largest that fits and not just any size that fits.
        f.setPointSize(size + 1);
        QFontMetrics bigger(f, &probe);
        EXPECT_TRUE(bigger.horizontalAdvance(u"12"_s) > px || bigger.tightBoundingRect(u"12"_s).height() > px)
            << "the largest size that fits";
    }
    // Forty eights fit no point size in 16 px, so 0 marks that nothing fits.
    EXPECT_EQ(GetFontSize(QFont(kFont), 16, 16, QString(40, u'8')), 0) << "nothing fits";
}

TEST(CreateIcon, TooLongTextBecomesDashes) {
    for (int px : {16, 22, 32}) {
        // With the automatic size (0), text that cannot fit the picture is replaced by "---",
        // while "12" fits every size and stays as it is.
        EXPECT_EQ(FittedIconText(u"-123456"_s, false, false, kFont, 0, px), u"---"_s) << px;
        EXPECT_EQ(FittedIconText(u"12"_s, false, false, kFont, 0, px), u"12"_s) << px;
    }
    // A fixed size is drawn as it is (the user chose it).
    EXPECT_EQ(FittedIconText(u"-123456"_s, false, false, kFont, 8, 16), u"-123456"_s);
}

TEST(CreateIcon, NumberInColourUnderlinedInThousands) {
    const QColor blue(0, 0, 255);
    for (int px : {16, 22, 32}) {
        SCOPED_TRACE(px);
        const QImage plain = CreateTextImage(u"1.2"_s, blue, false, false, kFont, 0, px);
        const QImage thousands = CreateTextImage(u"1.2"_s, blue, false, true, kFont, 0, px);
        ASSERT_EQ(plain.size(), QSize(px, px));
        EXPECT_GT(CountColour(plain, blue), px / 2) << "the digits are drawn in the colour";
        EXPECT_EQ(CountColour(plain, QColor(255, 0, 0)), 0);
        int plainRun = 0, ulRun = 0;
        // Only the lower half of the picture is scanned; the thousands flag must add a horizontal
        // run of at least px / 3 that is longer than any run in the plain picture.
        for (int y = px / 2; y < px; ++y) {
            plainRun = std::max(plainRun, LongestRun(plain, blue, y));
            ulRun = std::max(ulRun, LongestRun(thousands, blue, y));
        }
        EXPECT_GE(ulRun, px / 3) << "a line under the figure";
        EXPECT_GT(ulRun, plainRun);
        // Transparent corners: the picture is only the number.
        EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0);
    }
    const QIcon icon = CreateNumberIcon(QColor(Qt::red), true, 0, false, kFont, 12.4);
    EXPECT_FALSE(icon.isNull());
    // The icon holds one pixmap for each size in TrayIconSizes.
    EXPECT_EQ(icon.availableSizes().size(), TrayIconSizes().size());
}

TEST(CreateIcon, ProgramPicturesExist) {
    QStringList names{u"tray_icon_Vellora"_s, u"hint_title_Phone"_s, u"INFO"_s, u"ERROR"_s, u"WARNING"_s};
    // Each animation frame has its own name, from AniTray_0 up to AniTrayFrames - 1.
    for (int k = 0; k < AniTrayFrames; ++k) names << u"AniTray_"_s + QString::number(k);
    for (const QString &n : names) {
        const QIcon icon = TrayResourceIcon(n);
        EXPECT_FALSE(icon.isNull()) << n.toStdString();
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16))) << n.toStdString();
        EXPECT_TRUE(icon.availableSizes().contains(QSize(22, 22))) << n.toStdString();
    }
    EXPECT_TRUE(TrayResourceIcon(u"nothing"_s).isNull());
    // The frames differ from each other.
    EXPECT_NE(AniTrayIcon(0).pixmap(16).toImage(), AniTrayIcon(1).pixmap(16).toImage());
    // The frame index wraps, so index 10 gives the same picture as index 0.
    EXPECT_EQ(AniTrayIcon(10).pixmap(16).toImage(), AniTrayIcon(0).pixmap(16).toImage());
}

TEST(AnimatedTray, TenFramesWrapAndStopRequestShowsNone) {
    TempWorkDir wd;
    QList<qint64> shown;
    TAnimatedTray ani([&](const QIcon &icon) { shown << icon.pixmap(16).toImage().cacheKey(); });
    QList<QImage> frames;
    QList<QImage> seen;
    // The callback collects each frame that is shown.
    TAnimatedTray ani2([&](const QIcon &icon) { seen << icon.pixmap(16).toImage(); });
    // Twelve calls show frames 0 to 9 and then 0 and 1, so Frame() is 2 afterwards.
    for (int i = 0; i < 12; ++i) ani2.UpdateIcon();
    ASSERT_EQ(seen.size(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(seen[i], AniTrayIcon(i % 10).pixmap(16).toImage()) << i;
    EXPECT_EQ(ani2.Frame(), 2);
    RunFlags().StopRequest = true;
    // While StopRequest is set, UpdateIcon shows nothing but still moves Frame() on, from 2 to 3.
    ani2.UpdateIcon();
    EXPECT_EQ(seen.size(), 12) << "no frame while a stop is requested";
    EXPECT_EQ(ani2.Frame(), 3);
    ani2.Resume();
    EXPECT_TRUE(ani2.Running());
    ani2.Suspend();
    EXPECT_FALSE(ani2.Running());
}

class TrayIconTest : public ::testing::Test {
protected:
    TempWorkDir wd;
    // The fake clock drives the 300 ms click filter, so the tests move time with Advance instead
    // of waiting.
    FakeClock clock{QDateTime(QDate(2024, 3, 1), QTime(12, 0))};
    QPoint cursor{1900, 1070};
    std::unique_ptr<TTrayIcon> tray;
    void SetUp() override {
        tray = std::make_unique<TTrayIcon>();
        // The lambda captures this, so the tray reads cursor each time it asks for the pointer;
        // the tests move the pointer by changing cursor between calls.
        tray->SetCursorSource([this] { return cursor; });
    }
};

TEST_F(TrayIconTest, StartUpFlagKeepsTheIcon) {
    PhonePointer(1).Monitor = true;
    PhonePointer(1).TrayShow = true;
    IssaArray(1).Balance = Money::FromDouble(42);
    tray->IconToTray(TrayBaseIcon(), u"Инициализация"_s);
    const qint64 base = tray->CurrentIcon().cacheKey();
    // While the starting-up flag is set, ChangeTrayPhoneInfo leaves the picture alone and gives
    // NotSet.
    EXPECT_EQ(tray->ChangeTrayPhoneInfo(), NotSet);
    EXPECT_EQ(tray->CurrentIcon().cacheKey(), base);
    tray->SetStartingUp(false);
    // Once startup has ended, phone 1 is shown because its TrayShow is set, and the call gives
    // that slot number.
    EXPECT_EQ(tray->ChangeTrayPhoneInfo(), 1);
    EXPECT_NE(tray->CurrentIcon().cacheKey(), base);
    EXPECT_EQ(tray->CurrentIcon().pixmap(16).toImage(),
              CreateNumberIcon(TrayIconParams(1)).pixmap(16).toImage());
    // Neither a chosen phone nor the minimum: the base picture comes back.
    PhonePointer(1).TrayShow = false;
    EXPECT_EQ(tray->ChangeTrayPhoneInfo(), NotSet);
    EXPECT_EQ(tray->CurrentIcon().pixmap(16).toImage(), TrayBaseIcon().pixmap(16).toImage());
}

TEST_F(TrayIconTest, TipIsCutTo64) {
    tray->ChangeTrayTip(QString(80, u'ы'));
    // CurrentTip keeps all 80 characters, but the icon's tooltip gets only the first 64.
    EXPECT_EQ(tray->CurrentTip().size(), 80) << "the whole text is remembered";
    EXPECT_EQ(tray->Icon().toolTip(), QString(64, u'ы'));
}

TEST_F(TrayIconTest, TwoLeftClicksWithin300msToggleOnce) {
    int toggles = 0;
    tray->Hooks().ShowHidePhones = [&] { ++toggles; };
    tray->TrayLeftClick();
    clock.Advance(200);
    // The second click comes 200 ms after the first accepted one, so the filter drops it.
    tray->TrayLeftClick();
    EXPECT_EQ(toggles, 1);
    clock.Advance(301);
    // This click comes 501 ms after the last accepted one, so it toggles again.
    tray->TrayLeftClick();
    EXPECT_EQ(toggles, 2);
}

TEST_F(TrayIconTest, HoverShowsHintAndMovingAwayHidesIt) {
    PhonePointer(1).Monitor = true;
    IssaArray(1).Alias = u"Дом"_s;
    IssaArray(1).Balance = Money::FromDouble(150);
    tray->SetInfoTrayTip();
    TTrayHint &hint = tray->Hint();
    // TrayMouseMove records where the pointer rests; HintShowTick shows the hint only if the
    // pointer is still within 8 px of that point, and 9 px is outside.
    tray->TrayMouseMove(cursor);
    cursor += QPoint(9, 0);  // moved away before the show timer fired
    tray->HintShowTick();
    EXPECT_FALSE(hint.isVisible());

    tray->TrayMouseMove(cursor);
    cursor += QPoint(3, 3);
    // The (3, 3) move is inside the box, so the hint shows; the hide box is then centred on where
    // the pointer was when the hint appeared.
    tray->HintShowTick();
    ASSERT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.Placement(), 3) << "tray at the bottom right";
    cursor += QPoint(8, 0);  // still within 8 pixels of where the hint appeared
    tray->HideHintTick();
    EXPECT_TRUE(hint.isVisible());
    cursor += QPoint(1, 0);  // 9 pixels away
    tray->HideHintTick();
    EXPECT_FALSE(hint.isVisible());

    // Hints switched off (settings dialog open): nothing shows.
    tray->Hooks().HintsAllowed = [] { return false; };
    tray->TrayMouseMove(cursor);
    tray->HintShowTick();
    EXPECT_FALSE(hint.isVisible());
}

TEST_F(TrayIconTest, MiddleClickTogglesHintAndLeftClickHidesIt) {
    PhonePointer(1).Monitor = true;
    IssaArray(1).Balance = Money::FromDouble(5);
    tray->SetInfoTrayTip();
    // Each middle click toggles the hint at the given point; at the top right it takes placement
    // 1.
    tray->TrayMiddleClick(QPoint(1900, 5));
    ASSERT_TRUE(tray->Hint().isVisible());
    EXPECT_EQ(tray->Hint().Placement(), 1) << "tray at the top right";
    tray->TrayMiddleClick(QPoint(1900, 5));
    EXPECT_FALSE(tray->Hint().isVisible());
    tray->TrayMiddleClick(QPoint(1900, 5));
    // A left click hides the hint while it is open.
    tray->TrayLeftClick();
    EXPECT_FALSE(tray->Hint().isVisible());
}

TEST_F(TrayIconTest, MenuHoldsEveryItemAndGreysThoseWithoutWork) {
    bool exited = false, queried = false, about = false;
    tray->Hooks().ShowHidePhones = [] {};
    tray->Hooks().QueryNow = [&] { queried = true; };
    tray->Hooks().Exit = [&] { exited = true; };
    tray->Hooks().About = [&] { about = true; };
    // OweHook leaves the setup item with no work, so it is greyed below.
    OweHook(tray->Hooks().Setup, u"Настройка"_s);
    tray->RebuildMenu();
    QStringList texts, enabled;
    for (QAction *a : tray->Menu()->actions()) {
        // Separators and hidden actions are skipped, so the list holds only the items the user
        // sees.
        if (a->isSeparator() || !a->isVisible()) continue;
        texts << a->text();
        if (a->isEnabled()) enabled << a->text();
    }
    EXPECT_EQ(texts, QStringList({u"О программе"_s, u"Помощь, обновления, инструменты"_s, u"Настроить программу"_s,
                                  u"История запросов"_s, u"Баланс телефонов"_s, u"Повторить \"неудачные\" попытки"_s,
                                  u"Запросить информацию сейчас"_s, u"Выйти"_s}));
    // Unset and owed work is greyed; the retry item is off until a run found a failed phone.
    EXPECT_EQ(enabled, QStringList({u"О программе"_s, u"Помощь, обновления, инструменты"_s, u"Баланс телефонов"_s,
                                    u"Запросить информацию сейчас"_s, u"Выйти"_s}));
    // Triggering every action must reach the Exit, QueryNow and About hooks.
    for (QAction *a : tray->Menu()->actions()) a->trigger();
    EXPECT_TRUE(exited);
    EXPECT_TRUE(queried);
    EXPECT_TRUE(about);
}

TEST_F(TrayIconTest, HintLinesFollowTrayHintPhones) {
    for (int s = 1; s <= 5; ++s) {
        PhonePointer(s).Monitor = true;
        IssaArray(s).Alias = u"Телефон "_s + QString::number(s);
        IssaArray(s).Balance = Money::FromDouble(10 * s);
    }
    tray->SetInfoTrayTip();  // TrayHintPhones() is 10 until the settings are loaded
    EXPECT_EQ(tray->Hint().Lines().UsedCount(), 5);
    EXPECT_EQ(tray->Hint().Mode(), TTrayHint::ModePhones);
    // A status message switches the hint from the phone lines to message mode.
    tray->SetStatusMessage(u"Идет запрос"_s);
    EXPECT_EQ(tray->Hint().Mode(), TTrayHint::ModeMessage);
}

TEST(TrayHintWindow, ShownLinesAndTypeColumn) {
    TempWorkDir wd;
    TTrayHint hint;
    hint.SetTitle(u"Vellora 1.0"_s);
    for (int i = 1; i <= 5; ++i) hint.Lines()[i] = {u"Телефон "_s + QString::number(i), u"100"_s, 0, 0};
    // Only three rows are laid out although five lines are filled.
    hint.SetShownLines(3);
    hint.ShowPhonesInfoXY(1900, 1070);
    ASSERT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.PhonesLayout().RowTops.size(), 3) << "the first three in line order";
    EXPECT_FALSE(hint.PhonesLayout().AnyType);
    const int narrow = hint.width();
    hint.HideHint();
    // Giving one line the minutes kind adds the type column, so the hint becomes wider than
    // before.
    hint.Lines()[2].Kind = HintKindMinutes;
    hint.ShowPhonesInfoXY(1900, 1070);
    EXPECT_TRUE(hint.PhonesLayout().AnyType);
    EXPECT_GT(hint.width(), narrow);
    EXPECT_EQ(hint.Placement(), 3);
    // The tail's tip is at the anchor.
    EXPECT_EQ(hint.pos(), QPoint(1900 - hint.width() + 20, 1070 - hint.height()));
    // The hint does not activate itself, stays on top and takes no focus, so showing it does not
    // take input from the window in use.
    EXPECT_TRUE(hint.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(hint.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(hint.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    hint.HideHint();
    hint.ShowPhonesInfoXY(10, 10);
    EXPECT_EQ(hint.Placement(), 0);
    // At the top left the tip is 20 px from the left edge and 2 px from the top: (10 - 20, 10 -
    // 2).
    EXPECT_EQ(hint.pos(), QPoint(10 - 20, 10 - 2));
}

TEST(TrayHintWindow, TouchHides) {
    TempWorkDir wd;
    TTrayHint hint;
    hint.SetTitle(u"Vellora"_s);
    hint.SetMessage(u"Идет запрос баланса"_s);
    hint.SetMode(TTrayHint::ModeMessage);
    int touched = 0;
    QObject::connect(&hint, &TTrayHint::Touched, [&] { ++touched; });
    hint.ShowAnyAt(QPoint(800, 600));
    ASSERT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.Mode(), TTrayHint::ModeMessage);
    // A mouse move alone, with no button held, hides the hint and emits Touched.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 30), QPointF(30, 30), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&hint, &move);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_EQ(touched, 1);
    hint.ShowAnyAt(QPoint(800, 600));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 30), QPointF(30, 30), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A press hides it as well and emits Touched again, once for each event.
    QCoreApplication::sendEvent(&hint, &press);
    EXPECT_FALSE(hint.isVisible());
    EXPECT_EQ(touched, 2);
}

TEST(BalloonWindow, ShowAndHideAll) {
    TempWorkDir wd;
    // Hide gives the number of balloons it closed, so with none open it gives 0.
    EXPECT_EQ(TBalloonControl::Hide(), 0);
    TBalloonControl c;
    c.Title = u"Баланс"_s;
    c.Text = QStringList({u"  Последний запрос: 01.03.2024  "_s});
    c.BalloonType = BalloonWarning;
    c.PixelCoordinateX = 600;
    c.PixelCoordinateY = 400;
    c.Position = 3;  // below, tail at the left
    c.AnimationType = 0;
    TBalloon *b = c.Show();
    ASSERT_TRUE(b->isVisible());
    // Position 3 puts the tail tip 20 px from the left edge and 2 px from the top, so the window
    // starts at the anchor minus (20, 2).
    EXPECT_EQ(b->pos(), QPoint(600 - 20, 400 - 2));
    c.Position = 0;  // above, tail at the right
    TBalloon *b2 = c.Show();
    EXPECT_EQ(b2->pos(), QPoint(600 - b2->width() + 20, 400 - b2->height()));
    EXPECT_EQ(TBalloon::OpenBalloons().size(), 2);
    EXPECT_EQ(TBalloonControl::Hide(), 2);
    // The list is checked only after the posted deferred deletes have run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TBalloon::OpenBalloons().isEmpty());
}

}  // namespace
