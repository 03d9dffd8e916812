/*
 * Drives the tray icon. It owns the QSystemTrayIcon, the hint window, the animation and its own
 * menu, and routes tray events to them. Icon changes go through IconToTray and ChangeTrayIcon,
 * which also decide the host type. XEmbed means Qt's own icon window, which is watched by an event
 * filter for hover. StatusNotifier means the phone lines are folded into the tooltip. On hover a
 * single-shot timer arms; if the pointer is still in the hover box when it fires, the hint shows,
 * and a repeating timer then hides it once the pointer leaves the hint box. Menu items remember
 * whether their hook is live, and stored menu states can only enable live items.
 */
#include "TrayIcon.h"
#include "CreateIcon.h"
#include "Errors.h"
#include "Globals.h"
#include "SettingsFiles.h"
#include "TLogger.h"
#include "TrayValue.h"
#include "common.h"
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QToolTip>

using namespace Qt::StringLiterals;

TTrayIcon::TTrayIcon(QObject *parent) : QObject(parent) {
    m_icon = new QSystemTrayIcon(this);
    // The hint has no parent, so it is a top-level window of its own; the destructor deletes it.
    m_hint = new TTrayHint();
    m_hint->SetTitle(u"%1 %2"_s.arg(ProgramName(), VersionText()));
    // Each animation frame goes through ChangeTrayIcon, so frames also re-show a hidden icon and
    // retry host detection.
    m_animation = new TAnimatedTray([this](const QIcon &frame) { ChangeTrayIcon(frame); }, this);
    // This is the default pointer source; SetCursorSource replaces it.
    m_cursor = [] { return QCursor::pos(); };
    m_hintShow.setSingleShot(true);
    m_hintShow.setInterval(HintShowDelayMs);
    // The hide timer is not single-shot. It keeps ticking until OnHideHintTimer or HideTrayHint
    // stops it.
    m_hideHint.setInterval(HintHideTickMs);
    connect(&m_hintShow, &QTimer::timeout, this, [this] { GuardEntry([this] { OnHintShowTimer(); }); });
    connect(&m_hideHint, &QTimer::timeout, this, [this] { GuardEntry([this] { OnHideHintTimer(); }); });
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        GuardEntry([this, r] { OnActivated(r); });
    });
    // Touched means the hint is already hidden, so the hide polling has nothing left to do.
    connect(m_hint, &TTrayHint::Touched, this, [this] { m_hideHint.stop(); });
    // The menu built here reflects the hooks as they stand at construction time.
    RebuildMenu();
}

// The animation is suspended first, so no frame reaches ChangeTrayIcon while the icon and hint are
// being torn down.
TTrayIcon::~TTrayIcon() {
    m_animation->Suspend();
    m_icon->hide();
    delete m_hint;
    // The hint and the own menu have no parent, so they are deleted here; m_icon goes with this
    // object as its child.
    delete m_ownMenu;
}

bool TTrayIcon::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TTrayIcon::SetMenu(QMenu *menu) {
    m_menu = menu;
    m_icon->setContextMenu(menu);
    // Opening the menu hides the hint and cancels a pending hint show.
    if (menu) connect(menu, &QMenu::aboutToShow, this, [this] { GuardEntry([this] { OnMenuAboutToShow(); }); });
}

QAction *TTrayIcon::AddHookAction(QMenu *menu, const QString &name, const QString &text,
                                  const std::function<void()> &hook, const QIcon &icon) {
    QAction *a = menu->addAction(icon, text);
    a->setObjectName(name);
    // Work this build does not do keeps its item, greyed; its absence is in the log at start.
    a->setProperty("vlLive", HookLive(hook));
    connect(a, &QAction::triggered, this, [hook] {
        // Liveness is checked again at click time, before the hook runs.
        if (HookLive(hook)) GuardEntry(hook);
    });
    // This call applies the live flag and the item font, so a dead item starts greyed and italic.
    SetItemEnabled(a, true);
    return a;
}

void TTrayIcon::SetItemEnabled(QAction *a, bool on) {
    if (!a) return;
    on = on && a->property("vlLive").toBool();
    a->setEnabled(on);
    // A disabled item is drawn grey and italic.
    QFont f = m_menuFont.isEmpty() ? QFont() : QFont(m_menuFont);
    f.setItalic(!on);
    a->setFont(f);
}

void TTrayIcon::RebuildMenu() {
    // The own menu is rebuilt from scratch, for example after a font change; the stored states are
    // re-applied at the end.
    delete m_ownMenu;
    m_ownMenu = new TTrayMenu();
    if (!m_menuFont.isEmpty()) m_ownMenu->setFont(QFont(m_menuFont));
    QStyle *st = QApplication::style();
    // The separators get names so they can be found with findChild like the items.
    const auto sep = [this](const QString &name, QMenu *menu) { menu->addSeparator()->setObjectName(name); };
    AddHookAction(m_ownMenu, u"ppmAbout"_s, u"О программе"_s, m_hooks.About, st->standardIcon(QStyle::SP_MessageBoxInformation));
    sep(u"N4"_s, m_ownMenu);
    QMenu *site = m_ownMenu->addMenu(st->standardIcon(QStyle::SP_MessageBoxQuestion), u"Помощь, обновления, инструменты"_s);
    site->setObjectName(u"ppmSite1Menu"_s);
    site->menuAction()->setObjectName(u"ppmSite1"_s);
    AddHookAction(site, u"ppmSite"_s, u"Сайт программы с описанием и FAQ"_s, m_hooks.OpenSite, st->standardIcon(QStyle::SP_DirHomeIcon));
    AddHookAction(site, u"ppmCjeckUpdate"_s, u"Проверить наличие новой версии"_s, m_hooks.CheckUpdate,
                  st->standardIcon(QStyle::SP_ArrowDown));
    sep(u"N5"_s, site);
    AddHookAction(site, u"nCreateEditPlugin"_s, u"Редактор плагинов"_s, m_hooks.PluginEditor,
                  st->standardIcon(QStyle::SP_FileDialogDetailedView));
    AddHookAction(m_ownMenu, u"ppmSetup"_s, u"Настроить программу"_s, m_hooks.Setup, st->standardIcon(QStyle::SP_FileDialogContentsView));
    sep(u"N1"_s, m_ownMenu);
    QAction *history = AddHookAction(m_ownMenu, u"ppmHistory"_s, u"История запросов"_s, m_hooks.History,
                                     st->standardIcon(QStyle::SP_FileDialogListView));
    // The stored flag is used here because SetHistoryAvailable may have run before this rebuild.
    history->setVisible(m_historyAvailable);
    AddHookAction(m_ownMenu, u"ppmPhonesInfo"_s, u"Баланс телефонов"_s, m_hooks.ShowHidePhones, st->standardIcon(QStyle::SP_ComputerIcon));
    sep(u"N3"_s, m_ownMenu);
    AddHookAction(m_ownMenu, u"ppmQueryBad"_s, u"Повторить \"неудачные\" попытки"_s, m_hooks.QueryBad,
                  st->standardIcon(QStyle::SP_BrowserReload));
    AddHookAction(m_ownMenu, u"ppmStopRequest"_s, u"Остановить запрос"_s, m_hooks.StopRequest, st->standardIcon(QStyle::SP_BrowserStop));
    AddHookAction(m_ownMenu, u"ppmQueryNow"_s, u"Запросить информацию сейчас"_s, m_hooks.QueryNow,
                  st->standardIcon(QStyle::SP_MediaPlay));
    sep(u"N2"_s, m_ownMenu);
    // Exit does not go through AddHookAction: it is always enabled and falls back to
    // QApplication::quit when no Exit hook is set.
    QAction *exit = m_ownMenu->addAction(u"Выйти"_s);
    exit->setObjectName(u"ppmExit"_s);
    connect(exit, &QAction::triggered, this, [this] {
        GuardEntry([this] {
            if (m_hooks.Exit) m_hooks.Exit();
            else QApplication::quit();
        });
    });
    SetMenu(m_ownMenu);
    // Re-applying m_menuStates gives the rebuilt items the same enabled and visible states as
    // before.
    ApplyMenuStates(m_menuStates);
}

void TTrayIcon::SetHistoryAvailable(bool on) {
    m_historyAvailable = on;
    // Without an own menu the flag is only stored, for the next RebuildMenu.
    if (!m_ownMenu) return;
    if (QAction *a = m_ownMenu->findChild<QAction *>(u"ppmHistory"_s)) a->setVisible(on);
}

void TTrayIcon::SetMenuFont(const QString &family) {
    // The name is compared trimmed, so padding alone triggers no rebuild.
    if (family.trimmed() == m_menuFont) return;
    m_menuFont = family.trimmed();
    RebuildMenu();
}

void TTrayIcon::ApplyMenuStates(const TMenuStates &states) {
    m_menuStates = states;
    if (!m_ownMenu) return;
    const auto item = [this](const QString &name) { return m_ownMenu->findChild<QAction *>(name); };
    SetItemEnabled(item(u"ppmSetup"_s), states.SetupEnabled);
    SetItemEnabled(item(u"ppmAbout"_s), states.AboutEnabled);
    SetItemEnabled(item(u"ppmHistory"_s), states.HistoryEnabled);
    SetItemEnabled(item(u"ppmPhonesInfo"_s), states.PhonesInfoEnabled);
    SetItemEnabled(item(u"ppmQueryBad"_s), states.QueryBadEnabled);
    // The stop item changes only its visibility; its enabled state stays at what AddHookAction
    // gave it.
    if (QAction *a = item(u"ppmStopRequest"_s)) a->setVisible(states.StopRequestVisible);
    if (QAction *a = item(u"ppmQueryNow"_s)) {
        SetItemEnabled(a, states.QueryNowEnabled);
        a->setVisible(states.QueryNowVisible);
    }
}

void TTrayIcon::OnMenuAboutToShow() {
    HideTrayHint();
    m_hintShow.stop();
}

void TTrayIcon::DetectHost() {
    if (!TrayAvailable()) {
        m_host = TTrayHost::None;
        return;
    }
    // Once found, the icon window is kept. Being a QPointer, it becomes null if the window is
    // destroyed, and the search runs again.
    if (!m_trayWidget) {
        // Qt draws an XEmbed tray icon in a small window of its own; a StatusNotifier host
        // draws the icon itself and there is no such window.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0) {
                m_trayWidget = w;
                // Mouse tracking lets plain pointer moves over the icon window reach eventFilter
                // without a pressed button.
                w->setMouseTracking(true);
                w->installEventFilter(this);
                break;
            }
        }
    }
    const TTrayHost host = m_trayWidget ? TTrayHost::XEmbed : TTrayHost::StatusNotifier;
    // The log entry and the tooltip rebuild happen only when the host type changes. The tooltip
    // depends on the host because StatusNotifier adds the hint text.
    if (host != m_host) {
        m_host = host;
        Log(host == TTrayHost::XEmbed ? u"Значок в трее: XEmbed, подсказка по наведению мыши"_s
                                      : u"Значок в трее: StatusNotifier, телефоны в подсказке значка, окно подсказки по средней кнопке мыши"_s);
        UpdateToolTip();
    }
}

bool TTrayIcon::IconToTray(const QIcon &icon, const QString &tip) {
    try {
        return Guarded(u"TrayIcon.IconToTray"_s, [&] {
            // The tip and icon are stored before the tray check, so a later call can show them
            // once a tray exists.
            m_tip = tip;
            m_currentIcon = icon;
            m_icon->setIcon(icon);
            UpdateToolTip();
            if (!TrayAvailable()) {
                // The missing-tray message is logged once per object, however often this is
                // called.
                if (!m_loggedNoTray)
                    Log(u"Область уведомлений (трей) недоступна: программа работает без значка, окно телефонов открывается командой ShowHide"_s);
                m_loggedNoTray = true;
                return false;
            }
            m_icon->show();
            DetectHost();
            // Success means the icon is actually visible after show().
            return m_icon->isVisible();
        });
    } catch (...) {
        HandleUnexpected(std::current_exception());
        return false;
    }
}

bool TTrayIcon::ChangeTrayIcon(const QIcon &icon) {
    try {
        return Guarded(u"TrayIcon.ChangeTrayIcon"_s, [&] {
            m_currentIcon = icon;
            m_icon->setIcon(icon);
            // A hidden icon goes through IconToTray, which shows it again with the stored tip.
            if (!m_icon->isVisible()) return IconToTray(icon, m_tip);
            // Host detection is retried on each icon change until an XEmbed window has been found.
            if (!m_trayWidget) DetectHost();
            return true;
        });
    } catch (...) {
        HandleUnexpected(std::current_exception());
        return false;
    }
}

bool TTrayIcon::ChangeTrayTip(const QString &text) {
    try {
        return Guarded(u"TrayIcon.ChangeTrayTip"_s, [&] {
            m_tip = text;
            UpdateToolTip();
            // The result is the icon's visibility, which RefreshTrayIcon reads as success.
            return m_icon->isVisible();
        });
    } catch (...) {
        HandleUnexpected(std::current_exception());
        return false;
    }
}

bool TTrayIcon::IconFromTray() {
    m_hint->HideHint();
    m_icon->hide();
    return true;
}

void TTrayIcon::UpdateToolTip() {
    QString text = TrayTipText(m_tip);
    if (m_host == TTrayHost::StatusNotifier) {
        QStringList extra;
        if (m_hint->Mode() == TTrayHint::ModePhones)
            extra = PhonesInfoTextLines(m_hint->Lines(), m_hint->ShownLines());
        else if (!m_hint->Message().isEmpty())
            extra << m_hint->Message();
        // For example, tip "T" with lines "A" and "B" gives "T\nA\nB", while an empty tip gives
        // "A\nB".
        if (!extra.isEmpty()) text = (text.isEmpty() ? QString() : text + u'\n') + extra.join(u'\n');
    }
    m_icon->setToolTip(text);
}

void TTrayIcon::RefreshTrayIcon() {
    GuardEntry([this] {
        // If the tip cannot be applied to a visible icon while a tray exists, the icon is redrawn;
        // ChangeTrayIcon then shows it again.
        if (!ChangeTrayTip(m_tip) && TrayAvailable()) ChangeTrayPhoneInfo();
    });
}

int TTrayIcon::ChangeTrayPhoneInfo() {
    // During start-up nothing is drawn and NotSet is returned.
    if (m_startingUp) return NotSet;
    return Guarded(u"TrayIcon.ChangeTrayPhoneInfo"_s, [this] {
        const int slot = ChooseTraySlot();
        UpdateTrayIcon(slot);
        return slot;
    });
}

void TTrayIcon::UpdateTrayIcon(int slot) {
    Guarded(u"TrayIcon.UpdateTrayIcon"_s, [&] {
        // Any slot outside 1 to PhoneSlotCount falls back to the base picture, for example 0 or
        // PhoneSlotCount + 1.
        if (slot == NotSet || slot < 1 || slot > PhoneSlotCount)
            ChangeTrayIcon(TrayBaseIcon());
        else
            ShowTrayIcon(slot);
    });
}

void TTrayIcon::ShowTrayIcon(int slot) {
    Guarded(u"TrayIcon.ShowTrayIcon"_s, [&] { ChangeTrayIcon(CreateNumberIcon(TrayIconParams(slot))); });
}

void TTrayIcon::SetInfoTrayTip() {
    Guarded(u"TfrmMain.SetInfoTrayTip"_s, [this] {
        FillPhonesInfo(m_hint->Lines(), TrayHintPhones(), DisplayDecimals());
        m_hint->SetShownLines(TrayHintPhones());
        // Refilling the lines also switches the hint out of message mode.
        m_hint->SetMode(TTrayHint::ModePhones);
        UpdateToolTip();
    });
}

void TTrayIcon::SetStatusMessage(const QString &message) {
    m_hint->SetMessage(message);
    m_hint->SetMode(TTrayHint::ModeMessage);
    UpdateToolTip();
}

void TTrayIcon::HideTrayHint() {
    // The hide timer is stopped first so it does not keep polling for an already hidden hint.
    m_hideHint.stop();
    m_hint->HideHint();
}

void TTrayIcon::TrayMouseMove(QPoint pos) {
    m_anchor = pos;
    m_hoverBox.Set(pos);
    // The show timer is started only when idle, so a stream of moves does not push the delay back.
    // When it fires, it checks the pointer against the box set from the latest move.
    if (!m_hintShow.isActive()) m_hintShow.start();
}

void TTrayIcon::TrayMouseLeave() { HideTrayHint(); }

void TTrayIcon::TrayLeftClick() {
    // Clicks that the filter rejects by their tick time are dropped.
    if (!m_clicks.Accept(Clock().TickMs())) return;
    HideTrayHint();
    if (m_hooks.ShowHidePhones) m_hooks.ShowHidePhones();
}

void TTrayIcon::TrayMiddleClick(QPoint pos) {
    // A middle click toggles: on a visible hint it only hides it.
    if (m_hint->isVisible()) {
        HideTrayHint();
        return;
    }
    // An unset HintsAllowed hook allows hints.
    if (m_hooks.HintsAllowed && !m_hooks.HintsAllowed()) return;
    if (!m_hint->HintEnabled()) return;
    m_anchor = pos;
    Guarded(u"TfrmMain.ShowTrayHint"_s, [&] { m_hint->ShowAnyAt(pos); });
}

void TTrayIcon::OnHintShowTimer() {
    // HintShowTick calls this directly, so the timer is stopped here even though it is
    // single-shot.
    m_hintShow.stop();
    const QPoint cursor = m_cursor();
    // If the pointer left the hover box during the delay, the hint is not shown.
    if (!m_hoverBox.Contains(cursor)) return;
    if (m_hint->isVisible() || !m_hint->HintEnabled()) return;
    if (m_hooks.HintsAllowed && !m_hooks.HintsAllowed()) return;
    Guarded(u"TfrmMain.ShowTrayHint"_s, [&] {
        // The hint box is set at the pointer's position when the hint shows, and the hide timer
        // polls it from then on.
        m_hintBox.Set(cursor);
        m_hideHint.start();
        m_hint->ShowAnyAt(m_anchor);
        // The icon's own tooltip would lie over the hint's tail.
        if (m_hint->isVisible()) QToolTip::hideText();
    });
}

void TTrayIcon::OnHideHintTimer() {
    // While the pointer is still in the hint box the hint stays and the timer keeps ticking.
    if (m_hintBox.Contains(m_cursor())) return;
    m_hideHint.stop();
    m_hint->HideHint();
}

void TTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    Guarded(u"TfrmMain.TrayCallBack"_s, [&] {
        switch (reason) {
        case QSystemTrayIcon::Trigger: TrayLeftClick(); break;
        case QSystemTrayIcon::MiddleClick: TrayMiddleClick(m_cursor()); break;
        // The context menu hides the hint and cancels a pending show before it opens.
        case QSystemTrayIcon::Context: OnMenuAboutToShow(); break;
        default: break;
        }
    });
}

bool TTrayIcon::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_trayWidget) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::MouseMove:
        case QEvent::HoverMove:
            GuardEntry([this] {
                Guarded(u"TfrmMain.TrayCallBack"_s, [this] { TrayMouseMove(m_cursor()); });
            });
            break;
        case QEvent::Leave: GuardEntry([this] { TrayMouseLeave(); }); break;
        case QEvent::ToolTip:
            // Returning true consumes the ToolTip event, so the icon's own tooltip does not
            // appear.
            if (m_hint->isVisible()) return true;  // the hint already says more
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

TTrayMenu::TTrayMenu(QWidget *parent) : QMenu(parent) {
    // The items start right of the strip.
    setContentsMargins(StripWidth, 0, 0, 0);
}

const QImage &TTrayMenu::SideStrip() {
    // The strip is painted once, on the first call, and the same image is returned after that.
    static const QImage strip = [] {
        QImage img(StripWidth, 200, QImage::Format_RGB32);
        QPainter p(&img);
        img.fill(Qt::white);
        QLinearGradient g(0, 0, 0, img.height());
        g.setColorAt(0.0, QColor(0xE8, 0xF2, 0xFF));
        g.setColorAt(1.0, QColor(0x5B, 0x9B, 0xE0));
        // The gradient starts at row 1; row 0 keeps the white fill.
        p.fillRect(QRect(0, 1, StripWidth, img.height() - 1), g);
        QFont f;
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(Qt::white);
        // The origin is moved near the bottom-right and turned -90 degrees, so the name runs
        // upwards from the strip's bottom.
        p.translate(StripWidth - 3, img.height() - 6);
        p.rotate(-90);
        p.drawText(0, 0, ProgramName());
        return img;
    }();
    return strip;
}

void TTrayMenu::paintEvent(QPaintEvent *event) {
    QMenu::paintEvent(event);
    // The strip's bottom lies at the menu's bottom; a taller menu continues its top colour.
    QPainter p(this);
    const QImage &strip = SideStrip();
    const int h = height();
    // The top colour is sampled from row 1, the gradient's first row, not from the white row 0.
    const QColor top = strip.pixelColor(0, 1);
    if (h > strip.height()) p.fillRect(QRect(0, 0, StripWidth, h - strip.height()), top);
    const int rows = qMin(h, strip.height() - 1);
    // The strip's bottom rows are drawn so that they end at the menu's bottom. For example, a
    // 150-pixel menu gets no fill above and takes strip rows 50 to 199.
    p.drawImage(QRect(0, h - rows, StripWidth, rows), strip, QRect(0, strip.height() - rows, StripWidth, rows));
}
