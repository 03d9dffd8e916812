#pragma once
// The tray animation during requests: a timer on the user-interface thread steps through the
// ten frames "AniTray_0" … "AniTray_9", one every 100 ms, and hands each frame to the
// tray icon. Nothing is shown while StopRequest is set.
#include <QIcon>
#include <QObject>
#include <QTimer>
#include <functional>

class TAnimatedTray : public QObject {
    Q_OBJECT
public:
    static constexpr int IntervalMs = 100;
    // setIcon puts a frame into the tray (ChangeTrayIcon).
    explicit TAnimatedTray(std::function<void(const QIcon &)> setIcon, QObject *parent = nullptr);
    // Starts (or keeps) the animation; the frame count goes on where it stopped.
    void Resume();
    // Stops it; the caller puts the number picture back (ChangeTrayPhoneInfo).
    void Suspend();
    bool Running() const { return m_timer.isActive(); }
    // The next frame to show (0 … 9).
    int Frame() const { return m_frame; }
    // One tick: shows frame k unless StopRequest is set, then k := k + 1 (9 wraps to 0).
    // Raises "TAnimatedTray.UpdateIcon -- > …".
    void UpdateIcon();

private:
    std::function<void(const QIcon &)> m_setIcon;
    QTimer m_timer;
    int m_frame = 0;
};
