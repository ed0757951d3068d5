#pragma once
// Test aid: while alive, records every message box, input box and file dialog and answers them
// from queues (message boxes otherwise take their default button, input boxes and file dialogs
// are cancelled). Kept in the platform folder so the tests of every folder share one.
#include "platform/FileDialogs.h"
#include "platform/MsgBox.h"

#include <QList>
#include <QString>
#include <optional>

class ScriptedDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    QList<MsgBoxCall> boxes;
    QList<InputBoxCall> inputs;
    QList<FileDialogCall> fileDialogs;

    QList<int> boxAnswers;                         // taken in order
    QList<std::optional<QString>> inputAnswers;    // nullopt = Cancel
    QList<std::optional<QString>> fileAnswers;     // nullopt = Cancel

    QStringList boxTexts() const;

private:
    MsgBoxResponder oldMsg_;
    InputBoxResponder oldInput_;
    FileDialogResponder oldFile_;
};
