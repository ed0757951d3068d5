#pragma once
// The instrument link as the rest of the program sees it: one command/reply exchange at a time
// (Comm_SendCommand), the link status with its texts, the link state read by the windows and the
// command set, the link settings edited by the setup form and kept in the settings file, the
// RS-232 port and USB bridge operations, and the connection procedure.
//
// Everything runs on the user-interface thread. While an exchange waits for its reply, window
// events keep running; CommStatus 9 ("Instrument Busy") keeps a second exchange out meanwhile.
#include "link/CommFrame.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cstdint>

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

// ---- Link state (one instance for the program) ---------------------------------------------

// Receiver state, kept between calls and between exchanges.
struct RxFrameState {
    int RxCount = 0;             // 0 waiting for "!", 1 length byte expected, 2+ next index
    QByteArray RxBuffer;         // "!", L, status letter, data, two check characters
};

// Everything the exchange, the connect and the USB search keep between calls. Everything starts
// at zero or empty; a fresh link is `CommLink = LinkState{}` (Comm_ResetLink).
struct LinkState {
    int16_t CommStatus = 0;
    QString CurrentCommand;      // text of the exchange in progress, "" between exchanges
    QString LastFrame;           // the last command frame sent, as characters
    QString ReplyText;           // data of the last good reply
    bool Online = false;
    QString InstrumentID;        // data of the last "A" reply to "@": model text ending in the firmware
    int16_t NumChannels = 0;     // 2 or 4, read with "J" at connect
    bool HasCoDep = false;       // co-deposition model: 7th character of InstrumentID is "C"
    RxFrameState RxFrame;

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
    // brings back the program's 2.0 s and 1 s).
    int ReplyTimeoutMs = kReplyTimeoutMs;
    int EthernetConnectWaitMs = kEthernetConnectWaitMs;

    // Exchange numbers: every Comm_SendCommand that sends takes the next one, so that an exchange
    // whose wait a connect interrupted can tell whose reply it finds when its wait resumes.
    uint64_t ExchangeCount = 0;  // exchanges sent since the link began
    uint64_t InProgress = 0;     // the exchange whose reply is awaited (the innermost)
    uint64_t ResentFor = 0;      // an interrupted exchange that a connect sent once more,
    uint64_t ResentAs = 0;       // and the number of that second sending
    QString LastSent;            // command text of the last exchange sent

    // The exchange in progress: when its reply wait ends in a time-out.
    QDeadlineTimer ReplyDeadline;
    // After a time-out the instrument may still answer. Until this passes, whatever arrives is
    // that late answer: the next exchange lets it go by (and drops it) before it sends, so it is
    // never taken as another command's reply. Expired when no answer is owed.
    QDeadlineTimer LateReplyUntil;
    // Exchanges whose wait is running (the reply wait, or the late answer let go by first); more
    // than one while a connect runs inside another exchange's wait.
    int ExchangesRunning = 0;
    // "XSTART" went out and no "XSTOP" since: a batch holds the instrument.
    bool BatchOpen = false;
    // The program is ending (Comm_Shutdown): no exchange starts any more,
    bool ShuttingDown = false;
    // but the shutdown's own "XSTOP" for an open batch.
    bool ShutdownSend = false;
    // Why the serial port last failed to open, in the user's words; "" once it opened.
    QString PortFailure;
};
extern LinkState CommLink;

// ---- Exchange -------------------------------------------------------------------------------

// Sends one command and waits for its reply (window events keep running). Returns the reply data
// without surrounding blanks when the status ends 0 or 5, else "". While another exchange is in
// progress returns "" at once and leaves the status at 9. A text that cannot be framed is not
// sent: status 12 when too long, 4 otherwise. The outcome is read with Comm_GetStatus().
QString Comm_SendCommand(const QString& command);

// The reply wait of Comm_SendCommand: feeds received bytes to the receiver until the status
// leaves 9 or more than CommLink.ReplyTimeoutMs (2.0 s) pass since the frame went out (status 1).
// The bytes already received are taken before the time is looked at, so a reply that came in
// time is taken however long a window event (a message box held open) ran inside the wait.
QString Comm_GetReply();

// True while an exchange waits (for its reply, or for the late answer of an earlier one to go
// by). A handler that runs now runs inside that wait, where every exchange it tries is refused
// ("Instrument Busy"): what starts transfers waits until this is false.
bool Comm_ExchangeRunning();

// Ends the link for the program's shutdown, from wherever the event loop is: the exchange whose
// reply is awaited is finished (its reply, or its time-out), a batch whose "XSTART" has no
// "XSTOP" yet gets it, and from then on no exchange starts (each returns "" with status 9).
// Shows nothing, and lets no user input run meanwhile.
void Comm_Shutdown();

// Feeds one received byte to the receiver.
void Comm_RxByte(uint8_t b);

int16_t Comm_GetStatus();
void Comm_SetStatus(int16_t code);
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
inline constexpr int kUsbBufferSize = 257;
inline constexpr int kUsbMaxRead = 252;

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
// at once while another connect runs.
bool Comm_Connect();

// Searches the USB bridge devices for instruments (product ID "8292"), fills USBSerials and
// USBDeviceCount (at most 8) and sets USBDeviceIndex of the one whose serial number matches
// (case ignored). Leaves no bridge handle open.
bool Comm_FindKDX740(const QString& serial);
