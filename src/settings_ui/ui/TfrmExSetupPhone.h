#pragma once
// "Дополнительная настройка телефона": the extended settings of one phone (TExSetupPhone).
#include "MyTypes.h"
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TColorButton;

class TfrmExSetupPhone : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExSetupPhone(QWidget *parent = nullptr);
    // Fills the controls from the slot's record; groups: the names offered in "Группа".
    void LoadExSetupPhone(int slot, const TExSetupPhone &rec, const QStringList &groups);
    // After OK: the record from the controls; a new group joins the list (sorted, once).
    void SaveExSetupPhone(TExSetupPhone &rec, QStringList &groups) const;

private:
    void States();
    QLabel *m_phone;
    QRadioButton *m_show[4];
    QCheckBox *m_ignoreAuto, *m_ignoreZero, *m_ignoreSumm, *m_ignoreMin;
    QLineEdit *m_pause;
    QCheckBox *m_individual;
    QLineEdit *m_balanceLess, *m_turnOffLess;
    QList<QWidget *> m_individualLabels;
    QComboBox *m_group;
    TColorButton *m_groupColor;
    QPlainTextEdit *m_description;
    QCheckBox *m_individAverage;
    QRadioButton *m_avgDays, *m_avgBegin;
    QLineEdit *m_avgDaysEd, *m_avgBeginEd;
    QList<QWidget *> m_averageLabels;
    QLineEdit *m_notChanged;
    QCheckBox *m_multDiv;
    QComboBox *m_operation;
    QLineEdit *m_constant;
    QList<QWidget *> m_multLabels;
};
