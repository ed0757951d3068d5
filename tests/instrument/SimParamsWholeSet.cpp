/*
 * Fills the shared parameter tables with values that follow from nothing but their index, and
 * moves the whole set to or from an instrument record by record. The download reads those tables
 * and the upload writes into the same ones, so a round-trip comparison needs a copy taken before
 * the upload. Both transfers run between XSTART and XSTOP and pass each status through one Runner,
 * whose first failure stops the loops that follow. The tables are used from index 1, and layers
 * form chains of slots that start at their process.
 */
#include "instrument/SimParamsWholeSet.h"

#include "common/ParamTables.h"

#include "link/CmdSet.h"
#include "link/Comm.h"
#include "params/Model.h"

namespace {

// Keeps the first failure and counts the operations.
struct Runner {
    WholeSetTransfer r;
    // Hands the outcome back as a bool so that callers can join calls with && or break on it. The
    // count includes the failed operation and the closing XSTOP, while status and failedAt stay as
    // the first failure set them.
    bool operator()(int16_t s, const QString& what) {
        ++r.operations;
        if (s != 0 && r.status == 0) {
            r.status = s;
            r.failedAt = what;
        }
        return s == 0;
    }
};

// Gives texts such as "layer 12", so that failedAt names the very record that stopped a transfer.
QString label(const char* what, int n) { return QLatin1String(what) + QLatin1Char(' ') + QString::number(n); }

}  // namespace

void ClearWholeParameterSet() {
    ResetParameterTables();
}

void FillWholeParameterSet() {
    // Starting from reset tables leaves entries the loops skip, such as index 0 and unused layer
    // slots, in their reset state. As no value is random, two fills give equal tables.
    ClearWholeParameterSet();
    // Processes: 1 to 4 groups each; every third process has a co-deposition group of 2 to 4.
    int slot = 1;
    for (int p = 1; p <= NUM_PROCESSES; ++p) {
        ProcessRecord& pr = ProcessList[p];
        pr.Name = QStringLiteral("Proc_") + QString::number(p);
        // A no-break space at a name's ends is part of the name.
        if (p % 10 == 5) pr.Name = QChar(0xA0) + pr.Name + QChar(0xA0);
        // A co-deposition group is the last group of its process. Process 3 has 3 % 4 + 1 = 4
        // groups, and the last has 2 + 0 + 1 = 3 members, so it takes 6 slots: 6 to 11, after 2
        // for process 1 and 3 for process 2.
        const int groups = p % 4 + 1;
        const int codepGroup = p % 3 == 0 ? groups - 1 : -1;
        // Slots are handed out in one unbroken run, so a process starts right after the last slot
        // of the one before. With 99 processes the run ends at slot 299, which LayerPool must be
        // able to index.
        pr.First_Layer = static_cast<int16_t>(slot);
        pr.Number_Layers = static_cast<int16_t>(groups);
        int count = 0;
        for (int g = 0; g < groups; ++g) {
            const int members = g == codepGroup ? 2 + p % 3 + (p % 2) : 1;  // 2..4 in a co-deposition group
            for (int m = 0; m < members; ++m, ++slot, ++count) {
                LayerRecord& l = LayerPool[slot];
                const int k = slot;
                // The values are written as a whole number times the step, not as decimal
                // literals, because the two can differ in the last bit: 3 * 0.1 is not equal to
                // 0.3. An exact comparison after a round trip depends on this form.
                l.Rate = (10 + k % 90) * 0.1;
                l.Final_Thick = (100 + k % 900) * 0.001;
                // Slot 7 gets 40000, above the int16_t limit of 32767, slot 14 gets 600, and slots
                // that are no multiple of 7 get 0.
                l.Time_Setpoint = k % 7 == 0 ? (k % 2 ? 40000 : 600) : 0;  // beyond 16 bits too
                l.Thick_Limit = (k % 5) * 0.001;
                l.Start_Mode = static_cast<int16_t>(k % 2);
                // Members of a co-deposition group get outputs 1, 2 and so on, so no two of them
                // share one. A single layer takes one of 1 to 4 from its slot number.
                l.Output_Number = static_cast<int16_t>(members > 1 ? m + 1 : 1 + k % 4);
                l.Max_Power1 = (200 + k % 50) * 0.1;
                l.Slew_Rate1 = (10 + k % 40) * 0.1;
                l.Sensor1 = 1;
                l.Sensor2 = static_cast<int16_t>(k % 2);
                l.Sensor3 = static_cast<int16_t>(k % 3 == 0);
                l.Sensor4 = 0;
                l.Ramp1_Enabled = k % 2;
                l.Ramp1_Start = (k % 20) * 0.001;
                l.Ramp1_Rate = (k % 30) * 0.1;
                l.Ramp1_Time = k % 60;
                l.Ramp2_Enabled = 0;
                l.Ramp2_Start = 5 * 0.001;
                l.Ramp2_Rate = 15 * 0.1;
                l.Ramp2_Time = 9;
                // The remainder plus 1 keeps the number within 1 to NUM_FILMS, so a layer always
                // points at a film filled below.
                l.Film_Number = static_cast<int16_t>(1 + k % NUM_FILMS);
                l.Free = 0;
                l.Min_Power1 = (k % 10) * 0.1;
                l.Power_Alarm_Time = k % 9;
                l.Rate_Dev_Attn = k % 11 == 0 ? 4000 : 5 * 0.1;  // 40000 on the wire
                l.Rate_Dev_Alert = 10 * 0.1;
                l.Rate_Dev_Alarm = 20 * 0.1;
                l.Ramp3_Enabled = 1;
                l.Ramp3_Start = 3 * 0.001;
                l.Ramp3_Rate = 4 * 0.1;
                l.Ramp3_Time = 6;
                l.FS_Rate = 100 * 0.1;
                l.FS_Thick = 100 * 0.1;
                // Rate ramp 4 never travels.
                l.Ramp4_Enabled = 1;
                l.Ramp4_Start = 0.5;
                l.Ramp4_Rate = 2;
                l.Ramp4_Time = 30;
                const bool last = m + 1 == members;
                // Members of a group are linked through CoDep_Layer, and -1 ends the group. In
                // process 3, slot 9 points to 10, 10 to 11, and 11 holds -1.
                l.CoDep_Layer = static_cast<int16_t>(last ? -1 : slot + 1);
                // Only the last member of a group may lead on to the next group, whose first slot
                // is the one that follows. In process 3, slots 6, 7 and 8 point to 7, 8 and 9, and
                // the rest hold -1.
                l.Next_Layer = static_cast<int16_t>(last && g + 1 < groups ? slot + 1 : -1);
            }
        }
        // Counts slots, not groups: process 3 has Number_Layers 4 but 6 here. The upload gives
        // this count to its chain cursor, so it must cover the co-deposition members too.
        pr.Number_Act_Layers = static_cast<int16_t>(count);
    }
    for (int n = 1; n <= NUM_FILMS; ++n) {
        FilmRecord& f = FilmList[n];
        f.Name = QStringLiteral("Film_") + QString::number(n);
        if (n % 10 == 3) f.Name = QChar(0xA0) + f.Name + QChar(0xA0);
        // Film 10 gets 40010 and film 11 gets 31, so both large and small values are present.
        f.Pterm = n % 10 == 0 ? 40000 + n : 20 + n;  // a decimal text beyond 16 bits too
        f.Iterm = (5 + n) * 0.1;
        f.Dterm = (n % 7) * 0.1;
        f.Material_Index = static_cast<int16_t>(1 + n % NUM_MATERIALS);
        f.Pocket = static_cast<int16_t>(n % 16);
        f.Tooling = static_cast<int16_t>(90 + n % 20);
        f.Quality_Dev = static_cast<int16_t>(n % 10);
        f.Quality_Cts = static_cast<int16_t>(n % 5);
        // Stability limits are off (0 or 1) or 24 counts and more.
        f.Stability_Single = static_cast<int16_t>(n % 5 == 0 ? n % 2 : 24 + n % 50);
        // The divisor differs from the one for the single limit, so the two are not switched off
        // in the same films throughout. Film 7 gets 1 and film 14 gets 0; the others lie between
        // 24 and 323.
        f.Stability_Total = static_cast<int16_t>(n % 7 == 0 ? n % 2 : 24 + n % 300);
        f.Crystal_Fail = 3;  // never travels
        f.Ramp1_Power = (50 + n) * 0.1;
        f.Ramp1_Time = 10 + n;
        f.Soak1_Time = 20 + n;
        f.Ramp2_Power = (60 + n) * 0.1;
        f.Ramp2_Time = 5;
        f.Soak2_Time = 6;
        f.Idle_Power = 15 * 0.1;
        f.Idle_Ramp_Time = 3;
        f.Feed_Power = 25 * 0.1;
        f.Feed_Ramp = 4;
        f.Feed_Time = 7;
        f.Shutter_Delay = n % 4;
        f.Capture = (n % 9) * 0.1;
        f.Control_Error = static_cast<int16_t>(n % 3);
        f.Control_Error_Percent = (n % 20) * 0.1;
        f.Sampling = static_cast<int16_t>(n % 3);
        f.Sample_Accuracy = (n % 11) * 0.1;
        f.Sample_Hold = static_cast<int16_t>(n % 30);
        f.Sample_Time = static_cast<int16_t>(n % 40);
        int16_t* sens[] = {&f.Sens1_Fail, &f.Sens1_Pos, &f.Sens1_Back, &f.Sens1_BkPos,
                           &f.Sens2_Fail, &f.Sens2_Pos, &f.Sens2_Back, &f.Sens2_BkPos,
                           &f.Sens3_Fail, &f.Sens3_Pos, &f.Sens3_Back, &f.Sens3_BkPos,
                           &f.Sens4_Fail, &f.Sens4_Pos, &f.Sens4_Back, &f.Sens4_BkPos};
        // The pointers repeat in the order Fail, Pos, Back, BkPos, so i % 4 == 2 picks the Back
        // members. These stay within 1 to 4, and the others within 0 to 5: film 1 gets Sens1_Fail
        // 1 and Sens1_Back 4. Changing the order of the array changes which members get which
        // range.
        for (int i = 0; i < 16; ++i) *sens[i] = static_cast<int16_t>(i % 4 == 2 ? 1 + (n + i) % 4 : (n + i) % 6);
        // The third and fourth ramps and the extra feed phases never travel.
        f.Ramp3_Power = 1; f.Ramp3_Time = 2; f.Soak3_Time = 3;
        f.Ramp4_Power = 4; f.Ramp4_Time = 5; f.Soak4_Time = 6;
        f.Feed2_Power = 7; f.Feed2_Ramp = 8; f.Feed2_Time = 9;
        f.Feed3_Power = 10; f.Feed3_Ramp = 11; f.Feed3_Time = 12;
        f.Control_Delay = static_cast<int16_t>(n % 5);
    }
    for (int n = 1; n <= NUM_MATERIALS; ++n) {
        MaterialRecord& m = MaterialList[n];
        m.Name = QStringLiteral("Mat") + QString::number(n);
        // Here the no-break space stands at the front only, so trimming at one end shows up apart
        // from trimming at both.
        if (n % 10 == 4) m.Name = QChar(0xA0) + m.Name;
        m.Density = (100 + 17 * n) * 0.01;
        m.ZFactor = (200 + 9 * n) * 0.001;
    }
    SystemBlock& s = SystemParams;
    s.Period = 50 * 0.01;
    s.Simulate = 1;
    s.SystemTooling = 95;
    s.MinFreq = 48 * 0.1;
    s.MaxFreq = 60 * 0.1;
    s.DevGraph = 25;
    s.PassEnable = 1;
    s.Password = 2345;
    s.AlarmSound = 1;
    s.AlertSound = 0;
    s.AttnSound = 1;
    // Never in the set: the toolings, the power scales, Alpha and Baud.
    s.Baud = 3;
    s.Xtool1 = 91; s.Xtool2 = 92; s.Xtool3 = 93; s.Xtool4 = 94;
    s.PowerScale1 = 1; s.PowerScale2 = 2; s.PowerScale3 = 3; s.PowerScale4 = 4;
    s.Alpha = 2.5;
    // Four channels are filled whatever the instrument has. The transfers stop at
    // Comm_GetChannels(), so with two channels the entries 3 and 4 stay local.
    for (int c = 1; c <= 4; ++c) {
        SensorRecord& se = SensorList[c];
        se.Tooling = 90 + c;
        se.Shutter = c % 3;
        // Whole milliseconds divided by 1000, so channel 1 gets 0.25. Dividing and multiplying by
        // 0.001 may differ in the last bit, so the form matters here as well.
        se.Shutter_Delay = (250 * c) / 1000.0;
        se.Num_Positions = 4 + c;
        se.Current_Position = c;
        se.Control_Type = c % 4;
        se.Drive_Type = c % 6;
        se.Feedback_Type = c % 5;
        se.Indexer_Delay = 10 * c;
        // The channel number stands in the first field here, in the second for the sensor relays,
        // the third for the source inputs and the fourth for the source relays. Lists that get
        // mixed up in a transfer therefore compare as different.
        se.UseInputs = QStringLiteral("%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:%2").arg(c).arg(c % 2);
        se.UseRelays = QStringLiteral("0:%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(c);
        SourceRecord& so = SourceList[c];
        // Runs through -0.5, 1.5, 3.5 and 5.5, so one scale is negative.
        so.Voltage_Scale = (-25 + 20 * c) / 10.0;
        so.Shutter = c % 2 ? 2 : 0;
        so.Shutter_Delay = (100 * c) / 1000.0;
        so.Num_Positions = c;
        so.Current_Position = 1;
        so.Control_Type = (c + 1) % 4;
        so.Drive_Type = (c + 2) % 6;
        so.Feedback_Type = (c + 3) % 5;
        so.Indexer_Delay = c;
        so.UseInputs = QStringLiteral("0:0:%1:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(c);
        so.UseRelays = QStringLiteral("0:0:0:%1:0:0:0:0:0:0:0:0:0:0:0:0").arg(c);
    }
    for (int n = 1; n <= NUM_INPUTS; ++n) {
        InputRecord& i = InputList[n];
        i.Name = QStringLiteral("In_") + QString::number(n);
        i.NameMode = n % 2;
        i.Level = n % 2;
        i.Pin = n;
        i.UsedBy = n % 5;
        // Relays are filled in the loop over the inputs, so RelayList must reach index NUM_INPUTS
        // as well.
        RelayRecord& r = RelayList[n];
        r.Name = QStringLiteral("Rly_") + QString::number(n);
        r.NameMode = 1 - n % 2;
        r.Type = n % 2;
        r.Pulses = n % 3;
        r.Width = (100 * n) / 1000.0;
        // Pins run the opposite way to the input pins: input 1 has pin 1, relay 1 has pin 16.
        r.Pin = 17 - n;
        r.UsedBy = (n + 1) % 5;
    }
    for (int n = 1; n <= NUM_LOGIC; ++n) {
        LogicRecord& st = LogicList[n];
        st.IfTerms.fill(0);
        // Each fourth statement is left undefined, with its terms and Then at 0, so that empty
        // statements travel among the defined ones.
        if (n % 4 == 0) {
            st.Name = QStringLiteral("<Empty>");
            st.Defined = 0;
            st.Then = 0;
            continue;
        }
        st.Name = QStringLiteral("Stmt_") + QString::number(n);
        st.Defined = 1;
        // Input n AND NOT Relay n, or (SoftNode AND Timer) OR Deposit state.
        if (n % 2) {
            // n % 16 + 1 keeps the number added to the hundreds within 1 to 16 for a statement
            // number of any size. Statement 1 gets 102 and 202. IfTerms[0] stays 0 in both forms.
            st.IfTerms[1] = 100 + (n % 16) + 1;
            st.IfTerms[2] = 3;
            st.IfTerms[3] = 5;
            st.IfTerms[4] = 200 + (n % 16) + 1;
        } else {
            st.IfTerms[1] = 6;
            st.IfTerms[2] = 301;
            st.IfTerms[3] = 3;
            st.IfTerms[4] = 401;
            st.IfTerms[5] = 7;
            st.IfTerms[6] = 4;
            st.IfTerms[7] = 710;
        }
        // Statement 17 gets 202 again, the same as statement 1.
        st.Then = 200 + (n % 16) + 1;
    }
}

WholeSetTransfer DownloadWholeSet() {
    Runner run;
    Comm_SendCommand(QStringLiteral("XSTART"));
    // A refused XSTART leaves a status other than 0, so the loops below do not start and only
    // XSTOP follows.
    run(Comm_GetStatus(), QStringLiteral("XSTART"));
    const int channels = Comm_GetChannels();
    for (int p = 1; p <= NUM_PROCESSES && run.r.status == 0; ++p) {
        if (!run(WriteProcess(p, 0), label("process", p))) break;
        // The chain comes from the local table, so the layers are sent in chain order. The break
        // leaves only this inner loop; the condition of the outer one then ends the rest.
        for (const ChainStep& s : WalkProcessChain(p).steps)
            if (!run(WriteLayer(s.slot, 0), label("layer", s.slot))) break;
    }
    for (int n = 1; n <= NUM_FILMS && run.r.status == 0; ++n) run(WriteFilm(n, 0), label("film", n));
    for (int n = 1; n <= NUM_MATERIALS && run.r.status == 0; ++n) run(WriteMaterial(n, 0), label("material", n));
    if (run.r.status == 0) run(WriteSystem(0), QStringLiteral("system"));
    for (int n = 1; n <= channels && run.r.status == 0; ++n) {
        // The && chain stops at the first failure, so a refused sensor is not followed by its
        // inputs and relays. A channel that succeeds counts as three operations.
        run(WriteSensor(n, 0, SensorList), label("sensor", n)) &&
            run(WriteSensorInputs(n, SensorList), label("sensor inputs", n)) &&
            run(WriteSensorRelays(n, SensorList), label("sensor relays", n));
    }
    for (int n = 1; n <= channels && run.r.status == 0; ++n) {
        run(WriteSource(n, 0, SourceList), label("source", n)) &&
            run(WriteSourceInputs(n, SourceList), label("source inputs", n)) &&
            run(WriteSourceRelays(n, SourceList), label("source relays", n));
    }
    // There are four relays and four inputs to a channel, so two channels transfer numbers 1 to 8.
    for (int n = 1; n <= channels * 4 && run.r.status == 0; ++n) run(WriteRelay(n, 0, RelayList), label("relay", n));
    for (int n = 1; n <= channels * 4 && run.r.status == 0; ++n) run(WriteInput(n, 0, InputList), label("input", n));
    for (int n = 1; n <= NUM_LOGIC && run.r.status == 0; ++n) {
        // WriteLogic returns its status as a double, which is narrowed to the int16_t that Runner
        // takes.
        const double r = WriteLogic(n, LogicList);
        run(static_cast<int16_t>(r), label("statement", n));
    }
    // XSTOP goes out after a failure too, so a transfer that was begun is also ended. Its own
    // status is reported only if nothing failed before.
    Comm_SendCommand(QStringLiteral("XSTOP"));
    run(Comm_GetStatus(), QStringLiteral("XSTOP"));
    return run.r;
}

WholeSetTransfer UploadWholeSet() {
    Runner run;
    Comm_SendCommand(QStringLiteral("XSTART"));
    run(Comm_GetStatus(), QStringLiteral("XSTART"));
    const int channels = Comm_GetChannels();
    for (int p = 1; p <= NUM_PROCESSES && run.r.status == 0; ++p) {
        // The process has to be read first, because its First_Layer and Number_Act_Layers steer
        // the walk over its layers. Nothing is cleared here, so slots outside the chains keep what
        // they held.
        if (!run(ReadProcess(p, 0), label("process", p))) break;
        // Each slot's links come with the slot itself: the walk follows them as it reads.
        LayerChainCursor chain(ProcessList[p].First_Layer, ProcessList[p].Number_Act_Layers);
        ChainStep s;
        // A slot must be read before next() is called again, or the walk would follow the links
        // that the table held earlier. A failed read leaves the loop at once for the same reason.
        while (chain.next(s))
            if (!run(ReadLayer(s.slot, 0), label("layer", s.slot))) break;
    }
    for (int n = 1; n <= NUM_FILMS && run.r.status == 0; ++n) run(ReadFilm(n, 0), label("film", n));
    for (int n = 1; n <= NUM_MATERIALS && run.r.status == 0; ++n) run(ReadMaterial(n, 0), label("material", n));
    if (run.r.status == 0) run(ReadSystem(0), QStringLiteral("system"));
    for (int n = 1; n <= channels && run.r.status == 0; ++n) {
        run(ReadSensor(n, 0, SensorList), label("sensor", n)) &&
            run(ReadSensorInputs(n, SensorList), label("sensor inputs", n)) &&
            run(ReadSensorRelays(n, SensorList), label("sensor relays", n));
    }
    for (int n = 1; n <= channels && run.r.status == 0; ++n) {
        run(ReadSource(n, 0, SourceList), label("source", n)) &&
            run(ReadSourceInputs(n, SourceList), label("source inputs", n)) &&
            run(ReadSourceRelays(n, SourceList), label("source relays", n));
    }
    for (int n = 1; n <= channels * 4 && run.r.status == 0; ++n) run(ReadRelay(n, 0, RelayList), label("relay", n));
    for (int n = 1; n <= channels * 4 && run.r.status == 0; ++n) run(ReadInput(n, 0, InputList), label("input", n));
    for (int n = 1; n <= NUM_LOGIC && run.r.status == 0; ++n) run(ReadLogic(n, LogicList), label("statement", n));
    Comm_SendCommand(QStringLiteral("XSTOP"));
    run(Comm_GetStatus(), QStringLiteral("XSTOP"));
    return run.r;
}
