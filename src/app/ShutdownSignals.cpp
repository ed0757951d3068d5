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

// Where the shutdown stands: none asked for yet, asked for or running, or run to its end (which
// only a test program outlives).
enum : int { kNoShutdown = 0, kShuttingDown = 1, kShutDown = 2 };
volatile sig_atomic_t g_shutdown = kNoShutdown;

// A signal handler may do next to nothing: it writes one byte for the event loop to find. Only a
// second signal while the first one's shutdown is on its way does more: the user means it.
void onSignal(int sig) {
    if (g_shutdown == kShuttingDown) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(sig, &dfl, nullptr);
        ::raise(sig);   // delivered when this handler returns
        return;
    }
    if (g_shutdown == kShutDown) return;
    g_shutdown = kShuttingDown;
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
        g_shutdown = kShuttingDown;
        shutdown();
        g_shutdown = kShutDown;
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
