// The receiver as a real exchange runs it: the reply's bytes arrive over TCP loopback from a
// scripted peer, in one piece and split in two at every position, and the exchange decides as
// the receiver fed one byte at a time does when it stops at the first frame that settles the
// answer (the wait takes whole runs of bytes at once; a "!" or a zero inside a run must still
// count as it does byte by byte).
#include "LinkTestSupport.h"
#include "ReplyBytes.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QByteArray reply(char status, const QByteArray& data) { return Comm_BuildReplyFrame(status, data); }

struct Outcome {
    int status = -1;
    QString reply;
    qsizetype used = 0;   // bytes up to the one that decided
};

// The byte-by-byte receiver, stopped where the exchange's wait stops: at the first frame that
// decides the answer (the exchange for "V" takes every frame).
Outcome byteByByte(const QByteArray& bytes) {
    FrameReceiver rx;
    Outcome o;
    o.status = COMM_BUSY;
    for (char c : bytes) {
        const FrameReceiver::Outcome step = rx.take(static_cast<uint8_t>(c));
        ++o.used;
        if (step == FrameReceiver::Outcome::Damaged) {
            o.status = COMM_RX_CRC_ERROR;
            break;
        }
        if (step == FrameReceiver::Outcome::Good) {
            o.status = Comm_StatusOfLetter(rx.letter());
            if (o.status == COMM_OK || o.status == COMM_BAD_DATA) o.reply = rx.data().trimmed();
            break;
        }
    }
    return o;
}

// Answers each command frame it reads with the next scripted reply, written in the given pieces
// a few milliseconds apart.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<std::vector<QByteArray>> replies) : replies_(std::move(replies)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 1) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
        thread_.join();
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
    }
    quint16 port() const { return port_; }
    int answered() const { return answered_; }

private:
    bool readExactly(char* to, size_t n) {
        while (n > 0) {
            const ssize_t got = ::read(client_, to, n);
            if (got <= 0) return false;
            to += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }
    void serve() {
        client_ = ::accept(listener_, nullptr, nullptr);
        if (client_ < 0) return;
        const int one = 1;
        ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (const std::vector<QByteArray>& pieces : replies_) {
            char head[2];
            if (!readExactly(head, 2)) return;
            const int rest = static_cast<uint8_t>(head[1]) - 30 - 2;   // a command frame is L - 30 bytes
            std::vector<char> body(static_cast<size_t>(std::max(rest, 0)));
            if (!body.empty() && !readExactly(body.data(), body.size())) return;
            for (size_t i = 0; i < pieces.size(); ++i) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
                if (::write(client_, pieces[i].constData(), static_cast<size_t>(pieces[i].size())) != pieces[i].size()) return;
            }
            ++answered_;
        }
    }

    std::vector<std::vector<QByteArray>> replies_;
    int listener_ = -1;
    int client_ = -1;
    quint16 port_ = 0;
    std::atomic<int> answered_{0};
    std::thread thread_;
};

class ReceiverRuns : public LinkTest {};

}  // namespace

TEST_F(ReceiverRuns, TheExchangeDecidesAsTheByteByByteReceiverWhereverTheReplyIsSplit) {
    const QByteArray good = reply('A', "12 34");
    const QByteArray wrongCheck = [&] {
        QByteArray f = good;
        f[f.size() - 1] = static_cast<char>(f.at(f.size() - 1) ^ 1);
        return f;
    }();
    QByteArray longData;
    for (int i = 1; i <= 35; ++i) longData += QByteArray::number(i) + ',' + QByteArray::number(1000 + i) + ' ';
    const struct {
        const char* name;
        QByteArray bytes;
    } streams[] = {
        {"a plain reply", good},
        {"a reply of a whole record", reply('A', longData.trimmed())},
        {"garbage before the frame", QByteArray("xx\x7f#") + good},
        {"a second ! restarts the frame", QByteArray("!%A1") + good},
        {"! inside the data restarts the frame", good.left(4) + good},
        {"zero bytes between all bytes", SprinkleZeros(good)},
        {"length byte 1 skipped", QByteArray("!\x01") + good.mid(1)},
        {"length byte 2 skipped", QByteArray("!\x02\x01") + good.mid(1)},
        {"bytes after the frame", good + QByteArray("Zq\x7f")},
        {"a frame of another letter first: it decides", reply('B', {}) + good},
        {"too short a length byte: a damaged frame", QByteArray("!\x10") + good},
        {"a wrong check character", wrongCheck},
        {"bad data keeps its data", reply('D', "2")},
    };
    struct Run {
        const char* name;
        qsizetype split;   // -1: one piece
        Outcome expected;
    };
    std::vector<Run> runs;
    std::vector<std::vector<QByteArray>> replies;
    for (const auto& s : streams) {
        const Outcome expected = byteByByte(s.bytes);
        ASSERT_NE(expected.status, COMM_BUSY) << s.name;   // every stream decides
        // Split no later than the deciding byte: bytes that came after the answer was decided
        // are an earlier reply's to the next command, which drops them only if they are there
        // before it is sent.
        for (qsizetype split = -1; split < expected.used; ++split) {
            if (split == 0) continue;
            runs.push_back({s.name, split, expected});
            if (split < 0) replies.push_back({s.bytes});
            else replies.push_back({s.bytes.left(split), s.bytes.mid(split)});
        }
    }
    Comm_ResetLink();
    ScriptedPeer peer(replies);
    ASSERT_NE(peer.port(), 0);
    CommSettings.CommType = 2;
    CommSettings.EPort = QString::number(peer.port());
    carrier = Carrier::Tcp;
    ASSERT_TRUE(openTransport());
    for (const Run& r : runs) {
        SCOPED_TRACE(std::string(r.name) + ", split at " + std::to_string(r.split));
        const QString got = Comm_SendCommand(QStringLiteral("V"));
        EXPECT_EQ(Comm_GetStatus(), r.expected.status);
        EXPECT_EQ(got, r.expected.reply);
        if (::testing::Test::HasFailure()) break;
    }
    // The peer counts a reply once its last piece is written, on its own thread, and the
    // exchange may have decided on the bytes before that: wait for the count, bounded.
    const int expected = static_cast<int>(runs.size());
    EXPECT_TRUE(WaitUntil([&] { return peer.answered() == expected; }, 10000));
    EXPECT_EQ(peer.answered(), expected);
}
