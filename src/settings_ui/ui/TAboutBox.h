#pragma once
// "About": the program's name, version, path and work folder, the links to the program's web
// page and to the developers' mail, and "Закрыть".
#include <QDialog>
#include <QLabel>

// A link that is red under the mouse and blue after it leaves; a click opens LinkTarget().
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString &text, const QString &kind, QWidget *parent = nullptr);
    // What a click opens.
    virtual QString Target() const;
signals:
    void Open(const QString &target);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // Where a failed opening is reported ("TAboutBox.lblHomePageClick" by default).
    void SetErrorPrefix(const QString &prefix) { m_errorPrefix = prefix; }

private:
    void SetColour(const char *colour);
    QString m_kind;
    QString m_errorPrefix;
};

// A help link ("Подробнее >>>"): its hint holds the address of a page of the program's web
// site, which a click opens (HelpLinkTarget).
class THelpLink : public TLinkLabel {
    Q_OBJECT
public:
    explicit THelpLink(QWidget *parent = nullptr);
    QString Target() const override;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    TLinkLabel *HomePageLink() const { return m_home; }
    TLinkLabel *MailLink() const { return m_mail; }

private:
    TLinkLabel *m_home, *m_mail;
};
