#pragma once
// "Описание телефона": a read-only window with a phone line's description. Its position and
// size are kept in the section "PhoneDescription Form" of the settings file.
#include <QDialog>

class QPlainTextEdit;
class TIniFile;

class TfrmPhoneDescription : public QDialog {
    Q_OBJECT
public:
    // description as stored: "#13#10" stands for a line break.
    TfrmPhoneDescription(TIniFile &ini, const QString &description, QWidget *parent = nullptr);
    ~TfrmPhoneDescription() override;  // writes the geometry
    QString Text() const;

private:
    TIniFile &m_ini;
    QPlainTextEdit *memDescription = nullptr;
};
