// Conduction: the R wave shape measures on synthetic complexes, the second- and third-degree
// AV block from beat and P wave series and from simulated signals, the statements they give,
// and the derived paediatric norm files.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interpretation_fixture.h"

namespace quorvi_analysis {
namespace {

using testing::NormalAdult;

// --- R wave shape ----------------------------------------------------------------------------

constexpr int kOn = 100, kOff = 160;  // QRS onset and offset (samples, 2 ms each)

double Bump(int k, double centre, double width, double amp) {
    const double x = (k - centre) / width;
    return amp * std::exp(-0.5 * x * x);
}

struct CShapeCase {
    const char* m_pName;
    // Waves (centre sample, width in samples, amplitude uV) summed into the beat.
    std::vector<std::array<double, 3>> m_waves;
    int m_nPeakMs;  // kNoValue: no R
    bool m_bNotched, m_bSlurred;
};

TEST(ConductionRWave, PeakTimeNotchAndSlur) {
    const CShapeCase cases[] = {
        {"single R peaking 40 ms after onset", {{{kOn + 20, 5, 1000}}}, 40, false, false},
        // Two peaks with a dip of 30 % between them: notched, the peak time is the second's.
        {"notched R (M shape)", {{{kOn + 18, 5, 900}}, {{kOn + 36, 5, 1000}}}, 72, true, false},
        // A dip of 2 %: one broad peak, not notched.
        {"broad R without a dip", {{{kOn + 22, 7, 800}}, {{kOn + 30, 7, 800}}}, 52, false, false},
        // R, S below the baseline, R': the peak time runs to the R', no notch.
        {"rSR'",
         {{{kOn + 8, 3, 400}}, {{kOn + 18, 3, -600}}, {{kOn + 32, 4, 900}}},
         64,
         false,
         false},
        {"QS complex", {{{kOn + 25, 5, -1200}}}, kNoValue, false, false},
    };
    for (const CShapeCase& c : cases) {
        for (double gain : {0.1, 1.0, 5.0}) {
            SCOPED_TRACE(std::string(c.m_pName) + " gain " + std::to_string(gain));
            std::vector<float> beat(300, 0.0f);
            for (int k = 0; k < 300; ++k) {
                double v = 0;
                for (const auto& w : c.m_waves) {
                    v += Bump(k, w[0], w[1], w[2]);
                }
                beat[static_cast<size_t>(k)] = static_cast<float>(gain * v);
            }
            const CRWaveShape s = MeasureRWave(beat.data(), 300, kOn, kOff);
            if (c.m_nPeakMs == kNoValue) {
                EXPECT_EQ(s.m_nPeakMs, kNoValue);
            } else {
                EXPECT_NEAR(s.m_nPeakMs, c.m_nPeakMs, 4);
            }
            EXPECT_EQ(s.m_bNotched, c.m_bNotched);
            EXPECT_EQ(s.m_bSlurred, c.m_bSlurred);
        }
    }
}

// How long the R wave stays within 15 % of its peak: a sharp R against the broad, flat-topped
// R of a left bundle branch block (the peak's width at 85 % of its height).
TEST(ConductionRWave, FlatTop) {
    const struct {
        const char* m_pName;
        std::vector<std::array<double, 3>> m_waves;
        int m_nTopMs;
    } cases[] = {
        // A Gaussian of sigma 5 samples is above 85 % of its peak for 2 x 0.57 sigma: 5 samples.
        {"sharp R", {{{kOn + 20, 5, 1000}}}, 10},
        // Two broad waves 16 samples apart whose sum has one flat top (19 samples above 85 %).
        {"flat-topped R", {{{kOn + 20, 9, 900}}, {{kOn + 36, 9, 900}}}, 38},
        {"QS complex", {{{kOn + 25, 5, -1200}}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        std::vector<float> beat(300, 0.0f);
        for (int k = 0; k < 300; ++k) {
            double v = 0;
            for (const auto& w : c.m_waves) {
                v += Bump(k, w[0], w[1], w[2]);
            }
            beat[static_cast<size_t>(k)] = static_cast<float>(v);
        }
        const CRWaveShape s = MeasureRWave(beat.data(), 300, kOn, kOff);
        EXPECT_NEAR(s.m_nTopMs, c.m_nTopMs, 4);
        EXPECT_FALSE(s.m_bNotched);
    }
}

// A shoulder on the upstroke: steep to 45 % of the height, 12 ms nearly level, steep again.
TEST(ConductionRWave, SlurredUpstroke) {
    struct {
        const char* m_pName;
        int m_nLevelSamples;  // samples of the level stretch
        bool m_bSlurred;
    } const cases[] = {
        {"shoulder of 12 ms", 6, true},
        {"shoulder of 4 ms", 2, false},
        {"no shoulder", 0, false},
    };
    for (const auto& c : cases) {
        for (double gain : {0.2, 1.0, 4.0}) {
            SCOPED_TRACE(std::string(c.m_pName) + " gain " + std::to_string(gain));
            std::vector<double> v;
            for (int k = 0; k < 10; ++k) {
                v.push_back(45.0 * k);  // 0 ... 405
            }
            for (int k = 0; k < c.m_nLevelSamples; ++k) {
                v.push_back(450.0 + 10.0 * k);
            }
            const double from = v.back();
            for (int k = 1; k <= 10; ++k) {
                v.push_back(from + (1000.0 - from) * k / 10.0);
            }
            for (int k = 1; k <= 16; ++k) {
                v.push_back(1000.0 - 1000.0 * k / 16.0);
            }
            std::vector<float> beat(300, 0.0f);
            for (size_t k = 0; k < v.size(); ++k) {
                beat[kOn + k] = static_cast<float>(gain * v[k]);
            }
            const int off = kOn + static_cast<int>(v.size());
            const CRWaveShape s = MeasureRWave(beat.data(), 300, kOn, off);
            EXPECT_FALSE(s.m_bNotched);
            EXPECT_EQ(s.m_bSlurred, c.m_bSlurred);
            EXPECT_NEAR(s.m_nPeakMs, 2 * (9 + c.m_nLevelSamples + 10), 4);
        }
    }
}

TEST(ConductionRWave, RejectsLimitsOutsideTheBeat) {
    std::vector<float> beat(300, 100.0f);
    EXPECT_EQ(MeasureRWave(beat.data(), 300, 2, 100).m_nPeakMs, kNoValue);
    EXPECT_EQ(MeasureRWave(beat.data(), 300, 100, 300).m_nPeakMs, kNoValue);
    EXPECT_EQ(MeasureRWave(nullptr, 300, 100, 160).m_nPeakMs, kNoValue);
}

// --- AV block from series ---------------------------------------------------------------------

struct CSeries {
    std::vector<CInterpBeat> m_beats;
    std::vector<int> m_p;
};

// P waves every ppMs from 200 ms; prs[k % prs.size()] is the PR of the k-th P wave, 0: the P
// wave is not conducted.
CSeries Conducted(int ppMs, const std::vector<int>& prs, int endMs = 9800) {
    CSeries s;
    int k = 0;
    for (int t = 200; t < endMs; t += ppMs, ++k) {
        s.m_p.push_back(t);
        const int pr = prs[static_cast<size_t>(k) % prs.size()];
        if (pr > 0 && t + pr < endMs) {
            CInterpBeat b;
            b.m_nRMs = t + pr;
            b.m_bP = true;
            b.m_nPRMs = pr;
            s.m_beats.push_back(b);
        }
    }
    return s;
}

// Independent atria and ventricles; P waves that fall from 40 ms before to 400 ms after a
// QRS complex are left out, as the search over the signal would.
CSeries Dissociated(int ppMs, int rrMs, int firstR = 430) {
    CSeries s;
    for (int t = firstR; t < 9800; t += rrMs) {
        CInterpBeat b;
        b.m_nRMs = t;
        s.m_beats.push_back(b);
    }
    for (int t = 100; t < 9800; t += ppMs) {
        bool hidden = false;
        for (const CInterpBeat& b : s.m_beats) {
            hidden = hidden || (t >= b.m_nRMs - 40 && t <= b.m_nRMs + 400);
        }
        if (!hidden) {
            s.m_p.push_back(t);
        }
    }
    return s;
}

struct CAvCase {
    const char* m_pName;
    CSeries m_series;
    EAvBlock m_eExpected;
};

TEST(ConductionAvBlock, SeriesClasses) {
    const CAvCase cases[] = {
        {"sinus rhythm, PR 160", Conducted(800, {160}), EAvBlock::kNone},
        {"first-degree block, PR 280", Conducted(800, {280}), EAvBlock::kNone},
        {"Wenckebach 4:3", Conducted(800, {160, 250, 300, 0}), EAvBlock::kMobitz1},
        {"Wenckebach 3:2", Conducted(700, {180, 280, 0}), EAvBlock::kMobitz1},
        {"Mobitz II 4:3, PR 180", Conducted(800, {180, 180, 180, 0}), EAvBlock::kMobitz2},
        // The PR of a Mobitz II block may vary by 30 ms, no more.
        {"PR 180/210 with drops", Conducted(800, {180, 210, 180, 0}), EAvBlock::kMobitz2},
        {"PR 180/211 with drops, not lengthening", Conducted(800, {180, 211, 180, 0}),
         EAvBlock::kNone},
        // Mobitz I needs the PR before the drop 30 ms longer than after it.
        {"PR 160 then 191 before the drop", Conducted(800, {160, 191, 0}), EAvBlock::kMobitz1},
        {"PR 160 then 190 before the drop", Conducted(800, {160, 190, 0}), EAvBlock::kMobitz2},
        {"2:1 block, PR 180", Conducted(700, {180, 0}), EAvBlock::kTwoToOne},
        {"2:1 block, PR 240", Conducted(600, {240, 0}), EAvBlock::kTwoToOne},
        {"two P waves dropped in a row (3:1)", Conducted(600, {200, 0, 0}), EAvBlock::kNone},
        {"third degree, atria 80, ventricles 37.5", Dissociated(750, 1600), EAvBlock::kThird},
        {"third degree, atria 100, ventricles 45", Dissociated(600, 1330), EAvBlock::kThird},
        // Ventricles barely slower than the atria (ratio below 1.15): not called dissociated.
        {"isorhythmic dissociation", Dissociated(750, 850), EAvBlock::kNone},
        {"atrial rate above 200 (flutter waves)", Conducted(280, {200, 0}), EAvBlock::kNone},
    };
    for (const CAvCase& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const CAvBlockResult r = AnalyseAvBlock(c.m_series.m_beats, c.m_series.m_p);
        EXPECT_EQ(static_cast<int>(r.m_eBlock), static_cast<int>(c.m_eExpected));
    }
}

// One false P wave among the events (a T wave taken for one) is left out of the train.
TEST(ConductionAvBlock, OneFalsePWaveIsLeftOut) {
    CSeries two = Conducted(700, {180, 0});
    two.m_p.push_back(2000);
    EXPECT_EQ(AnalyseAvBlock(two.m_beats, two.m_p).m_eBlock, EAvBlock::kTwoToOne);
    CSeries third = Dissociated(750, 1600);
    third.m_p.push_back(third.m_p[2] + 330);
    EXPECT_EQ(AnalyseAvBlock(third.m_beats, third.m_p).m_eBlock, EAvBlock::kThird);
    // Many false events: no train.
    CSeries noisy = Conducted(800, {160});
    for (int t = 500; t < 9000; t += 1300) {
        noisy.m_p.push_back(t);
    }
    EXPECT_EQ(AnalyseAvBlock(noisy.m_beats, noisy.m_p).m_eBlock, EAvBlock::kNone);
}

// P waves found only from 2.5 s on: the two beats before them are not judged.
TEST(ConductionAvBlock, TrainStartingLate) {
    CSeries s = Dissociated(700, 1600);
    s.m_p.erase(std::remove_if(s.m_p.begin(), s.m_p.end(), [](int t) { return t < 2500; }),
                s.m_p.end());
    EXPECT_EQ(AnalyseAvBlock(s.m_beats, s.m_p).m_eBlock, EAvBlock::kThird);
    // With fewer than four beats after the first P wave nothing is judged.
    s.m_p.erase(std::remove_if(s.m_p.begin(), s.m_p.end(), [](int t) { return t < 3000; }),
                s.m_p.end());
    EXPECT_EQ(AnalyseAvBlock(s.m_beats, s.m_p).m_eBlock, EAvBlock::kNone);
}

TEST(ConductionAvBlock, IrregularOrMissingPWavesGiveNoBlock) {
    // Sinus arrhythmia: P-P from 700 to 1000 ms, each conducted.
    CSeries s;
    int t = 200;
    for (int k = 0; t < 9500; ++k) {
        s.m_p.push_back(t);
        CInterpBeat b;
        b.m_nRMs = t + 160;
        s.m_beats.push_back(b);
        t += k % 2 ? 700 : 1000;
    }
    EXPECT_EQ(AnalyseAvBlock(s.m_beats, s.m_p).m_eBlock, EAvBlock::kNone);
    const CSeries w = Conducted(800, {160, 250, 300, 0});
    EXPECT_EQ(AnalyseAvBlock(w.m_beats, {}).m_eBlock, EAvBlock::kNone);
    EXPECT_EQ(AnalyseAvBlock({}, w.m_p).m_eBlock, EAvBlock::kNone);
}

// The statements: the block is named, the atrial rhythm is sinus by the atrial rate, and
// what the ventricular beats alone suggested (fibrillation, undetermined) is dropped.
TEST(ConductionAvBlock, Statements) {
    struct {
        const char* m_pName;
        CSeries m_series;
        int m_nBlock;
        int m_nRhythm;
        bool m_bFirstDegree;
    } const cases[] = {
        {"Wenckebach", Conducted(800, {160, 250, 300, 0}), st::kAvBlockMobitz1, st::kSinusRhythm,
         false},
        {"Mobitz II with a long PR", Conducted(800, {240, 240, 240, 0}), st::kAvBlockMobitz2,
         st::kSinusRhythm, true},
        {"2:1", Conducted(700, {180, 0}), st::kAvBlock2To1, st::kSinusRhythm, false},
        {"third degree", Dissociated(750, 1600), st::kAvBlockThird, st::kSinusRhythm, false},
        {"third degree, slow atria", Dissociated(1300, 1800), st::kAvBlockThird,
         st::kSinusBradycardia, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CInterpretationInput in = NormalAdult();
        in.m_beats = c.m_series.m_beats;
        in.m_atrialWavesMs = c.m_series.m_p;
        const CInterpretation out = Interpret(in);
        EXPECT_TRUE(out.Has(c.m_nBlock));
        EXPECT_TRUE(out.Has(c.m_nRhythm));
        EXPECT_TRUE(out.Has(st::kAbnormalEcg));
        EXPECT_EQ(out.Has(st::kFirstDegreeAvBlock), c.m_bFirstDegree);
        for (int n : {st::kAtrialFibrillation, st::kAfSlow, st::kAfRapid, st::kRhythmUndetermined,
                      st::kJunctionalRhythm, st::kSinusArrhythmia, st::kNormalEcg}) {
            EXPECT_FALSE(out.Has(n)) << FindStatement(n)->m_pCode;
        }
        int blocks = 0;
        for (int n :
             {st::kAvBlockMobitz1, st::kAvBlockMobitz2, st::kAvBlock2To1, st::kAvBlockThird}) {
            blocks += out.Has(n) ? 1 : 0;
        }
        EXPECT_EQ(blocks, 1);
    }
    // Without the P wave list the series is judged as before.
    CInterpretationInput in = NormalAdult();
    EXPECT_FALSE(Interpret(in).Has(st::kAvBlockMobitz1));
}

// --- P waves over a simulated signal ---------------------------------------------------------

// Two leads at 500/s: a P wave (100 ms, peak 150 uV) at each P onset, and after the conducted
// ones (PR 160 ms) a QRS complex (1 mV) and a T wave (0.3 mV, 300 ms after the QRS).
struct CSimulated {
    std::vector<std::vector<float>> m_leads;
    std::vector<int> m_fiducials;
    std::vector<int> m_pOnsetsMs;
};

void AddBeat(std::vector<float>& x, int pOn, bool conducted, double scale) {
    const int n = static_cast<int>(x.size());
    for (int k = std::max(0, pOn - 40); k < std::min(n, pOn + 300); ++k) {
        x[static_cast<size_t>(k)] += static_cast<float>(scale * Bump(k, pOn + 25, 8, 150));
        if (conducted) {
            const int fid = pOn + 90;
            x[static_cast<size_t>(k)] +=
                static_cast<float>(scale * (Bump(k, fid, 4, 1000) + Bump(k, fid + 150, 25, 300)));
        }
    }
}

CSimulated Simulate(int ppMs, const std::vector<bool>& conducts) {
    CSimulated s;
    s.m_leads.assign(2, std::vector<float>(5000, 0.0f));
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0, 4);
    for (auto& lead : s.m_leads) {
        for (float& v : lead) {
            v = static_cast<float>(noise(gen));
        }
    }
    int k = 0;
    for (int t = 200; t < 9400; t += ppMs, ++k) {
        const bool c = conducts[static_cast<size_t>(k) % conducts.size()];
        AddBeat(s.m_leads[0], t / 2, c, 1.0);
        AddBeat(s.m_leads[1], t / 2, c, -0.6);
        s.m_pOnsetsMs.push_back(t);
        if (c) {
            s.m_fiducials.push_back(t / 2 + 90);
        }
    }
    return s;
}

TEST(ConductionAvBlock, SimulatedSignals) {
    struct {
        const char* m_pName;
        int m_nPP;
        std::vector<bool> m_conducts;
        EAvBlock m_eExpected;
    } const cases[] = {
        {"sinus rhythm", 800, {true}, EAvBlock::kNone},
        {"2:1 block", 700, {true, false}, EAvBlock::kTwoToOne},
        {"Mobitz II 3:2", 750, {true, true, false}, EAvBlock::kMobitz2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const CSimulated s = Simulate(c.m_nPP, c.m_conducts);
        // The representative beat: one conducted beat, fiducial at sample 200.
        std::vector<std::vector<float>> rep(2, std::vector<float>(500, 0.0f));
        AddBeat(rep[0], 110, true, 1.0);
        AddBeat(rep[1], 110, true, -0.6);
        CBeatPInput p;
        for (int l = 0; l < 2; ++l) {
            p.m_leads.push_back(s.m_leads[static_cast<size_t>(l)].data());
            p.m_rep.push_back(rep[static_cast<size_t>(l)].data());
        }
        p.m_nSamples = 5000;
        p.m_fiducials = s.m_fiducials;
        p.m_nRepLength = 500;
        p.m_nRepFiducial = 200;
        p.m_nPOn = 110;
        p.m_nPOff = 160;
        p.m_nTemplatePRMs = 160;  // QRS onset 10 samples before the fiducial
        const std::vector<int> found = FindAtrialWaves(p, 420);
        // Every P wave outside the QRS-T complexes is found where a conducted beat's PR puts
        // it: its onset plus the 20 ms from the QRS onset to the fiducial point.
        size_t matched = 0;
        for (int onset : s.m_pOnsetsMs) {
            for (int f : found) {
                matched += std::abs(f - (onset + 20)) <= 4 ? 1 : 0;
            }
        }
        EXPECT_EQ(matched, s.m_pOnsetsMs.size());
        EXPECT_EQ(found.size(), s.m_pOnsetsMs.size());
        std::vector<CInterpBeat> beats;
        for (int f : s.m_fiducials) {
            CInterpBeat b;
            b.m_nRMs = f * 2;
            beats.push_back(b);
        }
        EXPECT_EQ(static_cast<int>(AnalyseAvBlock(beats, found).m_eBlock),
                  static_cast<int>(c.m_eExpected));
    }
}

// Third-degree block on a simulated signal: P waves every 750 ms, QRS-T every 1600 ms
// independent of them; the representative beat holds no P wave.
TEST(ConductionAvBlock, SimulatedDissociation) {
    std::vector<std::vector<float>> leads(2, std::vector<float>(5000, 0.0f));
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0, 4);
    std::vector<int> fiducials, pOnsets;
    for (auto& lead : leads) {
        for (float& v : lead) {
            v = static_cast<float>(noise(gen));
        }
    }
    auto add = [&](int centre, double width, double amp) {
        for (int l = 0; l < 2; ++l) {
            for (int k = std::max(0, centre - 200); k < std::min(5000, centre + 200); ++k) {
                leads[static_cast<size_t>(l)][static_cast<size_t>(k)] +=
                    static_cast<float>((l == 0 ? 1.0 : -0.6) * Bump(k, centre, width, amp));
            }
        }
    };
    for (int t = 100; t < 9700; t += 750) {
        add(t / 2 + 25, 8, 150);
        pOnsets.push_back(t);
    }
    for (int t = 430; t < 9700; t += 1600) {
        add(t / 2, 4, 1000);
        add(t / 2 + 150, 25, 300);
        fiducials.push_back(t / 2);
    }
    std::vector<std::vector<float>> rep(2, std::vector<float>(500, 0.0f));
    for (int l = 0; l < 2; ++l) {
        for (int k = 0; k < 500; ++k) {
            rep[static_cast<size_t>(l)][static_cast<size_t>(k)] = static_cast<float>(
                (l == 0 ? 1.0 : -0.6) * (Bump(k, 200, 4, 1000) + Bump(k, 350, 25, 300)));
        }
    }
    CBeatPInput p;
    for (int l = 0; l < 2; ++l) {
        p.m_leads.push_back(leads[static_cast<size_t>(l)].data());
        p.m_rep.push_back(rep[static_cast<size_t>(l)].data());
    }
    p.m_nSamples = 5000;
    p.m_fiducials = fiducials;
    p.m_nRepLength = 500;
    p.m_nRepFiducial = 200;
    const std::vector<int> found = FindDissociatedPWaves(p, 100);
    // The P waves outside the QRS complexes are found near their onsets.
    int near = 0;
    for (int onset : pOnsets) {
        for (int f : found) {
            near += std::abs(f - onset) <= 20 ? 1 : 0;
        }
    }
    EXPECT_GE(near, static_cast<int>(pOnsets.size()) - 3);
    EXPECT_LE(found.size(), pOnsets.size() + 1);
    std::vector<CInterpBeat> beats;
    for (int f : fiducials) {
        CInterpBeat b;
        b.m_nRMs = f * 2;
        beats.push_back(b);
    }
    const CAvBlockResult r = AnalyseAvBlock(beats, found);
    EXPECT_EQ(r.m_eBlock, EAvBlock::kThird);
    EXPECT_NEAR(r.m_nAtrialRate, 80, 2);
    // Without P waves in the record the residual holds none.
    std::vector<std::vector<float>> quiet(2, std::vector<float>(5000, 0.0f));
    for (int f : fiducials) {
        for (int l = 0; l < 2; ++l) {
            for (int k = 0; k < 500; ++k) {
                const int t = f - 200 + k;
                if (t >= 0 && t < 5000) {
                    quiet[static_cast<size_t>(l)][static_cast<size_t>(t)] +=
                        rep[static_cast<size_t>(l)][static_cast<size_t>(k)];
                }
            }
        }
    }
    p.m_leads = {quiet[0].data(), quiet[1].data()};
    EXPECT_TRUE(FindDissociatedPWaves(p, 100).empty());
}

TEST(ConductionAvBlock, NoTemplateNoPWaves) {
    CBeatPInput p;
    EXPECT_TRUE(FindAtrialWaves(p, 400).empty());
}

// --- Derived paediatric norm files -----------------------------------------------------------

TEST(ConductionNorms, DerivedFilesMatchCompiledTables) {
    for (const auto& [low, high, name] :
         {std::tuple{5, 95, "ped05_95.bin"}, std::tuple{25, 75, "ped25_75.bin"}}) {
        SCOPED_TRACE(name);
        const std::vector<CPaediatricNorm> norms = DerivedPaediatricNorms(low, high);
        testing::ExpectNormFileHolds(testing::NormFileValues(name), low, high, norms);
        const auto& outer = PaediatricNorms();
        for (size_t g = 0; g < norms.size(); ++g) {
            const CPaediatricNorm& n = norms[g];
            // The inner range lies inside the 2nd-98th range, around the same centre.
            EXPECT_GT(n.m_nRateLow, outer[g].m_nRateLow);
            EXPECT_LT(n.m_nRateHigh, outer[g].m_nRateHigh);
            EXPECT_NEAR(n.m_nRateLow + n.m_nRateHigh, outer[g].m_nRateLow + outer[g].m_nRateHigh,
                        1);
            EXPECT_EQ(n.m_nQrsHigh, kNormNotSet);
        }
    }
    // 0-7 days, heart rate 95-160: centre 127.5, deviation 15.83; 5-95 101-154, 25-75 117-138.
    EXPECT_EQ(DerivedPaediatricNorms(5, 95)[0].m_nRateLow, 101);
    EXPECT_EQ(DerivedPaediatricNorms(5, 95)[0].m_nRateHigh, 154);
    EXPECT_EQ(DerivedPaediatricNorms(25, 75)[0].m_nRateLow, 117);
    EXPECT_EQ(DerivedPaediatricNorms(25, 75)[0].m_nRateHigh, 138);
    EXPECT_TRUE(DerivedPaediatricNorms(10, 90).empty());
}

}  // namespace
}  // namespace quorvi_analysis
