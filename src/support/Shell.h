#pragma once
// Handing documents, folders, mail and web addresses to the desktop and starting programs.
// Programs are found on PATH (or by their path) and started with an argument list, never through
// a shell. Each launch returns -1 when the request was accepted, else a small error code:
// 2 file not found, 3 path not found, 5 access denied, 31 nothing to open it with.
#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

class cShellExecute {
public:
    // True while the program started by the last LaunchProgram runs (false after any other launch).
    bool StillExecuting();
    int32_t Explore(QWidget* lnghWnd, const QString& strFolder, int32_t eShowStyle = 1);
    int32_t LaunchDocument(QWidget* lnghWnd, const QString& strDocument, const QString& strStartIn = QString(),
                           int32_t eShowStyle = 10);
    int32_t LaunchEmail(QWidget* lnghWnd, const QString& strAddress, int32_t eShowStyle = 1);
    int32_t LaunchFolder(QWidget* lnghWnd, const QString& strFolder, int32_t eShowStyle = 1);
    // strParameters is split into arguments like a command line (quotes group), but no shell
    // ever sees it: "x; rm y" gives the three arguments "x;", "rm" and "y".
    int32_t LaunchProgram(QWidget* lnghWnd, const QString& strProgram, const QString& strParameters = QString(),
                          const QString& strStartIn = QString(), int32_t eShowStyle = 10);
    int32_t LaunchProgram(QWidget* lnghWnd, const QString& strProgram, const QStringList& arguments,
                          const QString& strStartIn, int32_t eShowStyle);
    int32_t LaunchURL(QWidget* lnghWnd, const QString& strURL, int32_t eShowStyle = 1);
    // Prints with the system's "lp" command; 31 when there is none.
    int32_t PrintDocument(QWidget* lnghWnd, const QString& strDocument);

    qint64 ProcessId() const { return pid_; }

private:
    void clearKept() { resultCode_ = 0; pid_ = 0; }
    int32_t resultCode_ = 0;
    qint64 pid_ = 0;
};

// %NAME% replaced by the environment variable's value (unknown names stay as written).
QString ExpandEnvironmentStrings(const QString& text);
