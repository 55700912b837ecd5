// The P wave of each beat found on synthetic signals, and the rhythm statements that follow
// from them: sinus rhythm at 45, 75 and 120 per minute, atrial fibrillation with fibrillation
// waves, a premature ventricular beat, junctional rhythm.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpretation_fixture.h"

namespace quorvi_analysis {
namespace {

constexpr int kSamples = 5000;
constexpr int kPOnsetBefore = 100;  // samples before the fiducial (200 ms: PR 160 ms)
constexpr int kPLength = 50;        // 100 ms
constexpr double kPi = 3.14159265358979323846;

double PWave(int k, double amplitude) {
    return k >= 0 && k < kPLength ? amplitude * std::sin(kPi * k / kPLength) : 0.0;
}

struct CSignal {
    std::vector<float> m_ii, m_v1;
    std::vector<int> m_fiducials;
    std::vector<CInterpBeat> m_beats;
};

// Two leads (II, V1) with the given beats; beats without P get none, fibrillation adds
// irregular atrial waves of fAmp microvolts.
CSignal Synthesize(const std::vector<CInterpBeat>& beats, double fAmp, unsigned seed) {
    CSignal s;
    s.m_ii.assign(kSamples, 0);
    s.m_v1.assign(kSamples, 0);
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0, 8);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    const double ph1 = phase(gen), ph2 = phase(gen);
    for (size_t b = 0; b < beats.size(); ++b) {
        const int r = beats[b].m_nRMs / 2;
        const int rr = b + 1 < beats.size() ? (beats[b + 1].m_nRMs - beats[b].m_nRMs) / 2 : 400;
        const bool wide = beats[b].m_eType == EBeatType::kVentricular;
        const double tCentre = r + 0.3 * rr + 30;
        for (int k = std::max(0, r - 150); k < std::min(kSamples, r + 400); ++k) {
            const double x = k - r;
            const double qrsSigma = wide ? 15.0 : 5.0;
            double ii = 1000 * std::exp(-x * x / (2 * qrsSigma * qrsSigma));
            double v1 = -700 * std::exp(-x * x / (2 * qrsSigma * qrsSigma));
            const double t = k - tCentre;
            ii += 300 * std::exp(-t * t / (2 * 20.0 * 20.0));
            v1 += 100 * std::exp(-t * t / (2 * 20.0 * 20.0));
            if (beats[b].m_bP) {
                ii += PWave(k - (r - kPOnsetBefore), 150);
                v1 += PWave(k - (r - kPOnsetBefore), 80);
            }
            s.m_ii[k] += static_cast<float>(ii);
            s.m_v1[k] += static_cast<float>(v1);
        }
        s.m_fiducials.push_back(r);
    }
    for (int k = 0; k < kSamples; ++k) {
        const double t = k / 500.0;
        const double f =
            fAmp * (std::sin(2 * kPi * 6.1 * t + ph1) + 0.7 * std::sin(2 * kPi * 7.3 * t + ph2));
        s.m_ii[k] += static_cast<float>(f + noise(gen));
        s.m_v1[k] += static_cast<float>(1.5 * f + noise(gen));
    }
    // What the beat list looks like before the P search: types and times only.
    for (const CInterpBeat& b : beats) {
        CInterpBeat c;
        c.m_nRMs = b.m_nRMs;
        c.m_eType = b.m_eType;
        s.m_beats.push_back(c);
    }
    return s;
}

constexpr int kRepLength = 500, kRepFiducial = 200;

// The representative beats as the core makes them: the mean of the beats of dominant shape,
// aligned at the fiducial point.
struct CRep {
    std::vector<float> m_ii, m_v1;
};
CRep Representative(const CSignal& s) {
    CRep rep;
    rep.m_ii.assign(kRepLength, 0);
    rep.m_v1.assign(kRepLength, 0);
    int n = 0;
    for (size_t b = 0; b < s.m_fiducials.size(); ++b) {
        const int start = s.m_fiducials[b] - kRepFiducial;
        if (s.m_beats[b].m_eType != EBeatType::kDominant || start < 0 ||
            start + kRepLength > kSamples) {
            continue;
        }
        for (int k = 0; k < kRepLength; ++k) {
            rep.m_ii[k] += s.m_ii[start + k];
            rep.m_v1[k] += s.m_v1[start + k];
        }
        ++n;
    }
    for (int k = 0; k < kRepLength && n > 0; ++k) {
        rep.m_ii[k] /= static_cast<float>(n);
        rep.m_v1[k] /= static_cast<float>(n);
    }
    return rep;
}

CBeatPInput PSearch(const CSignal& s, const CRep& rep) {
    CBeatPInput in;
    in.m_leads = {s.m_ii.data(), s.m_v1.data()};
    in.m_nSamples = kSamples;
    in.m_fiducials = s.m_fiducials;
    in.m_rep = {rep.m_ii.data(), rep.m_v1.data()};
    in.m_nRepLength = kRepLength;
    in.m_nRepFiducial = kRepFiducial;
    in.m_nPOn = kRepFiducial - kPOnsetBefore;
    in.m_nPOff = in.m_nPOn + kPLength;
    in.m_nTemplatePRMs = 160;
    return in;
}

// fibrillationWaves: what the QRST cancellation finds in a signal that carries them.
CInterpretation Interpreted(const CSignal& s, bool fibrillationWaves = false) {
    CInterpretationInput in = testing::NormalAdult();
    in.m_beats = s.m_beats;
    in.m_bAtrialFibrillatory = fibrillationWaves;
    return Interpret(in);
}

CInterpretation Analyse(CSignal& s, bool fibrillationWaves = false) {
    const CRep rep = Representative(s);
    FindBeatP(PSearch(s, rep), &s.m_beats);
    return Interpreted(s, fibrillationWaves);
}

int RhythmOf(const CInterpretation& out) {
    return out.m_statements.front();
}

TEST(InterpretationSignal, SinusRhythmAtThreeRates) {
    struct {
        int m_nRate;
        int m_nExpected;
    } const cases[] = {
        {45, st::kSinusBradycardia}, {75, st::kSinusRhythm}, {120, st::kSinusTachycardia}};
    for (const auto& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.m_nRate));
        CSignal s = Synthesize(testing::SinusBeats(c.m_nRate), 0, 1);
        const CInterpretation out = Analyse(s);
        // The first beat has no T wave of a previous beat before its P wave, which the
        // representative beat carries at high rates: it may be missed.
        for (size_t k = 1; k < s.m_beats.size(); ++k) {
            const CInterpBeat& b = s.m_beats[k];
            EXPECT_TRUE(b.m_bP) << "beat at " << b.m_nRMs;
            EXPECT_NEAR(b.m_nPRMs, 160, 6) << "beat at " << b.m_nRMs;
        }
        EXPECT_EQ(RhythmOf(out), c.m_nExpected);
        EXPECT_TRUE(out.Has(c.m_nRate == 75 ? st::kNormalEcg : st::kBorderlineEcg));
    }
}

TEST(InterpretationSignal, PWavesFoundUnderBaselineDriftAndMuscleNoise) {
    // What recorded resting ECGs carry: a baseline that still drifts across the P segment after
    // the baseline removal, and muscle noise (white, far above the P wave's band).
    const struct {
        const char* m_pName;
        double m_dDrift;  // microvolts, 0.6 Hz
        double m_dNoise;  // microvolts, standard deviation
    } cases[] = {{"drift", 250, 0}, {"muscle noise", 0, 30}, {"both", 150, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CSignal s = Synthesize(testing::SinusBeats(75), 0, 3);
        const CRep rep = Representative(Synthesize(testing::SinusBeats(75), 0, 4));
        std::mt19937 gen(11);
        std::normal_distribution<double> noise(0, c.m_dNoise > 0 ? c.m_dNoise : 1);
        for (int k = 0; k < kSamples; ++k) {
            const double drift = c.m_dDrift * std::sin(2 * kPi * 0.6 * k / 500.0);
            s.m_ii[k] += static_cast<float>(drift + (c.m_dNoise > 0 ? noise(gen) : 0));
            s.m_v1[k] += static_cast<float>(drift + (c.m_dNoise > 0 ? noise(gen) : 0));
        }
        FindBeatP(PSearch(s, rep), &s.m_beats);
        int withP = 0;
        for (const CInterpBeat& b : s.m_beats) {
            withP += b.m_bP ? 1 : 0;
        }
        EXPECT_GE(withP, static_cast<int>(s.m_beats.size()) - 1);
        EXPECT_EQ(RhythmOf(Interpreted(s)), st::kSinusRhythm);
    }
}

TEST(InterpretationSignal, AtrialFibrillationWithFibrillationWaves) {
    // A clean sinus P wave as the template is the hardest case: the fibrillation waves must
    // not be taken for it.
    const CSignal sinus = Synthesize(testing::SinusBeats(75), 0, 99);
    const CRep sinusRep = Representative(sinus);
    for (unsigned seed = 1; seed <= 8; ++seed) {
        for (double fAmp : {20.0, 40.0}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", waves " + std::to_string(fAmp));
            CSignal s = Synthesize(testing::AfBeats(seed), fAmp, seed);
            const CInterpretation own = Analyse(s, true);
            EXPECT_LT(own.m_rhythm.m_dPFraction, 0.2) << "representative beat of the AF itself";
            EXPECT_TRUE(own.Has(st::kAtrialFibrillation) || own.Has(st::kAfRapid) ||
                        own.Has(st::kAfSlow));
            // With the sinus template only fine waves are tested: coarse waves and the T waves
            // of short preceding intervals can pass for P waves at a varying PR, which leaves
            // the rhythm undetermined rather than wrong.
            FindBeatP(PSearch(s, sinusRep), &s.m_beats);
            const CInterpretation out = Interpreted(s, true);
            if (fAmp > 20) {
                EXPECT_FALSE(out.Has(st::kSinusRhythm));
                continue;
            }
            EXPECT_LT(out.m_rhythm.m_dPFraction, 0.5);
            const int r = RhythmOf(out);
            EXPECT_TRUE(r == st::kAtrialFibrillation || r == st::kAfRapid || r == st::kAfSlow)
                << FindStatement(r)->m_pCode;
        }
    }
}

TEST(InterpretationSignal, SurroundOfTheFoundPWave) {
    // A sinus P wave stands after a level TP segment, under drift and muscle noise too; a
    // fibrillatory wave that matches the representative beat's "P wave" (the representative
    // beat taken from one beat of the fibrillation itself, so that the match is perfect there)
    // is mostly preceded by others of its size.
    CSignal sinus = Synthesize(testing::SinusBeats(75), 0, 3);
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0, 20);
    for (int k = 0; k < kSamples; ++k) {
        const double drift = 150 * std::sin(2 * kPi * 0.6 * k / 500.0);
        sinus.m_ii[k] += static_cast<float>(drift + noise(gen));
        sinus.m_v1[k] += static_cast<float>(drift + noise(gen));
    }
    FindBeatP(PSearch(sinus, Representative(Synthesize(testing::SinusBeats(75), 0, 4))),
              &sinus.m_beats);
    for (size_t b = 1; b < sinus.m_beats.size(); ++b) {
        EXPECT_TRUE(sinus.m_beats[b].m_bP) << b;
        EXPECT_GE(sinus.m_beats[b].m_dPSurround, 0) << b;
        EXPECT_LT(sinus.m_beats[b].m_dPSurround, 0.45) << b;
    }
    std::vector<double> surround;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        CSignal af = Synthesize(testing::AfBeats(seed), 60, seed);
        CRep rep;
        const int start = af.m_fiducials[3] - kRepFiducial;
        rep.m_ii.assign(af.m_ii.begin() + start, af.m_ii.begin() + start + kRepLength);
        rep.m_v1.assign(af.m_v1.begin() + start, af.m_v1.begin() + start + kRepLength);
        FindBeatP(PSearch(af, rep), &af.m_beats);
        EXPECT_TRUE(af.m_beats[3].m_bP);
        for (const CInterpBeat& b : af.m_beats) {
            if (b.m_bP && b.m_dPSurround >= 0) {
                surround.push_back(b.m_dPSurround);
            }
        }
    }
    ASSERT_GE(surround.size(), 20u);
    std::sort(surround.begin(), surround.end());
    EXPECT_GT(surround[surround.size() / 2], kPFibrillatorySurround);
    EXPECT_GT(surround.front(), 0.25);
    // No P wave found: nothing measured.
    CSignal none = Synthesize(testing::AfBeats(1), 0, 1);
    FindBeatP(PSearch(none, Representative(sinus)), &none.m_beats);
    for (const CInterpBeat& b : none.m_beats) {
        EXPECT_FALSE(b.m_bP);
        EXPECT_EQ(b.m_dPSurround, -1);
    }
}

TEST(InterpretationSignal, PrematureVentricularBeatHasNoP) {
    std::vector<CInterpBeat> beats = testing::SinusBeats(70);
    beats[5].m_nRMs -= 300;
    beats[5].m_eType = EBeatType::kVentricular;
    beats[5].m_bP = false;
    CSignal s = Synthesize(beats, 0, 3);
    const CInterpretation out = Analyse(s);
    EXPECT_FALSE(s.m_beats[5].m_bP);
    EXPECT_EQ(RhythmOf(out), st::kSinusRhythm);
    EXPECT_TRUE(out.Has(st::kPvcs));
}

TEST(InterpretationSignal, JunctionalRhythmAndNoRepresentativeP) {
    std::vector<CInterpBeat> beats = testing::SinusBeats(50);
    for (auto& b : beats) {
        b.m_bP = false;
    }
    CSignal s = Synthesize(beats, 0, 4);
    EXPECT_EQ(RhythmOf(Analyse(s)), st::kJunctionalRhythm);

    // A representative beat without a P wave (none found, or too small): no beat gets one.
    CSignal sinus = Synthesize(testing::SinusBeats(75), 0, 5);
    const CRep rep = Representative(sinus);
    CBeatPInput in = PSearch(sinus, rep);
    in.m_nPOn = kNoValue;
    FindBeatP(in, &sinus.m_beats);
    CRep flat = rep;
    std::fill(flat.m_ii.begin(), flat.m_ii.begin() + kRepFiducial - 20, 5.0f);
    std::fill(flat.m_v1.begin(), flat.m_v1.begin() + kRepFiducial - 20, 5.0f);
    CSignal again = sinus;
    FindBeatP(PSearch(again, flat), &again.m_beats);
    for (size_t k = 0; k < sinus.m_beats.size(); ++k) {
        EXPECT_FALSE(sinus.m_beats[k].m_bP);
        EXPECT_FALSE(again.m_beats[k].m_bP);
    }
}

}  // namespace
}  // namespace quorvi_analysis
