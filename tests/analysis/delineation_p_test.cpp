// P wave limits on representative beats drawn sample by sample, whose P onset and offset are set:
// P waves of several widths, a biphasic P in V1, a low P, noise, and a previous T wave ending
// close to the P wave at a fast rate.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "quorvi_analysis/pipeline.h"

namespace qa = quorvi_analysis;

namespace {

// One representative beat of the twelve leads (samples of 2 ms): a P wave of the given limits
// (a raised cosine in every lead but V1, whose P may be biphasic: a positive first half and a
// negative second half), a triangular QRS complex and a T wave (raised cosines), the previous
// beat's T wave one RR interval earlier, and white noise.
struct CPBeat {
    int pOn = 110, pOff = 160;  // samples
    int qrsOn = 190, qrsOff = 235;
    int tOn = 270, tOff = 370;
    int rrSamples = 400;
    double pScale = 1.0;  // the P amplitudes below times this
    bool biphasicV1 = false;
    double noise = 0;  // microvolts, standard deviation
    unsigned seed = 1;

    qa::CLeadSet Make() const {
        // I, II, III, aVR, aVL, aVF, V1 ... V6: a P wave directed down and to the left.
        static const double kPAmp[qa::kRepLeads] = {60, 120, 60, -90, 20, 90,
                                                    60, 70,  60, 60,  50, 40};
        static const double kRAmp[qa::kRepLeads] = {700,  900, 300, -800, 400,  600,
                                                    -500, 600, 900, 1100, 1000, 800};
        qa::CLeadSet rep;
        std::mt19937 rng(seed);
        std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
        auto bump = [](int k, int a, int b) {
            return k >= a && k <= b ? 0.5 * (1 - std::cos(2 * M_PI * (k - a) / (b - a))) : 0.0;
        };
        for (int l = 0; l < qa::kRepLeads; ++l) {
            std::vector<float>& x = rep.m_lead[l];
            x.assign(qa::kRepLength, 0.0f);
            const double mid = 0.5 * (qrsOn + qrsOff);
            for (int k = 0; k < qa::kRepLength; ++k) {
                double v = 0;
                const double pa = pScale * kPAmp[l];
                if (l == qa::kLeadV1 && biphasicV1) {
                    const int pMid = (pOn + pOff) / 2;
                    v += pa * bump(k, pOn, pMid) - 0.8 * pa * bump(k, pMid, pOff);
                } else {
                    v += pa * bump(k, pOn, pOff);
                }
                if (k > qrsOn && k < qrsOff) {
                    v += kRAmp[l] *
                         (k < mid ? (k - qrsOn) / (mid - qrsOn) : (qrsOff - k) / (qrsOff - mid));
                }
                const double tAmp = 0.3 * std::fabs(kRAmp[l]);
                v += tAmp * (bump(k, tOn, tOff) + bump(k, tOn - rrSamples, tOff - rrSamples));
                if (noise > 0) {
                    v += gauss(rng);
                }
                x[k] = static_cast<float>(v);
            }
        }
        return rep;
    }
};

struct CPCase {
    const char* what;
    CPBeat beat;
    int tolerance;  // samples either way
};

std::string Describe(const CPCase& c, const qa::CFiducials& p) {
    return std::string(c.what) + ": P " + std::to_string(p.m_nPOn) + " ... " +
           std::to_string(p.m_nPOff) + ", set " + std::to_string(c.beat.pOn) + " ... " +
           std::to_string(c.beat.pOff);
}

void ExpectPLimits(const CPCase& c) {
    const qa::CFiducials p = qa::Delineate(c.beat.Make(), c.beat.rrSamples * qa::kSampleMs);
    ASSERT_NE(p.m_nQrsOn, qa::kNoPoint) << c.what;
    ASSERT_NE(p.m_nPOn, qa::kNoPoint) << Describe(c, p);
    EXPECT_NEAR(p.m_nPOn, c.beat.pOn, c.tolerance) << Describe(c, p);
    EXPECT_NEAR(p.m_nPOff, c.beat.pOff, c.tolerance) << Describe(c, p);
    // The duration is what is reported: it must not gather the errors of both limits.
    EXPECT_NEAR(p.m_nPOff - p.m_nPOn, c.beat.pOff - c.beat.pOn, c.tolerance) << Describe(c, p);
}

CPBeat WithP(int on, int off) {
    CPBeat b;
    b.pOn = on;
    b.pOff = off;
    return b;
}

}  // namespace

// A fixed area window made wide P waves short and narrow ones long; the window follows the wave.
// A raised cosine starts and ends flat: the first and last tenth of a 160 or 180 ms wave stay
// below a tenth of its height, which no eye and no method finds to the sample, hence the wider
// tolerance there.
TEST(DelineationP, LimitsOfNarrowAndWideWaves) {
    const CPCase cases[] = {
        {"70 ms P", WithP(130, 165), 4},
        {"100 ms P", WithP(110, 160), 4},
        {"130 ms P", WithP(100, 165), 5},
        {"160 ms P (left atrial enlargement)", WithP(80, 160), 8},
        {"180 ms P, long PR", WithP(40, 130), 10},
    };
    for (const CPCase& c : cases) {
        ExpectPLimits(c);
    }
}

TEST(DelineationP, LimitsOfBiphasicLowAndNoisyWaves) {
    CPBeat biphasic = WithP(100, 160);
    biphasic.biphasicV1 = true;
    CPBeat low = WithP(110, 160);
    low.pScale = 50.0 / 120.0;  // 50 uV in lead II, the largest
    CPBeat lowBiphasic = low;
    lowBiphasic.biphasicV1 = true;
    CPBeat noisy10 = WithP(100, 160);
    noisy10.noise = 10;
    CPBeat noisy20 = noisy10;
    noisy20.noise = 20;
    noisy20.seed = 2;
    const CPCase cases[] = {
        {"biphasic P in V1", biphasic, 5},
        {"P of 50 uV", low, 5},
        {"P of 50 uV, biphasic in V1", lowBiphasic, 5},
        {"10 uV of noise", noisy10, 6},
        {"20 uV of noise", noisy20, 8},
    };
    for (const CPCase& c : cases) {
        ExpectPLimits(c);
    }
}

// At 150/min the previous beat's T wave ends 20 ms before the P wave: the P wave is not taken
// for the T wave's tail, nor its onset moved onto it.
TEST(DelineationP, PWaveCloseBehindThePreviousTWaveAtAFastRate) {
    CPBeat fast = WithP(130, 175);
    fast.rrSamples = 200;  // 400 ms
    fast.tOn = 255;
    fast.tOff = 320;  // the previous T wave ends at 120
    CPBeat fastNoisy = fast;
    fastNoisy.noise = 10;
    CPBeat faster = WithP(125, 170);
    faster.rrSamples = 180;  // 360 ms, 167/min
    faster.tOn = 245;
    faster.tOff = 295;  // the previous T wave ends at 115
    const CPCase cases[] = {
        {"150/min", fast, 5},
        {"150/min, 10 uV of noise", fastNoisy, 7},
        {"167/min", faster, 5},
    };
    for (const CPCase& c : cases) {
        ExpectPLimits(c);
    }
}

TEST(DelineationP, NoPWhereThereIsOnlyNoise) {
    for (const double noise : {5.0, 10.0}) {
        CPBeat b;
        b.pScale = 0;
        b.noise = noise;
        const qa::CFiducials p = qa::Delineate(b.Make(), b.rrSamples * qa::kSampleMs);
        ASSERT_NE(p.m_nQrsOn, qa::kNoPoint) << noise;
        EXPECT_EQ(p.m_nPOn, qa::kNoPoint) << noise;
        EXPECT_EQ(p.m_nPOff, qa::kNoPoint) << noise;
    }
}
