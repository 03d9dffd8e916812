// The channel between the program and its request sessions: a result record crosses it with
// every field exact, frames cut anywhere are put back together, and bytes that are not a
// frame of this program are refused.
#include "PhoneRecords.h"
#include "RequestSessions.h"
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Every field gets a distinct non-default value: money at a large negative, at 1 and at -1, a line
// break, quotes, Cyrillic and an ellipsis, and fractions such as 1/3 that binary cannot hold
// exactly. A field that is dropped, cut or rounded on the way therefore shows up.
TIssa FullRecord() {
    TIssa r;
    r.PhoneID = 1310;
    r.LicSchet = u"Л/с 42"_s;
    r.Contract = u"Договор"_s;
    r.Alias = u"Мама"_s;
    r.UserName = u"Иванов"_s;
    r.PhoneNumber = u"9160000001"_s;
    r.PhoneReal = u"+7 916 000-00-01"_s;
    r.TarifPlan = u"Лёгкий"_s;
    r.BlockStatus = u"Активен"_s;
    r.AnyString = u"строка\r\nвторая"_s;
    // A raw value beyond 32 bits checks that the full signed 64-bit money survives.
    r.Balance = Money::FromRaw(-1234567890123LL);
    r.Balance2 = Money::FromRaw(1);
    r.Balance3 = Money::FromRaw(-1);
    r.SpendBalance = Money::FromRaw(99999);
    r.KreditLimit = Money::FromRaw(500000);
    r.UslugiOn = u"(30/7) [2/4]"_s;
    r.UslugiOnText = u"<Services format=\"MTS\">"_s;
    r.BalanceRUB = 0.1;
    r.Currenc = u"руб"_s;
    // Compared with exact equality below, so the double must cross bit for bit.
    r.Average = 1.0 / 3;
    r.RealAverage = 2.5;
    r.TurnOff = 7;
    r.TurnOffStr = u"7 дней"_s;
    r.CalcTurnOff = 8;
    r.Recomend = 100.01;
    r.SMS = 11;
    r.SMS_USD = 0.2;
    r.SMS_RUB = 0.3;
    r.Min = 12;
    r.MinDelta = 0.4;
    r.MinDeltaQuery = 0.5;
    r.MinAverage = 0.6;
    r.SpendMin = 0.7;
    r.Seconds = 13;
    r.MinSonet = 0.8;
    r.MinLocal = 0.9;
    r.JeansExpired = 14;
    r.BeeExpired = u"01.01.2027"_s;
    r.BalDelta = -1.5;
    r.BalDeltaQuery = -2.5;
    r.NoChangeDays = 15;
    r.ObPlat = 3.5;
    r.Internet = 1024.25;
    r.InternetUSD = 4.5;
    r.InternetRUB = 5.5;
    r.USDRate = 92.75;
    r.LastQueryTime = 46369.5123456789;
    r.Success = true;
    r.ErrorMsg = u"нет"_s;
    r.Pages = {u"<html>1</html>"_s, u"<html>2</html>"_s};
    r.Status = StatusRefused;
    return r;
}
}  // namespace

TEST(RequestSessionChannel, ARecordCrossesWithEveryFieldAndFramesCutAnywhereComeWhole) {
    const TIssa in = FullRecord();
    TSessionFrame result;
    result.Kind = TSessionFrameKind::Result;
    result.Slot = 1310;
    result.Record = in;
    result.Services = {{u"9160000001"_s, u"<S>…</S>"_s, 46369.25}};
    TSessionFrame log;
    log.Kind = TSessionFrameKind::Log;
    log.Text = u"=== Запрос по логину"_s;
    log.IsError = true;
    // Two frames in one stream, the log first, so the test also checks that frames come out in
    // order.
    const QByteArray bytes = EncodeSessionFrame(log) + EncodeSessionFrame(result);
    // The bytes arrive in pieces of every size.
    for (int piece : {1, 3, 7, 64, int(bytes.size())}) {
        SCOPED_TRACE(piece);
        QByteArray buffer;
        QList<TSessionFrame> frames;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            buffer += bytes.mid(at, piece);
            // A piece that ends mid-frame must not count as an error; the unread tail waits in the
            // buffer for the next piece.
            ASSERT_TRUE(TakeSessionFrames(buffer, frames));
        }
        // An empty buffer shows that every decoded frame's bytes were removed from it.
        EXPECT_TRUE(buffer.isEmpty());
        ASSERT_EQ(frames.size(), 2);
        EXPECT_EQ(frames[0].Text, log.Text);
        EXPECT_TRUE(frames[0].IsError);
        const TIssa &out = frames[1].Record;
        EXPECT_EQ(frames[1].Slot, 1310);
        ASSERT_EQ(frames[1].Services.size(), 1);
        EXPECT_EQ(frames[1].Services[0].ListText, u"<S>…</S>"_s);
        EXPECT_EQ(frames[1].Services[0].When, 46369.25);
        // Every field, and the whole record byte for byte.
        EXPECT_EQ(IssaToBytes(out), IssaToBytes(in));
        EXPECT_EQ(out.Balance.v, -1234567890123LL);
        EXPECT_EQ(out.Average, 1.0 / 3);
        EXPECT_EQ(out.LastQueryTime, in.LastQueryTime);
        EXPECT_EQ(out.AnyString, in.AnyString);
        EXPECT_EQ(out.Pages, in.Pages);
        EXPECT_EQ(out.Status, StatusRefused);
        EXPECT_TRUE(out.Success);
        EXPECT_EQ(out.USDRate, 92.75);
    }
}

TEST(RequestSessionChannel, BytesThatAreNoFrameAreRefused) {
    // Wraps a body in a 4-byte big-endian length, so each bad case is well framed and only its
    // body is wrong.
    const auto frameOf = [](const QByteArray &body) {
        QByteArray out(4, '\0');
        qToBigEndian(quint32(body.size()), out.data());
        return out + body;
    };
    TSessionFrame ready;
    ready.Kind = TSessionFrameKind::Ready;
    // A valid Ready frame goes before each bad case, to show that frames decoded before the
    // failure still reach the list.
    const QByteArray good = EncodeSessionFrame(ready);
    const struct {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {
        {"a library's message on the channel", QByteArray("Warning: something\n")},
        {"an unknown kind", frameOf(QByteArray(1, char(77)))},
        {"a result cut short", frameOf(QByteArray(1, char(TSessionFrameKind::Result)) + QByteArray(3, '\0'))},
        {"a record of another program", [&] {
             TSessionFrame r;
             r.Kind = TSessionFrameKind::Result;
             r.Slot = 1;
             QByteArray bytes = EncodeSessionFrame(r);
             bytes[13] = 'X';  // the record's mark
             return bytes;
         }()},
        {"a frame of no bytes", QByteArray(4, '\0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray buffer = good + c.Bytes;
        QList<TSessionFrame> frames;
        // A single bad frame makes the whole call return false.
        EXPECT_FALSE(TakeSessionFrames(buffer, frames));
        ASSERT_EQ(frames.size(), 1);  // what came before is kept
        EXPECT_EQ(frames[0].Kind, TSessionFrameKind::Ready);
    }
}
