#pragma once
// TfrmPhonesInfo: the phones information window. One row per monitored phone in a sortable
// grid, the per-phone context menu, the find dialog, the totals panel and the window's
// remembered layout in the settings file.
#include "PhonesModel.h"
#include "SchedulerRules.h"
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
struct TPhonesInfoHooks {
    std::function<void(int slot)> RequestOne;       // request this phone only
    std::function<void(int slot)> RequestFromHere;  // this phone and the following lines
    std::function<void()> StopRequest;
    std::function<void(int slot)> ShowHistory;      // modal history window of the phone
    std::function<bool(int slot)> CanSendSms;       // the operator entry has an SMS address
    std::function<void(int slot)> SendSms;
    std::function<bool(int slot)> HasSignInRecipe;  // the operator entry has a sign-in recipe
    std::function<void(int slot)> GoToIssa;
    std::function<void(int slot)> ShowLoadedPages;
    std::function<bool(int slot)> HasServicesList;  // the services file has "List_" + login
    std::function<void(int slot)> ShowServices;
    std::function<void(bool onlyMarked)> ExportToExcel;
    std::function<QStringList()> InfoPluginNames;   // configured information-window plugins
    std::function<void(const QString &plugin, int slot)> RunInfoPlugin;
    std::function<void(const QPoint &globalPos)> ShowTrayMenu;  // right click outside the rows
    std::function<void()> WriteSettingsFile;        // the settings file to disk
    std::function<void(const QString &text)> Inform;  // information box; a message box when unset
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
