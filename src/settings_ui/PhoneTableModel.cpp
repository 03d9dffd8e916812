/*
 * A Qt table model over the shared phone slots, one row per slot, with columns for row number,
 * monitor and tray check boxes, login, password, alias, operator and extra setup. It keeps no copy
 * of the data: data and setData read and write PhonePointer directly, with rows mapped to slots
 * through SlotOfRow and RowOfSlot. Text cells are editable only in monitored rows, and the tray
 * check box acts as one radio group through SetTrayPhone. Dragging a row's number cell onto
 * another row carries the slot number as MIME data and calls MovePhoneLine. TakeSnapshot and
 * RestoreSnapshot let the caller undo edits, and MonitorCountChanged reports the monitored count
 * after changes.
 */
#include "PhoneTableModel.h"
#include "PhonesIni.h"
#include <QBrush>
#include <algorithm>
#include <QColor>
#include <QFont>
#include <QMimeData>

using namespace Qt::StringLiterals;

TPhoneTableModel::TPhoneTableModel(QObject *parent) : QAbstractTableModel(parent) {}

// A flat table: any valid parent has no children, and the root has one row for every slot, empty
// ones included.
int TPhoneTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : PhoneSlotCount; }
int TPhoneTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColCount; }

QVariant TPhoneTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    const int slot = SlotOfRow(index.row());
    const TPhonePointer &p = PhonePointer(slot);
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (col) {
        case ColNN: return slot;
        case ColNumber: return p.Number;
        // The display shows one "*" per character; the password itself is given only for EditRole.
        case ColPassword: return QString(p.Password.size(), u'*');
        case ColAlias: return p.Alias;
        case ColOperator: return p.Region;
        case ColExSetup: return PhoneHasExSetup(slot) ? u"●"_s : u"…"_s;
        default: return {};
        }
    case Qt::EditRole:
        switch (col) {
        case ColNumber: return p.Number;
        case ColPassword: return p.Password;
        case ColAlias: return p.Alias;
        case ColOperator: return p.Region;
        default: return {};
        }
    case Qt::CheckStateRole:
        // Check boxes appear only in the monitor and tray columns.
        if (col == ColMonitor) return p.Monitor ? Qt::Checked : Qt::Unchecked;
        if (col == ColTrayShow) return p.TrayShow ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        if (col == ColMonitor) return u"Включить мониторинг телефона"_s;
        if (col == ColTrayShow) return u"Отображать информацию по этому телефону в трее"_s;
        if (col == ColOperator) return u"Выбор оператора"_s;
        if (col == ColExSetup) return u"Дополнительная настройка телефона"_s;
        if (col == ColNN) return u"Перетащите номер строки на другую строку, чтобы переместить телефон"_s;
        return {};
    case Qt::TextAlignmentRole:
        if (col == ColNN || col == ColOperator || col == ColExSetup) return int(Qt::AlignCenter);
        return int(Qt::AlignVCenter | Qt::AlignLeft);
    case Qt::ForegroundRole:
        // The operator "Custom" is shown red and bold, every other operator blue.
        if (col == ColOperator) return QBrush(p.Region == u"Custom"_s ? QColor(Qt::red) : QColor(Qt::blue));
        if (col == ColExSetup && PhoneHasExSetup(slot)) return QBrush(QColor(0x00, 0x80, 0x00));
        return {};
    case Qt::FontRole:
        if (col == ColOperator && p.Region == u"Custom"_s) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::BackgroundRole:
        if (col == ColNN) return QBrush(QColor(0xF0, 0xF0, 0xF0));
        // Grey marks login, password and alias of an unmonitored row, which flags also leaves
        // disabled; this range relies on those three columns lying next to each other.
        if (col >= ColNumber && col <= ColAlias && !p.Monitor) return QBrush(QColor(0xF0, 0xF0, 0xF0));
        return {};
    default:
        return {};
    }
}

QVariant TPhoneTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        static const QStringList captions{u"№"_s,       u"вкл."_s,      u"трей"_s,     u"Телефон/Логин"_s,
                                          u"Пароль"_s, u"Псевдоним"_s, u"Оператор"_s, u"Доп."_s};
        // value() gives an empty string for a section past the list, so extra columns get no
        // caption.
        return captions.value(section);
    }
    if (role == Qt::ToolTipRole) {
        if (section == ColMonitor) return u"Включить мониторинг телефона"_s;
        if (section == ColTrayShow) return u"Отображать информацию по этому телефону в трее"_s;
    }
    return {};
}

Qt::ItemFlags TPhoneTableModel::flags(const QModelIndex &index) const {
    // Drops on the root are enabled, so a drop between rows reaches canDropMimeData.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    const TPhonePointer &p = PhonePointer(SlotOfRow(index.row()));
    switch (index.column()) {
    // Only the number column can start a drag.
    case ColNN: return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    case ColMonitor:
    case ColTrayShow: return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
    case ColNumber:
    case ColPassword:
    case ColAlias:
        // An unmonitored row's text, operator and extra cells get no flags at all: disabled,
        // neither selectable nor editable.
        return p.Monitor ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemFlags();
    case ColOperator:
    case ColExSetup: return p.Monitor ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemFlags();
    default: return Qt::ItemFlags();
    }
}

bool TPhoneTableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid()) return false;
    const int slot = SlotOfRow(index.row());
    TPhonePointer &p = PhonePointer(slot);
    const int col = index.column();
    if (role == Qt::CheckStateRole) {
        const bool on = value.toInt() == Qt::Checked;
        if (col == ColMonitor) {
            p.Monitor = on;
            // A slot never used gets the first operator of the list, as a cleared slot has.
            if (on && p.Region.isEmpty() && PhoneRegionHooks().FirstShortName)
                p.Region = PhoneRegionHooks().FirstShortName();
            // The whole row is refreshed, because monitoring changes the flags and background of
            // the other columns as well.
            emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColCount - 1));
            emit MonitorCountChanged(MonitoredCount());
            return true;
        }
        if (col == ColTrayShow) {
            // A radio of one group: switching it off alone is not possible.
            if (!on) return false;
            SetTrayPhone(slot);
            emit TrayPhoneChosen(slot);
            return true;
        }
        return false;
    }
    // Only login, password and alias take edits here; the text is stored as given, without
    // trimming.
    if (role != Qt::EditRole) return false;
    const QString text = value.toString();
    switch (col) {
    case ColNumber: p.Number = text; break;
    case ColPassword: p.Password = text; break;
    case ColAlias: p.Alias = text; break;
    default: return false;
    }
    emit dataChanged(index, index);
    return true;
}

QStringList TPhoneTableModel::mimeTypes() const { return {SlotMimeType}; }

QMimeData *TPhoneTableModel::mimeData(const QModelIndexList &indexes) const {
    if (indexes.isEmpty()) return nullptr;
    auto *m = new QMimeData;
    // Carries only the slot of the first dragged index, as decimal text such as "7".
    m->setData(SlotMimeType, QByteArray::number(SlotOfRow(indexes.first().row())));
    return m;
}

bool TPhoneTableModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                       const QModelIndex &parent) const {
    if (!data || !data->hasFormat(SlotMimeType)) return false;
    // A drop onto an item is accepted; between rows, only with a row inside the table, so row -1
    // below the last row is refused.
    return parent.isValid() || (row >= 0 && row < PhoneSlotCount);
}

bool TPhoneTableModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                    const QModelIndex &parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    bool ok = false;
    const int from = data->data(SlotMimeType).toInt(&ok);
    if (!ok || from < 1 || from > PhoneSlotCount) return false;
    // The target is the row dropped on, or the row at the insertion point.
    const int to = SlotOfRow(parent.isValid() ? parent.row() : row);
    if (from == to) return false;
    MovePhoneLine(from, to);
    return true;
}

void TPhoneTableModel::TakeSnapshot() {
    // Copies every slot record, for RestoreSnapshot.
    m_snapshot.assign(Phones().PhonePointers.begin(), Phones().PhonePointers.end());
}

void TPhoneTableModel::RestoreSnapshot() {
    // Nothing is restored when no snapshot of matching size was taken.
    if (m_snapshot.size() != Phones().PhonePointers.size()) return;
    // A reset, because any row may differ after restoring.
    beginResetModel();
    std::copy(m_snapshot.begin(), m_snapshot.end(), Phones().PhonePointers.begin());
    endResetModel();
    emit MonitorCountChanged(MonitoredCount());
}

void TPhoneTableModel::Reload() {
    // The data lives in the shared slots, so an empty reset is enough to make views read every row
    // again after outside changes.
    beginResetModel();
    endResetModel();
    emit MonitorCountChanged(MonitoredCount());
}

void TPhoneTableModel::RefreshRow(int slot) {
    // Slots outside 1 to PhoneSlotCount are ignored.
    if (slot < 1 || slot > PhoneSlotCount) return;
    emit dataChanged(index(RowOfSlot(slot), 0), index(RowOfSlot(slot), ColCount - 1));
}

void TPhoneTableModel::MovePhoneLine(int a, int b) {
    if (a == b || a < 1 || b < 1 || a > PhoneSlotCount || b > PhoneSlotCount) return;
    auto &arr = Phones().PhonePointers;
    // The moved phone lands at b and the slots between shift one step toward a: for a = 2, b = 5,
    // old slots 3, 4, 5 become 2, 3, 4 and old 2 becomes 5.
    TPhonePointer moved = arr[size_t(a)];
    if (a < b)
        for (int i = a; i < b; ++i) arr[size_t(i)] = arr[size_t(i + 1)];
    else
        for (int i = a; i > b; --i) arr[size_t(i)] = arr[size_t(i - 1)];
    arr[size_t(b)] = moved;
    const int lo = std::min(a, b), hi = std::max(a, b);
    // Only the rows from the lower to the higher slot changed.
    emit dataChanged(index(RowOfSlot(lo), 0), index(RowOfSlot(hi), ColCount - 1));
}

void TPhoneTableModel::SetTrayPhone(int slot) {
    for (int n = 1; n <= PhoneSlotCount; ++n) {
        TPhonePointer &p = PhonePointer(n);
        const bool on = n == slot;
        // Only cells whose state changes emit dataChanged.
        if (p.TrayShow != on) {
            p.TrayShow = on;
            const QModelIndex i = index(RowOfSlot(n), ColTrayShow);
            emit dataChanged(i, i);
        }
    }
}

int TPhoneTableModel::TrayPhone() const {
    for (int n = 1; n <= PhoneSlotCount; ++n)
        if (PhonePointer(n).TrayShow) return n;
    // 0 when no slot is the tray's phone.
    return 0;
}

int TPhoneTableModel::MonitoredCount() const {
    int c = 0;
    for (int n = 1; n <= PhoneSlotCount; ++n)
        if (PhonePointer(n).Monitor) ++c;
    return c;
}
