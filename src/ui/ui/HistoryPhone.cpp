/*
 * Builds the balance history window: a phone list on the left, and tabbed pages for settings, the
 * selected phone's table and charts, comparisons of all phones, and database clean-up. Data comes
 * from THistoryQuery. FillInfo loads one phone's rows into m_table, which THistoryTableModel and
 * THistoryDelegate show by reference and from which the phone's own charts are drawn. A dirty flag
 * per page records what is stale; switching tabs runs ShowPage and ReloadPage, which refill the
 * table first when needed and rebuild only dirty pages. Settings are read from the ini file in
 * LoadSettings and written back by SaveSettings on close, while g_window keeps the window unique
 * during exec.
 */
#include "HistoryPhone.h"
#include "Columns.h"
#include "Errors.h"
#include "HistoryDb.h"
#include "StoreMDB.h"
#include "IniFile.h"
#include "PhoneRecords.h"
#include "TLogger.h"
#include "UserDialogs.h"
#include "Win1251.h"
#include "XlsxExport.h"
#include "common.h"
#include <QAbstractTableModel>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileInfo>
#include <QActionGroup>
#include <QRegularExpressionValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QXYSeries>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Ini section holding the window's period, average, chart and geometry settings.
const QString kForm = u"History Form"_s;
// The window while it exists; QPointer becomes null on deletion, which lets ShowForPhone and
// ShowFromTray tell whether one is open.
QPointer<TfrmHistoryPhone> g_window;
// When the program started (shown on the management page).
const QDateTime g_programStart = QDateTime::currentDateTime();

// Trimmed integer, or the default: " 14 " gives 14, while "" and "1x" give def. "-3" passes as -3,
// so callers that need a positive count check for it themselves.
int NumberOr(const QString &text, int def) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

}  // namespace

// --- the table ---------------------------------------------------------------------------------

class THistoryTableModel : public QAbstractTableModel {
public:
    // Keeps a reference to the window's table, which outlives the model because both belong to the
    // window.
    THistoryTableModel(const THistoryTable &table, QObject *parent) : QAbstractTableModel(parent), m_table(table) {}

    // Must follow every Build or Clear of the table, because rowCount reads the table directly and
    // the visible column list is only taken here.
    void Reset() {
        beginResetModel();
        m_columns = m_table.VisibleColumns();
        endResetModel();
    }
    // Maps a view column to a history column index, or to -1 when the view column does not exist.
    int HistoryColumn(int column) const { return m_columns.value(column, -1); }
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : m_table.RowCount();
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_columns.size()); }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid()) return {};
        // Each view column maps to a history column index, which selects both the cell and the
        // column's definition.
        const int c = m_columns[index.column()];
        switch (role) {
        case Qt::DisplayRole: return HistoryDisplayText(m_table.Cell(index.row(), c));
        case Qt::TextAlignmentRole:
            return int((HistoryColumns()[c].Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        case Qt::FontRole:
            if (c == hcBalance) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            // Only the first row of a day gets a colour choice: a Saturday or Sunday date
            // (dayOfWeek 6 or 7) is red, and every other cell is black.
            if (c == hcDate && m_table.DayStart(index.row())) {
                const QDate d = DateTimeToQt(m_table.Row(index.row()).QueryDateTime).date();
                if (d.dayOfWeek() >= 6) return QColor(Qt::red);
            }
            return QColor(Qt::black);
        // The day-start flag, which THistoryDelegate reads to draw its separator line.
        case Qt::UserRole: return m_table.DayStart(index.row());
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
        const THistoryColumn &col = HistoryColumns()[m_columns[section]];
        switch (role) {
        case Qt::DisplayRole: return col.Caption.trimmed();
        case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole:
            // Columns tied to an info column get a bold caption in that info column's colour.
            if (!col.InfoId.isEmpty()) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            if (const TInfoColumn *info = FindInfoColumn(col.InfoId)) return QColor::fromRgb(info->Color);
            return {};
        default: return {};
        }
    }

private:
    const THistoryTable &m_table;
    // History column indices of the visible columns, in view order.
    QList<int> m_columns;
};

namespace {

// Cells with 3 pixels of padding; a navy line over each row that starts a day when every
// reading of a day is shown.
class THistoryDelegate : public QStyledItemDelegate {
public:
    THistoryDelegate(const THistoryTable &table, QObject *parent) : QStyledItemDelegate(parent), m_table(table) {}
    // Paints the whole cell itself, so the font, colour and alignment the model returns are kept
    // even on selected rows; those rows get a lightened highlight as their background.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        p->save();
        const QRect r = option.rect;
        p->fillRect(r, (option.state & QStyle::State_Selected) ? option.palette.highlight().color().lighter(170)
                                                                 : option.palette.base().color());
        const QVariant font = index.data(Qt::FontRole);
        if (font.canConvert<QFont>()) p->setFont(font.value<QFont>());
        p->setPen(index.data(Qt::ForegroundRole).value<QColor>());
        const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        // Three pixels of padding on each side; text that does not fit is cut with an ellipsis.
        const QRect textRect = r.adjusted(3, 0, -3, 0);
        p->drawText(textRect, int(align),
                    p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, textRect.width()));
        // With only the last reading per day, every row is a different day, so the separator is
        // left out; row 0 never gets one.
        if (!m_table.Options().OnlyLastPerDay && index.row() > 0 && index.data(Qt::UserRole).toBool()) {
            p->setPen(QPen(QColor(0, 0, 128), 1));
            p->drawLine(r.topLeft(), r.topRight());
        }
        p->restore();
    }

private:
    const THistoryTable &m_table;
};

}  // namespace

// --- the charts ------------------------------------------------------------------------------

// A chart view with the toolbar's pointer modes: zoom into a dragged area, or scroll by dragging.
class THistoryChartView : public QChartView {
public:
    using QChartView::QChartView;
    enum TMode { Zoom, Scroll };
    // Zoom uses the view's rubber band; Scroll turns the band off so that a drag moves the chart
    // instead.
    void SetMode(TMode mode) {
        m_mode = mode;
        setRubberBand(mode == Zoom ? QChartView::RectangleRubberBand : QChartView::NoRubberBand);
        setCursor(mode == Scroll ? Qt::OpenHandCursor : Qt::CrossCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        // A left press in Scroll mode starts a drag and is not passed on, so the base view does no
        // selection of its own.
        if (m_mode == Scroll && e->button() == Qt::LeftButton) {
            m_last = e->position();
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
            return;
        }
        QChartView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (m_mode == Scroll && m_dragging) {
            // Each move scrolls only by the distance since the previous event, because m_last
            // follows the pointer.
            const QPointF d = e->position() - m_last;
            m_last = e->position();
            chart()->scroll(-d.x(), d.y());
            return;
        }
        QChartView::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // Releasing ends the drag; in Zoom mode the release goes to the base view, which finishes
        // the rubber-band zoom.
        if (m_mode == Scroll && m_dragging) {
            m_dragging = false;
            setCursor(Qt::OpenHandCursor);
            return;
        }
        QChartView::mouseReleaseEvent(e);
    }

private:
    TMode m_mode = Zoom;
    bool m_dragging = false;
    QPointF m_last;
};

// --- the window ----------------------------------------------------------------------------------

QString TfrmHistoryPhone::Caption() { return u"История запросов"_s; }

TfrmHistoryPhone *TfrmHistoryPhone::Current() { return g_window.data(); }

TfrmHistoryPhone::TfrmHistoryPhone(TIniFile &ini, QWidget *parent) : QDialog(parent), m_ini(ini) {
    Guarded(u"TfrmHistoryPhone.FormCreate"_s, [&] {
        setObjectName(u"frmHistoryPhone"_s);
        setWindowTitle(Caption());
        setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
        resize(1120, 620);
        // The query object exists from the start; it is released and recreated around database
        // compaction, and released on close.
        m_query = std::make_unique<THistoryQuery>();

        lblHeader = new QLabel(this);
        lblHeader->setObjectName(u"lblHeader"_s);
        QFont hf = lblHeader->font();
        hf.setBold(true);
        hf.setPointSizeF(hf.pointSizeF() * 1.15);
        lblHeader->setFont(hf);
        lblHeader->setContentsMargins(6, 4, 6, 4);

        // The phone list on the left.
        auto *phonesArea = new QScrollArea(this);
        phonesArea->setObjectName(u"pnlPhones"_s);
        phonesArea->setWidgetResizable(true);
        auto *phonesBox = new QWidget(phonesArea);
        auto *phonesLay = new QGridLayout(phonesBox);
        phonesLay->setContentsMargins(4, 4, 4, 4);
        phonesLay->setVerticalSpacing(2);
        phonesArea->setWidget(phonesBox);
        m_phoneGroup = new QButtonGroup(this);

        // ShowPage and ReloadPage treat a tab index as a page number, so the order of the addTab
        // calls that follow must match the page constants.
        m_pages = new QTabWidget(this);
        m_pages->setObjectName(u"pcHistory"_s);
        BuildSettingsPage();
        BuildTablePage();
        // The phone's own charts get no fixed title; their builders set it from the header text.
        m_pages->addTab(BuildChartPage(pgDynamics, QString()), u"Выбранный: динамика"_s);
        m_pages->addTab(BuildChartPage(pgPerDay, QString()), u"Выбранный: расход по дням"_s);
        m_pages->addTab(BuildChartPage(pgCurrent, u"Текущий баланс по каждому телефону"_s), u"Все: текущий баланс"_s);
        m_pages->addTab(BuildChartPage(pgPeriod, u"Потраченная сумма за расчетный период по каждому телефону"_s),
                        u"Все: расход за период"_s);
        BuildManagementPage();

        auto *split = new QSplitter(Qt::Horizontal, this);
        split->addWidget(phonesArea);
        split->addWidget(m_pages);
        split->setStretchFactor(1, 1);
        split->setSizes({210, 910});

        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(4, 4, 4, 4);
        lay->addWidget(lblHeader);
        lay->addWidget(split, 1);

        // Settings are loaded only after all pages exist, because LoadSettings writes into their
        // widgets and actions.
        LoadSettings();
        CreatePhonesButtons();
        // Every page starts stale, so the first visit to any page builds it.
        for (bool &d : m_dirty) d = true;
        // Connected last: adding the first tab emits currentChanged, and that must not load
        // anything during construction.
        connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) { GuardEntry([&] { ShowPage(page); }); });
        PlaceWindow();
    });
}

TfrmHistoryPhone::~TfrmHistoryPhone() = default;

// Restores the saved size and position. NotSet marks a missing key, and a size is used only when
// both parts are positive. The window is then shrunk to the primary screen's free area. It is
// centred when no left edge was saved, or when less than 50 × 50 px of it would be on screen: a
// saved left of 3000 on a 1920-px-wide screen leaves no overlap and is centred. Maximizing comes
// last, so the normal geometry underneath stays the restored one.
void TfrmHistoryPhone::PlaceWindow() {
    const int left = m_ini.ReadInteger(kForm, u"Left"_s, NotSet), top = m_ini.ReadInteger(kForm, u"Top"_s, NotSet);
    const int w = m_ini.ReadInteger(kForm, u"Width"_s, NotSet), h = m_ini.ReadInteger(kForm, u"Height"_s, NotSet);
    if (w > 0 && h > 0 && w != NotSet && h != NotSet) resize(w, h);
    if (left != NotSet && top != NotSet) move(left, top);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        if (width() > desk.width() || height() > desk.height())
            resize(qMin(width(), desk.width()), qMin(height(), desk.height()));
        const QRect on = QRect(pos(), size()).intersected(desk);
        if (left == NotSet || on.width() < 50 || on.height() < 50)
            move(desk.center() - QPoint(width() / 2, height() / 2));
    }
    if (m_ini.ReadBool(kForm, u"Maximized"_s, false)) setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmHistoryPhone::BuildSettingsPage() {
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    // Count fields accept 0 … 100000; the validator still lets a field be empty, which NumberOr
    // later turns into the default.
    auto digits = [page](const QString &name) {
        auto *e = new QLineEdit(page);
        e->setObjectName(name);
        e->setValidator(new QIntValidator(0, 100000, e));
        e->setMaximumWidth(70);
        return e;
    };

    auto *period = new QGroupBox(u"Период"_s, page);
    auto *pl = new QGridLayout(period);
    rbShowLastRequest = new QRadioButton(u"Последние"_s, period);
    rbShowLastRequest->setObjectName(u"rbShowLastRequest"_s);
    edLastRequest = digits(u"edLastRequest"_s);
    pl->addWidget(rbShowLastRequest, 0, 0);
    pl->addWidget(edLastRequest, 0, 1);
    pl->addWidget(new QLabel(u"(запросов)"_s, period), 0, 2);
    rbShowLastDays = new QRadioButton(u"Запросы за"_s, period);
    rbShowLastDays->setObjectName(u"rbShowLastDays"_s);
    edLastDays = digits(u"edLastDays"_s);
    pl->addWidget(rbShowLastDays, 1, 0);
    pl->addWidget(edLastDays, 1, 1);
    pl->addWidget(new QLabel(u"(дней)"_s, period), 1, 2);
    rbShowAll = new QRadioButton(u"Всю историю"_s, period);
    rbShowAll->setObjectName(u"rbShowAll"_s);
    pl->addWidget(rbShowAll, 2, 0, 1, 3);
    cbShowOnlyLastPerDay = new QCheckBox(u"Только последнее значение за день."_s, period);
    cbShowOnlyLastPerDay->setObjectName(u"cbShowOnlyLastPerDay"_s);
    pl->addWidget(cbShowOnlyLastPerDay, 3, 0, 1, 3);
    pl->setColumnStretch(3, 1);
    auto *periodGroup = new QButtonGroup(period);
    periodGroup->addButton(rbShowLastRequest);
    periodGroup->addButton(rbShowLastDays);
    periodGroup->addButton(rbShowAll);

    auto *avg = new QGroupBox(u"Средний расход в день"_s, page);
    auto *al = new QGridLayout(avg);
    rbRealAverageFromBase = new QRadioButton(u"Из базы данных истории"_s, avg);
    rbRealAverageFromBase->setObjectName(u"rbRealAverageFromBase"_s);
    rbRealAverageCalc = new QRadioButton(u"Расчитывать заново за"_s, avg);
    rbRealAverageCalc->setObjectName(u"rbRealAverageCalc"_s);
    edRealAverageDays = digits(u"edRealAverageDays"_s);
    al->addWidget(rbRealAverageFromBase, 0, 0, 1, 3);
    al->addWidget(rbRealAverageCalc, 1, 0);
    al->addWidget(edRealAverageDays, 1, 1);
    al->addWidget(new QLabel(u"дней"_s, avg), 1, 2);
    al->setColumnStretch(3, 1);
    auto *avgGroup = new QButtonGroup(avg);
    avgGroup->addButton(rbRealAverageFromBase);
    avgGroup->addButton(rbRealAverageCalc);

    lay->addWidget(period);
    lay->addWidget(avg);
    lay->addStretch(1);
    m_pages->addTab(page, u"Настройка"_s);

    // toggled also fires for the button being turned off, so only the one turned on marks the
    // pages stale.
    for (QRadioButton *rb : {rbShowLastRequest, rbShowLastDays, rbShowAll, rbRealAverageFromBase, rbRealAverageCalc})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) GuardEntry([&] { SettingsChanged(); });
        });
    connect(cbShowOnlyLastPerDay, &QCheckBox::toggled, this, [this] { GuardEntry([&] { SettingsChanged(); }); });
    // textEdited comes only from typing, not from setText, so filling the fields programmatically
    // marks nothing stale.
    for (QLineEdit *e : {edLastRequest, edLastDays, edRealAverageDays})
        connect(e, &QLineEdit::textEdited, this, [this] { GuardEntry([&] { SettingsChanged(); }); });
}

void TfrmHistoryPhone::BuildTablePage() {
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    sgHistory = new QTableView(page);
    sgHistory->setObjectName(u"sgHistory"_s);
    // The model and the delegate both hold references to m_table, so the table is changed only
    // through FillInfo followed by a model Reset.
    m_model = new THistoryTableModel(m_table, this);
    sgHistory->setModel(m_model);
    sgHistory->setItemDelegate(new THistoryDelegate(m_table, sgHistory));
    sgHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    sgHistory->setWordWrap(false);
    sgHistory->verticalHeader()->hide();
    // Rows have a fixed height of at least 17 px, and more if the font needs it.
    const int rowHeight = qMax(17, fontMetrics().height() + 4);
    sgHistory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgHistory->verticalHeader()->setDefaultSectionSize(rowHeight);
    sgHistory->horizontalHeader()->setHighlightSections(false);
    sgHistory->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sgHistory->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgHistory, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { GuardEntry([&] { ShowGridMenu(pos); }); });
    bnExport = new QPushButton(u"Экспортировать историю в Excel или TXT"_s, page);
    bnExport->setObjectName(u"bnExport"_s);
    connect(bnExport, &QPushButton::clicked, this, [this] { GuardEntry([&] { ExportTable(); }); });
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 4, 4, 4);
    bottom->addStretch(1);
    bottom->addWidget(bnExport);
    lay->addWidget(sgHistory, 1);
    lay->addLayout(bottom);
    m_pages->addTab(page, u"Выбранный: таблица"_s);
}

// Creates one tab with a toolbar over a chart view and records the view in m_views[page]. The
// toolbar's zoom/scroll, whole-chart, value-label, copy and save actions act on that view only,
// and a few pages get extra controls.
QWidget *TfrmHistoryPhone::BuildChartPage(int page, const QString &title) {
    auto *w = new QWidget(this);
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *tools = new QToolBar(w);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *chart = new QChart;
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *view = new THistoryChartView(chart, w);
    view->setObjectName(u"chart%1"_s.arg(page));
    view->setRenderHint(QPainter::Antialiasing);
    view->SetMode(THistoryChartView::Zoom);
    m_views[page] = view;
    // Resizing the dynamics plot changes how many pixel columns it has, so its thinned points are
    // fitted anew.
    if (page == pgDynamics)
        connect(chart, &QChart::plotAreaChanged, this, [this] { GuardEntry([&] { FitDynamicsPoints(); }); });

    QAction *zoom = tools->addAction(u"Увеличить"_s);
    zoom->setToolTip(u"Увеличить выбранный участок"_s);
    zoom->setCheckable(true);
    zoom->setChecked(true);
    QAction *scroll = tools->addAction(u"Сдвинуть"_s);
    scroll->setToolTip(u"Сдвинуть график"_s);
    scroll->setCheckable(true);
    // The action group makes zoom and scroll exclusive, with zoom on to match the view's starting
    // mode.
    auto *modes = new QActionGroup(tools);
    modes->addAction(zoom);
    modes->addAction(scroll);
    connect(zoom, &QAction::triggered, view, [view] { view->SetMode(THistoryChartView::Zoom); });
    connect(scroll, &QAction::triggered, view, [view] { view->SetMode(THistoryChartView::Scroll); });
    QAction *whole = tools->addAction(u"Весь график"_s);
    whole->setToolTip(u"Показать весь график в окне"_s);
    connect(whole, &QAction::triggered, view, [view] { view->chart()->zoomReset(); });
    tools->addSeparator();
    QAction *labels = tools->addAction(u"Значения"_s);
    labels->setObjectName(u"actLabels%1"_s.arg(page));
    labels->setToolTip(u"Показывать значения на графике"_s);
    labels->setCheckable(true);
    // Starts from the current m_labels entry; LoadSettings later sets the saved value on this
    // action, finding it by its object name.
    labels->setChecked(m_labels[page]);
    connect(labels, &QAction::toggled, this, [this, page](bool on) {
        GuardEntry([&] {
            m_labels[page] = on;
            ApplyLabels(page);
        });
    });
    tools->addSeparator();
    QAction *copy = tools->addAction(u"Копировать"_s);
    copy->setToolTip(u"Копировать в буфер обмена"_s);
    connect(copy, &QAction::triggered, view, [view] { QGuiApplication::clipboard()->setPixmap(view->grab()); });
    QAction *save = tools->addAction(u"Сохранить"_s);
    save->setToolTip(u"Сохранить на диск в виде картинки"_s);
    connect(save, &QAction::triggered, this, [this, view] {
        GuardEntry([&] {
            QString filter;
            QString file = AskSaveFileName(this, u"Сохранить на диск в виде картинки"_s, u"chart.png"_s,
                                           u"Рисунок PNG (*.png);;Рисунок BMP (*.bmp)"_s, &filter);
            if (file.isEmpty()) return;
            // When no extension is typed, it follows the chosen filter: PNG unless the BMP filter
            // was picked.
            if (QFileInfo(file).suffix().isEmpty()) file += filter.contains(u"bmp"_s) ? u".bmp"_s : u".png"_s;
            if (!view->grab().save(file)) ShowMessage(this, u"Не удалось сохранить "_s + file, TMessageKind::Error);
        });
    });
    if (page == pgPerDay) {
        tools->addSeparator();
        rbDaysBalance = new QRadioButton(u"Баланс"_s, tools);
        rbDaysBalance->setObjectName(u"rbDaysBalance"_s);
        rbDaysMinutes = new QRadioButton(u"Минуты"_s, tools);
        rbDaysMinutes->setObjectName(u"rbDaysMinutes"_s);
        tools->addWidget(rbDaysBalance);
        tools->addWidget(rbDaysMinutes);
        // Only the button turned on rebuilds the chart, and not while LoadSettings is setting
        // them.
        for (QRadioButton *rb : {rbDaysBalance, rbDaysMinutes})
            connect(rb, &QRadioButton::toggled, this, [this](bool on) {
                if (on && !m_loadingSettings) GuardEntry([&] { BuildPerDayChart(); });
            });
    }
    if (page == pgPeriod) {
        tools->addSeparator();
        QAction *pie = tools->addAction(u"Круговая"_s);
        pie->setObjectName(u"actPie"_s);
        pie->setToolTip(u"Столбчатая/круговая диаграмма"_s);
        pie->setCheckable(true);
        connect(pie, &QAction::toggled, this, [this](bool on) { GuardEntry([&] { SetPeriodAsPie(on); }); });
    }
    lay->addWidget(tools);
    lay->addWidget(view, 1);
    if (page == pgPeriod) {
        // Shows the label and value of the bar or slice under the pointer on the period page.
        lblPeriodValue = new QLabel(w);
        lblPeriodValue->setObjectName(u"lblPeriodValue"_s);
        lblPeriodValue->setContentsMargins(6, 3, 6, 3);
        lblPeriodValue->setMinimumHeight(fontMetrics().height() + 8);
        lay->addWidget(lblPeriodValue);
    }
    return w;
}

void TfrmHistoryPhone::BuildManagementPage() {
    auto *page = new QWidget(this);
    auto *lay = new QVBoxLayout(page);
    auto *clean = new QGroupBox(u"Очистить базу данных с историей баланса"_s, page);
    auto *cl = new QGridLayout(clean);
    rbDeleteAll = new QRadioButton(u"Удалить всю историю"_s, clean);
    rbDeleteAll->setObjectName(u"rbDeleteAll"_s);
    rbKeepDays = new QRadioButton(u"Оставить данные только за последние"_s, clean);
    rbKeepDays->setObjectName(u"rbKeepDays"_s);
    rbKeepDays->setChecked(true);
    edKeepDays = new QLineEdit(u"365"_s, clean);
    edKeepDays->setObjectName(u"edKeepDays"_s);
    // Up to six digits, possibly none; CleanDatabase turns anything that is not above zero into a
    // warning.
    edKeepDays->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,6}"_s), edKeepDays));
    edKeepDays->setMaximumWidth(70);
    bnClean = new QPushButton(u"Очистить"_s, clean);
    bnClean->setObjectName(u"bnClean"_s);
    cl->addWidget(rbDeleteAll, 0, 0, 1, 3);
    cl->addWidget(rbKeepDays, 1, 0);
    cl->addWidget(edKeepDays, 1, 1);
    cl->addWidget(new QLabel(u"дней"_s, clean), 1, 2);
    cl->addWidget(bnClean, 2, 0, 1, 1, Qt::AlignLeft);
    cl->setColumnStretch(3, 1);
    connect(bnClean, &QPushButton::clicked, this, [this] { GuardEntry([&] { CleanDatabase(); }); });

    auto *info = new QGroupBox(u"Информация"_s, page);
    auto *il = new QVBoxLayout(info);
    lblStartTime = new QLabel(u"Программа запущена: "_s + g_programStart.toString(u"dd.MM.yyyy hh:mm:ss"_s), info);
    il->addWidget(lblStartTime);
    lay->addWidget(clean);
    lay->addWidget(info);
    lay->addStretch(1);
    m_pages->addTab(page, u"Управление"_s);
}

// Adds one row per monitored slot: the slot number, and a radio button labelled with the phone's
// description, or with its formatted number when the description is blank. The button's id and its
// "slot" property are the slot, and the window filters the button's events to catch double-clicks.
void TfrmHistoryPhone::CreatePhonesButtons() {
    Guarded(u"TfrmHistoryPhone.CreatePhonesButtons"_s, [&] {
        auto *scroll = findChild<QScrollArea *>(u"pnlPhones"_s);
        auto *grid = static_cast<QGridLayout *>(scroll->widget()->layout());
        int row = 0;
        for (int slot : MonitoredSlots()) {
            auto *num = new QLabel(QString::number(slot), scroll->widget());
            num->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            QString text = PhoneHumanInfo(slot);
            if (text.trimmed().isEmpty()) text = FormatPhoneNumber(UserPhone(slot).trimmed());
            auto *rb = new QRadioButton(text, scroll->widget());
            rb->setProperty("slot", slot);
            rb->setObjectName(u"rbPhone%1"_s.arg(slot));
            m_phoneGroup->addButton(rb, slot);
            m_phoneButtons << rb;
            grid->addWidget(num, row, 0);
            grid->addWidget(rb, row, 1);
            ++row;
            connect(rb, &QRadioButton::toggled, this, [this, slot](bool on) {
                if (on) GuardEntry([&] { SelectPhone(slot); });
            });
            rb->installEventFilter(this);
        }
        // The stretch row keeps the buttons packed at the top.
        grid->setRowStretch(row, 1);
        grid->setColumnStretch(1, 1);
        // The first phone is checked with signals blocked so that SelectPhone does not run during
        // construction; m_slot and the header are set by hand instead.
        if (!m_phoneButtons.isEmpty()) {
            m_phoneButtons.first()->blockSignals(true);
            m_phoneButtons.first()->setChecked(true);
            m_phoneButtons.first()->blockSignals(false);
            m_slot = m_phoneButtons.first()->property("slot").toInt();
            lblHeader->setText(u"Телефон "_s + m_phoneButtons.first()->text());
        }
    });
}

// Linear search by the "slot" property; returns null when the slot has no button.
QRadioButton *TfrmHistoryPhone::PhoneButton(int slot) const {
    for (QRadioButton *rb : m_phoneButtons)
        if (rb->property("slot").toInt() == slot) return rb;
    return nullptr;
}

QString TfrmHistoryPhone::HeaderText() const { return lblHeader->text(); }

void TfrmHistoryPhone::LoadSettings() {
    // The flag keeps the toggled handlers from marking pages stale or rebuilding the per-day chart
    // while the widgets are being set.
    m_loadingSettings = true;
    QString days = m_ini.ReadString(kForm, u"edLastDays"_s, u"2"_s).trimmed();
    // A missing, non-numeric or negative day count falls back to "2": "abc" and "-5" both give 2.
    if (NumberOr(days, -1) < 0) days = u"2"_s;
    edLastDays->setText(days);
    // At least one request is shown, whatever is stored.
    edLastRequest->setText(QString::number(qMax(1, m_ini.ReadInteger(kForm, u"edLastRequest"_s, 50))));
    cbShowOnlyLastPerDay->setChecked(m_ini.ReadBool(kForm, u"ShowOnlyLastPerDay"_s, false));
    // Compared case-insensitively; any other value selects the last-requests mode.
    const QString period = m_ini.ReadString(kForm, u"Period"_s, u"ShowLastRequest"_s);
    if (period.compare(u"ShowLastDays"_s, Qt::CaseInsensitive) == 0) rbShowLastDays->setChecked(true);
    else if (period.compare(u"ShowAll"_s, Qt::CaseInsensitive) == 0) rbShowAll->setChecked(true);
    else rbShowLastRequest->setChecked(true);
    const bool calc = m_ini.ReadBool(kForm, u"CalcRealAverage"_s, true);
    (calc ? rbRealAverageCalc : rbRealAverageFromBase)->setChecked(true);
    edRealAverageDays->setText(QString::number(m_ini.ReadInteger(kForm, u"RealAverageDays"_s, 7)));
    m_labels[pgDynamics] = m_ini.ReadBool(kForm, u"ShowLabels_One"_s, false);
    m_labels[pgPeriod] = m_ini.ReadBool(kForm, u"ShowLabels_All"_s, false);
    m_labels[pgCurrent] = m_ini.ReadBool(kForm, u"ShowLabels_Current"_s, false);
    m_labels[pgPerDay] = m_ini.ReadBool(kForm, u"ShowLabels_Days"_s, false);
    for (int page : {pgDynamics, pgPerDay, pgCurrent, pgPeriod})
        if (QAction *a = findChild<QAction *>(u"actLabels%1"_s.arg(page))) a->setChecked(m_labels[page]);
    const bool minutes = m_ini.ReadBool(kForm, u"Days_Minutes"_s, false);
    // Minutes are chosen only when minutes are stored as on and balance as off; every other
    // combination selects balance.
    const bool balance = m_ini.ReadBool(kForm, u"Days_Balance"_s, true);
    (minutes && !balance ? rbDaysMinutes : rbDaysBalance)->setChecked(true);
    m_loadingSettings = false;
}

// Writes the same keys LoadSettings reads. The day and request counts go out as typed text, which
// LoadSettings checks, while the average-day count is stored as a number, 7 when unparsable.
void TfrmHistoryPhone::SaveSettings() {
    Guarded(u"TfrmHistoryPhone.FormClose"_s, [&] {
        m_ini.WriteString(kForm, u"edLastDays"_s, edLastDays->text().trimmed());
        m_ini.WriteString(kForm, u"edLastRequest"_s, edLastRequest->text().trimmed());
        m_ini.WriteString(kForm, u"Period"_s,
                          rbShowAll->isChecked()        ? u"ShowAll"_s
                          : rbShowLastDays->isChecked() ? u"ShowLastDays"_s
                                                        : u"ShowLastRequest"_s);
        m_ini.WriteBool(kForm, u"CalcRealAverage"_s, rbRealAverageCalc->isChecked());
        m_ini.WriteInteger(kForm, u"RealAverageDays"_s, NumberOr(edRealAverageDays->text(), 7));
        m_ini.WriteBool(kForm, u"ShowOnlyLastPerDay"_s, cbShowOnlyLastPerDay->isChecked());
        m_ini.WriteBool(kForm, u"ShowLabels_One"_s, m_labels[pgDynamics]);
        m_ini.WriteBool(kForm, u"ShowLabels_All"_s, m_labels[pgPeriod]);
        m_ini.WriteBool(kForm, u"ShowLabels_Current"_s, m_labels[pgCurrent]);
        m_ini.WriteBool(kForm, u"ShowLabels_Days"_s, m_labels[pgPerDay]);
        m_ini.WriteBool(kForm, u"Days_Balance"_s, rbDaysBalance->isChecked());
        m_ini.WriteBool(kForm, u"Days_Minutes"_s, rbDaysMinutes->isChecked());
        const bool maximized = isMaximized();
        m_ini.WriteBool(kForm, u"Maximized"_s, maximized);
        // Geometry is stored only for a normal window, so the size saved before maximizing
        // survives for the next start.
        if (!maximized) {
            m_ini.WriteInteger(kForm, u"Top"_s, y());
            m_ini.WriteInteger(kForm, u"Left"_s, x());
            m_ini.WriteInteger(kForm, u"Width"_s, width());
            m_ini.WriteInteger(kForm, u"Height"_s, height());
        }
    });
}

void TfrmHistoryPhone::SettingsChanged() {
    // Any settings change makes every page stale, the table included, since the period and average
    // options feed all of them.
    if (m_loadingSettings) return;
    for (bool &d : m_dirty) d = true;
}

void TfrmHistoryPhone::MarkChartsDirty() {
    // Only the four chart pages; the table and the other pages keep their flags.
    for (int p : {pgDynamics, pgPerDay, pgCurrent, pgPeriod}) m_dirty[p] = true;
}

// --- filling -------------------------------------------------------------------------------------

void TfrmHistoryPhone::FillInfo(int slot, THistoryPeriod period, bool onlyLastPerDay, int count) {
    // Loads one phone's rows for a period into m_table and sizes the table's columns; count is the
    // number of days or requests, and 0 with All.
    Guarded(u"TfrmHistoryPhone.FillInfo"_s, [&] {
        m_slot = slot;
        m_period = period;
        m_count = count;
        lblHeader->setText(HistoryHeaderText(slot, period, count));
        // The phone's button is checked silently, so its toggled handler does not start a second
        // load.
        if (QRadioButton *rb = PhoneButton(slot); rb && !rb->isChecked()) {
            rb->blockSignals(true);
            rb->setChecked(true);
            rb->blockSignals(false);
        }
        THistoryTableOptions options;
        options.OnlyLastPerDay = onlyLastPerDay;
        options.RecalcAverage = rbRealAverageCalc->isChecked();
        options.AverageDays = NumberOr(edRealAverageDays->text(), 7);
        THistoryRows rows;
        // A failed query leaves an empty table visible and passes the error on to Guarded.
        try {
            if (!m_query) m_query = std::make_unique<THistoryQuery>();
            rows = m_query->PhoneRows(UserPhone(slot), period, count);
        } catch (...) {
            m_table.Clear();
            m_model->Reset();
            sgHistory->setVisible(true);
            throw;
        }
        // From here on, SelectPhone reloads the page on screen. The table is current, and every
        // chart built from the old data is stale, even when no rows were found.
        m_filled = true;
        m_dirty[pgTable] = false;
        MarkChartsDirty();
        // With no rows, the table is emptied and a warning shown, and no column widths are set.
        if (rows.empty()) {
            m_table.Clear();
            m_model->Reset();
            ShowMessage(this, u"История по выбранному телефону не найдена!"_s, TMessageKind::Warning);
            return;
        }
        m_table.Build(std::move(rows), options);
        m_model->Reset();
        // Widths: the caption and the rows in view, fixed ones as given.
        const QFontMetrics fm(font());
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics bm(bold);
        // Columns without a fixed width fit the larger of two values, capped at 260: the bold
        // caption plus 12 px, and the widest distinct text in the first 200 rows plus 10 px. A
        // 60-px caption (72) and a 90-px longest value (100) give 100.
        const int sample = qMin(m_table.RowCount(), 200);
        QSet<QString> measured;
        for (int c = 0; c < m_model->columnCount(); ++c) {
            const int column = m_model->HistoryColumn(c);
            const THistoryColumn &col = HistoryColumns()[column];
            if (col.Width > 0) {
                sgHistory->setColumnWidth(c, col.Width);
                continue;
            }
            // Balance cells are measured in bold because the model shows them in bold.
            const QFontMetrics &metrics = column == hcBalance ? bm : fm;
            int w = bm.horizontalAdvance(col.Caption.trimmed()) + 12;
            measured.clear();
            for (int r = 0; r < sample; ++r) {
                const QString t = HistoryDisplayText(m_table.Cell(r, column));
                if (t.isEmpty() || measured.contains(t)) continue;  // a text measured once is enough
                measured.insert(t);
                w = qMax(w, metrics.horizontalAdvance(t) + 10);
            }
            sgHistory->setColumnWidth(c, qMin(w, 260));
        }
    });
}

// For a LastDays period this is the requested count; otherwise it is the span of the loaded rows
// rounded up, so 3.2 days gives 4.
int TfrmHistoryPhone::PeriodDays() const {
    if (m_period == THistoryPeriod::LastDays) return m_count;
    return int(std::ceil(m_table.SpanDays()));
}

void TfrmHistoryPhone::ShowHistoryForPhone(int slot) {
    // Takes the period from the settings page as it stands. Last days uses count 2 when
    // unparsable; last requests uses at least 1, and 50 when unparsable; otherwise All with count
    // 0.
    Guarded(u"TfrmHistoryPhone.ShowHistoryForPhone"_s, [&] {
        THistoryPeriod period = THistoryPeriod::All;
        int count = 0;
        if (rbShowLastDays->isChecked()) {
            period = THistoryPeriod::LastDays;
            count = NumberOr(edLastDays->text(), 2);
        } else if (rbShowLastRequest->isChecked()) {
            period = THistoryPeriod::LastRequests;
            count = qMax(1, NumberOr(edLastRequest->text(), 50));
        }
        FillInfo(slot, period, cbShowOnlyLastPerDay->isChecked(), count);
    });
}

void TfrmHistoryPhone::SelectPhone(int slot) {
    // Before the first fill only the selection and the header change; after it, the page on screen
    // is reloaded at once, and other pages wait until shown.
    Guarded(u"TfrmHistoryPhone.PhoneButtonClick"_s, [&] {
        m_slot = slot;
        if (QRadioButton *rb = PhoneButton(slot)) {
            if (!rb->isChecked()) {
                rb->blockSignals(true);
                rb->setChecked(true);
                rb->blockSignals(false);
            }
            lblHeader->setText(u"Телефон "_s + rb->text());
        }
        // The phone's table and its own charts are stale now; the comparison of all phones is not.
        m_dirty[pgTable] = m_dirty[pgDynamics] = m_dirty[pgPerDay] = true;
        if (m_filled) ReloadPage(m_pages->currentIndex());
    });
}

void TfrmHistoryPhone::ShowPage(int page) {
    Guarded(u"TfrmHistoryPhone.PageChange"_s, [&] {
        if (m_pages->currentIndex() != page) {
            m_pages->setCurrentIndex(page);  // comes back here through currentChanged
            return;
        }
        // Setting a tab that is already current emits nothing, so in that case the page is
        // reloaded here directly.
        ReloadPage(page);
    });
}

void TfrmHistoryPhone::ReloadPage(int page) {
    // The table, dynamics and per-day pages are drawn from m_table, so a stale table is refilled
    // first; FillInfo then clears its flag and marks the charts stale.
    const bool ownChart = page == pgTable || page == pgDynamics || page == pgPerDay;
    if (ownChart && m_dirty[pgTable]) ShowHistoryForPhone(m_slot);
    // Settings and management pages have no builder in the switch below; their flag is just
    // cleared.
    if (page < 0 || page >= pgCount || !m_dirty[page]) return;
    switch (page) {
    case pgDynamics: BuildDynamicsChart(); break;
    case pgPerDay: BuildPerDayChart(); break;
    case pgCurrent: BuildCurrentChart(); break;
    case pgPeriod: BuildPeriodChart(); break;
    default: break;
    }
    m_dirty[page] = false;
}

QChart *TfrmHistoryPhone::Chart(int page) const { return m_views[page] ? m_views[page]->chart() : nullptr; }
QChartView *TfrmHistoryPhone::ChartView(int page) const { return m_views[page]; }
QString TfrmHistoryPhone::PeriodPanelText() const { return lblPeriodValue ? lblPeriodValue->text() : QString(); }

// --- charts ----------------------------------------------------------------------------------------

namespace {

// Removing an axis does not delete it in Qt Charts, so each one is deleted here; zoomReset lets a
// rebuilt chart start unzoomed.
void ClearChart(QChart *chart) {
    chart->removeAllSeries();
    for (QAbstractAxis *a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    chart->zoomReset();
}

// Two decimals with trailing zeros dropped and thousands grouped, so 1234.50 gives 1234.5 with its
// thousands grouped.
QString ValueText(double v) { return GroupThousands(TrimTrailingZeros(FormatFloat(v, 2))); }

// Category labels: all of them while they fit, else every n-th one is shown.
void SetCategories(QChart *chart, QAbstractSeries *series, const QStringList &labels, bool vertical) {
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    // Labels turn vertical when asked to, or past 12 bars, and are hidden altogether past 60.
    if (vertical || labels.size() > 12) x->setLabelsAngle(-90);
    if (labels.size() > 60) x->setLabelsVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
}

void SetValueAxis(QChart *chart, QAbstractSeries *series, double lo, double hi) {
    auto *y = new QValueAxis;
    // The range always includes zero, and an empty or inverted span gets one unit: all values 0
    // give 0 … 1 before nice numbers round it.
    y->setRange(qMin(0.0, lo), hi <= lo ? lo + 1 : hi);
    y->applyNiceNumbers();
    y->setLabelFormat(u"%.0f"_s);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}

QBarSeries *BarChart(QChart *chart, const QString &name, const QList<TBar> &bars, bool vertical) {
    auto *set = new QBarSet(name);
    set->setColor(QColor(64, 110, 200));
    set->setLabelColor(Qt::black);
    QStringList labels;
    // Both bounds start at 0, so the value axis always reaches zero.
    double lo = 0, hi = 0;
    for (const TBar &b : bars) {
        *set << b.Value;
        labels << b.Label;
        lo = qMin(lo, b.Value);
        hi = qMax(hi, b.Value);
    }
    auto *series = new QBarSeries;
    series->append(set);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(u"@value"_s);
    series->setLabelsPrecision(8);
    chart->addSeries(series);
    SetCategories(chart, series, labels, vertical);
    // The top gets 8 % extra room for the labels written above the bars, so a highest bar of 500
    // gives 540; with only negative values, hi stays 0.
    SetValueAxis(chart, series, lo, hi * 1.08);
    chart->legend()->setVisible(false);
    return series;
}

}  // namespace

// Rebuilds the selected phone's line chart: one line per DynamicsData series on a shared time
// axis, minutes series on a right-hand axis and the rest on the left, plus red markers for
// negative balances. Lines start empty; their full points are kept in m_dynamicsPoints and handed
// out by FitDynamicsPoints.
void TfrmHistoryPhone::BuildDynamicsChart() {
    Guarded(u"TfrmHistoryPhone.BuildDynamicsChart"_s, [&] {
        QChart *chart = Chart(pgDynamics);
        ClearChart(chart);
        // Cleared before building, so FitDynamicsPoints, whose size check needs every list, does
        // nothing until the new lists are stored.
        m_dynamicsPoints.clear();
        chart->setTitle(lblHeader->text());
        const TDynamicsData d = DynamicsData(m_table, PeriodDays());
        auto *x = new QDateTimeAxis;
        // Time of day is shown when the data holds every reading; otherwise only dates.
        x->setFormat(d.EveryRow ? u"dd.MM (hh:mm)"_s : u"dd.MM.yyyy"_s);
        x->setTickCount(7);
        x->setLabelsAngle(-45);
        auto *yLeft = new QValueAxis;
        auto *yRight = new QValueAxis;
        yLeft->setLabelFormat(u"%g"_s);
        yRight->setLabelFormat(u"%g"_s);
        yRight->setTitleText(u"Минуты"_s);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(yLeft, Qt::AlignLeft);
        chart->addAxis(yRight, Qt::AlignRight);
        static const QColor colors[dsSeriesCount] = {QColor(0, 0, 220), QColor(200, 120, 0), QColor(0, 140, 0),
                                                      QColor(110, 0, 160), QColor(0, 150, 150), QColor(120, 120, 120)};
        double xmin = 0, xmax = 0, lmin = 0, lmax = 0, rmin = 0, rmax = 0;
        bool any = false;
        // The first value sets both bounds, and later ones widen them.
        auto extend = [](double &lo, double &hi, double v, bool &first) {
            if (first) lo = hi = v;
            lo = qMin(lo, v);
            hi = qMax(hi, v);
            first = false;
        };
        bool fx = true, fl = true, fr = true;
        // Point markers are shown only when the balance series has at most 200 points.
        const bool few = d.Series[dsBalance].size() <= 200;
        for (int s = 0; s < dsSeriesCount; ++s) {
            auto *line = new QLineSeries;
            line->setName(DynamicsSeriesName(s));
            line->setColor(colors[s]);
            line->setPointsVisible(few);
            line->setPointLabelsFormat(u"@yPoint"_s);
            line->setPointLabelsClipping(true);
            line->setObjectName(u"series%1"_s.arg(s));
            chart->addSeries(line);
            line->attachAxis(x);
            const bool right = s == dsMinutes || s == dsMinAverage;
            line->attachAxis(right ? yRight : yLeft);
            // Only the balance line starts visible; the others are turned on from the legend.
            line->setVisible(s == dsBalance);
            for (const QPointF &p : d.Series[size_t(s)]) {
                extend(xmin, xmax, p.x(), fx);
                if (right) extend(rmin, rmax, p.y(), fr);
                else extend(lmin, lmax, p.y(), fl);
                any = true;
            }
        }
        // Negative balances in red.
        auto *negative = new QScatterSeries;
        negative->setName(u"Баланс < 0"_s);
        negative->setColor(Qt::red);
        negative->setBorderColor(Qt::red);
        negative->setMarkerSize(7);
        negative->setObjectName(u"negative"_s);
        QList<QPointF> neg;
        for (const QPointF &p : d.Series[dsBalance])
            if (p.y() < 0) neg << p;
        // The points go in once the axes have their ranges (FitDynamicsPoints, by ApplyLabels).
        m_dynamicsPoints.assign(d.Series.begin(), d.Series.end());
        // The negative points go last, at index dsSeriesCount, after one list per series;
        // FitDynamicsPoints picks lists by the same indices it parses from series names.
        m_dynamicsPoints.push_back(neg);
        chart->addSeries(negative);
        negative->attachAxis(x);
        negative->attachAxis(yLeft);
        // Without any point, the axis centres on now. A span under an hour is widened by 30
        // minutes on each side, so a single reading at 12:00 gives 11:30 … 12:30.
        if (!any) xmin = xmax = double(QDateTime::currentMSecsSinceEpoch());
        if (xmax - xmin < 3600000.0) {
            xmin -= 1800000.0;
            xmax += 1800000.0;
        }
        x->setRange(QDateTime::fromMSecsSinceEpoch(qint64(xmin)), QDateTime::fromMSecsSinceEpoch(qint64(xmax)));
        // Each value axis gets 5 % of its span on each side, at least 1: balances 100 … 300 give
        // 90 … 310 before nice numbers, and an axis with no points gets −1 … 1.
        auto pad = [](double lo, double hi) { const double m = qMax(1.0, (hi - lo) * 0.05); return std::pair{lo - m, hi + m}; };
        const auto [l0, l1] = pad(lmin, lmax);
        const auto [r0, r1] = pad(rmin, rmax);
        yLeft->setRange(l0, l1);
        yRight->setRange(r0, r1);
        yLeft->applyNiceNumbers();
        yRight->applyNiceNumbers();
        // Zooming and scrolling show another stretch of the lines: their points are fitted anew.
        connect(x, &QDateTimeAxis::rangeChanged, this, [this] { GuardEntry([&] { FitDynamicsPoints(); }); });
        // Both range connections are made after the ranges are set, so building fits no points;
        // ApplyLabels does that once at the end.
        connect(yLeft, &QValueAxis::rangeChanged, this, [this] { GuardEntry([&] { FitDynamicsPoints(); }); });
        chart->legend()->setVisible(true);
        // A click on a legend entry shows or hides its series.
        // The minutes axis only while a minutes series is shown.
        auto rightAxisFollows = [chart, yRight] {
            // Finds the minutes series by object name and shows the right axis only while one of
            // them is visible.
            bool shown = false;
            for (QAbstractSeries *s : chart->series())
                if ((s->objectName() == u"series%1"_s.arg(int(dsMinutes)) ||
                     s->objectName() == u"series%1"_s.arg(int(dsMinAverage))) &&
                    s->isVisible())
                    shown = true;
            yRight->setVisible(shown);
        };
        rightAxisFollows();
        for (QLegendMarker *m : chart->legend()->markers()) {
            // The negative markers have no legend entry.
            if (m->series() == negative) {
                m->setVisible(false);
                continue;
            }
            m->setVisible(true);
            auto fade = [m] {
                QColor c = m->labelBrush().color();
                c.setAlphaF(m->series()->isVisible() ? 1.0 : 0.4);
                m->setLabelBrush(c);
            };
            fade();
            // A click toggles the series, keeps its marker visible so it can be clicked back on,
            // dims the label to 40 % while the series is hidden, and updates the right axis.
            connect(m, &QLegendMarker::clicked, this, [m, fade, rightAxisFollows] {
                m->series()->setVisible(!m->series()->isVisible());
                m->setVisible(true);
                fade();
                rightAxisFollows();
            });
        }
        ApplyLabels(pgDynamics);
    });
}

// Replaces each dynamics series' points with a thinned set for the current axis ranges and plot
// size, so a long history is not drawn point by point. It works only after BuildDynamicsChart has
// stored the full lists, and m_fittingPoints blocks re-entry from range changes that the
// replacement may cause.
void TfrmHistoryPhone::FitDynamicsPoints() {
    QChart *chart = Chart(pgDynamics);
    if (!chart || m_fittingPoints || m_dynamicsPoints.size() != size_t(dsSeriesCount) + 1) return;
    const QList<QAbstractAxis *> xs = chart->axes(Qt::Horizontal);
    auto *x = xs.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis *>(xs.first());
    QValueAxis *y = nullptr;
    for (QAbstractAxis *a : chart->axes(Qt::Vertical))
        if (a->alignment() == Qt::AlignLeft) y = qobject_cast<QValueAxis *>(a);
    if (!x || !y) return;
    m_fittingPoints = true;
    // Clears the re-entry flag on every way out of the function.
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_fittingPoints};
    // The plot's device pixels: columns from its left edge, rows from its bottom edge. A chart
    // not laid out yet is taken as large as its view: more points than it will need.
    QRectF area = chart->plotArea();
    if (area.width() < 1 || area.height() < 1) area = QRectF(QPointF(0, 0), QSizeF(m_views[pgDynamics]->size()));
    const qreal ratio = m_views[pgDynamics]->devicePixelRatioF();
    const double x0 = double(x->min().toMSecsSinceEpoch()), x1 = double(x->max().toMSecsSinceEpoch());
    const double left = area.left() * ratio, width = area.width() * ratio;
    const double bottom = area.bottom() * ratio, height = area.height() * ratio;
    // Every point while the values are written at the points, or without a plot to fit them to.
    const bool whole = m_labels[pgDynamics] || width < 1 || height < 1 || !(x1 > x0) || !(y->max() > y->min());
    // One step is the time one device pixel covers: 7 days (604 800 000 ms) over 700 px gives 864
    // 000 ms, or 14.4 minutes, per column.
    const double step = whole ? 0 : (x1 - x0) / width;
    // The grid starts at the pixel boundary left of the plot edge, so a fractional left edge adds
    // one column.
    const double origin = x0 - (left - std::floor(left)) * step;
    const int columns = whole ? 0 : int(std::ceil(width + (left - std::floor(left))));
    const double yStep = whole ? 0 : (y->max() - y->min()) / height;
    // Rows count up from the pixel boundary below the plot's bottom edge, in the same way.
    const double yOrigin = y->min() - (std::ceil(bottom) - bottom) * yStep;
    const int rows = whole ? 0 : int(std::ceil(height + (std::ceil(bottom) - bottom)));
    for (QAbstractSeries *series : chart->series()) {
        auto *xy = qobject_cast<QXYSeries *>(series);
        if (!xy) continue;
        // Series are told apart by object name: "negative" for the markers, and "series<n>" for
        // line n, where mid(6) skips the six letters of "series"; any other series is left alone.
        const bool markers = xy->objectName() == u"negative"_s;
        int s = dsSeriesCount;
        if (!markers) {
            bool ok = false;
            s = xy->objectName().mid(6).toInt(&ok);
            if (!xy->objectName().startsWith(u"series"_s) || !ok || s < 0 || s >= dsSeriesCount) continue;
        }
        const QList<QPointF> &all = m_dynamicsPoints[size_t(s)];
        // Markers are thinned over the whole pixel grid, while lines are thinned over its columns
        // only.
        const QList<QPointF> points = whole     ? all
                                      : markers ? MarkerPointsForPixels(all, origin, step, columns, yOrigin, yStep, rows)
                                                : LinePointsForColumns(all, origin, step, columns);
        // A line drawn whole already stays as it is.
        if (points.size() == all.size() && xy->count() == all.size()) continue;
        xy->replace(points);
    }
}

// Bars of the selected phone's daily spending, in balance or minutes as the toolbar buttons
// choose; labels stay horizontal unless there are more than 12 bars.
void TfrmHistoryPhone::BuildPerDayChart() {
    Guarded(u"TfrmHistoryPhone.BuildPerDayChart"_s, [&] {
        QChart *chart = Chart(pgPerDay);
        ClearChart(chart);
        const bool minutes = rbDaysMinutes->isChecked();
        chart->setTitle(lblHeader->text() + (minutes ? u" — расход минут по дням"_s : u" — расход по дням"_s));
        BarChart(chart, minutes ? u"Минуты"_s : u"Баланс"_s, PerDayBars(m_table, minutes), false);
        ApplyLabels(pgPerDay);
    });
}

void TfrmHistoryPhone::BuildCurrentChart() {
    Guarded(u"TfrmHistoryPhone.BuildCurrentChart"_s, [&] {
        QChart *chart = Chart(pgCurrent);
        ClearChart(chart);
        // Labels turn vertical from 6 phones on.
        const QList<TBar> bars = CurrentBalanceBars();
        BarChart(chart, u"Баланс"_s, bars, bars.size() >= 6);
        ApplyLabels(pgCurrent);
    });
}

// Compares spending over the period across all monitored phones, as bars or as a pie, and shows
// the hovered phone's amount below the chart.
void TfrmHistoryPhone::BuildPeriodChart() {
    Guarded(u"TfrmHistoryPhone.BuildPeriodChart"_s, [&] {
        QChart *chart = Chart(pgPeriod);
        ClearChart(chart);
        const QList<int> lines = MonitoredSlots();
        std::optional<int> days;
        // A day limit applies only in last-days mode, 30 when unparsable; other modes pass no
        // limit.
        if (rbShowLastDays->isChecked()) days = NumberOr(edLastDays->text(), 30);
        // A clean-up may have released the query, so it is recreated on demand.
        if (!m_query) m_query = std::make_unique<THistoryQuery>();
        const QList<TBar> bars = PeriodSpendingBars(m_query->Balances(days, MonitoredLogins(lines)), lines);
        auto show = [this](const TBar &b) {
            lblPeriodValue->setText(b.Label + u": "_s + ValueText(b.Value));
        };
        if (m_periodPie) {
            auto *pie = new QPieSeries;
            for (const TBar &b : bars) {
                // A pie cannot show zero or negative spending, so those phones are left out of it.
                if (b.Value <= 0) continue;
                QPieSlice *s = pie->append(b.Label, b.Value);
                connect(s, &QPieSlice::hovered, this, [show, b](bool on) {
                    if (on) show(b);
                });
            }
            chart->addSeries(pie);
            chart->legend()->setVisible(true);
            chart->legend()->setAlignment(Qt::AlignRight);
        } else {
            chart->legend()->setAlignment(Qt::AlignBottom);
            QBarSeries *series = BarChart(chart, u"Израсходовано"_s, bars, bars.size() >= 6 && bars.size() <= 25);
            connect(series, &QBarSeries::hovered, this, [show, bars](bool on, int index, QBarSet *) {
                // The hover index is checked against the bar list before use.
                if (on && index >= 0 && index < bars.size()) show(bars[index]);
            });
        }
        ApplyLabels(pgPeriod);
    });
}

void TfrmHistoryPhone::SetPeriodAsPie(bool pie) {
    // Setting the action re-enters through its toggled signal with the same value; that call finds
    // the action already in step and stops there.
    m_periodPie = pie;
    if (QAction *a = findChild<QAction *>(u"actPie"_s); a && a->isChecked() != pie) a->setChecked(pie);
    m_dirty[pgPeriod] = true;
    // Rebuilt now only when the period page is on screen; otherwise on its next visit.
    if (m_pages->currentIndex() == pgPeriod) ReloadPage(pgPeriod);
}

void TfrmHistoryPhone::ApplyLabels(int page) {
    QChart *chart = Chart(page);
    if (!chart) return;
    // Values written at the points need every point.
    if (page == pgDynamics) FitDynamicsPoints();
    const bool on = m_labels[page];
    for (QAbstractSeries *s : chart->series()) {
        // Value labels go on lines, bars and pie slices, never on the negative markers.
        if (auto *line = qobject_cast<QLineSeries *>(s); line && !qobject_cast<QScatterSeries *>(s))
            line->setPointLabelsVisible(on);
        else if (auto *bars = qobject_cast<QBarSeries *>(s))
            bars->setLabelsVisible(on);
        else if (auto *pie = qobject_cast<QPieSeries *>(s))
            pie->setLabelsVisible(on);
    }
}

// --- row deletion, clean-up, export -----------------------------------------------------------------

void TfrmHistoryPhone::ShowGridMenu(const QPoint &pos) {
    // Only a click on a row offers the menu.
    const QModelIndex idx = sgHistory->indexAt(pos);
    if (!idx.isValid()) return;
    QMenu menu(this);
    QAction *del = menu.addAction(u"Удалить запись"_s);
    del->setObjectName(u"ppmDeleteRow"_s);
    if (menu.exec(sgHistory->viewport()->mapToGlobal(pos)) == del) DeleteRow(idx.row());
}

void TfrmHistoryPhone::DeleteRow(int row) {
    Guarded(u"TfrmHistoryPhone.DeleteRecord"_s, [&] {
        if (row < 0 || row >= m_table.RowCount()) return;
        // The top visible row is remembered, so that after refilling the view scrolls back to it,
        // if the table still has that many rows.
        const int top = sgHistory->rowAt(0);
        // The record is deleted by its NN value, and the table is then reloaded with the current
        // settings.
        m_query->DeleteRow(m_table.NN(row));
        ShowHistoryForPhone(m_slot);
        if (top >= 0 && top < m_table.RowCount()) sgHistory->scrollTo(m_model->index(top, 0), QAbstractItemView::PositionAtTop);
        MarkChartsDirty();
    });
}

// Deletes all history, or everything older than the given number of days, after confirmation; it
// then compacts the database and reports the bytes freed. Errors are shown in a message instead of
// being passed on.
void TfrmHistoryPhone::CleanDatabase() {
    GuardEntry([&] {
        try {
            if (rbDeleteAll->isChecked()) {
                if (!AskYesNo(this, u"Будут удалены ВСЕ данные из истории баланса. Продолжить?"_s, TMessageKind::Warning))
                    return;
                m_query->DeleteAll();
            } else {
                // Empty, non-numeric, zero or negative day counts are refused.
                const int days = NumberOr(edKeepDays->text(), 0);
                if (days <= 0) {
                    ShowMessage(this, u"Неверное значение \"дней\"!"_s, TMessageKind::Warning);
                    edKeepDays->setFocus();
                    return;
                }
                if (!AskYesNo(this,
                              u"В истории баланса будут оставлены данные только за последние "_s +
                                  QString::number(days) + u" дней. Продолжить?"_s,
                              TMessageKind::Warning))
                    return;
                m_query->DeleteOlderThan(days);
            }
            const QString connection = cHistoryConnectionString2();
            const qint64 before = HistorySizeBytes(connection);
            // The query object is destroyed before compaction and created anew after it.
            m_query.reset();
            CompactHistory(connection);
            m_query = std::make_unique<THistoryQuery>();
            const qint64 after = HistorySizeBytes(connection);
            // Every page is stale, since rows may have gone for every phone.
            for (bool &d : m_dirty) d = true;
            Log(QStringLiteral("База данных истории очищена: было %1 байт, стало %2").arg(before).arg(after));
            // The freed amount is clamped at 0 for a file that did not shrink.
            ShowMessage(this, u"База данных очищена. Освобождено "_s +
                                  GroupThousands(QString::number(qMax<qint64>(0, before - after))) + u" байт"_s);
        } catch (...) {
            // A failure during compaction can leave no query object, so one is recreated.
            if (!m_query) m_query = std::make_unique<THistoryQuery>();
            ShowMessage(this, u"При очистке базы произошла ошибка: "_s + ExceptionMessage(std::current_exception()),
                        TMessageKind::Error);
        }
    });
}

// Exports the shown table to .xlsx or to CP1251 text, proposing the selected phone's name as the
// file name in the export folder.
void TfrmHistoryPhone::ExportTable() {
    Guarded(u"TfrmHistory.ConvertHistoryToExcel"_s, [&] {
        bnExport->setEnabled(false);
        // Re-enables the button on every exit, including an exception or a cancelled dialog.
        struct Enable {
            QPushButton *b;
            ~Enable() { b->setEnabled(true); }
        } enable{bnExport};
        QString proposed;
        if (QRadioButton *rb = PhoneButton(m_slot)) proposed = rb->text();
        // Characters a file name cannot hold are replaced, and an empty result becomes "История".
        proposed = ReplaceBadFileChars(proposed.trimmed());
        if (proposed.isEmpty()) proposed = u"История"_s;
        bool text = false;
        const QString file = Guarded(u"TfrmHistory.ChooseExcelFile"_s, [&] {
            return ChooseExportFile(this, QFileInfo(QDir(ExportFolder()), proposed + u".xlsx"_s).filePath(),
                                    u"Книга Excel (*.xlsx);;Текст (*.txt)"_s, &text);
        });
        if (file.isEmpty()) return;
        if (text) {
            QString error;
            // Text export joins the table's lines with CRLF, adds a final CRLF and writes in
            // CP1251; a failure becomes a VlError with the reason.
            if (!WriteCp1251FileAtomic(file, HistoryTableText(m_table).join(u"\r\n"_s) + u"\r\n"_s, &error))
                throw VlError(u"Файл \""_s + file + u"\" не может быть записан: "_s + error);
        } else {
            // The sheet writer replaces the file whole or leaves it as it was.
            HistorySheet(m_table).Save(file, u"История"_s);
        }
        Log(u"Экспорт истории: "_s + file);
        if (AskYesNo(this, u"История успешно сохранена. Открыть файл?"_s)) OpenWithDesktop(file);
    });
}

// --- opening and closing ---------------------------------------------------------------------------

void TfrmHistoryPhone::ShowForPhone(TIniFile &ini, int slot, QWidget *parent) {
    // Opens the window modally for one phone, showing its table with the saved period; if a window
    // is already open, this does nothing.
    Guarded(u"TfrmPhonesInfo.ShowHistory"_s, [&] {
        if (g_window) return;
        auto *w = new TfrmHistoryPhone(ini, parent);
        g_window = w;
        // Deletes the window when this function ends, after exec returns or on an exception.
        struct Free {
            TfrmHistoryPhone *w;
            ~Free() { delete w; }
        } free{w};
        const QString period = ini.ReadString(kForm, u"Period"_s, u"ShowLastRequest"_s);
        const bool perDay = ini.ReadBool(kForm, u"ShowOnlyLastPerDay"_s, false);
        // Switching to the table with signals blocked avoids a load through ShowPage; FillInfo
        // then loads directly with the period read from the ini file, using the same keys as
        // LoadSettings.
        w->m_pages->blockSignals(true);
        w->m_pages->setCurrentIndex(pgTable);
        w->m_pages->blockSignals(false);
        if (period.compare(u"ShowAll"_s, Qt::CaseInsensitive) == 0)
            w->FillInfo(slot, THistoryPeriod::All, perDay, 0);
        else if (period.compare(u"ShowLastDays"_s, Qt::CaseInsensitive) == 0)
            w->FillInfo(slot, THistoryPeriod::LastDays, perDay, NumberOr(ini.ReadString(kForm, u"edLastDays"_s, u"2"_s), 2));
        else
            w->FillInfo(slot, THistoryPeriod::LastRequests, perDay, qMax(1, ini.ReadInteger(kForm, u"edLastRequest"_s, 50)));
        w->exec();
    });
}

void TfrmHistoryPhone::ShowFromTray(TIniFile &ini, QWidget *parent) {
    // Brings an open window to the front; otherwise opens a new one modally on the settings page,
    // which loads no history until a phone or a page is chosen.
    Guarded(u"TfrmMain.ShowHistory"_s, [&] {
        if (g_window) {
            g_window->raise();
            g_window->activateWindow();
            return;
        }
        auto *w = new TfrmHistoryPhone(ini, parent);
        g_window = w;
        struct Free {
            TfrmHistoryPhone *w;
            ~Free() { delete w; }
        } free{w};
        w->m_pages->setCurrentIndex(pgSettings);
        w->exec();
    });
}

void TfrmHistoryPhone::closeEvent(QCloseEvent *event) {
    GuardEntry([&] {
        // The query is released on close, and then the settings and geometry are saved.
        m_query.reset();
        SaveSettings();
    });
    QDialog::closeEvent(event);
}

bool TfrmHistoryPhone::eventFilter(QObject *watched, QEvent *event) {
    // A double-click on a phone button selects that phone, forces its table to reload and switches
    // to the table page; the event is consumed.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto *rb = qobject_cast<QRadioButton *>(watched); rb && m_phoneButtons.contains(rb)) {
            GuardEntry([&] {
                const int slot = rb->property("slot").toInt();
                SelectPhone(slot);
                m_dirty[pgTable] = true;
                ShowPage(pgTable);
                if (m_pages->currentIndex() == pgTable) ReloadPage(pgTable);
            });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmHistoryPhone::keyPressEvent(QKeyEvent *event) {
    // Escape closes through close(), so closeEvent stores the settings.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
