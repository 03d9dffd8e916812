#pragma once
// The program's icon in the notification area: the base picture or the number of the chosen
// phone, the animation during requests, the tip, the tray hint on hover and the clicks.
//
// Desktops: on an XEmbed tray (stalonetray, trayer, XFCE and MATE panels) the icon is a small
// window of the program, so hovering shows the hint after one second as on Windows. On a
// StatusNotifier tray (KDE, GNOME with the AppIndicator extension) the host draws the icon and
// sends no hover: there the hint's lines go into the tooltip and a middle click opens the
// hint window. Without any tray the program runs on; the phones window is then reached with
// the command line signal "ShowHide".
#include "Hooks.h"
#include "MenuStates.h"
#include "AnimatedTray.h"
#include "TrayHint.h"
#include "TrayHintShape.h"
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

// What the tray calls in the rest of the program. The menu always holds every item; an item
// whose call is unset or not done by this build stays greyed.
#define VL_TRAY_HOOKS(X) \
    X(About, void())           /* "О программе" */ \
    X(OpenSite, void())        /* "Сайт программы с описанием и FAQ" */ \
    X(CheckUpdate, void())     /* "Проверить наличие новой версии" */ \
    X(PluginEditor, void())    /* "Редактор плагинов" (a separate process) */ \
    X(History, void())         /* "История запросов" */ \
    X(ShowHidePhones, void())  /* left click and "Баланс телефонов" (ShowPhonesInfo) */ \
    X(QueryNow, void())        /* "Запросить информацию сейчас" */ \
    X(QueryBad, void())        /* "Повторить \"неудачные\" попытки" */ \
    X(StopRequest, void())     /* "Остановить запрос" (shown while a request runs) */ \
    X(Setup, void())           /* "Настроить программу" */ \
    X(Exit, void())            /* "Выйти" (ExitApp) */ \
    X(HintsAllowed, bool())    /* false while the settings dialog is open */

struct TTrayHooks {
    VL_HOOK_TABLE(VL_TRAY_HOOKS)
};

enum class TTrayHost { None, XEmbed, StatusNotifier };

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int HintShowDelayMs = 1000;  // tmrHintShow
    static constexpr int HintHideTickMs = 1000;   // tmrHideTrayHint

    explicit TTrayIcon(QObject *parent = nullptr);
    ~TTrayIcon() override;

    TTrayHooks &Hooks() { return m_hooks; }
    TTrayHint &Hint() { return *m_hint; }
    TAnimatedTray &Animation() { return *m_animation; }
    QSystemTrayIcon &Icon() { return *m_icon; }
    // The tray menu; the tray-menu owner may replace it (the tray keeps no ownership then).
    QMenu *Menu() const { return m_menu; }
    void SetMenu(QMenu *menu);
    // Rebuilds the menu from the hooks (call after setting them).
    void RebuildMenu();
    // "История запросов" is offered only when the history database is used in this run.
    void SetHistoryAvailable(bool on);
    // Font of the menu's items ([Fonts] "MainMenuFont"); empty: the desktop's menu font.
    void SetMenuFont(const QString &family);
    // The enabled and visible states of the menu's items around a request run (the
    // scheduler's SetEnabledForAllMenus); kept for a menu built later. Until the first call
    // the retry item is off.
    void ApplyMenuStates(const TMenuStates &states);
    const TMenuStates &MenuStates() const { return m_menuStates; }

    static bool TrayAvailable();
    TTrayHost Host() const { return m_host; }

    // Notification-area primitives; each returns whether it succeeded.
    bool IconToTray(const QIcon &icon, const QString &tip);
    bool ChangeTrayIcon(const QIcon &icon);
    bool ChangeTrayTip(const QString &text);
    bool IconFromTray();
    QString CurrentTip() const { return m_tip; }
    QIcon CurrentIcon() const { return m_currentIcon; }
    // Re-applies the tip; redraws (and so re-adds) the icon when that fails.
    void RefreshTrayIcon();

    // While set (start-up), ChangeTrayPhoneInfo does nothing.
    void SetStartingUp(bool on) { m_startingUp = on; }
    bool StartingUp() const { return m_startingUp; }
    // Redraws the icon from the current results (after a run, after loading history, after
    // a change of the tray settings). The slot shown, or NotSet for the base picture.
    int ChangeTrayPhoneInfo();
    void UpdateTrayIcon(int slot);   // NotSet: the base picture
    void ShowTrayIcon(int slot);
    // Refills the hint's phone lines ([TrayHint] "TrayHintPhones", [Hint Window] "Digits").
    void SetInfoTrayTip();

    // Animation during requests.
    void StartAnimation() { m_animation->Resume(); }
    void StopAnimation() { m_animation->Suspend(); }

    // The hint shows this one message (the request status) until the lines are refilled.
    void SetStatusMessage(const QString &message);
    void HideTrayHint();
    // Where the pointer is (QCursor::pos(); tests give their own).
    void SetCursorSource(std::function<QPoint()> source) { m_cursor = std::move(source); }

    // Pointer events of the tray (also used by tests). Positions are screen points.
    void TrayMouseMove(QPoint pos);
    void TrayMouseLeave();
    void TrayLeftClick();
    void TrayMiddleClick(QPoint pos);
    // The two hint timers' ticks (tmrHintShow, tmrHideTrayHint).
    void HintShowTick() { OnHintShowTimer(); }
    void HideHintTick() { OnHideHintTimer(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void OnHintShowTimer();
    void OnHideHintTimer();
    void OnMenuAboutToShow();
    void DetectHost();
    void UpdateToolTip();
    QAction *AddHookAction(QMenu *menu, const QString &name, const QString &text, const std::function<void()> &hook,
                           const QIcon &icon);
    void SetItemEnabled(QAction *a, bool on);

    TTrayHooks m_hooks;
    QSystemTrayIcon *m_icon = nullptr;
    TTrayHint *m_hint = nullptr;
    TAnimatedTray *m_animation = nullptr;
    QPointer<QMenu> m_menu;
    QMenu *m_ownMenu = nullptr;
    TMenuStates m_menuStates;
    QString m_tip;
    QIcon m_currentIcon;
    bool m_startingUp = true;
    TTrayHost m_host = TTrayHost::None;
    QPointer<QWidget> m_trayWidget;   // the XEmbed icon window, when there is one
    QPoint m_anchor{-1, -1};          // where the pointer rested over the icon
    THoverBox m_hoverBox, m_hintBox;
    TClickFilter m_clicks;
    QTimer m_hintShow, m_hideHint;
    std::function<QPoint()> m_cursor;
    bool m_loggedNoTray = false;
    bool m_historyAvailable = true;
    QString m_menuFont;
};

// The tray menu: the items right of a picture strip along the left edge (the gradient with the
// program's name written upwards, its bottom at the menu's bottom).
class TTrayMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int StripWidth = 17;
    explicit TTrayMenu(QWidget *parent = nullptr);
    // The strip's picture (17 × 200; the top-left colour is transparent).
    static const QImage &SideStrip();

protected:
    void paintEvent(QPaintEvent *event) override;
};
