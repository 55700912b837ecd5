// Rhythm analysis on synthetic beat series: regular sinus rhythm at several rates, atrial
// fibrillation, ectopic beats, pacing, and the series where the rhythm must stay undetermined.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "interpretation_fixture.h"

namespace quorvi_analysis {
namespace {

using testing::AfBeats;
using testing::NormalAdult;
using testing::SinusBeats;

CInterpretation WithBeats(std::vector<CInterpBeat> beats, bool fibrillationWaves = false) {
    CInterpretationInput in = NormalAdult();
    in.m_beats = std::move(beats);
    in.m_bAtrialFibrillatory = fibrillationWaves;
    return Interpret(in);
}

// The rhythm statements (kind R) of a result.
std::vector<int> Rhythm(const CInterpretation& out) {
    std::vector<int> r;
    for (int n : out.m_statements) {
        if (FindStatement(n)->m_cKind == kind::kRhythm) {
            r.push_back(n);
        }
    }
    return r;
}

TEST(InterpretationRhythm, RegularSinusRhythmByRate) {
    struct {
        int m_nRate;
        int m_nExpected;
    } const cases[] = {
        {45, st::kSinusBradycardia}, {49, st::kSinusBradycardia},  {51, st::kSinusRhythm},
        {59, st::kSinusRhythm},      {61, st::kSinusRhythm},       {75, st::kSinusRhythm},
        {99, st::kSinusRhythm},      {102, st::kSinusTachycardia}, {120, st::kSinusTachycardia},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.m_nRate));
        const CInterpretation out = WithBeats(SinusBeats(c.m_nRate));
        EXPECT_EQ(Rhythm(out), std::vector<int>{c.m_nExpected});
        EXPECT_NEAR(out.m_rhythm.m_nRate, c.m_nRate, 1);
        EXPECT_FALSE(out.m_rhythm.m_bIrregular);
    }
}

TEST(InterpretationRhythm, AtrialFibrillationOnIrregularSeriesWithoutP) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const CInterpretation out = WithBeats(AfBeats(seed), true);
        const auto r = Rhythm(out);
        ASSERT_FALSE(r.empty());
        EXPECT_TRUE(r[0] == st::kAtrialFibrillation || r[0] == st::kAfRapid || r[0] == st::kAfSlow);
        EXPECT_TRUE(out.Has(st::kAbnormalEcg));
        EXPECT_FALSE(out.Has(st::kPacs));
    }
}

TEST(InterpretationRhythm, AtrialFibrillationRateVariants) {
    // Fast (RR 350-650 ms) and slow (RR 900-1500 ms) ventricular responses.
    EXPECT_EQ(Rhythm(WithBeats(AfBeats(3, 350, 650)))[0], st::kAfRapid);
    EXPECT_EQ(Rhythm(WithBeats(AfBeats(3, 900, 1500)))[0], st::kAfSlow);
}

std::vector<CInterpBeat> FromIntervals(const std::vector<int>& rr) {
    std::vector<CInterpBeat> beats(1);
    beats[0].m_nRMs = 400;
    for (int v : rr) {
        CInterpBeat b;
        b.m_nRMs = beats.back().m_nRMs + v;
        beats.push_back(b);
    }
    return beats;
}

TEST(InterpretationRhythm, OneEarlyBeatIsNoFibrillation) {
    // One short and one long interval (a single early beat, no P waves anywhere): a large
    // normalised RMSSD, but the histogram stays narrow, so the rhythm is not irregular.
    const CInterpretation one =
        WithBeats(FromIntervals({800, 800, 800, 520, 1080, 800, 800, 800, 800, 800, 800}));
    EXPECT_GT(one.m_rhythm.m_dNormRmssd, 0.10);
    EXPECT_FALSE(one.m_rhythm.m_bIrregular);
    EXPECT_FALSE(one.Has(st::kAtrialFibrillation));
}

// Series without P waves whose intervals change a lot from beat to beat but fall into few
// histogram bins (entropy below the limit): fibrillation when the changes run through the
// series, or when the QRST-cancelled signal holds fibrillation waves (then even one early beat
// and its pause are taken as the irregularity of fibrillation: there is no P wave anywhere);
// a single early beat alone stays no fibrillation. An irregular series with P waves before
// 60-80 % of the beats at a constant PR is no fibrillation, with or without the waves.
TEST(InterpretationRhythm, ClearlyIrregularSeriesAndFibrillationWaves) {
    // Two alternating lengths, 640 and 960 ms: normalised RMSSD 0.4, median change 40 %, but
    // only two bins.
    std::vector<int> alternating;
    for (int k = 0; k < 12; ++k) {
        alternating.push_back(k % 2 ? 960 : 640);
    }
    const std::vector<int> oneEarly = {800, 800, 800, 520, 1080, 800, 800, 800, 800, 800, 800};
    const std::vector<int> irregular = {620, 910, 700, 1040, 560, 880, 760, 990, 650, 830, 720};
    const struct {
        const char* m_pName;
        std::vector<int> m_rr;
        double m_dPShare;  // of the beats with a P wave (at a varying PR)
        bool m_bFibWaves;  // the atrial analysis found fibrillation waves
        bool m_bFibrillation;
    } cases[] = {
        {"changes throughout", alternating, 0.0, false, true},
        {"one early beat", oneEarly, 0.0, false, false},
        {"one early beat, fibrillation waves", oneEarly, 0.0, true, true},
        {"P before most beats, fibrillation waves", irregular, 0.7, true, false},
        {"P before most beats, no fibrillation waves", irregular, 0.7, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CInterpretationInput in = NormalAdult();
        in.m_beats = FromIntervals(c.m_rr);
        const int withP = static_cast<int>(c.m_dPShare * in.m_beats.size() + 0.5);
        for (int k = 0; k < withP; ++k) {
            in.m_beats[static_cast<size_t>(k)].m_bP = true;
            in.m_beats[static_cast<size_t>(k)].m_nPRMs = 160;  // constant: no PR spread
        }
        in.m_bAtrialFibrillatory = c.m_bFibWaves;
        const CInterpretation out = Interpret(in);
        EXPECT_EQ(out.m_rhythm.m_dEntropy < 0.6, c.m_dPShare == 0.0);
        const std::vector<int> r = Rhythm(out);
        ASSERT_FALSE(r.empty());
        const bool af =
            r[0] == st::kAtrialFibrillation || r[0] == st::kAfRapid || r[0] == st::kAfSlow;
        EXPECT_EQ(af, c.m_bFibrillation) << r[0];
    }
}

TEST(InterpretationRhythm, FibrillationWavesTakenForPInSomeBeats) {
    std::vector<CInterpBeat> beats = AfBeats(7);
    for (size_t k = 0; k < beats.size(); k += 3) {
        beats[k].m_bP = true;
        beats[k].m_nPRMs = 100 + static_cast<int>(k) * 13 % 150;
    }
    const auto r = Rhythm(WithBeats(beats, true));
    EXPECT_EQ(r[0], st::kAtrialFibrillation);
}

// Fibrillation needs fibrillatory atrial activity: without the waves an irregular rhythm is
// atrial fibrillation only when no beat has a P wave and the rate is above 100 per minute or
// the irregularity runs through the whole series; with P waves before most beats it is none.
TEST(InterpretationRhythm, IrregularRhythmWithoutFibrillationWaves) {
    // Irregular at about 75 per minute: intervals drawn within +-spread of 800 ms.
    auto irregular = [](double spread) {
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(-spread, spread);
        std::vector<CInterpBeat> beats;
        for (double t = 300; t < 9700; t += 800 * (1 + u(gen))) {
            CInterpBeat b;
            b.m_nRMs = static_cast<int>(t);
            beats.push_back(b);
        }
        return beats;
    };
    // Every every-th beat without a P wave; the others' PR 160 ms, or 120 ... 200 ms when the
    // PR varies (a spread of 80 ms).
    auto withP = [](std::vector<CInterpBeat> beats, int every, bool varying = false) {
        for (size_t k = 0; k < beats.size(); ++k) {
            if (k % static_cast<size_t>(every) != 0) {
                beats[k].m_bP = true;
                beats[k].m_nPRMs = varying ? 120 + static_cast<int>(k % 5) * 20 : 160;
            }
        }
        return beats;
    };
    const struct {
        const char* m_pName;
        std::vector<CInterpBeat> m_beats;
        bool m_bWaves;
        bool m_bFibrillation;
    } cases[] = {
        {"P before two beats in three, no waves", withP(AfBeats(7), 3), false, false},
        {"P before two beats in three at one PR, fibrillation waves", withP(AfBeats(7), 3), true,
         false},
        // P waves before most beats are atrial ectopy, whatever their PR and the residual.
        {"P before two beats in three at a PR that varies, fibrillation waves",
         withP(AfBeats(7), 3, true), true, false},
        {"P before four beats in five at a PR that varies, fibrillation waves",
         withP(AfBeats(7), 5, true), true, false},
        {"no P, intervals within 15 %, no waves", irregular(0.15), false, false},
        {"no P, intervals within 15 %, fibrillation waves", irregular(0.15), true, true},
        {"no P, intervals within 40 %, no waves", irregular(0.4), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const CInterpretation out = WithBeats(c.m_beats, c.m_bWaves);
        const bool af =
            out.Has(st::kAtrialFibrillation) || out.Has(st::kAfRapid) || out.Has(st::kAfSlow);
        EXPECT_EQ(af, c.m_bFibrillation);
    }
}

// P waves found before only part of the beats (noise, a preceding T wave spoilt the others'
// match): at one PR in a regular rhythm from half of the beats on, an atrial rhythm; at a PR
// that varies, or below half, undetermined.
TEST(InterpretationRhythm, PWavesBeforePartOfTheBeats) {
    const struct {
        const char* m_pName;
        int m_nEvery;     // every m_nEvery-th beat loses its P wave (0: none keeps one)
        int m_nPRStepMs;  // the PR grows by this from beat to beat with P
        int m_nFirst;     // the first rhythm statement
    } cases[] = {
        {"P before two beats in three, one PR", 3, 0, st::kSinusRhythm},
        {"P before half of the beats, one PR", 2, 0, st::kSinusRhythm},
        {"P before two beats in three, PR spread 40 ms", 3, 4, st::kRhythmUndetermined},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        std::vector<CInterpBeat> beats = SinusBeats(72);
        int step = 0;
        for (size_t k = 0; k < beats.size(); ++k) {
            if (k % static_cast<size_t>(c.m_nEvery) == 0) {
                beats[k].m_bP = false;
            } else {
                beats[k].m_nPRMs = 150 + (step++ % 11) * c.m_nPRStepMs;
            }
        }
        const auto r = Rhythm(WithBeats(beats));
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0], c.m_nFirst);
    }
}

TEST(InterpretationRhythm, PrematureVentricularBeatKeepsSinusRhythm) {
    std::vector<CInterpBeat> beats = SinusBeats(75);
    // Beat 5 comes 300 ms early with a different morphology and no P; compensatory pause.
    beats[5].m_nRMs -= 300;
    beats[5].m_eType = EBeatType::kVentricular;
    beats[5].m_bP = false;
    const CInterpretation out = WithBeats(beats);
    EXPECT_EQ(Rhythm(out), (std::vector<int>{st::kSinusRhythm, st::kPvcs}));
    EXPECT_EQ(out.m_rhythm.m_nVentricular, 1);
    EXPECT_TRUE(out.Has(st::kBorderlineEcg));
}

TEST(InterpretationRhythm, PrematureAtrialBeatKeepsSinusRhythm) {
    std::vector<CInterpBeat> beats = SinusBeats(70);
    beats[6].m_nRMs -= 250;
    beats[6].m_eType = EBeatType::kPremature;
    beats[6].m_nPRMs = 140;
    const CInterpretation out = WithBeats(beats);
    EXPECT_EQ(Rhythm(out), (std::vector<int>{st::kSinusRhythm, st::kPacs}));
    EXPECT_FALSE(out.Has(st::kSinusArrhythmia));
    EXPECT_FALSE(out.Has(st::kAtrialFibrillation));
}

TEST(InterpretationRhythm, OnePauseKeepsTheRate) {
    // A beat missing at 75 per minute: one interval of 1600 ms among those of 800 ms.
    std::vector<CInterpBeat> beats = SinusBeats(75);
    beats.erase(beats.begin() + 5);
    const CInterpretation out = WithBeats(beats);
    EXPECT_EQ(Rhythm(out)[0], st::kSinusRhythm);
    EXPECT_FALSE(out.Has(st::kSinusBradycardia));
}

TEST(InterpretationRhythm, SinusArrhythmia) {
    // RR swinging smoothly between 750 and 1050 ms with P waves and a constant PR.
    std::vector<CInterpBeat> beats;
    double t = 200;
    for (int k = 0; t < 9800; ++k) {
        CInterpBeat b;
        b.m_nRMs = static_cast<int>(t);
        b.m_bP = true;
        b.m_nPRMs = 160;
        beats.push_back(b);
        t += 900 + 150 * std::sin(k * 0.9);
    }
    const CInterpretation out = WithBeats(beats);
    EXPECT_EQ(Rhythm(out), (std::vector<int>{st::kSinusRhythm, st::kSinusArrhythmia}));
    EXPECT_TRUE(out.Has(st::kNormalEcg));
}

TEST(InterpretationRhythm, PacedRhythmAndPacedBeats) {
    CInterpretationInput in = NormalAdult();
    for (const CInterpBeat& b : in.m_beats) {
        in.m_spikesMs.push_back(b.m_nRMs - 40);
    }
    EXPECT_EQ(Rhythm(Interpret(in)), std::vector<int>{st::kPacedRhythm});

    // Two paced beats of twelve: sinus rhythm with paced beats.
    in.m_spikesMs = {in.m_beats[3].m_nRMs - 40, in.m_beats[8].m_nRMs - 40};
    EXPECT_EQ(Rhythm(Interpret(in)), (std::vector<int>{st::kSinusRhythm, st::kPacedBeats}));

    // Spikes far from any beat: no pacing, but reported.
    in.m_spikesMs = {in.m_beats[3].m_nRMs + 400};
    EXPECT_EQ(Rhythm(Interpret(in)), (std::vector<int>{st::kSinusRhythm, st::kPacemakerSpikes}));
}

TEST(InterpretationRhythm, JunctionalEctopicAtrialAndFlutter) {
    // Regular, narrow, no P, 50 per minute.
    std::vector<CInterpBeat> beats = SinusBeats(50);
    for (auto& b : beats) {
        b.m_bP = false;
    }
    EXPECT_EQ(Rhythm(WithBeats(beats)), std::vector<int>{st::kJunctionalRhythm});

    CInterpretationInput in = NormalAdult();
    in.m_nPAxis = -60;  // negative P in the inferior leads
    in.m_leads[kIpII].m_nPPlus = 0;
    in.m_leads[kIpII].m_nPMinus = -100;
    EXPECT_EQ(Rhythm(Interpret(in)), std::vector<int>{st::kEctopicAtrialRhythm});
    for (auto& b : in.m_beats) {
        b.m_nPRMs = 100;  // retrograde P with a short PR
    }
    EXPECT_EQ(Rhythm(Interpret(in)), std::vector<int>{st::kJunctionalRhythm});
    // Without a P measurement of lead II the P axis decides.
    in.m_leads[kIpII].m_nPMinus = 0;
    for (auto& b : in.m_beats) {
        b.m_nPRMs = 160;
    }
    EXPECT_EQ(Rhythm(Interpret(in)), std::vector<int>{st::kEctopicAtrialRhythm});
    in.m_nPAxis = 80;
    EXPECT_EQ(Rhythm(Interpret(in)), std::vector<int>{st::kSinusRhythm});
    // Upright P in lead II is sinus whatever the axis says, and a normal P axis is sinus even
    // when a preceding T wave makes the P of lead II look negative.
    in.m_leads[kIpII].m_nPPlus = 120;
    in.m_nPAxis = -10;
    EXPECT_EQ(Rhythm(Interpret(in)), std::vector<int>{st::kSinusRhythm});
    in.m_leads[kIpII].m_nPPlus = 50;
    in.m_leads[kIpII].m_nPMinus = -80;
    in.m_nPAxis = 54;
    EXPECT_EQ(Rhythm(Interpret(in)), std::vector<int>{st::kSinusRhythm});

    // Regular, narrow, no P at 75 per minute: a missed P wave is likelier than an
    // accelerated junctional rhythm.
    beats = SinusBeats(75);
    for (auto& b : beats) {
        b.m_bP = false;
    }
    EXPECT_EQ(Rhythm(WithBeats(beats)), std::vector<int>{st::kRhythmUndetermined});

    in = NormalAdult();
    in.m_beats = SinusBeats(75);
    for (auto& b : in.m_beats) {
        b.m_bP = false;
    }
    in.m_nAtrialRate = 300;
    in.m_bAtrialRegular = true;
    EXPECT_EQ(Rhythm(Interpret(in)), std::vector<int>{st::kFlutter4To1});
    in.m_nAtrialRate = 230;
    EXPECT_NE(Rhythm(Interpret(in)), std::vector<int>{st::kFlutter4To1});
    EXPECT_NE(Rhythm(Interpret(in)), std::vector<int>{st::kAtrialFlutter});
}

TEST(InterpretationRhythm, FlutterWithFixedConductionIsNotSinusRhythm) {
    // One flutter wave before every beat at a constant PR looks like a sinus P wave; the
    // atrial rate says otherwise. The conduction ratio is given, and named in the statement,
    // when it is a whole number.
    const struct {
        int m_nVentricular, m_nAtrial;
        bool m_bRegular;
        std::vector<int> m_rhythm;
        int m_nConduction;
        int m_nLocked = 0;  // the waves found only locked N:1 in the mean cycle
    } cases[] = {
        {100, 300, true, {st::kFlutter3To1}, 3},
        {75, 300, true, {st::kFlutter4To1}, 4},
        {150, 300, true, {st::kFlutter2To1}, 2},
        // Locked 2:1 alone, which a sinus tachycardia's ST-T can imitate: only possible (one
        // rhythm statement that asks for the check), and not read as a sinus rhythm (nor its
        // waves as blocked P waves); 3:1 locked is named.
        {150, 300, true, {st::kPossibleFlutter2To1}, 0, 2},
        {100, 300, true, {st::kFlutter3To1}, 3, 3},
        {50, 300, true, {st::kAtrialFlutter}, 6},      // a ratio without its own statement
        {75, 270, true, {st::kAtrialFlutter}, 0},      // 3.6: no whole ratio
        {100, 300, false, {st::kSinusRhythm}, 0},      // no organised atrial wave
        {150, 200, true, {st::kSinusTachycardia}, 0},  // below the flutter rates
        {250, 300, true, {st::kSinusTachycardia}, 0},  // not faster than the ventricles
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_nVentricular) + " / " + std::to_string(c.m_nAtrial));
        CInterpretationInput in = NormalAdult();
        in.m_beats = SinusBeats(c.m_nVentricular);
        in.m_nAtrialRate = c.m_nAtrial;
        in.m_bAtrialRegular = c.m_bRegular;
        in.m_nAtrialLockedRatio = c.m_nLocked;
        const CInterpretation out = Interpret(in);
        EXPECT_EQ(Rhythm(out), c.m_rhythm);
        EXPECT_EQ(out.m_rhythm.m_nFlutterConduction, c.m_nConduction);
    }
}

// Beats at the given RR intervals (cycled over 10 s), each after a P-like wave at a constant
// PR: with flutter the wave before each beat at a constant FR interval.
std::vector<CInterpBeat> BeatsAtIntervals(const std::vector<int>& rr) {
    std::vector<CInterpBeat> beats;
    int t = 300;
    for (size_t k = 0; t < 9900; ++k) {
        CInterpBeat b;
        b.m_nRMs = t;
        b.m_bP = true;
        b.m_nPRMs = 160;
        beats.push_back(b);
        t += rr[k % rr.size()];
    }
    return beats;
}

TEST(InterpretationRhythm, FlutterWithVariableConduction) {
    // RR intervals at two or more whole multiples of the atrial cycle, each multiple's
    // intervals close together, and a repeating atrial wave not locked to the beats: flutter
    // with variable conduction, though a P-like wave stands before every beat. Each piece of
    // evidence alone is not enough.
    const struct {
        const char* m_pName;
        std::vector<int> m_rr;
        int m_nAtrial;
        bool m_bOrganised;
        std::vector<int> m_rhythm;
    } cases[] = {
        {"2-3-4 waves", {400, 600, 800}, 300, true, {st::kFlutterVariable}},
        {"2-4-3-2 waves, FR varying by 10 ms",
         {410, 790, 600, 400},
         300,
         true,
         {st::kFlutterVariable}},
        {"2-3 waves at 250", {480, 720, 480, 480}, 250, true, {st::kFlutterVariable}},
        {"3-4 waves at 340", {530, 706, 530}, 340, true, {st::kFlutterVariable}},
        // The same intervals without the atrial evidence: the P-like waves make it sinus.
        {"2-3-4 waves, no atrial wave",
         {400, 600, 800},
         300,
         false,
         {st::kSinusRhythm, st::kSinusArrhythmia}},
        // Atrial waves below the flutter rates.
        {"atrial 200", {600, 900, 1200}, 200, true, {st::kSinusRhythm, st::kSinusArrhythmia}},
        // One multiple only: a regular rhythm, which a repeating atrial wave that the strict
        // test did not confirm does not make flutter.
        {"regular 4 waves", {800}, 300, true, {st::kSinusRhythm}},
        // A pause of two cycles of a regular rhythm: one interval at another multiple.
        {"one pause",
         {800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 1600},
         300,
         true,
         {st::kSinusRhythm}},
        // A sinus arrhythmia swinging between 750 and 1050 ms lands near 4 and 5 cycles of
        // 200 ms but spreads around each.
        {"sinus arrhythmia",
         {900, 1017, 1046, 964, 834, 753, 784, 903, 1019, 1045},
         300,
         true,
         {st::kSinusRhythm, st::kSinusArrhythmia}},
        // Intervals between the multiples.
        {"between multiples", {500, 700, 900}, 300, true, {st::kSinusRhythm, st::kSinusArrhythmia}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CInterpretationInput in = NormalAdult();
        in.m_beats = BeatsAtIntervals(c.m_rr);
        in.m_nAtrialRate = c.m_nAtrial;
        in.m_bAtrialOrganised = c.m_bOrganised;
        const CInterpretation out = Interpret(in);
        EXPECT_EQ(Rhythm(out), c.m_rhythm);
        EXPECT_FALSE(out.Has(st::kNormalEcg) && c.m_rhythm[0] == st::kFlutterVariable);
    }
}

TEST(InterpretationRhythm, UndeterminedRatherThanGuessed) {
    struct {
        const char* m_pName;
        std::vector<CInterpBeat> m_beats;
    } cases[] = {
        {"two beats", {SinusBeats(75)[0], SinusBeats(75)[1]}},
        {"no beats", {}},
        {"P in a third of the beats", SinusBeats(75)},
        {"PR varying 100-300 ms", SinusBeats(75)},
        {"regular wide-complex tachycardia without P", SinusBeats(150)},
        {"mostly ventricular beats", SinusBeats(75)},
    };
    for (size_t k = 0; k < cases[2].m_beats.size(); ++k) {
        cases[2].m_beats[k].m_bP = k % 3 == 0;
    }
    for (size_t k = 0; k < cases[3].m_beats.size(); ++k) {
        cases[3].m_beats[k].m_nPRMs = 100 + static_cast<int>(k * 37 % 200);
    }
    for (auto& b : cases[4].m_beats) {
        b.m_bP = false;
    }
    for (size_t k = 0; k < cases[5].m_beats.size(); ++k) {
        if (k % 4 != 0) {
            cases[5].m_beats[k].m_eType = EBeatType::kVentricular;
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CInterpretationInput in = NormalAdult();
        in.m_beats = c.m_beats;
        in.m_nQrsDur = std::string(c.m_pName).find("wide") != std::string::npos ? 160 : 90;
        const CInterpretation out = Interpret(in);
        const auto r = Rhythm(out);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0], st::kRhythmUndetermined);
        EXPECT_FALSE(out.Has(st::kNormalEcg));
        EXPECT_FALSE(out.Has(st::kSinusRhythm));
    }
}

TEST(InterpretationRhythm, IrregularityFigures) {
    const CInterpretation regular = WithBeats(SinusBeats(60));
    EXPECT_DOUBLE_EQ(regular.m_rhythm.m_dNormRmssd, 0);
    EXPECT_DOUBLE_EQ(regular.m_rhythm.m_dEntropy, 0);
    // RR alternating 600 / 1000 ms: RMSSD 400 ms over a mean of 800 ms, every point turns.
    std::vector<CInterpBeat> beats;
    int t = 100;
    for (int k = 0; k < 12; ++k) {
        CInterpBeat b;
        b.m_nRMs = t;
        beats.push_back(b);
        t += k % 2 == 0 ? 600 : 1000;
    }
    const CInterpretation alternating = WithBeats(beats);
    EXPECT_NEAR(alternating.m_rhythm.m_dNormRmssd, 0.5, 0.03);
    EXPECT_DOUBLE_EQ(alternating.m_rhythm.m_dTurningPoints, 1.0);
    EXPECT_DOUBLE_EQ(alternating.m_rhythm.m_dPFraction, 0.0);
}

}  // namespace
}  // namespace quorvi_analysis
