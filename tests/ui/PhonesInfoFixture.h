/*
 * Fills the global phone arrays reached through PhonePointer and IssaArray. Each fill calls
 * ResetPhoneArrays first, so it starts from cleared arrays. Monitored marks a slot as watched and
 * gives its pointer and its record the same login and alias. Succeeded then stamps a parsed,
 * successful query on the record. Callers overwrite fields after that call to get the other row
 * states. FillDozen builds twelve hand-made rows that the window and model tests check value by
 * value. FillAllSlots fills every slot up to PhoneSlotCount with figures derived from the slot
 * number.
 */
#pragma once
// Phone records for the phones window's tests, screenshot and benchmark: a dozen phones in
// every state a row can show, and a way to fill all 1310 slots.
#include "MyTypes.h"
#include "PhoneRecords.h"

namespace phones_fixture {
using namespace Qt::StringLiterals;

// Writes the login and alias to both the pointer and the record, and sets PhoneID to the slot, so
// both arrays agree for the slot. Returns the record so the caller can keep filling it.
inline TIssa &Monitored(int slot, const QString &login, const QString &alias) {
    TPhonePointer &p = PhonePointer(slot);
    p.Monitor = true;
    p.Number = login;
    p.Alias = alias;
    TIssa &r = IssaArray(slot);
    r.PhoneID = slot;
    r.PhoneNumber = login;
    r.Alias = alias;
    return r;
}

// Sets Status to StatusParsed and Success to true. A phone that should read as failed, refused or
// running must have those fields overwritten after this call, which is why FillDozen calls it
// first and then changes the state.
inline void Succeeded(TIssa &r, double balance, TDateTime when) {
    r.Balance = Money::FromDouble(balance);
    r.LastQueryTime = when;
    r.Success = true;
    r.Status = StatusParsed;
}

// Twelve phones in slots 1..12: never requested, running, success, failed, refused,
// low balance, turn-off near, a described phone, large and negative balances, a turn-off
// text, and a failed phone whose old balance is low.
inline void FillDozen() {
    ResetPhoneArrays();
    // One fixed moment keeps query times reproducible; "day - n" gives phones older query times
    // than the rest.
    const TDateTime day = EncodeDateTime(2016, 12, 5, 9, 30, 0);

    Monitored(1, u"9161234567"_s, u"Новый"_s);  // never requested

    // Succeeded runs before Status becomes StatusRunning, so this phone shows a previous balance
    // while its request is in progress.
    TIssa &running = Monitored(2, u"79031112233"_s, u"Дача"_s);
    Succeeded(running, 154.3, day - 1);
    running.UserName = u"Иванов Иван"_s;
    running.RealAverage = 3.21;
    running.CalcTurnOff = 48;
    running.Status = StatusRunning;

    TIssa &ok = Monitored(3, u"+79265550101"_s, u"Работа"_s);
    Succeeded(ok, 512.75, day);
    ok.UserName = u"Петрова Анна"_s;
    ok.RealAverage = 7.5;
    ok.TurnOff = 30;
    ok.CalcTurnOff = 68;
    ok.Recomend = 120;

    TIssa &failed = Monitored(4, u"9057778899"_s, u"Модем"_s);
    Succeeded(failed, 88.1, day - 2);
    // The phone keeps its old balance of 88.1 but reads as failed, with the error text the hint
    // and error-menu tests expect.
    failed.Success = false;
    failed.Status = StatusFailed;
    failed.ErrorMsg = u"Время ожидания ответа сервера истекло"_s;
    failed.RealAverage = 1.1;

    TIssa &refused = Monitored(5, u"9684440011"_s, u"Бабушка"_s);
    Succeeded(refused, 43, day - 3);
    refused.Success = false;
    refused.Status = StatusRefused;
    refused.ErrorMsg = u"Неверный пароль"_s;

    TIssa &low = Monitored(6, u"9037654321"_s, u"Сын"_s);
    Succeeded(low, 1.2, day);
    low.UserName = u"Сидоров Пётр"_s;
    low.RealAverage = 4.8;
    low.CalcTurnOff = 1;
    low.Recomend = 150;

    TIssa &turnOff = Monitored(7, u"9261002030"_s, u"Жена"_s);
    Succeeded(turnOff, 35.6, day);
    turnOff.UserName = u"Сидорова Мария"_s;
    turnOff.TurnOff = 2;
    turnOff.CalcTurnOff = 9;
    turnOff.RealAverage = 3.9;

    TIssa &described = Monitored(8, u"9165550000"_s, u"Офис"_s);
    // The description lives in the pointer's ExSetup, not in the record. The hint test expects it
    // back with a line break where the #13#10 marks stand.
    PhonePointer(8).ExSetup.PhoneDescription = u"Офисный телефон#13#10Оплачивает бухгалтерия"_s;
    Succeeded(described, 2048.5, day);
    described.RealAverage = 12.25;
    described.CalcTurnOff = 167;

    TIssa &rich = Monitored(9, u"9099990909"_s, u"Директор"_s);
    Succeeded(rich, 12345.67, day);
    rich.UserName = u"ООО \"Ромашка\""_s;
    rich.RealAverage = 55.75;
    rich.CalcTurnOff = 221;

    TIssa &negative = Monitored(10, u"9263332211"_s, u"Гараж"_s);
    Succeeded(negative, -17.4, day);
    negative.RealAverage = 0.5;

    TIssa &text = Monitored(11, u"375291234567"_s, u"Минск"_s);
    Succeeded(text, 20, day);
    text.TurnOffStr = u"31.12.2016"_s;
    text.RealAverage = 0.75;

    TIssa &failedLow = Monitored(12, u"9031230000"_s, u"Планшет"_s);
    // A failed phone whose kept balance of 0.8 is low; the model tests count it among the marked
    // rows and colour it light red.
    Succeeded(failedLow, 0.8, day - 4);
    failedLow.Success = false;
    failedLow.Status = StatusFailed;
    failedLow.ErrorMsg = u"Сайт оператора не отвечает"_s;
}

// Every slot monitored with figures (the benchmark's full table).
inline void FillAllSlots() {
    ResetPhoneArrays();
    const TDateTime day = EncodeDateTime(2016, 12, 5, 9, 30, 0);
    // Slots run from 1 to PhoneSlotCount inclusive.
    for (int slot = 1; slot <= PhoneSlotCount; ++slot) {
        // The login is "9" followed by 100000000 + slot. For example, slot 5 gives "9100000005",
        // so every slot gets a distinct ten-character number.
        TIssa &r = Monitored(slot, QStringLiteral("9%1").arg(100000000 + slot), QStringLiteral("Телефон %1").arg(slot));
        // For slot 5 the balance is 10 + 185 / 7.0 ≈ 36.43, since 5 * 37 % 5000 = 185. Each later
        // slot is queried slightly earlier, by slot / 100.0.
        Succeeded(r, 10.0 + (slot * 37 % 5000) / 7.0, day - slot / 100.0);
        r.UserName = QStringLiteral("Абонент %1").arg(slot);
        r.RealAverage = (slot % 13) / 3.0;
        r.CalcTurnOff = slot % 90;
        r.TurnOff = slot % 7 == 0 ? 1 : 0;
        r.Recomend = slot % 3 == 0 ? 100 : 0;
        // Every fourth slot shows the failed status, while Success stays true from Succeeded.
        r.Status = quint8(slot % 4 == 0 ? StatusFailed : StatusParsed);
    }
}

}  // namespace phones_fixture
