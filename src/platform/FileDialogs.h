#pragma once
// Common file dialogs and the print dialog, with the same test seam as the message box.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

struct FileDialogCall {
    enum Kind { Open, Save, Print };
    Kind kind = Open;
    QString title;
    QString initialDir;
    QString fileName;   // proposed file name
    QString filter;     // pairs "Description|pattern|Description|pattern" as the program writes them
    int filterIndex = 1;
    // How the real dialog behaves; a responder sees them too.
    QWidget* parent = nullptr;
    bool mayTypeNewName = false;  // Open only: a name that does not exist yet is accepted
    bool confirmOverwrite = true; // Save only: ask before an existing file is chosen
    QString defaultSuffix;        // added by the dialog to a typed name without an extension
};

// The chosen path, or nullopt when the user cancels.
std::optional<QString> ShowOpenFileDialog(const FileDialogCall& call);
std::optional<QString> ShowSaveFileDialog(const FileDialogCall& call);
// True when the user confirms printing.
bool ShowPrintDialog(const QString& title);

// "Text (*.txt)|*.txt|All (*.*)|*.*" in the form Qt's dialogs take ("Text (*.txt);;All (*.*)").
QString QtFilterFromPairs(const QString& filter);

using FileDialogResponder = std::function<std::optional<QString>(const FileDialogCall&)>;
FileDialogResponder SetFileDialogResponder(FileDialogResponder responder);
