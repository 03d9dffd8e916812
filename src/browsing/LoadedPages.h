#pragma once
// The pages the last request of one phone loaded, as the viewer pages through them: which
// page is shown, how it is shown (character-set line, tags as text) and how it is saved.
#include <QString>
#include <QStringList>

enum class TPageCharset { None, Win1251, Utf8, Koi8 };

// The meta line that names the character set; empty for None.
QString CharsetLine(TPageCharset charset);
// The text given to the browser for one page: with showTags "<pre>" + escaped page +
// "</pre>"; otherwise the character-set line and CR LF (when there is one) before the page.
QString LoadedPageText(const QString &page, TPageCharset charset, bool showTags);

// The viewer's own copy of a phone's pages and the page shown (1-based; 0 when empty).
class TLoadedPageList {
public:
    void Replace(const QStringList &pages);  // shows the last page
    int Count() const { return int(m_pages.size()); }
    int Current() const { return m_current; }
    // Shows page n when 1 <= n <= Count(); false (nothing changes) otherwise.
    bool Show(int n);
    bool Back();     // "<<<"
    bool Forward();  // ">>>"
    bool CanBack() const { return m_current > 1; }
    bool CanForward() const { return m_current < Count(); }
    QString Label() const;  // "%d (%d)": current (count)
    QString Page() const;   // the current page as loaded; empty when none
private:
    QStringList m_pages;
    int m_current = 0;
};

// The proposed file name of page n: bad file characters of the header become blanks
// (leading blanks kept) + "_" + n + ".html".
QString SuggestedPageFileName(const QString &header, int n);

// Writes page as loaded into folder/fileName (Windows-1251 text, whole or not at all) and
// returns the written path. Only a plain name inside the folder is accepted: a name with a
// folder part, "..", an absolute path or nothing left after cleaning raises VlError
// "TfrmLoadedPages.bnSaveClick -- > …". Characters not allowed in file names become blanks.
QString SavePageInFolder(const QString &folder, const QString &fileName, const QString &page);
