#pragma once
// What a transfer of the editors says when its link has dropped: after a failed item, the
// instrument has answered no probe for the drop bound (or no probe could go out). A reply that
// was only late is waited for first (the link probes until it comes), so a transfer asks this
// after its failure and goes on as its rules say when the answer is no.
#include <QString>

// True when the link has dropped (it may take the drop bound to find out).
bool TransferLinkDropped();

// The line a failure's message then ends with ("\r\nThe link to the instrument dropped."), and
// the same line followed by what was left undone (a sentence, or empty).
QString LinkDroppedLine(const QString& notDone = QString());
