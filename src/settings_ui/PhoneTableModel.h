#pragma once
// The settings dialog's phone rows as a table over the program's phone slots 1 … 1310: one
// row per slot, whatever the number of configured phones, so the dialog builds no widgets
// per row. Edits go straight into the slots (as the dialog's rows are the phone settings);
// a snapshot taken when the dialog opens (and after every save) is put back on Cancel.
#include "MyTypes.h"
#include <QAbstractTableModel>
#include <vector>

class TPhoneTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNN, ColMonitor, ColTrayShow, ColNumber, ColPassword, ColAlias, ColOperator, ColExSetup, ColCount };
    static inline const QString SlotMimeType = QStringLiteral("application/x-vellora-phone-slot");

    explicit TPhoneTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    // Dragging a row's number onto another row's number moves the phone there.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    static int SlotOfRow(int row) { return row + 1; }
    static int RowOfSlot(int slot) { return slot - 1; }

    // The slots' content as it is now becomes what Cancel returns to.
    void TakeSnapshot();
    // Cancel: the slots return to the snapshot.
    void RestoreSnapshot();
    // The slots changed outside the model (reloaded, an operator chosen): redraw.
    void Reload();
    void RefreshRow(int slot);
    // Moves the phone of slot a to slot b; the phones between shift by one. Only the rows
    // change; nothing is written until the dialog saves.
    void MovePhoneLine(int a, int b);
    // Sets the tray phone (0 = none): exactly one slot's TrayShow at most.
    void SetTrayPhone(int slot);
    int TrayPhone() const;  // 0 when none
    int MonitoredCount() const;

signals:
    // A row's tray choice was switched on by the user.
    void TrayPhoneChosen(int slot);
    void MonitorCountChanged(int count);

private:
    std::vector<TPhonePointer> m_snapshot;
};
