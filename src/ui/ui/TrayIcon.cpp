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
#include <QToolTip>

using namespace Qt::StringLiterals;

TTrayIcon::TTrayIcon(QObject *parent) : QObject(parent) {
    m_icon = new QSystemTrayIcon(this);
    m_hint = new TTrayHint();
    m_hint->SetTitle(u"%1 %2"_s.arg(ProgramName(), VersionText()));
    m_animation = new TAnimatedTray([this](const QIcon &frame) { ChangeTrayIcon(frame); }, this);
    m_cursor = [] { return QCursor::pos(); };
    m_hintShow.setSingleShot(true);
    m_hintShow.setInterval(HintShowDelayMs);
    m_hideHint.setInterval(HintHideTickMs);
    connect(&m_hintShow, &QTimer::timeout, this, [this] { GuardEntry([this] { OnHintShowTimer(); }); });
    connect(&m_hideHint, &QTimer::timeout, this, [this] { GuardEntry([this] { OnHideHintTimer(); }); });
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        GuardEntry([this, r] { OnActivated(r); });
    });
    connect(m_hint, &TTrayHint::Touched, this, [this] { m_hideHint.stop(); });
    RebuildMenu();
}

TTrayIcon::~TTrayIcon() {
    m_animation->Suspend();
    m_icon->hide();
    delete m_hint;
    delete m_ownMenu;
}

bool TTrayIcon::TrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TTrayIcon::SetMenu(QMenu *menu) {
    m_menu = menu;
    m_icon->setContextMenu(menu);
    if (menu) connect(menu, &QMenu::aboutToShow, this, [this] { GuardEntry([this] { OnMenuAboutToShow(); }); });
}

QAction *TTrayIcon::AddHookAction(const QString &name, const QString &text, const std::function<void()> &hook) {
    if (!HookLive(hook)) return nullptr;
    QAction *a = m_ownMenu->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [hook] { GuardEntry(hook); });
    return a;
}

void TTrayIcon::RebuildMenu() {
    delete m_ownMenu;
    m_ownMenu = new QMenu();
    AddHookAction(u"ppmSetup"_s, u"Настроить программу"_s, m_hooks.Setup);
    if (!m_ownMenu->isEmpty()) m_ownMenu->addSeparator();
    AddHookAction(u"ppmPhonesInfo"_s, u"Баланс телефонов"_s, m_hooks.ShowHidePhones);
    const int before = int(m_ownMenu->actions().size());
    AddHookAction(u"ppmQueryBad"_s, u"Повторить \"неудачные\" попытки"_s, m_hooks.QueryBad);
    AddHookAction(u"ppmStopRequest"_s, u"Остановить запрос"_s, m_hooks.StopRequest);
    AddHookAction(u"ppmQueryNow"_s, u"Запросить информацию сейчас"_s, m_hooks.QueryNow);
    if (before > 0 || m_ownMenu->actions().size() > before) m_ownMenu->addSeparator();
    QAction *exit = m_ownMenu->addAction(u"Выйти"_s);
    exit->setObjectName(u"ppmExit"_s);
    connect(exit, &QAction::triggered, this, [this] {
        GuardEntry([this] {
            if (m_hooks.Exit) m_hooks.Exit();
            else QApplication::quit();
        });
    });
    SetMenu(m_ownMenu);
    ApplyMenuStates(m_menuStates);
}

void TTrayIcon::ApplyMenuStates(const TMenuStates &states) {
    m_menuStates = states;
    if (!m_ownMenu) return;
    for (QAction *a : m_ownMenu->actions()) {
        const QString name = a->objectName();
        if (name == u"ppmSetup"_s) a->setEnabled(states.SetupEnabled);
        else if (name == u"ppmPhonesInfo"_s) a->setEnabled(states.PhonesInfoEnabled);
        else if (name == u"ppmQueryBad"_s) a->setEnabled(states.QueryBadEnabled);
        else if (name == u"ppmStopRequest"_s) a->setVisible(states.StopRequestVisible);
        else if (name == u"ppmQueryNow"_s) {
            a->setEnabled(states.QueryNowEnabled);
            a->setVisible(states.QueryNowVisible);
        }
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
    if (!m_trayWidget) {
        // Qt draws an XEmbed tray icon in a small window of its own; a StatusNotifier host
        // draws the icon itself and there is no such window.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qstrcmp(w->metaObject()->className(), "QSystemTrayIconSys") == 0) {
                m_trayWidget = w;
                w->setMouseTracking(true);
                w->installEventFilter(this);
                break;
            }
        }
    }
    const TTrayHost host = m_trayWidget ? TTrayHost::XEmbed : TTrayHost::StatusNotifier;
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
            m_tip = tip;
            m_currentIcon = icon;
            m_icon->setIcon(icon);
            UpdateToolTip();
            if (!TrayAvailable()) {
                if (!m_loggedNoTray)
                    Log(u"Область уведомлений (трей) недоступна: программа работает без значка, окно телефонов открывается командой ShowHide"_s);
                m_loggedNoTray = true;
                return false;
            }
            m_icon->show();
            DetectHost();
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
            if (!m_icon->isVisible()) return IconToTray(icon, m_tip);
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
        if (!extra.isEmpty()) text = (text.isEmpty() ? QString() : text + u'\n') + extra.join(u'\n');
    }
    m_icon->setToolTip(text);
}

void TTrayIcon::RefreshTrayIcon() {
    GuardEntry([this] {
        if (!ChangeTrayTip(m_tip) && TrayAvailable()) ChangeTrayPhoneInfo();
    });
}

int TTrayIcon::ChangeTrayPhoneInfo() {
    if (m_startingUp) return NotSet;
    return Guarded(u"TrayIcon.ChangeTrayPhoneInfo"_s, [this] {
        const int slot = ChooseTraySlot();
        UpdateTrayIcon(slot);
        return slot;
    });
}

void TTrayIcon::UpdateTrayIcon(int slot) {
    Guarded(u"TrayIcon.UpdateTrayIcon"_s, [&] {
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
    m_hideHint.stop();
    m_hint->HideHint();
}

void TTrayIcon::TrayMouseMove(QPoint pos) {
    m_anchor = pos;
    m_hoverBox.Set(pos);
    if (!m_hintShow.isActive()) m_hintShow.start();
}

void TTrayIcon::TrayMouseLeave() { HideTrayHint(); }

void TTrayIcon::TrayLeftClick() {
    if (!m_clicks.Accept(Clock().TickMs())) return;
    HideTrayHint();
    if (m_hooks.ShowHidePhones) m_hooks.ShowHidePhones();
}

void TTrayIcon::TrayMiddleClick(QPoint pos) {
    if (m_hint->isVisible()) {
        HideTrayHint();
        return;
    }
    if (m_hooks.HintsAllowed && !m_hooks.HintsAllowed()) return;
    if (!m_hint->HintEnabled()) return;
    m_anchor = pos;
    Guarded(u"TfrmMain.ShowTrayHint"_s, [&] { m_hint->ShowAnyAt(pos); });
}

void TTrayIcon::OnHintShowTimer() {
    m_hintShow.stop();
    const QPoint cursor = m_cursor();
    if (!m_hoverBox.Contains(cursor)) return;
    if (m_hint->isVisible() || !m_hint->HintEnabled()) return;
    if (m_hooks.HintsAllowed && !m_hooks.HintsAllowed()) return;
    Guarded(u"TfrmMain.ShowTrayHint"_s, [&] {
        m_hintBox.Set(cursor);
        m_hideHint.start();
        m_hint->ShowAnyAt(m_anchor);
        // The icon's own tooltip would lie over the hint's tail.
        if (m_hint->isVisible()) QToolTip::hideText();
    });
}

void TTrayIcon::OnHideHintTimer() {
    if (m_hintBox.Contains(m_cursor())) return;
    m_hideHint.stop();
    m_hint->HideHint();
}

void TTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    Guarded(u"TfrmMain.TrayCallBack"_s, [&] {
        switch (reason) {
        case QSystemTrayIcon::Trigger: TrayLeftClick(); break;
        case QSystemTrayIcon::MiddleClick: TrayMiddleClick(m_cursor()); break;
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
            if (m_hint->isVisible()) return true;  // the hint already says more
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}
