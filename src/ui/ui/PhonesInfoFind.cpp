/*
 * Builds the find dialog, a tool window kept on top with a text field and a Find button whose
 * click emits FindRequested with the field's current text.
 */
#include "PhonesInfoFind.h"
#include "Errors.h"
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TfrmPhonesInfoFind::TfrmPhonesInfoFind(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(u"frmPhonesInfoFind"_s);
    setWindowTitle(u"Поиск"_s);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    edFind = new QLineEdit(this);
    edFind->setObjectName(u"edFind"_s);
    edFind->setMinimumWidth(200);
    auto *bnFind = new QPushButton(u"Найти"_s, this);
    bnFind->setObjectName(u"bnFind"_s);
    // As the default button, Enter pressed in the field clicks it, so both routes reach the same
    // emit.
    bnFind->setDefault(true);
    lay->addWidget(edFind);
    lay->addWidget(bnFind);
    auto find = [this] { GuardEntry([&] { emit FindRequested(edFind->text()); }); };
    connect(bnFind, &QPushButton::clicked, this, find);
}
