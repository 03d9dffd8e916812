/*
 * Copies settings between the dialog's controls and the settings model. Each bound TSetting is
 * looked up as a child widget by its key's name. The widget's class, tried in a fixed order, and
 * the row's type decide how the value is read or written. TColorButton holds its colour as
 * 0x00BBGGRR and converts it to QColor only for display and the chooser.
 */
#include "SetupBinding.h"
#include "SetupModel.h"
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The low byte is red: FromBgr(0x000000FF) is pure red, and ToBgr(QColor(0, 128, 255)) gives
// 0x00FF8000.
QColor FromBgr(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
quint32 ToBgr(const QColor &c) { return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16); }
}  // namespace

TColorButton::TColorButton(const QString &text, Mode mode, QWidget *parent) : QPushButton(text, parent), m_mode(mode) {
    // ColorChosen fires only when the chooser returned a colour, after SetColor has stored it.
    connect(this, &QPushButton::clicked, this, [this] {
        if (Choose()) emit ColorChosen();
    });
}

void TColorButton::SetColor(quint32 bgr) {
    m_color = bgr;
    const QColor c = FromBgr(bgr);
    if (m_mode == TextColour)
        setStyleSheet(u"QPushButton { color: %1; font-weight: bold; }"_s.arg(c.name()));
    else
        setStyleSheet(u"QPushButton { background-color: %1; border: 1px solid #808080; padding: 4px 10px; }"_s.arg(c.name()));
}

bool TColorButton::Choose() {
    // The chooser starts at the held colour and uses the button text as its title. On cancel the
    // colour is invalid and m_color stays as it was.
    const QColor c = QColorDialog::getColor(FromBgr(m_color), this, text());
    if (!c.isValid()) return false;
    SetColor(ToBgr(c));
    return true;
}

QList<TSetting> BoundSettings() {
    QList<TSetting> out;
    // Walks every TSetting from 0 up to SettingCount, so the result keeps the enum's order.
    for (int i = 0; i < SettingCount; ++i) {
        const TSettingUse u = SettingKey(TSetting(i)).Use;
        if (u == TSettingUse::LoadSave || u == TSettingUse::ColumnSet || u == TSettingUse::Registry) out << TSetting(i);
    }
    return out;
}

// findChild searches all descendants, so a control anywhere under root is found by its object
// name.
QWidget *ControlOf(const QWidget *root, TSetting s) { return root->findChild<QWidget *>(SettingKey(s).Name); }

void LoadControls(QWidget *root, const QList<TSetting> &rows) {
    const TSetupModel &m = Setup();
    for (const TSetting s : rows.isEmpty() ? BoundSettings() : rows) {
        QWidget *w = ControlOf(root, s);
        if (!w) continue;
        const TSettingKey &k = SettingKey(s);
        if (auto *cb = qobject_cast<QCheckBox *>(w)) {
            if (cb->isTristate()) {
                const int v = m.Int(s);
                // Tristate boxes map 2 to partially checked, 1 to checked and any other value to
                // unchecked.
                cb->setCheckState(v == 2 ? Qt::PartiallyChecked : v == 1 ? Qt::Checked : Qt::Unchecked);
            } else if (k.Type == TSettingType::Integer) {
                cb->setChecked(m.Int(s) != 0);
            } else {
                cb->setChecked(m.Checked(s));
            }
        } else if (auto *rb = qobject_cast<QRadioButton *>(w)) {
            rb->setChecked(m.Checked(s));
        } else if (auto *ed = qobject_cast<QLineEdit *>(w)) {
            ed->setText(m.Text(s));
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            if (k.Type == TSettingType::Integer) {
                const int i = m.Int(s);
                // An index outside the list clears the selection (-1) rather than keeping the old
                // item.
                combo->setCurrentIndex(i >= 0 && i < combo->count() ? i : -1);
            } else {
                const int i = combo->findText(m.Text(s));
                // A text that is not in the list goes into an editable combo's edit field; a
                // non-editable combo keeps its current item.
                if (i >= 0) combo->setCurrentIndex(i);
                else if (combo->isEditable()) combo->setEditText(m.Text(s));
            }
        } else if (auto *te = qobject_cast<QTimeEdit *>(w)) {
            // The model keeps the time as a fraction of a day: 0.5 → 43200 s → 12:00. The + 0.5
            // rounds to the nearest second, and % 86400 turns 1.0 into 00:00.
            const int secs = int(m.Time(s) * 86400.0 + 0.5) % 86400;
            te->setTime(QTime(0, 0).addSecs(secs));
        } else if (auto *color = qobject_cast<TColorButton *>(w)) {
            color->SetColor(m.Color(s));
        }
    }
}

void SaveControls(const QWidget *root, const QList<TSetting> &rows) {
    TSetupModel &m = Setup();
    auto setText = [&](TSetting s, const QString &v) {
        if (!m.Has(s) || m.Text(s) != v) m.SetText(s, v);
    };
    for (const TSetting s : rows.isEmpty() ? BoundSettings() : rows) {
        const QWidget *w = ControlOf(root, s);
        if (!w) continue;
        const TSettingKey &k = SettingKey(s);
        if (auto *cb = qobject_cast<const QCheckBox *>(w)) {
            if (cb->isTristate() || k.Type == TSettingType::Integer) {
                // Integer rows store the three states as 0, 1 or 2, even for a two-state box.
                const int v = cb->checkState() == Qt::PartiallyChecked ? 2 : cb->checkState() == Qt::Checked ? 1 : 0;
                if (!m.Has(s) || m.Int(s) != v) m.SetInt(s, v);
            } else if (!m.Has(s) || m.Checked(s) != cb->isChecked()) {
                m.SetChecked(s, cb->isChecked());
            }
        } else if (auto *rb = qobject_cast<const QRadioButton *>(w)) {
            if (!m.Has(s) || m.Checked(s) != rb->isChecked()) m.SetChecked(s, rb->isChecked());
        } else if (auto *ed = qobject_cast<const QLineEdit *>(w)) {
            if (m.Text(s) != ed->text()) m.SetText(s, ed->text());
        } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
            if (k.Type == TSettingType::Integer) {
                // No selection (-1) leaves the model's value unchanged.
                if (combo->currentIndex() >= 0 && (!m.Has(s) || m.Int(s) != combo->currentIndex()))
                    m.SetInt(s, combo->currentIndex());
            } else {
                setText(s, combo->currentText());
            }
        } else if (auto *te = qobject_cast<const QTimeEdit *>(w)) {
            const double frac = double(QTime(0, 0).secsTo(te->time())) / 86400.0;
            // 12:00 gives 43200 / 86400 = 0.5. Differences under half a second count as equal, so
            // a loaded time written back unchanged is not rewritten.
            if (!m.Has(s) || std::abs(m.Time(s) - frac) > 0.5 / 86400.0) m.SetTime(s, frac);
        } else if (auto *color = qobject_cast<const TColorButton *>(w)) {
            if (!m.Has(s) || m.Color(s) != color->Color()) m.SetColor(s, color->Color());
        }
    }
}
