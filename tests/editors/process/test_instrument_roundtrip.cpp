// The instrument's own set carried whole: a set holding the ends of every wire field, names of
// blanks in every table, names with a no-break space at their ends, members the instrument holds
// wider than 16 bits, a minimum frequency of 0 Hz, the alarm limits, drive types, control delays
// and input and relay lists, and logic codes the editors have no text for, is uploaded, saved,
// reopened and downloaded to a fresh instrument over TCP loopback, and every member arrives
// unchanged, with no message box on the way.
#include "InstrumentSet.h"
#include "ProcessEditorFixture.h"

#include "editors/process/BatchTransfer.h"
#include "link/CmdSet.h"
#include "params/ParamChecks.h"
#include "support/TextHelpers.h"

#include <random>
#include <tuple>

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
// fields (tenths and whole numbers), or 32-bit ones (the times and the alarm limits among them).
// Links, film numbers, the free flag and the ramp switches (Yes/No columns of the file) keep
// their structure.
const std::pair<int, Span> kLayerSpans[] = {
    {1, k16}, {2, k32}, {3, k32}, {4, k32}, {5, k16}, {7, k16}, {8, k16}, {9, k16}, {10, k16},
    {11, k16}, {12, k16}, {14, k32}, {15, k16}, {16, k32}, {18, k32}, {19, k16}, {20, k32},
    {25, k32}, {26, k32}, {27, k32}, {28, k32}, {29, k32},
    {31, k32}, {32, k16}, {33, k32}, {34, k16}, {35, k32},
};
// Output numbers load as 1 when below 1 (the file's rule), so only the upper end travels.
constexpr int kOutput = 6;

// The film items of groups 2..5 that are read back.
bool filmItemTravels(int g, int i) {
    switch (g) {
    case 2: return i >= 1 && i <= 11 && i != 9 && i != 4;  // 4 is the material number
    case 3: return i >= 1 && i <= 11;
    case 4: return i >= 1 && i <= 9;
    case 5: return i >= 1 && i <= 16;
    default: return false;
    }
}
// Their spans: the P term, the times and the shutter delay travel as decimal text and come back
// as whole numbers of any size the instrument holds (32 bits); the rest are 16-bit.
Span filmSpan(int g, int i) {
    switch (100 * g + i) {
    case 201: case 302: case 303: case 305: case 306: case 308: case 310: case 311: case 401: return k32;
    default: return k16;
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
                if (filmItemTravels(g, i))
                    s.films[static_cast<size_t>(n)].v[static_cast<size_t>(g)][static_cast<size_t>(i)] = end(filmSpan(g, i), n + g + i);
    // Densities and Z-factors are read back only from 0.4 and 0.1 to below 100 and 10.
    s.materials[5].density = 40;
    s.materials[6].density = 9999;
    s.materials[5].zfactor = 100;
    s.materials[6].zfactor = 9999;
    // System items, 16-bit; a minimum frequency of 0 Hz and the other end of the maximum.
    for (int k : {1, 2, 5, 14, 15, 16, 17, 18, 19}) s.system[static_cast<size_t>(k)] = end(k16, k);
    s.system[6] = 0;
    s.system[7] = kMax16;
    for (int c = 1; c <= 4; ++c) {
        for (auto* ch : {&s.sensors[static_cast<size_t>(c)], &s.sources[static_cast<size_t>(c)]})
            for (int k = 1; k <= 9; ++k) ch->v[static_cast<size_t>(k)] = end(k32, c + k);
        s.sensors[static_cast<size_t>(c)].inputs = QStringLiteral("2147483647:-2147483648:0:0:0:0:0:0:0:0:0:0:0:0:0:%1").arg(c);
        s.sources[static_cast<size_t>(c)].relays = QStringLiteral("0:0:0:0:0:0:0:0:0:0:0:0:0:0:-2147483648:%1").arg(c);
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

// What neither the file nor the reading carries: item 5 of a statement.
void Uncarried(SimParamSet& s) {
    for (auto& st : s.logic) st.item5 = 0;
}

// The two instruments' sets, record by record and field by field (what neither carries aside).
void ExpectSameSet(SimParamSet got, SimParamSet expected) {
    Uncarried(expected);
    Uncarried(got);
    for (int p = 1; p <= 99; ++p) EXPECT_EQ(got.processes[static_cast<size_t>(p)], expected.processes[static_cast<size_t>(p)]) << p;
    for (int l = 1; l <= 999; ++l)
        for (int k = 1; k <= 39; ++k)
            EXPECT_EQ(got.layers[static_cast<size_t>(l)][static_cast<size_t>(k)],
                      expected.layers[static_cast<size_t>(l)][static_cast<size_t>(k)])
                << "layer " << l << " item " << k;
    for (int n = 1; n <= 50; ++n) {
        const auto& a = got.films[static_cast<size_t>(n)];
        const auto& b = expected.films[static_cast<size_t>(n)];
        EXPECT_EQ(a.name.toStdString(), b.name.toStdString()) << "film " << n;
        for (int g = 2; g <= 5; ++g)
            for (int i = 1; i <= 16; ++i)
                EXPECT_EQ(a.v[static_cast<size_t>(g)][static_cast<size_t>(i)], b.v[static_cast<size_t>(g)][static_cast<size_t>(i)])
                    << "film " << n << " item " << 100 * g + i;
    }
    for (int n = 1; n <= 100; ++n) EXPECT_EQ(got.materials[static_cast<size_t>(n)], expected.materials[static_cast<size_t>(n)]) << n;
    for (int k = 1; k <= 20; ++k) EXPECT_EQ(got.system[static_cast<size_t>(k)], expected.system[static_cast<size_t>(k)]) << k;
    for (int c = 1; c <= 4; ++c)
        for (const auto& [a, b, what] : {std::tuple{&got.sensors, &expected.sensors, "sensor "},
                                         std::tuple{&got.sources, &expected.sources, "source "}}) {
            const auto& x = (*a)[static_cast<size_t>(c)];
            const auto& y = (*b)[static_cast<size_t>(c)];
            for (int k = 1; k <= 9; ++k)
                EXPECT_EQ(x.v[static_cast<size_t>(k)], y.v[static_cast<size_t>(k)]) << what << c << " item " << k;
            EXPECT_EQ(x.inputs.toStdString(), y.inputs.toStdString()) << what << c;
            EXPECT_EQ(x.relays.toStdString(), y.relays.toStdString()) << what << c;
        }
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(got.inputs[static_cast<size_t>(n)], expected.inputs[static_cast<size_t>(n)]) << n;
        EXPECT_EQ(got.relays[static_cast<size_t>(n)], expected.relays[static_cast<size_t>(n)]) << n;
    }
    for (int n = 1; n <= 32; ++n) EXPECT_EQ(got.logic[static_cast<size_t>(n)], expected.logic[static_cast<size_t>(n)]) << n;
}

std::string str(const QString& s) { return s.toStdString(); }

class InstrumentRoundTrip : public EditorTest {
protected:
    // The instrument's set uploaded by a fresh window and saved to a file; the file's path.
    QString uploadAndSave(const QString& name) {
        dialogs.boxes.clear();
        EXPECT_TRUE(newForm().UploadAll()) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        const QString db = workDir.filePath(name);
        saveFile(db);
        return db;
    }
    // The file opened in a fresh state: no window, the tables at their defaults.
    void openFresh(const QString& db) {
        form.reset();
        ResetTables();
        ASSERT_TRUE(DBOpen(db));
        EXPECT_TRUE(LastOpenFindings().empty()) << str(FindingsList(LastOpenFindings()));
        CurrentDbPath = db;
    }
    // The program's set downloaded by a fresh window to a fresh instrument: what that then holds.
    SimParamSet downloadToFresh(Simulator& s) {
        SimParamsOf(s) = SimParamSet{};
        dialogs.boxes.clear();
        EXPECT_TRUE(newForm().DownloadAll()) << dialogs.boxTexts().join(" / ").toStdString();
        EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.boxTexts().join(" / ").toStdString();
        return SimParamsOf(s);
    }

    bool unsavedFlag = false;
};

}  // namespace

TEST_F(InstrumentRoundTrip, EveryFieldEndBlankNameAndUnknownCodeComesBackUnchanged) {
    Simulator& s = serve();
    AtFieldEnds(SimParamsOf(s));
    const SimParamSet original = SimParamsOf(s);

    const QString db = uploadAndSave(QStringLiteral("Instrument.mdb"));
    EXPECT_EQ(ProcessList[2].Name, QString(16, QLatin1Char(' ')));
    EXPECT_EQ(ProcessList[2].Number_Act_Layers, 4);  // the blank name did not end the group
    EXPECT_EQ(str(FilmList[50].Name.trimmed()), "Coat 50");
    openFresh(db);
    ExpectSameSet(downloadToFresh(s), original);
}

// What the instrument holds, as it holds it, through upload, save, open in a fresh state and
// download to a fresh instrument: names with a no-break space at their start or end, members it
// holds wider than a 16-bit reading takes (a layer's rate deviation limits, time set point and
// ramp time, a film's P term and shutter delay), a minimum frequency of 0 Hz, every layer's alarm
// limits, the channels' drive types and input and relay lists, and the films' control delay.
TEST_F(InstrumentRoundTrip, WhatTheInstrumentHoldsComesBackWhole) {
    Simulator& s = serve();
    SimParamSet& inst = SimParamsOf(s);
    FillInstrument(inst);
    const QChar nb(0xA0);
    inst.processes[5].name = Name16(nb + QStringLiteral("Recipe 5") + nb);
    inst.processes[6].name = Name16(nb + QStringLiteral("Recipe 6"));
    inst.films[4].name = nb + QStringLiteral("Coat 4") + nb;
    inst.films[5].name = QStringLiteral("Coat 5") + nb;
    inst.materials[7].name = Name16(nb + QStringLiteral("Alloy") + nb);
    inst.inputs[5].name = Name16(nb + QStringLiteral("Door5") + nb);
    inst.relays[6].name = Name16(nb + QStringLiteral("Valve6") + nb);
    inst.logic[1].name = Name16(nb + QStringLiteral("Vent") + nb);
    const std::vector<int> used = ChainSlots(inst);
    ASSERT_EQ(used.size(), 11u);
    for (int slot : used) {
        auto& l = inst.layers[static_cast<size_t>(slot)];
        l[25] = 900 + slot % 100;  // minimum power, tenths of a %
        l[26] = slot % 90 + 1;     // power alarm time, s
        l[27] = 40000;             // rate deviation limits, tenths of a %, beyond 16 bits
        l[28] = 40000 + slot;
        l[29] = 50000 + slot;
    }
    inst.layers[12][16] = 40000;  // ramp 1 time, s
    inst.layers[13][3] = 70000;   // time set point, s
    inst.films[6].v[2][1] = 40000;  // P term, decimal text
    inst.films[6].v[4][1] = 45000;  // shutter delay
    for (int n = 1; n <= 50; ++n) inst.films[static_cast<size_t>(n)].v[4][9] = (n * 7) % 100 + 1;  // control delay
    inst.system[6] = 0;   // minimum frequency 0 Hz
    inst.system[7] = 60;  // maximum 6.0 MHz
    for (int c = 1; c <= 4; ++c) {
        auto& sen = inst.sensors[static_cast<size_t>(c)];
        auto& src = inst.sources[static_cast<size_t>(c)];
        sen.v[6] = c + 1;  // drive type
        src.v[6] = 5 - c;
        sen.inputs = QStringLiteral("%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:%2").arg(c).arg(17 - c);
        sen.relays = QStringLiteral("0:%1:0:0:0:0:0:0:0:0:0:0:0:0:%2:0").arg(c).arg(c + 4);
        src.inputs = QStringLiteral("0:0:%1:0:0:0:0:0:0:0:0:0:0:%2:0:0").arg(c).arg(c + 8);
        src.relays = QStringLiteral("0:0:0:%1:0:0:0:0:0:0:0:0:%2:0:0:0").arg(c).arg(c + 12);
    }
    const SimParamSet original = inst;

    openFresh(uploadAndSave(QStringLiteral("Whole.mdb")));
    EXPECT_EQ(str(TrimBlanks(ProcessList[5].Name)), str(nb + QStringLiteral("Recipe 5") + nb));
    EXPECT_EQ(str(TrimBlanks(FilmList[4].Name)), str(nb + QStringLiteral("Coat 4") + nb));
    EXPECT_EQ(LayerPool[12].Rate_Dev_Attn, 4000);
    EXPECT_EQ(LayerPool[12].Ramp1_Time, 40000);
    EXPECT_EQ(SystemParams.MinFreq, 0);
    EXPECT_EQ(SystemParams.MaxFreq, 6);
    EXPECT_EQ(SensorList[2].Drive_Type, 3);
    EXPECT_EQ(FilmList[3].Control_Delay, 22);
    ExpectSameSet(downloadToFresh(s), original);
}

// The load's own rules change what comes in once (commas out of a name, a material name cut at
// its first blank, an input's inner blanks as "_", a maximum power of 0 as 25 %); a second trip
// through the program changes nothing more.
TEST_F(InstrumentRoundTrip, ASecondTripChangesNothing) {
    Simulator& s = serve();
    SimParamSet& inst = SimParamsOf(s);
    FillInstrument(inst);
    const QChar nb(0xA0);
    inst.processes[7].name = Name16(QStringLiteral("Ti, Au") + nb);
    inst.materials[8].name = Name16(QStringLiteral("Gold Alloy"));
    inst.inputs[7].name = Name16(QStringLiteral("Door Sw"));
    inst.layers[30][7] = 0;
    inst.layers[30][27] = 40000;
    inst.system[6] = 0;
    const auto trip = [&](const QString& name) {
        openFresh(uploadAndSave(name));
        return downloadToFresh(s);
    };
    const SimParamSet once = trip(QStringLiteral("Once.mdb"));
    EXPECT_EQ(str(once.processes[7].name), str(Name16(QStringLiteral("Ti Au") + nb)));
    EXPECT_EQ(str(once.materials[8].name), str(Name16(QStringLiteral("Gold"))));
    EXPECT_EQ(str(once.inputs[7].name), str(Name16(QStringLiteral("Door_Sw"))));
    EXPECT_EQ(once.layers[30][7], 250);
    EXPECT_EQ(once.layers[30][27], 40000);
    EXPECT_EQ(once.system[6], 0);
    ExpectSameSet(trip(QStringLiteral("Twice.mdb")), once);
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
                    if (filmItemTravels(g, i))
                        set.films[static_cast<size_t>(n)].v[static_cast<size_t>(g)][static_cast<size_t>(i)] = pick(filmSpan(g, i));
        for (int k : {1, 2, 5, 6, 7, 14, 15, 16, 17, 18, 19}) set.system[static_cast<size_t>(k)] = pick(k16);
        for (auto* t : {&set.sensors, &set.sources})
            for (int c = 1; c <= 4; ++c)
                for (int k = 1; k <= 9; ++k) (*t)[static_cast<size_t>(c)].v[static_cast<size_t>(k)] = pick(k32);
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
