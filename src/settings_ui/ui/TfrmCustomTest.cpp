/*
 * Implements the rule tester window. The constructor builds a read-only URL bar, a tab widget with
 * a QWebEngineView showing the TWebBrowser's page, a plain-text view of the source, and five test
 * buttons wired to TestRule. The window size is read from and written back to the ini section
 * "Custom Browser Test". Start must run first: it resets the loaded state, builds the request from
 * the definition and navigates. When the browser reports DocumentComplete, the source is copied
 * into the text view, m_loaded is set and DocumentLoaded is emitted. TestRule then reads the
 * definition through the callback stored by Start and tries one rule on that text.
 */
#include "TfrmCustomTest.h"
#include "BalanceParser_Custom.h"
#include "CustomTest.h"
#include "Errors.h"
#include "IniFile.h"
#include "TWebBrowser.h"
#include "UserDialogs.h"
#include "common.h"
#include <QHBoxLayout>
#include <QTextCursor>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWebEngineView>

using namespace Qt::StringLiterals;

namespace {
const QString Section = u"Custom Browser Test"_s;
}

TfrmCustomTest::TfrmCustomTest(TIniFile &ini, QWidget *parent) : QWidget(parent, Qt::Window), m_ini(ini) {
    setObjectName(u"frmCustomTest"_s);
    setWindowTitle(u"Собственный оператор: Тестирование параметров запроса "_s);
    auto *top = new QWidget;
    top->setObjectName(u"plURL"_s);
    auto *th = new QHBoxLayout(top);
    th->setContentsMargins(4, 4, 6, 4);
    auto *urlLabel = new QLabel(u"URL"_s);
    urlLabel->setStyleSheet(u"color: blue; font-weight: bold;"_s);
    m_url = new QLineEdit;
    m_url->setObjectName(u"edURL"_s);
    m_url->setReadOnly(true);
    m_url->setStyleSheet(u"QLineEdit { color: blue; background: palette(button); }"_s);
    th->addWidget(urlLabel);
    th->addWidget(m_url, 1);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(u"pcBrowser"_s);
    m_browser = std::make_unique<TWebBrowser>();
    m_browser->KeepReplies = true;  // the source is the reply as the site sent it
    m_browser->SetScriptsEnabled(true);
    m_view = new QWebEngineView;
    m_view->setObjectName(u"WB"_s);
    m_view->setPage(m_browser->Page());
    m_tabs->addTab(m_view, u"Визуально (браузер)"_s);
    m_html = new QPlainTextEdit;
    m_html->setObjectName(u"HTML"_s);
    m_html->setReadOnly(true);
    m_html->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The selection stays visible while the source does not have the focus.
    QPalette pal = m_html->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    m_html->setPalette(pal);
    m_tabs->addTab(m_html, u"HTML код страницы"_s);

    auto *footer = new QWidget;
    footer->setObjectName(u"plFooter"_s);
    auto *fv = new QVBoxLayout(footer);
    fv->addWidget(new QLabel(u"Протестировать настройки парсера для различных параметров:"_s));
    auto *fh = new QHBoxLayout;
    const QStringList captions{u"Баланс"_s, u"Интернет"_s, u"Минуты"_s, u"Истекает"_s, u"Текст"_s};
    const QStringList hints{u"Баланс"_s, u"Интернет-трафик"_s, u"Минуты"_s, u"Истекает"_s, u"Произвольный текст"_s};
    for (int i = 0; i < 5; ++i) {
        auto *b = new QPushButton(captions[i]);
        b->setObjectName(u"bnTest"_s + QString::number(i));
        b->setToolTip(u"Протестировать настройки парсинга параметра \"%1\""_s.arg(hints[i]));
        // i is captured by value, so each button keeps its own rule number 0–4, in the same order
        // as the rules array in TestRule.
        connect(b, &QPushButton::clicked, this, [this, i] { GuardEntry([&] { TestRule(i); }); });
        fh->addWidget(b);
    }
    fh->addStretch();
    auto *close = new QPushButton(u"Закрыть"_s);
    close->setObjectName(u"bnClose"_s);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    fh->addWidget(close);
    fv->addLayout(fh);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->addWidget(top);
    main->addWidget(m_tabs, 1);
    main->addWidget(footer);

    // BeforeNavigate updates only the URL bar, so the bar follows each navigation as it starts;
    // the source view and m_loaded change only on DocumentComplete.
    connect(m_browser.get(), &TWebBrowser::BeforeNavigate, this, [this](const QString &a) { m_url->setText(a); });
    connect(m_browser.get(), &TWebBrowser::DocumentComplete, this, [this](const QString &a) {
        GuardEntry([&] {
            m_url->setText(a);
            m_html->setPlainText(m_browser->SourceText());
            m_loaded = true;
            emit DocumentLoaded();
        });
    });
    // A stored size is used only if it is at least 481 by 365; a missing entry reads as 0, so 0 by
    // 0, or 800 by 300, falls back to 720 by 540.
    const int w = m_ini.ReadInteger(Section, u"Width"_s, 0), h = m_ini.ReadInteger(Section, u"Height"_s, 0);
    resize(w >= 481 && h >= 365 ? QSize(w, h) : QSize(720, 540));
}

// Saves the size for the next window. The page comes from m_browser, a member that is destroyed
// before the QWidget base deletes its child view, so the view is detached from the page first.
TfrmCustomTest::~TfrmCustomTest() {
    m_ini.WriteInteger(Section, u"Width"_s, width());
    m_ini.WriteInteger(Section, u"Height"_s, height());
    m_view->setPage(nullptr);
}

void TfrmCustomTest::Start(const TCustomOperator &def, const QString &login, const QString &password,
                           std::function<TCustomOperator()> current) {
    // The callback is stored so that later TestRule calls see the chooser's definition as it is
    // then, not def; an empty callback makes TestRule use a default TCustomOperator.
    m_current = std::move(current);
    // The old source and m_loaded are cleared before the new request, so a trial cannot run on the
    // previous page's text; the first tab shows the rendering while it loads.
    m_loaded = false;
    m_html->clear();
    m_tabs->setCurrentIndex(0);
    // The same request a real request of the phone sends, with a cache-busting parameter on a GET.
    const TCustomRequest r = BuildCustomOperatorRequest(def, login, password);
    if (r.Post) {
        m_url->setText(r.Address);
        // A POST with an empty body sends a single space instead of nothing; otherwise the body
        // goes as UTF-8 with the form content type.
        m_browser->Navigate(r.Address, 0, r.Body.isEmpty() ? QByteArray(" ") : r.Body.toUtf8(),
                            u"Content-Type: application/x-www-form-urlencoded"_s);
    } else {
        QString address = r.Address;
        address += (address.contains(u'?') ? u"&"_s : u"?"_s) +
                   u"r%1=%2"_s.arg(BeeCreateSessionID(4)).arg(QRandomGenerator::global()->bounded(1000000));
        m_url->setText(address);
        m_browser->Navigate(address);
    }
}

TCustomRuleTrial TfrmCustomTest::TestRule(int i) {
    // Switches to the source tab and drops any old selection first, so a trial that finds nothing
    // leaves nothing selected.
    m_tabs->setCurrentIndex(1);
    QTextCursor c = m_html->textCursor();
    c.clearSelection();
    m_html->setTextCursor(c);
    // The definition is fetched again on each trial, so edits made in the chooser after Start
    // count without reloading the page.
    const TCustomOperator def = m_current ? m_current() : TCustomOperator{};
    const TCustomOperatorParsing *rules[] = {&def.Balance, &def.Internet, &def.Minutes, &def.Expired, &def.AnyStr};
    // Rules 0–2 are tried as numbers and 3–4 as text; std::clamp keeps an out-of-range i on the
    // nearest rule, e.g. 7 tries AnyStr.
    const TCustomRuleKind kind = i <= 2 ? TCustomRuleKind::Number : TCustomRuleKind::Text;
    const TCustomRuleTrial t = TryCustomRule(kind, *rules[std::clamp(i, 0, 4)], m_html->toPlainText());
    // A trial with a zero start or a zero length selects nothing. Otherwise the selection spans
    // t.Start to t.Start+t.Length in the plain text, e.g. Start 120 and Length 5 selects
    // characters 120–124.
    if (t.Start != 0 && t.Length != 0) {
        QTextCursor sel(m_html->document());
        sel.setPosition(t.Start);
        sel.setPosition(t.Start + t.Length, QTextCursor::KeepAnchor);
        m_html->setTextCursor(sel);
        m_html->ensureCursorVisible();
    }
    // A message box appears for every trial: information on success, an error otherwise. The trial
    // is also returned to the caller.
    ShowMessage(this, t.Message, t.Ok ? TMessageKind::Information : TMessageKind::Error);
    return t;
}

QString TfrmCustomTest::Url() const { return m_url->text(); }
QString TfrmCustomTest::SourceText() const { return m_html->toPlainText(); }
QString TfrmCustomTest::SelectedSource() const { return m_html->textCursor().selectedText(); }
