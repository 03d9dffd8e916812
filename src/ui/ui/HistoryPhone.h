#pragma once
// TfrmHistoryPhone, "История запросов": the stored history of one phone as a table and as
// charts, the comparison of all phones, the table's export, row deletion and the clean-up
// and compaction of the database. Modal; only one is open at a time.
#include "HistoryView.h"
#include <QDialog>
#include <QPointer>
#include <memory>

class QButtonGroup;
class QChart;
class QChartView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolBar;
class TIniFile;
class THistoryTableModel;
class THistoryChartView;

class TfrmHistoryPhone : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgSettings, pgTable, pgDynamics, pgPerDay, pgCurrent, pgPeriod, pgManagement, pgCount };

    explicit TfrmHistoryPhone(TIniFile &ini, QWidget *parent = nullptr);
    ~TfrmHistoryPhone() override;

    static QString Caption();  // "История запросов"
    // The window for a phone, as the phones window opens it: the period from [History Form]
    // ("Period", "edLastRequest", "edLastDays", "ShowOnlyLastPerDay"), the table page
    // selected, shown modally and freed when it closes. Nothing when a window is open.
    static void ShowForPhone(TIniFile &ini, int slot, QWidget *parent = nullptr);
    // The window from the tray menu: the first phone, the settings page, modal.
    static void ShowFromTray(TIniFile &ini, QWidget *parent = nullptr);
    // The open window, if any.
    static TfrmHistoryPhone *Current();

    // Fills the table for a phone line: period All (count unused), LastDays or LastRequests.
    void FillInfo(int slot, THistoryPeriod period, bool onlyLastPerDay, int count);
    // FillInfo with the settings page's period and one-row-per-day option.
    void ShowHistoryForPhone(int slot);
    // Chooses a phone of the list, as a click on its button does.
    void SelectPhone(int slot);
    // Shows a page; a page marked for reloading is rebuilt first.
    void ShowPage(int page);

    // Deletes a table row (its NN) and reloads the table, keeping the first visible row.
    void DeleteRow(int row);
    // The management page's clean-up: everything, or all but the last days (the field).
    void CleanDatabase();
    // The table's export (save dialog, then .xlsx or .txt).
    void ExportTable();
    // Writes the settings page and the placement to [History Form].
    void SaveSettings();

    // --- what the window shows ---
    int Slot() const { return m_slot; }
    const THistoryTable &Table() const { return m_table; }
    QString HeaderText() const;
    QTableView *Grid() const { return sgHistory; }
    QTabWidget *Pages() const { return m_pages; }
    QChart *Chart(int page) const;
    QChartView *ChartView(int page) const;
    QString PeriodPanelText() const;  // the period chart's pointer panel
    bool PageNeedsReload(int page) const { return m_dirty[page]; }
    QRadioButton *PhoneButton(int slot) const;

    // --- the settings page's controls (named as in the settings file) ---
    QRadioButton *rbShowLastRequest = nullptr;
    QLineEdit *edLastRequest = nullptr;
    QRadioButton *rbShowLastDays = nullptr;
    QLineEdit *edLastDays = nullptr;
    QRadioButton *rbShowAll = nullptr;
    QCheckBox *cbShowOnlyLastPerDay = nullptr;
    QRadioButton *rbRealAverageFromBase = nullptr;
    QRadioButton *rbRealAverageCalc = nullptr;
    QLineEdit *edRealAverageDays = nullptr;
    // per-day chart
    QRadioButton *rbDaysBalance = nullptr;
    QRadioButton *rbDaysMinutes = nullptr;
    // management page
    QRadioButton *rbDeleteAll = nullptr;
    QRadioButton *rbKeepDays = nullptr;
    QLineEdit *edKeepDays = nullptr;
    QPushButton *bnClean = nullptr;
    QPushButton *bnExport = nullptr;
    // period chart: bars or pie
    bool PeriodAsPie() const { return m_periodPie; }
    void SetPeriodAsPie(bool pie);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildSettingsPage();
    void BuildTablePage();
    void BuildManagementPage();
    QWidget *BuildChartPage(int page, const QString &title);
    void CreatePhonesButtons();
    void LoadSettings();
    void SettingsChanged();
    void MarkChartsDirty();
    void ReloadPage(int page);
    void BuildDynamicsChart();
    void BuildPerDayChart();
    void BuildCurrentChart();
    void BuildPeriodChart();
    void ApplyLabels(int page);
    // Gives the lines of the dynamics chart the points that draw them at the plot's size.
    void FitDynamicsPoints();
    void ShowGridMenu(const QPoint &pos);
    int PeriodDays() const;
    void PlaceWindow();

    TIniFile &m_ini;
    std::unique_ptr<THistoryQuery> m_query;
    THistoryTable m_table;
    THistoryTableModel *m_model = nullptr;
    int m_slot = 0;
    bool m_filled = false;
    THistoryPeriod m_period = THistoryPeriod::LastRequests;
    int m_count = 50;
    bool m_dirty[pgCount] = {};
    bool m_periodPie = false;
    bool m_labels[pgCount] = {};
    bool m_loadingSettings = false;
    // The dynamics chart's points: its line series in order, then the negative balances.
    std::vector<QList<QPointF>> m_dynamicsPoints;
    bool m_fittingPoints = false;

    QLabel *lblHeader = nullptr;
    QTabWidget *m_pages = nullptr;
    QTableView *sgHistory = nullptr;
    QButtonGroup *m_phoneGroup = nullptr;
    QList<QRadioButton *> m_phoneButtons;
    THistoryChartView *m_views[pgCount] = {};
    QLabel *lblPeriodValue = nullptr;
    QLabel *lblStartTime = nullptr;
};
