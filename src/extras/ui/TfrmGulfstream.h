#pragma once
// TfrmGulfstream: the contracts held with the Gulfstream security company, one row each,
// coloured by how overdue the payment is, with the user's alias editable in the grid and the
// service's message under it. Exists while the contracts service is switched on.
#include "GulfstreamService.h"
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QMenu;
class QTableWidget;
class TBalloonControl;
class TIniFile;

struct TGulfstreamHooks {
    // The login of the service and the proxy (read when a request starts).
    std::function<TGulfstreamLogin()> Login;
    // The tray hint in message mode, shown at the pointer.
    std::function<void(const QString &text)> ShowTrayMessage;
    // The settings dialog.
    std::function<void()> OpenSettings;
    // Today (the colours depend on it).
    std::function<QDate()> Today;
};

class TfrmGulfstream : public QWidget {
    Q_OBJECT
public:
    // ini: the settings file ([Gulfstream] "LastMessge", position and column widths);
    // fileName: the contracts file.
    TfrmGulfstream(TIniFile &ini, const QString &fileName, TGulfstreamHooks hooks, QWidget *parent = nullptr);
    ~TfrmGulfstream() override;

    static QString Caption() { return QStringLiteral("Гольфстрим Охранные системы"); }

    void RequestContracts();
    void FillGrid();

    TGulfstreamService &Service() { return m_service; }
    QTableWidget *Grid() const { return SG; }
    QLabel *InfoLabel() const { return lblDopInfo; }
    QWidget *InfoPanel() const { return plDopInfo; }
    QMenu *ContextMenu() const { return ppmGulfstream; }
    QString BaseCaption() const { return m_baseCaption; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowNotice(const TGulfstreamNotice &notice, bool toTray);
    void SaveOnHide();
    QDate Today() const;

    TIniFile &m_ini;
    TGulfstreamHooks m_hooks;
    TGulfstreamService m_service;
    QTableWidget *SG = nullptr;
    QWidget *plDopInfo = nullptr;
    QLabel *lblDopInfo = nullptr;
    QMenu *ppmGulfstream = nullptr;
    QTimer tmrShowHint;
    TBalloonControl *m_balloon = nullptr;
    QString m_baseCaption;
    QString m_hintText;
    int m_lastRow = -1;
    bool m_filling = false;
    bool m_requesting = false;
};
