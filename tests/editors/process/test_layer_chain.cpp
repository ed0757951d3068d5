// Layer chain editing over the shared pool: each case runs operations one after the other and
// after every step checks the chain of each process (links, Film_Number, Free), the free slots
// and both counts.
#include "ProcessEditorFixture.h"

#include <set>
#include <vector>

using namespace editor_test;

namespace {

// Top and After both run ChainInsertLayer. Top passes slot 0, which puts the new layer at the head
// of the chain, and After passes the clicked slot.
enum class Op { Top, After, CoDep, Delete };

// A step names the one process it works on. The other process is still checked afterwards, against
// the chain its own last step or the start text gave it.
struct Step {
    Op op;
    int p;
    int slot;               // the clicked record (After, CoDep, Delete)
    // A refused step (GroupFull, NotInChain) is listed with its chain text unchanged, so the
    // checks after it also show that the refusal altered nothing.
    ChainResult result;
    int newSlot;            // the slot an insert must take (0 when nothing is inserted)
    const char* chain;      // process p's chain afterwards
};

// Steps of a case build on each other's tables, so a later newSlot depends on which slots the
// earlier steps took or released.
struct Case {
    const char* name;
    const char* start1;     // process 1's chain before the first step
    const char* start2;     // process 2's, which no step of process 1 may change
    std::vector<Step> steps;
};

// Checks the chain of process p against "1 | 2+3 | 4" and adds its slots to used.
void ExpectChain(int p, const QString& text, std::set<int>& used, const std::string& where) {
    SCOPED_TRACE(where + " process " + std::to_string(p) + " chain '" + text.toStdString() + "'");
    // Bars part groups and plus signs part the members of one group: "1 | 2+3 | 4" becomes {1},
    // {2, 3}, {4}. An empty text gives no groups, which stands for an empty process.
    std::vector<std::vector<int>> groups;
    for (const QString& g : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        std::vector<int> members;
        for (const QString& m : g.split(QLatin1Char('+'), Qt::SkipEmptyParts)) members.push_back(m.trimmed().toInt());
        if (!members.empty()) groups.push_back(members);
    }
    const ProcessRecord& pr = ProcessList[static_cast<size_t>(p)];
    int records = 0;
    for (const auto& g : groups) records += static_cast<int>(g.size());
    // Number_Layers counts groups and Number_Act_Layers counts records, so "1 | 2+3 | 4" needs 3
    // and 4.
    EXPECT_EQ(pr.Number_Layers, static_cast<int>(groups.size()));
    EXPECT_EQ(pr.Number_Act_Layers, records);
    EXPECT_EQ(pr.First_Layer, groups.empty() ? -1 : groups.front().front());
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const auto& g = groups[gi];
        for (size_t mi = 0; mi < g.size(); ++mi) {
            const LayerRecord& l = LayerPool[static_cast<size_t>(g[mi])];
            SCOPED_TRACE("slot " + std::to_string(g[mi]));
            used.insert(g[mi]);
            const bool last = mi + 1 == g.size();
            // Members are linked through CoDep_Layer, and only the last member of a group carries
            // Next_Layer to the head of the next group. In "2+3 | 4", slot 2 has CoDep 3 and Next
            // -1, slot 3 has CoDep -1 and Next 4.
            EXPECT_EQ(l.CoDep_Layer, last ? -1 : g[mi + 1]);
            EXPECT_EQ(l.Next_Layer, !last ? -1 : (gi + 1 < groups.size() ? groups[gi + 1].front() : -1));
            EXPECT_EQ(l.Film_Number, 1);
            EXPECT_EQ(l.Free, 0);
        }
    }
    // CountLayers is compared as well as the stored counts because it works from the links: the
    // looped chain below makes it return 3 while the record claims 500.
    const LayerCounts c = CountLayers(p);
    EXPECT_EQ(c.groups, static_cast<int>(groups.size()));
    EXPECT_EQ(c.records, records);
}

// Slots 1..20 outside every chain are unused and marked free.
void ExpectFreeSlots(const std::set<int>& used, const std::string& where) {
    // Twenty slots are enough for the case table, whose chains reach no higher than slot 6. The
    // set must already hold the slots of both processes, or a slot in use would be reported as not
    // free.
    for (int s = 1; s <= 20; ++s) {
        if (used.count(s)) continue;
        const LayerRecord& l = LayerPool[static_cast<size_t>(s)];
        EXPECT_TRUE(IsLayerSlotUnused(l)) << where << " slot " << s;
        EXPECT_EQ(l.Free, 1) << where << " slot " << s;
    }
}

class LayerChainTable : public EditorTest {};

}  // namespace

TEST_F(LayerChainTable, EveryStepLeavesLinksFilmsFreeAndCountsTrue) {
    // Inserts take the lowest unused slot of the shared pool. In the case with freed slots, 1 to 5
    // start in use and 2 and 4 are deleted; the next inserts then get 2, 4 and finally 6,
    // whichever process asks.
    const std::vector<Case> cases = {
        {"insert on an empty process", "", "", {{Op::Top, 1, 0, ChainResult::Done, 1, "1"}}},
        {"insert on a single layer goes after it", "1 | 2", "", {{Op::After, 1, 1, ChainResult::Done, 3, "1 | 3 | 2"}}},
        {"insert on a member goes after the whole group", "1+2+3 | 4", "",
         {{Op::After, 1, 2, ChainResult::Done, 5, "1+2+3 | 5 | 4"}}},
        {"insert at the top before a group with members", "1+2", "", {{Op::Top, 1, 0, ChainResult::Done, 3, "3 | 1+2"}}},
        {"co-deposition on a single layer", "1 | 2", "",
         {{Op::CoDep, 1, 1, ChainResult::Done, 3, "1+3 | 2"}, {Op::CoDep, 1, 1, ChainResult::Done, 4, "1+3+4 | 2"}}},
        {"co-deposition on a full group does nothing", "1+2+3+4 | 5", "",
         {{Op::CoDep, 1, 1, ChainResult::GroupFull, 0, "1+2+3+4 | 5"}, {Op::Top, 1, 0, ChainResult::Done, 6, "6 | 1+2+3+4 | 5"}}},
        {"delete the first record when it heads a group", "1+2 | 3", "",
         {{Op::Delete, 1, 1, ChainResult::Done, 0, "2 | 3"}}},
        {"delete the head of a group after another group", "1 | 2+3 | 4", "",
         {{Op::Delete, 1, 2, ChainResult::Done, 0, "1 | 3 | 4"}}},
        {"delete a middle member", "1+2+3 | 4", "", {{Op::Delete, 1, 2, ChainResult::Done, 0, "1+3 | 4"}}},
        {"delete the last member", "1+2+3 | 4", "", {{Op::Delete, 1, 3, ChainResult::Done, 0, "1+2 | 4"}}},
        {"delete the last record of the chain", "1 | 2+3", "", {{Op::Delete, 1, 3, ChainResult::Done, 0, "1 | 2"}}},
        {"delete the only record", "1", "", {{Op::Delete, 1, 1, ChainResult::Done, 0, ""}}},
        {"the lowest freed slot is taken first", "1 | 2 | 3", "4 | 5",
         {{Op::Delete, 1, 2, ChainResult::Done, 0, "1 | 3"},
          {Op::Delete, 2, 4, ChainResult::Done, 0, "5"},
          {Op::Top, 2, 0, ChainResult::Done, 2, "2 | 5"},
          {Op::CoDep, 1, 3, ChainResult::Done, 4, "1 | 3+4"},
          {Op::After, 1, 1, ChainResult::Done, 6, "1 | 6 | 3+4"}}},
        {"a slot of another process is not touched", "1 | 2", "3 | 4",
         {{Op::Delete, 1, 3, ChainResult::NotInChain, 0, "1 | 2"},
          {Op::After, 1, 4, ChainResult::NotInChain, 0, "1 | 2"},
          {Op::CoDep, 1, 3, ChainResult::NotInChain, 0, "1 | 2"}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so the fixture's setup does not separate them; without
        // this reset the chains of the previous case would still occupy slots.
        ResetTables();
        MakeChain(1, QString::fromLatin1(c.start1));
        MakeChain(2, QString::fromLatin1(c.start2));
        QString chain2 = QString::fromLatin1(c.start2);
        QString chain1 = QString::fromLatin1(c.start1);
        int stepNo = 0;
        for (const Step& s : c.steps) {
            const std::string where = std::string(c.name) + " step " + std::to_string(++stepNo);
            // Neither a slot number nor 0, so a refused insert passes the newSlot check only if
            // the call itself wrote 0.
            int fresh = -7;
            ChainResult r = ChainResult::BadArgument;
            switch (s.op) {
            case Op::Top: r = ChainInsertLayer(s.p, 0, fresh); break;
            case Op::After: r = ChainInsertLayer(s.p, s.slot, fresh); break;
            case Op::CoDep: r = ChainInsertCoDep(s.p, s.slot, fresh); break;
            case Op::Delete: r = ChainDeleteLayer(s.p, s.slot); break;
            }
            EXPECT_EQ(r, s.result) << where;
            // A deletion has no new slot to report, and fresh still holds its starting value.
            if (s.op != Op::Delete) {
                EXPECT_EQ(fresh, s.newSlot) << where;
            }
            (s.p == 1 ? chain1 : chain2) = QString::fromLatin1(s.chain);
            // Rebuilt for each step, since a slot that was in a chain before a deletion must now
            // count as free. Both chains fill it before the free slots are checked.
            std::set<int> used;
            ExpectChain(1, chain1, used, where);
            ExpectChain(2, chain2, used, where);
            ExpectFreeSlots(used, where);
        }
    }
}

// Deleting takes a record out of the chain but leaves its process parameters in the slot, and the
// insert that reuses the slot sets up the links and film number without resetting them.
TEST_F(LayerChainTable, AReusedSlotKeepsTheParametersOfTheDeletedLayer) {
    MakeChain(1, "1 | 2");
    LayerPool[2].Rate = 12.5;
    LayerPool[2].Output_Number = 3;
    ASSERT_EQ(ChainDeleteLayer(1, 2), ChainResult::Done);
    EXPECT_EQ(LayerPool[2].Rate, 12.5);
    int fresh = 0;
    ASSERT_EQ(ChainInsertLayer(1, 1, fresh), ChainResult::Done);
    EXPECT_EQ(fresh, 2);
    EXPECT_EQ(LayerPool[2].Rate, 12.5);
    EXPECT_EQ(LayerPool[2].Output_Number, 3);
    EXPECT_EQ(LayerPool[2].Film_Number, 1);
}

TEST_F(LayerChainTable, AFullPoolMakesTheInsertsDoNothing) {
    MakeChain(1, "1");
    // A film number alone makes a slot count as taken, even though no chain links to it.
    for (int s = 2; s <= NUM_LAYERS; ++s) LayerPool[static_cast<size_t>(s)].Film_Number = 7;  // all taken
    // Whole copies of the pool and the process record let the test catch a change to any slot or
    // count, not just to the clicked one.
    const LayerTable before = LayerPool;
    const ProcessRecord pBefore = ProcessList[1];
    int fresh = -1;
    EXPECT_EQ(ChainInsertLayer(1, 0, fresh), ChainResult::PoolFull);
    EXPECT_EQ(ChainInsertLayer(1, 1, fresh), ChainResult::PoolFull);
    EXPECT_EQ(ChainInsertCoDep(1, 1, fresh), ChainResult::PoolFull);
    // The starting value was -1, so 0 here was written by the refused insert.
    EXPECT_EQ(fresh, 0);
    EXPECT_TRUE(LayerPool == before);
    EXPECT_EQ(ProcessList[1], pBefore);
}

TEST_F(LayerChainTable, ALoopedChainFromADamagedFileNeverHangs) {
    // 1 -> 2 -> 3 -> back to 2, with counts that claim far more records.
    MakeChain(1, "1 | 2 | 3");
    LayerPool[3].Next_Layer = 2;
    // A walk bounded by this stored count would go round the loop hundreds of times; the expected
    // result of 3 counts slots 1, 2 and 3 once each.
    ProcessList[1].Number_Act_Layers = 500;
    const LayerCounts c = CountLayers(1);
    EXPECT_EQ(c.records, 3);
    int fresh = 0;
    EXPECT_EQ(ChainInsertCoDep(1, 3, fresh), ChainResult::Done);
    EXPECT_EQ(ChainDeleteLayer(1, 2), ChainResult::Done);
    // Only an upper bound is checked: three records plus the one inserted make 4, and the deletion
    // can't add any. What matters is that the walk ends.
    EXPECT_LE(CountLayers(1).records, 4);
    EXPECT_EQ(LastOfGroup(1), 1);
}
