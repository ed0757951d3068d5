#pragma once
// What every benchmark shares: the short form CI runs, the timing of the program and of its
// baseline alternately round by round (on a busy machine only a ratio taken that way holds still
// from run to run), the median of a series with the interval its own spread allows, the verdict
// printed per target from that interval, and the simulated instrument in a thread of its own (as
// a real one answers on its own time).
#include "BenchStats.h"
#include "instrument/Simulator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The short form: "--smoke" among the arguments or KDX_BENCH_SMOKE set in the environment. It
// runs every step a few times only, so that a benchmark that breaks is noticed; its figures mean
// nothing.
inline bool SmokeRun(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0) return true;
    const char* env = std::getenv("KDX_BENCH_SMOKE");
    return env && *env && std::strcmp(env, "0") != 0;
}

// The first argument that is not an option, as a number, or fallback.
inline double NumberArgument(int argc, char** argv, double fallback) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') return std::atof(argv[i]);
    return fallback;
}

// Runs the event loop (sleeping between events) for ms milliseconds.
inline void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until cond holds or timeoutMs pass; true when it held.
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs) return false;
        RunFor(10);
    }
    return true;
}

// CPU time of the calling thread, in seconds.
inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double TimeMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Program and baseline measured in pairs: each round runs both back to back, the one first in
// even rounds and the other first in odd ones, so the two figures of a round share the load of
// the machine; the figures are the medians of the rounds' ratios and differences.
class Paired {
public:
    // Times one run of each; the round's order follows the number of rounds taken so far.
    void round(const std::function<void()>& program, const std::function<void()>& baseline) {
        double p = 0, b = 0;
        if (prog_.size() % 2 == 0) {
            p = TimeMs(program);
            b = TimeMs(baseline);
        } else {
            b = TimeMs(baseline);
            p = TimeMs(program);
        }
        add(p, b);
    }
    // A round timed by the caller (for instance one that must set each side up apart).
    void add(double programMs, double baselineMs) {
        prog_.push_back(programMs);
        base_.push_back(baselineMs);
    }
    // Whether the program runs first in the next round (for callers timing rounds themselves).
    bool programFirst() const { return prog_.size() % 2 == 0; }

    // The rounds from here on form a new block (see BlockMedianEstimate): the caller has set the
    // two sides up afresh for it.
    void newBlock() { blockStarts_.push_back(prog_.size()); }
    size_t blocks() const { return blockStarts_.size(); }

    size_t rounds() const { return prog_.size(); }
    // The rounds' ratios (rounds whose baseline took no time left out).
    std::vector<double> ratios() const {
        std::vector<double> r;
        for (size_t i = 0; i < prog_.size(); ++i)
            if (base_[i] > 0) r.push_back(prog_[i] / base_[i]);
        return r;
    }
    double ratio() const { return Median(ratios()); }
    // What a target on the ratio judges: with blocks, the median of the blocks' median ratios
    // with the interval of those (the spread between runs held in it); else the median of the
    // rounds' ratios with its interval.
    Estimate ratioEstimate() const {
        if (blockStarts_.size() < 2) return MedianEstimate(ratios());
        std::vector<std::vector<double>> byBlock;
        for (size_t b = 0; b < blockStarts_.size(); ++b) {
            const size_t end = b + 1 < blockStarts_.size() ? blockStarts_[b + 1] : prog_.size();
            std::vector<double> r;
            for (size_t i = blockStarts_[b]; i < end; ++i)
                if (base_[i] > 0) r.push_back(prog_[i] / base_[i]);
            byBlock.push_back(r);
        }
        return BlockMedianEstimate(byBlock);
    }
    double difference() const {
        std::vector<double> d;
        for (size_t i = 0; i < prog_.size(); ++i) d.push_back(prog_[i] - base_[i]);
        return Median(d);
    }
    double programMs() const { return Median(prog_); }
    double baselineMs() const { return Median(base_); }
    Estimate programEstimate() const { return MedianEstimate(prog_); }

private:
    std::vector<double> prog_, base_;
    std::vector<size_t> blockStarts_;
};

// The machine's load average over the last minute, five and fifteen minutes (/proc/loadavg), as
// printed beside the figures: on a shared machine a figure means little without it.
inline std::string LoadAverageText() {
    char buf[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
    }
    double a = 0, b = 0, c = 0;
    if (std::sscanf(buf, "%lf %lf %lf", &a, &b, &c) != 3) return "unknown";
    char out[96];
    std::snprintf(out, sizeof out, "%.2f %.2f %.2f (1, 5, 15 min)", a, b, c);
    return out;
}

// One line "  load average <when>: ..." (for instance at the start and at the end of the rounds).
inline void PrintLoadAverage(const char* when) {
    std::printf("  load average %s: %s\n", when, LoadAverageText().c_str());
}

// Prints the verdict on one target "figure <= limit" from the figure's interval: "met" when the
// whole interval lies within the limit, "NOT met" when it lies wholly above it, "at the target"
// when the limit falls inside it (both bounds are printed, so a rerun on a quieter machine can
// tell which side it falls on). A figure measured once is judged as it stands. Returns it.
inline Verdict Target(const char* what, const Estimate& e, double limit, const char* unit = "") {
    const Verdict v = VerdictOf(e, limit);
    if (e.samples > 1)
        std::printf("  target: %-52s %8.3f%s [%.3f .. %.3f, %2.0f %%, %zu %s] <= %.3f%s: %s\n", what, e.value, unit,
                    e.low, e.high, 100 * e.confidence, e.samples, e.blocks ? "blocks" : "samples", limit, unit,
                    VerdictText(v));
    else
        std::printf("  target: %-52s %8.3f%s [one figure] <= %.3f%s: %s\n", what, e.value, unit, limit, unit,
                    VerdictText(v));
    return v;
}

// The line of one paired comparison: medians of each side and of the rounds' ratios, with the
// ratio's interval.
inline void PrintPaired(const char* what, const Paired& p) {
    const Estimate r = p.ratioEstimate();
    if (p.blocks() >= 2)
        std::printf(
            "  %-52s program %9.3f ms   baseline %9.3f ms   paired ratio %6.3f [%.3f .. %.3f]   (%zu rounds in %zu "
            "blocks)\n",
            what, p.programMs(), p.baselineMs(), r.value, r.low, r.high, p.rounds(), p.blocks());
    else
        std::printf("  %-52s program %9.3f ms   baseline %9.3f ms   paired ratio %6.3f [%.3f .. %.3f]   (%zu rounds)\n",
                    what, p.programMs(), p.baselineMs(), r.value, r.low, r.high, p.rounds());
}

}  // namespace bench

// Runs f on the thread the simulator lives in and waits for it.
template <typename F>
void onSimThread(Simulator* sim, F&& f) {
    QMetaObject::invokeMethod(sim, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// A simulator living on a thread started for it; stop() (or the end of the scope) deletes the
// simulator on that thread and ends the thread.
class SimThread {
public:
    // count instruments, all served by the one thread: two sides that take turns then share the
    // same server thread, so where the system places it cannot favour either side.
    explicit SimThread(int count = 1) {
        thread_.start();
        for (int i = 0; i < count; ++i) {
            sims_.push_back(new Simulator);
            sims_.back()->moveToThread(&thread_);
        }
    }
    ~SimThread() { stop(); }
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

    Simulator* sim(int i = 0) const { return i < static_cast<int>(sims_.size()) ? sims_[static_cast<size_t>(i)] : nullptr; }

    void stop() {
        if (sims_.empty()) return;
        for (Simulator* s : std::exchange(sims_, {})) QMetaObject::invokeMethod(s, [s] { delete s; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

private:
    QThread thread_;
    std::vector<Simulator*> sims_;
};
