/*
 * Single viewer window for a list of stored pages of one phone. Open creates the window once,
 * replaces the header and page list, shows it and starts a 10 ms timer whose shot shows page
 * number m_list.Count() and only then turns on navigation blocking in TLoadedPagesPage. ShowPage
 * asks m_list to move to a page, refreshes the navigation controls and renders the page text
 * through LoadedPageText with the chosen encoding and tag display; the encoding buttons, the tag
 * button and both arrows re-render through it. Geometry is read from the ini section at
 * construction and written back on close; the window deletes itself on close and its destructor
 * clears the global pointer.
 */
#include "TfrmLoadedPages.h"
#include "Errors.h"
#include "IniFile.h"
#include "MyTypes.h"
#include "TLogger.h"
#include "UserDialogs.h"
#include "Win1251.h"
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString kSection = u"LoadedPages Form"_s;
// Null when no viewer exists, both through QPointer and through the destructor.
QPointer<TfrmLoadedPages> g_viewer;
}  // namespace

// The viewer's page: once the first page is shown, nothing a shown page does (a link, a
// form, a redirect) navigates anywhere; only the viewer's own documents load.
class TLoadedPagesPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    // Stays false while the first page loads; Timer1 sets it after that page has been set.
    bool Blocking = false;
protected:
    // While blocking, a request passes only for a data or about URL and only when it is not a link
    // click, a form submission or a redirect.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        if (!Blocking) return true;
        const bool own = url.scheme() == u"data"_s || url.scheme() == u"about"_s;
        return own && type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted &&
               type != NavigationTypeRedirect;
    }
    // Messages from pages are dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

TfrmLoadedPages *TfrmLoadedPages::Instance() { return g_viewer.data(); }

TfrmLoadedPages *TfrmLoadedPages::Open(TIniFile &ini, const QString &header, const QStringList &pages) {
    return Guarded(u"TfrmLoadedPages.Open"_s, [&] {
        // An existing window is reused; ini is taken only when one is created.
        if (!g_viewer) g_viewer = new TfrmLoadedPages(ini);
        g_viewer->plHeader->setText(header);
        g_viewer->m_list.Replace(pages);
        g_viewer->show();
        g_viewer->raise();
        g_viewer->activateWindow();
        g_viewer->Timer1.start();
        return g_viewer.data();
    });
}

TfrmLoadedPages::TfrmLoadedPages(TIniFile &ini) : QWidget(nullptr), m_ini(ini) {
    setObjectName(u"frmLoadedPages"_s);
    // After a close the window is deleted, and the next Open creates a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"Загруженная информация по телефону"_s);
    resize(735, 575);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    plHeader = new QLabel(this);
    plHeader->setObjectName(u"plHeader"_s);
    plHeader->setFixedHeight(24);
    plHeader->setAlignment(Qt::AlignCenter);
    plHeader->setTextFormat(Qt::PlainText);
    plHeader->setFrameShape(QFrame::Panel);
    plHeader->setFrameShadow(QFrame::Raised);
    root->addWidget(plHeader);

    auto *plCodePage = new QFrame(this);
    plCodePage->setObjectName(u"plCodePage"_s);
    plCodePage->setFixedHeight(31);
    auto *cp = new QHBoxLayout(plCodePage);
    cp->setContentsMargins(8, 2, 8, 2);
    cp->addWidget(new QLabel(u"Кодировка:"_s, plCodePage));
    rbWin1251 = new QRadioButton(u"Win1251"_s, plCodePage);
    rbWin1251->setObjectName(u"rbWin1251"_s);
    rbUTF8 = new QRadioButton(u"UTF-8"_s, plCodePage);
    rbUTF8->setObjectName(u"rbUTF8"_s);
    rbKOI8 = new QRadioButton(u"KOI8-R"_s, plCodePage);
    rbKOI8->setObjectName(u"rbKOI8"_s);
    for (QRadioButton *rb : {rbWin1251, rbUTF8, rbKOI8}) {
        cp->addWidget(rb);
        // Changing the encoding re-renders the current page.
        connect(rb, &QRadioButton::clicked, this, [this] { GuardEntry([this] { ShowPage(m_list.Current()); }); });
    }
    cp->addSpacing(16);
    bnEncodeHTML = new QPushButton(u"Показать HTML-теги"_s, plCodePage);
    bnEncodeHTML->setObjectName(u"bnEncodeHTML"_s);
    bnEncodeHTML->setCheckable(true);
    connect(bnEncodeHTML, &QPushButton::clicked, this, [this] { GuardEntry([this] { ShowPage(m_list.Current()); }); });
    cp->addWidget(bnEncodeHTML);
    cp->addStretch(1);
    root->addWidget(plCodePage);

    WB = new QWebEngineView(this);
    WB->setObjectName(u"WB"_s);
    // A profile of its own that keeps nothing on disk.
    auto *profile = new QWebEngineProfile(WB);
    // The page uses the view's own profile rather than the default one.
    m_page = new TLoadedPagesPage(profile, WB);
    // Pages are shown with JavaScript off.
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    WB->setPage(m_page);
    WB->setContextMenuPolicy(Qt::NoContextMenu);
    root->addWidget(WB, 1);

    auto *plNavigation = new QFrame(this);
    plNavigation->setObjectName(u"plNavigation"_s);
    plNavigation->setFixedHeight(41);
    auto *nav = new QHBoxLayout(plNavigation);
    nav->setContentsMargins(8, 4, 8, 4);
    bnPred = new QPushButton(u"<<<"_s, plNavigation);
    bnPred->setObjectName(u"bnPred"_s);
    bnNext = new QPushButton(u">>>"_s, plNavigation);
    bnNext->setObjectName(u"bnNext"_s);
    lblViewPage = new QLabel(plNavigation);
    lblViewPage->setObjectName(u"lblViewPage"_s);
    QFont bold = lblViewPage->font();
    bold.setBold(true);
    lblViewPage->setFont(bold);
    bnSave = new QPushButton(u"Сохранить на диск"_s, plNavigation);
    bnSave->setObjectName(u"bnSave"_s);
    nav->addWidget(bnPred);
    nav->addWidget(bnNext);
    nav->addSpacing(12);
    nav->addWidget(new QLabel(u"Показана страница:"_s, plNavigation));
    nav->addWidget(lblViewPage);
    nav->addStretch(1);
    nav->addWidget(bnSave);  // kept at the right edge
    root->addWidget(plNavigation);

    connect(bnPred, &QPushButton::clicked, this, [this] {
        GuardEntry([this] {
            m_list.Back();
            ShowPage(m_list.Current());
        });
    });
    connect(bnNext, &QPushButton::clicked, this, [this] {
        GuardEntry([this] {
            m_list.Forward();
            ShowPage(m_list.Current());
        });
    });
    connect(bnSave, &QPushButton::clicked, this, [this] { GuardEntry([this] { Save(); }); });

    Timer1.setSingleShot(true);
    Timer1.setInterval(10);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        GuardEntry([this] {
            Guarded(u"TfrmLoadedPages.Timer1Timer"_s, [this] {
                ShowPage(m_list.Count());
                // Blocking starts only after this first page has been set.
                m_page->Blocking = true;
            });
        });
    });
    // Esc closes the window wherever the focus is (also inside the shown page).
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    // Labels and arrows start from the list's current state.
    UpdateControls();
    LoadIniPosition();
}

TfrmLoadedPages::~TfrmLoadedPages() {
    // Clears the global only when it still names this window.
    if (g_viewer == this) g_viewer = nullptr;
}

QString TfrmLoadedPages::Header() const { return plHeader->text(); }

// None while no button is checked, which is the starting state since none is checked here.
TPageCharset TfrmLoadedPages::Charset() const {
    if (rbWin1251->isChecked()) return TPageCharset::Win1251;
    if (rbUTF8->isChecked()) return TPageCharset::Utf8;
    if (rbKOI8->isChecked()) return TPageCharset::Koi8;
    return TPageCharset::None;
}

void TfrmLoadedPages::UpdateControls() {
    lblViewPage->setText(m_list.Label());
    bnPred->setEnabled(m_list.CanBack());
    bnNext->setEnabled(m_list.CanForward());
}

void TfrmLoadedPages::ShowPage(int n) {
    Guarded(u"TfrmLoadedPages.ShowPage"_s, [&] {
        // When m_list refuses the page number, nothing is redrawn.
        if (!m_list.Show(n)) return;
        UpdateControls();
        const TPageCharset charset = Charset();
        const bool tags = bnEncodeHTML->isChecked();
        m_shownText = LoadedPageText(m_list.Page(), charset, tags);
        // The page's own character-set choice decides only when one was chosen here: the
        // text then goes to the browser as the program's 8-bit text.
        if (charset == TPageCharset::None || tags) WB->setContent(m_shownText.toUtf8(), u"text/html;charset=UTF-8"_s);
        else WB->setContent(ToCp1251(m_shownText), u"text/html"_s);
    });
}

void TfrmLoadedPages::Save() {
    Guarded(u"TfrmLoadedPages.bnSaveClick"_s, [&] {
        // Nothing to save in an empty list.
        if (m_list.Count() == 0) return;
        // Proposes a name made from the header and the current page number, in the export folder.
        const QString proposed = QDir(ExportFolder()).filePath(SuggestedPageFileName(Header(), m_list.Current()));
        const QString chosen = AskSaveFileName(this, u"Сохранить страницу"_s, proposed, u"*.html (*.html)"_s);
        // An empty name means the user cancelled.
        if (chosen.isEmpty()) return;
        const QFileInfo fi(chosen);
        try {
            // The chosen path is split into folder and file name; a VlError is logged and shown,
            // other exceptions go to Guarded.
            SavePageInFolder(fi.absolutePath(), fi.fileName(), m_list.Page());
        } catch (const VlError &e) {
            Log(e.Message(), true);
            ShowMessage(this, e.Message(), TMessageKind::Warning);
        }
    });
}

void TfrmLoadedPages::keyPressEvent(QKeyEvent *e) {
    // Escape is handled here as well as by the window shortcut.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TfrmLoadedPages::closeEvent(QCloseEvent *e) {
    // The geometry is saved on each close.
    SaveIniPosition();
    QWidget::closeEvent(e);
}

void TfrmLoadedPages::LoadIniPosition() {
    Guarded(u"TfrmLoadedPages.LoadIniPosition"_s, [&] {
        // NotSet marks a missing value, and each value applies on its own; with only Left stored
        // as 100, the window moves to x 100 and keeps its other values.
        const int top = m_ini.ReadInteger(kSection, u"Top"_s, int(NotSet));
        const int left = m_ini.ReadInteger(kSection, u"Left"_s, int(NotSet));
        const int width = m_ini.ReadInteger(kSection, u"Width"_s, int(NotSet));
        const int height = m_ini.ReadInteger(kSection, u"Height"_s, int(NotSet));
        QRect g = geometry();
        if (top != int(NotSet)) g.moveTop(top);
        if (left != int(NotSet)) g.moveLeft(left);
        // A width or height of zero or less is ignored.
        if (width != int(NotSet) && width > 0) g.setWidth(width);
        if (height != int(NotSet) && height > 0) g.setHeight(height);
        setGeometry(g);
    });
}

void TfrmLoadedPages::SaveIniPosition() {
    // A maximized or minimized window leaves the stored values as they were.
    if (isMaximized() || isMinimized()) return;
    const QRect g = geometry();
    m_ini.WriteInteger(kSection, u"Top"_s, g.top());
    m_ini.WriteInteger(kSection, u"Left"_s, g.left());
    m_ini.WriteInteger(kSection, u"Width"_s, g.width());
    m_ini.WriteInteger(kSection, u"Height"_s, g.height());
}
