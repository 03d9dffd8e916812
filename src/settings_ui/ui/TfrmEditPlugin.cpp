/*
 * Implements the add-in settings dialog. The constructor fills the fields from the add-in and
 * keeps a copy in m_addIn. It builds a period combo whose rows map to stored RunPeriod codes
 * through kPeriodOfRow, with a stacked widget showing the matching day, week or month controls.
 * Result starts from m_addIn and overwrites only the fields shown here, so any other add-in fields
 * pass through unchanged. The Active checkbox drives ApplyStates. "Запустить" runs the add-in
 * built from the current fields; a failure is logged, written to the errors file and shown in a
 * message box.
 */
#include "TfrmEditPlugin.h"
#include "Errors.h"
#include "Globals.h"
#include "TLogger.h"
#include "UserDialogs.h"
#include "common.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The period list's order: after, before, daily, weekly, monthly.
const int kPeriodOfRow[] = {2, 1, 3, 4, 5};

// The inverse of kPeriodOfRow: period 3 gives row 2. A code not in the table, such as 0, falls
// back to row 0.
int RowOfPeriod(int period) {
    for (int i = 0; i < 5; ++i)
        if (kPeriodOfRow[i] == period) return i;
    return 0;
}

QTimeEdit *TimeEdit(int seconds) {
    auto *t = new QTimeEdit;
    t->setDisplayFormat(u"HH:mm"_s);
    // Seconds since midnight are clamped to one day before conversion, so -5 shows 00:00 and 90000
    // shows 23:59; the HH:mm format hides the seconds.
    t->setTime(QTime::fromMSecsSinceStartOfDay(qBound(0, seconds, 86399) * 1000));
    return t;
}

// Only hours and minutes are read back, so a stored 3725 (01:02:05) returns as 3720.
int Seconds(const QTimeEdit *t) { return t->time().hour() * 3600 + t->time().minute() * 60; }

// Lays the widgets in a row with a trailing stretch, so they stay left-aligned inside the stacked
// panel.
QWidget *Panel(std::initializer_list<QWidget *> widgets) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget *x : widgets) h->addWidget(x);
    h->addStretch();
    return w;
}
}  // namespace

TfrmEditPlugin::TfrmEditPlugin(const TPlugin &addIn, QWidget *parent) : QDialog(parent), m_addIn(addIn) {
    setObjectName(u"frmEditPlugin"_s);
    setWindowTitle(u"Настройка надстройки"_s);
    m_name = new QLineEdit(addIn.Name);
    m_name->setObjectName(u"edName"_s);
    m_application = new QLineEdit(addIn.Application);
    m_application->setObjectName(u"edApplication"_s);
    auto *browse = new QToolButton;
    browse->setText(u"…"_s);
    browse->setObjectName(u"bnBrowse"_s);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString file =
            AskOpenFileName(this, u"Исполняемый файл"_s, WorkDir(), u"Программы (*);;Все файлы (*)"_s);
        // A path containing a space is wrapped in double quotes, e.g. C:/My Apps/x.exe becomes
        // "C:/My Apps/x.exe". A cancelled file dialog returns an empty name and leaves the field
        // as it was.
        if (!file.isEmpty()) m_application->setText(file.contains(u' ') ? u'"' + file + u'"' : file);
    });
    m_active = new QCheckBox(u"Запускать надстройку"_s);
    m_active->setObjectName(u"cbActive"_s);
    m_active->setChecked(addIn.Active);
    m_period = new QComboBox;
    m_period->setObjectName(u"cbRunPeriod"_s);
    m_period->addItems({u"После каждого запроса баланса"_s, u"Перед запросом баланса"_s, u"Ежедневно"_s,
                        u"Еженедельно"_s, u"Ежемесячно"_s});
    m_period->setCurrentIndex(RowOfPeriod(addIn.RunPeriod));

    m_panels = new QStackedWidget;
    auto *after = new QLabel(u"Плагин будет выполняться после каждого запроса информации"_s);
    auto *before = new QLabel(u"Плагин будет выполняться перед каждым запросом информации"_s);
    m_dayTime = TimeEdit(addIn.EveryDayTime);
    m_dayTime->setObjectName(u"dtEveryDay"_s);
    m_weekDay = new QComboBox;
    m_weekDay->setObjectName(u"cbEveryWeekDay"_s);
    m_weekDay->addItems({u"Понедельнк"_s, u"Вторник"_s, u"Среда"_s, u"Четверг"_s, u"Пятница"_s, u"Суббота"_s,
                         u"Воскресение"_s});
    // Stored days 1–7 map to rows 0–6. Any other value leaves no row selected (index -1), which
    // Result turns into day 0; the month day below works the same way with 1–31.
    m_weekDay->setCurrentIndex(addIn.EveryWeekDay >= 1 && addIn.EveryWeekDay <= 7 ? addIn.EveryWeekDay - 1 : -1);
    m_weekTime = TimeEdit(addIn.EveryWeekTime);
    m_weekTime->setObjectName(u"dtEveryWeek"_s);
    m_monthDay = new QComboBox;
    m_monthDay->setObjectName(u"cbEveryMonthDay"_s);
    for (int d = 1; d <= 31; ++d) m_monthDay->addItem(QString::number(d));
    m_monthDay->setCurrentIndex(addIn.EveryMonthDay >= 1 && addIn.EveryMonthDay <= 31 ? addIn.EveryMonthDay - 1 : -1);
    m_monthTime = TimeEdit(addIn.EveryMonthTime);
    m_monthTime->setObjectName(u"dtEveryMonth"_s);
    // The panels are added in the same order as the period rows, so the combo's index selects the
    // panel directly, both at start and on every change.
    m_panels->addWidget(Panel({after}));
    m_panels->addWidget(Panel({before}));
    m_panels->addWidget(Panel({new QLabel(u"Время запуска:"_s), m_dayTime}));
    m_panels->addWidget(Panel({new QLabel(u"День недели:"_s), m_weekDay, new QLabel(u"время:"_s), m_weekTime}));
    m_panels->addWidget(Panel({new QLabel(u"Число месяца:"_s), m_monthDay, new QLabel(u"время:"_s), m_monthTime}));
    m_panels->setCurrentIndex(m_period->currentIndex());
    connect(m_period, &QComboBox::currentIndexChanged, m_panels, &QStackedWidget::setCurrentIndex);
    // Only Active drives the enabled states; ApplyStates also runs once at the end of the
    // constructor for the initial value.
    connect(m_active, &QCheckBox::toggled, this, [this] { ApplyStates(); });

    auto *form = new QFormLayout;
    form->addRow(u"Название надстройки"_s, m_name);
    auto *app = new QHBoxLayout;
    app->addWidget(m_application, 1);
    app->addWidget(browse);
    form->addRow(u"Исполняемый файл"_s, app);
    form->addRow(QString(), m_active);
    form->addRow(u"Когда запускать"_s, m_period);
    form->addRow(QString(), m_panels);

    m_run = new QPushButton(u"Запустить"_s);
    m_run->setObjectName(u"bnRun"_s);
    m_run->setToolTip(u"Запустить плагин для теста"_s);
    connect(m_run, &QPushButton::clicked, this, [this] { GuardEntry([this] { bnRunClick(); }); });
    auto *buttons = new QDialogButtonBox;
    auto *save = buttons->addButton(u"Сохранить"_s, QDialogButtonBox::AcceptRole);
    save->setObjectName(u"bnOK"_s);
    buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole)->setObjectName(u"bnCancel"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_run);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addStretch();
    v->addLayout(bottom);
    ApplyStates();
    // Width is set to 520, while the height follows the layout's size hint.
    resize(520, sizeHint().height());
}

void TfrmEditPlugin::ApplyStates() {
    const bool on = m_active->isChecked();
    m_period->setEnabled(on);
    m_panels->setEnabled(on);
    m_run->setEnabled(on);
}

TPlugin TfrmEditPlugin::Result() const {
    TPlugin p = m_addIn;
    p.Name = m_name->text();
    p.Application = m_application->text();
    p.Active = m_active->isChecked();
    // qBound turns an index of -1 into row 0, which stores RunPeriod 2, the first entry of
    // kPeriodOfRow.
    p.RunPeriod = kPeriodOfRow[qBound(0, m_period->currentIndex(), 4)];
    p.EveryDayTime = Seconds(m_dayTime);
    p.EveryWeekDay = m_weekDay->currentIndex() + 1;
    p.EveryWeekTime = Seconds(m_weekTime);
    p.EveryMonthDay = m_monthDay->currentIndex() + 1;
    p.EveryMonthTime = Seconds(m_monthTime);
    return p;
}

// Any exception is logged, then appended to the errors file with a fixed prefix. A failure while
// appending is swallowed, so the message box still appears.
void TfrmEditPlugin::bnRunClick() {
    try {
        RunPlugin(Result());
    } catch (...) {
        const QString msg = ExceptionMessage(std::current_exception());
        Log(msg, true);
        try {
            AppendStringToFile(u"TfrmEditPlugin.bnRunClick -- > "_s + msg, ErrorsFilePath());
        } catch (...) {
        }
        ShowMessage(this,
                    u"Ошибка запуска плагина. Проверьте имя приложения. Дополнительная информация в файле Errors.txt"_s,
                    TMessageKind::Error);
    }
}
