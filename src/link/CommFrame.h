#pragma once
// The frame format of the instrument link: start character "!", a length byte, the payload and two
// check characters of a 14-bit cyclic checksum. Pure byte work, no I/O: the exchange builds its
// command frames and checks reply frames with it, and so does the simulated instrument.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

inline constexpr char kFrameStart = '!';
inline constexpr int kCommandLengthBias = 34;   // command frame: length byte = text length + 34
inline constexpr int kReplyLengthBias = 36;     // reply frame: length byte = data length + 36
inline constexpr int kMaxCommandText = 221;     // the length byte cannot pass 255
inline constexpr int kMaxReplyData = 219;

// Bit helpers of the checksum. The values the checksum passes cannot fault, so none reports.
int32_t IntToLong(int16_t v);                 // v read as unsigned 16 bits
uint8_t LoByte(int32_t v);                    // v AND 255
uint16_t Shri(int32_t v, uint8_t bits);       // unsigned 16-bit shift right; 0 for 16 bits or more

// Checksum over frame[1 .. size-3] (length byte and payload); check[0] and check[1] get check
// characters 1 and 2. A frame shorter than 3 bytes gives the checksum of nothing.
void Comm_CRC(const QByteArray& frame, uint8_t check[2]);

// Why a command text cannot be framed: too long (over 221 characters) or holding a character the
// frame cannot carry ("!", a zero byte, a character without a Latin-1 byte).
enum class FrameProblem { None, TooLong, BadCharacter };
FrameProblem Comm_CheckCommandText(const QString& text);

// The command frame for a text that passes Comm_CheckCommandText. withChecksum false leaves two
// zero bytes in place of the check characters.
QByteArray Comm_BuildFrame(const QString& text, bool withChecksum = true);

// A reply frame as the instrument sends it: "!", data length + 36, the status letter, the data
// (Latin-1) and the two check characters. Used by the simulated instrument and by tests.
QByteArray Comm_BuildReplyFrame(char status, const QByteArray& data);

// True when the last two bytes of a complete frame are its check characters.
bool Comm_FrameCheckOk(const QByteArray& frame);

// Splits one complete command frame (as the instrument receives it) into its text; nullopt when
// the length byte does not fit the frame. checksumOk tells whether the check characters match
// (two zero bytes count as "no checksum" and are accepted).
struct CommandFrame {
    QString text;
    bool checksumOk = false;
    bool noChecksum = false;
};
std::optional<CommandFrame> Comm_ParseCommandFrame(const QByteArray& frame);

// Bytes as the link's characters: every byte is the character of that value (Latin-1).
inline QString BytesToText(const QByteArray& bytes) { return QString::fromLatin1(bytes); }
inline QByteArray TextToBytes(const QString& text) { return text.toLatin1(); }
