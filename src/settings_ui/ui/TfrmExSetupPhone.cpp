/*
 * Implements the extra-settings dialog of one phone. The constructor builds checkboxes, radio
 * buttons and small line edits, each edit with a filter that rewrites typed text to digits or a
 * decimal form. Three checkboxes enable or disable their dependent controls through States.
 * LoadExSetupPhone fills every control from a TExSetupPhone record, a phone slot and a list of
 * group names. SaveExSetupPhone writes the controls back into a record and may add a new group
 * name to the list. Load should come before the dialog is shown, since the constructor sets no
 * values and does not call States.
 */
#include "TfrmExSetupPhone.h"
#include "Errors.h"
#include "PhoneRecords.h"
#include "SetupBinding.h"
#include "SetupLogic.h"
#include "common.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Formats with four decimals and strips trailing zeros and then a bare point: 2.5 gives "2.5" and
// 100 gives "100". The check for a point stops the loop from eating the zeros of a whole number.
QString Number(double v) {
    QString t = QString::number(v, 'f', 4);
    while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.'))) t.chop(1);
    return t;
}
// A comma is accepted as the decimal separator, so "1,5" reads as 1.5; empty or unreadable text
// gives the fallback.
double ToDouble(const QString &text, double fallback) {
    bool ok = false;
    const double v = QString(text).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok ? v : fallback;
}
// Empty or non-numeric text reads as 0.
int ToInt(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}
// textEdited fires only on user edits, so the setText here does not trigger the filter again; text
// set by code, as in LoadExSetupPhone, is not filtered.
void Filter(QLineEdit *e, bool decimal) {
    QObject::connect(e, &QLineEdit::textEdited, e, [e, decimal](const QString &t) {
        const QString f = decimal ? FilterDecimalText(t) : FilterDigitsText(t);
        if (f != t) e->setText(f);
    });
}
// Gives a fixed-width field, 60 pixels unless another width is passed, so numeric entries stay
// short in their rows.
QLineEdit *Small(int w = 60) {
    auto *e = new QLineEdit;
    e->setFixedWidth(w);
    return e;
}
}  // namespace

TfrmExSetupPhone::TfrmExSetupPhone(QWidget *parent) : QDialog(parent) {
    setObjectName(u"frmExSetupPhone"_s);
    setWindowTitle(u"Дополнительная настройка телефона"_s);
    auto *v = new QVBoxLayout(this);
    m_phone = new QLabel;
    m_phone->setObjectName(u"lblPhone"_s);
    m_phone->setStyleSheet(u"color: blue; font-weight: bold;"_s);
    // Each immediately invoked lambda builds a row layout in place and passes it to the vertical
    // layout, which takes ownership of it.
    v->addLayout([&] {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(u"Телефон:"_s));
        h->addWidget(m_phone, 1);
        return h;
    }());

    auto *balloon = new QGroupBox(u"Показывать во всплывающем окне (при подведении мышки к иконке)"_s);
    auto *bh = new QHBoxLayout(balloon);
    const QStringList shows{u"Баланс"_s, u"Израсходовано"_s, u"Минуты"_s, u"Интернет"_s};
    // The four radio buttons share the group box as parent and so exclude each other; a button's
    // index is the ShowInBallon value it stands for.
    for (int i = 0; i < 4; ++i) {
        m_show[i] = new QRadioButton(shows[i]);
        m_show[i]->setObjectName(u"rbShowInBallon"_s + QString::number(i));
        bh->addWidget(m_show[i]);
    }
    bh->addStretch();
    v->addWidget(balloon);
    m_ignoreAuto = new QCheckBox(u"Игнорировать расписание запросов (запросы производить только вручную)"_s);
    m_ignoreAuto->setObjectName(u"cbIgnoreAutoRequest"_s);
    m_ignoreZero = new QCheckBox(u"Игнорировать общую настройку \"Воспринимать нулевой баланс как ошибку\""_s);
    m_ignoreZero->setObjectName(u"cbIgnoreZerroIsError"_s);
    m_ignoreSumm = new QCheckBox(u"Игнорировать при подсчете суммарного баланса и \"израсходовано\""_s);
    m_ignoreSumm->setObjectName(u"cbIgnoreForTotalSumm"_s);
    m_ignoreMin = new QCheckBox(u"Игнорировать при показе минимального баланса в трее"_s);
    m_ignoreMin->setObjectName(u"cbIgnoreForMinBalanceInTray"_s);
    for (QCheckBox *c : {m_ignoreAuto, m_ignoreZero, m_ignoreSumm, m_ignoreMin}) v->addWidget(c);
    m_pause = Small(50);
    m_pause->setObjectName(u"edPauseBeforeRequest"_s);
    Filter(m_pause, false);
    v->addLayout([&] {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(u"Пауза перед запросом по этому телефону (0 - без паузы)"_s));
        h->addWidget(m_pause);
        h->addWidget(new QLabel(u"секунд"_s));
        h->addStretch();
        return h;
    }());

    auto *mark = new QGroupBox(u"Подсвечивать информацию о балансе:"_s);
    auto *mg = new QGridLayout(mark);
    m_individual = new QCheckBox(u"Индивидуальные настройки для этого телефона"_s);
    m_individual->setObjectName(u"cbIndividual"_s);
    m_balanceLess = Small();
    m_balanceLess->setObjectName(u"edBalanceLessThen"_s);
    Filter(m_balanceLess, true);
    m_turnOffLess = Small();
    m_turnOffLess->setObjectName(u"edTurnOffLessThen"_s);
    Filter(m_turnOffLess, false);
    // The labels are kept in lists so that States can enable and disable them together with the
    // fields they describe.
    auto *l1 = new QLabel(u"Баланс меньше"_s), *l2 = new QLabel(u"Отключение менее чем через (дней)"_s);
    m_individualLabels = {l1, l2};
    mg->addWidget(m_individual, 0, 0, 1, 3);
    mg->addWidget(l1, 1, 0);
    mg->addWidget(m_balanceLess, 1, 1);
    mg->addWidget(l2, 2, 0);
    mg->addWidget(m_turnOffLess, 2, 1);
    mg->setColumnStretch(2, 1);
    v->addWidget(mark);

    auto *descr = new QGroupBox(u"Дополнительное описание телефона"_s);
    auto *dg = new QGridLayout(descr);
    m_group = new QComboBox;
    m_group->setObjectName(u"cbIndication"_s);
    m_group->setEditable(true);
    m_group->setMinimumWidth(200);
    m_groupColor = new TColorButton(u"цвет группы"_s, TColorButton::TextColour);
    m_groupColor->setObjectName(u"bnIndicColor"_s);
    m_description = new QPlainTextEdit;
    m_description->setObjectName(u"mmPhoneDescription"_s);
    m_description->setFixedHeight(60);
    dg->addWidget(new QLabel(u"Группа"_s), 0, 0);
    dg->addWidget(m_group, 0, 1);
    dg->addWidget(m_groupColor, 0, 2);
    dg->addWidget(new QLabel(u"Расширенное описание"_s), 1, 0, Qt::AlignTop);
    dg->addWidget(m_description, 1, 1, 1, 3);
    dg->setColumnStretch(3, 1);
    v->addWidget(descr);

    auto *avg = new QGroupBox(u"Расчитывать средний расход в день (Р)"_s);
    auto *ag = new QGridLayout(avg);
    m_individAverage = new QCheckBox(u"Индивидуальные настройки для этого телефона"_s);
    m_individAverage->setObjectName(u"cbIndividAverage"_s);
    m_avgDays = new QRadioButton(u"За последние"_s);
    m_avgDays->setObjectName(u"rbCalcAverageDays"_s);
    m_avgBegin = new QRadioButton(u"За период, начиная с "_s);
    m_avgBegin->setObjectName(u"rbCalcAverageBegin"_s);
    m_avgDaysEd = Small(50);
    m_avgDaysEd->setObjectName(u"edAverageDays"_s);
    m_avgBeginEd = Small(50);
    m_avgBeginEd->setObjectName(u"edAverageBegin"_s);
    Filter(m_avgDaysEd, false);
    Filter(m_avgBeginEd, false);
    auto *l3 = new QLabel(u"дней"_s), *l4 = new QLabel(u"числа каждого месяца"_s);
    m_averageLabels = {l3, l4};
    ag->addWidget(m_individAverage, 0, 0, 1, 4);
    ag->addWidget(m_avgDays, 1, 0);
    ag->addWidget(m_avgDaysEd, 1, 1);
    ag->addWidget(l3, 1, 2);
    ag->addWidget(m_avgBegin, 2, 0);
    ag->addWidget(m_avgBeginEd, 2, 1);
    ag->addWidget(l4, 2, 2);
    ag->setColumnStretch(3, 1);
    v->addWidget(avg);

    m_notChanged = Small(50);
    m_notChanged->setObjectName(u"edBalanceNotChangedMoreThen"_s);
    Filter(m_notChanged, false);
    v->addLayout([&] {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(u"Показывать предупредительное окно, если  баланс"_s));
        h->addWidget(new QLabel(u"не изменялся"_s));
        h->addWidget(m_notChanged);
        h->addWidget(new QLabel(u"дней и больше (0 - не показывать)"_s));
        h->addStretch();
        return h;
    }());

    auto *md = new QGroupBox(u"Корректировка баланса умножением или делением на коэффициент"_s);
    auto *mh = new QHBoxLayout(md);
    m_multDiv = new QCheckBox(u"Корректировать полученный баланс"_s);
    m_multDiv->setObjectName(u"cbMultDiv"_s);
    m_operation = new QComboBox;
    m_operation->setObjectName(u"cbmdOperation"_s);
    m_operation->addItems({u"/ Делить"_s, u"* Умножать"_s, u"+ Складывать"_s, u"- Вычитать"_s});
    m_constant = Small(70);
    m_constant->setObjectName(u"edmdConstant"_s);
    Filter(m_constant, true);
    auto *l5 = new QLabel(u"Действие"_s), *l6 = new QLabel(u"на"_s);
    m_multLabels = {l5, l6};
    mh->addWidget(m_multDiv);
    mh->addWidget(l5);
    mh->addWidget(m_operation);
    mh->addWidget(l6);
    mh->addWidget(m_constant);
    mh->addStretch();
    v->addWidget(md);

    auto *ok = new QPushButton(u"OK"_s);
    ok->setObjectName(u"bnOK"_s);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"Отмена"_s);
    cancel->setObjectName(u"bnCancel"_s);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    // Only these three checkboxes drive States; the remaining checkboxes have no dependent
    // controls.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{m_individual, m_individAverage, m_multDiv})
        connect(b, &QAbstractButton::toggled, this, [this] { States(); });
    // The size is fixed to the layout's hint here and again after loading, since the phone label's
    // text can change the width needed.
    setFixedSize(sizeHint());
}

// Each checkbox controls its own set: the highlighting thresholds, the averaging radio buttons and
// fields, and the operation with its constant.
void TfrmExSetupPhone::States() {
    const bool ind = m_individual->isChecked();
    for (QWidget *w : QList<QWidget *>{m_balanceLess, m_turnOffLess} + m_individualLabels) w->setEnabled(ind);
    const bool avg = m_individAverage->isChecked();
    for (QWidget *w : QList<QWidget *>{m_avgDays, m_avgBegin, m_avgDaysEd, m_avgBeginEd} + m_averageLabels)
        w->setEnabled(avg);
    const bool md = m_multDiv->isChecked();
    for (QWidget *w : QList<QWidget *>{m_operation, m_constant} + m_multLabels) w->setEnabled(md);
}

void TfrmExSetupPhone::LoadExSetupPhone(int slot, const TExSetupPhone &r, const QStringList &groups) {
    try {
        // The phone as its last result names it; a phone not asked yet by its row's login and alias.
        QString who = PhoneHumanInfo(slot);
        if (who.isEmpty()) {
            const TPhonePointer &p = PhonePointer(slot);
            who = FormatPhoneNumber(p.Number.trimmed());
            // With an alias, the label reads as the formatted number followed by the alias in
            // parentheses, e.g. "<number> (Home)".
            if (!p.Alias.isEmpty()) who = u"%1 (%2)"_s.arg(who, p.Alias);
        }
        m_phone->setText(who);
        QStringList g = groups;
        // Empty and single-space names are dropped from the combo only, not from the caller's
        // list. The record's group is set as edit text, so it shows even when it is not in the
        // list.
        g.removeAll(QString());
        g.removeAll(u" "_s);
        m_group->clear();
        m_group->addItems(g);
        m_group->setEditText(r.Indication);
        // Values 1–3 check that button; 0, or any value out of range, checks the first one,
        // Balance.
        m_show[r.ShowInBallon >= 1 && r.ShowInBallon <= 3 ? r.ShowInBallon : 0]->setChecked(true);
        m_ignoreAuto->setChecked(r.IgnoreAutoRequest);
        m_ignoreZero->setChecked(r.IgnoreZerroIsError);
        m_ignoreSumm->setChecked(r.IgnoreForTotalSumm);
        m_ignoreMin->setChecked(r.IgnoreForMinBalanceInTray);
        m_pause->setText(QString::number(r.PauseBeforeRequest));
        m_individual->setChecked(r.Individual);
        m_balanceLess->setText(Number(r.BalanceLessThen));
        m_turnOffLess->setText(QString::number(r.TurnOffLessThen));
        m_groupColor->SetColor(r.IndicColor);
        // The description is brought to CRLF line ends and then to LF for the editor;
        // SaveExSetupPhone makes the reverse conversion.
        m_description->setPlainText(TextToCrLf(r.PhoneDescription).replace(u"\r\n"_s, u"\n"_s));
        m_individAverage->setChecked(r.IndividAverage);
        m_avgDays->setChecked(r.CalcAverageDays);
        m_avgBegin->setChecked(r.CalcAverageBegin);
        m_avgDaysEd->setText(QString::number(r.AverageDays));
        m_avgBeginEd->setText(QString::number(r.AverageBegin));
        m_notChanged->setText(QString::number(r.BalanceNotChangedMoreThen));
        m_multDiv->setChecked(r.MultDiv);
        // An operation code outside 0–3 is clamped, so 7 shows as subtraction and -1 as division.
        m_operation->setCurrentIndex(std::clamp(r.mdOperation, 0, 3));
        m_constant->setText(Number(r.mdConstant));
        // States runs explicitly because setChecked emits toggled only when the state actually
        // changes; an unchanged checkbox would leave the enabled flags as they were.
        States();
        setFixedSize(sizeHint());
    } catch (...) {
        // Every exception goes to RethrowWithPrefix with a fixed location string.
        RethrowWithPrefix(u"TfrmAddSetupPhone.FormShow"_s);
    }
}

// Writes back every field that LoadExSetupPhone reads. r is changed in place, and groups can grow
// by at most one name.
void TfrmExSetupPhone::SaveExSetupPhone(TExSetupPhone &r, QStringList &groups) const {
    r.Individual = m_individual->isChecked();
    r.BalanceLessThen = ToDouble(m_balanceLess->text(), 0);
    r.TurnOffLessThen = ToInt(m_turnOffLess->text());
    r.PhoneDescription = CrLfToText(m_description->toPlainText().replace(u"\n"_s, u"\r\n"_s));
    r.Indication = m_group->currentText().trimmed();
    // A typed group that is new is appended and the list re-sorted; an empty name, or one already
    // present, leaves the list unchanged. The comparison is exact, so "Work" and "work" both stay.
    if (!r.Indication.isEmpty() && !groups.contains(r.Indication)) {
        groups << r.Indication;
        groups.sort();
    }
    r.IndicColor = m_groupColor->Color();
    r.IndividAverage = m_individAverage->isChecked();
    r.CalcAverageDays = m_avgDays->isChecked();
    r.AverageDays = ToInt(m_avgDaysEd->text());
    r.CalcAverageBegin = m_avgBegin->isChecked();
    r.AverageBegin = ToInt(m_avgBeginEd->text());
    r.PauseBeforeRequest = ToInt(m_pause->text());
    // The field is 16-bit: larger values are kept at its largest.
    r.BalanceNotChangedMoreThen = quint16(std::clamp(ToInt(m_notChanged->text()), 0, 65535));
    r.MultDiv = m_multDiv->isChecked();
    r.IgnoreAutoRequest = m_ignoreAuto->isChecked();
    r.IgnoreZerroIsError = m_ignoreZero->isChecked();
    r.IgnoreForTotalSumm = m_ignoreSumm->isChecked();
    r.IgnoreForMinBalanceInTray = m_ignoreMin->isChecked();
    r.mdOperation = m_operation->currentIndex();
    // Unreadable text gives a constant of 1, unlike the threshold's 0 above, so a blank constant
    // multiplies or divides by 1.
    r.mdConstant = ToDouble(m_constant->text(), 1);
    // Buttons 1 to 3 are tested in order and give their index; if none of them is checked, Balance
    // (0) is stored.
    r.ShowInBallon = m_show[1]->isChecked() ? 1 : m_show[2]->isChecked() ? 2 : m_show[3]->isChecked() ? 3 : 0;
}
