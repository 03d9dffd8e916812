/*
 * Shows every phone line as a table: TPhonesModel holds the rows and columns, TPhonesSortProxy
 * orders them for the view, and the delegate and header paint cells and captions. The layout
 * (geometry, column widths, sort column) is restored from "PhonesInfo Form" each time the window
 * is shown. It is written back when the window hides, when the application stops being active, and
 * 200 ms after the last move or resize. Mouse input arrives through eventFilter on the header and
 * table viewports: header clicks sort, a right click builds a per-phone context menu, a double
 * click opens the history, and a left drag moves a frameless window. Menu items call the functions
 * in m_hooks, and an unset hook leaves its item disabled; Ctrl+F opens the find dialog.
 */
#include "PhonesInfo.h"
#include "Columns.h"
#include "Errors.h"
#include "Globals.h"
#include "IniFile.h"
#include "PhoneDescription.h"
#include "PhoneRecords.h"
#include "PhonesInfoFind.h"
#include "PhonesInfoFindSearch.h"
#include "SetupModel.h"
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kForm = u"PhonesInfo Form"_s;

// At 96 logical DPI the scale is 1.0 and at 144 it is 1.5; below 96 it stays 1.0, so scaled sizes
// never fall under their base pixel values.
double DpiScale(const QWidget *w) { return qMax(1.0, w->logicalDpiX() / 96.0); }

// Draws the cells: the model's colours and alignment with 3 pixels of padding, the request
// state mark in the NN column and the red frame of the found cell.
class TPhonesGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Painting order: background, a translucent selection tint, text, the status dot, and the
        // found-cell frame on top. save/restore keeps the pen, brush, font and hints from leaking
        // into the next cell.
        p->save();
        const QRect r = option.rect;
        const QVariant back = index.data(Qt::BackgroundRole);
        // A cell without a background colour from the model gets the palette's base colour.
        p->fillRect(r, back.canConvert<QColor>() ? back.value<QColor>() : option.palette.base().color());
        if (option.state & QStyle::State_Selected) {
            QColor sel = option.palette.highlight().color();
            // The highlight has alpha 60 of 255, so the model's own background still shows through
            // a selected row.
            sel.setAlpha(60);
            p->fillRect(r, sel);
        }
        const QVariant font = index.data(Qt::FontRole);
        if (font.canConvert<QFont>()) p->setFont(font.value<QFont>());
        const QVariant fg = index.data(Qt::ForegroundRole);
        p->setPen(fg.canConvert<QColor>() ? fg.value<QColor>() : QColor(Qt::black));
        const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
        const bool nn = index.column() == 0;
        QRect textRect = r.adjusted(3, 0, -3, 0);
        // In the NN column the text stops 11 pixels short of the right edge, leaving room for the
        // 6-pixel status dot.
        if (nn) textRect.setRight(r.right() - 11);
        // Text wider than the rect is cut with an ellipsis, never wrapped.
        const QString text = p->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        p->drawText(textRect, int(align | Qt::AlignVCenter), text);
        if (nn && r.width() > 0) {
            const int status = index.data(TPhonesModel::StatusRole).toInt();
            // Status 0 draws no dot. StatusRunning draws green and any other non-zero status red,
            // each outlined with darker(130) of its fill.
            if (status != 0) {
                const QColor c = status == StatusRunning ? QColor(0, 160, 0) : QColor(220, 0, 0);
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(c.darker(130));
                p->setBrush(c);
                const int d = 6;
                // With r.right() at 39, the dot covers x 31..36, vertically centred in the row.
                p->drawEllipse(QRect(r.right() - 8, r.center().y() - d / 2, d, d));
            }
        }
        if (index.data(TPhonesModel::FoundRole).toBool()) {
            p->setRenderHint(QPainter::Antialiasing, false);
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(Qt::red, 1));
            // The frame is drawn one pixel in from the right and bottom so the whole outline lies
            // inside the cell's rect.
            p->drawRect(r.adjusted(0, 0, -1, -1));
        }
        p->restore();
    }
};

// Header cells: the model's colours with a black line along the top edge.
class TPhonesHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override {
        // The base class paints the section with the model's colours first; the black line is
        // drawn over its top edge.
        QHeaderView::paintSection(p, rect, logicalIndex);
        p->save();
        p->setPen(Qt::black);
        p->drawLine(rect.topLeft(), rect.topRight());
        p->restore();
    }
};

}  // namespace

QString TfrmPhonesInfo::Caption() { return u" Информация о балансе телефонов"_s; }

TfrmPhonesInfo::TfrmPhonesInfo(TIniFile &ini, QWidget *parent) : QWidget(parent, Qt::Window), m_ini(ini) {
    Guarded(u"TfrmPhonesInfo.FormCreate"_s, [&] {
        setObjectName(u"frmPhonesInfo"_s);
        setWindowTitle(Caption());
        resize(760, 420);
        m_model = new TPhonesModel(this);
        m_proxy = new TPhonesSortProxy(this);
        m_proxy->setSourceModel(m_model);
        // With dynamic sorting the proxy keeps its order current when the model's data changes.
        m_proxy->setDynamicSortFilter(true);

        strgrPhonesInfo = new QTableView(this);
        strgrPhonesInfo->setObjectName(u"strgrPhonesInfo"_s);
        auto *header = new TPhonesHeader(Qt::Horizontal, strgrPhonesInfo);
        strgrPhonesInfo->setHorizontalHeader(header);
        strgrPhonesInfo->setModel(m_proxy);
        strgrPhonesInfo->setItemDelegate(new TPhonesGridDelegate(strgrPhonesInfo));
        strgrPhonesInfo->setFrameShape(QFrame::NoFrame);
        strgrPhonesInfo->setShowGrid(true);
        strgrPhonesInfo->setGridStyle(Qt::SolidLine);
        strgrPhonesInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
        strgrPhonesInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
        strgrPhonesInfo->setSelectionMode(QAbstractItemView::SingleSelection);
        strgrPhonesInfo->setWordWrap(false);
        strgrPhonesInfo->verticalHeader()->hide();
        strgrPhonesInfo->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        const double scale = DpiScale(this);
        // Row height is the larger of 17 scaled pixels and the font height plus 4; at scale 1.5
        // with a 15-pixel font that is max(25, 19) = 25.
        const int rowHeight = qMax(int(17 * scale), fontMetrics().height() + 4);
        strgrPhonesInfo->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        strgrPhonesInfo->verticalHeader()->setDefaultSectionSize(rowHeight);
        header->setDefaultSectionSize(int(64 * scale));
        header->setMinimumSectionSize(0);
        // Sections are made non-clickable so that QHeaderView sorts nothing itself; eventFilter on
        // the header viewport decides when a click sorts and calls HeaderClicked.
        header->setSectionsClickable(false);
        header->setSortIndicatorShown(true);
        // Index -1 shows no indicator until a sort is applied.
        header->setSortIndicator(-1, Qt::AscendingOrder);
        header->setHighlightSections(false);
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setStretchLastSection(false);
        header->viewport()->installEventFilter(this);
        // Mouse tracking delivers MouseMove with no button held, which the filter needs to switch
        // the pointing-hand cursor.
        header->viewport()->setMouseTracking(true);
        strgrPhonesInfo->viewport()->installEventFilter(this);

        pnlSumm = new QLabel(this);
        pnlSumm->setObjectName(u"pnlSumm"_s);
        pnlSumm->setAutoFillBackground(true);
        pnlSumm->setContentsMargins(6, 3, 6, 3);
        // The totals bar starts hidden; UpdateTotals sets its visibility from cbSummarBalance on
        // every totals change.
        pnlSumm->setVisible(false);

        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        lay->addWidget(strgrPhonesInfo, 1);
        lay->addWidget(pnlSumm);

        // After each column rebuild the sort state is resized to the new column count and every
        // direction reset. Widths and the saved sort follow in that order, since ApplySavedSort
        // sets directions on the fresh state.
        connect(m_model, &TPhonesModel::ColumnsRebuilt, this, [this] {
            GuardEntry([&] {
                m_sort.Set_ColCount(int(m_model->Columns().size()));
                m_sort.SetSortDirectionForAllColumns(1);
                ApplyColumnWidths();
                ApplySavedSort();
            });
        });
        connect(m_model, &TPhonesModel::TotalsChanged, this, [this] { GuardEntry([&] { UpdateTotals(); }); });

        // Moves and resizes restart this single-shot timer, so a drag produces one save 200 ms
        // after the last event instead of one per event.
        m_saveTimer.setSingleShot(true);
        m_saveTimer.setInterval(200);
        connect(&m_saveTimer, &QTimer::timeout, this, [this] { GuardEntry([&] { SaveVisibleIniParameters(); }); });
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            GuardEntry([&] {
                // Leaving the active state while the window is visible saves the layout at once,
                // bypassing the timer.
                if (s != Qt::ApplicationActive && isVisible()) SaveVisibleIniParameters();
            });
        });
        // The menu's "only highlighted" check starts from the stored setting;
        // ToggleShowOnlySelected and SelectParamSet keep it in step later.
        m_showOnlySelectedChecked = Setup().Checked(TSetting::cbShowOnlySelectedPhones);
        auto *findKey = new QShortcut(QKeySequence(u"Ctrl+F"_s), this);
        // WindowShortcut lets Ctrl+F work while focus is in any child of this window.
        findKey->setContext(Qt::WindowShortcut);
        connect(findKey, &QShortcut::activated, this, [this] { GuardEntry([&] { ShowFindDialog(); }); });
    });
}

TfrmPhonesInfo::~TfrmPhonesInfo() = default;

void TfrmPhonesInfo::CreateGreed() {
    Guarded(u"TfrmPhonesInfo.CreateGreed"_s, [&] {
        // The rows are about to be rebuilt, so the next search starts from scratch.
        m_lastFoundRow = -1;
        m_model->CreateGreed();
    });
}

void TfrmPhonesInfo::FormShow() {
    Guarded(u"TfrmPhonesInfo.FormShow"_s, [&] {
        // Found state is cleared first, then the frame is fixed, the layout restored, data filled
        // and columns set up, and only then is the window shown.
        m_lastFoundRow = -1;
        m_model->SetFoundCell(-1, -1);
        const bool caption = Setup().Checked(TSetting::cbShowPhoneFormCaption);
        // The flag is touched only when it disagrees with the setting; e.g. caption on with
        // FramelessWindowHint set clears the flag. Changing window flags hides a visible widget,
        // and show() follows below.
        if (caption == bool(windowFlags() & Qt::FramelessWindowHint)) setWindowFlag(Qt::FramelessWindowHint, !caption);
        LoadVisibleIniParameters();
        m_model->FillGrid();
        m_model->SetupColumns();
        show();
        raise();
        activateWindow();
    });
}

void TfrmPhonesInfo::ToggleShowHide() {
    GuardEntry([&] {
        if (isVisible()) hide();
        else FormShow();
    });
}

void TfrmPhonesInfo::RefreshAll() {
    // Refills data and columns without resetting the found cell or reloading the layout.
    Guarded(u"TfrmPhonesInfo.FormShow"_s, [&] {
        m_model->FillGrid();
        m_model->SetupColumns();
    });
}

void TfrmPhonesInfo::RefreshRow(int slot) {
    Guarded(u"TfrmPhonesInfo.FillGrid"_s, [&] { m_model->FillRow(slot); });
}

void TfrmPhonesInfo::ApplyMenuStates(const TMenuStates &states) { m_menuStates = states; }

void TfrmPhonesInfo::SetShowOnlySelectedChecked(bool on) { m_showOnlySelectedChecked = on; }

void TfrmPhonesInfo::SetHistoryAvailable(bool on) { m_historyAvailable = on; }

// --- layout ----------------------------------------------------------------------------------

void TfrmPhonesInfo::LoadVisibleIniParameters() {
    Guarded(u"TfrmPhonesInfo.LoadVisibleIniParameters"_s, [&] {
        // m_loading blocks SaveVisibleIniParameters and the move/resize timer while the saved
        // geometry is applied, so a half-restored layout is not written back.
        m_loading = true;
        const int left = m_ini.ReadInteger(kForm, u"Left"_s, NotSet), top = m_ini.ReadInteger(kForm, u"Top"_s, NotSet);
        const int w = m_ini.ReadInteger(kForm, u"Width"_s, NotSet), h = m_ini.ReadInteger(kForm, u"Height"_s, NotSet);
        // A maximized window skips the saved size and position entirely.
        if (m_ini.ReadBool(kForm, u"Maximized"_s, false)) {
            setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            // Each pair applies only when both values were read; a missing width keeps the current
            // size, 760×420 on first show.
            if (w > 0 && h > 0 && w != NotSet && h != NotSet) resize(w, h);
            if (left != NotSet && top != NotSet) move(left, top);
            // The desktop is the screen that holds the window (most of it), not the primary
            // one: on a second monitor the window keeps its place and size.
            QScreen *screen = nullptr;
            int best = 0;
            const QRect frame(pos(), size());
            // Picks the screen with the largest overlap: a window 700 pixels on screen A and 60 on
            // screen B belongs to A.
            for (QScreen *candidate : QGuiApplication::screens()) {
                const QRect common = candidate->geometry().intersected(frame);
                const int area = common.isEmpty() ? 0 : common.width() * common.height();
                if (area > best) {
                    best = area;
                    screen = candidate;
                }
            }
            // With no overlap at all, the screen at the frame's centre, then the primary screen,
            // is used.
            if (!screen) screen = QGuiApplication::screenAt(frame.center());
            if (!screen) screen = QGuiApplication::primaryScreen();
            if (screen) {
                const QRect desk = screen->availableGeometry();
                // A window larger than the screen's available area is shrunk in each dimension
                // separately.
                if (width() > desk.width() || height() > desk.height())
                    resize(qMin(width(), desk.width()), qMin(height(), desk.height()));
                const QRect on = QRect(pos(), size()).intersected(desk);
                // If less than 50 pixels of width or height remain visible, the window is centred
                // on the screen; e.g. a 760-wide window at x = 1900 on a desk from 0 to 1920 shows
                // only 20 pixels and is centred.
                if (on.width() < 50 || on.height() < 50) move(desk.center() - QPoint(width() / 2, height() / 2));
            }
        }
        m_loading = false;
        // Column widths are applied after m_loading is cleared, using the freshly restored window.
        ApplyColumnWidths();
    });
}

void TfrmPhonesInfo::SaveColumnWidths() {
    Guarded(u"TfrmPhonesInfo.SaveColumnWidths"_s, [&] {
        const QStringList &cols = m_model->Columns();
        // Column 0 (NN) is skipped: its width is always computed in ApplyColumnWidths.
        for (int c = 1; c < cols.size(); ++c)
            m_ini.WriteInteger(kForm, ColumnWidthKey(cols[c]), strgrPhonesInfo->columnWidth(c));
    });
}

void TfrmPhonesInfo::SaveSort() {
    const int col = m_sort.SortColumn();
    const QStringList &cols = m_model->Columns();
    // The column is stored by its id rather than its index. Nothing is written when no column is
    // sorted or the index is out of range.
    if (col < 0 || col >= cols.size()) return;
    m_ini.WriteString(kForm, u"SortColumn"_s, cols[col]);
    m_ini.WriteBool(kForm, u"SortDescending"_s, m_sort.SortDirection(col) == 1);
}

void TfrmPhonesInfo::SaveVisibleIniParameters() {
    // m_saving stops re-entry while a save is under way, and m_loading stops saves during a
    // restore.
    if (m_saving || m_loading) return;
    m_saving = true;
    try {
        const bool maximized = isMaximized();
        // A maximized window keeps the last normal geometry in the file, so un-maximizing on the
        // next start restores it.
        if (!maximized) {
            m_ini.WriteInteger(kForm, u"Width"_s, width());
            m_ini.WriteInteger(kForm, u"Height"_s, height());
            m_ini.WriteInteger(kForm, u"Left"_s, x());
            m_ini.WriteInteger(kForm, u"Top"_s, y());
        }
        SaveColumnWidths();
        SaveSort();
        // Writing the file to disk may fail (read-only folder, …); the layout stays in memory.
        try {
            // A WriteSettingsFile hook takes over writing; without it the file is updated only
            // when the settings have a file name.
            if (m_hooks.WriteSettingsFile) m_hooks.WriteSettingsFile();
            else if (!m_ini.FileName().isEmpty()) m_ini.UpdateFile();
        } catch (...) {
        }
    } catch (...) {
        // m_saving is cleared before rethrowing so later saves are not blocked.
        m_saving = false;
        RethrowWithPrefix(u"TfrmPhonesInfo.SaveVisibleIniParameters"_s);
    }
    m_saving = false;
}

void TfrmPhonesInfo::ApplyColumnWidths() {
    const QStringList &cols = m_model->Columns();
    if (cols.isEmpty()) return;
    const double scale = DpiScale(this);
    // NN: a fixed narrow column when its switch is on, else out of sight.
    const bool nnOn = ColumnState(u"NN"_s) != ColumnHidden;
    strgrPhonesInfo->setColumnHidden(0, !nnOn);
    if (nnOn)
        strgrPhonesInfo->setColumnWidth(0, qMax(int(25 * scale), fontMetrics().horizontalAdvance(u"0000"_s) + 15));
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics hm(bold);
    for (int c = 1; c < cols.size(); ++c) {
        const int saved = m_ini.ReadInteger(kForm, ColumnWidthKey(cols[c]), NotSet);
        // A positive saved width always wins over the computed one.
        if (saved > 0 && saved != NotSet) {
            strgrPhonesInfo->setColumnWidth(c, saved);
            continue;
        }
        // No saved width: wide enough for the caption and the texts shown.
        const QString caption = m_model->headerData(c, Qt::Horizontal).toString();
        // The base is at least 64 scaled pixels and at least the bold caption plus 20.
        int w = qMax(int(64 * scale), hm.horizontalAdvance(caption) + 20);
        const QFontMetrics fm(font());
        int content = 0;
        // Every source-model row is measured, including rows the proxy has sorted out of view;
        // bold cells use the bold metrics.
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const TCellStyle *st = m_model->CellStyle(r, c);
            content = qMax(content, (st && st->Bold ? hm : fm).horizontalAdvance(m_model->CellText(r, c)));
        }
        // Content widens the column up to 260 scaled pixels: at scale 1 a 300-pixel text gives
        // min(312, 260) = 260, so only a caption can push it wider.
        w = qMax(w, qMin(content + 12, int(260 * scale)));
        strgrPhonesInfo->setColumnWidth(c, w);
    }
}

void TfrmPhonesInfo::ApplySavedSort() {
    const QString id = m_ini.ReadString(kForm, u"SortColumn"_s, QString());
    const int col = id.isEmpty() ? -1 : m_model->ColumnOf(id);
    // An empty or unknown stored id clears sorting: sort(-1) restores the source order and the
    // indicator is removed.
    if (col < 0) {
        m_proxy->sort(-1);
        strgrPhonesInfo->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    const bool desc = m_ini.ReadBool(kForm, u"SortDescending"_s, false);
    // The next click on this column turns the order round.
    m_sort.SetSortDirectionForAllColumns(1);
    m_sort.SetSortDirection(col, desc ? 0 : 1);
    m_sort.HeaderClicked(col);
    const Qt::SortOrder order = desc ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The proxy and indicator get the stored order directly; m_sort only prepares the next click.
    m_proxy->sort(col, order);
    strgrPhonesInfo->horizontalHeader()->setSortIndicator(col, order);
}

void TfrmPhonesInfo::Set_ColumnWidth(const QString &columnId, int width) {
    const int c = m_model->ColumnOf(columnId);
    // An unknown id does nothing here, and Get_ColumnWidth below returns -1 for it.
    if (c >= 0) strgrPhonesInfo->setColumnWidth(c, width);
}

int TfrmPhonesInfo::Get_ColumnWidth(const QString &columnId) const {
    const int c = m_model->ColumnOf(columnId);
    return c < 0 ? -1 : strgrPhonesInfo->columnWidth(c);
}

void TfrmPhonesInfo::UpdateTotals() {
    // The totals are HTML-escaped before being placed in bold tags, so any markup in them is shown
    // as text.
    pnlSumm->setText(u"Суммарный баланс: <b>"_s + TotalCellText(m_model->BalanceTotal()).toHtmlEscaped() +
                     u"</b>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;Израсходовано: <b>"_s +
                     TotalCellText(m_model->SpendTotal()).toHtmlEscaped() + u"</b>"_s);
    QPalette pal = pnlSumm->palette();
    // The bar uses the model's Normal colour with black text, set again on each update.
    pal.setColor(QPalette::Window, m_model->Colors().Normal);
    pal.setColor(QPalette::WindowText, Qt::black);
    pnlSumm->setPalette(pal);
    pnlSumm->setVisible(Setup().Checked(TSetting::cbSummarBalance));
}

// --- sorting -----------------------------------------------------------------------------------

void TfrmPhonesInfo::HeaderClicked(int column) {
    Guarded(u"TSortGrid.Sort"_s, [&] {
        const int d = m_sort.HeaderClicked(column);
        // A negative result from m_sort leaves the order as it is.
        if (d < 0) return;
        const Qt::SortOrder order = d == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
        m_proxy->sort(column, order);
        strgrPhonesInfo->horizontalHeader()->setSortIndicator(column, order);
        // Rows have moved, so the next search restarts; the new sort is saved at once.
        m_lastFoundRow = -1;
        SaveSort();
    });
}

// --- menu --------------------------------------------------------------------------------------

void TfrmPhonesInfo::Inform(const QString &text) {
    // An Inform hook replaces the message box.
    if (m_hooks.Inform) m_hooks.Inform(text);
    else QMessageBox::information(this, ProgramName(), text);
}

QMenu *TfrmPhonesInfo::BuildContextMenu(int slot) {
    // A new menu is built for one phone on every call, and the caller deletes it. idle
    // (PhoneItemsVisible) governs the phone actions, while PhoneStopVisible governs the stop item
    // separately.
    return Guarded(u"TfrmPhonesInfo.ppmPhonesInfoPopup"_s, [&] {
        auto *menu = new QMenu(this);
        menu->setObjectName(u"ppmPhonesInfo"_s);
        menu->setSeparatorsCollapsible(true);
        const TIssa &r = IssaArray(slot);
        const TPhonePointer &p = PhonePointer(slot);
        const bool idle = m_menuStates.PhoneItemsVisible;
        // An item that calls a hook: present, and disabled while the hook is not set.
        auto item = [&](QMenu *m, const QString &name, const QString &caption, bool visible, auto &&hook,
                        std::function<void()> run) {
            QAction *a = m->addAction(caption);
            a->setObjectName(name);
            a->setVisible(visible);
            a->setEnabled(HookLive(hook));
            QObject::connect(a, &QAction::triggered, this, [run] { GuardEntry([&] { run(); }); });
            return a;
        };
        // Shown by a query hook; present but disabled while that hook is not set.
        auto shownBy = [slot](const std::function<bool(int)> &query) { return !HookLive(query) || query(slot); };

        item(menu, u"ppmQueryOnePhone"_s, u"Запрос по этому телефону"_s, idle, m_hooks.RequestOne,
             [this, slot] { m_hooks.RequestOne(slot); });
        item(menu, u"ppmQueryFromThisPhone"_s, u"Запрос по этому телефону и далее"_s, idle, m_hooks.RequestFromHere,
             [this, slot] { m_hooks.RequestFromHere(slot); });
        item(menu, u"ppmStopRequest"_s, u"Остановить запрос"_s, m_menuStates.PhoneStopVisible, m_hooks.StopRequest,
             [this] { m_hooks.StopRequest(); });
        item(menu, u"ppmHistory"_s, u"История запросов по телефону"_s, idle && m_historyAvailable,
             m_hooks.ShowHistory, [this, slot] { m_hooks.ShowHistory(slot); });
        // With CanSendSms unset an empty function is passed, so the item is disabled even when
        // SendSms is set.
        item(menu, u"ppmSendSms"_s, u"Отправить SMS абоненту"_s, idle && shownBy(m_hooks.CanSendSms),
             m_hooks.CanSendSms ? m_hooks.SendSms : std::function<void(int)>(), [this, slot] { m_hooks.SendSms(slot); });
        // The description item is shown only for a phone whose description text is non-empty.
        const bool described = !p.ExSetup.PhoneDescription.isEmpty();
        item(menu, u"ppmPhoneDescription"_s, u"Описание телефона"_s, idle && described, true,
             [this, slot] { ShowPhoneDescription(slot); });

        QMenu *copy = menu->addMenu(u"Копировать в буфер обмена"_s);
        copy->menuAction()->setObjectName(u"ppmCopyToClipboard"_s);
        const QStringList copies = CopyMenuItems(slot);
        for (const QString &caption : copies) {
            // An empty caption becomes a separator; each other caption is both the item's text and
            // the text copied. The submenu is hidden when the list is empty.
            if (caption.isEmpty()) {
                copy->addSeparator();
                continue;
            }
            QAction *a = copy->addAction(caption);
            connect(a, &QAction::triggered, this,
                    [caption] { GuardEntry([&] { QGuiApplication::clipboard()->setText(caption); }); });
        }
        copy->menuAction()->setVisible(!copies.isEmpty());

        menu->addSeparator();
        item(menu, u"ppmGoToIssa"_s, u"Войти в Интернет-службу"_s, shownBy(m_hooks.HasSignInRecipe),
             m_hooks.HasSignInRecipe ? m_hooks.GoToIssa : std::function<void(int)>(),
             [this, slot] { m_hooks.GoToIssa(slot); });
        menu->addSeparator();
        // The message is captured by value, so the item shows the error as it was when the menu
        // was built.
        const QString error = r.ErrorMsg;
        item(menu, u"ppmShowError"_s, u"Просмотреть сообщение об ошибке"_s, !error.isEmpty(), true,
             [this, error] { Inform(u"При запросе информации произошла ошибка: \n"_s + error); });
        item(menu, u"ppmLoadedPages"_s, u"Посмотреть загруженные страницы"_s, !r.Pages.isEmpty(),
             m_hooks.ShowLoadedPages, [this, slot] { m_hooks.ShowLoadedPages(slot); });
        item(menu, u"ppmUslugiOn"_s, u"Просмотреть список подключенных услуг"_s, shownBy(m_hooks.HasServicesList),
             m_hooks.HasServicesList ? m_hooks.ShowServices : std::function<void(int)>(),
             [this, slot] { m_hooks.ShowServices(slot); });

        menu->addSeparator();
        QMenu *excel = menu->addMenu(u"Экспорт баланса в Excel"_s);
        excel->menuAction()->setObjectName(u"ppmExportToExcel"_s);
        excel->menuAction()->setVisible(idle);
        // The whole Excel submenu is disabled when the export hook is unset; both items pass a
        // flag selecting all or only highlighted phones.
        excel->setEnabled(HookLive(m_hooks.ExportToExcel));
        item(excel, u"ppmExportAll"_s, u"Экспорт всех телефонов"_s, true, m_hooks.ExportToExcel,
             [this] { m_hooks.ExportToExcel(false); });
        item(excel, u"ppmExportMarked"_s, u"Только \"подсвеченные\" телефоны"_s, true, m_hooks.ExportToExcel,
             [this] { m_hooks.ExportToExcel(true); });

        QAction *only = item(menu, u"ppmShowOnlySelected"_s, u"Показывать только \"подсвеченные\""_s, true, true,
                             [this] { ToggleShowOnlySelected(); });
        only->setCheckable(true);
        only->setChecked(m_showOnlySelectedChecked);

        QStringList sets;
        // Parameter sets are the sections whose names start with ParamSetPrefix, ignoring case.
        // The prefix is stripped for the caption, the names are sorted, the current set is
        // checked, and the action group keeps the check exclusive.
        for (const QString &section : m_ini.SectionNames())
            if (section.startsWith(ParamSetPrefix, Qt::CaseInsensitive)) sets << section.mid(ParamSetPrefix.size());
        sets.sort(Qt::CaseInsensitive);
        if (!sets.isEmpty()) {
            menu->addSeparator();
            QMenu *setMenu = menu->addMenu(u"Выбрать набор параметров (столбцов)"_s);
            setMenu->menuAction()->setObjectName(u"ppmParamSets"_s);
            const QString current = m_ini.ReadString(ParamSetSection, ParamSetCurrentKey, QString());
            auto *group = new QActionGroup(setMenu);
            for (const QString &name : sets) {
                QAction *a = setMenu->addAction(name);
                a->setCheckable(true);
                a->setChecked(name == current);
                group->addAction(a);
                connect(a, &QAction::triggered, this, [this, name] { GuardEntry([&] { SelectParamSet(name); }); });
            }
            menu->addSeparator();
        }

        const QStringList plugins = HookLive(m_hooks.InfoPluginNames) ? m_hooks.InfoPluginNames() : QStringList();
        // With InfoPluginNames unset the submenu appears, when additional actions are allowed, but
        // disabled and empty. If the hook is set but returns no names, the submenu is left out;
        // with names, it is enabled only when RunInfoPlugin is set.
        if (m_menuStates.AdditionalActionsAllowed && (!HookLive(m_hooks.InfoPluginNames) || !plugins.isEmpty())) {
            menu->addSeparator();
            QMenu *pm = menu->addMenu(u"Дополнительные возможности"_s);
            pm->menuAction()->setObjectName(u"ppmAdditional"_s);
            pm->setEnabled(HookLive(m_hooks.RunInfoPlugin) && !plugins.isEmpty());
            for (const QString &name : plugins) {
                QAction *a = pm->addAction(name);
                connect(a, &QAction::triggered, this,
                        [this, name, slot] { GuardEntry([&] { m_hooks.RunInfoPlugin(name, slot); }); });
            }
            menu->addSeparator();
        }

        menu->addSeparator();
        QAction *find = item(menu, u"ppmFind"_s, u"Поиск (CTRL-F)"_s, true, true, [this] { ShowFindDialog(); });
        // The shortcut on the action is only displayed in the menu; the QShortcut made in the
        // constructor handles the key.
        find->setShortcut(QKeySequence(u"Ctrl+F"_s));
        return menu;
    });
}

void TfrmPhonesInfo::OpenContextMenu(const QPoint &viewportPos, const QPoint &globalPos) {
    const QModelIndex idx = strgrPhonesInfo->indexAt(viewportPos);
    // A right click outside every cell hands over to the tray menu hook, if set.
    if (!idx.isValid()) {
        if (m_hooks.ShowTrayMenu) m_hooks.ShowTrayMenu(globalPos);
        return;
    }
    const int slot = idx.data(TPhonesModel::SlotRole).toInt();
    QToolTip::hideText();
    // The phone stays highlighted while the menu runs modally, and slot 0 clears the highlight
    // afterwards.
    m_model->SetHighlightedSlot(slot);
    QMenu *menu = BuildContextMenu(slot);
    menu->exec(globalPos);
    delete menu;
    m_model->SetHighlightedSlot(0);
}

void TfrmPhonesInfo::ToggleShowOnlySelected() {
    Guarded(u"TfrmPhonesInfo.ppmShowOnlySelectedClick"_s, [&] {
        const bool on = !m_showOnlySelectedChecked;
        // Turning the option off is always allowed: with no marked phone the grid would
        // otherwise stay empty for good.
        if (on && !AnyPhoneMarked()) {
            Inform(u"\"Подсвеченных\" телефонов нет !"_s);
            return;
        }
        m_showOnlySelectedChecked = on;
        Setup().SetChecked(TSetting::cbShowOnlySelectedPhones, on);
        // The choice goes both to the in-memory setup and to the settings file, then the grid is
        // rebuilt.
        m_ini.WriteBool(WorkingColumnSection, SettingKey(TSetting::cbShowOnlySelectedPhones).Key, on);
        CreateGreed();
    });
}

void TfrmPhonesInfo::SelectParamSet(const QString &name) {
    Guarded(u"TfrmPhonesInfo.ParamSetClick"_s, [&] {
        SelectParamSetFromMenu(m_ini, name);
        // The check is read back because selecting a set can change this setting.
        m_showOnlySelectedChecked = Setup().Checked(TSetting::cbShowOnlySelectedPhones);
        CreateGreed();
        // FormShow re-applies the layout and columns of the newly selected set when the window is
        // open.
        if (isVisible()) FormShow();
    });
}

void TfrmPhonesInfo::ShowPhoneDescription(int slot) {
    // The window is a child of this one and deleted when closed; each call opens another window.
    auto *w = new TfrmPhoneDescription(m_ini, PhonePointer(slot).ExSetup.PhoneDescription, this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
}

// --- find ----------------------------------------------------------------------------------------

void TfrmPhonesInfo::ShowFindDialog() {
    // The dialog and its connection are created once and reused; each show clears the field and
    // places the dialog at this window's top-left corner.
    if (!m_find) {
        m_find = new TfrmPhonesInfoFind(this);
        connect(m_find, &TfrmPhonesInfoFind::FindRequested, this, [this](const QString &t) { FindText(t); });
    }
    m_find->Edit()->clear();
    m_find->move(mapToGlobal(QPoint(0, 0)));
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
    m_find->Edit()->setFocus();
}

bool TfrmPhonesInfo::FindText(const QString &text) {
    return Guarded(u"TfrmPhonesInfo.Find"_s, [&] {
        // The search runs over the proxy, in the order shown. m_lastFoundRow is passed in and
        // replaced on each hit, and is reset to -1 by sorting and rebuilding.
        const TFindHit hit = FindInGrid(
            m_proxy->rowCount(), m_proxy->columnCount(),
            [this](int r, int c) { return m_proxy->index(r, c).data().toString(); }, text, m_lastFoundRow);
        if (hit.Row < 0) {
            Inform(u"Не найдено!"_s);
            return false;
        }
        m_lastFoundRow = hit.Row;
        // The hit is mapped to source coordinates because the model marks the found cell by its
        // own rows, while the view scrolls to the proxy index.
        const QModelIndex src = m_proxy->mapToSource(m_proxy->index(hit.Row, hit.Col));
        m_model->SetFoundCell(src.row(), src.column());
        strgrPhonesInfo->scrollTo(m_proxy->index(hit.Row, hit.Col));
        return true;
    });
}

// --- events ----------------------------------------------------------------------------------------

bool TfrmPhonesInfo::eventFilter(QObject *watched, QEvent *event) {
    bool handled = false;
    GuardEntry([&] {
        QHeaderView *header = strgrPhonesInfo->horizontalHeader();
        if (watched == header->viewport()) {
            auto *me = dynamic_cast<QMouseEvent *>(event);
            if (!me) return;
            const QPoint pos = me->position().toPoint();
            const int col = header->logicalIndexAt(pos);
            // The offset is measured from the section's left edge, so IsHeaderArea decides per
            // section where a click counts.
            const bool inArea = col >= 0 && IsHeaderArea(0, pos.x() - header->sectionViewportPosition(col),
                                                          header->sectionSize(col));
            switch (event->type()) {
            case QEvent::MouseButtonPress:
                // A press arms a click only inside the area; any move disarms it, so dragging a
                // section border resizes without sorting.
                if (me->button() == Qt::LeftButton) m_headerPressed = inArea;
                break;
            case QEvent::MouseMove:
                m_headerPressed = false;
                if (me->buttons() == Qt::NoButton) {
                    // The cursor changes only while no button is held, leaving drags alone.
                    if (inArea) header->viewport()->setCursor(Qt::PointingHandCursor);
                    else header->viewport()->unsetCursor();
                }
                break;
            case QEvent::MouseButtonRelease:
                if (me->button() == Qt::LeftButton) {
                    if (m_headerPressed && inArea) HeaderClicked(col);
                    m_headerPressed = false;
                    // Every left release saves the widths, since a column resize may end with it.
                    SaveColumnWidths();
                }
                break;
            default: break;
            }
            return;
        }
        if (watched != strgrPhonesInfo->viewport()) return;
        auto *me = dynamic_cast<QMouseEvent *>(event);
        if (!me) return;
        const bool frameless = windowFlags() & Qt::FramelessWindowHint;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (me->button() == Qt::LeftButton && frameless) {
                m_dragging = true;
                // The offset between the cursor and the frame's top-left is kept during the drag:
                // press at global (500, 300) with the frame at (400, 250), move to (520, 310), and
                // the window goes to (420, 260).
                m_dragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging && (me->buttons() & Qt::LeftButton)) {
                move(me->globalPosition().toPoint() - m_dragOffset);
                handled = true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (me->button() == Qt::RightButton) {
                // The menu opens on release, not press, and the event is consumed.
                OpenContextMenu(me->position().toPoint(), me->globalPosition().toPoint());
                handled = true;
            } else if (me->button() == Qt::LeftButton) {
                m_dragging = false;
                SaveColumnWidths();
            }
            break;
        case QEvent::MouseButtonDblClick: {
            const QModelIndex idx = strgrPhonesInfo->indexAt(me->position().toPoint());
            if (idx.isValid() && me->button() == Qt::LeftButton) {
                const int slot = idx.data(TPhonesModel::SlotRole).toInt();
                m_model->SetHighlightedSlot(slot);
                // The history opens only when its hook is set and history is available; the phone
                // stays highlighted meanwhile.
                if (HookLive(m_hooks.ShowHistory) && m_historyAvailable) m_hooks.ShowHistory(slot);
                m_model->SetHighlightedSlot(0);
                handled = true;
            }
            break;
        }
        default: break;
        }
    });
    // Events handled here are consumed; every other event goes to the base filter.
    return handled || QWidget::eventFilter(watched, event);
}

void TfrmPhonesInfo::hideEvent(QHideEvent *event) {
    GuardEntry([&] {
        // A pending timed save is stopped and replaced by an immediate one.
        if (m_find) m_find->hide();
        QToolTip::hideText();
        m_saveTimer.stop();
        SaveVisibleIniParameters();
    });
    QWidget::hideEvent(event);
}

void TfrmPhonesInfo::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    // Restarting the single-shot timer delays the save until 200 ms after the last move.
    if (isVisible() && !m_loading) m_saveTimer.start();
}

void TfrmPhonesInfo::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (isVisible() && !m_loading) m_saveTimer.start();
}

void TfrmPhonesInfo::keyPressEvent(QKeyEvent *event) {
    // Ctrl+F is handled here as well as by the QShortcut, together with the platform's standard
    // Find key.
    if (event->matches(QKeySequence::Find) ||
        (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier))) {
        GuardEntry([&] { ShowFindDialog(); });
        return;
    }
    QWidget::keyPressEvent(event);
}
