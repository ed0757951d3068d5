#pragma once
// Inside the link only: what the link is given to work with, the transport CommType selects, and
// what the connect needs of the link's keeping of replies to their commands (link/LinkLedger.h):
// the line, the replies owed, and the exchange numbers it uses when it interrupts an exchange.
#include "link/Link.h"

#include <QString>

#include <cstdint>

// What the link is lent, and the clock it goes by, of the link lent (link/Link.h).
LinkInstallation& Installed();
LinkClock& Clock();

// At most this many bytes are taken in one go, so a flood of noise cannot hold a wait.
inline constexpr qsizetype kTakeAtOnce = 4096;
// The gap between the link's probes while the instrument owes answers: half a reply time-out.
int ProbeGapMs();

// The text of one of the link's own operations ("" for a Command), and the operation a command
// text is: the one place that tells them apart.
QString OpText(LinkOp op);
LinkOp OpOf(const QString& command);
// Sends one of the link's own operations as Comm_SendCommand sends its text.
QString SendOperation(LinkOp op);

// The transport put in place of CommType's with Comm_UseTransport, or nullptr.
LinkTransport* InstalledTransport();

// The line the link talks on now: the transport and its port or address. A reply owed on one
// line cannot come on another.
QString CurrentLine();
// The link forgets the replies it owed: another line, or an instrument it has given up on,
// carries none of them. (A new TCP connection to the same address may: the instrument behind it
// answers what it was sent before.)
void ForgetOwedReplies();
// The link talks on the current line: what it owed on another one (replies, a batch and its
// "XSTOP") is forgotten. Before every exchange, and when a connect has opened its line.
void NoteLine();
// The link has dropped: the instrument has owed answers for the drop bound (see LinkLedger).
bool LinkDropped();

// Exchange numbers: every Comm_SendCommand that sends takes the next one. A connect that starts
// while an exchange waits notes that exchange's number; when it sends the interrupted command
// once more it says so with NoteResend, and the waiting exchange then takes that answer as its
// own. Any other exchange run during a wait leaves a reply that is not the waiting command's.
uint64_t ExchangeInProgress();   // number of the exchange whose reply is awaited, 0 between
// The exchange just ended sent `command`, the command of exchange `interrupted`, once more.
void NoteResend(uint64_t interrupted, const QString& command);
