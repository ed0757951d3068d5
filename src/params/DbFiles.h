#pragma once
// A parameter file is never rewritten where it lies: the new content is built in a scratch file
// in the same folder and takes the file's place in one rename once it is complete, so that a
// failure (or the program being stopped) part-way leaves the file as it was.
//
// A save writes the file the user named: where that name is a symbolic link, the file it leads
// to, so the link stays a link. A scratch file is named after that file ("NAME.saving.XXXXXX")
// and is held under an advisory lock while it is filled; one left behind by a program that was
// stopped holds no lock, and the next save or open of the file removes it.
#include <QString>

// The file a save of target writes: target itself, or, when target is a symbolic link, the file
// at the end of its links (which need not exist yet). Raises fault 75 for a loop of links.
QString SaveTargetOf(const QString& target);
// A new, empty file with a unique name beside SaveTargetOf(target), readable and writable by its
// owner only while it is filled, and locked until it replaces the target or is discarded; raises
// fault 75 when none can be made or locked there, naming that folder (the one a link leads into),
// the link, and the system's reason.
QString ScratchFileBeside(const QString& target);
// Renames the finished scratch file over SaveTargetOf(target) and lets its lock go. The result
// has the permission bits the file had (read-only included: refusing a read-only target is the
// caller's decision), or, where there was no file, the mode any program gives a new file (0666
// less the umask). Raises fault 75 when that is not possible, with the system's reason, and the
// file is then unchanged.
void ReplaceWithScratch(const QString& scratch, const QString& target);
// Removes a scratch file that will not be used, and lets its lock go.
void DiscardScratch(const QString& scratch);
// Removes what stopped saves of target left behind: the scratch files named after it beside it
// (and beside the file a link of that name leads to), with their journals, that no one holds
// locked. Only files of exactly that name pattern are looked at; nothing is reported.
void RemoveScratchLeftovers(const QString& target);
