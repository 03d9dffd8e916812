/*
 * Builds the settings dialog's three plugin pages (operator plugins, info window plugins and
 * add-ins), whose buttons edit PluginLists() directly. The lists are snapshotted at construction
 * or by TakeSnapshot, and RestoreSnapshot puts that snapshot back and redraws the pages. The Fill
 * methods rebuild each widget from its list in order, so widget row i is list entry i. They do
 * nothing until the matching Build method has created the widget. Every button handler runs inside
 * GuardEntry.
 */
#include "SetupPluginPages.h"
#include "Errors.h"
#include "Globals.h"
#include "TfrmEditPlugin.h"
#include "UserDialogs.h"
#include "common.h"
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QPushButton *Button(const QString &text, const QString &name) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    return b;
}

QTreeWidget *Table(const QString &name, const QStringList &headers) {
    auto *t = new QTreeWidget;
    t->setObjectName(name);
    t->setHeaderLabels(headers);
    t->setRootIsDecorated(false);
    t->setAlternatingRowColors(true);
    t->header()->setStretchLastSection(true);
    return t;
}

// Puts the wrapped label above the list, which takes the stretch, with the buttons stacked on its
// right. Null buttons are skipped, so editorButton may be nullptr.
QWidget *Page(const QString &text, QWidget *list, std::initializer_list<QWidget *> buttons) {
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    v->addWidget(l);
    auto *h = new QHBoxLayout;
    h->addWidget(list, 1);
    auto *side = new QVBoxLayout;
    for (QWidget *b : buttons)
        if (b) side->addWidget(b);
    side->addStretch();
    h->addLayout(side);
    v->addLayout(h, 1);
    return page;
}

// Asked before adding a file that is already listed; answering no cancels the add.
const QString kAlreadyLoaded = u"Этот плагин уже загружен. Вы хотите загрузить его еще раз?"_s;
}  // namespace

// Parented to the dialog, so Qt deletes it with the dialog. The snapshot is taken before any page
// exists.
TSetupPluginPages::TSetupPluginPages(QWidget *dialog) : QObject(dialog), m_dialog(dialog) { TakeSnapshot(); }

void TSetupPluginPages::TakeSnapshot() { m_snapshot = PluginLists(); }

void TSetupPluginPages::RestoreSnapshot() {
    // The operator list is restored before SyncPluginOperators, the same call DeleteOperator makes
    // after changing that list.
    PluginLists() = m_snapshot;
    SyncPluginOperators();
    FillOperators();
    FillInfoWindow();
    FillAddIns();
}

QWidget *TSetupPluginPages::BuildOperatorsPage(QWidget *editorButton) {
    m_operators = Table(u"lvPluginsOperators"_s, {u"Оператор"_s, u"Краткое имя"_s, u"Файл"_s});
    m_operators->setColumnWidth(0, 200);
    auto *add = Button(u"Добавить"_s, u"bnAddOperatorPlugin"_s);
    auto *del = Button(u"Удалить"_s, u"bnDeleteOperatorPlugin"_s);
    connect(add, &QPushButton::clicked, this, [this] { GuardEntry([this] { AddOperator(); }); });
    connect(del, &QPushButton::clicked, this, [this] { GuardEntry([this] { DeleteOperator(); }); });
    FillOperators();
    return Page(u"Плагины операторов (скрипты *.jsvl и библиотеки *.so) выбираются в окне выбора оператора "
                u"телефона (кнопка в колонке \"Оператор\" на странице \"Телефоны\")."_s,
                m_operators, {add, del, editorButton});
}

QWidget *TSetupPluginPages::BuildInfoWindowPage() {
    m_infoWindow = Table(u"lvPluginsInfoWindow"_s, {u"Пункт меню"_s, u"Файл"_s});
    m_infoWindow->setColumnWidth(0, 200);
    auto *add = Button(u"Добавить"_s, u"bnAddInfoWindowPlugin"_s);
    auto *del = Button(u"Удалить"_s, u"bnDeleteInfoWindowPlugin"_s);
    connect(add, &QPushButton::clicked, this, [this] { GuardEntry([this] { AddInfoWindow(); }); });
    connect(del, &QPushButton::clicked, this, [this] { GuardEntry([this] { DeleteInfoWindow(); }); });
    FillInfoWindow();
    return Page(u"Плагины информационного окна (библиотеки *.so) добавляют пункты в контекстное меню "
                u"информационного окна. Меню обновляется при следующей загрузке настроек."_s,
                m_infoWindow, {add, del});
}

QWidget *TSetupPluginPages::BuildAddInsPage() {
    m_addIns = new QListWidget;
    m_addIns->setObjectName(u"lvPluginsAfterExec"_s);
    auto *add = Button(u"Добавить"_s, u"bnAddAddIn"_s);
    auto *del = Button(u"Удалить"_s, u"bnDeleteAddIn"_s);
    auto *edit = Button(u"Редактировать"_s, u"bnEditAddIn"_s);
    connect(add, &QPushButton::clicked, this, [this] { GuardEntry([this] { AddAddIn(); }); });
    connect(del, &QPushButton::clicked, this, [this] { GuardEntry([this] { DeleteAddIn(); }); });
    connect(edit, &QPushButton::clicked, this, [this] { GuardEntry([this] { EditAddIn(); }); });
    connect(m_addIns, &QListWidget::itemDoubleClicked, this, [this] { GuardEntry([this] { EditAddIn(); }); });
    // m_filling mutes this handler while FillAddIns rebuilds the list, so setting the check states
    // there writes nothing back. Otherwise a user's tick sets Active on the entry at the same row.
    connect(m_addIns, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (m_filling) return;
        const int i = m_addIns->row(item);
        QList<TPlugin> &list = PluginLists().AddIns;
        if (i >= 0 && i < list.size()) list[i].Active = item->checkState() == Qt::Checked;
    });
    FillAddIns();
    return Page(u"Надстройки: программы, которые запускаются перед запросом, после каждого запроса или по "
                u"расписанию и получают файл с информацией по всем телефонам. Флажок включает надстройку."_s,
                m_addIns, {add, edit, del});
}

void TSetupPluginPages::FillOperators() {
    if (!m_operators) return;
    // clear deletes the old items before the table is refilled in list order.
    m_operators->clear();
    for (const TOperatorPluginEntry &e : PluginLists().Operators)
        m_operators->addTopLevelItem(new QTreeWidgetItem(QStringList{e.Name, e.ShortName, e.Path}));
}

void TSetupPluginPages::FillInfoWindow() {
    if (!m_infoWindow) return;
    m_infoWindow->clear();
    for (const TInfoWindowPluginEntry &e : PluginLists().InfoWindow)
        m_infoWindow->addTopLevelItem(new QTreeWidgetItem(QStringList{e.Name, e.Path}));
}

void TSetupPluginPages::FillAddIns() {
    if (!m_addIns) return;
    m_filling = true;
    // The current row survives the rebuild, clamped to the new count: row 4 with 3 items left
    // becomes row 2.
    const int row = m_addIns->currentRow();
    m_addIns->clear();
    for (const TPlugin &p : PluginLists().AddIns) {
        auto *item = new QListWidgetItem(p.Name, m_addIns);
        // Every item is user-checkable, and its check mirrors Active.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(p.Active ? Qt::Checked : Qt::Unchecked);
    }
    if (row >= 0 && m_addIns->count() > 0) m_addIns->setCurrentRow(qMin(row, m_addIns->count() - 1));
    m_filling = false;
}

void TSetupPluginPages::AddOperator() {
    const QString file = AskOpenFileName(m_dialog, u"Плагин оператора"_s, WorkDir(),
                                         u"Плагины (*.jsvl *.so);;Скрипты (*.jsvl);;Библиотеки (*.so)"_s);
    if (file.isEmpty()) return;
    if (OperatorPluginListed(file) && !AskYesNo(m_dialog, kAlreadyLoaded, TMessageKind::Warning)) return;
    // Only NotAPlugin shows its message; other outcomes just redraw, and only Added selects the
    // table's last row.
    const TPluginAddOutcome out = AddOperatorPlugin(file);
    if (out.Kind == TPluginAddOutcome::TKind::NotAPlugin) ShowMessage(m_dialog, out.Message, TMessageKind::Warning);
    FillOperators();
    if (out.Kind == TPluginAddOutcome::TKind::Added)
        m_operators->setCurrentItem(m_operators->topLevelItem(m_operators->topLevelItemCount() - 1));
}

void TSetupPluginPages::DeleteOperator() {
    // The table mirrors PluginLists().Operators in order, so the selected row's index is the list
    // index. With no selection the index is -1 and the method returns.
    const int i = m_operators->indexOfTopLevelItem(m_operators->currentItem());
    if (i < 0 || i >= PluginLists().Operators.size()) return;
    PluginLists().Operators.removeAt(i);
    SyncPluginOperators();
    FillOperators();
}

void TSetupPluginPages::AddInfoWindow() {
    const QString file =
        AskOpenFileName(m_dialog, u"Плагин информационного окна"_s, WorkDir(), u"Библиотеки (*.so)"_s);
    if (file.isEmpty()) return;
    if (InfoWindowPluginListed(file) && !AskYesNo(m_dialog, kAlreadyLoaded, TMessageKind::Warning)) return;
    const TPluginAddOutcome out = AddInfoWindowPlugin(file);
    if (out.Kind == TPluginAddOutcome::TKind::NotAPlugin) ShowMessage(m_dialog, out.Message, TMessageKind::Warning);
    // Unlike AddOperator, this selects no row after the add.
    FillInfoWindow();
}

void TSetupPluginPages::DeleteInfoWindow() {
    const int i = m_infoWindow->indexOfTopLevelItem(m_infoWindow->currentItem());
    if (i < 0 || i >= PluginLists().InfoWindow.size()) return;
    PluginLists().InfoWindow.removeAt(i);
    FillInfoWindow();
}

void TSetupPluginPages::AddAddIn() {
    // The new empty add-in goes in at the current row, or first when nothing is selected. With no
    // selection (-1), at is 0. With 3 entries and row 2 selected, it becomes entry 2 and pushes
    // the old entry 2 down.
    const int at = qMax(0, m_addIns->currentRow());
    PluginLists().AddIns.insert(qMin(at, int(PluginLists().AddIns.size())), TPlugin());
    FillAddIns();
    m_addIns->setCurrentRow(at);
}

void TSetupPluginPages::DeleteAddIn() {
    const int i = m_addIns->currentRow();
    QList<TPlugin> &list = PluginLists().AddIns;
    if (i < 0 || i >= list.size()) return;
    list.removeAt(i);
    FillAddIns();
    // The selection stays at the same index, or moves to the new last row when the last entry was
    // removed.
    if (!list.isEmpty()) m_addIns->setCurrentRow(qMin(i, int(list.size()) - 1));
}

void TSetupPluginPages::EditAddIn() {
    const int i = m_addIns->currentRow();
    if (i < 0 || i >= PluginLists().AddIns.size()) return;
    TfrmEditPlugin dialog(PluginLists().AddIns[i], m_dialog);
    // The index is checked again after the modal dialog closes, before the result is written back.
    // On rejection the entry stays as it was, and the list is redrawn either way.
    if (dialog.exec() == QDialog::Accepted && i < PluginLists().AddIns.size()) PluginLists().AddIns[i] = dialog.Result();
    FillAddIns();
}
