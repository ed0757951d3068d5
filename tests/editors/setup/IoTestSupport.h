#pragma once
// Shared pieces of the digital I/O editor tests: an edited set of inputs and relays that differs
// from the simulated instrument's factory set in every item, the wire texts the editor's writes
// carry, and the comparison of the instrument's stored points with the tables.
#include "editors/process/ProcessEditorFixture.h"
#include "editors/setup/IoTransfer.h"
#include "instrument/SimParams.h"
#include "support/Numbers.h"


namespace io_test {

// Inputs and relays 1 to 16, every item away from the instrument's factory values.
inline IoTables EditedTables() {
    IoTables t;
    for (int n = 1; n <= 16; ++n) {
        InputRecord& in = t.inputs[static_cast<size_t>(n)];
        in.Name = QStringLiteral("Door_%1").arg(n);
        in.NameMode = 1;
        in.Level = 0;
        in.Pin = 17 - n;
        in.UsedBy = 3;  // never written: the instrument keeps its own
        RelayRecord& re = t.relays[static_cast<size_t>(n)];
        re.Name = QStringLiteral("Valve_%1").arg(n);
        re.NameMode = 1;
        re.Type = n % 2;
        re.Pulses = n % 3;
        re.Width = 0.5 + (n % 26) / 10.0;
        re.Pin = 17 - n;
        re.UsedBy = 4;
    }
    return t;
}

// The writes of pair n (every item but the owner), as the instrument receives them.
inline QString InputWrite(int n, const InputRecord& r) {
    return QStringLiteral("GA%1 1,%2 5,%3 2,%4 3,%5").arg(n).arg(Name16(r.Name.str())).arg(r.NameMode).arg(r.Level).arg(r.Pin);
}
inline QString RelayWrite(int n, const RelayRecord& r) {
    return QStringLiteral("GB%1 1,%2 7,%3 2,%4 3,%5 4,%6 5,%7")
        .arg(n)
        .arg(Name16(r.Name.str()))
        .arg(r.NameMode)
        .arg(r.Type)
        .arg(r.Pulses)
        .arg(qRound(r.Width * 1000))
        .arg(r.Pin);
}
inline QString InputRead(int n) { return QStringLiteral("GA%1? 1 2 3 4 5").arg(n); }
inline QString RelayRead(int n) { return QStringLiteral("GB%1? 1 2 3 4 5 6 7").arg(n); }

// The commands of one whole writing pass over pairs 1 to `pairs`: the pins released, then the
// records.
inline QStringList WritePass(const IoTables& t, int pairs) {
    QStringList c;
    for (int n = 1; n <= pairs; ++n) c << QStringLiteral("GA%1 3,0").arg(n) << QStringLiteral("GB%1 5,0").arg(n);
    for (int n = 1; n <= pairs; ++n)
        c << InputWrite(n, t.inputs[static_cast<size_t>(n)]) << RelayWrite(n, t.relays[static_cast<size_t>(n)]);
    return c;
}
inline QStringList ReadPass(int pairs, int stopAt = 0) {
    QStringList c;
    for (int n = 1; n <= pairs; ++n) {
        c << InputRead(n);
        if (n == stopAt) break;
        c << RelayRead(n);
    }
    return c;
}

// The instrument's point n holds the record's items (the owner not compared: it is the
// instrument's own).
inline void ExpectPointHolds(const SimParamSet::IOPoint& p, const InputRecord& r, int n) {
    EXPECT_EQ(p.name, Name16(r.Name.str())) << "input " << n;
    EXPECT_EQ(p.v[2], r.Level) << "input " << n;
    EXPECT_EQ(p.v[3], r.Pin) << "input " << n;
    EXPECT_EQ(p.v[5], r.NameMode) << "input " << n;
}
inline void ExpectPointHolds(const SimParamSet::IOPoint& p, const RelayRecord& r, int n) {
    EXPECT_EQ(p.name, Name16(r.Name.str())) << "relay " << n;
    EXPECT_EQ(p.v[2], r.Type) << "relay " << n;
    EXPECT_EQ(p.v[3], r.Pulses) << "relay " << n;
    EXPECT_DOUBLE_EQ(p.v[4], r.Width * 1000) << "relay " << n;
    EXPECT_EQ(p.v[5], r.Pin) << "relay " << n;
    EXPECT_EQ(p.v[7], r.NameMode) << "relay " << n;
}

}  // namespace io_test
