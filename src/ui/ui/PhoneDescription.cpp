/*
 * Shows a phone line's stored description, read-only, in a plain-text editor that fills the whole
 * dialog, after turning each literal "#13#10" into a line break. The constructor restores size and
 * position from the "PhoneDescription Form" section, and the destructor writes them back.
 */
#include "PhoneDescription.h"
#include "Errors.h"
#include "IniFile.h"
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
const QString kSection = u"PhoneDescription Form"_s;
}

TfrmPhoneDescription::TfrmPhoneDescription(TIniFile &ini, const QString &description, QWidget *parent)
    : QDialog(parent), m_ini(ini) {
    setObjectName(u"frmPhoneDescription"_s);
    setWindowTitle(u"Описание телефона"_s);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    memDescription = new QPlainTextEdit(this);
    memDescription->setObjectName(u"memDescription"_s);
    memDescription->setReadOnly(true);
    QString text = description;
    // replace() works on the local copy, so the caller's string keeps its "#13#10" markers.
    memDescription->setPlainText(text.replace(u"#13#10"_s, u"\n"_s));
    lay->addWidget(memDescription);
    resize(360, 200);
    // A saved size is applied only when both keys exist and both values are positive; otherwise
    // the 360×200 default stays.
    if (m_ini.ValueExists(kSection, u"Width"_s) && m_ini.ValueExists(kSection, u"Height"_s)) {
        const int w = m_ini.ReadInteger(kSection, u"Width"_s, 0), h = m_ini.ReadInteger(kSection, u"Height"_s, 0);
        if (w > 0 && h > 0) resize(w, h);
    }
    // The position is restored only when both keys exist; one missing key leaves the placement to
    // the window system.
    if (m_ini.ValueExists(kSection, u"Left"_s) && m_ini.ValueExists(kSection, u"Top"_s))
        move(m_ini.ReadInteger(kSection, u"Left"_s, 0), m_ini.ReadInteger(kSection, u"Top"_s, 0));
}

TfrmPhoneDescription::~TfrmPhoneDescription() {
    GuardEntry([&] {
        // Top and Left hold y() and x(), the same keys the constructor reads back with move().
        m_ini.WriteInteger(kSection, u"Top"_s, y());
        m_ini.WriteInteger(kSection, u"Left"_s, x());
        m_ini.WriteInteger(kSection, u"Width"_s, width());
        m_ini.WriteInteger(kSection, u"Height"_s, height());
    });
}

QString TfrmPhoneDescription::Text() const { return memDescription->toPlainText(); }
