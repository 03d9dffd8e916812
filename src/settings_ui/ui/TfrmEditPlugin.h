#pragma once
// "Настройка надстройки": one add-in's name, program, whether it runs and when.
#include "PluginRegistry.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimeEdit;

class TfrmEditPlugin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditPlugin(const TPlugin &addIn, QWidget *parent = nullptr);
    // The fields as an add-in ("Сохранить" copies it back).
    TPlugin Result() const;
    // "Запустить": runs the add-in as the fields describe it now.
    void bnRunClick();

private:
    void ApplyStates();

    TPlugin m_addIn;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_application = nullptr;
    QCheckBox *m_active = nullptr;
    QComboBox *m_period = nullptr;
    QStackedWidget *m_panels = nullptr;
    QTimeEdit *m_dayTime = nullptr;
    QComboBox *m_weekDay = nullptr;
    QTimeEdit *m_weekTime = nullptr;
    QComboBox *m_monthDay = nullptr;
    QTimeEdit *m_monthTime = nullptr;
    QPushButton *m_run = nullptr;
};
