#pragma once
// The contracts of the Gulfstream service as the window shows them: loaded from the contracts
// file at start, refreshed by a plain GET to the company's gate. The file is written only
// after an answer that carries contracts: a failed, timed-out or empty answer keeps both the
// list and the file as they were.
#include "Gulfstream.h"
#include <QString>

// One GET with a time-limit, waited for in a local event loop (timers and windows go on).
struct TGateAnswer {
    bool Received = false;  // an HTTP answer came (any status)
    int Status = 0;
    QString Text;           // the body, decoded (Windows-1251 unless the answer names UTF-8)
    QString Error;          // why there is no usable answer; empty when there is one
    bool Good() const { return Received && Status >= 200 && Status < 300; }
};
TGateAnswer GulfstreamGet(const QString &url, const QString &proxyUser, const QString &proxyPassword,
                          int timeoutMs = 30000);

struct TGulfstreamLogin {
    QString User, Password;
    QString GateRoot;  // empty: the company's own
    QString ProxyUser, ProxyPassword;
    int TimeoutMs = 30000;
};

class TGulfstreamService {
public:
    explicit TGulfstreamService(const QString &fileName) : m_fileName(fileName) {}

    // The contracts file (a missing one gives an empty list), with aliases, colours, type
    // names and order as of `today`.
    void LoadFile(const QDate &today);
    // Asks the gate and takes its answer (see the class comment). The holder then has the
    // answer's message, address and error text; a failed call sets the error text to what
    // went wrong. True when the contracts were replaced (and the file written).
    bool Request(const TGulfstreamLogin &login, const QDate &today);
    // Writes the contracts with their current aliases (the window is hidden).
    void SaveFile() const;

    const TContracts &Contracts() const { return m_contracts; }
    TContracts &Contracts() { return m_contracts; }
    const TGulfstream &Reply() const { return m_reply; }
    QString FileName() const { return m_fileName; }
    bool LoadedFromFile() const { return m_loaded; }
    // The last call got no usable answer (its error text is the program's, not the service's).
    bool CallFailed() const { return m_callFailed; }

private:
    QString m_fileName;
    TContracts m_contracts;
    TGulfstream m_reply;
    bool m_loaded = false;  // the list stands for what the file or a good answer held
    bool m_callFailed = false;
};
