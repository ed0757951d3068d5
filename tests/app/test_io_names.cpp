// The main window with the real process editor and the real digital I/O editor, against the
// simulated instrument over TCP and the pseudo-terminal: the instrument holds input 2 named
// "\xa0In_2\xa0" and relay 3 named "Rel_3\xa0" (a no-break space is a character of the name, not
// a blank). Edit > Instrument..., Edit > Digital I/O..., then DnLoad -> (after <- UpLoad, or
// without it) and OK, or only OK: the names go out, are held and come back as the instrument
// holds them; only blanks are trimmed, as the reads trim them.
#include "EditorWindowFixture.h"

#include "editors/grid/ParamGrid.h"
#include "editors/process/RegisterEditors.h"
#include "editors/setup/frmIO.h"
#include "instrument/SimParams.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

using namespace monitor_test;

namespace {

using Line = EditorWindowTest::InstrumentLine;
enum class Route { UpLoadThenDnLoad, DnLoad, OnlyOK };

struct Case {
    Line line;
    Route route;
};

const QString kNbsp = QString(QChar(0xA0));
const QString kInput2 = kNbsp + QStringLiteral("In_2") + kNbsp;
const QString kRelay3 = QStringLiteral("Rel_3") + kNbsp;

QString Held(const QString& name) { return name.leftJustified(16, QLatin1Char(' ')); }

class IoNames : public EditorWindowTest, public ::testing::WithParamInterface<Case> {
protected:
    frmMain& startOnLine() {
        SimParamsOf(sim).inputs[2].name = Held(kInput2);
        SimParamsOf(sim).relays[3].name = Held(kRelay3);
        return EditorWindowTest::startOnLine(GetParam().line);
    }
};

TEST_P(IoNames, ANoBreakSpaceIsPartOfTheNameThroughTheDigitalIoEditor) {
    frmMain& w = startOnLine();
    ASSERT_TRUE(WaitFor([&] { return Comm_IsOnline() && sim.countOf(QStringLiteral("K1")) >= 1; }, 20000))
        << sim.commandLog().join(QLatin1Char(' ')).toStdString();

    // Edit > Instrument...: the process editor reads the instrument's data, the names among it.
    w.mnuEditInstrument->trigger();
    ASSERT_TRUE(WaitFor([] { return ProcessForm() != nullptr && ProcessForm()->isVisible(); }, 60000));
    ASSERT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(InputList[2].Name.str(), Held(kInput2));
    ASSERT_EQ(RelayList[3].Name.str(), Held(kRelay3));
    sim.clearLog();

    // Edit > Digital I/O...: the cells show the names; the route's buttons, then OK.
    bool ran = false;
    QString input2Cell, relay3Cell;
    QTimer::singleShot(0, [&] {
        auto* io = qobject_cast<frmIO*>(QApplication::activeModalWidget());
        if (!io) return;
        input2Cell = io->grdInputs->cellText(1, frmIO::InName);
        relay3Cell = io->grdRelays->cellText(2, frmIO::ReName);
        if (GetParam().route == Route::UpLoadThenDnLoad) QTest::mouseClick(io->cmdUpLoad, Qt::LeftButton);
        if (GetParam().route != Route::OnlyOK) QTest::mouseClick(io->cmdDnLoad, Qt::LeftButton);
        QTest::mouseClick(io->cmdOK, Qt::LeftButton);
        ran = true;
    });
    ProcessForm()->mnuEditIO->trigger();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(input2Cell, kInput2);
    EXPECT_EQ(relay3Cell, kRelay3);

    // What went out carries the names whole; the instrument and the tables hold them whole.
    const QStringList log = sim.commandLog();
    if (GetParam().route == Route::OnlyOK) {
        EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char(' ')).toStdString();
    } else {
        EXPECT_EQ(log.filter(QStringLiteral("GA2 1,") + Held(kInput2)).size(), 1)
            << log.filter(QStringLiteral("GA2 1,")).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(log.filter(QStringLiteral("GB3 1,") + Held(kRelay3)).size(), 1)
            << log.filter(QStringLiteral("GB3 1,")).join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(log.filter(QStringLiteral("GA2 1,In_2")).isEmpty()) << log.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("GB3 1,Rel_3 ")).isEmpty()) << log.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(SimParamsOf(sim).inputs[2].name, Held(kInput2));
    EXPECT_EQ(SimParamsOf(sim).relays[3].name, Held(kRelay3));
    EXPECT_EQ(InputList[2].Name.str(), Held(kInput2));
    EXPECT_EQ(RelayList[3].Name.str(), Held(kRelay3));
}

INSTANTIATE_TEST_SUITE_P(App, IoNames,
                         ::testing::Values(Case{Line::Tcp, Route::UpLoadThenDnLoad}, Case{Line::Tcp, Route::DnLoad},
                                           Case{Line::Tcp, Route::OnlyOK}, Case{Line::Pty, Route::UpLoadThenDnLoad},
                                           Case{Line::Pty, Route::DnLoad}, Case{Line::Pty, Route::OnlyOK}),
                         [](const auto& info) {
                             const Case& c = info.param;
                             const char* route = c.route == Route::UpLoadThenDnLoad ? "UpLoadThenDnLoad"
                                                 : c.route == Route::DnLoad         ? "DnLoad"
                                                                                    : "OnlyOK";
                             return std::string(c.line == Line::Tcp ? "Tcp_" : "Pty_") + route;
                         });

}  // namespace
