/*
 * Builds the About dialog and its clickable links. TLinkLabel turns red when the mouse enters and
 * blue when it leaves. On a left-button release inside the label it emits Open with Target(). Its
 * constructor connects Open to a handler that opens the address through UserDialogs, wrapped in
 * GuardEntry and Guarded under m_errorPrefix. THelpLink takes its address from its tooltip and
 * reports under its own prefix. TAboutBox lays out the program facts as a form, shows the two
 * paths in read-only fields, and adds two links of kind "about".
 */
#include "TAboutBox.h"
#include "DesktopIntegration.h"
#include "Errors.h"
#include "Globals.h"
#include "UserDialogs.h"
#include <QDialogButtonBox>
#include <QEnterEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TLinkLabel::TLinkLabel(const QString &text, const QString &kind, QWidget *parent)
    : QLabel(text, parent), m_kind(kind), m_errorPrefix(u"TAboutBox.lblHomePageClick"_s) {
    setCursor(Qt::PointingHandCursor);
    SetColour("blue");
    // The connection is to the label's own signal, so anything that emits Open goes through the
    // same guarded opening as a click.
    connect(this, &TLinkLabel::Open, this, [this](const QString &target) {
        GuardEntry([&] {
            Guarded(m_errorPrefix, [&] { UserDialogs().OpenUrl(QUrl(target)); });
        });
    });
}

// Target is virtual and called at click time, so the label's text at that moment and m_kind,
// passed to LinkTarget, decide the address; THelpLink replaces this.
QString TLinkLabel::Target() const { return LinkTarget(text(), m_kind); }

void TLinkLabel::SetColour(const char *colour) {
    setStyleSheet(u"QLabel { color: %1; text-decoration: underline; }"_s.arg(QLatin1String(colour)));
}

void TLinkLabel::enterEvent(QEnterEvent *event) {
    SetColour("red");
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent *event) {
    SetColour("blue");
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event) {
    // The release must be the left button and still inside the label, so pressing and then
    // dragging off the label before releasing opens nothing; the base handler runs in every case.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Open(Target());
    QLabel::mouseReleaseEvent(event);
}

THelpLink::THelpLink(QWidget *parent) : TLinkLabel(u"Подробнее >>>"_s, QString(), parent) {
    setObjectName(u"lblHelp"_s);
    SetErrorPrefix(u"TfrmSetup.UrlLabelClick"_s);
}

// The address comes from the tooltip, not from the shown text, which is always "Подробнее >>>".
QString THelpLink::Target() const { return HelpLinkTarget(toolTip()); }

// Shows a long path as selectable text: no frame and a transparent background make it look like a
// label, the tooltip repeats the whole text, and the cursor at 0 keeps the start of the path in
// view.
static QLineEdit *ReadOnlyField(const QString &text, QWidget *parent) {
    auto *e = new QLineEdit(text, parent);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setToolTip(text);
    e->setCursorPosition(0);
    e->setMinimumWidth(360);
    e->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    return e;
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent) {
    setObjectName(u"TAboutBox"_s);
    setWindowTitle(u"About"_s);
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout();
    auto *name = new QLabel(ProgramName(), this);
    QFont bold = name->font();
    bold.setBold(true);
    // The program name is 1.4 times the default point size, e.g. 9 pt becomes 12.6 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    name->setFont(bold);
    name->setStyleSheet(u"QLabel { color: maroon; }"_s);
    form->addRow(u"Программа"_s, name);
    form->addRow(u"Версия"_s, new QLabel(VersionTextLong(), this));
    auto *path = ReadOnlyField(ExeFilePath(), this);
    path->setObjectName(u"edProgramPath"_s);
    form->addRow(u"Путь до пр."_s, path);
    auto *work = ReadOnlyField(WorkDir(), this);
    work->setObjectName(u"edWorkDir"_s);
    form->addRow(u"Раб. папка"_s, work);
    v->addLayout(form);
    v->addSpacing(8);
    v->addWidget(new QLabel(u"Сайт программы:"_s, this));
    m_home = new TLinkLabel(ProgramSiteUrl(), u"about"_s, this);
    m_home->setObjectName(u"lblHomePage"_s);
    v->addWidget(m_home);
    v->addWidget(new QLabel(u"Связь с разработчиками:"_s, this));
    m_mail = new TLinkLabel(ContactMail(), u"about"_s, this);
    m_mail->setObjectName(u"lblMail"_s);
    v->addWidget(m_mail);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(u"Закрыть"_s, QDialogButtonBox::AcceptRole);
    close->setObjectName(u"bnClose"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    v->addWidget(buttons);
}
