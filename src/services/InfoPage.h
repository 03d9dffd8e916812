#pragma once
// The information page: a table of all monitored phones with the columns and marks of the
// phones window. Served by the built-in web server and used as the body of the mail report.
// Build it on the UI thread: it reads the phone records and the settings directly.
#include <QString>
#include <QStringList>

// Builds the page in parts, in this order: SetupColumns, AddPageHeader, AddTableHeaders,
// AddTableContent, AddPageFooter. Every line ends with "\r\n".
class TInfoPageBuilder {
public:
    // The whole page (WWW_InfoPage(false)).
    QString Build();

    void SetupColumns();
    void AddPageHeader();
    void AddTableHeaders();
    void AddTableContent();
    void AddPageFooter();

    const QString &Text() const { return m_text; }
    // Column ids present on the page, in order (MinSonet and MinLocal are never present).
    const QStringList &Columns() const { return m_columns; }

private:
    void Line(const QString &line);
    QStringList m_columns;
    QString m_text;
};

QString BuildInfoPage();

// The sign-in page; message is empty, "Неправильный пароль!" or "Неправильный адрес!".
// The form posts to "/" of whatever address the page was loaded from.
QString BuildSignInPage(const QString &message);

// Number formats of the page. "%.Nn": N decimals, "." as separator, thousands grouped
// with a no-break space (GroupThousands of the common helpers).
QString FormatN(double value, int decimals);
