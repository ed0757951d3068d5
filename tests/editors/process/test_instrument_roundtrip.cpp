// The instrument's own set carried whole: a set holding the ends of every wire field, names of
// blanks in every table and logic codes the editors have no text for is uploaded, saved, reopened
// and downloaded to a fresh instrument over TCP loopback, and every member the file and the wire
// carry arrives unchanged, with no message box on the way.
#include "InstrumentSet.h"
#include "ProcessEditorFixture.h"

#include "editors/process/BatchTransfer.h"
#include "link/CmdSet.h"
#include "params/ParamChecks.h"

#include <random>

using namespace editor_test;

namespace {

constexpr double kMin16 = -32768, kMax16 = 32767;
constexpr double kMin32 = -2147483648.0, kMax32 = 2147483647.0;

// What a member's wire field, the reading conversion and the file all carry, by where it sits in
// the instrument's set. Everything else of FillInstrument stays as it is.
struct Span {
    double lo, hi;
};
constexpr Span k16{kMin16, kMax16}, k32{kMin32, kMax32};

// Layer parameters that travel and are stored, and the span the round trip carries: 16-bit
// fields (tenths and whole numbers, and the times the reading takes as 16-bit whole numbers), or
// 32-bit ones. Links, film numbers, the free flag and the ramp switches (Yes/No columns of the
// file) keep their structure; parameters 25..29 have no column.
const std::pair<int, Span> kLayerSpans[] = {
    {1, k16}, {2, k32}, {3, k16}, {4, k32}, {5, k16}, {7, k16}, {8, k16}, {9, k16}, {10, k16},
    {11, k16}, {12, k16}, {14, k32}, {15, k16}, {16, k16}, {18, k32}, {19, k16}, {20, k32},
    {31, k32}, {32, k16}, {33, k32}, {34, k16}, {35, k32},
};
// Output numbers load as 1 when below 1 (the file's rule), so only the upper end travels.
constexpr int kOutput = 6;

// The film items of groups 2..5 that are read back: all 16-bit on the way in.
bool filmItemTravels(int g, int i) {
    switch (g) {
    case 2: return i >= 1 && i <= 11 && i != 9 && i != 4;  // 4 is the material number
    case 3: return i >= 1 && i <= 11;
    case 4: return i >= 1 && i <= 8;
    case 5: return i >= 1 && i <= 16;
    default: return false;
    }
}

// Alternates the low and the high end record by record, so both ends of every field travel.
double end(Span s, int record) { return record % 2 ? s.hi : s.lo; }

// The slots the processes' chains use, in slot order.
std::vector<int> ChainSlots(const SimParamSet& s) {
    std::vector<int> used;
    for (int slot = 1; slot <= 999; ++slot)
        if (s.layers[static_cast<size_t>(slot)][24] == 0) used.push_back(slot);
    return used;
}

// A layer's whole reply must fit one frame (219 characters), so a slot carries four wide values
// and small ones elsewhere: over the chains' slots, value(parameter span, k) with k = 0 and 1 then
// reaches each parameter twice.
template <class Value>
void SpreadOverLayers(SimParamSet& s, Value value) {
    const std::vector<int> used = ChainSlots(s);
    constexpr int kSpans = static_cast<int>(std::size(kLayerSpans));
    int at = 0;
    for (int slot : used) {
        auto& l = s.layers[static_cast<size_t>(slot)];
        // Small values, none 0: a stored maximum power or slew rate of 0 loads as 25 %.
        for (const auto& [p, span] : kLayerSpans) l[static_cast<size_t>(p)] = (slot + p) % 9 + 1;
        for (int t = 0; t < 4; ++t, ++at) {
            const auto& [p, span] = kLayerSpans[at % kSpans];
            l[static_cast<size_t>(p)] = value(span, (at / kSpans) % 2);
        }
        l[kOutput] = slot % 2 ? kMax16 : 4;
    }
}

void AtFieldEnds(SimParamSet& s) {
    FillInstrument(s);
    // Blank names in every table, on records that are in use.
    const QString blanks(16, QLatin1Char(' '));
    s.processes[2].name = blanks;
    s.films[3].name = QString();  // the film name travels trimmed
    s.materials[4].name = blanks;
    s.inputs[2].name = blanks;
    s.relays[3].name = blanks;
    s.logic[2].name = blanks;
    SpreadOverLayers(s, [](Span span, int k) { return k ? span.hi : span.lo; });
    for (int n = 1; n <= 50; ++n)
        for (int g = 2; g <= 5; ++g)
            for (int i = 1; i <= 16; ++i)
                if (filmItemTravels(g, i)) s.films[static_cast<size_t>(n)].v[static_cast<size_t>(g)][static_cast<size_t>(i)] = end(k16, n + g + i);
    // Densities and Z-factors are read back only from 0.4 and 0.1 to below 100 and 10.
    s.materials[5].density = 40;
    s.materials[6].density = 9999;
    s.materials[5].zfactor = 100;
    s.materials[6].zfactor = 9999;
    // System items, 16-bit; the frequencies keep their upper end (a stored minimum below 10 would
    // read as MHz).
    for (int k : {1, 2, 5, 14, 15, 16, 17, 18, 19}) s.system[static_cast<size_t>(k)] = end(k16, k);
    s.system[6] = s.system[7] = kMax16;
    for (int c = 1; c <= 4; ++c) {
        for (auto* ch : {&s.sensors[static_cast<size_t>(c)], &s.sources[static_cast<size_t>(c)]})
            for (int k : {1, 2, 3, 4, 5, 7, 8, 9}) ch->v[static_cast<size_t>(k)] = end(k32, c + k);
        s.sensors[static_cast<size_t>(c)].inputs = QStringLiteral("2147483647:-2147483648:0:0:0:0:0:0:0:0:0:0:0:0:0:%1").arg(c);
    }
    for (int n = 1; n <= 16; ++n) {
        auto& in = s.inputs[static_cast<size_t>(n)];
        auto& re = s.relays[static_cast<size_t>(n)];
        for (int k : {2, 3, 4, 5}) in.v[static_cast<size_t>(k)] = end(k32, n + k);
        for (int k : {2, 3, 5, 6, 7}) re.v[static_cast<size_t>(k)] = end(k32, n + k);
        re.v[4] = n % 2 ? 5000 : 0;  // pulse width in milliseconds
    }
    // Logic codes the editors have no text for, and the ends of a code's field (a code of 0 or
    // less ends the condition).
    auto& st = s.logic[1];
    st.name = Name16(QStringLiteral("Heater_On"));
    st.ifTerms = {3, 9, 21};
    st.then = 40;
    st.defined = 1;
    auto& wide = s.logic[2];
    wide.ifTerms = {1, 2, 6, static_cast<long long>(kMax32)};
    wide.then = static_cast<long long>(kMin32);
    wide.defined = 1;
    s.logic[3].ifTerms = {};
    s.logic[3].then = static_cast<long long>(kMax32);
    s.logic[3].defined = 1;
}

// What neither the file nor the reading carries: parameters 25..29 of a layer (no column), the
// film item written but never read, item 5 of a statement, the sensors' and sources' drive type.
void Uncarried(SimParamSet& s) {
    for (auto& l : s.layers)
        for (int p = 25; p <= 29; ++p) l[static_cast<size_t>(p)] = 0;
    for (auto& f : s.films) f.v[4][9] = 0;
    for (auto& st : s.logic) st.item5 = 0;
    for (auto* t : {&s.sensors, &s.sources})
        for (auto& ch : *t) ch.v[6] = 0;
}

std::string str(const QString& s) { return s.toStdString(); }

class InstrumentRoundTrip : public EditorTest {
protected:
    bool unsavedFlag = false;
};

}  // namespace

TEST_F(InstrumentRoundTrip, EveryFieldEndBlankNameAndUnknownCodeComesBackUnchanged) {
    Simulator& s = serve();
    AtFieldEnds(SimParamsOf(s));
    const SimParamSet original = SimParamsOf(s);

    frmProcess& f = newForm();
    ASSERT_TRUE(f.UploadAll()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
    EXPECT_EQ(ProcessList[2].Name, QString(16, QLatin1Char(' ')));
    EXPECT_EQ(ProcessList[2].Number_Act_Layers, 4);  // the blank name did not end the group
    EXPECT_EQ(str(FilmList[50].Name.trimmed()), "Coat 50");

    const QString db = workDir.filePath(QStringLiteral("Instrument.mdb"));
    saveFile(db);
    ResetTables();
    ASSERT_TRUE(DBOpen(db));
    EXPECT_TRUE(LastOpenFindings().empty()) << str(FindingsList(LastOpenFindings()));
    CurrentDbPath = db;

    SimParamsOf(s) = SimParamSet{};
    dialogs.boxes.clear();
    EXPECT_TRUE(f.DownloadAll());
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();

    SimParamSet expected = original, got = SimParamsOf(s);
    Uncarried(expected);
    Uncarried(got);
    // Names of inputs, relays and statements are stored with their inner blanks as "_"; the
    // instrument's blank names stay blank.
    for (int p = 1; p <= 99; ++p) EXPECT_EQ(got.processes[static_cast<size_t>(p)], expected.processes[static_cast<size_t>(p)]) << p;
    for (int l = 1; l <= 999; ++l) EXPECT_EQ(got.layers[static_cast<size_t>(l)], expected.layers[static_cast<size_t>(l)]) << l;
    for (int n = 1; n <= 50; ++n) EXPECT_EQ(got.films[static_cast<size_t>(n)], expected.films[static_cast<size_t>(n)]) << n;
    for (int n = 1; n <= 100; ++n) EXPECT_EQ(got.materials[static_cast<size_t>(n)], expected.materials[static_cast<size_t>(n)]) << n;
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(got.system[static_cast<size_t>(k)], expected.system[static_cast<size_t>(k)]) << k;
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(got.sensors[static_cast<size_t>(c)], expected.sensors[static_cast<size_t>(c)]) << c;
        EXPECT_EQ(got.sources[static_cast<size_t>(c)], expected.sources[static_cast<size_t>(c)]) << c;
    }
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(got.inputs[static_cast<size_t>(n)], expected.inputs[static_cast<size_t>(n)]) << n;
        EXPECT_EQ(got.relays[static_cast<size_t>(n)], expected.relays[static_cast<size_t>(n)]) << n;
    }
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(got.logic[static_cast<size_t>(n)], expected.logic[static_cast<size_t>(n)]) << n;
}

// Random values of every carried field, many sets: the same round trip, without the window.
TEST_F(InstrumentRoundTrip, RandomFieldValuesComeBackUnchanged) {
    Simulator& s = serve();
    std::mt19937 rng(740);
    const auto pick = [&rng](Span span) {
        std::uniform_int_distribution<long long> d(static_cast<long long>(span.lo), static_cast<long long>(span.hi));
        return static_cast<double>(d(rng));
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        SimParamSet& set = SimParamsOf(s);
        set = SimParamSet{};
        AtFieldEnds(set);
        SpreadOverLayers(set, [&pick](Span span, int) { return pick(span); });
        for (int n = 1; n <= 50; ++n)
            for (int g = 2; g <= 5; ++g)
                for (int i = 1; i <= 16; ++i)
                    if (filmItemTravels(g, i)) set.films[static_cast<size_t>(n)].v[static_cast<size_t>(g)][static_cast<size_t>(i)] = pick(k16);
        for (int k : {1, 2, 5, 14, 15, 16, 17, 18, 19}) set.system[static_cast<size_t>(k)] = pick(k16);
        for (auto* t : {&set.sensors, &set.sources})
            for (int c = 1; c <= 4; ++c)
                for (int k : {1, 2, 3, 4, 5, 7, 8, 9}) (*t)[static_cast<size_t>(c)].v[static_cast<size_t>(k)] = pick(k32);
        const SimParamSet original = set;

        BatchRunner runner(unsavedFlag);
        dialogs.boxes.clear();
        ASSERT_TRUE(runner.UploadAll()) << dialogs.boxTexts().join(" / ").toStdString();
        const QString db = workDir.filePath(QStringLiteral("Random%1.mdb").arg(round));
        saveFile(db);
        ResetTables();
        ASSERT_TRUE(DBOpen(db));
        EXPECT_TRUE(LastOpenFindings().empty()) << str(FindingsList(LastOpenFindings()));
        SimParamsOf(s) = SimParamSet{};
        for (int g : WholeDownloadGroups()) ASSERT_EQ(runner.DownloadGroup(g), 0) << g;
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        SimParamSet expected = original, got = SimParamsOf(s);
        Uncarried(expected);
        Uncarried(got);
        EXPECT_TRUE(got.layers == expected.layers);
        EXPECT_TRUE(got.films == expected.films);
        EXPECT_TRUE(got.system == expected.system);
        EXPECT_TRUE(got.sensors == expected.sensors);
        EXPECT_TRUE(got.sources == expected.sources);
    }
}
