#pragma once
// The contracts a customer holds with the security company Gulfstream: the gate's
// line-oriented reply, the contracts file "gulfstream.txt" with the user's aliases, the
// colours by how overdue a payment is, and the order in which the window lists them.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct TContract {
    QString ContractAlias;  // the user's name for the contract
    QString TypeName;       // from the service code
    QString Number;         // "code/number" as sent
    QString Recommend;      // recommended payment, as sent
    QString LastPay;        // ends with dd.mm.yyyy, or "Оплат не было"
    bool Stopped = false;   // suspended
    QString Client;         // "part/part" as sent
    quint32 BackColor = 0x00FFFFFF;  // 0x00BBGGRR
    quint32 FontColor = 0x00000000;
    QString HintText;
    QString SortKey;
};

// The contracts in their order; the list owns its records.
using TContracts = QList<std::shared_ptr<TContract>>;

// What the gate answered.
struct TGulfstream {
    QString Message;
    QString MessageUrl;
    QString ErrorText;
    TContracts Contracts;
    void Clear();
};

inline const QString GulfstreamFileName = QStringLiteral("gulfstream.txt");
inline const QString GulfstreamSection = QStringLiteral("Gulfstream");
inline constexpr quint32 GulfstreamYellow = 0x00E1FFFF;
inline constexpr quint32 GulfstreamGrey = 0x00F0F0F0;
inline constexpr quint32 GulfstreamRed = 0x000000FF;
inline constexpr quint32 GulfstreamGreen = 0x00008000;
inline constexpr quint32 GulfstreamBlack = 0x00000000;
inline const QString GulfstreamNoPayments = QStringLiteral("Оплат не было");

// The service code of a contract number (the part before "/", trimmed, as an integer; -1
// when it is not one), its type text and its rank in the order ("" and the code text for an
// unknown code).
int ServiceCodeOf(const QString &number);
QString ServiceTypeName(int code);
QString ServiceRank(const QString &number);

// Fills the holder from the reply's lines (cleared first).
void ParseGulfstreamReply(const QString &reply, TGulfstream &out);
// Each contract's alias from the second block of the contracts file text (empty when none).
void ApplyContractAliases(TContracts &contracts, const QString &fileText);
// Type names from the service codes.
void ApplyContractTypeNames(TContracts &contracts);
// Colours and balloon texts as of `today`. A payment date that cannot be read stops the
// colouring: that contract and the ones after it keep what they have.
void ApplyContractColors(TContracts &contracts, const QDate &today);
// Sort keys made and the list ordered by them (running first, then client, type rank, number).
void SortContracts(TContracts &contracts);

// The contracts file: the contracts block, an empty line, the "number=alias" block.
QString ContractsFileText(const TContracts &contracts);
// The first block of a contracts file text (no aliases, colours or order yet).
TContracts ContractsFromFileText(const QString &fileText);
// Reads the file ("" when missing or unreadable).
QString ReadContractsFile(const QString &fileName);
// Writes the file through a temporary file and a rename; raises VlError
// ("SaveContractsFile -- > …") when it cannot, the old file staying whole.
void SaveContractsFile(const TContracts &contracts, const QString &fileName);

// The gate's address for a login: root + "cgi-bin/gss_gate/xml_send.xml?login=…&passwd=…",
// the two values percent-encoded. The root is [Gulfstream] "Gate" of the settings when set,
// otherwise the company's own.
QString GulfstreamGateUrl(const QString &root, const QString &user, const QString &password);
QString GulfstreamDefaultGateRoot();

// The text the window shows under the grid, and how.
struct TGulfstreamNotice {
    QString Text;
    bool IsError = false;
    QString Url;  // a link when not empty
    bool Shown() const { return !Text.isEmpty(); }
};
TGulfstreamNotice GulfstreamNoticeOf(const TGulfstream &reply);
