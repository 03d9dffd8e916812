/*
 * Shows a non-modal, always-on-top dialog that lists the phones whose balance has stayed the same
 * longer than their threshold. A 60-second countdown closes it unless a check box says otherwise.
 * ShowAlert keeps at most one such window through g_alert: it frees the previous one, builds the
 * new one in the constructor, and only then starts the one-second timer that drives Tick. The
 * check box state is read from the ini file in the constructor and written back in closeEvent, so
 * closing by countdown, Escape or the window button all store it.
 */
#include "AlertMoreThenDays.h"
#include "Errors.h"
#include "IniFile.h"
#include "TLogger.h"
#include "common.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kSection = u"Setup"_s;
const QString kNoClose = u"NoCloseMoreThenDaysWindow"_s;
// QPointer to the window ShowAlert opened; it becomes null by itself when that window is deleted,
// which is what Current relies on.
QPointer<TfrmAlertMoreThenDays> g_alert;
}  // namespace

QString TfrmAlertMoreThenDays::Caption() { return u"Баланс у телефонов долго не менялся"_s; }

TfrmAlertMoreThenDays::TfrmAlertMoreThenDays(TIniFile &ini, const QList<TNoChangePhone> &phones, QWidget *parent)
    : QDialog(parent), m_ini(ini) {
    Guarded(u"TfrmAlertMoreThenDays.FormCreate"_s, [&] {
        setObjectName(u"frmAlertMoreThenDays"_s);
        setWindowTitle(Caption());
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Widths and the minimum row height are given for 96 dpi and scaled up, never down: at 144
        // dpi the scale is 1.5, so the first column becomes 285 px.
        const double scale = qMax(1.0, logicalDpiX() / 96.0);

        auto *text = new QLabel(u"Вы просили предупредить, если баланс у некоторых телефонов не менялся больше "
                                u"определенного количества дней. \nТакие телефоны появились:"_s,
                                this);
        text->setWordWrap(true);

        sgPhones = new QTableWidget(int(phones.size()), 4, this);
        sgPhones->setObjectName(u"sgPhones"_s);
        sgPhones->setHorizontalHeaderLabels({u"Телефон"_s, u"Псевдоним"_s, u"Порог"_s, u"Не менялся"_s});
        sgPhones->verticalHeader()->hide();
        sgPhones->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sgPhones->setSelectionMode(QAbstractItemView::NoSelection);
        sgPhones->setFocusPolicy(Qt::NoFocus);
        sgPhones->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        sgPhones->horizontalHeader()->setHighlightSections(false);
        const int widths[] = {190, 150, 94, 100};
        for (int c = 0; c < 4; ++c) sgPhones->setColumnWidth(c, int(widths[c] * scale));
        const int rowHeight = qMax(int(17 * scale), fontMetrics().height() + 4);
        sgPhones->verticalHeader()->setDefaultSectionSize(rowHeight);
        QStringList logged;
        for (int r = 0; r < phones.size(); ++r) {
            const TNoChangePhone &p = phones[r];
            const QString shown = FormatPhoneNumber(p.Login.trimmed());
            auto cell = [&](int c, const QString &t, bool right) {
                auto *item = new QTableWidgetItem(t);
                item->setTextAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
                sgPhones->setItem(r, c, item);
            };
            cell(0, shown, false);
            cell(1, p.Alias, false);
            cell(2, QString::number(p.Days), true);
            cell(3, QString::number(p.NoChangeDays), true);
            // One log entry per phone, such as "<number> (alias): 12 дн. (порог 10)"; without an
            // alias the parenthesised part is left out.
            logged << QStringLiteral("%1%2: %3 дн. (порог %4)")
                          .arg(shown, p.Alias.isEmpty() ? QString() : u" ("_s + p.Alias + u')')
                          .arg(p.NoChangeDays)
                          .arg(p.Days);
        }
        // The minimum width is the four scaled column widths plus both frame edges and 2 px, so
        // all four columns fit side by side.
        const int tableWidth = int((190 + 150 + 94 + 100) * scale) + 2 * sgPhones->frameWidth() + 2;
        sgPhones->setMinimumWidth(tableWidth);
        // Between 1 and 10 rows are kept visible: 3 phones give a table 3 rows high, while 25
        // phones give 10 rows and the rest scroll.
        const int visibleRows = qBound(1, int(phones.size()), 10);
        sgPhones->setMinimumHeight(sgPhones->horizontalHeader()->sizeHint().height() + visibleRows * rowHeight +
                                   2 * sgPhones->frameWidth() + 2);

        auto *countdown = new QHBoxLayout;
        countdown->addWidget(new QLabel(u"Окно автоматически закроется через"_s, this));
        lblSeconds = new QLabel(QString::number(m_secondsLeft), this);
        lblSeconds->setObjectName(u"lblSeconds"_s);
        QFont bold = lblSeconds->font();
        bold.setBold(true);
        lblSeconds->setFont(bold);
        countdown->addWidget(lblSeconds);
        countdown->addWidget(new QLabel(u"секунд"_s, this));
        countdown->addStretch(1);
        cbNoClose = new QCheckBox(u"Не закрывать автоматически"_s, this);
        cbNoClose->setObjectName(u"cbNoClose"_s);
        cbNoClose->setChecked(m_ini.ReadBool(kSection, kNoClose, false));
        countdown->addWidget(cbNoClose);

        auto *lay = new QVBoxLayout(this);
        lay->addWidget(text);
        lay->addWidget(sgPhones, 1);
        lay->addLayout(countdown);
        adjustSize();
        if (QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

        // The timer is only set up here; ShowAlert starts it once the window exists, so a window
        // built directly does not count down until Tick is called.
        m_timer.setInterval(1000);
        connect(&m_timer, &QTimer::timeout, this, [this] { GuardEntry([&] { Tick(); }); });
        Log(Caption() + u": "_s + logged.join(u"; "_s));
    });
}

TfrmAlertMoreThenDays::~TfrmAlertMoreThenDays() = default;

TfrmAlertMoreThenDays *TfrmAlertMoreThenDays::ShowAlert(TIniFile &ini, const QList<TNoChangePhone> &phones) {
    return Guarded(u"TfrmAlertMoreThenDays.ShowAlert"_s, [&] {
        if (g_alert) {
            // Closing first lets closeEvent store the old window's check box; deleting it at once
            // then nulls g_alert before the new window is assigned.
            g_alert->close();
            delete g_alert.data();
        }
        auto *w = new TfrmAlertMoreThenDays(ini, phones);
        // The window deletes itself when closed, so the countdown or the user ends its life, and
        // g_alert turns null with it.
        w->setAttribute(Qt::WA_DeleteOnClose);
        g_alert = w;
        w->m_timer.start();
        w->show();
        return w;
    });
}

TfrmAlertMoreThenDays *TfrmAlertMoreThenDays::Current() { return g_alert.data(); }

void TfrmAlertMoreThenDays::Tick() {
    // The counter stops at 0 rather than going negative. From 60, the sixtieth tick shows 0, stops
    // the timer and closes the window unless the box is checked; if it is checked, the window
    // stays open showing 0.
    if (m_secondsLeft > 0) --m_secondsLeft;
    lblSeconds->setText(QString::number(m_secondsLeft));
    if (m_secondsLeft > 0) return;
    m_timer.stop();
    if (!cbNoClose->isChecked()) close();
}

void TfrmAlertMoreThenDays::closeEvent(QCloseEvent *event) {
    GuardEntry([&] {
        // The timer is stopped before the state is stored, so no further Tick runs after the
        // close.
        m_timer.stop();
        m_ini.WriteBool(kSection, kNoClose, cbNoClose->isChecked());
    });
    QDialog::closeEvent(event);
}

void TfrmAlertMoreThenDays::keyPressEvent(QKeyEvent *event) {
    // Escape goes through close(), so closeEvent saves the check box and the self-deletion
    // applies.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
