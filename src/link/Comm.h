#pragma once
// The instrument link as the rest of the program sees it: one command/reply exchange at a time
// (Comm_SendCommand), the link status with its texts, the link state read by the windows and the
// command set, the link settings edited by the setup form and kept in the settings file, the
// RS-232 port and USB bridge operations, and the connection procedure.
//
// Everything runs on the user-interface thread. While an exchange waits for its reply, window
// events keep running; CommStatus 9 ("Instrument Busy") keeps a second exchange out meanwhile.
#include "link/CommFrame.h"
#include "link/CommReceiver.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class LinkClock;
class SerialPortControl;
class SocketControl;
class LinkTransport;

// ---- Link status codes (CommStatus) --------------------------------------------------------

enum CommStatusCode : int16_t {
    COMM_OK = 0,
    COMM_TIMEOUT = 1,
    COMM_NO_DATA = 2,
    COMM_NOT_READY = 3,          // reply letter "B"
    COMM_BAD_COMMAND = 4,        // "C"; also a command text with a character the frame cannot carry
    COMM_BAD_DATA = 5,           // "D" and any letter outside "A" to "G"
    COMM_BAD_MODE = 6,           // "E"
    COMM_RX_CRC_ERROR = 7,       // a reply frame whose check characters do not match
    COMM_PORT_NOT_READY = 8,
    COMM_BUSY = 9,               // an exchange (or the opening of a connect) is in progress
    COMM_IDENTIFYING = 10,       // a connect has opened the transport and is about to send "@"
    COMM_TX_CRC_ERROR = 11,      // "F"
    COMM_TOO_LONG = 12,          // "G"; also a command text over 221 characters
    COMM_NEED_4_CHANNELS = 95,   // model checks before a download; never stored in CommStatus
    COMM_NEED_CODEP = 96,
};

inline constexpr int kReplyTimeoutMs = 2000;   // the reply wait ends with status 1 after more than this
inline constexpr int kEthernetConnectWaitMs = 1000;   // the Ethernet connect waits this long for the socket
// When several probes are out (earlier ones went unanswered), their identifications come back to
// back; once one has come, this share of the reply time-out without another means the rest were
// lost. A parameter read that met another command's frame waits as long for its own.
inline constexpr int kProbeQuietShare = 10;

// ---- The link's own operations --------------------------------------------------------------

// The commands the link itself knows among all it sends: the probe and the identification (both
// "@": the identification is the probe while a reply is owed), the channel count ("J") and the
// batch bracket ("XSTART", "XSTOP"); any other text is a Command. A typed text is told apart once,
// where it enters the link (Comm_SendCommand); inside the link they go by these names.
enum class LinkOp : uint8_t { Command, Probe, Identify, Channels, BatchBegin, BatchEnd };

// ---- Link state (one instance for the program) ---------------------------------------------

// What the rest of the program reads of the link, with the names the system gives it, and what
// the connect and the USB search keep between calls. Everything starts at zero or empty; a fresh
// link is Comm_ResetLink. How the link keeps replies to their commands (a reply owed, the probes,
// the batch bracket, the exchange numbers) is its own business (link/LinkLedger.h).
struct LinkState {
    int16_t CommStatus = 0;
    QString CurrentCommand;      // text of the exchange in progress, "" between exchanges
    LinkOp CurrentOp = LinkOp::Command;   // its operation, Command between exchanges
    QString LastFrame;           // the last command frame sent, as characters
    QString ReplyText;           // data of the last good reply
    bool Online = false;
    QString InstrumentID;        // data of the last "A" reply to "@": model text ending in the firmware
    int16_t NumChannels = 0;     // 2 or 4, read with "J" at connect
    bool HasCoDep = false;       // co-deposition model: 7th character of InstrumentID is "C"
    FrameReceiver RxFrame;       // the reply receiver, kept between calls and between exchanges

    // Connection.
    bool Connecting = false;     // a connect runs (re-entry guard)
    QString SavedCommand;        // command of an exchange that a connect interrupted
    bool OnlineWarningShown = false;   // every connect stores Online into it at its end

    // USB bridge.
    int32_t USBHandle = 0;       // 0 = none
    int32_t USBDeviceIndex = 0;
    QString USBSerials[8];
    int16_t USBDeviceCount = 0;  // 0 to 8
    int32_t USBStatus = 0;       // status of the last bridge call, 0 = success

    // How long a reply wait lasts before status 1, and how long the Ethernet connect waits after
    // its connect request. The program never changes them; a test may shorten them (a reset
    // brings back the program's 2.0 s and 1 s). The link's other patience follows the reply
    // time-out: a probe every half of it while the instrument owes answers, and a link silent
    // for five of them has dropped.
    int ReplyTimeoutMs = kReplyTimeoutMs;
    int EthernetConnectWaitMs = kEthernetConnectWaitMs;

    // Why the serial port last failed to open, in the user's words; "" once it opened.
    QString PortFailure;
};
// The link state of the link lent (link/Link.h).
LinkState& CommLink();

// ---- Exchange -------------------------------------------------------------------------------

// Sends one command and waits for its reply (window events keep running). Returns the reply data
// without surrounding blanks when the status ends 0 or 5, else "". While another exchange is in
// progress returns "" at once and leaves the status at 9. A text that cannot be framed is not
// sent: status 12 when too long, 4 otherwise. The outcome is read with Comm_GetStatus().
QString Comm_SendCommand(const QString& command);
// The same for a read whose reply has a known shape: a good "A" frame of another shape answers an
// earlier command and is dropped, never taken as this one's.
QString Comm_SendCommand(const QString& command, ReplyShape shape);

// Before the command goes out, when the link owes a reply, the probe "@" goes first and the
// command only once the identification has come back (else "" with status 1: the command stays
// unsent); then, when a batch's "XSTOP" is owed, "XSTOP". So one lost reply costs its own time-out
// and one short exchange, and no reply, however late, is taken as another command's. Inside a
// batch the link is patient: probes go out every half time-out until the instrument answers or
// the link drops. A dropped link costs no time-out per command (a probe at most every half
// time-out, with a short wait). While a batch holds the instrument and a reply or its "XSTOP" is
// owed, the link also probes on its own whenever no exchange runs, and sends the owed "XSTOP" as
// soon as the instrument answers.

// The reply wait of Comm_SendCommand: feeds received bytes to the receiver until the status
// leaves 9 or more than CommLink().ReplyTimeoutMs (2.0 s) pass since the frame went out (status 1).
// The bytes already received are taken before the time is looked at, so a reply that came in
// time is taken however long a window event (a message box held open) ran inside the wait.
QString Comm_GetReply();

// True while an exchange waits (the probe's or a command's). A handler that runs now runs inside
// that wait, where every exchange it tries is refused ("Instrument Busy"): what starts transfers
// waits until this is false.
bool Comm_ExchangeRunning();

// True while the link waits for a reply the instrument owes: one did not come in time, and no
// probe has been answered since. Nothing the link stored since the last good reply is new; past
// the drop bound (five reply time-outs) the connect gives the instrument up.
bool Comm_ReplyOwed();

// The one answer to "is the link busy?": an exchange, a probe of the link's own or a connect
// runs, or the link status is 9. Nothing that talks to the instrument should start meanwhile.
bool Comm_LinkBusy();

// Holds the link lent for a run of exchanges that belong together (a poll of the instrument),
// from its construction to its end: Comm_LinkBusy() is true meanwhile, also between them, so
// nothing else that talks to the instrument starts in between. Its own exchanges go as always.
class LinkHold {
public:
    LinkHold();
    ~LinkHold();
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;

private:
    struct Held;
    Held* held_;
};

// ---- Batches --------------------------------------------------------------------------------

// The one bracket of every batch transfer. Comm_BeginBatch sends "XSTART" (nothing, and 9, while
// the link is busy: Comm_LinkBusy); Comm_EndBatch sends
// its "XSTOP" (nothing when no "XSTART" went out). An "XSTOP" that goes unanswered, or that the
// link cannot send because the instrument stopped answering, is owed: it goes out as soon as the
// instrument answers again, before any other command. Each returns the status of its exchange.
int16_t Comm_BeginBatch();
int16_t Comm_EndBatch();
// After a failed exchange inside a batch: whether the link dropped rather than lost a frame or got
// a late reply. While the instrument owes answers the link probes (one probe every half reply
// time-out) until it answers, or until it has owed them for five reply time-outs: then the link
// has dropped, and the open batch's "XSTOP" is owed. An "XSTOP" still owed goes out once the
// instrument answers, whatever the transfer is doing then. True when the link has dropped, or the
// "XSTOP" is still owed: the transfer then ends with one message, and its later commands cost no
// time-out each.
bool Comm_BatchDropped();

// Ends the link for the program's shutdown, from wherever the event loop is: the exchange whose
// reply is awaited is finished (its reply, or its time-out), a batch whose "XSTART" has no
// "XSTOP" yet gets it, and from then on no exchange starts (each returns "" with status 9).
// Shows nothing, and lets no user input run meanwhile.
void Comm_Shutdown();

// Feeds one received byte to the receiver, as the reply wait does.
void Comm_RxByte(uint8_t b);
// The link status of a good reply frame's status letter: "A" 0, "B" 3, "C" 4, "D" 5, "E" 6, "F"
// 11, "G" 12, any other 5.
int16_t Comm_StatusOfLetter(char letter);

int16_t Comm_GetStatus();
void Comm_SetStatus(int16_t code);
// The status text of a link status or of the command set's own outcomes (CMD_REFUSED, CMD_NO_FIELD,
// CMD_TOO_WIDE: "Bad Data").
QString Comm_ErrorText(int code);
bool Comm_IsOnline();
QString Comm_GetID();
int16_t Comm_GetChannels();
bool Comm_HasCoDep();

// The main window lends its serial-port and socket controls once at start-up.
void Comm_SetSerialControl(SerialPortControl* control);
void Comm_SetSocketControl(SocketControl* control);
SerialPortControl* Comm_SerialControl();
SocketControl* Comm_SocketControl();

// Puts a transport in place of the one CommType selects (in-process instrument in tests);
// nullptr goes back to CommType's choice. The link does not take ownership.
void Comm_UseTransport(LinkTransport* transport);
// The transport the next exchange uses (the installed one, else CommType's), or nullptr.
LinkTransport* Comm_ActiveTransport();

// Gives the link the clock it goes by (a test's own; nullptr: the steady clock again) and starts
// its bookkeeping afresh on it. Made for a test, before the link is used; the link does not take
// ownership.
void Comm_UseClock(LinkClock* clock);

// Back to the link state at program start: exchange, receiver, connect and USB state, and the
// reply time-out (the settings and the lent controls stay). For tests that need a fresh link.
void Comm_ResetLink();

// ---- Link settings (settings file section "CommSettings", edited by the setup form) ---------

inline const QString kDefaultEAddress = QStringLiteral("192.168.1.200");
inline const QString kDefaultEPort = QStringLiteral("2101");

// The values when the settings file has none; `CommSettings = LinkSettings{}` brings them back
// (Comm_ResetSettings).
struct LinkSettings {
    int16_t CommType = 0;        // 0 RS-232, 1 USB, 2 Ethernet
    int16_t RS232Port = 1;       // 1 to 9
    int16_t RS232Baud = 0;       // index into BaudRates
    QString BaudRates[10] = {QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"),
                             QStringLiteral("115200")};   // indices 0 to 3 used
    QString USBDevice = QStringLiteral("0");   // serial number of the chosen USB instrument
    QString EAddress = kDefaultEAddress;       // instrument's network address
    QString EPort = kDefaultEPort;             // instrument's TCP port, as text
    int16_t CheckSum = 1;        // above 0: command frames carry check characters
    int16_t SearchAtStart = 1;   // 1: the polling timer (and with it a connect) starts at start-up
};
extern LinkSettings CommSettings;

// Back to the settings the program has before it reads the settings file.
void Comm_ResetSettings();
void FillBaudRates();            // the four rates at indices 0 to 3

// ---- RS-232 ---------------------------------------------------------------------------------

bool Comm_OpenPort(int16_t port);   // ports outside 1 to 9 do nothing and give True
bool Comm_ClosePort();

// ---- USB bridge -----------------------------------------------------------------------------

inline const QString kInstrumentUsbPid = QStringLiteral("8292");

int32_t USB_GetNumDevices();
QString USB_GetSerial(int32_t device);
QString USB_GetPID(int32_t device);
int32_t USB_Open(int32_t device, int32_t& handle);       // 100 ms time-outs, 115200 baud
int32_t USB_Close(int32_t handle);
// Reads up to 252 bytes into buffer from index 0 on when data is ready; returns the status of the
// last bridge call (0 and nothing read for an empty queue). The buffer grows when it is shorter.
int32_t USB_Read(int32_t handle, QByteArray& buffer);
// Flushes both bridge buffers (255 and nothing written when that fails), then writes the frame.
int32_t USB_Write(int32_t handle, const QByteArray& frame);
QString USB_BufToString(const QByteArray& buffer);       // up to the first zero byte, at most 255

// ---- Connection -----------------------------------------------------------------------------

// Opens the chosen transport, identifies the instrument with "@", checks its firmware and goes on
// line (caption, Edit|Instrument, process list, "J") or off line. Returns the new Online; False
// at once while another connect runs. The Ethernet connect waits only for a connection it has to
// make, and no probe waits past the drop bound: the link gives up an instrument that owes answers
// at the same moment on every transport.
bool Comm_Connect();
// Off line as a connect that found no instrument leaves the link: the setup window on top and
// the message "Instrument not found.". For a link that was on line and whose line did not open
// again, which the connect itself passes over without a word.
void Comm_NotFound();

// Searches the USB bridge devices for instruments (product ID "8292"), fills USBSerials and
// USBDeviceCount (at most 8) and sets USBDeviceIndex of the one whose serial number matches
// (case ignored). Leaves no bridge handle open.
bool Comm_FindKDX740(const QString& serial);
