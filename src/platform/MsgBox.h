#pragma once
// Message box and input box, the program's only modal questions. A test installs a responder
// that records each box and answers it, so no test ever blocks on a modal window.
#include <QString>
#include <functional>
#include <optional>

// Style bits as the program composes them: buttons | icon | default button.
enum MsgStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512,
};
enum MsgResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct MsgBoxCall {
    QString text;
    QString title;
    int buttons = vbOKOnly;       // style & 7
    int icon = 0;                 // style & 0x70
    int defaultButton = 0;        // 0, 1 or 2 (index of the default button)
    int defaultResult() const;    // the answer Enter would give
};

// Shows the box (or asks the responder) and returns the button pressed. An empty title gives
// the application's title.
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString());

struct InputBoxCall {
    QString prompt;
    QString title;
    QString defaultText;
};

// Returns the typed text, or an empty text when the user cancels.
QString InputBox(const QString& prompt, const QString& title = QString(), const QString& defaultText = QString());

using MsgBoxResponder = std::function<int(const MsgBoxCall&)>;
using InputBoxResponder = std::function<std::optional<QString>(const InputBoxCall&)>;  // nullopt = Cancel

// Install (or with an empty function remove) the responders; returns the previous one.
MsgBoxResponder SetMsgBoxResponder(MsgBoxResponder responder);
InputBoxResponder SetInputBoxResponder(InputBoxResponder responder);
