#pragma once
// The figures the benchmarks judge: medians and quantiles of their samples with the interval the
// samples' own spread allows, and the verdict on a target from that interval.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The q-quantile (0..1) of a series.
inline double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// A figure with the interval its samples allow: the median of the samples (or, for a quantile,
// that quantile) and bounds that hold the same figure of the distribution the samples come from
// with at least `confidence`. A figure measured once has no spread: its bounds are the figure and
// its confidence 0.
struct Estimate {
    double value = 0, low = 0, high = 0;
    double confidence = 0;
    size_t samples = 0;
    bool blocks = false;  // the samples are the medians of blocks set up afresh (BlockMedianEstimate)

    // The same figure moved by `by` (bounds included).
    Estimate plus(double by) const { return {value + by, low + by, high + by, confidence, samples, blocks}; }
};

// P(X <= k) for X binomial with n draws of probability q, summed in logarithms (no overflow for
// any n a benchmark takes).
inline double BinomialCdf(size_t n, double q, long k) {
    if (k < 0) return 0;
    if (k >= static_cast<long>(n)) return 1;
    const double nn = static_cast<double>(n);
    double sum = 0;
    for (long i = 0; i <= k; ++i) {
        const double ii = static_cast<double>(i);
        sum += std::exp(std::lgamma(nn + 1) - std::lgamma(ii + 1) - std::lgamma(nn - ii + 1) + ii * std::log(q) +
                        (nn - ii) * std::log1p(-q));
    }
    return std::min(1.0, sum);
}

// The q-quantile (0 < q < 1) of a series with its distribution-free confidence interval from
// order statistics. With the n samples sorted, the quantile of their distribution lies between
// the j-th and the k-th smallest with probability P(j <= B < k), B binomial with n draws of
// probability q, whatever the distribution, as long as the samples are independent draws from
// one (the rounds' paired figures nearly are: each round takes both sides under the same load).
// j and k are the order statistics nearest the quantile whose tails each leave at most half of
// what the confidence leaves out. Chosen over a bootstrap: it is exact for any number of samples,
// needs no random draws and no seed, and claims no more than the samples hold; when they are too
// few for the confidence asked (fewer than 6 for 95 % of the median) the interval is their whole
// range, with the lower confidence that range holds.
inline Estimate QuantileEstimate(std::vector<double> v, double q, double confidence = 0.95) {
    Estimate e;
    e.samples = v.size();
    if (v.empty()) return e;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // The figure itself: the median as Median() takes it, another quantile as Quantile() does.
    e.value = q == 0.5 ? (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2)
                       : v[static_cast<size_t>(q * static_cast<double>(n - 1))];
    const double tail = (1 - confidence) / 2;
    // Lower bound: the largest j (1-based) with P(B <= j - 1) <= tail; upper: the smallest k with
    // P(B >= k) <= tail, that is P(B <= k - 1) >= 1 - tail.
    size_t j = 0, k = n + 1;
    for (size_t i = 1; i <= n; ++i) {
        if (BinomialCdf(n, q, static_cast<long>(i) - 1) <= tail) j = i;
        else break;
    }
    for (size_t i = n; i >= 1; --i) {
        if (1 - BinomialCdf(n, q, static_cast<long>(i) - 1) <= tail) k = i;
        else break;
    }
    if (j == 0) j = 1;
    if (k == n + 1) k = n;
    e.low = v[j - 1];
    e.high = v[k - 1];
    e.confidence = BinomialCdf(n, q, static_cast<long>(k) - 1) - BinomialCdf(n, q, static_cast<long>(j) - 1);
    if (n == 1) e.confidence = 0;
    return e;
}

// The median of a series with its interval (see QuantileEstimate).
inline Estimate MedianEstimate(const std::vector<double>& v, double confidence = 0.95) {
    return QuantileEstimate(v, 0.5, confidence);
}

// The median of a benchmark made of blocks, each set up afresh (its own threads, connections,
// files), with an interval that holds the spread between runs as well as within one. The rounds
// of one run share what the run drew: where the system placed its threads, the state of the
// caches and of the other loads on the machine; their interval says how well that run knows its
// own median, not where the next run's median will lie, and a run that sits near its target is
// then "met" in one run and "NOT met" in the next. Each block draws those afresh, so the blocks'
// medians are (nearly) independent draws of a run's figure: the figure is the median of those
// medians, its interval theirs by order statistics (see QuantileEstimate), and it is only as
// narrow as the runs agree. Fewer than 6 blocks give their whole range at a lower confidence.
inline Estimate BlockMedianEstimate(const std::vector<std::vector<double>>& blocks, double confidence = 0.95) {
    std::vector<double> medians;
    for (const std::vector<double>& b : blocks)
        if (!b.empty()) medians.push_back(Median(b));
    Estimate e = MedianEstimate(medians, confidence);
    e.blocks = true;
    return e;
}

// The interquartile range of a series with an interval that holds it with at least
// `confidence`: each quartile's interval is taken at half of what the confidence leaves out, so
// that both hold together at least as often (the range's bounds are those of the quartiles'
// farthest and nearest ends).
inline Estimate InterquartileEstimate(const std::vector<double>& v, double confidence = 0.95) {
    const double each = 1 - (1 - confidence) / 2;
    const Estimate q1 = QuantileEstimate(v, 0.25, each), q3 = QuantileEstimate(v, 0.75, each);
    Estimate e;
    e.samples = v.size();
    e.value = q3.value - q1.value;
    e.low = std::max(0.0, q3.low - q1.high);
    e.high = q3.high - q1.low;
    e.confidence = std::max(0.0, q1.confidence + q3.confidence - 1);
    return e;
}

// A figure measured once (a single wait, the growth over a phase): judged as it stands.
inline Estimate SingleFigure(double figure) { return {figure, figure, figure, 0, 1}; }

enum class Verdict { Met, AtTarget, NotMet };

inline const char* VerdictText(Verdict v) {
    switch (v) {
    case Verdict::Met:
        return "met";
    case Verdict::AtTarget:
        return "at the target";
    case Verdict::NotMet:
        break;
    }
    return "NOT met";
}

// "met" when the whole interval lies within the limit (figure <= limit), "NOT met" when it lies
// wholly above it, "at the target" when the limit falls inside it.
inline Verdict VerdictOf(const Estimate& e, double limit) {
    return e.high <= limit ? Verdict::Met : e.low > limit ? Verdict::NotMet : Verdict::AtTarget;
}

}  // namespace bench
