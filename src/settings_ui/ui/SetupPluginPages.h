#pragma once
// The settings dialog's three plugin pages: operator plugins, commands of the phones window
// and add-ins. They change the program's plugin lists at once; the lists are written with the
// settings ("Сохранить"/"Применить"), and "Отмена" puts back the lists as they were when the
// dialog opened.
#include "PluginRegistry.h"
#include <QObject>

class QListWidget;
class QTreeWidget;
class QWidget;

class TSetupPluginPages : public QObject {
    Q_OBJECT
public:
    explicit TSetupPluginPages(QWidget *dialog);

    QWidget *BuildOperatorsPage(QWidget *editorButton);
    QWidget *BuildInfoWindowPage();
    QWidget *BuildAddInsPage();

    // The lists as they are now become what "Отмена" returns to.
    void TakeSnapshot();
    void RestoreSnapshot();

    void AddOperator();
    void DeleteOperator();
    void AddInfoWindow();
    void DeleteInfoWindow();
    void AddAddIn();
    void DeleteAddIn();
    void EditAddIn();

private:
    void FillOperators();
    void FillInfoWindow();
    void FillAddIns();

    QWidget *m_dialog;
    TPluginLists m_snapshot;
    QTreeWidget *m_operators = nullptr;
    QTreeWidget *m_infoWindow = nullptr;
    QListWidget *m_addIns = nullptr;
    bool m_filling = false;
};
