// The material Retry questions (answered by a script) and the model checks before a download.
#include "test_cmd_fixture.h"

#include "platform/AppInfo.h"
#include "platform/ScriptedDialogs.h"

namespace {

// Fixture that scripts the simulator's answers to material queries. A test fills `replies`, and
// the handler installed in SetUp reads that list when a query arrives, so a test can swap the list
// between reads without installing a new handler. The list must hold at least one entry before the
// first query, because the index is clamped to size - 1.
class CmdMaterial : public CmdLinkTest {
protected:
    // Replies to "F" queries, one per exchange in order; the last one repeats.
    QStringList replies;
    // Position in `replies`, advanced by each query. It has to go back to 0 whenever a new list is
    // set, or the next read starts partway through it.
    int queries = 0;
    void SetUp() override {
        CmdLinkTest::SetUp();
        // Installed after the base SetUp, which creates the simulator this call needs. Commands
        // without a question mark are writes and get a good frame with no data; they do not use up
        // a reply.
        answer(QStringLiteral("F"), [this](const QString& c) {
            if (!c.contains(QLatin1Char('?'))) return SimReply{'A', QString()};
            // With three replies, the queries take indexes 0, 1 and 2, and a fourth query takes
            // index 2 again.
            const QString r = replies.at(std::min<qsizetype>(queries++, replies.size() - 1));
            return SimReply{'A', r};
        });
    }
};

// Items 1, 2 and 3 are the name, the density and the z-factor. The expected numbers repeat the
// scaling of the wire form, hundredths for density and thousandths for the z-factor, so the
// doubles can be compared exactly. "381 extra" shows that text after the leading number is
// ignored.
TEST_F(CmdMaterial, ValuesInRangeAreStoredWithoutAQuestion) {
    ScriptedDialogs dialogs;
    replies = {QStringLiteral("1932")};
    EXPECT_EQ(ReadMaterial(7, 2), 0);
    EXPECT_EQ(MaterialList[7].Density, 1932 * 0.01);
    replies = {QStringLiteral("381 extra")};
    queries = 0;
    EXPECT_EQ(ReadMaterial(7, 3), 0);
    EXPECT_EQ(MaterialList[7].ZFactor, 381 * 0.001);
    replies = {QStringLiteral("Gold Alloy")};
    queries = 0;
    EXPECT_EQ(ReadMaterial(7, 1), 0);
    EXPECT_EQ(str(MaterialList[7].Name), str(pad16("Gold")));  // the first word only
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

// One scripted read: the replies the instrument gives, the buttons pressed in order, and the
// questions, command count and table content expected from them.
struct RetryCase {
    const char* name;
    int item;
    QStringList replies;
    QList<int> answers;
    QStringList questions;
    // One for the first attempt plus one for each Yes: two Yes answers make 3, while a No adds
    // nothing.
    int exchanges;
    std::function<void()> check;
};

// The density cases pin a range that includes 0.4 and excludes 100: a reply of 40 is stored, while
// 30 (0.3) and 10000 (100) raise the question. For the z-factor, 100 (0.1) is still accepted, and
// "abc" reads as 0 and is refused. After a No the table keeps its default.
TEST_F(CmdMaterial, ReadQuestionsRetryOnYesAndKeepOnNo) {
    // The density and z-factor questions quote the name held in the table at its full 16
    // characters, so six blanks follow "Material 7" in the expected text. The question about the
    // name itself gives the material number instead.
    const QString name7 = pad16("Material 7");
    const std::vector<RetryCase> cases = {
        {"density out of range, No", 2, {"30"}, {vbNo},
         {name7 + QStringLiteral(" Density = 0.3 upload failed.  Retry?")}, 1,
         [] { EXPECT_EQ(MaterialList[7].Density, 1.0); }},
        {"density out of range, Yes then good", 2, {"30", "1000000", "1932"}, {vbYes, vbYes},
         {name7 + QStringLiteral(" Density = 0.3 upload failed.  Retry?"),
          name7 + QStringLiteral(" Density = 10000 upload failed.  Retry?")},
         3, [] { EXPECT_EQ(MaterialList[7].Density, 1932 * 0.01); }},
        {"upper bound excluded", 2, {"10000"}, {vbNo},
         {name7 + QStringLiteral(" Density = 100 upload failed.  Retry?")}, 1,
         [] { EXPECT_EQ(MaterialList[7].Density, 1.0); }},
        {"lower bound included", 2, {"40"}, {}, {}, 1, [] { EXPECT_EQ(MaterialList[7].Density, 40 * 0.01); }},
        {"z-factor out of range", 3, {"abc"}, {vbNo},
         {name7 + QStringLiteral(" ZFactor = 0 upload failed.  Retry?")}, 1,
         [] { EXPECT_EQ(MaterialList[7].ZFactor, 1.0); }},
        {"z-factor lower bound", 3, {"100"}, {}, {}, 1, [] { EXPECT_EQ(MaterialList[7].ZFactor, 100 * 0.001); }},
        {"empty name, Yes then good", 1, {"", "Silver"}, {vbYes},
         {QStringLiteral("Material # 7 name upload failed.  Retry?")}, 2,
         [] { EXPECT_EQ(str(MaterialList[7].Name), str(pad16("Silver"))); }},
        {"empty name, No", 1, {""}, {vbNo}, {QStringLiteral("Material # 7 name upload failed.  Retry?")}, 1,
         [] { EXPECT_EQ(str(MaterialList[7].Name), str(pad16("Material 7"))); }},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases may have stored a density or a name, and both the checks and the question
        // texts count on the defaults.
        InitDefaults();
        ScriptedDialogs dialogs;
        dialogs.boxAnswers = c.answers;
        replies = c.replies;
        queries = 0;
        clearLog();
        // The result is 0 in the No cases too: declining a retry keeps the old value and does not
        // count as a failed read.
        EXPECT_EQ(ReadMaterial(7, c.item), 0);
        // Comparing the joined texts checks the number and order of the questions as well as their
        // wording.
        EXPECT_EQ(joined(dialogs.boxTexts()), joined(c.questions));
        for (const MsgBoxCall& b : dialogs.boxes) {
            EXPECT_EQ(b.buttons, vbYesNo);
            EXPECT_EQ(b.icon, 0);
            EXPECT_EQ(str(b.title), str(kAppTitle));
        }
        EXPECT_EQ(sent().size(), c.exchanges);
        c.check();
    }
}

// Item 0 reads name, density and z-factor in that order. The first two succeed and the third gets
// status 'B', which comes back as 3. Unlike a value out of range, a failed exchange during a read
// ends it without asking.
TEST_F(CmdMaterial, ReadStopsAtAFailedExchangeWithoutAQuestion) {
    ScriptedDialogs dialogs;
    sim->setStatusFor(QStringLiteral("F7? 3"), 'B');
    replies = {QStringLiteral("Gold"), QStringLiteral("1932")};
    // These values differ from the defaults and from the scripted replies, so either kind of
    // overwrite shows in the final comparison.
    MaterialList[7].Name = QStringLiteral("Before");
    MaterialList[7].Density = 2.7;
    const MaterialRecord before = MaterialList[7];
    clearLog();
    EXPECT_EQ(ReadMaterial(7, 0), 3);
    EXPECT_EQ(joined(sent()), "F7? 1|F7? 2|F7? 3");
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    // A material whose read failed keeps what it held: neither the name nor the density read
    // before the failure is stored.
    EXPECT_TRUE(MaterialList[7] == before);
}

// Writing differs from reading here: a failed exchange does raise the Retry question. Status 'B'
// is returned as 3 and 'D' as 5 once the user says No.
TEST_F(CmdMaterial, WriteQuestionsAfterAFailedExchange) {
    MaterialList[7].Density = 19.32;
    MaterialList[7].ZFactor = 0.381;
    const QString name7 = pad16("Material 7");
    {
        // Yes sends the same item again; the second attempt succeeds.
        ScriptedDialogs dialogs;
        dialogs.boxAnswers = {vbYes};
        // The last argument limits the fault to one exchange, so the repeated command gets
        // through.
        sim->setStatusFor(QStringLiteral("F7 2,"), 'D', 1);
        clearLog();
        EXPECT_EQ(WriteMaterial(7, 0), 0);
        // The density command appears twice and the name command once: Yes repeats only the item
        // that failed, then the write goes on to the z-factor. 19.32 travels as 1932 and 0.381 as
        // 381.
        EXPECT_EQ(joined(sent()), str(QStringLiteral("F7 1,") + name7) + "|F7 2,1932|F7 2,1932|F7 3,381");
        EXPECT_EQ(joined(dialogs.boxTexts()), str(name7 + QStringLiteral(" Density = 19.32 download failed.  Retry?")));
        EXPECT_EQ(dialogs.boxes.first().buttons, vbYesNo);
    }
    {
        // No returns the failure, which ends the whole write.
        ScriptedDialogs dialogs;
        dialogs.boxAnswers = {vbNo};
        sim->clearFaults();
        // Set without a count, so the fault would also meet a retry; the single command in the log
        // comes from the No.
        sim->setStatusFor(QStringLiteral("F7 1,"), 'B');
        clearLog();
        EXPECT_EQ(WriteMaterial(7, 0), 3);
        EXPECT_EQ(sent().size(), 1);
        EXPECT_EQ(joined(dialogs.boxTexts()), str(name7 + QStringLiteral(" material name download failed.  Retry?")));
    }
    {
        ScriptedDialogs dialogs;
        // The retry fails as well, so the same question is asked a second time, and the No then
        // hands back the status of the last attempt.
        dialogs.boxAnswers = {vbYes, vbNo};
        sim->clearFaults();
        sim->setStatusFor(QStringLiteral("F7 3,"), 'D');
        clearLog();
        EXPECT_EQ(WriteMaterial(7, 3), 5);
        EXPECT_EQ(joined(sent()), "F7 3,381|F7 3,381");
        EXPECT_EQ(joined(dialogs.boxTexts()), str(name7 + QStringLiteral(" ZFactor = 0.381 download failed.  Retry?") +
                                                  QStringLiteral("|") + name7 +
                                                  QStringLiteral(" ZFactor = 0.381 download failed.  Retry?")));
    }
    {
        // A busy link is a failure like any other: the question comes all the same.
        ScriptedDialogs dialogs;
        dialogs.boxAnswers = {vbNo};
        sim->clearFaults();
        // With the link marked busy nothing reaches the transport, which is why the log stays
        // empty although the question is asked.
        CommLink().CommStatus = COMM_BUSY;
        clearLog();
        EXPECT_EQ(WriteMaterial(7, 2), COMM_BUSY);
        EXPECT_TRUE(sent().isEmpty());
        EXPECT_EQ(dialogs.boxes.size(), 1);
        CommLink().CommStatus = COMM_OK;
    }
}

// ---- model checks ----

class CmdChecks : public CmdLinkTest {
protected:
    // Process 1 with the given slots in one chain; groups[i] lists the slots of group i.
    void buildProcess(int p, const std::vector<std::vector<int>>& groups) {
        // Counts the slots of all groups, whereas Number_Layers below counts groups. Each group
        // must hold at least one slot, since the first slot of the next group is read for the
        // link.
        int count = 0;
        for (size_t g = 0; g < groups.size(); ++g) {
            for (size_t m = 0; m < groups[g].size(); ++m) {
                LayerRecord& l = LayerPool[groups[g][m]];
                l.Film_Number = 1;
                l.Free = 0;
                // Members are linked through CoDep_Layer, and only the last member of a group
                // carries Next_Layer. For {{1, 2}, {3}}, slot 1 has member 2, slot 2 has next
                // layer 3, and slot 3 ends with -1 in both; Number_Layers is 2 and
                // Number_Act_Layers is 3.
                const bool last = m + 1 == groups[g].size();
                l.CoDep_Layer = static_cast<int16_t>(last ? -1 : groups[g][m + 1]);
                l.Next_Layer = static_cast<int16_t>(last && g + 1 < groups.size() ? groups[g + 1][0] : -1);
                ++count;
            }
        }
        ProcessList[p].First_Layer = static_cast<int16_t>(groups.empty() ? -1 : groups[0][0]);
        ProcessList[p].Number_Layers = static_cast<int16_t>(groups.size());
        ProcessList[p].Number_Act_Layers = static_cast<int16_t>(count);
    }
};

// Result 95 means four channels are required and 96 that co-deposition is. The first slot with a
// finding decides, and within one slot the channel check comes before the co-deposition check; the
// last two cases differ only in which slot uses output 3.
TEST_F(CmdChecks, ProcessChannels) {
    struct Case {
        const char* name;
        int channels;
        bool codep;
        std::vector<std::vector<int>> groups;
        std::function<void()> tweak;
        int expected;
    };
    const std::vector<Case> cases = {
        {"no layers", 2, false, {}, {}, 0},
        {"two channels, outputs 1 and 2", 2, false, {{1}, {2}}, [] { LayerPool[2].Output_Number = 2; }, 0},
        {"second slot uses output 3", 2, false, {{1}, {2}}, [] { LayerPool[2].Output_Number = 3; }, 95},
        {"sensor 4 in use", 2, false, {{1}, {2}}, [] { LayerPool[2].Sensor4 = 1; }, 95},
        {"sensor 3 in use", 2, false, {{1}}, [] { LayerPool[1].Sensor3 = 1; }, 95},
        {"four channels", 4, false, {{1}, {2}}, [] { LayerPool[2].Output_Number = 4; }, 0},
        {"co-deposition without the model", 4, false, {{1, 2}}, {}, 96},
        {"co-deposition model", 4, true, {{1, 2, 3, 4}}, {}, 0},
        {"first slot a co-deposition head decides", 2, false, {{1, 2}}, [] { LayerPool[2].Output_Number = 3; }, 96},
        {"channels before co-deposition in one slot", 2, false, {{1, 2}},
         [] { LayerPool[1].Output_Number = 3; }, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDefaults();
        CommLink().NumChannels = static_cast<int16_t>(c.channels);
        CommLink().HasCoDep = c.codep;
        buildProcess(1, c.groups);
        // Runs after InitDefaults, which would wipe the change. Cases without a tweak hold an
        // empty function, and calling that would throw.
        if (c.tweak) c.tweak();
        EXPECT_EQ(CheckProcessChannels(1), c.expected);
    }
    // A count of 0 looks at no slot, even when the first layer is set.
    InitDefaults();
    CommLink().NumChannels = 2;
    // Output 4 on a two-channel instrument would give 95 if the slot were looked at.
    LayerPool[9].Output_Number = 4;
    ProcessList[2].First_Layer = 9;
    ProcessList[2].Number_Act_Layers = 0;
    EXPECT_EQ(CheckProcessChannels(2), 0);
    // A damaged, looped chain ends.
    LayerPool[9].Output_Number = 1;
    // The slot names itself as its next layer and the count asks for 30000 steps; the check must
    // still return.
    LayerPool[9].Next_Layer = 9;
    ProcessList[2].Number_Act_Layers = 30000;
    EXPECT_EQ(CheckProcessChannels(2), 0);
    LayerPool[9].Next_Layer = -1;
}

// The check's own walk: a slot's co-deposition member comes before its next layer, and a link
// outside the pool ends the walk without reaching past the table.
TEST_F(CmdChecks, ProcessWalkFollowsTheMemberFirst) {
    InitDefaults();
    CommLink().NumChannels = 2;
    CommLink().HasCoDep = true;
    ProcessList[3].First_Layer = 20;
    // A count of 2 allows the head and one more slot, so the result tells which of the two links
    // was followed.
    ProcessList[3].Number_Act_Layers = 2;
    LayerPool[20].Next_Layer = 21;   // a damaged slot that has both links
    LayerPool[20].CoDep_Layer = 22;
    LayerPool[21].Output_Number = 3;
    EXPECT_EQ(CheckProcessChannels(3), 0);  // slot 21 is not visited
    LayerPool[22].Sensor4 = 1;
    EXPECT_EQ(CheckProcessChannels(3), 95);
    CommLink().HasCoDep = false;
    // Slot 20 heads a co-deposition group, so it yields 96 before the walk gets to the sensor set
    // in slot 22.
    EXPECT_EQ(CheckProcessChannels(3), 96);
    CommLink().HasCoDep = true;
    LayerPool[22].Sensor4 = 0;
    for (int link : {1000, 32767, -32768, 0}) {
        SCOPED_TRACE(link);
        LayerPool[20].CoDep_Layer = -1;
        LayerPool[20].Next_Layer = static_cast<int16_t>(link);
        // The count asks for more slots than the chain has, so the bad link, not the count, has to
        // end the walk.
        ProcessList[3].Number_Act_Layers = 5;
        EXPECT_EQ(CheckProcessChannels(3), 0);
        ProcessList[3].First_Layer = static_cast<int16_t>(link);
        EXPECT_EQ(CheckProcessChannels(3), 0);
        ProcessList[3].First_Layer = 20;
    }
    InitDefaults();
}

// Sens1_Back and Sens2_Back above the channel count give 95, but a Sens3_Back of 4 is accepted
// even with two channels. With four channels the same values of 3 and 4 pass.
TEST_F(CmdChecks, FilmChannels) {
    CommLink().NumChannels = 2;
    FilmList[1].Sens1_Back = 3;
    EXPECT_EQ(CheckFilmChannels(1), 95);
    FilmList[1].Sens1_Back = 1;
    FilmList[1].Sens2_Back = 4;
    EXPECT_EQ(CheckFilmChannels(1), 95);
    FilmList[1].Sens2_Back = 1;
    FilmList[1].Sens3_Back = 4;
    EXPECT_EQ(CheckFilmChannels(1), 0);
    FilmList[1].Sens1_Back = 3;
    CommLink().NumChannels = 4;
    EXPECT_EQ(CheckFilmChannels(1), 0);
    EXPECT_EQ(str(Comm_ErrorText(95)), "4 Channels Required");
    EXPECT_EQ(str(Comm_ErrorText(96)), "CoDep Required");
}

}  // namespace
