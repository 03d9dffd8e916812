#pragma once
// The operator chooser "Выбор оператора": a built-in operator, an operator plugin or an
// entry of the custom operators file, or a phone's own ("Custom") operator defined inline
// by its request and five extraction rules.
#include "MyTypes.h"
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TIniFile;
class TfrmCustomTest;

class TfrmIssaUrlChoose : public QDialog {
    Q_OBJECT
public:
    explicit TfrmIssaUrlChoose(TIniFile &ini, QWidget *parent = nullptr);
    ~TfrmIssaUrlChoose() override;

    // Fills the list and selects the phone's operator; a "Custom" phone shows its definition.
    void Prepare(const QString &shortName, const TCustomOperator &def, const QString &password, const QString &login,
                 const QString &addUrl);
    // After OK: the phone's operator, its inline definition (emptied for any other operator)
    // and its cabinet address (LANBilling only).
    void ApplyTo(TPhonePointer &phone) const;

    QString ShortName() const;
    // The inline definition as the second page shows it now.
    TCustomOperator Definition() const;
    // Selects a list item by its text; the page of own operators by "Custom".
    bool SelectItem(const QString &text);
    void ShowCustomPage(bool on);
    // "Тестировать во внутреннем браузере".
    void StartTest();
    TfrmCustomTest *TestWindow() const;

private:
    void SelectionChanged();
    void PageChanged();
    void RuleStates();
    void ColourPlaceholders(QLineEdit *e);
    bool CheckOk();

    TIniFile &m_ini;
    QTabWidget *m_pages = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_shortName = nullptr;
    QLineEdit *m_url = nullptr;
    QLabel *m_help = nullptr;
    QString m_helpText;
    QLineEdit *m_requestUrl = nullptr;
    QLineEdit *m_query = nullptr;
    QRadioButton *m_post = nullptr;
    QRadioButton *m_get = nullptr;
    QTabWidget *m_rulesTabs = nullptr;
    struct TRuleControls {
        QCheckBox *Enabled;
        QRadioButton *Between;
        QLineEdit *Before;
        QLineEdit *After;
        QRadioButton *RegExpr;
        QLineEdit *Expression;
        QList<QWidget *> BetweenLabels, ExpressionLabels;
    };
    QList<TRuleControls> m_rules;  // Balance, Internet, Minutes, Expired, AnyStr
    QPushButton *m_ok = nullptr;
    QString m_login, m_password, m_addUrl;
    QPointer<TfrmCustomTest> m_test;
};
