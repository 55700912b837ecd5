// T offset on representative beats drawn sample by sample, whose T end is set: T waves of
// several amplitudes, a biphasic T, noise, a U wave after the T wave, a fast rate with the next
// P wave close behind, a notched T, and a low T wave throughout whose few larger leads end
// early.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "quorvi_analysis/pipeline.h"

namespace qa = quorvi_analysis;

namespace {

// One representative beat of the twelve leads (samples of 2 ms): a P wave, a triangular QRS
// complex, a T wave rising slowly to its peak and falling faster to its end (two half raised
// cosines), optionally a U wave after it and the next beat's P wave one RR interval after this
// one's, and white noise.
struct CTBeat {
    int qrsOn = 190, qrsOff = 235;
    int tOn = 260, tPeak = 335, tOff = 380;  // samples
    int rrSamples = 450;
    double tScale = 1.0;  // the T amplitudes below times this
    // Leads whose T wave is biphasic: the positive part ends at the peak, a negative part half
    // as high runs on to the end.
    std::array<bool, qa::kRepLeads> biphasic{};
    // Per lead, samples by which the T wave ends early (its peak moved back as much).
    std::array<int, qa::kRepLeads> shorter{};
    // Per lead, a factor on its T amplitude.
    std::array<double, qa::kRepLeads> leadScale{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    double notch = 0;  // depth of a notch at the T peak, share of the T amplitude
    double uAmp = 0;   // microvolts in every lead of a positive T, 60 ms after the T end
    double noise = 0;  // microvolts, standard deviation
    unsigned seed = 1;

    qa::CLeadSet Make() const {
        // I, II, III, aVR, aVL, aVF, V1 ... V6.
        static const double kRAmp[qa::kRepLeads] = {700,  900, 300, -800, 400,  600,
                                                    -500, 600, 900, 1100, 1000, 800};
        static const double kTAmp[qa::kRepLeads] = {200, 300, 100, -250, 120, 200,
                                                    -80, 350, 400, 380,  300, 250};
        qa::CLeadSet rep;
        std::mt19937 rng(seed);
        std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
        auto bump = [](int k, int a, int b) {
            return k >= a && k <= b ? 0.5 * (1 - std::cos(2 * M_PI * (k - a) / (b - a))) : 0.0;
        };
        // Rises from 0 at a to 1 at p, falls back to 0 at b.
        auto skewed = [](int k, int a, int p, int b) {
            if (k < a || k > b) {
                return 0.0;
            }
            return k <= p ? 0.5 * (1 - std::cos(M_PI * (k - a) / (p - a)))
                          : 0.5 * (1 + std::cos(M_PI * (k - p) / (b - p)));
        };
        const int pOn = 110, pOff = 160;
        for (int l = 0; l < qa::kRepLeads; ++l) {
            std::vector<float>& x = rep.m_lead[l];
            x.assign(qa::kRepLength, 0.0f);
            const double mid = 0.5 * (qrsOn + qrsOff);
            const int end = tOff - shorter[l], peak = tPeak - shorter[l];
            const double ta = tScale * leadScale[l] * kTAmp[l];
            for (int k = 0; k < qa::kRepLength; ++k) {
                double v = 0.1 * std::fabs(kRAmp[l]) *
                           (bump(k, pOn, pOff) + bump(k, pOn + rrSamples, pOff + rrSamples));
                if (k > qrsOn && k < qrsOff) {
                    v += kRAmp[l] *
                         (k < mid ? (k - qrsOn) / (mid - qrsOn) : (qrsOff - k) / (qrsOff - mid));
                }
                if (biphasic[l]) {
                    const int cross = (tOn + peak) / 2;
                    v += ta * skewed(k, tOn, (tOn + cross) / 2, cross) -
                         0.5 * ta * skewed(k, cross, peak, end);
                } else {
                    v += ta * skewed(k, tOn, peak, end) *
                         (1 - notch * bump(k, peak - 30, peak + 10));
                }
                if (uAmp > 0 && ta > 0) {
                    v += uAmp * bump(k, end + 20, end + 80);
                }
                if (noise > 0) {
                    v += gauss(rng);
                }
                x[k] = static_cast<float>(v);
            }
        }
        return rep;
    }
};

struct CTCase {
    const char* what;
    CTBeat beat;
    int tolerance;  // samples either way
};

void ExpectTEnd(const CTCase& c) {
    const qa::CFiducials p = qa::Delineate(c.beat.Make(), c.beat.rrSamples * qa::kSampleMs);
    ASSERT_NE(p.m_nQrsOn, qa::kNoPoint) << c.what;
    ASSERT_NE(p.m_nTOff, qa::kNoPoint)
        << c.what << ", QRS " << p.m_nQrsOn << " ... " << p.m_nQrsOff;
    EXPECT_NEAR(p.m_nTOff, c.beat.tOff, c.tolerance)
        << c.what << ": T end " << p.m_nTOff << ", set " << c.beat.tOff;
}

CTBeat Scaled(double scale) {
    CTBeat b;
    b.tScale = scale;
    return b;
}

}  // namespace

// The T end is found at any T amplitude down to 0.1 mV in the largest lead, where most leads
// have a T wave of 20 - 40 uV.
TEST(DelineationT, EndOfLargeAndLowWaves) {
    const CTCase cases[] = {
        {"T of 0.4 mV", Scaled(1.0), 6},
        {"T of 0.8 mV", Scaled(2.0), 6},
        {"T of 0.2 mV", Scaled(0.5), 6},
        {"T of 0.1 mV", Scaled(0.25), 8},
    };
    for (const CTCase& c : cases) {
        ExpectTEnd(c);
    }
}

TEST(DelineationT, EndOfBiphasicNotchedNoisyWavesAndWavesFollowedByAU) {
    CTBeat biphasic;
    for (int l : {qa::kLeadV1, qa::kLeadV2, qa::kLeadV3}) {
        biphasic.biphasic[l] = true;
    }
    CTBeat noisy10;
    noisy10.noise = 10;
    CTBeat noisy20 = noisy10;
    noisy20.noise = 20;
    noisy20.seed = 2;
    CTBeat lowNoisy = Scaled(0.25);
    lowNoisy.noise = 10;
    lowNoisy.seed = 3;
    CTBeat notched;
    notched.notch = 0.4;
    CTBeat lowNotched = Scaled(0.25);
    lowNotched.notch = 0.4;
    CTBeat withU;
    withU.uAmp = 60;
    CTBeat lowWithU = Scaled(0.5);
    lowWithU.uAmp = 40;
    const CTCase cases[] = {
        {"biphasic T in V1 - V3", biphasic, 8},
        {"10 uV of noise", noisy10, 8},
        {"20 uV of noise", noisy20, 10},
        {"T of 0.1 mV, 10 uV of noise", lowNoisy, 10},
        {"notched T", notched, 8},
        {"notched T of 0.1 mV", lowNotched, 8},
        {"U wave of 60 uV", withU, 8},
        {"T of 0.2 mV, U wave of 40 uV", lowWithU, 8},
    };
    for (const CTCase& c : cases) {
        ExpectTEnd(c);
    }
}

// At 150/min the next P wave starts 20 ms after the T end: the T end is not moved onto it.
TEST(DelineationT, EndBeforeTheNextPWaveAtAFastRate) {
    CTBeat fast;
    fast.rrSamples = 200;  // 400 ms: the next P wave at 310 ... 360
    fast.tOn = 250;
    fast.tPeak = 285;
    fast.tOff = 300;
    CTBeat fastNoisy = fast;
    fastNoisy.noise = 10;
    const CTCase cases[] = {
        {"150/min", fast, 6},
        {"150/min, 10 uV of noise", fastNoisy, 8},
    };
    for (const CTCase& c : cases) {
        ExpectTEnd(c);
    }
}

// A low T wave throughout (at most 40 uV in the chest leads) with a larger T in two limb leads
// that ends 80 ms early there: those two must not decide alone that the T wave ends early.
TEST(DelineationT, LowWaveWhoseFewLargerLeadsEndEarly) {
    CTBeat b = Scaled(0.09);
    for (int l : {qa::kLeadI, qa::kLeadaVF}) {
        b.leadScale[l] = 3.0;  // 54 uV
        b.shorter[l] = 40;
    }
    CTBeat noisy = b;
    noisy.noise = 5;
    const CTCase cases[] = {
        {"T of 36 uV, two limb leads of 54 uV ending early", b, 8},
        {"the same, 5 uV of noise", noisy, 10},
    };
    for (const CTCase& c : cases) {
        ExpectTEnd(c);
    }
}

TEST(DelineationT, NoTWhereThereIsOnlyNoise) {
    for (const double noise : {2.0, 5.0, 10.0, 20.0}) {
        CTBeat b = Scaled(0);
        b.noise = noise;
        const qa::CFiducials p = qa::Delineate(b.Make(), b.rrSamples * qa::kSampleMs);
        ASSERT_NE(p.m_nQrsOn, qa::kNoPoint) << noise;
        EXPECT_EQ(p.m_nTOff, qa::kNoPoint) << noise;
    }
}
