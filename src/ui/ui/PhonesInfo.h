#pragma once
// TfrmPhonesInfo: the phones information window. One row per monitored phone in a sortable
// grid, the per-phone context menu, the find dialog, the totals panel and the window's
// remembered layout in the settings file.
#include "Hooks.h"
#include "PhonesModel.h"
#include "MenuStates.h"
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QTableView;
class TIniFile;
class TfrmPhonesInfoFind;

// What the window calls in other parts. An item whose hook is not set stays in the menu
// disabled; a query hook that is not set leaves its item present but disabled.
#define VL_PHONES_INFO_HOOKS(X) \
    X(RequestOne, void(int slot))       /* request this phone only */ \
    X(RequestFromHere, void(int slot))  /* this phone and the following lines */ \
    X(StopRequest, void()) \
    X(ShowHistory, void(int slot))      /* modal history window of the phone */ \
    X(CanSendSms, bool(int slot))       /* the operator entry has an SMS address */ \
    X(SendSms, void(int slot)) \
    X(HasSignInRecipe, bool(int slot))  /* the operator entry has a sign-in recipe */ \
    X(GoToIssa, void(int slot)) \
    X(ShowLoadedPages, void(int slot)) \
    X(HasServicesList, bool(int slot))  /* the services file has "List_" + login */ \
    X(ShowServices, void(int slot)) \
    X(ExportToExcel, void(bool onlyMarked)) \
    X(InfoPluginNames, QStringList())   /* configured information-window plugins */ \
    X(RunInfoPlugin, void(const QString &plugin, int slot)) \
    X(ShowTrayMenu, void(const QPoint &globalPos))  /* right click outside the rows */ \
    X(WriteSettingsFile, void())        /* the settings file to disk */ \
    X(Inform, void(const QString &text))  /* information box; a message box when unset */

struct TPhonesInfoHooks {
    VL_HOOK_TABLE(VL_PHONES_INFO_HOOKS)
};

class TfrmPhonesInfo : public QWidget {
    Q_OBJECT
public:
    // ini: the program's in-memory settings file ("Options.ini").
    explicit TfrmPhonesInfo(TIniFile &ini, QWidget *parent = nullptr);
    ~TfrmPhonesInfo() override;

    TPhonesInfoHooks &Hooks() { return m_hooks; }
    static QString Caption();  // " Информация о балансе телефонов"

    // --- for the main window ---
    // Rebuilds columns and rows (start, column settings, the only-marked option).
    void CreateGreed();
    // Shows the window (layout from the settings, refilled, brought to the front).
    void FormShow();
    // Shows a hidden window, hides a shown one.
    void ToggleShowHide();
    // Refills every row (after a request cycle, after the history is loaded).
    void RefreshAll();
    // Refills one phone's row (after that phone's request).
    void RefreshRow(int slot);
    // The scheduler's switching of the per-phone items at the start and end of a cycle.
    void ApplyMenuStates(const TMenuStates &states);
    // Mirrors the settings switch "cbShowOnlySelectedPhones" into the menu item.
    void SetShowOnlySelectedChecked(bool on);
    // The history item is hidden while the history store is disabled.
    void SetHistoryAvailable(bool on);

    // Window parameters in the section "PhonesInfo Form".
    void LoadVisibleIniParameters();
    void SaveVisibleIniParameters();
    void SaveColumnWidths();

    // Columns by id (−1 when the column is not present).
    void Set_ColumnWidth(const QString &columnId, int width);
    int Get_ColumnWidth(const QString &columnId) const;

    // --- used by the menu, the find dialog and tests ---
    TPhonesModel *Model() const { return m_model; }
    QSortFilterProxyModel *Proxy() const { return m_proxy; }
    QTableView *Grid() const { return strgrPhonesInfo; }
    QLabel *TotalsPanel() const { return pnlSumm; }
    // Builds the context menu for a phone line (the caller owns it).
    QMenu *BuildContextMenu(int slot);
    // A completed click on a header cell (grid column): sorts as the grid's header does.
    void HeaderClicked(int column);
    // Searches from the last hit; false (and "Не найдено!") when nothing is found.
    bool FindText(const QString &text);
    void ShowFindDialog();
    void ToggleShowOnlySelected();
    void SelectParamSet(const QString &name);
    void ShowPhoneDescription(int slot);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ApplyColumnWidths();
    void ApplySavedSort();
    void UpdateTotals();
    void Inform(const QString &text);
    void OpenContextMenu(const QPoint &viewportPos, const QPoint &globalPos);
    void SaveSort();

    TIniFile &m_ini;
    TPhonesInfoHooks m_hooks;
    TPhonesModel *m_model = nullptr;
    TPhonesSortProxy *m_proxy = nullptr;
    QTableView *strgrPhonesInfo = nullptr;
    QLabel *pnlSumm = nullptr;
    QPointer<TfrmPhonesInfoFind> m_find;
    TSortState m_sort;
    TMenuStates m_menuStates;
    bool m_historyAvailable = true;
    bool m_showOnlySelectedChecked = false;
    QTimer m_saveTimer;
    bool m_saving = false;
    bool m_loading = false;
    int m_lastFoundRow = -1;
    // header click
    bool m_headerPressed = false;
    // dragging the window while its title bar is hidden
    bool m_dragging = false;
    QPoint m_dragOffset;
};
