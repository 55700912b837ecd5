// QRS onset and offset on beats whose limits are known: the kinds of complex whose limits a slope
// threshold alone misplaces (noise, a small initial q wave, a slurred terminal S wave, slow waves
// next to the complex).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ptbxl_record.h"
#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/pipeline.h"
#include "synthetic_ecg.h"

namespace qa = quorvi_analysis;
using quorvi_test::CSyntheticEcg;
using quorvi_test::ReadPtbXl;

namespace {

// Noise of 10-25 uV on every sample of the recorded leads: the global QRS duration stays within
// 10 ms of the set one, whatever the noise's draw. (White-noise peaks used to carry a lead's
// search on past the complex, noise peaks beyond it counted as the lead's last wave, and the
// first look's range ran on into the T wave: 10 to 60 ms too wide.)
TEST(AnalysisQrsLimits, NoiseDoesNotWidenTheComplex) {
    struct Case {
        const char* what;
        double qrsOff, sAmp;
        int rate;
    } cases[] = {
        {"R wave alone, 90 ms", 90, 0, 72},
        {"R and S, 80 ms, 90 per minute", 80, 300, 90},
        {"wide R and S, 160 ms", 160, 300, 60},
    };
    for (const Case& c : cases) {
        for (double noise : {10.0, 15.0, 20.0, 25.0}) {
            for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
                CSyntheticEcg ecg;
                ecg.nRateBpm = c.rate;
                ecg.nSeed = seed;
                ecg.dNoiseMicrovolts = noise;
                ecg.beat.qrsOff = c.qrsOff;
                ecg.beat.sAmp = c.sAmp;
                ecg.beat.tOn = c.qrsOff + 80;
                ecg.beat.tOff = c.qrsOff + 300;
                const std::vector<int16_t> s = ecg.Make();
                const qa::CPipelineResult r = qa::RunPipeline(s.data(), ecg.nSamples, {}, 0);
                ASSERT_EQ(r.m_nResult, qa::kResultOk) << c.what;
                EXPECT_NEAR(r.m_global.m_nQrsDuration, c.qrsOff, 10)
                    << c.what << ", noise " << noise << " uV, seed " << seed;
            }
        }
    }
}

// A small initial q wave (50 uV, the first fifth of the complex, 20 ms) starts the complex: the
// QRS duration includes it, with and without noise (its slope stands clear of the noise, and the
// zero crossing between the q and the R wave does not end the search).
TEST(AnalysisQrsLimits, SmallInitialQWaveStartsTheComplex) {
    for (double noise : {0.0, 10.0, 15.0}) {
        for (unsigned seed : {1u, 2u}) {
            CSyntheticEcg with;
            with.nSeed = seed;
            with.dNoiseMicrovolts = noise;
            with.beat.qrsOff = 100;
            with.beat.tOn = 180;
            with.beat.qAmp = 50;
            with.beat.sAmp = 300;
            const std::vector<int16_t> s = with.Make();
            const qa::CPipelineResult r = qa::RunPipeline(s.data(), with.nSamples, {}, 0);
            ASSERT_EQ(r.m_nResult, qa::kResultOk);
            const std::string where =
                "noise " + std::to_string(noise) + " uV, seed " + std::to_string(seed);
            EXPECT_NEAR(r.m_global.m_nQrsDuration, 100, 6) << where;
        }
    }
}

// Representative beats drawn directly (samples): a QRS complex from `on` to `off` in every lead,
// with the lead's own amplitude and sign, whose terminal S wave returns to the baseline either
// along a straight line or slurred (the return slows to nothing at `off`); before it an optional
// slow slope in the PR segment (the tail of a P wave that ends at the QRS onset), after it an
// optional slow rise of the ST segment into the T wave, and optional white noise.
struct CDrawnBeat {
    int nOn = 180, nOff = 230;
    bool bSlurredS = false;
    double dPrSlope = 0;  // uV per sample over the 40 samples before the onset, falling to it
    double dStSlope = 0;  // uV per sample from the offset to the T wave
    double dNoise = 0;    // uV, standard deviation
};

qa::CLeadSet DrawBeats(const CDrawnBeat& b) {
    qa::CLeadSet rep;
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, b.dNoise > 0 ? b.dNoise : 1.0);
    const double len = b.nOff - b.nOn;
    const double rEnd = b.nOn + 0.6 * len;  // R wave up to here, then the S wave
    for (int l = 0; l < qa::kRepLeads; ++l) {
        std::vector<float>& x = rep.m_lead[l];
        x.assign(qa::kRepLength, 0.0f);
        const double sign = l % 4 == 3 ? -1.0 : 1.0;
        const double r = sign * (500.0 + 60.0 * l), s = -sign * (250.0 + 20.0 * l);
        const double rPeak = b.nOn + 0.3 * len;
        for (int k = 0; k < qa::kRepLength; ++k) {
            double v = 0;
            if (k > b.nOn - 40 && k <= b.nOn) {
                // The P wave's tail runs down onto the PR level at the onset.
                v = sign * b.dPrSlope * (b.nOn - k);
            } else if (k > b.nOn && k <= rPeak) {
                v = r * (k - b.nOn) / (rPeak - b.nOn);
            } else if (k > rPeak && k <= rEnd) {
                v = r + (s - r) * (k - rPeak) / (rEnd - rPeak);
            } else if (k > rEnd && k < b.nOff) {
                const double u = (k - rEnd) / (b.nOff - rEnd);  // 0 ... 1
                v = b.bSlurredS ? s * (1 - u) * (1 - u) : s * (1 - u);
            } else if (k >= b.nOff && k < 300) {
                v = sign * b.dStSlope * (k - b.nOff);
            } else if (k >= 300 && k <= 400) {
                v = sign * (b.dStSlope * (300 - b.nOff) +
                            300.0 * 0.5 * (1 - std::cos(2 * M_PI * (k - 300) / 100.0)));
            }
            if (b.dNoise > 0) {
                v += noise(rng);
            }
            x[k] = static_cast<float>(v);
        }
    }
    return rep;
}

TEST(AnalysisQrsLimits, SlowWavesBesideTheComplexAndASlurredS) {
    struct Case {
        const char* what;
        CDrawnBeat beat;
        int tolOn, tolOff;  // samples
    } cases[] = {
        {"straight S", {}, 2, 2},
        {"slurred S ends where it reaches the baseline", {180, 230, true}, 2, 4},
        // A clean beat whose ST segment rises slowly (0.5 uV/ms) into the T wave: the offset is
        // where the complex ends, not where the ST slope falls below a tiny fraction of the S
        // wave's.
        {"slow ST rise after the complex", {180, 230, false, 0, 1.0}, 2, 3},
        {"slow ST rise after a slurred S", {180, 230, true, 0, 1.0}, 2, 4},
        // The tail of a P wave runs into the onset (1 uV/ms): the onset is where the complex
        // starts.
        {"P wave's tail into the onset", {180, 230, false, 2.0}, 3, 2},
        {"both, with 4 uV of noise", {180, 230, true, 2.0, 1.0, 4.0}, 4, 5},
    };
    for (const Case& c : cases) {
        const qa::CFiducials p = qa::Delineate(DrawBeats(c.beat), 1000);
        EXPECT_NEAR(p.m_nQrsOn, c.beat.nOn, c.tolOn) << c.what;
        EXPECT_NEAR(p.m_nQrsOff, c.beat.nOff, c.tolOff) << c.what;
    }
}

// Clean recordings whose ST segment rises steadily out of the complex: with a slope noise near
// nil, 1 % of the last slope lay below the ST segment's own slope, and in V1-V4 the offset ran
// on along the ST segment (records read normal by their cardiologists, whose complex visibly
// ends 90-105 ms after it begins, measured 116-130 ms). A left bundle branch block keeps its
// width.
TEST(AnalysisQrsLimits, SteadyStSlopeDoesNotWidenCleanComplexes) {
    struct Case {
        int id;
        int lo, hi;  // ms
    } cases[] = {
        {4, 80, 110}, {27, 80, 110}, {57, 80, 110}, {156, 80, 110}, {163, 80, 110}, {279, 150, 220},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> s = ReadPtbXl(c.id);
        if (s.empty()) {
            GTEST_SKIP() << "PTB-XL records not found under " << QUORVI_SHARED_DATA_DIR;
        }
        const qa::CPipelineResult r = qa::RunPipeline(s.data(), qa::kInputSamples, {}, 0);
        ASSERT_EQ(r.m_nResult, qa::kResultOk) << "record " << c.id;
        EXPECT_GE(r.m_global.m_nQrsDuration, c.lo) << "record " << c.id;
        EXPECT_LE(r.m_global.m_nQrsDuration, c.hi) << "record " << c.id;
    }
}

// The conduction delay against the leads' own QRS durations: normal records whose global QRS
// (112-130 ms) comes from the early onset of one lead pair and the late offset of another, while
// fewer than three leads are that wide on their own, read no delay; the records coded IVCD by
// their cardiologists keep it, and a left bundle branch block keeps its own statement. The
// global QRS itself is reported as before.
TEST(AnalysisQrsLimits, ConductionDelayNeedsThreeWideLeads) {
    struct Case {
        int id;
        bool ivcd;
        int globalQrs;  // ms
    } cases[] = {
        {7, false, 114},   {88, false, 114}, {89, false, 116}, {100, false, 112},
        {150, false, 122}, {50, true, 116},  {349, true, 132}, {413, true, 122},
    };
    for (const Case& c : cases) {
        const std::vector<int16_t> s = ReadPtbXl(c.id);
        if (s.empty()) {
            GTEST_SKIP() << "PTB-XL records not found under " << QUORVI_SHARED_DATA_DIR;
        }
        const qa::CPipelineResult r = qa::RunPipeline(s.data(), qa::kInputSamples, {}, 0);
        ASSERT_EQ(r.m_nResult, qa::kResultOk) << "record " << c.id;
        EXPECT_EQ(r.m_global.m_nQrsDuration, c.globalQrs) << "record " << c.id;
        EXPECT_EQ(r.m_global.m_nLeadQrs > 110, c.ivcd) << "record " << c.id;
        const qa::CInterpretation out =
            qa::Interpret(qa::InterpretationInputFrom(r, {}, 50, qa::ESex::kUnknown));
        EXPECT_EQ(out.Has(qa::st::kIvcd), c.ivcd) << "record " << c.id;
    }
}

// First-degree AV block against lead II's own PR: normal records whose global PR (218-234 ms)
// and leads' median PR (204-206) lie above 200 ms while lead II reads 196-198 ms have no block;
// records coded 1AVB by their cardiologists keep it.
TEST(AnalysisQrsLimits, FirstDegreeBlockNeedsLeadII) {
    struct Case {
        int id;
        bool block;
    } cases[] = {{426, false}, {437, false}, {102, true}, {234, true}, {413, true}};
    for (const Case& c : cases) {
        const std::vector<int16_t> s = ReadPtbXl(c.id);
        if (s.empty()) {
            GTEST_SKIP() << "PTB-XL records not found under " << QUORVI_SHARED_DATA_DIR;
        }
        const qa::CPipelineResult r = qa::RunPipeline(s.data(), qa::kInputSamples, {}, 0);
        ASSERT_EQ(r.m_nResult, qa::kResultOk) << "record " << c.id;
        EXPECT_GT(r.m_global.m_nPR, 200) << "record " << c.id;
        EXPECT_EQ(r.m_global.m_nLeadIIPR > 200, c.block) << "record " << c.id;
        const qa::CInterpretation out =
            qa::Interpret(qa::InterpretationInputFrom(r, {}, 50, qa::ESex::kUnknown));
        EXPECT_EQ(out.Has(qa::st::kFirstDegreeAvBlock), c.block) << "record " << c.id;
    }
}

}  // namespace
