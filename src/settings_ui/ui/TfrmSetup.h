#pragma once
// The settings dialog "Настройка программы": a view over the settings model (every control
// is named after its row of the key table and copied by SetupBinding) and over the phone
// rows (TPhoneTableModel, one row per slot 1 … 1310).
#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class THelpLink;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class TIniFile;
class TPhoneTableModel;
class TSetupPluginPages;
struct TSetupCheckFailure;

class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    // ini: the in-memory settings file (named column sets, the saved window position).
    explicit TfrmSetup(TIniFile &ini, QWidget *parent = nullptr);
    ~TfrmSetup() override;

    // The dialog currently open (nullptr when none).
    static TfrmSetup *Current();

    // Pages in the tree's order; the WWW node is left out without a web server module.
    QStringList PageNames() const;
    void ShowPage(const QString &nodeText);
    QString PageCaption() const;
    QTableView *PhonesView() const { return m_phonesView; }
    TPhoneTableModel *PhonesModel() const { return m_phones; }
    TSetupPluginPages *PluginPages() const { return m_plugins; }

    // The dependent enable states of the controls (also applied when settings are loaded).
    void ApplyDependentStates();
    // The operator chooser and the extended settings of a row (as their buttons do).
    void ChooseOperator(int slot);
    void EditExSetup(int slot);

    // The buttons. Each returns whether it did its work (the checks passed and the files were
    // written); OK and Cancel close the dialog.
    bool bnOKClick();
    bool bnApplyClick();
    void bnCancelClick();
    // The phone list's import and export (Phones page) and the backup ("Дополнительно").
    // Each returns whether it did its work.
    bool bnLoadPhonesFromExcelClick();
    bool bnLoadPhonesFromCSVClick();
    bool bnSavePhonesToExcelClick();
    bool bnSavePhonesToCsvClick();
    bool bnSaveBackupClick();
    bool bnRestoreBackupClick();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;

private:
    QWidget *BuildPhonesPage();
    QWidget *BuildColumnsPage();
    QWidget *BuildConnectionPage();
    QWidget *BuildColoursPage();
    QWidget *BuildAdditionalPage();
    QWidget *BuildMailPage();
    QWidget *BuildWwwPage();
    QWidget *BuildPluginsPage(const QString &text, bool editorButton);
    QPushButton *PluginEditorButton();
    // helpPage: the page of the program's web site the help link shows for this page.
    void AddPage(const QString &node, const QString &caption, const QString &helpPage, QWidget *page);
    void LoadFromModel();
    bool RunChecks();
    void ShowFailure(const TSetupCheckFailure &f);
    bool SaveFiles(bool andOptions);
    void TrayLookChanged();
    void UpdateTrayRadios();
    void UpdateParamSetList(const QString &name);
    void ColumnBoxClicked(QCheckBox *box);
    void UpdatePhoneCount(int count);
    void UpdateWwwAddress();
    bool ImportPhones(bool xlsx);
    bool ExportPhones(bool xlsx);
    void ReloadRestoredSettings();

    TIniFile &m_ini;
    QTreeWidget *m_tree = nullptr;
    QLabel *m_caption = nullptr;
    QStackedWidget *m_pages = nullptr;
    QStringList m_nodes, m_captions, m_helpPages;
    THelpLink *m_help = nullptr;
    QTableView *m_phonesView = nullptr;
    TPhoneTableModel *m_phones = nullptr;
    TSetupPluginPages *m_plugins = nullptr;
    QLabel *m_phoneCount = nullptr;
    QRadioButton *m_trayMinimal = nullptr;
    QRadioButton *m_trayNotShow = nullptr;
    QComboBox *m_paramSet = nullptr;
    bool m_loadingParamSet = false;
    bool m_loading = false;
    bool m_done = false;
    struct ModelSnapshot;
    ModelSnapshot *m_modelSnapshot = nullptr;
};
