// The atrial rate between the ventricular complexes, on synthetic signals: flutter waves at
// 300 per minute conducted at fixed ratios, sinus rhythm and fibrillation waves.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"
#include "synthetic_ecg.h"

namespace qa = quorvi_analysis;
using quorvi_test::CSyntheticEcg;

namespace {

enum class EAtria { kSinus, kFlutter, kFibrillation };

// The atrial activity of 10 s of beats at a rate, with the atrial waves added to all leads
// along the inferior axis (a negative sawtooth in II, slow descent, quick return).
qa::CAtrialActivity Measure(EAtria atria, int rate) {
    CSyntheticEcg ecg;
    ecg.nRateBpm = rate;
    ecg.dFirstQrsMs = 300;
    ecg.bNoP = atria != EAtria::kSinus;
    ecg.dNoiseMicrovolts = 8;
    std::vector<int16_t> s = ecg.Make();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> wander(-1.0, 1.0);
    double phase = 0, hz = 6;
    for (int n = 0; n < ecg.nSamples; ++n) {
        const double tMs = n * 2.0;
        double a = 0;
        if (atria == EAtria::kFlutter) {
            // Locked to the beats: a wave ends 160 ms before each conducted QRS.
            double p = std::fmod(tMs - ecg.dFirstQrsMs + 160 + 2000, 200.0) / 200.0;
            a = 200 * ((p < 0.7 ? -p / 0.7 : -(1 - p) / 0.3) + 0.5);
        } else if (atria == EAtria::kFibrillation) {
            hz = std::clamp(hz + 0.05 * wander(rng), 4.5, 8.0);
            phase += 2 * M_PI * hz / 500;
            a = 60 * std::sin(phase) * (0.7 + 0.3 * std::sin(tMs / 700));
        }
        s[static_cast<size_t>(n) * 8 + 0] += static_cast<int16_t>(std::lround(0.3 * a));
        s[static_cast<size_t>(n) * 8 + 1] += static_cast<int16_t>(std::lround(0.9 * a));
        for (int v = 2; v < 8; ++v) {
            s[static_cast<size_t>(n) * 8 + v] += static_cast<int16_t>(std::lround(-0.3 * a));
        }
    }
    const qa::CPipelineResult r = qa::RunPipeline(s.data(), ecg.nSamples, {}, 0);
    qa::CAtrialInput in;
    in.m_leads = {r.m_conditioned.m_lead[qa::kLeadII].data(),
                  r.m_conditioned.m_lead[qa::kLeadV1].data()};
    in.m_nSamples = r.m_conditioned.Samples();
    for (const qa::CBeat& b : r.m_typing.m_beats) {
        in.m_fiducials.push_back(b.m_nFiducial);
    }
    return qa::MeasureAtrialActivity(in);
}

TEST(InterpretationAtrial, FlutterWavesAreFoundAndOtherAtrialActivityIsNot) {
    const struct {
        const char* m_pName;
        EAtria m_eAtria;
        int m_nRate;
        bool m_bFlutter;
    } cases[] = {
        {"flutter 3:1", EAtria::kFlutter, 100, true},
        {"flutter 4:1", EAtria::kFlutter, 75, true},
        {"sinus 60", EAtria::kSinus, 60, false},
        {"sinus 100", EAtria::kSinus, 100, false},
        {"sinus 150", EAtria::kSinus, 150, false},
        {"fibrillation", EAtria::kFibrillation, 80, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const qa::CAtrialActivity a = Measure(c.m_eAtria, c.m_nRate);
        EXPECT_EQ(a.m_bRegular, c.m_bFlutter)
            << a.m_nRate << " " << a.m_dCorrelation << " " << a.m_dHalf << " " << a.m_dTwice;
        if (c.m_bFlutter) {
            EXPECT_NEAR(a.m_nRate, 300, 10);
        }
    }
}

}  // namespace

namespace {

// The residual of the QRST cancellation and the mean cycle: flutter waves locked to the beats
// give their conduction ratio; fibrillation waves leave a broad 4-9 Hz residual of low
// organisation; sinus rhythm neither.
TEST(InterpretationAtrial, CancellationResidualAndLockedRatio) {
    const struct {
        const char* m_pName;
        EAtria m_eAtria;
        int m_nRate;
        int m_nLocked;
        bool m_bFibrillatory;
    } cases[] = {
        {"flutter 3:1", EAtria::kFlutter, 100, 3, false},
        {"flutter 4:1", EAtria::kFlutter, 75, 4, false},
        {"fibrillation", EAtria::kFibrillation, 80, 0, true},
        {"sinus 75", EAtria::kSinus, 75, 0, false},
        {"sinus 150", EAtria::kSinus, 150, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        const qa::CAtrialActivity a = Measure(c.m_eAtria, c.m_nRate);
        EXPECT_EQ(a.m_nLockedRatio, c.m_nLocked) << a.m_dCorrelation;
        EXPECT_EQ(a.m_bFibrillatory, c.m_bFibrillatory)
            << a.m_dDominantHz << " Hz, organisation " << a.m_dOrganisation << ", band "
            << a.m_dBandShare << ", " << a.m_dResidualRms << " uV";
        if (c.m_bFibrillatory) {
            EXPECT_GE(a.m_dDominantHz, 4.5);
            EXPECT_LE(a.m_dDominantHz, 8.0);
        }
    }
}

// Bad input: no leads, a null lead, a dominant-beat list of the wrong length.
TEST(InterpretationAtrial, BadInputGivesNoAtrialWave) {
    std::vector<float> lead(5000, 0.0f);
    qa::CAtrialInput in;
    in.m_nSamples = 5000;
    in.m_fiducials = {500, 1000, 1500, 2000, 2500, 3000, 3500, 4000};
    EXPECT_FALSE(qa::MeasureAtrialActivity(in).m_bRegular);
    in.m_leads = {lead.data(), nullptr};
    EXPECT_FALSE(qa::MeasureAtrialActivity(in).m_bRegular);
    in.m_leads = {lead.data()};
    in.m_dominant = {true, false};
    const qa::CAtrialActivity a = qa::MeasureAtrialActivity(in);
    EXPECT_FALSE(a.m_bRegular);
    EXPECT_FALSE(a.m_bFibrillatory);
    EXPECT_EQ(a.m_nLockedRatio, 0);
}

}  // namespace
