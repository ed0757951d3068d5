/*
 * Each request goes to one process-wide responder if it is set, and otherwise to a modal Qt
 * dialog. The open and save functions work on a copy of the call and stamp their own kind on it,
 * so the kind a caller filled in has no effect. Both then share one routine that turns the call
 * into dialog settings, while printing builds its own call for the responder.
 */
#include "platform/FileDialogs.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStringList>

namespace {
FileDialogResponder& responder() {
    static FileDialogResponder r;
    return r;
}

std::optional<QString> runQt(const FileDialogCall& call) {
    const bool save = call.kind == FileDialogCall::Save;
    QFileDialog dlg(call.parent, call.title, call.initialDir);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving needs AnyFile because the target may not exist yet; ExistingFile would refuse such a
    // name.
    dlg.setFileMode(save || call.mayTypeNewName ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!call.confirmOverwrite) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!call.defaultSuffix.isEmpty()) dlg.setDefaultSuffix(call.defaultSuffix);
    const QStringList filters = QtFilterFromPairs(call.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // The caller counts filters from 1, so 2 selects filters.at(1); an index out of range
        // leaves the dialog's own choice.
        const int i = call.filterIndex - 1;
        if (i >= 0 && i < filters.size()) dlg.selectNameFilter(filters.at(i));
    }
    if (!call.fileName.isEmpty()) dlg.selectFile(call.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().first();
}
}  // namespace

QString QtFilterFromPairs(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // "Logs|*.txt;*.log" becomes "Logs (*.txt *.log)". A description that already has a
    // parenthesis is kept as it stands and its pattern is not used; a last description without a
    // pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts.at(i);
        const QString pattern = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!desc.contains(QLatin1Char('('))) desc += QStringLiteral(" (") + pattern + QLatin1Char(')');
        out << desc;
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> ShowOpenFileDialog(const FileDialogCall& call) {
    FileDialogCall c = call;
    c.kind = FileDialogCall::Open;
    if (responder()) return responder()(c);
    return runQt(c);
}

std::optional<QString> ShowSaveFileDialog(const FileDialogCall& call) {
    FileDialogCall c = call;
    c.kind = FileDialogCall::Save;
    if (responder()) return responder()(c);
    return runQt(c);
}

bool ShowPrintDialog(const QString& title) {
    if (responder()) {
        FileDialogCall c;
        c.kind = FileDialogCall::Print;
        c.title = title;
        // Any text, even an empty one, confirms; only nullopt declines.
        return responder()(c).has_value();
    }
    QPrinter printer;
    QPrintDialog dlg(&printer);
    dlg.setWindowTitle(title);
    return dlg.exec() == QDialog::Accepted;
}

FileDialogResponder SetFileDialogResponder(FileDialogResponder r) {
    FileDialogResponder old = std::move(responder());
    responder() = std::move(r);
    return old;
}
