/*
 * Puts the link's answering state after an editor's caption and renews it whenever a change is
 * reported, but adds nothing until the link has been seen on line.
 */
#include "editors/setup/AnsweringNote.h"

#include "editors/grid/EditorDialog.h"
#include "link/Comm.h"
#include "link/LinkAnswering.h"

#include <memory>

namespace {
QString noteOf(LinkAnswering now, bool sawOnLine) {
    if (now == LinkAnswering::Answering || !sawOnLine) return QString();
    return QStringLiteral(" - [") + Comm_AnsweringWords(now) + QStringLiteral("]");
}
}  // namespace

void FollowLinkAnswering(EditorDialog& window) {
    // The callback outlives this call, so it shares ownership of the flag.
    auto sawOnLine = std::make_shared<bool>(Comm_IsOnline());
    window.setCaptionNote(noteOf(Comm_Answering(), *sawOnLine));
    EditorDialog* w = &window;
    Comm_WatchAnswering(w, [w, sawOnLine](LinkAnswering now) {
        if (now == LinkAnswering::Answering) *sawOnLine = true;
        w->setCaptionNote(noteOf(now, *sawOnLine));
    });
}
