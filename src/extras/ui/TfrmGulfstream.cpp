/*
 * A window that lists the contracts of TGulfstreamService in a six-column grid and shows the
 * service's notice under it. The constructor builds the grid, context menu, notice panel, hint
 * timer and balloon, then loads the contracts file and fills the grid. RequestContracts asks the
 * service for fresh data, refills the grid, shows the notice and sets the caption. Edits in the
 * alias column go straight into the contract list and are saved on hide and before each request.
 * Window place and column widths come from the ini on show and go back to it on hide.
 */
#include "TfrmGulfstream.h"
#include "Balloon.h"
#include "Errors.h"
#include "IniFile.h"
#include "TLogger.h"
#include "UserDialogs.h"
#include "common.h"
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The low byte of c is red, the next green and the third blue: 0x0000FF gives pure red.
QColor FromBgr(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
const QColor kFixedBack = FromBgr(0xD1D1D1);
const QColor kFixedText = FromBgr(0x764263);
}  // namespace

TfrmGulfstream::TfrmGulfstream(TIniFile &ini, const QString &fileName, TGulfstreamHooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ini(ini), m_hooks(std::move(hooks)), m_service(fileName) {
    Guarded(u"TfrmGulfstream.FormCreate"_s, [&] {
        setObjectName(u"frmGulfstream"_s);
        setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
        setWindowTitle(Caption());
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::white);
        setPalette(pal);
        resize(640, 260);

        // The grid starts with one row; FillGrid changes the row count only when there are
        // contracts.
        SG = new QTableWidget(1, 6);
        SG->setObjectName(u"SG"_s);
        SG->verticalHeader()->hide();
        SG->verticalHeader()->setDefaultSectionSize(17);
        SG->verticalHeader()->setMinimumSectionSize(17);
        SG->horizontalHeader()->setMinimumSectionSize(16);
        SG->horizontalHeader()->setDefaultSectionSize(100);
        SG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        // Rows are matched to contracts by index in the itemChanged handler and in eventFilter, so
        // the grid must keep the service's order.
        SG->horizontalHeader()->setSectionsClickable(false);
        SG->horizontalHeader()->setHighlightSections(false);
        SG->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        SG->setStyleSheet(u"QHeaderView::section { background: #D1D1D1; color: #634276; font-weight: bold; "
                          u"border: 1px solid #A0A0A0; padding-left: 2px; }"_s);
        SG->setHorizontalHeaderLabels({u"NN"_s, u"Псевдоним"_s, u"Тип договора"_s, u"Контракт"_s,
                                       u"Рекомендуемая сумма оплаты ($)"_s, u"Инф. о последнем платеже"_s});
        SG->setSelectionMode(QAbstractItemView::SingleSelection);
        // Only alias cells get the editable flag in FillGrid, so these triggers open editors only
        // there.
        SG->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
        SG->setContextMenuPolicy(Qt::DefaultContextMenu);
        SG->viewport()->setMouseTracking(true);
        // The viewport's filter sees mouse moves for the hints; the grid's own filter sees the
        // context-menu event.
        SG->viewport()->installEventFilter(this);
        SG->installEventFilter(this);
        connect(SG, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
            // m_filling stops FillGrid's own setItem calls from being written back; column 1 is
            // the alias.
            if (m_filling || item->column() != 1) return;
            const int row = item->row();
            TContracts &list = m_service.Contracts();
            // The bounds check covers rows with no contract, such as the starting row while the
            // list is empty.
            if (row >= 0 && row < list.size()) list[row]->ContractAlias = item->text();
        });

        ppmGulfstream = new QMenu(this);
        ppmGulfstream->setObjectName(u"ppmGulfstream"_s);
        QAction *now = ppmGulfstream->addAction(u"Запросить информацию сейчас"_s);
        now->setObjectName(u"ppmRequestNow"_s);
        connect(now, &QAction::triggered, this, [this] { GuardEntry([&] { RequestContracts(); }); });
        QAction *setup = ppmGulfstream->addAction(u"Настройки"_s);
        setup->setObjectName(u"ppmSetup"_s);
        connect(setup, &QAction::triggered, this, [this] {
            GuardEntry([&] {
                if (m_hooks.OpenSettings) m_hooks.OpenSettings();
            });
        });

        plDopInfo = new QWidget;
        plDopInfo->setObjectName(u"plDopInfo"_s);
        auto *pl = new QVBoxLayout(plDopInfo);
        pl->setContentsMargins(5, 5, 5, 5);
        lblDopInfo = new QLabel;
        lblDopInfo->setObjectName(u"lblDopInfo"_s);
        lblDopInfo->setAlignment(Qt::AlignCenter);
        lblDopInfo->setWordWrap(true);
        lblDopInfo->setTextFormat(Qt::RichText);
        // The label does not open links itself; linkActivated sends them to UserDialogs().OpenUrl.
        lblDopInfo->setOpenExternalLinks(false);
        connect(lblDopInfo, &QLabel::linkActivated, this, [](const QString &link) {
            GuardEntry([&] { UserDialogs().OpenUrl(QUrl(link)); });
        });
        pl->addWidget(lblDopInfo);
        // The panel stays hidden until ShowNotice has something to show.
        plDopInfo->hide();

        auto *v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(SG, 1);
        v->addWidget(plDopInfo);

        // The handler stops the timer first, so each start gives one timeout, 100 ms after the
        // pointer reached a new row.
        tmrShowHint.setInterval(100);
        tmrShowHint.setSingleShot(false);
        connect(&tmrShowHint, &QTimer::timeout, this, [this] {
            tmrShowHint.stop();
            // An empty hint shows no balloon.
            if (!m_hintText.isEmpty() && m_balloon) {
                m_balloon->Text = QStringList{m_hintText};
                m_balloon->Show();
            }
        });
        m_balloon = new TBalloonControl(this);
        m_balloon->Duration = 5000;
        m_balloon->AnimationSpeed = 100;
        m_balloon->Title = u"Информация о договоре:"_s;

        // The contracts are loaded for today's date (the colours depend on it) before the first
        // fill.
        m_service.LoadFile(Today());
        FillGrid();
        // The caption is kept after setWindowTitle above, so RequestContracts can add its status
        // text to it.
        m_baseCaption = windowTitle();
    });
}

TfrmGulfstream::~TfrmGulfstream() {
    // Stopping the timer keeps a pending hint from showing during destruction.
    tmrShowHint.stop();
    TBalloonControl::Hide();
}

QDate TfrmGulfstream::Today() const { return m_hooks.Today ? m_hooks.Today() : QDate::currentDate(); }

void TfrmGulfstream::FillGrid() {
    Guarded(u"TfrmGulfstream.FillGrid"_s, [&] {
        const TContracts &list = m_service.Contracts();
        m_filling = true;
        // With an empty list the rows keep whatever they show, and the loop below passes over them
        // unchanged.
        if (!list.isEmpty()) SG->setRowCount(int(list.size()));
        for (int r = 0; r < SG->rowCount(); ++r) {
            const TContract *c = r < list.size() ? list[r].get() : nullptr;
            if (!c && !list.isEmpty()) break;
            if (!c) continue;  // no contracts: the grid keeps what it shows
            const QStringList texts{QString::number(r + 1), c->ContractAlias, c->TypeName,
                                    c->Number,              c->Recommend,     c->LastPay};
            for (int col = 0; col < 6; ++col) {
                // A new item replaces each cell's old one; QTableWidget deletes the item it
                // replaces.
                auto *item = new QTableWidgetItem(texts[col]);
                Qt::ItemFlags flags = Qt::ItemIsEnabled;
                // Only the alias column can be selected and edited; every other cell is display
                // only.
                if (col == 1) flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
                item->setFlags(flags);
                if (col == 0) {
                    item->setBackground(kFixedBack);
                    item->setForeground(kFixedText);
                    QFont f = item->font();
                    f.setBold(true);
                    item->setFont(f);
                } else {
                    // Contract cells take the contract's own colours, given as BGR values; the
                    // number column keeps the fixed colours.
                    item->setBackground(FromBgr(c->BackColor));
                    item->setForeground(FromBgr(c->FontColor));
                }
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                SG->setItem(r, col, item);
            }
        }
        m_filling = false;
    });
}

void TfrmGulfstream::RequestContracts() {
    // m_requesting stops a second request from starting while one runs, and it is cleared on a
    // normal end and before an exception is passed on.
    if (m_requesting) return;
    m_requesting = true;
    try {
        Guarded(u"TfrmGulfstream.RequestContracts"_s, [&] {
            setWindowTitle(m_baseCaption + u": Запрос информации..."_s);
            // Without a Login hook the request gets a default-constructed login.
            const TGulfstreamLogin login = m_hooks.Login ? m_hooks.Login() : TGulfstreamLogin();
            // Aliases typed since the window was shown are kept with the contracts.
            if (isVisible()) SaveOnHide();
            m_service.Request(login, Today());
            FillGrid();
            // A call that failed is told in the window only; the tray takes what the service says.
            ShowNotice(GulfstreamNoticeOf(m_service.Reply()), !m_service.CallFailed());
            // The caption shows the time the reply was handled.
            setWindowTitle(m_baseCaption + u": Информация на "_s + DateTimeToText(Now()));
        });
    } catch (...) {
        m_requesting = false;
        throw;
    }
    m_requesting = false;
}

void TfrmGulfstream::ShowNotice(const TGulfstreamNotice &notice, bool toTray) {
    // A notice with nothing to show hides the panel and never reaches the tray.
    if (!notice.Shown()) {
        plDopInfo->hide();
        return;
    }
    // The label shows rich text, so the notice text is escaped before it goes into the markup.
    const QString text = notice.Text.toHtmlEscaped();
    if (notice.IsError) {
        lblDopInfo->setText(u"<span style=\"color:#FF0000\">"_s + text + u"</span>"_s);
        lblDopInfo->setToolTip(QString());
        lblDopInfo->setCursor(Qt::ArrowCursor);
    } else if (!notice.Url.isEmpty()) {
        lblDopInfo->setText(u"<a href=\""_s + notice.Url.toHtmlEscaped() + u"\" style=\"color:#0000FF\">"_s + text +
                            u"</a>"_s);
        lblDopInfo->setToolTip(notice.Url);
        lblDopInfo->setCursor(Qt::PointingHandCursor);
    } else {
        lblDopInfo->setText(u"<span style=\"color:#000000\">"_s + text + u"</span>"_s);
        lblDopInfo->setToolTip(QString());
        lblDopInfo->setCursor(Qt::ArrowCursor);
    }
    plDopInfo->show();
    // The tray gets a message only when it differs from the one stored under "LastMessge". The
    // text is stored even without a tray hook, so the same message is not repeated on later
    // requests or runs.
    if (toTray && notice.Text != m_ini.ReadString(GulfstreamSection, u"LastMessge"_s, QString())) {
        if (m_hooks.ShowTrayMessage) m_hooks.ShowTrayMessage(notice.Text);
        m_ini.WriteString(GulfstreamSection, u"LastMessge"_s, notice.Text);
    }
}

void TfrmGulfstream::showEvent(QShowEvent *event) {
    GuardEntry([&] {
        const QRect g = geometry();
        // Each stored value falls back to the window's current one.
        setGeometry(m_ini.ReadInteger(GulfstreamSection, u"Left"_s, g.left()),
                    m_ini.ReadInteger(GulfstreamSection, u"Top"_s, g.top()),
                    m_ini.ReadInteger(GulfstreamSection, u"Width"_s, g.width()),
                    m_ini.ReadInteger(GulfstreamSection, u"Height"_s, g.height()));
        // The number column is always 25 pixels wide and its width is never stored.
        SG->setColumnWidth(0, 25);
        // A column whose width the user never set is at least as wide as its caption and texts.
        for (int i = 1; i <= 5; ++i) {
            const QString key = u"col_%1"_s.arg(i);
            if (m_ini.ValueExists(GulfstreamSection, key)) {
                SG->setColumnWidth(i, m_ini.ReadInteger(GulfstreamSection, key, 100));
            } else {
                SG->resizeColumnToContents(i);
                // A column fitted to its contents is still at least 100 pixels wide.
                SG->setColumnWidth(i, qMax(100, SG->columnWidth(i)));
            }
        }
    });
    QWidget::showEvent(event);
}

void TfrmGulfstream::SaveOnHide() {
    // An alias still in its editor is taken first.
    SG->setCurrentIndex(QModelIndex());
    // The contracts file is written with the aliases as they now stand in the list.
    m_service.SaveFile();
}

void TfrmGulfstream::hideEvent(QHideEvent *event) {
    GuardEntry([&] {
        Guarded(u"TfrmGulfstream.FormHide"_s, [&] {
            TBalloonControl::Hide();
            SaveOnHide();
            // Only columns 1 to 5 are stored, matching what showEvent reads.
            for (int i = 1; i <= 5; ++i) m_ini.WriteInteger(GulfstreamSection, u"col_%1"_s.arg(i), SG->columnWidth(i));
            const QRect g = geometry();
            m_ini.WriteInteger(GulfstreamSection, u"Left"_s, g.left());
            m_ini.WriteInteger(GulfstreamSection, u"Width"_s, g.width());
            m_ini.WriteInteger(GulfstreamSection, u"Top"_s, g.top());
            m_ini.WriteInteger(GulfstreamSection, u"Height"_s, g.height());
        });
    });
    QWidget::hideEvent(event);
}

bool TfrmGulfstream::eventFilter(QObject *watched, QEvent *event) {
    if (watched == SG && event->type() == QEvent::ContextMenu) {
        // The grid's context menu is replaced by ppmGulfstream, and the event is consumed.
        ppmGulfstream->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    if (watched == SG->viewport() && event->type() == QEvent::MouseMove) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QPoint global = me->globalPosition().toPoint();
        // The balloon is placed at the pointer on every move, even when the row is unchanged.
        m_balloon->PixelCoordinateX = global.x();
        m_balloon->PixelCoordinateY = global.y();
        const int row = SG->rowAt(me->position().toPoint().y());
        const TContracts &list = m_service.Contracts();
        // Outside any contract row the balloon is hidden and m_lastRow is reset, so re-entering a
        // row shows its hint again.
        if (row < 0 || row >= list.size()) {
            TBalloonControl::Hide();
            m_hintText.clear();
            m_lastRow = -1;
        } else if (row != m_lastRow) {
            TBalloonControl::Hide();
            m_hintText = list[row]->HintText;
            tmrShowHint.start();
            m_lastRow = row;
        }
    }
    // The mouse move is passed on to the base filter, so the grid still handles it.
    return QWidget::eventFilter(watched, event);
}
