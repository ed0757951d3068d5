// The intervals the benchmarks judge their medians and spreads by: the order statistics they
// take, the confidence they claim and hold, and the three verdicts.
#include "bench/BenchStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

using namespace bench;

namespace {

// 1..n in an order that is not sorted.
std::vector<double> shuffledRanks(size_t n) {
    std::vector<double> v(n);
    std::iota(v.begin(), v.end(), 1.0);
    std::mt19937 gen(7);
    std::shuffle(v.begin(), v.end(), gen);
    return v;
}

}  // namespace

TEST(BenchStats, TheMediansIntervalIsMadeOfTheOrderStatisticsTheBinomialGives) {
    struct Case {
        size_t n;
        double low, high;   // ranks (1-based) the 95 % interval is made of
        double confidence;  // what that interval holds
    };
    // 41 rounds (bench_db): ranks 14 and 28, P(14 <= B <= 27) for B ~ Bin(41, 1/2); 6 rounds: the
    // whole range, 1 - 2 / 2^6; 5 rounds are too few for 95 %: their whole range, 1 - 2 / 2^5.
    const Case cases[] = {
        {41, 14, 28, BinomialCdf(41, 0.5, 27) - BinomialCdf(41, 0.5, 13)},
        {101, 41, 61, BinomialCdf(101, 0.5, 60) - BinomialCdf(101, 0.5, 40)},
        {6, 1, 6, 1 - 2.0 / 64},
        {5, 1, 5, 1 - 2.0 / 32},
        {2, 1, 2, 0.5},
    };
    for (const Case& c : cases) {
        const Estimate e = MedianEstimate(shuffledRanks(c.n));
        EXPECT_EQ(e.samples, c.n);
        EXPECT_EQ(e.value, (c.n + 1) / 2.0) << c.n;
        EXPECT_EQ(e.low, c.low) << c.n;
        EXPECT_EQ(e.high, c.high) << c.n;
        EXPECT_NEAR(e.confidence, c.confidence, 1e-12) << c.n;
        if (c.n >= 6) {
            EXPECT_GE(e.confidence, 0.95) << c.n;
            // One rank nearer on each side would no longer hold 95 %.
            EXPECT_LT(BinomialCdf(c.n, 0.5, static_cast<long>(c.high) - 2) - BinomialCdf(c.n, 0.5, static_cast<long>(c.low)),
                      0.95)
                << c.n;
        }
    }
    EXPECT_NEAR(BinomialCdf(41, 0.5, 13), 0.01377, 1e-5);
    // A single figure claims nothing.
    const Estimate one = MedianEstimate({3.5});
    EXPECT_EQ(one.value, 3.5);
    EXPECT_EQ(one.low, 3.5);
    EXPECT_EQ(one.high, 3.5);
    EXPECT_EQ(one.confidence, 0);
    EXPECT_EQ(SingleFigure(2.0).confidence, 0);
}

TEST(BenchStats, TheIntervalsHoldTheTrueFigureAsOftenAsTheyClaim) {
    // Skewed samples (exponential, as the times of a busy machine are): the median is ln 2, the
    // quartiles ln(4/3) and ln 4. A fixed seed keeps the count the same from run to run.
    std::mt19937 gen(12345);
    std::exponential_distribution<double> draw(1.0);
    const double median = std::log(2.0), iqr = std::log(4.0) - std::log(4.0 / 3.0);
    for (size_t n : {9, 41, 101}) {
        const int trials = 2000;
        int medianHeld = 0, iqrHeld = 0;
        double claimedMedian = 1, claimedIqr = 1;
        for (int t = 0; t < trials; ++t) {
            std::vector<double> v(n);
            for (double& x : v) x = draw(gen);
            const Estimate m = MedianEstimate(v);
            const Estimate q = InterquartileEstimate(v);
            medianHeld += m.low <= median && median <= m.high;
            iqrHeld += q.low <= iqr && iqr <= q.high;
            claimedMedian = m.confidence;
            claimedIqr = q.confidence;
            ASSERT_LE(m.low, m.value);
            ASSERT_LE(m.value, m.high);
            ASSERT_LE(q.low, q.value);
            ASSERT_LE(q.value, q.high);
        }
        // Nine samples are too few for 95 % of the quartiles: the lower confidence is said.
        EXPECT_GE(claimedMedian, 0.95) << n;
        if (n >= 41) {
            EXPECT_GE(claimedIqr, 0.95) << n;
        } else {
            EXPECT_LT(claimedIqr, 0.95) << n;
        }
        // Four standard errors below what is claimed, at most.
        const double slack = 4 * std::sqrt(0.95 * 0.05 / trials);
        EXPECT_GE(medianHeld / double(trials), claimedMedian - slack) << n;
        EXPECT_GE(iqrHeld / double(trials), claimedIqr - slack) << n;
    }
}

TEST(BenchStats, AFigureIsMetAtTheTargetOrNotMetByWhereItsIntervalLies) {
    struct Case {
        double low, high, limit;
        Verdict verdict;
    };
    const Case cases[] = {
        {1.02, 1.08, 1.1, Verdict::Met},
        {1.02, 1.10, 1.1, Verdict::Met},       // the bound on the limit is within it
        {1.08, 1.13, 1.1, Verdict::AtTarget},  // the limit inside
        {1.10, 1.13, 1.1, Verdict::AtTarget},
        {1.11, 1.15, 1.1, Verdict::NotMet},
    };
    for (const Case& c : cases) {
        const Estimate e{(c.low + c.high) / 2, c.low, c.high, 0.95, 41};
        EXPECT_EQ(VerdictOf(e, c.limit), c.verdict) << c.low << " .. " << c.high;
    }
    EXPECT_EQ(VerdictOf(SingleFigure(1.1), 1.1), Verdict::Met);
    EXPECT_EQ(VerdictOf(SingleFigure(1.2), 1.1), Verdict::NotMet);
    // A run that failed is moved out of reach.
    EXPECT_EQ(VerdictOf(Estimate{1.0, 0.9, 1.05, 0.95, 41}.plus(std::numeric_limits<double>::infinity()), 1.1),
              Verdict::NotMet);
    EXPECT_STREQ(VerdictText(Verdict::Met), "met");
    EXPECT_STREQ(VerdictText(Verdict::AtTarget), "at the target");
    EXPECT_STREQ(VerdictText(Verdict::NotMet), "NOT met");
}

TEST(BenchStats, BlocksJudgeTheSpreadBetweenRunsThatTheRoundsOfOneRunDoNotShow) {
    // Nine runs' worth of blocks: inside each the rounds agree to a thousandth, but the blocks sit
    // at 1.06 .. 1.14 (where the system placed the threads, what else ran): the rounds pooled
    // claim a narrow interval around 1.10 that no single run's median has to respect.
    std::vector<std::vector<double>> blocks;
    std::vector<double> pooled;
    const double medians[] = {1.10, 1.06, 1.14, 1.08, 1.12, 1.07, 1.13, 1.09, 1.11};
    for (double m : medians) {
        std::vector<double> b;
        for (int r = 0; r < 7; ++r) b.push_back(m + 0.0005 * (r - 3));
        blocks.push_back(b);
        pooled.insert(pooled.end(), b.begin(), b.end());
    }
    const Estimate rounds = MedianEstimate(pooled);
    EXPECT_GT(rounds.low, 1.08);
    EXPECT_LT(rounds.high, 1.12);
    const Estimate e = BlockMedianEstimate(blocks);
    EXPECT_TRUE(e.blocks);
    EXPECT_EQ(e.samples, 9u);
    EXPECT_DOUBLE_EQ(e.value, 1.10);
    // Nine blocks: the second smallest and the second largest median, P(2 <= B <= 8) = 1 - 20/512.
    EXPECT_DOUBLE_EQ(e.low, 1.07);
    EXPECT_DOUBLE_EQ(e.high, 1.13);
    EXPECT_NEAR(e.confidence, 1 - 20.0 / 512, 1e-12);
    // A target of 1.1 is neither met nor missed by such runs, whatever one run's rounds say.
    EXPECT_EQ(VerdictOf(e, 1.1), Verdict::AtTarget);
    EXPECT_EQ(VerdictOf(e, 1.2), Verdict::Met);
    EXPECT_EQ(VerdictOf(e, 1.05), Verdict::NotMet);
    // Empty blocks count for nothing; a single block has no spread between runs to show.
    blocks.push_back({});
    EXPECT_EQ(BlockMedianEstimate(blocks).samples, 9u);
    EXPECT_EQ(BlockMedianEstimate({{1.0, 1.2, 1.1}}).confidence, 0);
}
