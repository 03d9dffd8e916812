/*
 * Runs plugin JavaScript on a thread of its own while the calling thread keeps serving events.
 * TScriptHost creates a TScriptWorker on that thread, and the worker owns the QJSEngine and the
 * TScriptBridge exposed as __vlHost. Evaluate queues a run to the worker and spins the caller's
 * event loop until the run's shared TRunState says Done. Meanwhile each __vlHost.call blocks the
 * script thread and runs THostCallFn on Ui's thread, the host object's own thread, which that spin
 * serves.
 */
#include "ScriptHost.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QJSEngine>
#include <QPointer>
#include <QTimer>
#include <atomic>

// The object the script sees as "__vlHost": one function that hands the call to the
// program's thread and waits for its answer.
class TScriptBridge : public QObject {
    Q_OBJECT
public:
    QJSEngine *Engine = nullptr;
    THostCallFn Calls;
    QPointer<QObject> Ui;  // an object of the program's thread

    Q_INVOKABLE QJSValue call(const QString &name, const QJSValue &args) {
        const QVariantList list = args.isArray() ? args.toVariant().toList() : QVariantList();
        QVariant result;
        QString error;
        bool delivered = false;
        if (Ui) {
            // BlockingQueuedConnection keeps the script thread waiting until the lambda has run on
            // Ui's thread, which is why result, error and list can be captured by reference.
            delivered = QMetaObject::invokeMethod(
                Ui.data(),
                [&] {
                    try {
                        result = Calls(name, list, error);
                    } catch (...) {
                        error = QStringLiteral("Внутренняя ошибка вызова ") + name;
                    }
                },
                Qt::BlockingQueuedConnection);
        }
        // Once the host object is destroyed, Ui is null and nothing is delivered; the script then
        // gets an Error rather than a silent undefined.
        if (!delivered) error = QStringLiteral("Программа закрывается");
        if (!error.isEmpty()) {
            Engine->throwError(error);
            return QJSValue();
        }
        // An invalid QVariant, which HostCall returns for calls with no value, becomes undefined;
        // a null QVariant becomes null.
        if (!result.isValid()) return QJSValue(QJSValue::UndefinedValue);
        if (result.isNull()) return QJSValue(QJSValue::NullValue);
        return Engine->toScriptValue(result);
    }
};

class TScriptWorker : public QObject {
    Q_OBJECT
public:
    QJSEngine *Engine = nullptr;
    TScriptBridge *Bridge = nullptr;
};

namespace {
// Shared between the queued run and Evaluate's wait, and the shared_ptr keeps it alive for
// whichever side finishes last. Done is atomic because it is written on the script thread and read
// on the caller's thread.
struct TRunState {
    std::atomic<bool> Done{false};
    TScriptError Result;
};
}  // namespace

TScriptHost::TScriptHost(THostCallFn calls, QObject *parent) : QObject(parent) {
    m_thread.setObjectName(QStringLiteral("vl-plugin-script"));
    m_thread.start();
    m_worker = new TScriptWorker;
    m_worker->moveToThread(&m_thread);
    QObject *ui = this;
    TScriptWorker *w = m_worker;
    // Blocking, so Engine and Bridge exist before the constructor returns and Evaluate can use
    // them. The engine is created on the worker's thread, where it then runs.
    QMetaObject::invokeMethod(
        m_worker,
        [w, ui, calls = std::move(calls)] {
            w->Engine = new QJSEngine(w);
            w->Engine->installExtensions(QJSEngine::ConsoleExtension);
            w->Bridge = new TScriptBridge;
            w->Bridge->setParent(w);
            w->Bridge->Engine = w->Engine;
            w->Bridge->Calls = calls;
            w->Bridge->Ui = ui;
            QJSEngine::setObjectOwnership(w->Bridge, QJSEngine::CppOwnership);
            w->Engine->globalObject().setProperty(QStringLiteral("__vlHost"), w->Engine->newQObject(w->Bridge));
        },
        Qt::BlockingQueuedConnection);
}

TScriptHost::~TScriptHost() {
    if (m_worker) {
        TScriptWorker *w = m_worker;
        // setInterrupted may be called from this thread. It ends a script still running, so the
        // worker's thread becomes free to run the blocking delete below.
        if (w->Engine) w->Engine->setInterrupted(true);
        // Everything of the worker is deleted on its own thread.
        QMetaObject::invokeMethod(w, [w] { delete w; }, Qt::BlockingQueuedConnection);
        m_worker = nullptr;
    }
    m_thread.quit();
    m_thread.wait();
}

TScriptError TScriptHost::Evaluate(const QString &code, const QString &fileName, const std::function<bool()> &stop) {
    auto state = std::make_shared<TRunState>();
    TScriptWorker *w = m_worker;
    // Queued rather than blocking, because this thread must stay free to serve the script's host
    // calls, which come back to it.
    QMetaObject::invokeMethod(
        w,
        [w, state, code, fileName] {
            TScriptError &e = state->Result;
            QStringList trace;
            const QJSValue v = w->Engine->evaluate(code, fileName, 1, &trace);
            if (v.isError() || !trace.isEmpty()) {
                e.Failed = true;
                if (v.isError()) {
                    e.Message = v.property(QStringLiteral("message")).toString();
                    e.Name = v.property(QStringLiteral("name")).toString();
                    e.Line = v.property(QStringLiteral("lineNumber")).toInt();
                } else {
                    e.Message = v.toString();
                    e.Name = QStringLiteral("Error");
                }
                // "function:line:column:file"; the column is known for syntax errors.
                if (!trace.isEmpty()) {
                    const QStringList parts = trace.first().split(u':');
                    if (parts.size() >= 3) {
                        const int line = parts[1].toInt();
                        const int column = parts[2].toInt();
                        if (line > 0) e.Line = line;
                        if (column > 0) e.Char = column;
                    }
                }
            }
            state->Done = true;
        },
        Qt::QueuedConnection);

    // The program's events are served until the script has ended, also while the
    // application is quitting (event loops then return at once, this wait does not).
    bool interrupted = false;
    // The 10 ms timer wakes WaitForMoreEvents, so Done and stop() are checked again even when no
    // other event arrives.
    QTimer wake;
    wake.start(10);
    while (!state->Done) {
        if (!interrupted && stop && stop()) {
            interrupted = true;
            w->Engine->setInterrupted(true);
        }
        QCoreApplication::sendPostedEvents();  // see TJSPlugin's waits: also from inside a queued call
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    wake.stop();
    TScriptError result = state->Result;
    if (interrupted) {
        // The engine refuses every script until it is let go again.
        w->Engine->setInterrupted(false);
        // Interrupted is reported only for a run that also failed; a script that finished on its
        // own just before the stop keeps its result.
        if (result.Failed) result.Interrupted = true;
    }
    return result;
}

#include "ScriptHost.moc"
