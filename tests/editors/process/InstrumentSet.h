#pragma once
// A full, valid parameter set written straight into the simulated instrument (in its wire form),
// and the reading of a command log into its "XSTART" ... "XSTOP" batches.
#include "instrument/SimParams.h"
#include "instrument/Simulator.h"
#include "support/Numbers.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace editor_test {

// A chain in the instrument's own tables: "10 | 11+12 | 13"; each record gets distinct values
// for every wire parameter, the given outputs in turn, and Free 0.
inline void SimChain(SimParamSet& s, int p, const QString& text, std::vector<int> outputs = {}) {
    std::vector<std::vector<int>> groups;
    for (const QString& g : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        std::vector<int> members;
        for (const QString& m : g.split(QLatin1Char('+'), Qt::SkipEmptyParts)) members.push_back(m.trimmed().toInt());
        groups.push_back(members);
    }
    int records = 0;
    size_t out = 0;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        for (size_t mi = 0; mi < groups[gi].size(); ++mi) {
            const int slot = groups[gi][mi];
            auto& l = s.layers[static_cast<size_t>(slot)];
            for (int k = 1; k <= 35; ++k) l[static_cast<size_t>(k)] = (slot * 3 + k) % 150 + 1;
            for (int k : {5, 9, 10, 11, 12, 13, 17, 30}) l[static_cast<size_t>(k)] = (slot + k) % 2;
            l[6] = out < outputs.size() ? outputs[out++] : 1;
            l[26] = (slot + 26) % 100;        // power alarm time, 0 to 99 s
            l[34] = (slot * 3 + 34) % 150 + 10;  // full-scale rate in tenths, from 1.0
            l[21] = slot % 50 + 1;
            const bool last = mi + 1 == groups[gi].size();
            l[22] = last && gi + 1 < groups.size() ? groups[gi + 1].front() : -1;
            l[23] = last ? -1 : groups[gi][mi + 1];
            l[24] = 0;
            ++records;
        }
    }
    auto& pr = s.processes[static_cast<size_t>(p)];
    pr.items[2] = static_cast<double>(groups.size());
    pr.items[3] = groups.empty() ? -1 : groups.front().front();
    pr.items[4] = records;
}

// Every group of the instrument's set away from its factory values.
inline void FillInstrument(SimParamSet& s, int channels = 4) {
    for (int p = 1; p <= 99; ++p) s.processes[static_cast<size_t>(p)].name = Name16(QStringLiteral("Recipe %1").arg(p));
    SimChain(s, 1, QStringLiteral("10 | 11+12 | 13"), {1, 2, 3, 1});
    SimChain(s, 2, QStringLiteral("20+21+22+23"), {1, 2, 3, 4});
    SimChain(s, 5, QStringLiteral("30"));
    SimChain(s, 99, QStringLiteral("40 | 41"), {2, 1});
    for (int n = 1; n <= 50; ++n) {
        auto& f = s.films[static_cast<size_t>(n)];
        f.name = QStringLiteral("Coat %1").arg(n);
        for (int g = 2; g <= 5; ++g)
            for (int i = 1; i <= 16; ++i) f.v[static_cast<size_t>(g)][static_cast<size_t>(i)] = (n + g * 5 + i) % 40;
        f.v[2][4] = n % 100 + 1;  // material
        f.v[2][5] = (n + 5) % 16;  // pocket, 0 to 15
        f.v[2][6] = 50 + n;        // tooling, 10 to 399
        f.v[2][8] = 100 + n;       // stability limits: 0, or 25 to 9999
        f.v[2][11] = 200 + n;
        f.v[4][3] = n % 3;         // control error and sampling modes, 0 to 2
        f.v[4][5] = (n + 1) % 3;
        f.v[2][9] = 0;            // not a film item on the wire
        for (int i = 12; i <= 16; ++i) f.v[2][static_cast<size_t>(i)] = f.v[3][static_cast<size_t>(i)] = 0;
        for (int i = 10; i <= 16; ++i) f.v[4][static_cast<size_t>(i)] = 0;
        f.v[4][9] = n % 20 + 1;   // control delay
        for (int k = 0; k < 4; ++k) {
            const size_t i = static_cast<size_t>(4 * k);
            f.v[5][i + 1] = (n + k) % 6;                      // fail action, 0 to 5
            f.v[5][i + 2] = (n + k) % 16 + 1;                 // crystal position, 1 to 16
            f.v[5][i + 3] = k < 2 ? 1 + (n + k) % 2 : k + 1;  // backup sensor
            f.v[5][i + 4] = (n + 2 * k + 3) % 16 + 1;         // backup position
        }
    }
    for (int n = 1; n <= 100; ++n) {
        auto& m = s.materials[static_cast<size_t>(n)];
        m.name = Name16(QStringLiteral("Mat%1").arg(n));
        m.density = 100 + n * 7;
        m.zfactor = 200 + n * 13;
    }
    const std::pair<int, double> sys[] = {{1, 50}, {2, 95}, {5, 1}, {6, 48}, {7, 62}, {14, 0},
                                          {15, 1}, {16, 0}, {17, 20}, {18, 1}, {19, 4321}};
    for (const auto& [k, v] : sys) s.system[static_cast<size_t>(k)] = v;
    for (int c = 1; c <= channels; ++c) {
        auto& sen = s.sensors[static_cast<size_t>(c)];
        auto& src = s.sources[static_cast<size_t>(c)];
        const double v[10] = {0, 90.0 + c, 4, 1, 250, 1, 2, 3, 10, 2};
        for (int k = 1; k <= 9; ++k) sen.v[static_cast<size_t>(k)] = src.v[static_cast<size_t>(k)] = v[k];
        src.v[1] = 50 + c;
        sen.inputs = QStringLiteral("%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(c);
        sen.relays = QStringLiteral("0:%1:0:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(c);
        src.inputs = QStringLiteral("0:0:%1:0:0:0:0:0:0:0:0:0:0:0:0:0").arg(c);
        src.relays = QStringLiteral("0:0:0:%1:0:0:0:0:0:0:0:0:0:0:0:0").arg(c);
    }
    for (int n = 1; n <= 4 * channels; ++n) {
        auto& in = s.inputs[static_cast<size_t>(n)];
        auto& re = s.relays[static_cast<size_t>(n)];
        in.name = Name16(QStringLiteral("Door%1").arg(n));
        re.name = Name16(QStringLiteral("Valve%1").arg(n));
        in.v[2] = n % 2;
        in.v[3] = 17 - n;
        in.v[4] = n % 5;
        in.v[5] = 1;
        re.v[2] = n % 2;
        re.v[3] = n % 3;
        re.v[4] = 500;  // pulse width 0.5 s, in milliseconds
        re.v[5] = 17 - n;
        re.v[6] = n % 5;
        re.v[7] = 1;
    }
    auto& st = s.logic[1];
    st.name = Name16(QStringLiteral("Vent"));
    st.ifTerms = {101, 3, 202};
    st.then = 101;
    st.defined = 1;
}

// The commands of one "XSTART" ... "XSTOP" batch.
struct Batch {
    QStringList commands;
    QSet<QString> groups() const {
        QSet<QString> g;
        for (const QString& c : commands) g.insert(Simulator::CommandGroup(c));
        return g;
    }
    int count(const QString& group) const {
        int n = 0;
        for (const QString& c : commands)
            if (Simulator::CommandGroup(c) == group) ++n;
        return n;
    }
};

// The log cut into batches; commands outside any batch go to `outside`.
inline std::vector<Batch> Batches(const QStringList& log, QStringList* outside = nullptr) {
    std::vector<Batch> out;
    bool in = false;
    for (const QString& c : log) {
        if (c == QLatin1String("XSTART")) {
            out.emplace_back();
            in = true;
        } else if (c == QLatin1String("XSTOP")) {
            in = false;
        } else if (in) {
            out.back().commands << c;
        } else if (outside) {
            *outside << c;
        }
    }
    return out;
}

}  // namespace editor_test
