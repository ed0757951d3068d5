#pragma once
// A parameter file is never rewritten where it lies: the new content is built in a scratch file
// in the same folder and takes the file's place in one rename once it is complete, so that a
// failure (or the program being stopped) part-way leaves the file as it was.
#include <QString>

// A new, empty file with a unique name in the target's folder, readable and writable by its
// owner only while it is filled; raises fault 75 when none can be made there.
QString ScratchFileBeside(const QString& target);
// Renames the finished scratch file over the target. The result has the permission bits the
// target had (read-only included: refusing a read-only target is the caller's decision), or,
// where there was no target, the mode any program gives a new file (0666 less the umask). Raises
// fault 75 when that is not possible, and the target is then unchanged.
void ReplaceWithScratch(const QString& scratch, const QString& target);
