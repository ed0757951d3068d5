// kdx740-sim: the simulated instrument as a program of its own, so the program (or a benchmark)
// can be run against it by hand. Serves on TCP 127.0.0.1 and/or a pseudo-terminal.
//
//   kdx740-sim [--tcp PORT] [--pty] [--pty-link LINK] [--firmware VERSION] [--channels 2|4] [--codep]
//              [--id TEXT] [--log]
#include "instrument/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Turns the command line into one configured Simulator, opens the carriers asked for and then
// leaves all serving to the event loop. Identity is set before a carrier opens, so the first
// client already meets the chosen model. Exit code 2 means no carrier was named, 1 that one could
// not be opened.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kdx740-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated KDX-740 instrument (loopback and pseudo-terminal only)."));
    p.addHelpOption();
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("Listen on 127.0.0.1:PORT (0 = any free port)."),
                                 QStringLiteral("PORT"));
    const QCommandLineOption pty(QStringLiteral("pty"), QStringLiteral("Serve on a pseudo-terminal; prints its device path."));
    const QCommandLineOption ptyLink(QStringLiteral("pty-link"),
                                     QStringLiteral("Also make a symbolic link LINK to the pseudo-terminal."),
                                     QStringLiteral("LINK"));
    const QCommandLineOption firmware(QStringLiteral("firmware"), QStringLiteral("Firmware version (default 6.43)."),
                                      QStringLiteral("VERSION"));
    const QCommandLineOption channels(QStringLiteral("channels"), QStringLiteral("Installed channels, 2 or 4 (default 4)."),
                                      QStringLiteral("N"));
    const QCommandLineOption codep(QStringLiteral("codep"), QStringLiteral("The co-deposition model."));
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("Whole identification text."), QStringLiteral("TEXT"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Print every command received."));
    p.addOptions({tcp, pty, ptyLink, firmware, channels, codep, id, log});
    // Prints the help or a parse error and ends the process itself, so the code below sees only
    // known options.
    p.process(app);

    // Declared after app, so it is destroyed first, while the application object its sockets and
    // notifiers rely on still exists.
    Simulator sim;
    if (p.isSet(firmware)) sim.setFirmware(p.value(firmware));
    if (p.isSet(channels)) sim.setChannels(p.value(channels).toInt());
    if (p.isSet(codep)) sim.setCoDep(true);
    if (p.isSet(id)) sim.setIdentification(p.value(id));

    QTextStream out(stdout);
    if (!p.isSet(tcp) && !p.isSet(pty) && !p.isSet(ptyLink)) {
        fprintf(stderr, "kdx740-sim: give --tcp PORT and/or --pty\n");
        return 2;
    }
    if (p.isSet(tcp)) {
        bool ok = false;
        const uint port = p.value(tcp).toUInt(&ok);
        // The range test must come before the cast: 65536 would wrap to 0 and quietly listen on
        // any free port. Text such as "abc" leaves ok false, and listenTcp is not called.
        if (!ok || port > 65535 || !sim.listenTcp(static_cast<quint16>(port))) {
            fprintf(stderr, "kdx740-sim: cannot listen on 127.0.0.1:%s\n", qPrintable(p.value(tcp)));
            return 1;
        }
        // Prints the port really bound, which matters for --tcp 0. Qt::endl flushes, so a script
        // reading through a pipe gets it at once.
        out << "tcp 127.0.0.1:" << sim.tcpPort() << Qt::endl;
    }
    // --pty-link alone is enough to open the terminal; with --pty alone the value is empty and no
    // link is made.
    if (p.isSet(pty) || p.isSet(ptyLink)) {
        const QString path = sim.openPty(p.value(ptyLink));
        if (path.isEmpty()) {
            fprintf(stderr, "kdx740-sim: cannot open a pseudo-terminal\n");
            return 1;
        }
        out << "pty " << path << Qt::endl;
    }
    // Connecting this late misses no command, since incoming bytes are handled only once exec()
    // runs the event loop.
    if (p.isSet(log))
        QObject::connect(&sim, &Simulator::commandReceived, &sim,
                         [&out](const QString& c) { out << "> " << c << Qt::endl; });
    return app.exec();
}
