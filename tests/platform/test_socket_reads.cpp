// The socket control's reads straight from the system: each read is given in a buffer that the
// next read takes again once its caller has let it go, so what a caller still holds must stay as
// it was.
#include "common/WaitUntil.h"
#include "platform/SocketControl.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <poll.h>

namespace {
// What arrived on the control's connection once some has: it waits on the descriptor, as the
// link's reply wait does, and reads with takeNow().
QByteArray nextRead(SocketControl& c) {
    pollfd p{c.descriptor(), POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return QByteArray();
    return c.takeNow();
}
}  // namespace

TEST(SocketReads, AReadStillHeldStaysAsItWasWhileLaterReadsComeIn) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    SocketControl control;
    control.setRemoteHost(QStringLiteral("127.0.0.1"));
    control.setRemotePort(server.serverPort());
    control.connectToRemote();
    ASSERT_TRUE(test_common::RunEventsUntil(
        [&] { return server.hasPendingConnections() && control.state() == SocketControl::sckConnected; }, 5000));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);

    const auto send = [peer](const QByteArray& bytes) {
        peer->write(bytes);
        return peer->waitForBytesWritten(5000);
    };
    ASSERT_TRUE(send("!'AKDX-740 Ver 1.23xy"));
    const QByteArray first = nextRead(control);
    ASSERT_EQ(first, QByteArray("!'AKDX-740 Ver 1.23xy"));
    // Held: the next read comes in a buffer of its own.
    ASSERT_TRUE(send("!%A4ab"));
    const QByteArray second = nextRead(control);
    EXPECT_EQ(second, QByteArray("!%A4ab"));
    EXPECT_EQ(first, QByteArray("!'AKDX-740 Ver 1.23xy"));
    // Let go, its buffer serves the next read, shorter or longer.
    for (const QByteArray& bytes : {QByteArray("!$Acd"), QByteArray(3000, 'z'), QByteArray("e")}) {
        ASSERT_TRUE(send(bytes));
        QByteArray got;
        ASSERT_TRUE(test_common::RunEventsUntil(
            [&] {
                got += nextRead(control);
                return got.size() >= bytes.size();
            },
            5000));
        EXPECT_EQ(got, bytes);
    }
    EXPECT_EQ(second, QByteArray("!%A4ab"));
    control.close();
}
