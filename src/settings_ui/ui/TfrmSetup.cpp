/*
 * Builds and runs the multi-page settings dialog. A tree on the left selects pages in a stacked
 * widget, and each control tied to a setting is named with that setting's key through Named. The
 * helpers LoadControls, SaveControls and ControlOf move values between those controls and the
 * setup model returned by Setup(). The constructor snapshots the model, builds every page, loads
 * the controls and applies the saved window size; the destructor writes the size back. Toggle
 * signals drive ApplyDependentStates for enabling and TrayLookChanged for live tray updates. Save
 * and Apply run RunChecks and then SaveFiles, while Cancel, Esc and closing the window restore the
 * phone table, the model and the plugin snapshots; importing and exporting the phone list and
 * backup save and restore also live here.
 */
#include "TfrmSetup.h"
#include "BackupSet.h"
#include "DesktopIntegration.h"
#include "TAboutBox.h"
#include "PhoneListExchange.h"
#include "Columns.h"
#include "Errors.h"
#include "Globals.h"
#include "IniFile.h"
#include "MyTypes.h"
#include "PhoneTableModel.h"
#include "PhonesIni.h"
#include "SettingsFiles.h"
#include "SetupBinding.h"
#include "SetupChecks.h"
#include "SetupDialogHooks.h"
#include "SetupLogic.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "TfrmExSetupPhone.h"
#include "TfrmIssaUrlChoose.h"
#include "TfrmProxyServerSetup.h"
#include "SetupPluginPages.h"
#include "UserDialogs.h"
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Points to the dialog that is being built or shown. QPointer becomes null when that dialog is
// destroyed, so Current returns null once it is gone.
QPointer<TfrmSetup> g_current;

// Section of the settings file that holds the dialog's saved width and height.
const QString FormSection = u"Setup Form"_s;

// Gives a control its setting's key name as its object name and returns the control, so
// setting-bound controls can be created inside a layout call.
template <class W>
W *Named(W *w, TSetting s) {
    w->setObjectName(SettingKey(s).Name);
    return w;
}
QCheckBox *Check(TSetting s, const QString &text) { return Named(new QCheckBox(text), s); }
QRadioButton *Radio(TSetting s, const QString &text) { return Named(new QRadioButton(text), s); }
// A width of 0 or less leaves the field's width to its layout.
QLineEdit *Edit(TSetting s, int width = 0) {
    auto *e = Named(new QLineEdit, s);
    if (width > 0) e->setFixedWidth(width);
    return e;
}

// Edit fields that take only some characters (a "," typed into a number becomes ".").
void FilterEdit(QLineEdit *e, bool decimal) {
    // Only textEdited is filtered, so text set by code, such as values loaded from the model,
    // passes unchanged. Example: typing a comma after "12" in a decimal field gives "12,", which
    // becomes "12.". The cursor keeps its position, clamped to the new length when filtering
    // removed characters.
    QObject::connect(e, &QLineEdit::textEdited, e, [e, decimal](const QString &t) {
        const QString f = decimal ? FilterDecimalText(t) : FilterDigitsText(t);
        if (f != t) {
            const int pos = e->cursorPosition();
            e->setText(f);
            e->setCursorPosition(std::min(pos, int(f.size())));
        }
    });
}

// Lays the widgets out in a horizontal row. By default a trailing stretch pushes them to the left.
QHBoxLayout *Row(std::initializer_list<QWidget *> widgets, bool stretch = true) {
    auto *h = new QHBoxLayout;
    for (QWidget *w : widgets) h->addWidget(w);
    if (stretch) h->addStretch();
    return h;
}

// Wraps a page so that tall content scrolls. widgetResizable lets the content widen with the
// scroll area.
QWidget *Scrolled(QWidget *content) {
    auto *area = new QScrollArea;
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

// The password column edits with hidden characters.
class TPasswordDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the editor is changed. What the cell shows when it is not being edited is left to the
    // model.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        QWidget *w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto *e = qobject_cast<QLineEdit *>(w)) e->setEchoMode(QLineEdit::Password);
        return w;
    }
};
}  // namespace

// Copy of the setup model taken when the dialog opens and again after each successful save or
// restore. Cancel copies it back into Setup().
struct TfrmSetup::ModelSnapshot {
    TSetupModel Model;
};

// Returns null when no dialog exists, because the QPointer clears itself.
TfrmSetup *TfrmSetup::Current() { return g_current.data(); }

// Any exception during construction is passed to RethrowWithPrefix together with this method's
// name.
TfrmSetup::TfrmSetup(TIniFile &ini, QWidget *parent) : QDialog(parent), m_ini(ini) {
    try {
        setObjectName(u"frmSetup"_s);
        setWindowTitle(u"Настройка программы"_s);
        // Set before the pages are built, so Current already returns this dialog during
        // construction.
        g_current = this;
        // Taken before any control is loaded and before any tray change is pushed, so it holds the
        // model as it was when the dialog opened.
        m_modelSnapshot = new ModelSnapshot{Setup()};

        m_tree = new QTreeWidget;
        m_tree->setObjectName(u"TreeViewSetup"_s);
        m_tree->setHeaderHidden(true);
        m_tree->setRootIsDecorated(false);
        m_tree->setIndentation(0);
        m_tree->setFixedWidth(170);
        m_tree->setStyleSheet(u"QTreeWidget::item { padding: 2px; } QTreeWidget::item:selected { background: navy; "
                              u"color: yellow; font-weight: bold; }"_s);
        m_caption = new QLabel(u"Телефоны"_s);
        m_help = new THelpLink(this);
        m_caption->setObjectName(u"plPageCaption"_s);
        m_caption->setStyleSheet(u"QLabel { background: navy; color: yellow; font-weight: bold; padding: 1px 4px; }"_s);
        m_pages = new QStackedWidget;
        m_pages->setObjectName(u"SetupPages"_s);

        // The phone model must exist before BuildPhonesPage, because that page sets it on the
        // table view and connects to its signals.
        m_phones = new TPhoneTableModel(this);
        // Pages are added in tree order. The tree row index, the stack index and the positions in
        // m_nodes, m_captions and m_helpPages stay equal, and the currentItemChanged handler below
        // depends on that.
        AddPage(u"Телефоны"_s, u"Телефоны"_s, u"phones"_s, BuildPhonesPage());
        AddPage(u"Информационное окно"_s, u"Информационное окно"_s, u"window"_s, BuildColumnsPage());
        AddPage(u"Соединение"_s, u"Соединение"_s, u"connection"_s, BuildConnectionPage());
        AddPage(u"Цвета и подсветка"_s, u"Цвета и подсветка"_s, u"colours"_s, BuildColoursPage());
        AddPage(u"Дополнительно"_s, u"Дополнительно"_s, u"additional"_s, BuildAdditionalPage());
        AddPage(u"E-Mail"_s, u"E-Mail"_s, u"mail"_s, BuildMailPage());
        // With no WebServerExists hook the WWW page is shown; when the hook is set, its answer
        // decides.
        const bool www = !SetupDialogHooks().WebServerExists || SetupDialogHooks().WebServerExists();
        QWidget *wwwPage = BuildWwwPage();  // built anyway: its controls hold the settings
        if (www) AddPage(u"WWW"_s, u"WWW"_s, u"www"_s, wwwPage);
        else {
            // When the WWW page is hidden it becomes a child of the dialog. The dialog owns it, so
            // lookups from the dialog still reach its controls. It is kept out of both the tree
            // and the stack, so the indexes of the two still match.
            wwwPage->setParent(this);
            wwwPage->hide();
        }
        // The introduction page gets no editor button (false); the operators page below gets the
        // button instead.
        AddPage(u"Плагины:"_s, u"Плагины:"_s, u"plugins"_s,
                BuildPluginsPage(u"Плагины расширяют возможности программы: получают баланс операторов, которых "
                                 u"программа не знает, добавляют пункты в меню информационного окна и запускают "
                                 u"программы до и после запросов.\n\nВыберите раздел слева."_s,
                                 false));
        m_plugins = new TSetupPluginPages(this);
        // PluginEditorButton returns null when the editor hook is not live, and that null is
        // passed on to BuildOperatorsPage unchanged.
        AddPage(u"   -- Операторы"_s, u"Плагины: операторы"_s, u"plugins-operators"_s, m_plugins->BuildOperatorsPage(PluginEditorButton()));
        AddPage(u"   -- Инф.окно"_s, u"Плагины: инф. окно"_s, u"plugins-infowindow"_s, m_plugins->BuildInfoWindowPage());
        AddPage(u"   -- После запроса"_s, u"Плагины: После запуска"_s, u"plugins-addins"_s, m_plugins->BuildAddInsPage());
        // A null item, or an item whose text contains the dashed separator, leaves the page as it
        // is. Any other item's top-level index selects the page, the caption and the help address
        // at the same position.
        connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
            if (!item || item->text(0).contains(u"----------"_s)) return;
            const int i = m_tree->indexOfTopLevelItem(item);
            m_pages->setCurrentIndex(i);
            m_caption->setText(m_captions.value(i));
            // The help link's tooltip shows the help address built from the page's help key.
            m_help->setToolTip(SettingsHelpAddress(m_helpPages.value(i)));
        });

        auto *bnOK = new QPushButton(u"Сохранить"_s);
        bnOK->setObjectName(u"bnOK"_s);
        bnOK->setDefault(true);
        auto *bnApply = new QPushButton(u"Применить"_s);
        bnApply->setObjectName(u"bnApply"_s);
        auto *bnCancel = new QPushButton(u"Отмена"_s);
        bnCancel->setObjectName(u"bnCancel"_s);
        // All three buttons run their handlers through GuardEntry.
        connect(bnOK, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnOKClick(); }); });
        connect(bnApply, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnApplyClick(); }); });
        connect(bnCancel, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnCancelClick(); }); });

        auto *right = new QVBoxLayout;
        right->setSpacing(0);
        right->addWidget(m_caption);
        right->addSpacing(4);
        right->addWidget(m_pages, 1);
        auto *top = new QHBoxLayout;
        top->addWidget(m_tree);
        top->addLayout(right, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(m_help);
        buttons->addStretch();
        buttons->addWidget(bnOK);
        buttons->addWidget(bnApply);
        buttons->addWidget(bnCancel);
        auto *main = new QVBoxLayout(this);
        main->addLayout(top, 1);
        main->addLayout(buttons);

        // Controls are loaded only after every page exists, so every setting-bound control already
        // has the dialog as an ancestor when LoadControls runs.
        LoadFromModel();
        // Selecting row 0 fires currentItemChanged, which shows the first page with its caption
        // and help address.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
        m_tree->setFocus();

        // A stored size below 600x400, including the default 0 when the keys are missing, falls
        // back to 860x600. Example: 700x350 is not used because its height is under 400.
        const int w = m_ini.ReadInteger(FormSection, u"Width"_s, 0), h = m_ini.ReadInteger(FormSection, u"Height"_s, 0);
        resize(w >= 600 && h >= 400 ? QSize(w, h) : QSize(860, 600));
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.FormCreate"_s);
    }
}

// Writes the last window size. Any exception is swallowed so the destructor still finishes and
// frees the snapshot.
TfrmSetup::~TfrmSetup() {
    try {
        m_ini.WriteInteger(FormSection, u"Width"_s, width());
        m_ini.WriteInteger(FormSection, u"Height"_s, height());
    } catch (...) {
    }
    delete m_modelSnapshot;
}

// node is the tree text and the key ShowPage looks up. caption goes to the header label. helpPage
// is the key for the help tooltip.
void TfrmSetup::AddPage(const QString &node, const QString &caption, const QString &helpPage, QWidget *page) {
    m_helpPages << helpPage;
    auto *item = new QTreeWidgetItem(QStringList{node});
    m_tree->addTopLevelItem(item);
    m_pages->addWidget(page);
    m_nodes << node;
    m_captions << caption;
}

// Returns the tree texts in page order, which matches the stack order.
QStringList TfrmSetup::PageNames() const { return m_nodes; }

// An unknown text does nothing. An example is "WWW" when that page was not added.
void TfrmSetup::ShowPage(const QString &nodeText) {
    const int i = m_nodes.indexOf(nodeText);
    if (i >= 0) m_tree->setCurrentItem(m_tree->topLevelItem(i));
}

// Returns the caption of the page shown now, as set by the tree's change handler.
QString TfrmSetup::PageCaption() const { return m_caption->text(); }

// --- pages -------------------------------------------------------------------------------

QWidget *TfrmSetup::BuildPhonesPage() {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    m_phonesView = new QTableView;
    m_phonesView->setObjectName(u"scrlbxPhones"_s);
    m_phonesView->setModel(m_phones);
    // Only the password column gets the masking delegate; the table view owns it.
    m_phonesView->setItemDelegateForColumn(TPhoneTableModel::ColPassword, new TPasswordDelegate(m_phonesView));
    m_phonesView->verticalHeader()->hide();
    // Rows have a fixed height of 21 pixels and cannot be resized.
    m_phonesView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_phonesView->verticalHeader()->setDefaultSectionSize(21);
    m_phonesView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_phonesView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_phonesView->setTabKeyNavigation(true);
    m_phonesView->setDragEnabled(true);
    m_phonesView->setAcceptDrops(true);
    m_phonesView->setDropIndicatorShown(true);
    // Drags within the table copy cell values and write them over the target cells, instead of
    // inserting new rows.
    m_phonesView->setDragDropMode(QAbstractItemView::DragDrop);
    m_phonesView->setDefaultDropAction(Qt::CopyAction);
    m_phonesView->setDragDropOverwriteMode(true);
    QHeaderView *hh = m_phonesView->horizontalHeader();
    // One start width per column, indexed by column number; the array needs at least ColCount
    // entries. Only the alias column stretches, so its width here is just its starting width.
    const int widths[] = {40, 40, 40, 120, 80, 140, 80, 40};
    for (int c = 0; c < TPhoneTableModel::ColCount; ++c) {
        hh->setSectionResizeMode(c, c == TPhoneTableModel::ColAlias ? QHeaderView::Stretch : QHeaderView::Fixed);
        hh->resizeSection(c, widths[c]);
    }
    // A click or activation on the operator cell or the extra-setup cell of an enabled row opens
    // that row's dialog for the phone slot given by SlotOfRow. Other columns are left to normal
    // editing.
    auto openRowDialog = [this](const QModelIndex &i) {
        if (!i.isValid() || !(m_phones->flags(i) & Qt::ItemIsEnabled)) return;
        const int slot = TPhoneTableModel::SlotOfRow(i.row());
        if (i.column() == TPhoneTableModel::ColOperator) GuardEntry([&] { ChooseOperator(slot); });
        else if (i.column() == TPhoneTableModel::ColExSetup) GuardEntry([&] { EditExSetup(slot); });
    };
    connect(m_phonesView, &QTableView::clicked, this, openRowDialog);
    connect(m_phonesView, &QTableView::activated, this, openRowDialog);
    // Choosing a phone for the tray in the table updates the two radios below and pushes the tray
    // look.
    connect(m_phones, &TPhoneTableModel::TrayPhoneChosen, this, [this] {
        UpdateTrayRadios();
        TrayLookChanged();
    });
    connect(m_phones, &TPhoneTableModel::MonitorCountChanged, this, [this](int c) { UpdatePhoneCount(c); });

    m_trayMinimal = Radio(TSetting::rbTrayShowMinimal, u"Показывать минимальный баланс (минуты) в трее"_s);
    m_trayNotShow = new QRadioButton(u"Не показывать значение баланса (минут) в трее"_s);
    m_trayNotShow->setObjectName(u"rbTrayNotShow"_s);
    // Taken out of auto-exclusion so both can be unchecked at once, which UpdateTrayRadios does
    // when a phone is chosen for the tray. The click handlers below keep the two mutually
    // exclusive by hand.
    m_trayMinimal->setAutoExclusive(false);
    m_trayNotShow->setAutoExclusive(false);
    connect(m_trayMinimal, &QRadioButton::clicked, this, [this] {
        m_trayMinimal->setChecked(true);
        m_trayNotShow->setChecked(false);
        // SetTrayPhone(0) clears any phone chosen for the tray, because either radio replaces a
        // tray phone.
        m_phones->SetTrayPhone(0);
        TrayLookChanged();
    });
    connect(m_trayNotShow, &QRadioButton::clicked, this, [this] {
        m_trayNotShow->setChecked(true);
        m_trayMinimal->setChecked(false);
        m_phones->SetTrayPhone(0);
        TrayLookChanged();
    });

    auto *show = new QGroupBox(u"Показывать в трее"_s);
    auto *sh = new QHBoxLayout(show);
    auto *rbBalance = new QRadioButton(u"Баланс"_s);
    rbBalance->setObjectName(u"rbTrayShowBalance"_s);
    // Checked as the group's default. It is not tied to a setting, so it stays checked only when
    // the loaded values check none of the other three radios, which are auto-exclusive with it in
    // the same group.
    rbBalance->setChecked(true);
    sh->addWidget(rbBalance);
    sh->addWidget(Radio(TSetting::rbTrayShowSpendBalance, u"Израсходовано"_s));
    sh->addWidget(Radio(TSetting::rbTrayShowMinutes, u"Минуты"_s));
    sh->addWidget(Radio(TSetting::rbTrayShowInternet, u"Интернет"_s));
    sh->addStretch();
    // Only the button that turns on reacts, so moving from one button to another pushes the tray
    // look once, not twice.
    for (QRadioButton *rb : show->findChildren<QRadioButton *>())
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on) TrayLookChanged();
        });

    m_phoneCount = new QLabel;
    m_phoneCount->setObjectName(u"lblPhoneCount"_s);
    auto *hint = new QLabel(u"Отметьте телефон в колонке \"вкл.\", введите логин и пароль и выберите оператора "
                            u"(щелчок по колонке \"Оператор\")."_s);
    hint->setWordWrap(true);
    hint->setStyleSheet(u"color: #404040;"_s);
    v->addWidget(hint);
    v->addWidget(m_phonesView, 1);
    v->addWidget(m_trayMinimal);
    v->addWidget(m_trayNotShow);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(show);
    bottom->addStretch();
    // Builds a button that calls the given member handler through GuardEntry. The handler's bool
    // result is dropped.
    auto button = [this](const char *name, const QString &text, bool (TfrmSetup::*click)()) {
        auto *b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, click] { GuardEntry([&] { (this->*click)(); }); });
        return b;
    };
    auto *import = new QGroupBox(u"Импорт из"_s);
    auto *ih = new QHBoxLayout(import);
    ih->addWidget(button("bnLoadPhonesFromExcel", u"Excel"_s, &TfrmSetup::bnLoadPhonesFromExcelClick));
    ih->addWidget(button("bnLoadPhonesFromCSV", u"CSV"_s, &TfrmSetup::bnLoadPhonesFromCSVClick));
    auto *exportBox = new QGroupBox(u"Экспорт в"_s);
    auto *eh = new QHBoxLayout(exportBox);
    eh->addWidget(button("bnSavePhonesToExcel", u"Excel"_s, &TfrmSetup::bnSavePhonesToExcelClick));
    eh->addWidget(button("bnSavePhonesToCsv", u"CSV"_s, &TfrmSetup::bnSavePhonesToCsvClick));
    v->addLayout(bottom);
    auto *exchange = new QHBoxLayout;
    exchange->addWidget(import);
    exchange->addWidget(exportBox);
    exchange->addSpacing(8);
    exchange->addWidget(m_phoneCount);
    exchange->addStretch();
    v->addLayout(exchange);
    return page;
}

QWidget *TfrmSetup::BuildColumnsPage() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    auto *legend = new QLabel(u"Колонки информационного окна: отмечено — показывать, не отмечено — не показывать, "
                              u"частично отмечено — показывать, если есть данные хотя бы у одного телефона. "
                              u"Shift+щелчок или правая кнопка: то же состояние для всех частично отмеченных."_s);
    legend->setWordWrap(true);
    v->addWidget(legend);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    int i = 0;
    auto place = [&](QWidget *w) {
        grid->addWidget(w, i, 0);
        ++i;
    };
    auto *balance = new QCheckBox(u"Актуальный баланс"_s);
    balance->setObjectName(u"cbBalance"_s);
    balance->setChecked(true);
    balance->setStyleSheet(u"QCheckBox { color: #800000; }"_s);
    connect(balance, &QCheckBox::clicked, balance, [balance] { balance->setChecked(true); });
    // A column without a setting gets the fixed balance box in its place in the grid. That box is
    // checked again on every click, so it cannot be turned off.
    for (const TInfoColumn &c : InfoColumns()) {
        if (!c.Setting) {
            place(balance);
            continue;
        }
        auto *cb = Check(*c.Setting, c.Description);
        // Columns that are not two-state get a third, partial state, which the legend describes as
        // automatic.
        cb->setTristate(!c.TwoStates);
        // Color holds 0xRRGGBB. Example: 0x800000 gives red 128, green 0 and blue 0, which is
        // named #800000.
        const QColor colour(int((c.Color >> 16) & 0xFF), int((c.Color >> 8) & 0xFF), int(c.Color & 0xFF));
        cb->setStyleSheet(u"QCheckBox { color: %1; }"_s.arg(colour.name()));
        cb->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(cb, &QCheckBox::clicked, this, [this, cb] { ColumnBoxClicked(cb); });
        // click() is sent first, so the box moves to its next state and ColumnBoxClicked runs as
        // it would for a left click. Then the new state is copied to the other partial boxes.
        connect(cb, &QCheckBox::customContextMenuRequested, this, [this, cb] {
            cb->click();
            // A right click gives every automatic box this one's state.
            for (const TSetting s : ColumnCheckBoxes()) {
                auto *other = qobject_cast<QCheckBox *>(ControlOf(this, s));
                if (other && other != cb && other->isTristate() && other->checkState() == Qt::PartiallyChecked)
                    other->setCheckState(cb->checkState());
            }
        });
        place(cb);
    }
    v->addLayout(grid);
    v->addWidget(Check(TSetting::cbShowOnlySelectedPhones, u"Показывать только подсвеченные телефоны"_s));
    v->addWidget(Check(TSetting::cbSummarBalance, u"Показывать суммарный баланс по всем телефонам"_s));

    auto *sets = new QGroupBox(u"Наборы параметров"_s);
    auto *sh = new QHBoxLayout(sets);
    m_paramSet = new QComboBox;
    m_paramSet->setObjectName(u"cbParamSet"_s);
    m_paramSet->setEditable(true);
    m_paramSet->setMinimumWidth(200);
    auto *bnSave = new QPushButton(u"Сохранить набор"_s);
    bnSave->setObjectName(u"bnSaveParamSet"_s);
    auto *bnDelete = new QPushButton(u"Удалить набор"_s);
    bnDelete->setObjectName(u"bnDeleteParamSet"_s);
    sh->addWidget(new QLabel(u"Название:"_s));
    sh->addWidget(m_paramSet, 1);
    sh->addWidget(bnSave);
    sh->addWidget(bnDelete);
    v->addWidget(sets);
    v->addStretch();

    // Builds the callbacks that the named-set functions use to warn, inform and ask yes or no,
    // each shown over this dialog.
    auto prompts = [this] {
        TParamSetPrompts p;
        p.Warning = [this](const QString &t) { ShowMessage(this, t, TMessageKind::Warning); };
        p.Information = [this](const QString &t) { ShowMessage(this, t, TMessageKind::Information); };
        p.Confirm = [this](const QString &t) { return AskYesNo(this, t, TMessageKind::Information); };
        return p;
    };
    // Picking a name hands it to UpdateParamSetList, which refreshes the list and reloads the
    // column boxes and the two options below them.
    connect(m_paramSet, &QComboBox::activated, this, [this](int i) {
        GuardEntry([&] { UpdateParamSetList(m_paramSet->itemText(i)); });
    });
    connect(bnSave, &QPushButton::clicked, this, [this, prompts] {
        GuardEntry([&] {
            // The column boxes and the two options are written out before SaveNamedParamSet runs.
            SaveControls(this, ColumnCheckBoxes());
            SaveControls(this, {TSetting::cbShowOnlySelectedPhones, TSetting::cbSummarBalance});
            TParamSetList list;
            // The trimmed name is kept so it can be selected again afterwards. The untrimmed text
            // is what SaveNamedParamSet receives.
            const QString name = m_paramSet->currentText().trimmed();
            if (SaveNamedParamSet(m_ini, m_paramSet->currentText(), prompts(), &list)) UpdateParamSetList(name);
        });
    });
    connect(bnDelete, &QPushButton::clicked, this, [this, prompts] {
        GuardEntry([&] {
            TParamSetList list;
            // After a delete, the list is filled again from the remaining names and left with no
            // selection and empty edit text.
            if (DeleteNamedParamSet(m_ini, m_paramSet->currentText(), prompts(), &list)) {
                m_paramSet->clear();
                m_paramSet->addItems(list.Names);
                m_paramSet->setCurrentIndex(-1);
                m_paramSet->setEditText(QString());
            }
        });
    });
    return Scrolled(content);
}

QWidget *TfrmSetup::BuildConnectionPage() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    auto *periodical = Radio(TSetting::rbConnection_Periodical, u"Периодический запрос"_s);
    auto *period = Named(new QComboBox, TSetting::cbRefreshTime);
    period->addItems(RefreshPeriodItems());
    auto *a = new QLabel(u"Каждые"_s);
    a->setObjectName(u"lblRefresh_a"_s);
    auto *b = new QLabel(u"часа"_s);
    b->setObjectName(u"lblRefresh_b"_s);
    // The labels around the period list follow the chosen text through PeriodLabels.
    connect(period, &QComboBox::currentTextChanged, this, [a, b](const QString &t) {
        const TPeriodLabels l = PeriodLabels(t);
        a->setText(l.Before);
        b->setText(l.After);
    });
    v->addWidget(periodical);
    auto *pr = Row({a, period, b});
    pr->setContentsMargins(24, 0, 0, 0);
    v->addLayout(pr);

    v->addWidget(Radio(TSetting::rbConnection_Task, u"По расписанию"_s));
    auto *tasks = new QGridLayout;
    tasks->setContentsMargins(24, 0, 0, 0);
    // Eight schedule slots, four to a row. Slot k goes to row (k-1)/4 and column (k-1)%4, so slot
    // 5 starts the second row at column 0.
    for (int k = 1; k <= 8; ++k) {
        auto *cb = Check(TaskCheckSetting(k), QString());
        auto *dt = Named(new QTimeEdit, TaskTimeSetting(k));
        dt->setDisplayFormat(u"HH:mm"_s);
        // A slot's time can be edited only while its box is ticked, so each tick runs the enabling
        // again.
        connect(cb, &QCheckBox::toggled, this, [this] { ApplyDependentStates(); });
        auto *cell = new QHBoxLayout;
        cell->addWidget(cb);
        cell->addWidget(dt);
        cell->addStretch();
        tasks->addLayout(cell, (k - 1) / 4, (k - 1) % 4);
    }
    v->addLayout(tasks);
    v->addWidget(Radio(TSetting::rbConnection_Manual, u"Производить запросы только вручную"_s));
    // The radios are looked up under content because the page is not inside the dialog yet.
    // ApplyDependentStates then decides whether the period list or the schedule can be used.
    for (TSetting s : {TSetting::rbConnection_Periodical, TSetting::rbConnection_Task, TSetting::rbConnection_Manual})
        connect(qobject_cast<QRadioButton *>(ControlOf(content, s)), &QRadioButton::toggled, this,
                [this] { ApplyDependentStates(); });
    v->addSpacing(8);
    v->addWidget(Check(TSetting::cbAutoReRquest,
                       u"Автоматически повторить запрос по \"неудачным\" попыткам (2 раза)"_s));
    v->addWidget(Check(TSetting::cbAutoStart, u"Запускать программу при запуске Windows"_s));
    v->addWidget(Check(TSetting::cbExecAfterRun, u"Запрашивать баланс сразу после запуска"_s));
    auto *timeout = Edit(TSetting::edTimeOutMinutes, 50);
    // The timeout accepts a decimal number of minutes.
    FilterEdit(timeout, true);
    v->addLayout(Row({new QLabel(u"Завершить запрос по телефону, если баланс не получен в течении"_s), timeout,
                      new QLabel(u"минут."_s)}));
    v->addWidget(Check(TSetting::cbShowInnerBrowser,
                       u"При выполнении запроса показывать внутренний браузер (для отладки)"_s));
    auto *proxy = new QPushButton(u"Proxy Server"_s);
    proxy->setObjectName(u"bnProxyServer"_s);
    // The proxy dialog runs modally over this one and stores its own choice.
    connect(proxy, &QPushButton::clicked, this, [this] {
        GuardEntry([this] {
            TfrmProxyServerSetup dlg(m_ini, this);
            dlg.exec();
        });
    });
    v->addLayout(Row({proxy}));
    v->addStretch();
    return Scrolled(content);
}

QWidget *TfrmSetup::BuildColoursPage() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    auto *marks = new QGroupBox(u"Подсвечивать телефоны"_s);
    auto *mf = new QGridLayout(marks);
    auto *markBalance = Check(TSetting::cbMarkIfBalance, u"Баланс меньше ($)"_s);
    auto *balance = Edit(TSetting::edBalanceLessThen, 70);
    FilterEdit(balance, true);
    auto *markTurnOff = Check(TSetting::cbMarkIfTurnOff, u"Отключение менее чем через (дней)"_s);
    auto *turnOff = Edit(TSetting::edTurnOffLessThen, 70);
    FilterEdit(turnOff, true);
    mf->addWidget(markBalance, 0, 0);
    mf->addWidget(balance, 0, 1);
    mf->addWidget(markTurnOff, 1, 0);
    mf->addWidget(turnOff, 1, 1);
    mf->setColumnStretch(2, 1);
    v->addWidget(marks);
    // Each highlight box enables its threshold field and changes how the tray is drawn.
    for (QCheckBox *cb : {markBalance, markTurnOff})
        connect(cb, &QCheckBox::toggled, this, [this] {
            ApplyDependentStates();
            TrayLookChanged();
        });
    // Typing a balance threshold redraws the tray as it changes.
    connect(balance, &QLineEdit::textChanged, this, [this] { TrayLookChanged(); });

    auto *tray = new QGroupBox(u"Иконка в трее"_s);
    auto *tf = new QGridLayout(tray);
    auto *font = Named(new QComboBox, TSetting::cbTray_FontName);
    font->addItems(QFontDatabase::families());
    // Arial is added at the top when the font database lacks it, so that name can still be chosen.
    if (font->findText(u"Arial"_s) < 0) font->insertItem(0, u"Arial"_s);
    auto *bold = Check(TSetting::cbTray_FontBold, u"Жирный шрифт"_s);
    auto *autoSize = Check(TSetting::cbTray_FontAutoSize, u"Автоматически подбирать размер шрифта"_s);
    auto *size = Named(new QComboBox, TSetting::cbTray_FontSize);
    // Font sizes 1 to 18 are offered as text items.
    for (int i = 1; i <= 18; ++i) size->addItem(QString::number(i));
    auto *sizeLabel = new QLabel(u"Размер шрифта:"_s);
    sizeLabel->setObjectName(u"lblTray_FontSize"_s);
    auto *normal = Named(new TColorButton(u"Нормальный цвет"_s, TColorButton::TextColour), TSetting::sbTray_NormalColor);
    auto *select = Named(new TColorButton(u"Цвет подсветки"_s, TColorButton::TextColour), TSetting::sbTray_SelectColor);
    tf->addWidget(new QLabel(u"Шрифт:"_s), 0, 0);
    tf->addWidget(font, 0, 1);
    tf->addWidget(bold, 0, 2);
    tf->addWidget(autoSize, 1, 0, 1, 2);
    tf->addWidget(sizeLabel, 2, 0);
    tf->addWidget(size, 2, 1);
    tf->addWidget(normal, 3, 0);
    tf->addWidget(select, 3, 1);
    tf->setColumnStretch(3, 1);
    v->addWidget(tray);
    connect(font, &QComboBox::currentTextChanged, this, [this] { TrayLookChanged(); });
    connect(size, &QComboBox::currentTextChanged, this, [this] { TrayLookChanged(); });
    connect(bold, &QCheckBox::toggled, this, [this] { TrayLookChanged(); });
    connect(autoSize, &QCheckBox::toggled, this, [this] {
        ApplyDependentStates();
        TrayLookChanged();
    });
    connect(normal, &TColorButton::ColorChosen, this, [this] { TrayLookChanged(); });
    connect(select, &TColorButton::ColorChosen, this, [this] { TrayLookChanged(); });

    auto *info = new QGroupBox(u"Информационное окно"_s);
    auto *ih = new QHBoxLayout(info);
    // These buttons pick the info window's background colours for its normal, requesting and
    // failed states.
    ih->addWidget(Named(new TColorButton(u"Обычный"_s, TColorButton::FaceColour), TSetting::plInfoColor_Normal));
    ih->addWidget(Named(new TColorButton(u"Идет запрос"_s, TColorButton::FaceColour), TSetting::plInfoColor_Request));
    ih->addWidget(Named(new TColorButton(u"Запрос неудачный"_s, TColorButton::FaceColour), TSetting::plInfoColor_Error));
    ih->addStretch();
    v->addWidget(info);
    v->addStretch();
    return Scrolled(content);
}

QWidget *TfrmSetup::BuildAdditionalPage() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    auto *avg = new QGroupBox(u"Расчитывать средний расход в день (Р)"_s);
    auto *ag = new QVBoxLayout(avg);
    auto *rbDays = Radio(TSetting::rbAverageDays, u"За последние"_s);
    auto *days = Edit(TSetting::edAverageDays, 50);
    FilterEdit(days, false);
    auto *rbBegin = Radio(TSetting::rbAverageBegin, u"За период, начиная с "_s);
    auto *begin = Edit(TSetting::edAverageBegin, 50);
    FilterEdit(begin, false);
    ag->addLayout(Row({rbDays, days, new QLabel(u"дней"_s)}));
    ag->addLayout(Row({rbBegin, begin, new QLabel(u"числа каждого месяца"_s)}));
    // Each averaging radio enables only its own number field.
    for (QRadioButton *rb : {rbDays, rbBegin}) connect(rb, &QRadioButton::toggled, this, [this] { ApplyDependentStates(); });
    v->addWidget(avg);
    auto *caption = Check(TSetting::cbShowPhoneFormCaption, u"Показывать заголовок (Caption) информационного окна"_s);
    // The change is applied to the phones window through the hook as soon as the box is clicked,
    // before any save.
    connect(caption, &QCheckBox::clicked, this, [](bool on) {
        if (SetupDialogHooks().ShowPhonesWindowCaption) SetupDialogHooks().ShowPhonesWindowCaption(on);
    });
    v->addWidget(caption);
    auto *update = Check(TSetting::cbAutoUpdate, u"Автоматически проверять обновления программы каждые"_s);
    auto *updateDays = Edit(TSetting::edAutoUpdateDays, 50);
    FilterEdit(updateDays, false);
    connect(update, &QCheckBox::toggled, this, [this] { ApplyDependentStates(); });
    v->addLayout(Row({update, updateDays, new QLabel(u"дней"_s)}));
    auto *hint = Edit(TSetting::edTrayHintPhones, 50);
    FilterEdit(hint, false);
    v->addLayout(Row({new QLabel(u"При наведении мышки на иконку программы показывать"_s), hint,
                      new QLabel(u"телефонов"_s)}));
    // Precision choices are listed in a fixed order: automatic, then 0, 2 and 4 decimal places.
    auto *digits = Named(new QComboBox, TSetting::cbBalanceDigits);
    digits->addItems({u"Автоматически"_s, u"0 знаков после запятой"_s, u"2 знака после запятой"_s,
                      u"4 знака после запятой"_s});
    v->addLayout(Row({new QLabel(u"Точность баланса:"_s), digits}));
    v->addWidget(Check(TSetting::cbNullIsError,
                       u"Воспринимать нулевые значения баланса как ошибку и не заносить в БД"_s));
    v->addWidget(Check(TSetting::cbMTSGetBalanceFromFirstPage,
                       u"МТС: получать только баланс (без захода на дополнительные страницы)"_s));
    v->addWidget(Check(TSetting::cbBeelineOnlyBalance,
                       u"БиЛайн: получать только баланс (без захода на доп. страницы)"_s));
    v->addWidget(Check(TSetting::cbBanUseDataBase, u"Запретить использование базы данных (история запросов)"_s));
    auto *backup = new QGroupBox(u"Резервная копия информации и настроек"_s);
    auto *bh = new QHBoxLayout(backup);
    auto *bnSave = new QPushButton(u"Создать резервную копию"_s);
    bnSave->setObjectName(u"bnSaveBackup"_s);
    auto *bnRestore = new QPushButton(u"Восстановить из резервной копии"_s);
    bnRestore->setObjectName(u"bnRestoreBackup"_s);
    // Both backup buttons run their handlers through GuardEntry.
    connect(bnSave, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnSaveBackupClick(); }); });
    connect(bnRestore, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnRestoreBackupClick(); }); });
    bh->addWidget(bnSave);
    bh->addWidget(bnRestore);
    bh->addStretch();
    v->addWidget(backup);
    v->addStretch();
    return Scrolled(content);
}

QWidget *TfrmSetup::BuildMailPage() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    auto *send = Check(TSetting::cbSendMail, u"Пересылать баланс на e-mail"_s);
    v->addWidget(send);
    auto *form = new QFormLayout;
    form->addRow(u"Кому:"_s, Edit(TSetting::edMailAddress));
    form->addRow(u"От кого:"_s, Edit(TSetting::edFromAddress));
    form->addRow(u"SMTP-сервер"_s, Edit(TSetting::edSmtpServer));
    v->addLayout(form);
    auto *auth = Check(TSetting::cbMailAuth, u"Авторизироваться на SMTP-сервере"_s);
    v->addWidget(auth);
    auto *af = new QFormLayout;
    af->setContentsMargins(24, 0, 0, 0);
    af->addRow(u"Логин"_s, Edit(TSetting::edSmtpLogin, 200));
    auto *pass = Edit(TSetting::edSmtpPassword, 200);
    pass->setEchoMode(QLineEdit::Password);
    af->addRow(u"Пароль"_s, pass);
    v->addLayout(af);
    auto *format = new QGroupBox(u"Формат письма"_s);
    auto *fh = new QHBoxLayout(format);
    fh->addWidget(Radio(TSetting::rbSendMail_AsPlainText, u"Текст (баланс)"_s));
    fh->addWidget(Radio(TSetting::rbSendMail_AsHtml, u"HTML (баланс)"_s));
    fh->addWidget(Radio(TSetting::rbSendMail_AsHtml_Full, u"HTML (как в инф.окне)"_s));
    fh->addStretch();
    v->addWidget(format);
    auto *when = new QGroupBox(u"Когда отсылать"_s);
    auto *wv = new QVBoxLayout(when);
    auto *every = Radio(TSetting::rbSendMail_EveryRequest, u"после каждого запроса"_s);
    auto *oneDay = Radio(TSetting::rbSendMail_OneDay, u"один раз в сутки в"_s);
    auto *dt = Named(new QTimeEdit, TSetting::dtSendMail_OneDay);
    dt->setDisplayFormat(u"HH:mm"_s);
    wv->addWidget(every);
    wv->addLayout(Row({oneDay, dt}));
    v->addWidget(when);
    v->addWidget(Check(TSetting::cbSendMailOnlyRed, u"Отсылать только \"подсвеченные\" телефоны"_s));
    auto *test = new QPushButton(u"Отправить тестовое письмо !"_s);
    test->setObjectName(u"bnSendTestMail"_s);
    v->addLayout(Row({test}));
    v->addStretch();
    // The mail, authorisation and schedule toggles all re-run the enabling of the mail fields.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{send, auth, every, oneDay})
        connect(b, &QAbstractButton::toggled, this, [this] { ApplyDependentStates(); });
    connect(test, &QPushButton::clicked, this, [this] {
        GuardEntry([this] {
            try {
                const bool onlyRed = qobject_cast<QCheckBox *>(ControlOf(this, TSetting::cbSendMailOnlyRed))->isChecked();
                // The report is sent with the dialog's current mail settings.
                TSetupModel saved = Setup();
                // Every control is written into the model for the send, and the earlier model is
                // put back afterwards, so a test mail saves no settings.
                SaveControls(this);
                const auto &send = SettingsHooks().SendTestMail;
                const QString error =
                    HookLive(send) ? send(onlyRed) : u"Отправка почты в этой сборке недоступна"_s;
                Setup() = saved;
                // An empty string from the hook means success; any other text is shown as an
                // error.
                if (error.isEmpty()) ShowMessage(this, u"Тестовое письмо успешно отправлено !"_s);
                else ShowMessage(this, error, TMessageKind::Error);
            } catch (...) {
                RethrowWithPrefix(u"TfrmSetup.bnSendTestMailClick"_s);
            }
        });
    });
    return Scrolled(content);
}

QWidget *TfrmSetup::BuildWwwPage() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    auto *on = Check(TSetting::cbWWWEnabled, u"Запустить встроенный WEB-сервер"_s);
    v->addWidget(on);
    auto *form = new QFormLayout;
    form->setContentsMargins(24, 0, 0, 0);
    auto *port = Edit(TSetting::edWWWPort, 80);
    // The port accepts digits only.
    FilterEdit(port, false);
    auto *pass = Edit(TSetting::edWWWPassword, 160);
    pass->setEchoMode(QLineEdit::Password);
    form->addRow(u"Порт:"_s, port);
    form->addRow(u"Пароль [a-z, 0-9]:"_s, pass);
    v->addLayout(form);
    v->addWidget(Check(TSetting::cbWWWShowSumm, u"Показывать строку \"Сумма по всем телефонам\""_s));
    auto *ip = new QLabel;
    ip->setObjectName(u"lblWWWIPAddress"_s);
    v->addWidget(ip);
    v->addWidget(new QLabel(u"После сохранения настроек скопируйте в браузер этот адрес:"_s));
    auto *sample = new QLineEdit;
    sample->setObjectName(u"edWWWSampleAddress"_s);
    sample->setReadOnly(true);
    v->addWidget(sample);
    v->addStretch();
    connect(on, &QCheckBox::toggled, this, [this] { ApplyDependentStates(); });
    // The sample address is built again on every change to the port text.
    connect(port, &QLineEdit::textChanged, this, [this] { UpdateWwwAddress(); });
    return Scrolled(content);
}

// Builds a page of wrapped text, with the plugin editor button when it is asked for and the hook
// is live.
QWidget *TfrmSetup::BuildPluginsPage(const QString &text, bool editorButton) {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    v->addWidget(l);
    if (QWidget *b = editorButton ? PluginEditorButton() : nullptr) v->addLayout(Row({b}));
    v->addStretch();
    return page;
}

// Returns null when the editor hook is not live, so callers add the button only when one exists.
QPushButton *TfrmSetup::PluginEditorButton() {
    if (!HookLive(SetupDialogHooks().StartPluginEditor)) return nullptr;
    auto *b = new QPushButton(u"Создать / редактировать плагин"_s);
    b->setObjectName(u"bnCreateEditPlugin"_s);
    connect(b, &QPushButton::clicked, this, [] {
        if (SetupDialogHooks().StartPluginEditor) SetupDialogHooks().StartPluginEditor();
    });
    return b;
}

// --- state -------------------------------------------------------------------------------

void TfrmSetup::LoadFromModel() {
    // The controls' change signals while they are filled are not the user's changes.
    m_loading = true;
    // LoadControls fills every setting-bound control from the model. Their change signals still
    // fire, but TrayLookChanged ignores them while m_loading is set.
    LoadControls(this);
    // A period the list does not offer is asked every 24 hours: the list shows that.
    auto *period = qobject_cast<QComboBox *>(ControlOf(this, TSetting::cbRefreshTime));
    // Example: a stored period that is not in a list of N items leaves the index at -1, and the
    // last item, index N-1, is selected.
    if (period && period->currentIndex() < 0) period->setCurrentIndex(period->count() - 1);
    m_loading = false;
    // The phone table's snapshot is taken again after loading, so Cancel returns to this state.
    m_phones->TakeSnapshot();
    m_phones->Reload();
    UpdateTrayRadios();
    // An empty name leaves the selection to UpdateSavedParamSet; the combo box shows whatever it
    // reports as selected.
    UpdateParamSetList(QString());
    UpdateWwwAddress();
    // Runs last, after every control holds its loaded value.
    ApplyDependentStates();
}

// When a phone is chosen for the tray, both radios are cleared. Otherwise exactly one stays
// checked: "not show" takes the opposite of "minimal". Example: with no tray phone and "minimal"
// unchecked, "not show" becomes checked.
void TfrmSetup::UpdateTrayRadios() {
    const bool phone = m_phones->TrayPhone() != 0;
    if (phone) {
        m_trayMinimal->setChecked(false);
        m_trayNotShow->setChecked(false);
    } else {
        m_trayNotShow->setChecked(!m_trayMinimal->isChecked());
    }
}

void TfrmSetup::UpdatePhoneCount(int count) { m_phoneCount->setText(u"Телефонов: %1"_s.arg(count)); }

void TfrmSetup::UpdateWwwAddress() {
    auto *port = qobject_cast<QLineEdit *>(ControlOf(this, TSetting::edWWWPort));
    auto *ip = findChild<QLabel *>(u"lblWWWIPAddress"_s);
    auto *sample = findChild<QLineEdit *>(u"edWWWSampleAddress"_s);
    // The lookups fail only when the WWW controls cannot be found under the dialog, and then
    // nothing is shown.
    if (!port || !ip || !sample) return;
    const QString address = LocalIpAddress();
    ip->setText(u"IP-адрес этого компьютера: "_s + address);
    sample->setText(WwwSampleAddress(address, port->text()));
}

// m_loadingParamSet stays set while the list and the boxes are refilled, so ColumnBoxClicked keeps
// the set's name during that time.
void TfrmSetup::UpdateParamSetList(const QString &name) {
    m_loadingParamSet = true;
    const TParamSetList list = UpdateSavedParamSet(m_ini, name);
    m_paramSet->clear();
    m_paramSet->addItems(list.Names);
    // A selected name that is not in the list gives -1, which means no item and empty edit text.
    const int i = list.Names.indexOf(list.Selected);
    m_paramSet->setCurrentIndex(i);
    if (i < 0) m_paramSet->setEditText(QString());
    // Only the column boxes and the two options are reloaded from the model; controls on other
    // pages keep their values.
    QList<TSetting> rows = ColumnCheckBoxes();
    rows << TSetting::cbShowOnlySelectedPhones << TSetting::cbSummarBalance;
    LoadControls(this, rows);
    m_loadingParamSet = false;
}

// Shift+click copies the clicked box's new state to every other tristate box that is still
// partial. Any user change then clears the set's name, because the boxes no longer match a saved
// set.
void TfrmSetup::ColumnBoxClicked(QCheckBox *box) {
    if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
        for (const TSetting s : ColumnCheckBoxes()) {
            auto *other = qobject_cast<QCheckBox *>(ControlOf(this, s));
            if (other && other != box && other->isTristate() && other->checkState() == Qt::PartiallyChecked)
                other->setCheckState(box->checkState());
        }
    }
    if (!m_loadingParamSet) {
        m_paramSet->setCurrentIndex(-1);
        m_paramSet->setEditText(QString());
    }
}

// Sets each control's enabled state from the boxes and radios it depends on. A setting whose
// control is not found counts as unchecked and is skipped when enabling.
void TfrmSetup::ApplyDependentStates() {
    auto box = [this](TSetting s) { return qobject_cast<QAbstractButton *>(ControlOf(this, s)); };
    auto on = [&](TSetting s) {
        QAbstractButton *b = box(s);
        return b && b->isChecked();
    };
    auto enable = [this](TSetting s, bool e) {
        if (QWidget *w = ControlOf(this, s)) w->setEnabled(e);
    };
    // Connection: period list, or the schedule, or manual only.
    const bool periodical = on(TSetting::rbConnection_Periodical), task = on(TSetting::rbConnection_Task);
    enable(TSetting::cbRefreshTime, periodical);
    for (const char *n : {"lblRefresh_a", "lblRefresh_b"})
        if (auto *l = findChild<QLabel *>(QString::fromLatin1(n))) l->setEnabled(periodical);
    for (int k = 1; k <= 8; ++k) {
        enable(TaskCheckSetting(k), task);
        // A slot's time needs both the schedule mode and that slot's box. Example: with the
        // schedule on and slot 3 unticked, time 3 is disabled while box 3 stays enabled.
        enable(TaskTimeSetting(k), task && on(TaskCheckSetting(k)));
    }
    // Alarm thresholds.
    enable(TSetting::edBalanceLessThen, on(TSetting::cbMarkIfBalance));
    enable(TSetting::edTurnOffLessThen, on(TSetting::cbMarkIfTurnOff));
    // Tray font size.
    const bool autoSize = on(TSetting::cbTray_FontAutoSize);
    enable(TSetting::cbTray_FontSize, !autoSize);
    if (auto *l = findChild<QLabel *>(u"lblTray_FontSize"_s)) l->setEnabled(!autoSize);
    // Update check and averaging.
    enable(TSetting::edAutoUpdateDays, on(TSetting::cbAutoUpdate));
    enable(TSetting::edAverageDays, on(TSetting::rbAverageDays));
    enable(TSetting::edAverageBegin, on(TSetting::rbAverageBegin));
    // Mail.
    const bool mail = on(TSetting::cbSendMail);
    for (TSetting s : {TSetting::edMailAddress, TSetting::edFromAddress, TSetting::edSmtpServer, TSetting::cbMailAuth,
                       TSetting::rbSendMail_AsPlainText, TSetting::rbSendMail_AsHtml, TSetting::rbSendMail_AsHtml_Full,
                       TSetting::rbSendMail_EveryRequest, TSetting::rbSendMail_OneDay, TSetting::cbSendMailOnlyRed})
        enable(s, mail);
    // The test-mail button follows the main mail box.
    if (auto *b = findChild<QPushButton *>(u"bnSendTestMail"_s)) b->setEnabled(mail);
    enable(TSetting::dtSendMail_OneDay, mail && on(TSetting::rbSendMail_OneDay));
    // Login and password need both mail sending and SMTP authorisation. Example: authorisation
    // ticked with mail off leaves both disabled.
    const bool auth = mail && on(TSetting::cbMailAuth);
    enable(TSetting::edSmtpLogin, auth);
    enable(TSetting::edSmtpPassword, auth);
    // Web server.
    const bool www = on(TSetting::cbWWWEnabled);
    for (TSetting s : {TSetting::edWWWPort, TSetting::edWWWPassword, TSetting::cbWWWShowSumm}) enable(s, www);
    for (const char *n : {"lblWWWIPAddress", "edWWWSampleAddress"})
        if (auto *w = findChild<QWidget *>(QString::fromLatin1(n))) w->setEnabled(www);
}

void TfrmSetup::TrayLookChanged() {
    // Returns at once while LoadFromModel fills the controls, so loading pushes nothing into the
    // model.
    if (m_loading) return;
    // The tray shows the dialog's current look at once; Cancel puts the model back.
    static const QList<TSetting> trayRows{
        TSetting::rbTrayShowMinimal,  TSetting::rbTrayShowMinutes,   TSetting::rbTrayShowInternet,
        TSetting::rbTrayShowSpendBalance, TSetting::cbMarkIfBalance, TSetting::edBalanceLessThen,
        TSetting::cbMarkIfTurnOff,    TSetting::cbTray_FontName,     TSetting::cbTray_FontBold,
        TSetting::cbTray_FontAutoSize, TSetting::cbTray_FontSize,    TSetting::sbTray_NormalColor,
        TSetting::sbTray_SelectColor};
    // Only these rows are written into the model; the rest of the dialog stays unsaved until Save
    // or Apply.
    SaveControls(this, trayRows);
    // The tray is redrawn only when the hook is set.
    if (SetupDialogHooks().RedrawTray) SetupDialogHooks().RedrawTray();
}

// --- rows' dialogs -------------------------------------------------------------------------

void TfrmSetup::ChooseOperator(int slot) {
    try {
        // The slot's phone record is taken by reference. The dialog is filled from it and writes
        // back into it only on OK, so Cancel leaves the record unchanged.
        TPhonePointer &p = PhonePointer(slot);
        TfrmIssaUrlChoose dlg(m_ini, this);
        dlg.Prepare(p.Region, p.CustomOperator, p.Password, p.Number, p.ExSetup.AddUrl);
        if (dlg.exec() != QDialog::Accepted) return;
        dlg.ApplyTo(p);
        // The table row is refreshed so it shows the new operator and values.
        m_phones->RefreshRow(slot);
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnIssaClick"_s);
    }
}

void TfrmSetup::EditExSetup(int slot) {
    try {
        TfrmExSetupPhone dlg(this);
        // The slot's extra setup and the group names go into the dialog. On OK the result is saved
        // back into the same record and the row is refreshed.
        dlg.LoadExSetupPhone(slot, PhonePointer(slot).ExSetup, PhoneGroupNames());
        if (dlg.exec() != QDialog::Accepted) return;
        dlg.SaveExSetupPhone(PhonePointer(slot).ExSetup, PhoneGroupNames());
        m_phones->RefreshRow(slot);
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnExSetupClick"_s);
    }
}

// --- checks and buttons ----------------------------------------------------------------------

void TfrmSetup::ShowFailure(const TSetupCheckFailure &f) {
    // Phone-number and password failures select the failing cell in the table. Any other field is
    // treated as a WWW field: the port gets focus for a port failure and the password field for
    // any other.
    if (f.Field == TSetupField::PhoneNumber || f.Field == TSetupField::PhonePassword) {
        ShowPage(u"Телефоны"_s);
        // RowOfSlot turns the failing phone slot into its table row.
        const QModelIndex i = m_phones->index(TPhoneTableModel::RowOfSlot(f.Slot),
                                              f.Field == TSetupField::PhoneNumber ? TPhoneTableModel::ColNumber
                                                                                  : TPhoneTableModel::ColPassword);
        m_phonesView->scrollTo(i);
        m_phonesView->setCurrentIndex(i);
        m_phonesView->setFocus();
    } else {
        ShowPage(u"WWW"_s);
        if (QWidget *w = ControlOf(this, f.Field == TSetupField::WwwPort ? TSetting::edWWWPort : TSetting::edWWWPassword))
            w->setFocus();
    }
    // A failure marked as a warning is shown as a warning; any other is shown as an error.
    ShowMessage(this, f.Message, f.Warning ? TMessageKind::Warning : TMessageKind::Error);
}

bool TfrmSetup::RunChecks() {
    // A value still being typed in the phone table is taken first (leaving the cell commits it).
    m_phonesView->setCurrentIndex(QModelIndex());
    const auto *port = qobject_cast<QLineEdit *>(ControlOf(this, TSetting::edWWWPort));
    const auto *pass = qobject_cast<QLineEdit *>(ControlOf(this, TSetting::edWWWPassword));
    // cbWWWEnabled exists even when the WWW page is hidden, because that page is built either way.
    const bool www = qobject_cast<QCheckBox *>(ControlOf(this, TSetting::cbWWWEnabled))->isChecked();
    // CheckBeforeSaving returns either a failure or nothing, and a failure stops the save before
    // anything is written.
    if (const auto f = CheckBeforeSaving(www, port->text(), pass->text())) {
        ShowFailure(*f);
        return false;
    }
    return true;
}

bool TfrmSetup::SaveFiles(bool andOptions) {
    // The phone list first: when it cannot be written nothing else is, and the old files stay.
    try {
        SavePhonesInfoToIni(PhonesFilePath(), PhoneSlotCount);
    } catch (...) {
        const QString msg = ExceptionMessage(std::current_exception());
        Log(msg, true);
        ShowMessage(this, u"Настройки не сохранены: "_s + msg, TMessageKind::Error);
        return false;
    }
    // Next, every control goes into the model and the phone snapshot is taken again, so a later
    // Cancel returns to what was saved.
    SaveControls(this);
    m_phones->TakeSnapshot();
    // The name is stored as current only if its section exists; otherwise an empty name is
    // written. Example: a name typed but never saved as a set is stored as empty.
    QString name = m_paramSet->currentText().trimmed();
    if (!m_ini.SectionExists(ParamSetPrefix + name)) name.clear();
    m_ini.WriteString(ParamSetSection, ParamSetCurrentKey, name);
    // When andOptions is false, the settings file itself is not written and the model and plugin
    // snapshots stay as they are.
    if (!andOptions) return true;
    try {
        SaveIniFile(m_ini);
        // When m_ini is the shared options file, WriteOptionsIni also runs after SaveIniFile.
        if (&m_ini == &OptionsIni()) WriteOptionsIni();
    } catch (...) {
        const QString msg = ExceptionMessage(std::current_exception());
        Log(msg, true);
        ShowMessage(this, u"Настройки не сохранены: "_s + msg, TMessageKind::Error);
        return false;
    }
    // The snapshots move forward only after both writes succeed, so after a failure Cancel still
    // restores the earlier state.
    m_modelSnapshot->Model = Setup();
    m_plugins->TakeSnapshot();
    return true;
}

bool TfrmSetup::bnOKClick() {
    try {
        if (!RunChecks()) return false;
        if (!SaveFiles(true)) return false;
        // With m_done set, a later reject or close of the dialog skips the Cancel restore.
        m_done = true;
        accept();
        return true;
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnOKClick"_s);
    }
}

bool TfrmSetup::bnApplyClick() {
    try {
        if (!RunChecks()) return false;
        // Apply saves exactly like OK but keeps the dialog open.
        if (!SaveFiles(true)) return false;
        ShowMessage(this, u"Настройки программы сохранены"_s);
        return true;
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnApplyClick"_s);
    }
}

void TfrmSetup::bnCancelClick() {
    try {
        // Painting is held off while the three snapshots are restored, so the dialog never redraws
        // half restored.
        setUpdatesEnabled(false);
        m_phones->RestoreSnapshot();
        Setup() = m_modelSnapshot->Model;
        m_plugins->RestoreSnapshot();
        setUpdatesEnabled(true);
        // The redraw after the restore removes the live changes that TrayLookChanged pushed to the
        // tray.
        if (SetupDialogHooks().RedrawTray) SetupDialogHooks().RedrawTray();
        m_done = true;
        // QDialog::reject is called directly, bypassing this class's reject, which would otherwise
        // run Cancel a second time.
        QDialog::reject();
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnCancelClick"_s);
    }
}

// --- the phone list's import and export ------------------------------------------------------

namespace {
// Shared by import and export: the replace warning and the file filters for the two formats.
const QString ImportConfirmText = u"Внимание! Все номера и пароли будут заменены новыми. Продолжить?"_s;
const QString XlsxFilters = u"Книга Excel (*.xlsx);;Все файлы (*)"_s;
const QString TextFilters = u"Текст с табуляциями (*.csv *.txt);;Все файлы (*)"_s;
}  // namespace

bool TfrmSetup::ImportPhones(bool xlsx) {
    // The stop flag is reset before the import starts.
    RunFlags().StopRequest = false;
    const QString file = AskOpenFileName(this, u"Импорт телефонов"_s, ExportFolder(), xlsx ? XlsxFilters : TextFilters);
    // An empty name means the file dialog was cancelled, and nothing changes.
    if (file.isEmpty()) return false;
    // The whole file is read and checked before any row changes.
    const TPhoneListRead list = xlsx ? ReadPhoneListXlsx(file) : ReadPhoneListText(file);
    if (!list.Error.isEmpty()) {
        const QString msg = u"Ошибка импорта из файла "_s + QDir::toNativeSeparators(file) + u":\r\n"_s + list.Error +
                            u"\r\nТелефоны не изменены."_s;
        // The log line gets spaces in place of the CRLF breaks, so it stays on one line.
        Log(QString(msg).replace(u"\r\n"_s, u" "_s), true);
        ShowMessage(this, msg, TMessageKind::Error);
        return false;
    }
    if (!AskYesNo(this, ImportConfirmText, TMessageKind::Information)) return false;
    // Any open cell editor is closed before the rows are replaced.
    m_phonesView->setCurrentIndex(QModelIndex());
    // ApplyPhoneList returns the number of phones taken in, which the count label and the messages
    // show.
    const int count = ApplyPhoneList(list);
    m_phones->Reload();
    UpdatePhoneCount(count);
    UpdateTrayRadios();
    TrayLookChanged();
    // Ignored counts rows past the PhoneSlotCount limit. These rows are only logged; the user is
    // not told.
    if (list.Ignored > 0)
        Log(u"Импорт телефонов: строки после %1-й не прочитаны (телефонов не больше %1)"_s.arg(PhoneSlotCount));
    Log(u"Импорт телефонов из %1: %2"_s.arg(QDir::toNativeSeparators(file)).arg(count));
    ShowMessage(this, u"Импорт успешно завершен!\r\nТелефонов: "_s + QString::number(count));
    return true;
}

bool TfrmSetup::ExportPhones(bool xlsx) {
    RunFlags().StopRequest = false;
    m_phonesView->setCurrentIndex(QModelIndex());  // a value being typed is taken first
    QString file = AskSaveFileName(this, u"Экспорт телефонов"_s, ExportFolder() + (xlsx ? u"/phones.xlsx"_s : u"/phones.csv"_s),
                                   xlsx ? XlsxFilters : TextFilters);
    if (file.isEmpty()) return false;
    // A name typed without an extension gets the format's one. Example: "list" becomes "list.csv"
    // for text.
    if (QFileInfo(file).suffix().isEmpty()) file += xlsx ? u".xlsx"_s : u".csv"_s;
    if (QFileInfo::exists(file) &&
        !AskYesNo(this, u"Файл "_s + file + u" существует. Заменить?"_s, TMessageKind::Warning))
        return false;
    // Only the monitored phones are exported, and their number is what the count label shows
    // afterwards.
    const QList<TPhoneListRecord> list = MonitoredPhoneList();
    try {
        if (xlsx) WritePhoneListXlsx(file, list);
        else WritePhoneListText(file, list);
    } catch (...) {
        const QString msg = ExceptionMessage(std::current_exception());
        Log(msg, true);
        ShowMessage(this, msg, TMessageKind::Error);
        return false;
    }
    UpdatePhoneCount(int(list.size()));
    Log(u"Экспорт телефонов в %1: %2"_s.arg(QDir::toNativeSeparators(file)).arg(list.size()));
    if (AskYesNo(this, u"Экспорт успешно завершен!\r\nТелефонов: "_s + QString::number(list.size()) +
                           u"\r\nОткрыть файл?"_s))
        OpenWithDesktop(file);
    return true;
}

// These four wrappers pick the format and pass any exception to RethrowWithPrefix with their own
// name.
bool TfrmSetup::bnLoadPhonesFromExcelClick() {
    try {
        return ImportPhones(true);
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnLoadPhonesFromExcelClick"_s);
    }
}

bool TfrmSetup::bnLoadPhonesFromCSVClick() {
    try {
        return ImportPhones(false);
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnLoadPhonesFromCSVClick"_s);
    }
}

bool TfrmSetup::bnSavePhonesToExcelClick() {
    try {
        return ExportPhones(true);
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnSavePhonesToExcelClick"_s);
    }
}

bool TfrmSetup::bnSavePhonesToCsvClick() {
    try {
        return ExportPhones(false);
    } catch (...) {
        RethrowWithPrefix(u"TfrmSetup.bnSavePhonesToCsvClick"_s);
    }
}

// --- backup ----------------------------------------------------------------------------------

bool TfrmSetup::bnSaveBackupClick() {
    try {
        const QString folder = AskFolderName(this, u"Папка для сохранения резервной копии:"_s);
        if (folder.isEmpty()) return false;
        // The settings the program holds now (as its end would write them) are what the copy
        // keeps.
        SaveIniFile(m_ini);
        // The shared options file is written through WriteOptionsIni; any other file is written
        // with UpdateFile.
        if (&m_ini == &OptionsIni()) WriteOptionsIni();
        else m_ini.UpdateFile();
        // Copies from WorkDir to the chosen folder. A note from SaveBackup is added to the success
        // message after a blank line.
        const TBackupOutcome out = SaveBackup(WorkDir(), folder);
        if (!out.Ok()) {
            ShowMessage(this, out.Error, TMessageKind::Error);
            return false;
        }
        QString text = u"Копия информации и настроек успешно создана!"_s;
        if (!out.Note.isEmpty()) text += u"\r\n\r\n"_s + out.Note;
        ShowMessage(this, text);
        return true;
    } catch (...) {
        // Here a failure is logged and shown rather than rethrown, and the handler returns false.
        const QString msg = ExceptionMessage(std::current_exception());
        Log(msg, true);
        ShowMessage(this, msg, TMessageKind::Error);
        return false;
    }
}

void TfrmSetup::ReloadRestoredSettings() {
    // What the program holds in memory becomes the restored files' content, so that nothing
    // of the old settings is written back over them (at exit, by Cancel or OK).
    if (&m_ini == &OptionsIni()) OpenOptionsIni(OptionsFilePath());
    else m_ini.LoadFromFile(m_ini.FileName());
    // The model is loaded again from the file. Every phone slot is cleared before the phone list
    // is loaded, so slots missing from the restored list end up empty.
    LoadIniFile(m_ini);
    for (int slot = 1; slot <= PhoneSlotCount; ++slot) ClearPhoneInfo(slot);
    LoadPhonesInfoFromIni(PhonesFilePath(), PhoneSlotCount);
    m_phonesView->setCurrentIndex(QModelIndex());
    m_phones->Reload();
    // Both snapshots become the restored state, so a later Cancel does not bring back the settings
    // from before the restore.
    m_phones->TakeSnapshot();
    LoadFromModel();
    m_modelSnapshot->Model = Setup();
    // Other windows are told about the restore through the hook, then the tray is redrawn.
    if (SetupDialogHooks().RestoredFromBackup) SetupDialogHooks().RestoredFromBackup();
    if (SetupDialogHooks().RedrawTray) SetupDialogHooks().RedrawTray();
}

bool TfrmSetup::bnRestoreBackupClick() {
    try {
        const QString folder = AskFolderName(this, u"Папка резервной копии:"_s);
        if (folder.isEmpty()) return false;
        const TBackupOutcome out = RestoreBackup(folder, WorkDir());
        if (!out.Ok()) {
            ShowMessage(this, out.Error, TMessageKind::Error);
            return false;
        }
        // Painting stays off during the reload. The inner catch turns it back on before passing
        // the exception on to the outer handler.
        setUpdatesEnabled(false);
        try {
            ReloadRestoredSettings();
        } catch (...) {
            setUpdatesEnabled(true);
            throw;
        }
        setUpdatesEnabled(true);
        QString text = u"Информации и настройки успешно восстановлены из резервной копии!"_s;
        if (!out.Note.isEmpty()) text += u"\r\n\r\n"_s + out.Note;
        ShowMessage(this, text);
        return true;
    } catch (...) {
        const QString msg = ExceptionMessage(std::current_exception());
        Log(msg, true);
        ShowMessage(this, msg, TMessageKind::Error);
        return false;
    }
}

// Before Save or Cancel has finished, any reject runs the Cancel restore, which then closes the
// dialog. Once m_done is set, rejecting just closes.
void TfrmSetup::reject() {
    // Esc and the window's close button are Cancel.
    if (!m_done) GuardEntry([this] { bnCancelClick(); });
    else QDialog::reject();
}

// The close event is always ignored and reject decides instead, so the window closes only through
// Cancel's restore or after m_done is set.
void TfrmSetup::closeEvent(QCloseEvent *e) {
    e->ignore();
    reject();
}
