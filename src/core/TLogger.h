#pragma once
// The program log: "<executable>.log.txt" beside the executable, or in the work folder when
// the executable's folder is not writable.
#include <QString>
#include <functional>

class TLogger {
public:
    TLogger(const QString &fileName, bool eraseFlag);
    void Log(const QString &text, bool isError);
    QString FileName() const { return m_fileName; }
    bool Enabled = true;

private:
    QString m_fileName;
    bool m_erase;
    bool m_firstWrite = true;
};

// The log file name for an executable: its path with the extension replaced by ".log.txt";
// the work folder instead when the executable's folder cannot be written.
QString LogFileNameFor(const QString &exePath, const QString &workDir);

// The program's logger (created by Init); nullptr before that.
TLogger *Logger();
void CreateLogger(const QString &fileName, bool eraseFlag, bool enabled);
void DestroyLogger();

// Log through the program's logger when it exists.
void Log(const QString &text, bool isError = false);
// A request session's process hands its log lines to the program that started it: with a
// sink set, Log() gives every line to it instead of the logger.
void SetLogSink(std::function<void(const QString &text, bool isError)> sink);
