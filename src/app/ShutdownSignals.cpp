#include "app/ShutdownSignals.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_wakeFds[2] = {-1, -1};

// A signal handler may do next to nothing: it writes one byte for the event loop to find.
void onSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFds[0], &byte, 1);
    errno = saved;
}

}  // namespace

void InstallShutdownSignals(QObject* owner, std::function<void()> shutdown) {
    auto once = std::make_shared<bool>(false);
    const auto runOnce = [once, shutdown = std::move(shutdown)] {
        if (*once) return;
        *once = true;
        shutdown();
    };
    if (g_wakeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wakeFds) == 0) {
        ::fcntl(g_wakeFds[0], F_SETFL, ::fcntl(g_wakeFds[0], F_GETFL) | O_NONBLOCK);
        ::fcntl(g_wakeFds[1], F_SETFL, ::fcntl(g_wakeFds[1], F_GETFL) | O_NONBLOCK);
        auto* notifier = new QSocketNotifier(g_wakeFds[1], QSocketNotifier::Read, owner);
        QObject::connect(notifier, &QSocketNotifier::activated, owner, [runOnce] {
            char buf[64];
            while (::read(g_wakeFds[1], buf, sizeof buf) > 0) {
            }
            runOnce();
        });
        struct sigaction sa {};
        sa.sa_handler = &onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    }
    // The desktop session ending: the session manager asks for the data first, and a quit of the
    // event loop follows.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, owner, [runOnce] { runOnce(); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, owner, [runOnce] { runOnce(); });
    }
}
