/*
 * Holds the pages of one phone's last request for the viewer and renders the chosen page as HTML
 * text, with a character-set meta line or with tags shown as text. TLoadedPageList keeps a 1-based
 * current index that Replace, Show, Back and Forward move within 1..Count. SavePageInFolder writes
 * a page under a checked plain file name inside an existing folder and returns the written path.
 */
#include "LoadedPages.h"
#include "Errors.h"
#include "Win1251.h"
#include "common.h"
#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

QString CharsetLine(TPageCharset charset) {
    switch (charset) {
    case TPageCharset::Win1251:
        return u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"_s;
    case TPageCharset::Utf8:
        return u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"_s;
    case TPageCharset::Koi8:
        return u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=KOI8-R\">"_s;
    case TPageCharset::None:
        break;
    }
    // None falls through to an empty line, which LoadedPageText then leaves out.
    return {};
}

QString LoadedPageText(const QString &page, TPageCharset charset, bool showTags) {
    if (showTags) return u"<pre>"_s + HtmlEscape(page) + u"</pre>"_s;
    const QString line = CharsetLine(charset);
    // For Utf8 the output is the meta line, CR LF, then the page. For None it is the page alone.
    return line.isEmpty() ? page : line + u"\r\n"_s + page;
}

void TLoadedPageList::Replace(const QStringList &pages) {
    m_pages = pages;
    // The last page is shown after a replace. An empty list gives 0, so Page() is empty and
    // neither Back nor Forward can move.
    m_current = Count();
}

bool TLoadedPageList::Show(int n) {
    // An out-of-range n changes nothing, so m_current stays in 1..Count (or 0 when empty).
    if (n < 1 || n > Count()) return false;
    m_current = n;
    return true;
}

bool TLoadedPageList::Back() { return CanBack() && Show(m_current - 1); }
bool TLoadedPageList::Forward() { return CanForward() && Show(m_current + 1); }

QString TLoadedPageList::Label() const { return QString::asprintf("%d (%d)", m_current, Count()); }

// The index is 1-based; 0 means no page.
QString TLoadedPageList::Page() const { return m_current >= 1 ? m_pages.at(m_current - 1) : QString(); }

QString SuggestedPageFileName(const QString &header, int n) {
    // Header "A/B" with n 2 gives "A B_2.html" when "/" is a bad character that becomes a blank.
    return ReplaceBadFileChars(header) + u'_' + QString::number(n) + u".html"_s;
}

QString SavePageInFolder(const QString &folder, const QString &fileName, const QString &page) {
    return Guarded(u"TfrmLoadedPages.bnSaveClick"_s, [&] {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            throw VlError(u"Папка не найдена: "_s + folder);
        // Separators are refused before cleaning, because cleaning would turn them into blanks and
        // hide a folder part.
        if (fileName.contains(u'/') || fileName.contains(u'\\') || QDir::isAbsolutePath(fileName))
            throw VlError(u"Имя файла не должно содержать папок: "_s + fileName);
        const QString name = ReplaceBadFileChars(fileName);
        const QString bare = name.trimmed();
        if (bare.isEmpty() || bare == u"."_s || bare == u".."_s)
            throw VlError(u"Недопустимое имя файла: "_s + fileName);
        // canonicalPath resolves links and "..", so the parent comparison below is made against
        // the folder's real path.
        const QString dir = QDir(folder).canonicalPath();
        const QString path = QDir(dir).filePath(name);
        // The cleaned name has no separator left, so the file lies directly in the folder.
        if (QFileInfo(path).absolutePath() != dir) throw VlError(u"Недопустимое имя файла: "_s + fileName);
        QString error;
        // The whole page is written as Windows-1251 or nothing is. A failure is raised with the
        // path and the writer's reason.
        if (!WriteCp1251FileAtomic(path, page, &error)) throw VlError(u"Не удалось записать файл "_s + path + u": "_s + error);
        return path;
    });
}
