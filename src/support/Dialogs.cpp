/*
 * Runs the file and print dialogs from values held in the objects and writes the user's choice
 * back after acceptance, so a cancelled dialog leaves them as they were. The entry points run
 * inside UtilityGuard, so an exception becomes a fault box and callers get the neutral result
 * instead of a throw. Printing uses Qt's own dialog unless a responder is installed.
 */
#include "support/Dialogs.h"

#include "platform/FileDialogs.h"
#include "support/Faults.h"
#include "support/FileHelpers.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace {
constexpr int kNameBuffer = 260;

// True while a test (or another seam user) answers the platform dialogs.
bool dialogResponderInstalled() {
    // Setting an empty responder hands back the current one, so it must be put back before
    // returning; without that the query itself would remove it.
    FileDialogResponder r = SetFileDialogResponder({});
    const bool installed = static_cast<bool>(r);
    SetFileDialogResponder(std::move(r));
    return installed;
}
}  // namespace

QString TrimNulls(const QString& text) {
    return UtilityGuard<QString>(QStringLiteral("TrimNulls"), QString(), [&] {
        const auto nul = text.indexOf(QChar(0));
        return nul < 0 ? text : text.left(nul);
    });
}

bool cFileDialog::Show(bool fOpen) {
    return UtilityGuard<bool>(QStringLiteral("Show"), false, [&] {
        if (fileName_.size() > kNameBuffer || fileTitle_.size() > kNameBuffer) RaiseFault(errInvalidCall);
        FileDialogCall call;
        call.kind = fOpen ? FileDialogCall::Open : FileDialogCall::Save;
        call.title = dialogTitle_;
        call.initialDir = initialDir_;
        call.fileName = TrimNulls(fileName_);
        call.filter = filter_;
        call.filterIndex = filterIndex_;
        call.parent = parent_;
        // The Open dialog also takes a new name unless the caller asks for an existing file.
        call.mayTypeNewName = !(flags_ & ofnFileMustExist);
        call.confirmOverwrite = (flags_ & ofnOverwritePrompt) != 0;
        call.defaultSuffix = defaultExt_;
        const std::optional<QString> chosen = fOpen ? ShowOpenFileDialog(call) : ShowSaveFileDialog(call);
        if (!chosen || chosen->isEmpty()) return false;
        QString path = TrimNulls(*chosen);
        // A typed name without an extension gets the default one.
        if (!defaultExt_.isEmpty() && !GetNamePart(path).contains(QLatin1Char('.')))
            path += QLatin1Char('.') + defaultExt_;
        // Both fields change only after the last early return. With the default extension txt,
        // /data/run becomes /data/run.txt with the title run.txt, while run.old stays as typed.
        fileName_ = path;
        fileTitle_ = GetNamePart(path);
        return true;
    });
}

bool cPrintDialog::Show() {
    return UtilityGuard<bool>(QStringLiteral("Show"), false, [&] {
        if (dialogResponderInstalled()) return ShowPrintDialog(QStringLiteral("Print"));
        QPrinter printer;
        printer.setCopyCount(copies_ > 0 ? copies_ : 1);
        QPrintDialog dlg(&printer, parent_);
        dlg.setMinMax(min_, max_);
        // A range of 3 to 7 is preset in the dialog; the initial 0 to 0, or one running backwards,
        // is not.
        if (fromPage_ > 0 && toPage_ >= fromPage_) {
            printer.setFromTo(fromPage_, toPage_);
            dlg.setPrintRange(QAbstractPrintDialog::PageRange);
        }
        if (dlg.exec() != QDialog::Accepted) return false;
        // Qt gives 0 for both pages when no range is set, so 0 and 0 after a true result stands
        // for no range.
        fromPage_ = static_cast<int16_t>(printer.fromPage());
        toPage_ = static_cast<int16_t>(printer.toPage());
        copies_ = static_cast<int16_t>(printer.copyCount());
        return true;
    });
}
