#pragma once
// Shared set-up of the process editor tests: a temporary program folder with the blank template,
// a temporary current folder (the scratch file "TempDB" lands there), scripted dialogs, a main
// window stand-in, the parameter tables at their defaults and a fresh link. serve() puts the
// simulated instrument on TCP 127.0.0.1 and connects to it.
#include "common/ParamTables.h"
#include "common/WaitUntil.h"
#include "editors/process/CurrentRecords.h"
#include "editors/process/LayerChain.h"
#include "editors/process/frmProcess.h"
#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "link/Comm.h"
#include "monitor/frmMain.h"
#include "params/Database.h"
#include "params/Model.h"
#include "platform/AppPaths.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SocketControl.h"
#include "support/MainWindowHooks.h"
#include "support/TextHelpers.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable texts in failure reports.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace editor_test {

// What the editor asked of the main window.
class FakeMain final : public MainWindowHooks {
public:
    int loadProcessesCalls = 0;
    bool timerEnabled = false;
    void setCaption(const QString&) override {}
    void setEditInstrumentEnabled(bool) override {}
    void loadProcesses() override { ++loadProcessesCalls; }
    void setUpdateTimerEnabled(bool on) override { timerEnabled = on; }
    void setRunControlsEnabled(bool) override {}
};

inline bool WaitUntil(const std::function<bool()>& condition, int ms = 5000) {
    return test_common::RunEventsUntil(condition, ms);
}

// Every table back to program start, then the defaults.
inline void ResetTables() {
    ResetParameterTables();
}

// A chain written straight into the tables: groups separated by "|", members by "+",
// e.g. "1 | 2+3 | 4". Records get film 1 and Free 0.
inline void MakeChain(int p, const QString& text) {
    ProcessRecord& pr = ProcessList[static_cast<size_t>(p)];
    pr.First_Layer = -1;
    int prevLast = 0, groups = 0, records = 0;
    for (const QString& g : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList members = g.split(QLatin1Char('+'), Qt::SkipEmptyParts);
        if (members.isEmpty()) continue;
        ++groups;
        int prev = 0;
        for (const QString& m : members) {
            const int s = m.trimmed().toInt();
            LayerRecord& l = LayerPool[static_cast<size_t>(s)];
            l.Film_Number = 1;
            l.Free = 0;
            l.Next_Layer = -1;
            l.CoDep_Layer = -1;
            ++records;
            if (prev == 0) {
                if (prevLast == 0) pr.First_Layer = static_cast<int16_t>(s);
                else LayerPool[static_cast<size_t>(prevLast)].Next_Layer = static_cast<int16_t>(s);
            } else {
                LayerPool[static_cast<size_t>(prev)].CoDep_Layer = static_cast<int16_t>(s);
            }
            prev = s;
        }
        prevLast = prev;
    }
    pr.Number_Layers = static_cast<int16_t>(groups);
    pr.Number_Act_Layers = static_cast<int16_t>(records);
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(programDir.isValid());
        ASSERT_TRUE(workDir.isValid());
        ASSERT_TRUE(configDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDir.path());
        SetProgramFolder(programDir.path());
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(workDir.path());
        CreateBlankTemplate(programDir.filePath(BlankTemplateName()));
        Comm_UseTransport(nullptr);
        Comm_ResetLink();
        ResetTables();
        RegisterMainWindowHooks(&main);
        socket = std::make_unique<SocketControl>();
        Comm_SetSocketControl(socket.get());
        TransferChoice = TransferSelection{};
        SetEditSource(0);
        CurrentDbPath.clear();
        DbDebugFlag = 0;
        CurrentProcessNum = CurrentLayerNum = CurrentFilmNum = 0;
    }

    void TearDown() override {
        form.reset();
        Comm_UseTransport(nullptr);
        Comm_SetSocketControl(nullptr);
        socket.reset();
        sim.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Comm_ResetLink();
        RegisterMainWindowHooks(nullptr);
        // Editors a test registered would open, modal and unanswered, in a later test's click.
        for (ProcessSubEditor which : {ProcessSubEditor::Layer, ProcessSubEditor::Film, ProcessSubEditor::Material,
                                       ProcessSubEditor::Sensors, ProcessSubEditor::Sources, ProcessSubEditor::IO,
                                       ProcessSubEditor::Logic, ProcessSubEditor::System})
            SetProcessSubEditor(which, {});
        CloseParameterDatabase();
        QDir::setCurrent(oldCurrent);
        SetProgramFolder(QString());
    }

    // The simulated instrument on TCP 127.0.0.1, connected and on line, its log emptied.
    Simulator& serve(int channels = 4, bool coDep = true) {
        sim = std::make_unique<Simulator>();
        sim->setChannels(channels);
        sim->setCoDep(coDep);
        EXPECT_TRUE(sim->listenTcp(0));
        CommSettings.CommType = 2;
        CommSettings.CheckSum = 1;
        CommSettings.EAddress = QStringLiteral("127.0.0.1");
        CommSettings.EPort = QString::number(sim->tcpPort());
        EXPECT_TRUE(Comm_Connect());
        sim->clearLog();
        main.loadProcessesCalls = 0;
        return *sim;
    }

    frmProcess& newForm() {
        form = std::make_unique<frmProcess>();
        return *form;
    }

    // A parameter file at path holding the tables as they are now.
    void saveFile(const QString& path) { ASSERT_TRUE(DBSave(path)); }

    QTemporaryDir programDir;
    QTemporaryDir workDir;
    QTemporaryDir configDir;
    QString oldCurrent;
    ScriptedDialogs dialogs;
    FakeMain main;
    std::unique_ptr<SocketControl> socket;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<frmProcess> form;
};

}  // namespace editor_test
