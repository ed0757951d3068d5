/*
 * The constructor swaps in responders that log a call before answering it, and the destructor puts
 * the previous ones back. They capture this object, so nested instances must be destroyed in
 * reverse order.
 */
#include "platform/ScriptedDialogs.h"

ScriptedDialogs::ScriptedDialogs() {
    oldMsg_ = SetMsgBoxResponder([this](const MsgBoxCall& c) {
        boxes.append(c);
        return boxAnswers.isEmpty() ? c.defaultResult() : boxAnswers.takeFirst();
    });
    oldInput_ = SetInputBoxResponder([this](const InputBoxCall& c) -> std::optional<QString> {
        inputs.append(c);
        return inputAnswers.isEmpty() ? std::nullopt : inputAnswers.takeFirst();
    });
    // Print requests arrive here too: without a queued answer they are declined.
    oldFile_ = SetFileDialogResponder([this](const FileDialogCall& c) -> std::optional<QString> {
        fileDialogs.append(c);
        return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.takeFirst();
    });
}

ScriptedDialogs::~ScriptedDialogs() {
    SetMsgBoxResponder(std::move(oldMsg_));
    SetInputBoxResponder(std::move(oldInput_));
    SetFileDialogResponder(std::move(oldFile_));
}

QStringList ScriptedDialogs::boxTexts() const {
    QStringList out;
    for (const MsgBoxCall& c : boxes) out << c.text;
    return out;
}
