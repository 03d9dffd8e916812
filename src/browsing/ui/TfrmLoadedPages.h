#pragma once
// TfrmLoadedPages: pages through the documents the last request of one phone loaded, shows
// each as a web page or as its HTML text in the chosen character set, and saves one to disk.
// One viewer at a time; opening the pages of another phone reuses it.
#include "LoadedPages.h"
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;
class QRadioButton;
class QWebEngineView;
class TIniFile;
class TLoadedPagesPage;

class TfrmLoadedPages : public QWidget {
    Q_OBJECT
public:
    // Opens (or reuses) the viewer with this header and a copy of the pages; the last page is
    // shown 10 ms later. ini: the settings file that keeps the window's place ("LoadedPages Form").
    static TfrmLoadedPages *Open(TIniFile &ini, const QString &header, const QStringList &pages);
    static TfrmLoadedPages *Instance();  // the open viewer, or null

    const TLoadedPageList &List() const { return m_list; }
    QString Header() const;
    void ShowPage(int n);
    // The text the browser shows now (for the window's own checks and the tests of its look).
    QString ShownText() const { return m_shownText; }
    // Saves the current page; the file name is asked with the proposed name.
    void Save();

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    TfrmLoadedPages(TIniFile &ini);
    ~TfrmLoadedPages() override;
    void LoadIniPosition();
    void SaveIniPosition();
    void UpdateControls();
    TPageCharset Charset() const;

    TIniFile &m_ini;
    TLoadedPageList m_list;
    QString m_shownText;
    QLabel *plHeader = nullptr;
    QRadioButton *rbWin1251 = nullptr;
    QRadioButton *rbUTF8 = nullptr;
    QRadioButton *rbKOI8 = nullptr;
    QPushButton *bnEncodeHTML = nullptr;
    QWebEngineView *WB = nullptr;
    TLoadedPagesPage *m_page = nullptr;
    QPushButton *bnPred = nullptr;
    QPushButton *bnNext = nullptr;
    QLabel *lblViewPage = nullptr;
    QPushButton *bnSave = nullptr;
    QTimer Timer1;
};
