/*
 * Implements the operator chooser: the first tab lists built-in operators, plugin operators after
 * a disabled separator, and the sections of the custom operators file; the second tab defines an
 * inline "Custom" operator by its request and five extraction rules. Prepare fills the list,
 * selects the phone's operator and loads an inline definition. List and tab changes run
 * SelectionChanged and PageChanged, which set the short-name label and address field; that label
 * is the dialog's result, read by ShortName and ApplyTo. Definition builds the operator from the
 * second tab for both ApplyTo and the test window. The window size is kept in the ini section
 * "ChoiceOperator".
 */
#include "TfrmIssaUrlChoose.h"
#include "CustomOperators.h"
#include "Errors.h"
#include "IniFile.h"
#include "PhonesIni.h"
#include "TfrmCustomTest.h"
#include "UnicalNames.h"
#include "UserDialogs.h"
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Each list item stores its kind under KindRole, so a plugin or file entry whose text equals a
// built-in operator's name is not treated as built-in.
enum ItemKind { BuiltIn = 1, Separator, Plugin, FileEntry };
constexpr int KindRole = Qt::UserRole + 1;
const QString PluginSeparator = u"----------------------- Плагины -----------------------"_s;
const QString Section = u"ChoiceOperator"_s;

// Decodes a colour with red in the low byte and blue in bits 16–23, e.g. 0x0000FF is pure red and
// 0xFF0000 pure blue.
QColor FromBgr(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Case-insensitive; the first built-in operator with that name wins, or null.
const TIssaUrlInfo *BuiltInByName(const QString &name) {
    for (const TIssaUrlInfo *e : OperatorList())
        if (e->Name.compare(name, Qt::CaseInsensitive) == 0) return e;
    return nullptr;
}
}  // namespace

TfrmIssaUrlChoose::TfrmIssaUrlChoose(TIniFile &ini, QWidget *parent) : QDialog(parent), m_ini(ini) {
    setObjectName(u"frmIssaUrlChoose"_s);
    setWindowTitle(u"Выбор оператора"_s);
    m_pages = new QTabWidget;
    m_pages->setObjectName(u"pcOperatorType"_s);

    // Page 1: the list.
    auto *choose = new QWidget;
    choose->setObjectName(u"tsChooseOperator"_s);
    auto *cv = new QVBoxLayout(choose);
    m_list = new QListWidget;
    m_list->setObjectName(u"lbIssaLongName"_s);
    cv->addWidget(m_list, 1);
    auto *form = new QFormLayout;
    m_shortName = new QLabel;
    m_shortName->setObjectName(u"lblShortName"_s);
    m_url = new QLineEdit;
    m_url->setObjectName(u"edIssaUrl"_s);
    form->addRow(u"Кратко:"_s, m_shortName);
    form->addRow(u"Web адрес:"_s, m_url);
    cv->addLayout(form);
    m_help = new QLabel(u"<a href=\"#\">Доп. справка по Оператору</a>"_s);
    m_help->setObjectName(u"lblDopOperSpravka"_s);
    m_help->setStyleSheet(u"QLabel { color: maroon; font-weight: bold; }"_s);
    m_help->hide();
    connect(m_help, &QLabel::linkActivated, this, [this] {
        QDialog d(this);
        d.setWindowTitle(u"Доп. справка по Оператору"_s);
        auto *v = new QVBoxLayout(&d);
        auto *t = new QTextBrowser;
        t->setHtml(m_helpText);
        v->addWidget(t);
        d.resize(300, 300);
        d.exec();
    });
    cv->addWidget(m_help);
    m_pages->addTab(choose, u"Выбрать оператора"_s);

    // Page 2: own operator.
    auto *create = new QWidget;
    create->setObjectName(u"tsCreateOperator"_s);
    auto *crv = new QVBoxLayout(create);
    auto *notice = new QLabel(u"Сервис \"Собственный опертор\" пока оставлен только для совместимости с \n"
                              u"предыдущими версиями. В будущем он будет удален. Используйте, пожалуйста, \n"
                              u"новый сервис \"Создать/редактировать плагин\", \n"
                              u"который находится на закладке \"Плагины: Операторы\""_s);
    notice->setStyleSheet(u"color: maroon;"_s);
    crv->addWidget(notice);
    auto *request = new QGroupBox(u"Параметры запроса"_s);
    auto *rf = new QGridLayout(request);
    m_requestUrl = new QLineEdit;
    m_requestUrl->setObjectName(u"edRequestURL"_s);
    m_query = new QLineEdit;
    m_query->setObjectName(u"edQueryString"_s);
    m_post = new QRadioButton(u"POST"_s);
    m_post->setObjectName(u"rbPOST"_s);
    m_post->setChecked(true);
    m_get = new QRadioButton(u"GET"_s);
    m_get->setObjectName(u"rbGET"_s);
    auto *test = new QPushButton(u"Тестировать во внутреннем браузере"_s);
    test->setObjectName(u"bnTestCustom"_s);
    rf->addWidget(new QLabel(u"URL по которому надо передавать запрос"_s), 0, 0);
    rf->addWidget(m_requestUrl, 0, 1, 1, 3);
    rf->addWidget(new QLabel(u"Строка запроса"_s), 1, 0);
    rf->addWidget(m_query, 1, 1, 1, 3);
    rf->addWidget(new QLabel(u"Метод запроса"_s), 2, 0);
    rf->addWidget(m_post, 2, 1);
    rf->addWidget(m_get, 2, 2);
    rf->addWidget(test, 2, 3, Qt::AlignRight);
    rf->setColumnStretch(3, 1);
    crv->addWidget(request);
    // Both request fields are checked and recoloured on every edit.
    for (QLineEdit *e : {m_requestUrl, m_query})
        connect(e, &QLineEdit::textChanged, this, [this, e] { ColourPlaceholders(e); });
    connect(test, &QPushButton::clicked, this, [this] { GuardEntry([this] { StartTest(); }); });

    auto *parsing = new QGroupBox(u"Параметры парсинга страницы"_s);
    auto *pv = new QVBoxLayout(parsing);
    m_rulesTabs = new QTabWidget;
    m_rulesTabs->setObjectName(u"pcParserParams"_s);
    const QStringList tabs{u"Баланс"_s, u"Интернет-трафик"_s, u"Минуты"_s, u"Истекает"_s, u"Произвольный текст"_s};
    const QStringList names{u"Balance"_s, u"Internet"_s, u"Minutes"_s, u"Expired"_s, u"AnyStr"_s};
    // Control names as the dialog has always had them (the case of "Regexpr" varies).
    const QStringList rbRegExpr{u"rbBalanceRegExpr"_s, u"rbInternetRegexpr"_s, u"rbMinutesRegexpr"_s,
                                u"rbExpiredRegexpr"_s, u"rbAnyStrRegexpr"_s};
    const QStringList edRegExpr{u"edBalanceRegExpr"_s, u"edInternetRegExpr"_s, u"edMinutesRegexpr"_s,
                                u"edExpiredRegexpr"_s, u"edAnyStrRegexpr"_s};
    // The five rule tabs follow the order Balance, Internet, Minutes, Expired, AnyStr, the same
    // order as the rules arrays in Prepare and Definition; m_rules[i] belongs to tab i, which
    // RuleStates relies on when it renames tabs.
    for (int i = 0; i < 5; ++i) {
        auto *tab = new QWidget;
        auto *g = new QGridLayout(tab);
        TRuleControls r;
        r.Enabled = new QCheckBox(u"Учитывать параметр при парсинге страницы"_s);
        r.Enabled->setObjectName(u"cb"_s + names[i] + u"Enabled"_s);
        r.Between = new QRadioButton(u"Значение находится между строками"_s);
        r.Between->setObjectName(u"rb"_s + names[i] + u"Between"_s);
        r.Between->setChecked(true);
        r.Before = new QLineEdit;
        r.Before->setObjectName(u"ed"_s + names[i] + u"StringBefore"_s);
        r.After = new QLineEdit;
        r.After->setObjectName(u"ed"_s + names[i] + u"StringAfter"_s);
        r.RegExpr = new QRadioButton(u"Значение определяется регулярным выражением (RegExpr)"_s);
        r.RegExpr->setObjectName(rbRegExpr[i]);
        r.Expression = new QLineEdit;
        r.Expression->setObjectName(edRegExpr[i]);
        auto *lBefore = new QLabel(u"Перед"_s), *lAfter = new QLabel(u"После"_s),
             *lExpr = new QLabel(u"Регулярное выражение"_s);
        r.BetweenLabels = {lBefore, lAfter};
        r.ExpressionLabels = {lExpr};
        g->addWidget(r.Enabled, 0, 0, 1, 2);
        g->addWidget(r.Between, 1, 0, 1, 2);
        g->addWidget(lBefore, 2, 0);
        g->addWidget(r.Before, 2, 1);
        g->addWidget(lAfter, 3, 0);
        g->addWidget(r.After, 3, 1);
        g->addWidget(r.RegExpr, 4, 0, 1, 2);
        g->addWidget(lExpr, 5, 0);
        g->addWidget(r.Expression, 5, 1);
        g->setRowStretch(6, 1);
        // Toggling any of the three buttons re-applies the enabled states of every rule tab.
        for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{r.Enabled, r.Between, r.RegExpr})
            connect(b, &QAbstractButton::toggled, this, [this] { RuleStates(); });
        m_rules << r;
        m_rulesTabs->addTab(tab, tabs[i]);
    }
    pv->addWidget(m_rulesTabs);
    crv->addWidget(parsing, 1);
    m_pages->addTab(create, u"Собственный оператор"_s);

    m_ok = new QPushButton(u"Выбрать"_s);
    m_ok->setObjectName(u"bnOK"_s);
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(u"Отмена"_s);
    cancel->setObjectName(u"bnCancel"_s);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (CheckOk()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(m_pages, 1);
    main->addLayout(buttons);

    connect(m_pages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    // A saved size is used only if it is at least 400×300; otherwise, including the 0 read on a
    // first run, the window opens at 560×560.
    const int w = m_ini.ReadInteger(Section, u"Width"_s, 0), h = m_ini.ReadInteger(Section, u"Height"_s, 0);
    resize(w >= 400 && h >= 300 ? QSize(w, h) : QSize(560, 560));
}

// Saves the current size. The test window deletes itself on close, and the QPointer then becomes
// null, so this delete only affects a window still open.
TfrmIssaUrlChoose::~TfrmIssaUrlChoose() {
    m_ini.WriteInteger(Section, u"Width"_s, width());
    m_ini.WriteInteger(Section, u"Height"_s, height());
    delete m_test.data();
}

void TfrmIssaUrlChoose::Prepare(const QString &shortName, const TCustomOperator &def, const QString &password,
                                const QString &login, const QString &addUrl) {
    try {
        m_login = login;
        m_password = password;
        m_addUrl = addUrl;
        m_list->clear();
        // Selection order: the first built-in match wins among built-ins, but a matching plugin
        // overrides it because that check has no selected<0 guard. File entries are searched only
        // when nothing matched, and row 0 is the final fallback.
        int selected = -1;
        for (const TIssaUrlInfo *e : OperatorList()) {
            auto *item = new QListWidgetItem(e->Name, m_list);
            item->setData(KindRole, BuiltIn);
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
            item->setForeground(FromBgr(e->Color));
            if (selected < 0 && ShortNamesEqual(e->ShortName, shortName)) selected = m_list->count() - 1;
        }
        if (!PluginOperators().isEmpty()) {
            auto *sep = new QListWidgetItem(PluginSeparator, m_list);
            sep->setData(KindRole, Separator);
            // With no flags the separator cannot be selected or focused.
            sep->setFlags(Qt::NoItemFlags);
            sep->setForeground(QColor(0x80, 0x00, 0x80));
            sep->setBackground(QColor(0xFF, 0xFF, 0xEA));
            for (const TPluginOperator &p : PluginOperators()) {
                auto *item = new QListWidgetItem(p.Name, m_list);
                item->setData(KindRole, Plugin);
                item->setForeground(Qt::blue);
                if (ShortNamesEqual(p.ShortName, shortName)) selected = m_list->count() - 1;
            }
        }
        if (CustomOperatorsAvailable()) {
            const int firstFile = m_list->count();
            const QStringList sections = CustomOperatorSections();
            for (const QString &s : sections) {
                auto *item = new QListWidgetItem(s, m_list);
                item->setData(KindRole, FileEntry);
                if (s.startsWith(u'-')) {  // a heading of the file, not an operator
                    QFont f = item->font();
                    f.setBold(true);
                    item->setFont(f);
                    item->setForeground(QColor(0x80, 0x00, 0x80));
                    item->setBackground(QColor(0xFF, 0xFF, 0xEA));
                }
            }
            if (selected < 0) {
                const int i = FindCustomOperatorSection(shortName);
                // The index returned here is offset by the row of the first file entry to get the
                // list row.
                if (i >= 0) selected = firstFile + i;
            }
        }
        if (selected < 0) selected = 0;
        m_list->setCurrentRow(selected);

        m_rulesTabs->setCurrentIndex(0);
        // Only the exact text "Custom" loads the definition; for any other operator the second tab
        // keeps whatever it held before.
        const bool custom = shortName == u"Custom"_s;
        if (custom) {
            m_requestUrl->setText(def.URL);
            m_query->setText(def.QueryString);
            (def.UseGet ? m_get : m_post)->setChecked(true);
            const TCustomOperatorParsing *rules[] = {&def.Balance, &def.Internet, &def.Minutes, &def.Expired, &def.AnyStr};
            for (int i = 0; i < 5; ++i) {
                m_rules[i].Enabled->setChecked(rules[i]->Enabled);
                (rules[i]->UseRegExpr ? m_rules[i].RegExpr : m_rules[i].Between)->setChecked(true);
                m_rules[i].Before->setText(rules[i]->StrBefore);
                m_rules[i].After->setText(rules[i]->StrAfter);
                m_rules[i].Expression->setText(rules[i]->RegExpr);
            }
        }
        // PageChanged and SelectionChanged are called explicitly because setCurrentIndex emits
        // nothing when the index is unchanged.
        m_pages->setCurrentIndex(custom ? 1 : 0);
        PageChanged();
        SelectionChanged();
    } catch (...) {
        RethrowWithPrefix(u"TfrmIssaUrlChoose.Prepare"_s);
    }
}

void TfrmIssaUrlChoose::SelectionChanged() {
    try {
        m_help->hide();
        m_helpText.clear();
        // On the second tab the result is fixed to "Custom", whatever the list selection.
        if (m_pages->currentIndex() == 1) {
            m_shortName->setText(u"Custom"_s);
            m_url->setText(u"Собственный оператор"_s);
            m_url->setReadOnly(true);
            return;
        }
        // The address field is read-only unless the selected operator is LANBilling ("LanB").
        m_url->setReadOnly(true);
        m_url->setPlaceholderText(QString());
        const QListWidgetItem *item = m_list->currentItem();
        if (!item) return;
        const QString t = item->text();
        // The name lookup is combined with the stored kind, so only real built-in entries take
        // this branch.
        if (const TIssaUrlInfo *e = BuiltInByName(t); e && item->data(KindRole).toInt() == BuiltIn) {
            m_url->setText(e->Description.isEmpty() ? e->Name : e->Description);
            m_shortName->setText(e->ShortName);
            if (!e->HelpText.isEmpty()) {
                m_helpText = e->HelpText;
                m_help->show();
            }
            if (e->ShortName == u"LanB"_s) {
                m_url->setReadOnly(false);
                m_url->setText(m_addUrl);
                m_url->setPlaceholderText(AddUrlHintText());
            }
            return;
        }
        // Plugins are matched by exact, case-sensitive name.
        for (const TPluginOperator &p : PluginOperators())
            if (p.Name == t) {
                m_url->setText(u"Модуль расширения (плагин)"_s);
                m_shortName->setText(p.ShortName);
                return;
            }
        // If the text matches none of the three sources, the short-name label keeps its previous
        // value because it is not cleared above.
        if (CustomOperatorSections().contains(t)) {
            m_url->setText(CustomOperatorValue(t, u"LoginURL"_s));
            m_shortName->setText(CustomOperatorValue(t, u"ShortName"_s));
        }
    } catch (...) {
        RethrowWithPrefix(u"TfrmIssaUrlChoose.lbIssaLongNameChange"_s);
    }
}

void TfrmIssaUrlChoose::PageChanged() {
    // Enabled states are refreshed first, so rule controls loaded by Prepare appear greyed or
    // active correctly on either tab.
    RuleStates();
    if (m_pages->currentIndex() == 1) {
        m_shortName->setText(u"Custom"_s);
        m_ok->setText(u"Создать"_s);
    } else {
        m_ok->setText(u"Выбрать"_s);
        SelectionChanged();
    }
}

// An unchecked Enabled box disables every other control of its tab; when Enabled is checked,
// Between enables the two string fields and RegExpr enables the expression field. The tab title
// loses any ✔ and gets " ✔" back only when enabled, so repeated calls never stack marks, e.g.
// "Баланс" becomes "Баланс ✔" and then "Баланс" again.
void TfrmIssaUrlChoose::RuleStates() {
    for (int i = 0; i < m_rules.size(); ++i) {
        const TRuleControls &r = m_rules[i];
        const bool e = r.Enabled->isChecked(), b = r.Between->isChecked();
        r.Between->setEnabled(e);
        r.RegExpr->setEnabled(e);
        r.Before->setEnabled(e && b);
        r.After->setEnabled(e && b);
        for (QWidget *w : r.BetweenLabels) w->setEnabled(e && b);
        r.Expression->setEnabled(e && !b);
        for (QWidget *w : r.ExpressionLabels) w->setEnabled(e && !b);
        m_rulesTabs->setTabText(i, m_rulesTabs->tabText(i).remove(u'✔').trimmed() + (e ? u" ✔"_s : QString()));
    }
}

void TfrmIssaUrlChoose::ColourPlaceholders(QLineEdit *e) {
    // Line breaks are not part of an address or a query.
    const QString t = e->text();
    // setText re-emits textChanged, so this handler runs again with the cleaned text and does the
    // colouring on that second pass.
    if (t.contains(u'\n') || t.contains(u'\r')) {
        QString clean = t;
        clean.remove(u'\n').remove(u'\r');
        e->setText(clean);
        return;
    }
    // The placeholders are matched case-insensitively; either one turns the text dark red and adds
    // the tooltip.
    const bool has = t.contains(u"[login]"_s, Qt::CaseInsensitive) || t.contains(u"[password]"_s, Qt::CaseInsensitive);
    e->setToolTip(has ? u"[login] и [password] заменяются логином и паролем телефона"_s : QString());
    e->setStyleSheet(has ? u"QLineEdit { color: #A00000; }"_s : QString());
}

bool TfrmIssaUrlChoose::CheckOk() {
    // On the second tab the only requirement is a non-empty request URL.
    if (m_pages->currentIndex() == 1) {
        if (m_requestUrl->text().isEmpty()) {
            ShowMessage(this, u"Заполните URL адрес"_s, TMessageKind::Warning);
            return false;
        }
        return true;
    }
    // The scheme may appear anywhere in the text, not only at its start.
    if (m_shortName->text() == u"LanB"_s && !m_url->text().contains(u"http://"_s) &&
        !m_url->text().contains(u"https://"_s)) {
        ShowMessage(this, u"Для Оператора LANBilling необходимо ввести адрес системы статистики!"_s,
                    TMessageKind::Warning);
        return false;
    }
    return true;
}

QString TfrmIssaUrlChoose::ShortName() const { return m_shortName->text(); }

TCustomOperator TfrmIssaUrlChoose::Definition() const {
    TCustomOperator d;
    d.URL = m_requestUrl->text();
    d.QueryString = m_query->text();
    // GET is used whenever POST is not checked.
    d.UseGet = !m_post->isChecked();
    TCustomOperatorParsing *rules[] = {&d.Balance, &d.Internet, &d.Minutes, &d.Expired, &d.AnyStr};
    for (int i = 0; i < 5; ++i) {
        rules[i]->Enabled = m_rules[i].Enabled->isChecked();
        // A rule uses its regular expression whenever Between is not checked, even if the
        // expression field is empty.
        rules[i]->UseRegExpr = !m_rules[i].Between->isChecked();
        rules[i]->StrBefore = m_rules[i].Before->text();
        rules[i]->StrAfter = m_rules[i].After->text();
        rules[i]->RegExpr = m_rules[i].Expression->text();
    }
    return d;
}

// The phone's Region becomes the short name; the inline definition is kept only for "Custom" and
// reset to an empty one otherwise. The cabinet address is set only for "LanB" and cleared for
// every other operator.
void TfrmIssaUrlChoose::ApplyTo(TPhonePointer &phone) const {
    const QString s = ShortName();
    phone.Region = s;
    phone.CustomOperator = s == u"Custom"_s ? Definition() : TCustomOperator{};
    phone.ExSetup.AddUrl = s == u"LanB"_s ? m_url->text() : QString();
}

// "Custom" always succeeds by switching tabs. Other text needs an exact, case-sensitive item
// match, and the first match is selected; on no match it returns false and leaves the tab and
// selection as they were.
bool TfrmIssaUrlChoose::SelectItem(const QString &text) {
    if (text == u"Custom"_s) {
        ShowCustomPage(true);
        return true;
    }
    const auto items = m_list->findItems(text, Qt::MatchExactly);
    if (items.isEmpty()) return false;
    ShowCustomPage(false);
    m_list->setCurrentItem(items.first());
    return true;
}

void TfrmIssaUrlChoose::ShowCustomPage(bool on) { m_pages->setCurrentIndex(on ? 1 : 0); }

// One test window is reused while it stays open; once it is closed it deletes itself, the QPointer
// resets and the next test creates a new one. Start gets the current definition plus a callback
// that rebuilds it on demand, so later edits in this dialog reach the test.
void TfrmIssaUrlChoose::StartTest() {
    if (!m_test) {
        m_test = new TfrmCustomTest(m_ini, this);
        m_test->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_test->show();
    m_test->raise();
    m_test->Start(Definition(), m_login, m_password, [this] { return Definition(); });
}

TfrmCustomTest *TfrmIssaUrlChoose::TestWindow() const { return m_test.data(); }
