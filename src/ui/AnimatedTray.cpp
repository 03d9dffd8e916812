/*
 * Animates the tray icon: each timer tick calls UpdateIcon through GuardEntry and Guarded, passing
 * the current frame's icon to the callback; Resume and Suspend start and stop the timer without
 * resetting the frame.
 */
#include "AnimatedTray.h"
#include "CreateIcon.h"
#include "Errors.h"
#include "Globals.h"

using namespace Qt::StringLiterals;

TAnimatedTray::TAnimatedTray(std::function<void(const QIcon &)> setIcon, QObject *parent)
    : QObject(parent), m_setIcon(std::move(setIcon)) {
    m_timer.setInterval(IntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        GuardEntry([this] { Guarded(u"TAnimatedTray.Execute"_s, [this] { UpdateIcon(); }); });
    });
}

void TAnimatedTray::Resume() {
    if (!m_timer.isActive()) m_timer.start();
}

void TAnimatedTray::Suspend() { m_timer.stop(); }

void TAnimatedTray::UpdateIcon() {
    Guarded(u"TAnimatedTray.UpdateIcon"_s, [this] {
        if (!RunFlags().StopRequest && m_setIcon) m_setIcon(AniTrayIcon(m_frame));
        // Advances even when StopRequest hides the frame, so the animation keeps its pace.
        m_frame = (m_frame + 1) % AniTrayFrames;
    });
}
