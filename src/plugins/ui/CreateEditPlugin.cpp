/*
 * Edits plugin files in a window and tests them against a browser of its own. The window has
 * description fields, a test login and password, a view of the test browser's page, the script
 * editor and a one-line command field. Files are read and written through throw-away TJSPlugin
 * objects and copied into the fields. Each test copies the fields into the member m_plugin and
 * runs the chosen text through RunScript, passing the member stop flag, time-out timer and
 * time-out flag. m_running, m_stop and m_closePending link RunTest to the run button and to
 * closeEvent; the editor's folder, script height and window position go to the settings file on
 * close.
 */
#include "CreateEditPlugin.h"
#include "EditorDialogs.h"
#include "Errors.h"
#include "FormPosition.h"
#include "Globals.h"
#include "IniFile.h"
#include "MessageForm.h"
#include "MyTypes.h"
#include "PluginHelp.h"
#include "RequestSession.h"
#include "SettingsFiles.h"
#include "SetupModel.h"
#include "TLogger.h"
#include "TWebBrowser.h"
#include "Win1251.h"
#include "common.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

using namespace Qt::StringLiterals;

namespace {

// The section of the settings file that holds the editor's folder, the script height and the
// window position.
const QString kSection = u"CreateEditPluginForm"_s;
// Inserted at the cursor of the command field by InsertTestTemplate.
const QString kTestTemplate = u"regexp=/text/; res=regexp.exec(html); alert(res)"_s;
// The maker's own name, which a plugin may not give as its author.
const QString kMakerName = u"KORVANTA"_s;

// The pictures of the run buttons: a green start triangle, a red stop square.
QIcon RunIcon(bool stop) {
    // 16 x 16 matches the other button pictures; only the drawn shape is opaque.
    QPixmap pm(16, 16);
    // A new pixmap's contents are undefined, so it is cleared to transparent before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (stop) {
        p.setPen(QColor(140, 0, 0));
        p.setBrush(QColor(215, 30, 30));
        // Starting at half a pixel puts the one-pixel antialiased outline on pixel centres, so its
        // edges stay sharp.
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 1.5, 1.5);
    } else {
        p.setPen(QColor(0, 110, 0));
        p.setBrush(QColor(40, 170, 40));
        // The triangle points right, from the left edge to the middle of the right side.
        const QPointF tri[] = {{3.5, 2}, {14, 8}, {3.5, 14}};
        p.drawPolygon(tri, 3);
    }
    return QIcon(pm);
}

// Frames of the test browser's pages are not downloaded unless a script allowed them.
class TEditorFrameGuard : public QWebEngineUrlRequestInterceptor {
public:
    // The guard keeps the plugin itself rather than a copy of its flag, so each request sees what
    // SetFramesEnabled or a script's external.EnableFrames set last.
    TEditorFrameGuard(const TJSPlugin *plugin, QObject *parent) : QWebEngineUrlRequestInterceptor(parent), m_plugin(plugin) {}
    // Only sub-frame documents are blocked, and only while frames are off; main pages, images and
    // scripts always pass.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override {
        if (!m_plugin->FramesEnabled() && info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
            info.block(true);
    }

private:
    const TJSPlugin *m_plugin;
};

// The command field: its context menu offers the test template as well.
class TCommandEditor : public QsciScintilla {
public:
    using QsciScintilla::QsciScintilla;
    // Set by BuildWindow; while it is null the menu shows only the standard entries.
    QAction *TemplateAction = nullptr;

protected:
    // The menu is shown with popup, which does not block, so WA_DeleteOnClose frees it when it
    // closes.
    void contextMenuEvent(QContextMenuEvent *e) override {
        QMenu *menu = createStandardContextMenu();
        // createStandardContextMenu can return null; an empty menu then still carries the template
        // entry.
        if (!menu) menu = new QMenu(this);
        if (TemplateAction) {
            menu->addSeparator();
            menu->addAction(TemplateAction);
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
    }
};

// The script's colours: comments grey, numbers maroon and bold, strings blue, keywords navy.
void SetUpScriptEditor(QsciScintilla *e, bool lineNumbers) {
    // The system's fixed-width font at 10 points, used for every style so columns line up.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    auto *lexer = new QsciLexerJavaScript(e);
    lexer->setDefaultFont(font);
    // Styles 0 to 27 cover every JavaScript style of the lexer, so no token keeps a proportional
    // font.
    for (int style = 0; style <= 27; ++style) lexer->setFont(font, style);
    for (int style : {QsciLexerCPP::Comment, QsciLexerCPP::CommentLine, QsciLexerCPP::CommentDoc,
                      QsciLexerCPP::CommentLineDoc, QsciLexerCPP::CommentDocKeyword})
        lexer->setColor(QColor(128, 128, 128), style);
    QFont bold = font;
    bold.setBold(true);
    lexer->setColor(QColor(128, 0, 0), QsciLexerCPP::Number);
    lexer->setFont(bold, QsciLexerCPP::Number);
    for (int style : {QsciLexerCPP::DoubleQuotedString, QsciLexerCPP::SingleQuotedString, QsciLexerCPP::RawString,
                      QsciLexerCPP::UnclosedString, QsciLexerCPP::Regex})
        lexer->setColor(QColor(0, 0, 255), style);
    lexer->setColor(QColor(0, 0, 128), QsciLexerCPP::Keyword);
    lexer->setFont(bold, QsciLexerCPP::Keyword);
    e->setLexer(lexer);
    // UTF-8 storage keeps Cyrillic text intact in the editor.
    e->setUtf8(true);
    // New lines typed are plain "\n"; CopyFieldsTo also strips a trailing "\r" from pasted Windows
    // lines.
    e->setEolMode(QsciScintilla::EolUnix);
    e->setAutoIndent(true);
    e->setIndentationsUseTabs(false);
    e->setIndentationWidth(4);
    e->setTabWidth(4);
    e->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    e->setMarginsFont(font);
    e->setMarginLineNumbers(0, lineNumbers);
    // Wide enough for five-digit line numbers; an empty string gives the margin no width.
    e->setMarginWidth(0, lineNumbers ? u"00000"_s : QString());
    // Margin 1 is the symbol margin, hidden because no markers are used.
    e->setMarginWidth(1, 0);
    e->setFolding(QsciScintilla::NoFoldStyle);
}

// Clicking a picture or caption label is a command.
bool IsClick(QEvent *event) {
    // Only the left button's release counts, so a press followed by dragging off the label still
    // opens the icon dialog once.
    return event->type() == QEvent::MouseButtonRelease &&
           static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
}

// Whitespace-only text counts as empty both in the required-field checks and in what is saved.
QString Trimmed(const QLineEdit *e) { return e->text().trimmed(); }

}  // namespace

// UpdateCaption appends the open file's name to this text.
QString TfrmCreateEditPlugin::DesignedCaption() { return ProgramName() + u": Создать / редактировать плагин"_s; }

// The browser is built before BuildWindow, because BuildWindow gives the view the browser's page.
TfrmCreateEditPlugin::TfrmCreateEditPlugin(const QString &settingsFile, QWidget *parent)
    : QWidget(parent), m_settingsFile(settingsFile) {
    setObjectName(u"CreateEditPluginForm"_s);
    // Closing only hides the window; the object lives on and emits Closed from closeEvent.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Until a file brings its own, the plugin shows and saves the built-in picture.
    m_icon = IssaPluginIcon();
    // Frames are off for the test browser until a script switches them on; the guard reads this
    // flag.
    m_plugin.SetFramesEnabled(false);
    // Single-shot, so it fires once per test; RunScript gets the timer and m_timeOut through
    // pointers.
    m_timeoutTimer.setSingleShot(true);
    connect(&m_timeoutTimer, &QTimer::timeout, this, [this] { m_timeOut = true; });

    // The test browser: the program's session rules, the operator sites' user agent, images
    // but no frames, an empty page to start with.
    PrepareProgramBrowserSession();
    m_browser = new TWebBrowser(this);
    UseProgramBrowserRules(*m_browser);
    m_browser->SetImagesEnabled(true);
    // The guard is a child of the window, so it outlives each run, and RunTest installs it again
    // after a run.
    m_frameGuard = new TEditorFrameGuard(&m_plugin, this);
    m_browser->Page()->setUrlRequestInterceptor(m_frameGuard);

    BuildWindow();

    const TIniFile ini(m_settingsFile);
    m_path = ini.ReadString(kSection, u"Path"_s, QString());
    // The stored height is at least 60; showEvent applies it once the splitter has its real size.
    m_bodyHeight = qMax(60, ini.ReadInteger(kSection, u"Body Height"_s, m_bodyHeight));
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1280 x 800 desktop is assumed.
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The default is at most 1100 x 780, centred. RestoreFormPosition gets this as its fallback
    // rectangle.
    resize(qMin(1100, desktop.width()), qMin(780, desktop.height()));
    move(desktop.x() + (desktop.width() - width()) / 2, desktop.y() + (desktop.height() - height()) / 2);
    const TFormPosition at = RestoreFormPosition(ini, kSection, QRect(pos(), size()), desktop, false);
    if (at.Maximize) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        move(at.Geometry.topLeft());
        resize(at.Geometry.size());
    }
    // An empty page gives the test browser a document before the first run.
    m_browser->Navigate(u"about:blank"_s);
    // Needs the buttons built by BuildWindow; a new editor starts unmodified with Save disabled.
    SetModified(false);
    UpdateCaption();
    UpdateRunCaption();
}

// WB and m_browser are both children of this window, so the page is detached first and the
// interceptor removed while both still exist.
TfrmCreateEditPlugin::~TfrmCreateEditPlugin() {
    // The view lets go of the page before the browser deletes it.
    WB->setPage(nullptr);
    if (m_browser) m_browser->Page()->setUrlRequestInterceptor(nullptr);
}

// Creates every widget the other methods use. It must run before anything touches bnSave, seBody
// or spBody.
void TfrmCreateEditPlugin::BuildWindow() {
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 4);
    root->setSpacing(4);

    // The command row.
    auto *tools = new QHBoxLayout;
    tools->setSpacing(6);
    bnOpen = new QPushButton(u"Открыть"_s, this);
    bnOpen->setObjectName(u"bnOpen"_s);
    bnSave = new QPushButton(u"Сохранить"_s, this);
    bnSave->setObjectName(u"bnSave"_s);
    bnSave->setToolTip(u"Сохранить плагин (Ctrl+S)"_s);
    bnSaveAs = new QPushButton(u"Сохранить как..."_s, this);
    bnSaveAs->setObjectName(u"bnSaveAs"_s);
    bnRun = new QPushButton(RunIcon(false), u"Выполнить"_s, this);
    bnRun->setObjectName(u"bnRun"_s);
    bnRun->setToolTip(u"Выполнить плагин или выделенную часть текста (Ctrl+Enter, F9, F5)"_s);
    // Wide enough for the longer "run selection" caption plus the icon, so changing captions does
    // not move the row.
    bnRun->setMinimumWidth(bnRun->fontMetrics().horizontalAdvance(u"Выполнить выделенное"_s) + 48);
    lblHelp = new QLabel(u"<a href=\"help\">Как создавать / редактировать плагины</a>"_s, this);
    lblHelp->setObjectName(u"lblHelp"_s);
    lblHelp->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    tools->addWidget(bnOpen);
    tools->addWidget(bnSave);
    tools->addWidget(bnSaveAs);
    tools->addSpacing(16);
    tools->addWidget(bnRun);
    tools->addStretch(1);
    root->addLayout(tools);

    // The description on the left.
    auto *descBox = new QGroupBox(u"Описание плагина"_s, this);
    auto *grid = new QGridLayout(descBox);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    edFullName = new QLineEdit(descBox);
    edFullName->setObjectName(u"edFullName"_s);
    edShortName = new QLineEdit(descBox);
    edShortName->setObjectName(u"edShortName"_s);
    // At most 7 characters typed; a longer name a file brings stays as it is.
    edShortName->setValidator(new QRegularExpressionValidator(QRegularExpression(u"^.{0,7}$"_s), edShortName));
    edShortName->setToolTip(u"3-5 символов (буквы/цифры)"_s);
    edShortName->setPlaceholderText(u"3-5 символов"_s);
    edVersion = new QLineEdit(descBox);
    edVersion->setObjectName(u"edVersion"_s);
    edVersion->setToolTip(u"Как правило, дата создания в формате dd.mm.yyyy"_s);
    edVersion->setPlaceholderText(u"dd.mm.yyyy"_s);
    edAuthor = new QLineEdit(descBox);
    edAuthor->setObjectName(u"edAuthor"_s);
    imgIcon = new QLabel(descBox);
    imgIcon->setObjectName(u"imgIcon"_s);
    imgIcon->setFixedSize(26, 26);
    imgIcon->setAlignment(Qt::AlignCenter);
    imgIcon->setFrameShape(QFrame::StyledPanel);
    imgIcon->setCursor(Qt::PointingHandCursor);
    imgIcon->setToolTip(u"Выбрать картинку 16 x 16"_s);
    lblIcon = new QLabel(u"Иконка"_s, descBox);
    lblIcon->setObjectName(u"lblIcon"_s);
    lblIcon->setCursor(Qt::PointingHandCursor);
    lblIconSize = new QLabel(u"16 x 16"_s, descBox);
    lblIconSize->setObjectName(u"lblIconSize"_s);
    lblIconSize->setCursor(Qt::PointingHandCursor);
    lblIconSize->setEnabled(false);
    // eventFilter turns a left click on any of the three into ChooseIcon.
    for (QWidget *w : {static_cast<QWidget *>(imgIcon), static_cast<QWidget *>(lblIcon), static_cast<QWidget *>(lblIconSize)})
        w->installEventFilter(this);
    mmDescription = new QPlainTextEdit(descBox);
    mmDescription->setObjectName(u"mmDescription"_s);
    // Tab leaves the description instead of inserting a tab character.
    mmDescription->setTabChangesFocus(true);

    auto *nameLabel = new QLabel(u"Полное название плагина"_s, descBox);
    nameLabel->setBuddy(edFullName);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(edFullName, 0, 1);
    auto *shortLabel = new QLabel(u"Краткое"_s, descBox);
    shortLabel->setBuddy(edShortName);
    grid->addWidget(shortLabel, 1, 0);
    auto *shortRow = new QHBoxLayout;
    shortRow->setSpacing(6);
    // Fits about the seven characters the validator allows.
    edShortName->setFixedWidth(edShortName->fontMetrics().horizontalAdvance(u"SampleOp"_s) + 18);
    shortRow->addWidget(edShortName);
    auto *versionLabel = new QLabel(u"Версия"_s, descBox);
    versionLabel->setBuddy(edVersion);
    shortRow->addSpacing(6);
    shortRow->addWidget(versionLabel);
    edVersion->setFixedWidth(edVersion->fontMetrics().horizontalAdvance(u"00.00.0000"_s) + 18);
    shortRow->addWidget(edVersion);
    shortRow->addStretch(1);
    grid->addLayout(shortRow, 1, 1);
    auto *authorLabel = new QLabel(u"Автор плагина"_s, descBox);
    authorLabel->setBuddy(edAuthor);
    grid->addWidget(authorLabel, 2, 0);
    grid->addWidget(edAuthor, 2, 1);
    // The icon beside the names: the picture above its captions.
    auto *iconBox = new QVBoxLayout;
    iconBox->setSpacing(1);
    iconBox->addWidget(imgIcon, 0, Qt::AlignHCenter);
    iconBox->addWidget(lblIcon, 0, Qt::AlignHCenter);
    iconBox->addWidget(lblIconSize, 0, Qt::AlignHCenter);
    iconBox->addStretch(1);
    // The icon column spans the three name rows.
    grid->addLayout(iconBox, 0, 2, 3, 1);
    auto *descLabel = new QLabel(u"Описание. Не обязательно, но очень желательно"_s, descBox);
    descLabel->setBuddy(mmDescription);
    grid->addWidget(descLabel, 3, 0, 1, 3);
    grid->addWidget(mmDescription, 4, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);

    // The test sign-in under the description.
    auto *testBox = new QGroupBox(u"Данные для теста (не сохраняются)"_s, this);
    auto *testGrid = new QGridLayout(testBox);
    edLogin = new QLineEdit(testBox);
    edLogin->setObjectName(u"edLogin"_s);
    edPassword = new QLineEdit(testBox);
    edPassword->setObjectName(u"edPassword"_s);
    edPassword->setEchoMode(QLineEdit::Password);
    auto *loginLabel = new QLabel(u"Логин"_s, testBox);
    loginLabel->setBuddy(edLogin);
    auto *passwordLabel = new QLabel(u"Пароль"_s, testBox);
    passwordLabel->setBuddy(edPassword);
    testGrid->addWidget(loginLabel, 0, 0);
    testGrid->addWidget(edLogin, 0, 1);
    testGrid->addWidget(passwordLabel, 0, 2);
    testGrid->addWidget(edPassword, 0, 3);
    testGrid->setColumnStretch(1, 1);
    testGrid->setColumnStretch(3, 1);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(descBox, 1);
    leftLayout->addWidget(testBox, 0);

    // The test browser on the right.
    auto *browserBox = new QGroupBox(u"Тестовый браузер"_s, this);
    auto *browserLayout = new QVBoxLayout(browserBox);
    bnSaveDocument = new QPushButton(u"Сохранить содержимое document.documentElement.outerHTML как..."_s, browserBox);
    bnSaveDocument->setObjectName(u"bnSaveDocument"_s);
    bnSaveDocument->setToolTip(u"Сохранить страницу тестового браузера в файл"_s);
    // A narrow window may cut the long caption rather than grow.
    bnSaveDocument->setMinimumWidth(120);
    WB = new QWebEngineView(browserBox);
    WB->setObjectName(u"WB"_s);
    // The view only shows the browser's page; the destructor detaches it before the browser goes.
    WB->setPage(m_browser->Page());
    WB->setMinimumSize(200, 120);
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(bnSaveDocument);
    saveRow->addStretch(1);
    browserLayout->addLayout(saveRow);
    browserLayout->addWidget(WB, 1);

    auto *top = new QSplitter(Qt::Horizontal, this);
    top->setObjectName(u"spTop"_s);
    top->addWidget(left);
    top->addWidget(browserBox);
    top->setStretchFactor(0, 0);
    top->setStretchFactor(1, 1);
    // Initial widths; the splitter gives extra width to the browser side (stretch 1).
    top->setSizes({480, 620});
    top->setChildrenCollapsible(false);

    // The script and the command field below.
    auto *bodyBox = new QGroupBox(u"Текст плагина (программа на JavaScript)"_s, this);
    bodyBox->setObjectName(u"gbBody"_s);
    auto *bodyLayout = new QVBoxLayout(bodyBox);
    seBody = new QsciScintilla(bodyBox);
    seBody->setObjectName(u"seBody"_s);
    SetUpScriptEditor(seBody, true);
    seBody->setCaretLineVisible(true);
    seBody->setCaretLineBackgroundColor(QColor(255, 255, 225));
    bodyLayout->addWidget(seBody, 1);
    auto *commandRow = new QHBoxLayout;
    auto *commandLabel = new QLabel(u"Команда:"_s, bodyBox);
    auto *command = new TCommandEditor(bodyBox);
    seCommand = command;
    seCommand->setObjectName(u"seCommand"_s);
    SetUpScriptEditor(seCommand, false);
    seCommand->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    seCommand->setWrapMode(QsciScintilla::WrapWord);
    seCommand->setToolTip(u"Одна команда в окружении последнего запуска (Ctrl+Enter, F9, F5); "
                          "в контекстном меню — тестовый шаблон"_s);
    // One line of the fixed font plus 4 pixels; the field is two such lines high plus 6 for its
    // frame.
    const int lineHeight = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).height() + 4;
    seCommand->setFixedHeight(lineHeight * 2 + 6);
    // Parented to the command field; TCommandEditor adds it to that field's context menu.
    actInsertTemplate = new QAction(u"Вставить тестовый шаблон 1"_s, seCommand);
    actInsertTemplate->setObjectName(u"actInsertTemplate"_s);
    command->TemplateAction = actInsertTemplate;
    bnRunCommand = new QPushButton(RunIcon(false), u"Выполнить команду"_s, bodyBox);
    bnRunCommand->setObjectName(u"bnRunCommand"_s);
    bnRunCommand->setToolTip(u"Выполнить строку команды (Ctrl+Enter, F9, F5 в строке команды)"_s);
    commandLabel->setBuddy(seCommand);
    commandRow->addWidget(commandLabel, 0, Qt::AlignTop);
    commandRow->addWidget(seCommand, 1);
    commandRow->addWidget(bnRunCommand, 0, Qt::AlignTop);
    bodyLayout->addLayout(commandRow);

    spBody = new QSplitter(Qt::Vertical, this);
    spBody->setObjectName(u"spBody"_s);
    spBody->addWidget(top);
    spBody->addWidget(bodyBox);
    spBody->setChildrenCollapsible(false);
    // Extra height goes to the script box, not to the description and browser row.
    spBody->setStretchFactor(0, 0);
    spBody->setStretchFactor(1, 1);
    root->addWidget(spBody, 1);

    // The state of the last test or save, and the help page.
    auto *bottom = new QHBoxLayout;
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_s);
    // Ignored horizontal size policy lets long status texts be cut instead of widening the window.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(lblHelp);
    root->addLayout(bottom);

    // Keys: run (in the command field, the command), save.
    actRun = new QAction(u"Выполнить"_s, this);
    actRun->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                          QKeySequence(Qt::Key_F9), QKeySequence(Qt::Key_F5)});
    // WindowShortcut makes the keys work whichever child widget of the window has focus.
    actRun->setShortcutContext(Qt::WindowShortcut);
    addAction(actRun);
    actSave = new QAction(u"Сохранить"_s, this);
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actSave->setShortcutContext(Qt::WindowShortcut);
    addAction(actSave);

    // Every slot below runs its handler through GuardEntry.
    auto guarded = [](auto f) { return [f] { GuardEntry(f); }; };
    connect(bnOpen, &QPushButton::clicked, this, guarded([this] { Open(); }));
    connect(bnSave, &QPushButton::clicked, this, guarded([this] { Save(); }));
    // Ctrl+S does nothing while there is nothing unsaved.
    connect(actSave, &QAction::triggered, this, guarded([this] {
                if (m_modified) Save();
            }));
    connect(bnSaveAs, &QPushButton::clicked, this, guarded([this] { SaveAs(); }));
    connect(bnRun, &QPushButton::clicked, this, guarded([this] { RunTest(false); }));
    connect(bnRunCommand, &QPushButton::clicked, this, guarded([this] { RunTest(true); }));
    connect(actRun, &QAction::triggered, this, guarded([this] {
                // The focus is usually on the editor's inner viewport, hence the ancestor test.
                // Focus in the command field runs the command; focus anywhere else runs the body
                // or its selection.
                const QWidget *focus = QApplication::focusWidget();
                RunTest(focus && (focus == seCommand || seCommand->isAncestorOf(focus)));
            }));
    connect(bnSaveDocument, &QPushButton::clicked, this, guarded([this] { SaveDocumentAs(); }));
    connect(lblHelp, &QLabel::linkActivated, this, guarded([this] { ShowHelp(); }));
    connect(actInsertTemplate, &QAction::triggered, this, guarded([this] { InsertTestTemplate(); }));

    // m_filling is set while LoadFile fills the fields, so loading a file does not mark it
    // modified.
    auto edited = [this] {
        if (!m_filling) SetModified(true);
    };
    for (QLineEdit *e : {edFullName, edShortName, edVersion, edAuthor}) connect(e, &QLineEdit::textChanged, this, edited);
    connect(mmDescription, &QPlainTextEdit::textChanged, this, edited);
    connect(seBody, &QsciScintilla::textChanged, this, edited);
    // The run button's caption follows whether script text is selected.
    connect(seBody, &QsciScintilla::selectionChanged, this, [this] { UpdateRunCaption(); });
    // The command field numbers its lines only while it holds more than one.
    connect(seCommand, &QsciScintilla::linesChanged, this, [this] {
        const bool several = seCommand->lines() > 1;
        seCommand->setMarginLineNumbers(0, several);
        seCommand->setMarginWidth(0, several ? u"000"_s : QString());
    });
}

// --- state ---------------------------------------------------------------------------------

void TfrmCreateEditPlugin::SetModified(bool on) {
    // The Save button and Ctrl+S are enabled exactly while there are unsaved changes.
    m_modified = on;
    bnSave->setEnabled(on);
    actSave->setEnabled(on);
}

void TfrmCreateEditPlugin::UpdateCaption() {
    setWindowTitle(m_fileName.isEmpty() ? DesignedCaption()
                                        : DesignedCaption() + u": "_s + QFileInfo(m_fileName).fileName());
}

void TfrmCreateEditPlugin::UpdateRunCaption() {
    // During a run the button says "stop"; SetRunLook restores the caption after m_running is
    // cleared.
    if (m_running) return;
    bnRun->setText(seBody->hasSelectedText() ? u"Выполнить выделенное"_s : u"Выполнить"_s);
}

void TfrmCreateEditPlugin::SetRunLook(bool running) {
    for (QPushButton *b : {bnRun, bnRunCommand}) {
        QPalette pal = b->palette();
        // Red text while running; otherwise the window's own button text colour.
        pal.setColor(QPalette::ButtonText, running ? QColor(200, 0, 0) : palette().color(QPalette::ButtonText));
        b->setPalette(pal);
        b->setIcon(RunIcon(running));
    }
    if (running) {
        // The current caption is kept so it can be put back when the run ends.
        m_runCaption = bnRun->text();
        bnRun->setText(u"Остановить"_s);
        bnRunCommand->setText(u"Остановить"_s);
    } else {
        bnRun->setText(m_runCaption);
        bnRunCommand->setText(u"Выполнить команду"_s);
        UpdateRunCaption();
    }
    // Opening another file is blocked during a run; saving is not.
    bnOpen->setEnabled(!running);
}

void TfrmCreateEditPlugin::ShowIcon() {
    // A null icon is shown as the built-in picture.
    imgIcon->setPixmap(QPixmap::fromImage(m_icon.isNull() ? IssaPluginIcon() : m_icon));
}

QString TfrmCreateEditPlugin::StartFolder() const {
    // The remembered folder is used only while it still exists as a directory; otherwise the work
    // folder.
    if (!m_path.isEmpty() && QFileInfo(m_path).isDir()) return m_path;
    return WorkDir();
}

int TfrmCreateEditPlugin::TimeOutMinutes() const {
    // A missing, non-numeric, zero or negative setting gives 3 minutes. For example "" gives 3,
    // "5" gives 5, which RunTest turns into 300000 ms.
    const int minutes = Setup().Text(TSetting::edTimeOutMinutes).trimmed().toInt();
    return minutes > 0 ? minutes : 3;
}

// --- files ---------------------------------------------------------------------------------

void TfrmCreateEditPlugin::Open() {
    const QString file = EditorDialogs().OpenFileName(this, u"Открыть плагин"_s, StartFolder(),
                                                      u"Плагины (*.jsvl);;Все файлы (*)"_s);
    if (file.isEmpty()) return;
    // The folder is remembered even if the open is then cancelled at the save question.
    m_path = QFileInfo(file).absolutePath();
    // The question comes after a file is chosen. Cancel, or Yes with a failed save, keeps the
    // current plugin.
    if (m_modified) {
        const TEditorAnswer a = EditorDialogs().Ask(this, u"Сохранить?"_s, u"Плагин был изменен. Сохранить изменения?"_s, true);
        if (a == TEditorAnswer::Cancel) return;
        if (a == TEditorAnswer::Yes && !Save()) return;
    }
    LoadFile(file);
}

void TfrmCreateEditPlugin::LoadFile(const QString &fileName) {
    // Reading into a separate object leaves the fields and m_plugin untouched when the file cannot
    // be read.
    TJSPlugin read;
    try {
        read.LoadPluginFile(fileName);
    } catch (...) {
        EditorDialogs().Message(this, u"Ошибка"_s, ExceptionMessage(std::current_exception()), TEditorMessage::Error);
        return;
    }
    m_plugin.FullName = read.FullName;
    m_plugin.ShortName = read.ShortName;
    m_plugin.Version = read.Version;
    m_plugin.Author = read.Author;
    m_plugin.Icon = read.Icon;
    m_plugin.IconText = read.IconText;
    // The icon's text as the file spelled it, so an unchanged icon is saved the same way.
    m_iconText = read.IconText;
    m_plugin.Description = read.Description;
    m_plugin.Body = read.Body;
    // Suppresses the modified flag while the fields are filled below.
    m_filling = true;
    edFullName->setText(read.FullName);
    edShortName->setText(read.ShortName);
    edVersion->setText(read.Version);
    edAuthor->setText(read.Author);
    // Long names are shown from their start.
    for (QLineEdit *e : {edFullName, edShortName, edVersion, edAuthor}) e->setCursorPosition(0);
    m_icon = read.Icon;
    ShowIcon();
    mmDescription->setPlainText(read.Description.join(u'\n'));
    seBody->setText(read.Body.join(u'\n'));
    m_filling = false;
    // The absolute path makes the caption and later saves independent of the current directory.
    m_fileName = QFileInfo(fileName).absoluteFilePath();
    UpdateCaption();
    // Cleared after filling, as the field signals may have fired.
    SetModified(false);
    lblStatus->setText(u"Открыт плагин "_s + QDir::toNativeSeparators(m_fileName));
}

bool TfrmCreateEditPlugin::Save() {
    // A plugin never saved asks for a file name first.
    if (m_fileName.isEmpty()) return SaveAs();
    return SaveToFile(m_fileName);
}

bool TfrmCreateEditPlugin::SaveAs() {
    QString file = EditorDialogs().SaveFileName(this, u"Сохранить как..."_s, StartFolder(),
                                                u"Плагины (*.jsvl);;Все файлы (*)"_s, nullptr);
    if (file.isEmpty()) return false;
    // A name without a suffix gets ".jsvl": "beeline" becomes "beeline.jsvl", while "beeline.txt"
    // stays as it is.
    if (QFileInfo(file).suffix().isEmpty()) file += u".jsvl"_s;
    file = QFileInfo(file).absoluteFilePath();
    // The replace question is asked here, so an answer other than Yes leaves the existing file
    // untouched.
    if (QFileInfo::exists(file) &&
        EditorDialogs().Ask(this, u"Заменить?"_s, u"Файл "_s + QDir::toNativeSeparators(file) + u" существует. Заменить?"_s,
                            false) != TEditorAnswer::Yes)
        return false;
    // The folder is remembered even when the write below fails.
    m_path = QFileInfo(file).absolutePath();
    if (!SaveToFile(file)) return false;
    // The window takes the new name only after a successful write.
    m_fileName = file;
    UpdateCaption();
    return true;
}

// Fills a plugin's description and body from the fields; RunTest uses it for m_plugin and
// SaveToFile for a fresh object.
void TfrmCreateEditPlugin::CopyFieldsTo(TJSPlugin &plugin) const {
    plugin.FullName = Trimmed(edFullName);
    plugin.ShortName = Trimmed(edShortName);
    plugin.Version = Trimmed(edVersion);
    plugin.Author = Trimmed(edAuthor);
    plugin.Icon = m_icon;
    // The file keeps this text only while Icon still shows the picture it spelled, so a newly
    // chosen icon is written in its own encoding.
    plugin.IconText = m_iconText;
    plugin.Description = mmDescription->toPlainText().split(u'\n');
    plugin.Body = seBody->text().split(u'\n');
    for (QString &line : plugin.Body)
        if (line.endsWith(u'\r')) line.chop(1);
}

// Returns whether the file was written. Open, closeEvent and SaveAs rely on false to keep the
// current state.
bool TfrmCreateEditPlugin::SaveToFile(const QString &fileName) {
    // The checks in their order; the first that fails stops the save.
    const struct {
        QLineEdit *Edit;
        QString Name;
    } required[] = {{edFullName, u"Полное название плагина"_s},
                    {edShortName, u"Краткое название плагина"_s},
                    {edVersion, u"Версия плагина"_s},
                    {edAuthor, u"Автор плагина"_s}};
    // The first empty field gets a warning and the focus, and nothing is saved.
    for (const auto &f : required) {
        if (!Trimmed(f.Edit).isEmpty()) continue;
        EditorDialogs().Message(this, u"Не заполнено обязательное поле"_s, u"Не заполнено обязательное поле: "_s + f.Name,
                                TEditorMessage::Warning);
        f.Edit->setFocus();
        return false;
    }
    // The maker's name is refused in any letter case, after trimming.
    if (Trimmed(edAuthor).compare(kMakerName, Qt::CaseInsensitive) == 0) {
        EditorDialogs().Message(this, u"Неверно заполнено поле"_s,
                                u"Автор плагина — вы: укажите своё имя или псевдоним, а не имя разработчика программы."_s,
                                TEditorMessage::Warning);
        edAuthor->setFocus();
        return false;
    }
    // An empty description or body is only a question: Yes saves anyway.
    if (mmDescription->toPlainText().trimmed().isEmpty() &&
        EditorDialogs().Ask(this, u"Не заполнено поле"_s, u"Не заполнено описание плагина. Вы хотите продолжить?"_s,
                            false) != TEditorAnswer::Yes)
        return false;
    if (seBody->text().trimmed().isEmpty() &&
        EditorDialogs().Ask(this, u"Не заполнено поле"_s, u"Текст плагина пустой. Вы хотите продолжить?"_s, false) !=
            TEditorAnswer::Yes)
        return false;
    // A fresh object keeps m_plugin's run state out of the save.
    TJSPlugin out;
    CopyFieldsTo(out);
    try {
        // The write goes through a temporary file and a rename, so a failure leaves an existing
        // file as it was.
        out.SavePluginFile(fileName);
    } catch (...) {
        EditorDialogs().Message(this, u"Ошибка"_s,
                                u"Плагин не сохранён:\r\n"_s + ExceptionMessage(std::current_exception()),
                                TEditorMessage::Error);
        return false;
    }
    SetModified(false);
    lblStatus->setText(u"Плагин сохранён в "_s + QDir::toNativeSeparators(fileName));
    return true;
}

// Sets m_icon and marks the plugin modified. The saved text is rebuilt from the new picture
// because it no longer matches IconText.
void TfrmCreateEditPlugin::ChooseIcon() {
    const QString file = EditorDialogs().OpenFileName(
        this, u"Иконка плагина"_s, StartFolder(),
        u"Картинки (*.bmp *.jpg *.jpeg *.gif *.png *.tif *.tiff *.ico);;Все файлы (*)"_s);
    if (file.isEmpty()) return;
    QImage picture;
    if (!LoadPictureFile(picture, file)) {
        EditorDialogs().Message(this, u"Ошибка"_s, u"Не удалось прочитать картинку "_s + QDir::toNativeSeparators(file),
                                TEditorMessage::Error);
        return;
    }
    // The canvas becomes 16 x 16: the picture's top left corner, not scaled, on white (the
    // icon travels as a bitmap without transparency).
    QImage canvas(16, 16, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.drawImage(0, 0, picture);
    p.end();
    m_icon = canvas;
    ShowIcon();
    SetModified(true);
}

// Writes the test browser's current page to a file whose extension follows the chosen filter.
void TfrmCreateEditPlugin::SaveDocumentAs() {
    const QString html = u"HTML (*.html *.htm)"_s, txt = u"Текст (*.txt)"_s, xml = u"XML (*.xml)"_s;
    QString filter;
    QString file = EditorDialogs().SaveFileName(this, u"Сохранить содержимое страницы"_s, StartFolder(),
                                                QStringList{html, txt, xml, u"Все файлы (*)"_s}.join(u";;"_s), &filter);
    if (file.isEmpty()) return;
    // "Text" gives ".txt", "XML" gives ".xml"; the HTML and "all files" filters both give ".html".
    const QString ext = filter == txt ? u".txt"_s : filter == xml ? u".xml"_s : u".html"_s;
    const QFileInfo fi(file);
    // The typed suffix is replaced by the filter's: "page.htm" with the HTML filter becomes
    // "page.html", "dump" with the text filter "dump.txt".
    file = fi.absolutePath() + u'/' + (fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName()) + ext;
    if (QFileInfo::exists(file) &&
        EditorDialogs().Ask(this, u"Заменить?"_s, u"Файл "_s + QDir::toNativeSeparators(file) + u" существует. Заменить?"_s,
                            false) != TEditorAnswer::Yes)
        return;
    try {
        // The page as the script sees it; UTF-8 keeps every character of it.
        const QString text = m_browser->OuterHtml();
        QString error;
        // WriteFileAtomic reports its failure text through error; the throw routes it to the same
        // message as any other failure.
        if (!WriteFileAtomic(file, text.toUtf8(), &error))
            throw VlError(u"Не удалось записать файл \"%1\": %2"_s.arg(QDir::toNativeSeparators(file), error));
        lblStatus->setText(u"Страница сохранена в "_s + QDir::toNativeSeparators(file));
    } catch (...) {
        EditorDialogs().Message(this, u"Ошибка"_s, ExceptionMessage(std::current_exception()), TEditorMessage::Error);
    }
}

void TfrmCreateEditPlugin::ShowHelp() {
    // One help window is created on first use and reused; a null m_help makes a new one.
    auto *help = qobject_cast<TfrmMessageForm *>(m_help);
    if (!help) {
        help = new TfrmMessageForm(this);
        help->setWindowTitle(u"Как создавать / редактировать плагины"_s);
        help->resize(720, 640);
        help->LoadText(PluginHelpPage());
        m_help = help;
    }
    help->show();
    help->raise();
    help->activateWindow();
}

void TfrmCreateEditPlugin::InsertTestTemplate() {
    // Inserted at the cursor, not replacing the field's text.
    seCommand->insert(kTestTemplate);
    seCommand->setFocus();
}

// --- test runs -----------------------------------------------------------------------------

void TfrmCreateEditPlugin::RunTest(bool commandOnly) {
    // A second press stops the test that runs.
    if (m_running) {
        // Only the flag is set: RunScript sees it through its pointer and interrupts the script;
        // this call returns at once.
        m_stop = true;
        lblStatus->setText(u"Остановка теста..."_s);
        return;
    }
    m_running = true;
    m_stop = false;
    m_timeOut = false;
    SetRunLook(true);
    const int minutes = TimeOutMinutes();
    // The timer runs before RunScript starts; the script's SetTimeOut restarts it, and its end
    // sets m_timeOut.
    m_timeoutTimer.start(minutes * 60000);
    lblStatus->setText(u"Идёт тест..."_s);

    TPluginRequest request;
    request.loginValue = edLogin->text();
    request.passwValue = edPassword->text();
    // A test acts as a request with the phones window hidden, in debug mode, stamped with the
    // current time as year, month, day, hours, minutes, seconds.
    request.infoWindowVisible = false;
    request.lastRequest = Clock().Now().toString(u"yyyyMMddhhmmss"_s);
    request.debugMode = true;

    QString text;
    bool whole = false;
    // The command runs alone, a selection runs alone, and with no selection the whole body runs.
    // Only the whole body shows results and recreates the script host; a command or selection runs
    // in the host the last run left.
    if (commandOnly) {
        text = seCommand->text();
    } else if (seBody->hasSelectedText()) {
        text = seBody->selectedText();
    } else {
        text = seBody->text();
        whole = true;
    }
    // The report names the plugin as it stands in the fields.
    CopyFieldsTo(m_plugin);
    // m_plugin.Body holds only the text that runs, not the whole script.
    m_plugin.Body = text.split(u'\n');

    QWebEngineProfile *profile = TWebBrowser::SessionProfile();
    // The session's user agent before the run; a script may change it, and it is restored below.
    const QString agent = profile->httpUserAgent();
    // The figures a test produces go nowhere; the report is what the user sees.
    TIssa scratch;
    QString failure;
    try {
        // Arguments in order: browser, stop flag, owner, show results, recreate host, not silent,
        // record, request, timer, time-out flag.
        m_plugin.RunScript(m_browser, &m_stop, this, whole, whole, false, scratch, request, &m_timeoutTimer, &m_timeOut);
    } catch (...) {
        // The failure is kept and shown only after the user agent and frame guard are restored.
        failure = ExceptionMessage(std::current_exception());
    }
    if (TWebBrowser::SessionProfile()->httpUserAgent() != agent) TWebBrowser::SetUserAgent(agent);
    // The run gave the page back to the browser's own rules: frames stay as the script left them.
    m_browser->Page()->setUrlRequestInterceptor(m_frameGuard);
    // Ended by the time-out: the script was interrupted without a stop (a report left open
    // past the time-out does not count).
    const bool stopped = m_stop, timedOut = m_plugin.LastRunInterrupted() && !m_stop;
    // Stopped in every case, so a late time-out cannot set m_timeOut for the next run.
    m_timeoutTimer.stop();
    if (!failure.isEmpty())
        EditorDialogs().Message(this, u"Ошибка"_s, u"При выполнении плагина произошла ошибка: \r\n"_s + failure,
                                TEditorMessage::Error);
    // m_running is cleared before SetRunLook, whose UpdateRunCaption does nothing while it is set.
    m_running = false;
    m_stop = false;
    SetRunLook(false);
    // A stop wins over a time-out, a time-out over an error, and an error over success.
    lblStatus->setText(stopped    ? u"Тест остановлен"_s
                       : timedOut ? u"Тест прерван: истекло время ожидания"_s
                       : !failure.isEmpty() ? u"Тест завершён с ошибкой"_s
                                            : u"Тест завершён"_s);
    // A close asked for during the run was ignored; closing now goes through closeEvent again,
    // with its save question.
    if (m_closePending) {
        m_closePending = false;
        close();
    }
}

// --- the window ----------------------------------------------------------------------------

bool TfrmCreateEditPlugin::eventFilter(QObject *watched, QEvent *event) {
    // The click is consumed so the labels do nothing else with it; other events go through.
    if ((watched == imgIcon || watched == lblIcon || watched == lblIconSize) && IsClick(event)) {
        GuardEntry([this] { ChooseIcon(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmCreateEditPlugin::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show applies the stored height; later shows keep the user's split.
    if (m_bodyHeightApplied) return;
    m_bodyHeightApplied = true;
    ShowIcon();
    const QList<int> sizes = spBody->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // Total 700 and stored 300 give 400 over 300; total 150 gives max(60, 30) = 60, so the script
    // gets 60.
    const int body = qMin(m_bodyHeight, qMax(60, total - 120));
    spBody->setSizes({total - body, body});
}

void TfrmCreateEditPlugin::closeEvent(QCloseEvent *event) {
    if (m_running) {
        // The test stops first; the window closes when it has.
        m_stop = true;
        m_closePending = true;
        event->ignore();
        return;
    }
    if (m_modified) {
        const TEditorAnswer a = EditorDialogs().Ask(this, u"Сохранить?"_s, u"Плагин был изменен. Сохранить изменения?"_s, true);
        // Cancel, or Yes with a failed save, keeps the window open.
        if (a == TEditorAnswer::Cancel || (a == TEditorAnswer::Yes && !Save())) {
            event->ignore();
            return;
        }
    }
    // The layout is written only for a close that goes ahead.
    WriteLayout();
    if (m_help) m_help->close();
    event->accept();
    // Emitted only for an accepted close.
    emit Closed();
}

void TfrmCreateEditPlugin::WriteLayout() {
    // Only the editor's section changes, in the file as it is on disk now; a work folder
    // without settings gets none from the editor (the program's first start asks for them).
    if (m_settingsFile.isEmpty() || !QFileInfo::exists(m_settingsFile)) return;
    try {
        TIniFile ini(m_settingsFile);
        ini.SetHoldsSecrets(true);
        // Written only once the first show has sized the splitter, so an unshown window does not
        // store a meaningless height.
        if (m_bodyHeightApplied) ini.WriteInteger(kSection, u"Body Height"_s, spBody->sizes().value(1));
        ini.WriteString(kSection, u"Path"_s, m_path);
        // A maximised or minimised window passes that flag with its geometry.
        SaveFormPosition(ini, kSection, QRect(pos(), size()), isMaximized() || isMinimized());
        ini.UpdateFile();
    } catch (...) {
        // A settings failure is logged rather than shown, so the window still closes.
        Log(ExceptionMessage(std::current_exception()), true);
    }
}
