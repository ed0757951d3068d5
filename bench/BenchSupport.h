#pragma once
// Aids the link benchmarks share: the simulated instrument in a thread of its own (as a real
// one answers on its own time), a call run on that thread, and the median of a series.
#include "instrument/Simulator.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

// Runs f on the thread the simulator lives in and waits for it.
template <typename F>
void onSimThread(Simulator* sim, F&& f) {
    QMetaObject::invokeMethod(sim, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// A simulator living on a thread started for it; stop() (or the end of the scope) deletes the
// simulator on that thread and ends the thread.
class SimThread {
public:
    SimThread() {
        thread_.start();
        sim_ = new Simulator;
        sim_->moveToThread(&thread_);
    }
    ~SimThread() { stop(); }
    SimThread(const SimThread&) = delete;
    SimThread& operator=(const SimThread&) = delete;

    Simulator* sim() const { return sim_; }

    void stop() {
        if (!sim_) return;
        Simulator* s = std::exchange(sim_, nullptr);
        QMetaObject::invokeMethod(s, [s] { delete s; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

private:
    QThread thread_;
    Simulator* sim_ = nullptr;
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
