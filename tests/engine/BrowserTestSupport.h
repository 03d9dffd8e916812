#pragma once
// Waiting for browser events in tests: a local event loop that ends on the awaited signal,
// with a generous limit that only a broken engine reaches.
#include "TWebBrowser.h"
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Runs `start` and waits until the browser reports a completed (or failed) document.
// Returns the address reported, or an empty string when nothing came within limitMs.
inline QString LoadAndWait(TWebBrowser &browser, const std::function<void()> &start, int limitMs = 30000,
                           bool *failed = nullptr) {
    QEventLoop loop;
    QString address;
    bool fail = false;
    auto c1 = QObject::connect(&browser, &TWebBrowser::DocumentComplete, &loop, [&](const QString &a) {
        address = a;
        loop.quit();
    });
    auto c2 = QObject::connect(&browser, &TWebBrowser::NavigationFailed, &loop, [&](const QString &a) {
        address = a;
        fail = true;
        loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    start();
    loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    if (failed) *failed = fail;
    return address;
}

// Pumps events until `done` is true or limitMs passes; returns `done()`.
inline bool PumpUntil(const std::function<bool()> &done, int limitMs = 30000) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}
