#pragma once
// Shared value types and the two phone arrays.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

// "Not set": switched-off thresholds, failed conversions, empty cells of the information table.
constexpr int NotSet = -230973;
constexpr double NotSetF = -230973.0;

constexpr int PhoneSlotCount = 1310;

// Money: a signed 64-bit count of ten-thousandths.
struct Money {
    qint64 v = 0;  // amount × 10 000

    constexpr Money() = default;
    static constexpr Money FromRaw(qint64 raw) { Money m; m.v = raw; return m; }
    static constexpr Money FromUnits(qint64 units) { return FromRaw(units * 10000); }
    // The double × 10000 rounded to the nearest integer, ties to even. Values out of the
    // 64-bit range are clamped.
    static Money FromDouble(double d);
    // Exact decimal text ("-12.3456", "7", ".5"); "." or "," as separator; more than four
    // decimals are rounded ties to even. False on anything else.
    static bool TryParse(const QString &text, Money &out);
    double ToDouble() const { return double(v) / 10000.0; }
    // Fixed decimals (0..4), "." as separator; rounding ties to even.
    QString ToString(int decimals = 4) const;

    friend constexpr bool operator==(Money a, Money b) { return a.v == b.v; }
    friend constexpr auto operator<=>(Money a, Money b) { return a.v <=> b.v; }
    friend constexpr Money operator+(Money a, Money b) { return FromRaw(a.v + b.v); }
    friend constexpr Money operator-(Money a, Money b) { return FromRaw(a.v - b.v); }
    constexpr Money operator-() const { return FromRaw(-v); }
    Money &operator+=(Money b) { v += b.v; return *this; }
    Money &operator-=(Money b) { v -= b.v; return *this; }
    bool IsZero() const { return v == 0; }
};

// Integer division rounded to nearest, ties to even (for money arithmetic).
qint64 DivRoundHalfEven(qint64 num, qint64 den);
// Rounds a double to the nearest integer, ties to even.
double RoundHalfEven(double d);

// Date-time: days since 30.12.1899 with the time of day as fraction.
using TDateTime = double;
TDateTime DateTimeFromQt(const QDateTime &dt);   // local time
QDateTime DateTimeToQt(TDateTime t);             // local time
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(int year, int month, int day, int h, int n, int s, int ms = 0);
// Whole days (the date part).
inline double DatePart(TDateTime t) { return t < 0 ? -std::floor(-t) : std::floor(t); }

// Every "now" of the program goes through one clock; tests install a fake one.
class IClock {
public:
    virtual ~IClock() = default;
    virtual QDateTime Now() const = 0;
    virtual quint64 TickMs() const = 0;  // monotonic milliseconds
};
IClock &Clock();
void SetClock(IClock *clock);  // nullptr restores the system clock
TDateTime Now();

struct TCustomOperatorParsing {
    bool Enabled = false;
    bool UseRegExpr = false;
    QString StrBefore;
    QString StrAfter;
    QString RegExpr;
};

struct TCustomOperator {
    QString URL;
    QString QueryString;
    bool UseGet = false;
    TCustomOperatorParsing Balance;
    TCustomOperatorParsing Internet;
    TCustomOperatorParsing Minutes;
    TCustomOperatorParsing Expired;
    TCustomOperatorParsing AnyStr;
};

struct TExSetupPhone {
    bool Individual = false;
    double BalanceLessThen = 0;
    qint32 TurnOffLessThen = 0;
    qint32 PauseBeforeRequest = 0;
    QString PhoneDescription;
    QString Indication;
    quint32 IndicColor = 0;  // 0x00BBGGRR
    QStringList *GroupList = nullptr;  // the settings dialog's group names; never stored
    bool IndividAverage = false;
    bool CalcAverageDays = false;
    qint32 AverageDays = 0;
    bool CalcAverageBegin = false;
    qint32 AverageBegin = 0;
    quint16 BalanceNotChangedMoreThen = 0;
    bool MultDiv = false;
    qint32 mdOperation = 0;
    double mdConstant = 1;
    QString AddUrl;
    quint8 ShowInBallon = 0;
    bool IgnoreAutoRequest = false;
    bool IgnoreZerroIsError = false;
    bool IgnoreForTotalSumm = false;
    bool IgnoreForMinBalanceInTray = false;
};

struct TPhonePointer {
    bool Monitor = false;
    bool TrayShow = false;
    QString Number;
    QString Password;
    QString Alias;
    QString Region;
    TExSetupPhone ExSetup;
    TCustomOperator CustomOperator;
};

struct TIssa {
    qint32 PhoneID = 0;
    QString LicSchet;
    QString Contract;
    QString Alias;
    QString UserName;
    QString PhoneNumber;
    QString PhoneReal;
    QString TarifPlan;
    QString BlockStatus;
    QString AnyString;
    Money Balance;
    Money Balance2;
    Money Balance3;
    Money SpendBalance;
    Money KreditLimit;
    QString UslugiOn;
    QString UslugiOnText;
    double BalanceRUB = 0;
    QString Currenc;
    double Average = 0;
    double RealAverage = 0;
    qint32 TurnOff = 0;
    QString TurnOffStr;
    qint32 CalcTurnOff = 0;
    double Recomend = 0;
    qint32 SMS = 0;
    double SMS_USD = 0;
    double SMS_RUB = 0;
    qint32 Min = 0;
    double MinDelta = 0;
    double MinDeltaQuery = 0;
    double MinAverage = 0;
    double SpendMin = 0;
    qint32 Seconds = 0;
    double MinSonet = 0;
    double MinLocal = 0;
    qint32 JeansExpired = 0;
    QString BeeExpired;
    double BalDelta = 0;
    double BalDeltaQuery = 0;
    qint32 NoChangeDays = 0;
    double ObPlat = 0;
    double Internet = 0;
    double InternetUSD = 0;
    double InternetRUB = 0;
    double USDRate = 0;
    TDateTime LastQueryTime = 0;
    bool Success = false;
    QString ErrorMsg;
    QStringList Pages;
    quint8 Status = 0;
};

// Result status codes.
enum : quint8 { StatusParsed = 0, StatusRunning = 1, StatusFailed = 2, StatusRefused = 3 };

// The program-wide phone arrays: results 0..1310 (0 belongs to no phone) and
// configuration 1..1310 (index 0 unused). Created once, never resized.
struct TPhoneArrays {
    std::array<TIssa, PhoneSlotCount + 1> Issa;
    std::array<TPhonePointer, PhoneSlotCount + 1> PhonePointers;
};
TPhoneArrays &Phones();
inline TIssa &IssaArray(int slot) { return Phones().Issa[size_t(slot)]; }
inline TPhonePointer &PhonePointer(int slot) { return Phones().PhonePointers[size_t(slot)]; }
// Clears both arrays (tests and a fresh load of the phone list).
void ResetPhoneArrays();
