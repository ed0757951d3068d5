// The parameter groups' one table: how many records of each group travel for each channel count,
// the tables in the file's order as the schema lists them, and the note of the records no upload
// read (its marks, its words, and that a download's checks leave those records out).
#include "params/DbSchema.h"
#include "params/ParamChecks.h"
#include "params/ParamGroups.h"

#include <gtest/gtest.h>

namespace {

TEST(ParamGroups, RecordsThatTravelPerGroupAndChannelCount) {
    struct Case {
        int group;
        int channels;
        int records;
    };
    const Case cases[] = {
        {kGroupProcesses, 2, 99},
        {1, 4, 0},
        {kGroupFilms, 0, 50},
        {kGroupMaterials, 4, 100},
        {kGroupRelays, 0, 0},
        {kGroupRelays, 1, 4},
        {kGroupInputs, 3, 12},
        {kGroupInputs, 4, 16},
        {kGroupInputs, 5, 16},
        {kGroupInputs, -1, 0},
        {kGroupSensors, 2, 2},
        {kGroupSources, 9, 4},
        {kGroupLogic, 1, 32},
        {kGroupSystem, 0, 1},
        {10, 4, 0},
        {-1, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupRecords(c.group, c.channels), c.records) << "group " << c.group << ", channels " << c.channels;
}

TEST(ParamGroups, TheSchemaListsTheTablesInTheRowsOrderWithTheOlderLayoutAfterTheSystem) {
    QStringList names;
    for (const DbTableDef& t : ParameterTables()) names << t.name;
    EXPECT_EQ(names, (QStringList{"Processes", "Layers", "Films", "Materials", "System", "Outputs", "Inputs", "Logic",
                                  "Sensors", "Sources", "InputsV9", "RelaysV9"}));
    QStringList rows;
    for (const ParamGroupRow& row : ParamGroupRows()) rows << QString::fromLatin1(TableName(row.table));
    names.removeAll(QStringLiteral("Outputs"));
    names.removeAll(QStringLiteral("Inputs"));
    EXPECT_EQ(rows, names);
    EXPECT_EQ(WholeDownloadGroups(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

class UnreadNote : public ::testing::Test {
protected:
    void SetUp() override { Unread().clear(); }
    void TearDown() override { Unread().clear(); }
};

TEST_F(UnreadNote, NamesTheRunsOfEachGroupInTransferOrder) {
    UnreadRecords u;
    EXPECT_FALSE(u.any());
    EXPECT_EQ(u.text(), QString());
    u.mark(kGroupMaterials, 7, 100);
    u.mark(kGroupFilms, 3, 3);
    u.mark(kGroupInputs, 1, 16);
    u.mark(kGroupSystem, 1, 1);
    u.mark(kGroupProcesses, 98, 500);  // cut at the table's end
    u.mark(1, 1, 10);                  // the group of nothing holds no records
    EXPECT_EQ(u.text(), QStringLiteral("Processes 98 to 99, Films 3, Materials 7 to 100, Inputs, System Setup"));
    // Two channels: the inputs that cannot travel are not named.
    u.markRead(kGroupInputs, 1);
    EXPECT_EQ(u.text({kGroupInputs}, 2), QStringLiteral("Inputs 2 to 8"));
    u.markRead(kGroupMaterials, 50);
    EXPECT_EQ(u.text({kGroupMaterials}, 4), QStringLiteral("Materials 7 to 49, Materials 51 to 100"));
    EXPECT_TRUE(u.unread(kGroupMaterials, 7));
    EXPECT_FALSE(u.unread(kGroupMaterials, 6));
    EXPECT_FALSE(u.unread(kGroupMaterials, 101));
    EXPECT_FALSE(u.anyIn(1));
}

TEST_F(UnreadNote, TwoNotesAreEqualWhenTheSameRecordsAreUnread) {
    UnreadRecords a, b;
    a.mark(kGroupFilms, 5, 5);
    a.markRead(kGroupFilms, 5);
    EXPECT_TRUE(a == b);
    a.mark(kGroupLogic, 2, 3);
    EXPECT_FALSE(a == b);
    b.mark(kGroupLogic, 2, 3);
    EXPECT_TRUE(a == b);
}

// A download's checks leave out the records no upload read: a value there that could not be sent
// stops nothing, since it is not sent.
TEST_F(UnreadNote, TheDownloadChecksLeaveTheUnreadRecordsOut) {
    const MaterialRecord kept = MaterialList[9];
    MaterialList[9].Name = QStringLiteral("Bad!Name");
    const bool refused = !CheckDownloadGroups({kGroupMaterials}, 4).empty();
    Unread().mark(kGroupMaterials, 9, 9);
    EXPECT_TRUE(CheckDownloadGroups({kGroupMaterials}, 4).empty());
    MaterialList[9] = kept;
    EXPECT_TRUE(refused);
}

}  // namespace
