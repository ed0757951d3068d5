#include "link/CommFrame.h"

#include <algorithm>

int32_t IntToLong(int16_t v) {
    return v < 0 ? static_cast<int32_t>(v) + 65536 : static_cast<int32_t>(v);
}

uint8_t LoByte(int32_t v) {
    return static_cast<uint8_t>(v & 255);
}

uint16_t Shri(int32_t v, uint8_t bits) {
    if (bits >= 16) return 0;
    const uint32_t u = static_cast<uint32_t>(v) & 0xFFFFu;
    return static_cast<uint16_t>(u >> bits);
}

namespace {
// Eight steps of the checksum's shift register for each low byte: the steps are linear, so a
// byte's eight steps are one look-up and one shift (every frame of both directions goes through
// this).
struct CrcTable {
    uint16_t step8[256];
    CrcTable() {
        for (int b = 0; b < 256; ++b) {
            uint16_t crc = static_cast<uint16_t>(b);
            for (int bit = 0; bit < 8; ++bit) {
                if (crc & 1)
                    crc = static_cast<uint16_t>(Shri(crc, 1) ^ 0x2001);
                else
                    crc = Shri(crc, 1);
            }
            step8[b] = crc;
        }
    }
};
const CrcTable kCrcTable;
}  // namespace

namespace {
// The checksum over bytes [1, size - 2) of a frame of size bytes.
void CrcOver(const char* frame, qsizetype size, uint8_t check[2]) {
    uint16_t crc = 0x3FFF;
    // Over the length byte and the payload: index 1 to the third-last index.
    for (qsizetype i = 1; i + 2 < size; ++i) {
        const uint8_t low = static_cast<uint8_t>((crc ^ static_cast<uint8_t>(frame[i])) & 0xFF);
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable.step8[low]);
    }
    check[0] = static_cast<uint8_t>((LoByte(crc) & 0x7F) + 34);
    check[1] = static_cast<uint8_t>((LoByte(Shri(crc, 7)) & 0x7F) + 34);
}
}  // namespace

void Comm_CRC(const QByteArray& frame, uint8_t check[2]) { CrcOver(frame.constData(), frame.size(), check); }

FrameProblem Comm_CheckCommandText(const QString& text) {
    if (text.size() > kMaxCommandText) return FrameProblem::TooLong;
    const char16_t* p = QStringView(text).utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = p[i];
        if (u == 0 || u > 0xFF || u == static_cast<char16_t>(kFrameStart)) return FrameProblem::BadCharacter;
    }
    return FrameProblem::None;
}

QByteArray Comm_BuildFrame(const QString& text, bool withChecksum) {
    // Every frame of a transfer is built here: written straight into its bytes. A text past
    // Latin-1 (the send checks refuse it) goes as its Latin-1 form has it.
    const char16_t* p = QStringView(text).utf16();
    const auto wide = [](char16_t u) { return u > 0xFF; };
    const QByteArray latin = std::any_of(p, p + text.size(), wide) ? text.toLatin1() : QByteArray();
    const qsizetype n = latin.isNull() ? text.size() : latin.size();
    // Built in the buffer of the thread's last frame when its sender has let that one go (an
    // exchange sends one frame and drops it before the next): no allocation a frame.
    thread_local QByteArray last;
    if (!last.isDetached()) {
        last = QByteArray();
        last.reserve(kMaxCommandText + 4);
    }
    last.resize(n + 4);
    QByteArray& frame = last;
    char* f = frame.data();
    f[0] = kFrameStart;
    f[1] = static_cast<char>(n + kCommandLengthBias);
    if (latin.isNull())
        for (qsizetype i = 0; i < n; ++i) f[2 + i] = static_cast<char>(p[i]);
    else
        std::copy(latin.constBegin(), latin.constEnd(), f + 2);
    f[n + 2] = f[n + 3] = '\0';
    if (withChecksum) {
        uint8_t check[2];
        CrcOver(f, n + 4, check);
        f[n + 2] = static_cast<char>(check[0]);
        f[n + 3] = static_cast<char>(check[1]);
    }
    return frame;
}

QByteArray Comm_BuildReplyFrame(char status, const QByteArray& data) {
    const QByteArray d = data.left(kMaxReplyData);
    QByteArray frame(d.size() + 5, '\0');
    frame[0] = kFrameStart;
    frame[1] = static_cast<char>(d.size() + kReplyLengthBias);
    frame[2] = status;
    for (qsizetype i = 0; i < d.size(); ++i) frame[3 + i] = d.at(i);
    uint8_t check[2];
    Comm_CRC(frame, check);
    frame[frame.size() - 2] = static_cast<char>(check[0]);
    frame[frame.size() - 1] = static_cast<char>(check[1]);
    return frame;
}

bool Comm_FrameCheckOk(const QByteArray& frame) {
    if (frame.size() < 3) return false;
    uint8_t check[2];
    Comm_CRC(frame, check);
    return static_cast<uint8_t>(frame.at(frame.size() - 2)) == check[0] &&
           static_cast<uint8_t>(frame.at(frame.size() - 1)) == check[1];
}

std::optional<CommandFrame> Comm_ParseCommandFrame(const QByteArray& frame) {
    if (frame.size() < 4 || frame.at(0) != kFrameStart) return std::nullopt;
    const int length = static_cast<uint8_t>(frame.at(1));
    if (length < kCommandLengthBias || frame.size() != length - 30) return std::nullopt;
    CommandFrame out;
    out.text = QString::fromLatin1(frame.mid(2, frame.size() - 4));
    out.noChecksum = frame.at(frame.size() - 2) == '\0' && frame.at(frame.size() - 1) == '\0';
    out.checksumOk = out.noChecksum || Comm_FrameCheckOk(frame);
    return out;
}
