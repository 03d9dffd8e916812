#pragma once
// The phones window's find dialog: a text field and a button; Enter searches, Esc closes.
#include <QDialog>

class QLineEdit;

class TfrmPhonesInfoFind : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPhonesInfoFind(QWidget *parent = nullptr);
    QLineEdit *Edit() const { return edFind; }

signals:
    void FindRequested(const QString &text);

private:
    QLineEdit *edFind = nullptr;
};
