#pragma once
// The plugin editor: a window for writing, testing and saving script plugins. It holds the
// plugin's description, a test browser, the script with JavaScript colouring, a command
// field and the test login and password (kept in memory only). A test run executes the
// whole script, the selected part of it or the command against the test browser with the
// script plugin host and shows the plugin's report.
//
// Its place, the height of the script area and the folder of the last plugin are kept in
// the section "CreateEditPluginForm" of the settings file.
#include "uTJSPlugin.h"
#include <QTimer>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QWebEngineView;
class QsciScintilla;
class TWebBrowser;
class QWebEngineUrlRequestInterceptor;

class TfrmCreateEditPlugin : public QWidget {
    Q_OBJECT
public:
    // settingsFile: the settings file whose section "CreateEditPluginForm" keeps the layout
    // (written back only when that file exists).
    explicit TfrmCreateEditPlugin(const QString &settingsFile, QWidget *parent = nullptr);
    ~TfrmCreateEditPlugin() override;

    // Commands of the window.
    void Open();
    bool Save();
    bool SaveAs();
    void RunTest(bool commandOnly);
    void ChooseIcon();
    void SaveDocumentAs();
    void ShowHelp();
    void InsertTestTemplate();

signals:
    // The window has closed (the plugin-editor mode ends with it).
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QString DesignedCaption();
    void BuildWindow();
    void LoadFile(const QString &fileName);
    bool SaveToFile(const QString &fileName);
    void CopyFieldsTo(TJSPlugin &plugin) const;
    void SetModified(bool on);
    void UpdateCaption();
    void UpdateRunCaption();
    void SetRunLook(bool running);
    void ShowIcon();
    void WriteLayout();
    QString StartFolder() const;
    int TimeOutMinutes() const;

    QString m_settingsFile;
    TJSPlugin m_plugin;
    QImage m_icon;
    QString m_iconText;  // the icon's text as the file gave it
    QString m_fileName;
    QString m_path;  // folder of the last plugin opened or saved
    bool m_modified = false;
    bool m_filling = false;  // fields being filled from a file
    bool m_running = false;
    bool m_stop = false;
    bool m_timeOut = false;
    bool m_closePending = false;
    bool m_bodyHeightApplied = false;
    int m_bodyHeight = 300;
    QString m_runCaption;
    QTimer m_timeoutTimer;

    TWebBrowser *m_browser = nullptr;
    QWebEngineUrlRequestInterceptor *m_frameGuard = nullptr;
    QLineEdit *edFullName = nullptr;
    QLineEdit *edShortName = nullptr;
    QLineEdit *edVersion = nullptr;
    QLineEdit *edAuthor = nullptr;
    QLabel *imgIcon = nullptr;
    QLabel *lblIcon = nullptr;
    QLabel *lblIconSize = nullptr;
    QPlainTextEdit *mmDescription = nullptr;
    QLineEdit *edLogin = nullptr;
    QLineEdit *edPassword = nullptr;
    QsciScintilla *seBody = nullptr;
    QsciScintilla *seCommand = nullptr;
    QPushButton *bnOpen = nullptr;
    QPushButton *bnSave = nullptr;
    QPushButton *bnSaveAs = nullptr;
    QPushButton *bnRun = nullptr;
    QPushButton *bnRunCommand = nullptr;
    QPushButton *bnSaveDocument = nullptr;
    QLabel *lblHelp = nullptr;
    QLabel *lblStatus = nullptr;
    QSplitter *spBody = nullptr;
    QWebEngineView *WB = nullptr;
    QAction *actRun = nullptr;
    QAction *actSave = nullptr;
    QAction *actInsertTemplate = nullptr;
    QWidget *m_help = nullptr;
};
