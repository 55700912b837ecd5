// Premature atrial complexes judged against the cycles around each beat: the phasic change of
// a sinus arrhythmia, a pause or a record's first cycle is no ectopy; an early beat with the
// pause of a reset sinus node, a run of them, or an early beat with a P wave of other timing
// where the cycle after it is not seen, is.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpretation_fixture.h"
#include "ptbxl_record.h"
#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {
namespace {

using quorvi_test::ReadPtbXl;

// A P wave at the PR before every beat, unless listed otherwise.
struct CCase {
    const char* m_pName;
    std::vector<int> m_cycles;       // ms between consecutive beats (the first beat at 300 ms)
    std::vector<int> m_noP;          // beats (by index) without a P wave
    std::vector<int> m_otherPr;      // beats whose P wave stands 60 ms earlier
    std::vector<int> m_ventricular;  // ventricular beats
    bool m_bFibrillatory;
    std::vector<int> m_premature;  // the beats expected premature
};

std::vector<CInterpBeat> Series(const CCase& c) {
    std::vector<CInterpBeat> beats;
    int t = 300;
    for (size_t k = 0; k <= c.m_cycles.size(); ++k) {
        CInterpBeat b;
        b.m_nRMs = t;
        b.m_bP = true;
        b.m_nPRMs = 160;
        // The typing's own flag, set on every beat: each is judged again.
        b.m_eType = EBeatType::kPremature;
        beats.push_back(b);
        if (k < c.m_cycles.size()) {
            t += c.m_cycles[k];
        }
    }
    for (int k : c.m_noP) {
        beats[static_cast<size_t>(k)].m_bP = false;
        beats[static_cast<size_t>(k)].m_nPRMs = kNoValue;
    }
    for (int k : c.m_otherPr) {
        beats[static_cast<size_t>(k)].m_nPRMs = 220;
    }
    for (int k : c.m_ventricular) {
        beats[static_cast<size_t>(k)].m_eType = EBeatType::kVentricular;
    }
    return beats;
}

TEST(AtrialPrematurity, CyclesAroundEachBeat) {
    const std::vector<CCase> cases = {
        // Sinus arrhythmia with respiration: the cycles shorten by 25 % and lengthen again, a
        // step of up to 12 % at a time (PTB-XL 15, 122, 149, 350).
        {"sinus arrhythmia",
         {1000, 940, 860, 780, 750, 790, 870, 960, 1000, 1010},
         {},
         {},
         {},
         false,
         {}},
        // One cycle 14 % short between two ordinary ones (PTB-XL 78, 362: a sinus bradycardia).
        {"one short sinus cycle", {1320, 1330, 1140, 1320, 1310}, {}, {}, {}, false, {}},
        // A long cycle (a sinus pause) and then the rhythm going on: the cycle after the pause
        // is no earlier than the next one (PTB-XL 163, 425).
        {"after a pause", {1000, 990, 1320, 1000, 990, 1000, 1010, 995}, {}, {}, {}, false, {}},
        // The early beat of the simulated unit: 70 % of the cycle, the sinus node reset.
        {"reset sinus node", {800, 800, 800, 560, 800, 800, 800}, {4}, {}, {}, false, {4}},
        // A mild premature beat (82 % of the cycle before it) with a pause after it: the mean
        // of the two neighbouring cycles (PTB-XL 427).
        {"mild, with a pause", {750, 752, 616, 875, 750, 748}, {}, {}, {}, false, {3}},
        // An early beat with nothing longer after it: the sinus rhythm speeding up.
        {"early without a pause", {900, 900, 700, 720, 700, 710}, {}, {}, {}, false, {}},
        // A run of three, then the return cycle.
        {"run", {800, 800, 500, 500, 500, 900, 800}, {3, 4, 5}, {}, {}, false, {3, 4, 5}},
        // The first cycle of the record: only with a P wave of other timing (PTB-XL 15 has its
        // sinus P wave and is a sinus arrhythmia; PTB-XL 448's early first beat has none).
        {"first cycle, sinus P", {780, 1000, 1000, 1000}, {}, {}, {}, false, {}},
        {"first cycle, other P", {780, 1000, 1000, 1000}, {}, {1}, {}, false, {1}},
        // The last cycle: no return cycle is seen, so the same.
        {"last cycle, sinus P", {1000, 1000, 1000, 760}, {}, {}, {}, false, {}},
        {"last cycle, no P", {1000, 1000, 1000, 700}, {4}, {}, {}, false, {4}},
        // A ventricular beat breaks the series and stays ventricular.
        {"ventricular beat", {800, 800, 500, 1100, 800}, {3}, {}, {3}, false, {}},
        // Without P waves and with fibrillation waves the irregular response holds no
        // premature beat.
        {"fibrillation",
         {800, 560, 950, 610, 1000, 700, 900},
         {0, 1, 2, 3, 4, 5, 6, 7},
         {},
         {},
         true,
         {}},
        // P waves before fewer than half of the beats with fibrillation waves: the same.
        {"fibrillation waves",
         {800, 560, 950, 610, 1000, 700, 900},
         {0, 1, 3, 5, 6},
         {},
         {},
         true,
         {}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_pName);
        std::vector<CInterpBeat> beats = Series(c);
        JudgeAtrialPrematurity(&beats, c.m_bFibrillatory);
        std::vector<int> premature;
        for (size_t k = 0; k < beats.size(); ++k) {
            if (beats[k].m_eType == EBeatType::kPremature) {
                premature.push_back(static_cast<int>(k));
            }
        }
        EXPECT_EQ(premature, c.m_premature);
        for (int k : c.m_ventricular) {
            EXPECT_EQ(beats[static_cast<size_t>(k)].m_eType, EBeatType::kVentricular);
        }
    }
}

// Recorded ECGs through the whole path: normal records with a sinus arrhythmia (the beats the
// record's median cycle called premature had their sinus P wave and no pause after them) hold
// no premature beat; records coded with atrial premature beats by their cardiologists keep
// them (421: one at 0.61 of the cycle; 427: three at 0.80-0.85 with pauses after them).
TEST(AtrialPrematurity, PtbXlRecords) {
    const struct {
        int m_nId;
        bool m_bPremature;
    } cases[] = {{15, false}, {122, false}, {149, false}, {396, false}, {421, true}, {427, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("record " + std::to_string(c.m_nId));
        const std::vector<int16_t> s = ReadPtbXl(c.m_nId);
        if (s.empty()) {
            GTEST_SKIP() << "PTB-XL records not found under " << QUORVI_SHARED_DATA_DIR;
        }
        const CPipelineResult r = RunPipeline(s.data(), kInputSamples, {}, 0);
        ASSERT_EQ(r.m_nResult, kResultOk);
        const CInterpretationInput in = InterpretationInputFrom(r, {}, 50, ESex::kUnknown);
        int premature = 0;
        for (const CInterpBeat& b : in.m_beats) {
            premature += b.m_eType == EBeatType::kPremature ? 1 : 0;
        }
        EXPECT_EQ(premature > 0, c.m_bPremature) << premature << " premature";
    }
}

// The first complex of the record within 200 ms of its start: typed when it is whole, wide and of
// another shape with a pause after it (413: a premature ventricular complex, QRS onset at 52 ms),
// not where the first complex is a sinus beat (normal records whose first QRS begins 40-100 ms
// into the record).
TEST(VentricularPrematurity, FirstComplexOfPtbXlRecords) {
    const struct {
        int m_nId;
        bool m_bVentricular;
    } cases[] = {{413, true},  {3, false},   {105, false}, {130, false},
                 {196, false}, {241, false}, {365, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("record " + std::to_string(c.m_nId));
        const std::vector<int16_t> s = ReadPtbXl(c.m_nId);
        if (s.empty()) {
            GTEST_SKIP() << "PTB-XL records not found under " << QUORVI_SHARED_DATA_DIR;
        }
        const CPipelineResult r = RunPipeline(s.data(), kInputSamples, {}, 0);
        ASSERT_EQ(r.m_nResult, kResultOk);
        const CInterpretationInput in = InterpretationInputFrom(r, {}, 50, ESex::kUnknown);
        ASSERT_FALSE(in.m_beats.empty());
        EXPECT_EQ(in.m_beats.front().m_eType == EBeatType::kVentricular, c.m_bVentricular);
        EXPECT_EQ(Interpret(in).Has(st::kPvcs), c.m_bVentricular);
    }
}

}  // namespace
}  // namespace quorvi_analysis
