// The analysis core stage by stage on synthetic ECGs whose truth is known.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/pipeline.h"
#include "synthetic_ecg.h"

namespace qa = quorvi_analysis;
using quorvi_test::CSyntheticEcg;

namespace {

// Conditions a synthetic record for the tests that call a single stage instead of RunPipeline:
// leads are derived first, then spikes are taken out, then the baseline is removed lead by lead.
// The spike positions are sample indices, not milliseconds. With the default empty list,
// RemoveSpikes gets no positions to work on.
qa::CLeadSet Conditioned(const CSyntheticEcg& ecg, const std::vector<int>& spikes = {}) {
    const std::vector<int16_t> s = ecg.Make();
    qa::CLeadSet leads = qa::DeriveLeadSet(s.data(), ecg.nSamples);
    qa::RemoveSpikes(leads, spikes);
    for (auto& lead : leads.m_lead) {
        qa::RemoveBaseline(lead);
    }
    return leads;
}

// --- Stage 1 --------------------------------------------------------------------------------

TEST(AnalysisConditioning, DerivesTheLimbLeadsFromIAndII) {
    // One sample of a record is eight interleaved values, in the order I, II, V1 to V6. The other
    // four limb leads are not recorded and have to be calculated.
    std::vector<int16_t> s(8, 0);
    s[0] = 300;   // I
    s[1] = 1000;  // II
    s[2] = 7;     // V1
    s[7] = -9;    // V6
    const qa::CLeadSet leads = qa::DeriveLeadSet(s.data(), 1);
    // With I = 300 and II = 1000: III = II - I = 700, aVR = -(I + II) / 2 = -650, aVL = I - II / 2
    // = -200 and aVF = II - I / 2 = 850.
    EXPECT_FLOAT_EQ(leads.m_lead[qa::kLeadIII][0], 700);
    EXPECT_FLOAT_EQ(leads.m_lead[qa::kLeadaVR][0], -650);
    EXPECT_FLOAT_EQ(leads.m_lead[qa::kLeadaVL][0], -200);
    EXPECT_FLOAT_EQ(leads.m_lead[qa::kLeadaVF][0], 850);
    // The distinct values 7 and -9 at the two ends of the chest leads would show a shifted channel
    // order or a lost sign.
    EXPECT_FLOAT_EQ(leads.m_lead[qa::kLeadV1][0], 7);
    EXPECT_FLOAT_EQ(leads.m_lead[qa::kLeadV6][0], -9);
}

TEST(AnalysisConditioning, BaselineRemovalTakesTheWanderAndKeepsTheStLevel) {
    // A beat with an ST elevation of 200 uV under 1 mV of baseline wander: the wander goes,
    // the ST level of the median beat stays.
    CSyntheticEcg ecg;
    ecg.beat.stShift = 200;
    // The QRS complex ends 90 ms after its onset, so a point 60 ms later lies at 150 ms. Starting
    // the T wave at 200 ms keeps that point on the shifted ST segment and off the T wave.
    ecg.beat.tOn = 200;
    ecg.dWanderMicrovolts = 1000;
    const std::vector<int16_t> s = ecg.Make();
    const qa::CPipelineResult r = qa::RunPipeline(s.data(), ecg.nSamples, {}, 0);
    ASSERT_EQ(r.m_nResult, qa::kResultOk);
    // Lead II sees the ST dipole at 60 degrees fully.
    const int stII = r.m_leads[qa::kLeadII].m_nStJ60;
    EXPECT_NEAR(stII, 200, 30);
    // The control run has the same wander but no ST shift. Without it, a remnant of the wander
    // could pass for the 200 uV of elevation.
    CSyntheticEcg flat = ecg;
    flat.beat.stShift = 0;
    const std::vector<int16_t> f = flat.Make();
    const qa::CPipelineResult rf = qa::RunPipeline(f.data(), flat.nSamples, {}, 0);
    ASSERT_EQ(rf.m_nResult, qa::kResultOk);
    EXPECT_NEAR(rf.m_leads[qa::kLeadII].m_nStJ60, 0, 20);
}

// The cases bracket the limit rather than state it: 80 uV of mains is still accepted, 300 uV is
// refused, and 300 uV is tried at both 50 and 60 Hz.
TEST(AnalysisConditioning, MainsCheck) {
    struct Case {
        double d50, d60;
        bool tooHigh;
    } cases[] = {{0, 0, false}, {30, 0, false}, {300, 0, true}, {0, 300, true}, {80, 0, false}};
    for (const Case& c : cases) {
        CSyntheticEcg ecg;
        ecg.dMains50 = c.d50;
        ecg.dMains60 = c.d60;
        const qa::CLeadSet leads = Conditioned(ecg);
        double largest = 0;
        EXPECT_EQ(qa::MainsTooHigh(leads, &largest), c.tooHigh) << c.d50 << " " << c.d60;
        // The largest mains amplitude over the leads is expected at 1.15 times the generated one:
        // 300 uV should read 345, give or take 70. The constant 10 in the tolerance leaves a
        // margin for the case without mains, where the proportional part is zero.
        EXPECT_NEAR(largest, std::max(c.d50, c.d60) * 1.15, std::max(c.d50, c.d60) * 0.2 + 10);
    }
}

// --- Stage 2 --------------------------------------------------------------------------------

TEST(AnalysisQrsDetection, FindsEveryBeatOnce) {
    // The rows vary what can mislead a detector: noise, wander, a slow and a fast rate, and in the
    // last row a T wave of 900 uV that must not be counted as a second beat.
    struct Case {
        int rate;
        double noise, wander, tAmp;
    } cases[] = {{40, 0, 0, 350},
                 {72, 20, 500, 350},
                 {120, 30, 300, 350},
                 {180, 10, 0, 200},
                 {60, 10, 0, 900}};
    for (const Case& c : cases) {
        CSyntheticEcg ecg;
        ecg.nRateBpm = c.rate;
        ecg.dNoiseMicrovolts = c.noise;
        ecg.dWanderMicrovolts = c.wander;
        ecg.beat.tAmp = c.tAmp;
        // Fast rates need a shorter beat. At 120 per minute the next P wave begins 380 ms after a
        // QRS onset, clear of the T wave that ends at 280 ms. At 180 it begins at about 213 ms and
        // rides on that T wave, which makes this row the harder one.
        if (c.rate >= 120) {
            ecg.beat.tOn = 150;
            ecg.beat.tOff = 280;
            ecg.beat.pOn = -120;
            ecg.beat.pOff = -50;
        }
        const std::vector<int> found = qa::DetectQrs(Conditioned(ecg));
        const std::vector<double> truth = ecg.Onsets();
        // Equal counts are required before the loop, because it pairs detections with true onsets
        // by index. One missed or doubled beat would shift each later pair and could read past the
        // end of the shorter list.
        ASSERT_EQ(found.size(), truth.size()) << "rate " << c.rate;
        for (size_t k = 0; k < truth.size(); ++k) {
            // The fiducial lies on the QRS complex (onset ... onset + 90 ms, and 10 ms of
            // smoothing).
            EXPECT_GE(found[k] * 2, truth[k] - 4) << "rate " << c.rate << " beat " << k;
            EXPECT_LE(found[k] * 2, truth[k] + 100) << "rate " << c.rate << " beat " << k << " at "
                                                    << found[k] * 2 << " truth " << truth[k];
        }
    }
}

// Ten seconds of zeros in all eight channels. The detector has to return an empty list, and the
// pipeline has to turn that into a result code of its own instead of measuring a beat that does
// not exist.
TEST(AnalysisQrsDetection, FlatRecordHasNoComplexes) {
    std::vector<int16_t> zero(5000 * 8, 0);
    EXPECT_TRUE(qa::DetectQrs(qa::DeriveLeadSet(zero.data(), 5000)).empty());
    const qa::CPipelineResult r = qa::RunPipeline(zero.data(), 5000, {}, 0);
    EXPECT_EQ(r.m_nResult, qa::kResultTooFewComplexes);
}

TEST(AnalysisQrsDetection, PacemakerSpikesAreNotComplexes) {
    // Spikes of 5 mV between the beats: with the spike list they are removed before detection.
    CSyntheticEcg ecg;
    // The spikes must be in the ECG before Conditioned is called, since that is where the signal
    // is made. At 420 ms after a QRS onset, each one stands apart from the complex, so a spike
    // left in could be counted as an extra beat.
    for (double t : ecg.Onsets()) {
        ecg.spikesMs.push_back(t + 420);
    }
    std::vector<int> spikeSamples;
    for (double t : ecg.spikesMs) {
        // Milliseconds become sample indices at 2 ms per sample: a spike at 820 ms is sample 410.
        spikeSamples.push_back(static_cast<int>(t / 2));
    }
    const std::vector<int> found = qa::DetectQrs(Conditioned(ecg, spikeSamples));
    EXPECT_EQ(found.size(), ecg.Onsets().size());
}

TEST(AnalysisQrsDetection, FindsWidePrematureVentricularComplexes) {
    // Interpolated ventricular complexes of another axis, 600 ms after a beat, from moderately
    // to very wide (QRS 150 to 250 ms), angular or rounded (slow slopes, their energy at a few
    // hertz): each is found once and typed apart from the dominant beats.
    const struct {
        double m_dExtra;
        bool m_bRounded;
    } cases[] = {{60, false}, {110, false}, {160, false}, {60, true}, {110, true}, {160, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE((c.m_bRounded ? "rounded, " : "angular, ") + std::to_string(c.m_dExtra));
        const double extra = c.m_dExtra;
        CSyntheticEcg ecg;
        ecg.nRateBpm = 50;  // beats at 400, 1600, 2800, ...
        ecg.dWideExtraMs = extra;
        ecg.bRoundedWide = c.m_bRounded;
        ecg.dNoiseMicrovolts = 10;
        // Each wide complex begins 600 ms after one regular beat and 600 ms before the next. Even
        // the widest, 250 ms long, ends 350 ms before the next onset, so no complexes overlap.
        ecg.wideBeatOnsetsMs = {1000, 4600, 8200};
        const qa::CLeadSet leads = Conditioned(ecg);
        const std::vector<int> fiducials = qa::DetectQrs(leads);
        // Onsets() lists only the regular beats, so the wide ones are added to the expected count.
        EXPECT_EQ(fiducials.size(), ecg.Onsets().size() + ecg.wideBeatOnsetsMs.size());
        // The fiducials index into these same leads, so typing has to get the lead set that
        // detection ran on.
        const qa::CBeatTyping typing = qa::TypeBeats(leads, fiducials);
        for (double onset : ecg.wideBeatOnsetsMs) {
            int found = 0;
            for (const qa::CBeat& beat : typing.m_beats) {
                const double t = beat.m_nFiducial * 2.0 - onset;
                // The window grows with the complex: with 60 ms extra it reaches to 170 ms after
                // the onset, with 160 ms extra to 270 ms. The regular beats are 600 ms away and
                // cannot fall into it.
                if (t > -40 && t < 90 + extra + 20) {  // within the QRS complex
                    ++found;
                    // Class 0 is the dominant shape. A wide beat in that class, or one marked as
                    // averaged, would distort the representative beat.
                    EXPECT_NE(beat.m_nClass, 0) << onset;
                    EXPECT_FALSE(beat.m_bAveraged) << onset;
                }
            }
            // Zero means the wide complex was missed, two means its separate slopes were detected
            // as two beats.
            EXPECT_EQ(found, 1) << onset;
        }
    }
}

// --- Stage 3 --------------------------------------------------------------------------------

TEST(AnalysisBeatTyping, EctopicAndPrematureBeatsStayOutOfTheAverage) {
    CSyntheticEcg ecg;
    ecg.nRateBpm = 60;
    ecg.dFirstQrsMs = 300;  // beats at 300, 1300, ... 9300
    // The wide beat comes 600 ms after the regular beat at 3300. The extra beat below has the
    // normal shape and comes 550 ms after the one at 6300, so only its timing sets it apart.
    ecg.wideBeatOnsetsMs = {3900};
    ecg.extraBeatOnsetsMs = {6850};
    ecg.dNoiseMicrovolts = 10;
    const qa::CLeadSet leads = Conditioned(ecg);
    const std::vector<int> fiducials = qa::DetectQrs(leads);
    // Ten regular beats and the two inserted ones make twelve. The inserted beats are not part of
    // Onsets().
    ASSERT_EQ(fiducials.size(), ecg.Onsets().size() + 2);
    const qa::CBeatTyping typing = qa::TypeBeats(leads, fiducials);
    int ectopic = 0, premature = 0;
    for (const qa::CBeat& b : typing.m_beats) {
        const double t = b.m_nFiducial * 2.0;
        // Beats are recognised by time, not by index: 3950 ms is 50 ms into the complex that
        // begins at 3900, and 6900 is likewise 50 ms into the one at 6850.
        if (std::fabs(t - 3950) < 80) {
            EXPECT_NE(b.m_nClass, 0);
            EXPECT_FALSE(b.m_bAveraged);
            ++ectopic;
        } else if (std::fabs(t - 6900) < 80) {
            EXPECT_EQ(b.m_nClass, 0);  // same shape, but early
            EXPECT_TRUE(b.m_bPremature);
            EXPECT_FALSE(b.m_bAveraged);
            ++premature;
        }
    }
    EXPECT_EQ(ectopic, 1);
    EXPECT_EQ(premature, 1);
    // Nine of the ten regular beats are expected in the average. The check fixes their number, not
    // which regular beat is left out.
    EXPECT_EQ(typing.m_nAveraged, static_cast<int>(ecg.Onsets().size()) - 1);  // the beat after
                                                                               // the PVC is late,
                                                                               // not premature
}

TEST(AnalysisRepresentative, MedianBeatMatchesTheBeatWithTheQrsAtTheFixedPlace) {
    CSyntheticEcg clean;
    CSyntheticEcg noisy = clean;
    noisy.dNoiseMicrovolts = 25;
    const std::vector<int16_t> a = clean.Make(), b = noisy.Make();
    const qa::CPipelineResult ra = qa::RunPipeline(a.data(), 5000, {}, 0);
    const qa::CPipelineResult rb = qa::RunPipeline(b.data(), 5000, {}, 0);
    ASSERT_EQ(ra.m_nResult, 0);
    ASSERT_EQ(rb.m_nResult, 0);
    ASSERT_EQ(ra.m_rep.Samples(), qa::kRepLength);
    // The R peak (45 ms after onset) sits near the fixed fiducial.
    const std::vector<float>& ii = ra.m_rep.m_lead[qa::kLeadII];
    const int peak = static_cast<int>(std::max_element(ii.begin(), ii.end()) - ii.begin());
    // Both positions are in samples, so the tolerance of 15 is 30 ms.
    EXPECT_NEAR(peak, qa::kRepFiducial, 15);
    double sum = 0;
    for (int k = 0; k < qa::kRepLength; ++k) {
        const double d =
            static_cast<double>(ra.m_rep.m_lead[qa::kLeadII][k]) - rb.m_rep.m_lead[qa::kLeadII][k];
        // The beats are compared sample by sample, so a difference in alignment between the two
        // runs adds to this sum just as leftover noise does.
        sum += d * d;
    }
    // The median of 12 beats takes most of the 25 uV noise.
    EXPECT_LT(std::sqrt(sum / qa::kRepLength), 15.0);
}

// --- Stage 4 --------------------------------------------------------------------------------

TEST(AnalysisDelineation, WaveLimitsAndIntervalsOfKnownBeats) {
    // Wave limits are in milliseconds from the QRS onset, so the P wave has negative times and
    // qrsOff and tOff are directly the expected QRS duration and QT.
    struct Case {
        double pOn, pOff, qrsOff, tOff;
        int rate;
        double noise;
    } cases[] = {
        {-160, -60, 90, 400, 72, 0},   {-200, -80, 120, 440, 60, 15}, {-140, -50, 80, 360, 90, 10},
        {-260, -150, 100, 420, 60, 0}, {-160, -60, 160, 480, 60, 10},
    };
    for (const Case& c : cases) {
        CSyntheticEcg ecg;
        ecg.nRateBpm = c.rate;
        ecg.dNoiseMicrovolts = c.noise;
        ecg.beat.pOn = c.pOn;
        ecg.beat.pOff = c.pOff;
        ecg.beat.qrsOff = c.qrsOff;
        // The ST segment stays 80 ms long whatever the QRS width, so the T wave of the 160 ms
        // complex begins at 240 ms instead of running into the QRS.
        ecg.beat.tOn = c.qrsOff + 80;
        ecg.beat.tOff = c.tOff;
        ecg.beat.sAmp = 300;
        const std::vector<int16_t> s = ecg.Make();
        const qa::CPipelineResult r = qa::RunPipeline(s.data(), 5000, {}, 0);
        ASSERT_EQ(r.m_nResult, 0);
        const qa::CGlobalMeasures& g = r.m_global;
        const std::string where =
            "case qrs " + std::to_string(c.qrsOff) + " t " + std::to_string(c.tOff);
        EXPECT_NEAR(g.m_nQrsDuration, c.qrsOff, 10) << where;
        EXPECT_NEAR(g.m_nPR, -c.pOn, 16) << where;
        EXPECT_NEAR(g.m_nPDuration, c.pOff - c.pOn, 24) << where;
        EXPECT_NEAR(g.m_nQT, c.tOff, 24) << where;
        EXPECT_NEAR(g.m_nRR, 60000 / c.rate, 2) << where;
        // The corrected value is checked against the measured QT and RR, not the generated ones,
        // so this tests only the formula. A QT of 400 at an RR of 833 ms gives 400 / sqrt(0.833),
        // about 438.
        EXPECT_NEAR(g.m_nQTc, g.m_nQT / std::sqrt(g.m_nRR / 1000.0), 1.0) << where;
    }
}

TEST(AnalysisDelineation, NoPWaveWhenThereIsNone) {
    CSyntheticEcg ecg;
    ecg.bNoP = true;
    ecg.dNoiseMicrovolts = 8;
    const std::vector<int16_t> s = ecg.Make();
    const qa::CPipelineResult r = qa::RunPipeline(s.data(), 5000, {}, 0);
    ASSERT_EQ(r.m_nResult, 0);
    // A missing wave shows in two ways: its position is kNoPoint, and the values derived from it
    // are kNotAvailable. QT does not need the P wave and must still be there.
    EXPECT_EQ(r.m_global.m_points.m_nPOn, qa::kNoPoint);
    EXPECT_EQ(r.m_global.m_nPR, qa::kNotAvailable);
    EXPECT_EQ(r.m_global.m_nPAxis, qa::kNotAvailable);
    EXPECT_NE(r.m_global.m_nQT, qa::kNotAvailable);
}

// Twelve representative beats drawn lead by lead: a triangular QRS complex between each lead's
// own onset and offset (samples), a P wave and a T wave.
qa::CLeadSet BeatsWithLeadLimits(const std::array<int, qa::kRepLeads>& on,
                                 const std::array<int, qa::kRepLeads>& off) {
    qa::CLeadSet rep;
    for (int l = 0; l < qa::kRepLeads; ++l) {
        std::vector<float>& x = rep.m_lead[l];
        x.assign(qa::kRepLength, 0.0f);
        // Every third lead is negative and the sizes run up from 600 uV, so the limits have to be
        // found whatever a lead's polarity or amplitude.
        const double amp = (l % 3 == 0 ? -1.0 : 1.0) * (600.0 + 50.0 * l);
        const double mid = 0.5 * (on[l] + off[l]);
        for (int k = 0; k < qa::kRepLength; ++k) {
            double v = 0;
            if (k > on[l] && k < off[l]) {
                // The triangle is zero at the onset and offset samples themselves. With limits 180
                // and 225 the middle is 202.5, so sample 202 reaches 22 / 22.5 of the amplitude.
                v += amp * (k < mid ? (k - on[l]) / (mid - on[l]) : (off[l] - k) / (off[l] - mid));
            }
            if (k >= 110 && k <= 150) {
                // A raised cosine that is 0 at samples 110 and 150 and 100 uV at 130. It leaves
                // the zero line gently, which is why the P limits get a wider tolerance than the
                // QRS limits.
                v += 100.0 * 0.5 * (1 - std::cos(2 * M_PI * (k - 110) / 40.0));
            }
            if (k >= 270 && k <= 370) {
                v += 300.0 * 0.5 * (1 - std::cos(2 * M_PI * (k - 270) / 100.0));
            }
            x[k] = static_cast<float>(v);
        }
    }
    return rep;
}

TEST(AnalysisDelineation, GlobalQrsLimitsAreTheEarliestAndLatestOfTheAgreeingLeads) {
    using qa::kLeadaVL;
    using qa::kLeadI;
    using qa::kLeadV1;
    using qa::kLeadV2;
    using qa::kLeadV3;
    using qa::kLeadV4;
    using qa::kLeadV5;
    using qa::kLeadV6;
    // Shifts and limits are in samples of 2 ms: 5 samples early is 10 ms, moving the onset from
    // 180 to 175. Two agreeing leads are enough to move a limit, one lead is not, and even two
    // leads are passed over when they lie 20 samples away.
    struct Case {
        const char* what;
        std::vector<int> earlyLeads;
        int earlyBy;
        std::vector<int> lateLeads;
        int lateBy;
        int on, off;  // expected global limits
    } cases[] = {
        {"all leads alike", {}, 0, {}, 0, 180, 225},
        {"V1-V3 start 10 ms early", {kLeadV1, kLeadV2, kLeadV3}, 5, {}, 0, 175, 225},
        {"I, V4-V6 end 12 ms late", {}, 0, {kLeadI, kLeadV4, kLeadV5, kLeadV6}, 6, 180, 231},
        {"both", {kLeadV1, kLeadV2}, 8, {kLeadV5, kLeadV6}, 10, 172, 235},
        {"one lead alone does not widen the complex", {kLeadaVL}, 8, {kLeadaVL}, 8, 180, 225},
        {"a stray 40 ms early is passed over", {kLeadV1, kLeadV2}, 20, {}, 0, 180, 225},
    };
    for (const Case& c : cases) {
        std::array<int, qa::kRepLeads> on, off;
        // Every lead gets the common limits first, because the arrays start uninitialised and the
        // loops below only shift the listed leads.
        on.fill(180);
        off.fill(225);
        for (int l : c.earlyLeads) {
            on[l] -= c.earlyBy;
        }
        for (int l : c.lateLeads) {
            off[l] += c.lateBy;
        }
        const qa::CFiducials p = qa::Delineate(BeatsWithLeadLimits(on, off), 800);
        // The tolerance of 2 samples is below the smallest shift of 5, so each case can tell a
        // limit that moved from one that stayed.
        EXPECT_NEAR(p.m_nQrsOn, c.on, 2) << c.what;
        EXPECT_NEAR(p.m_nQrsOff, c.off, 2) << c.what;
        // The P and T waves are the same in all cases; a change in the QRS limits must not drag
        // theirs along.
        EXPECT_NEAR(p.m_nPOn, 110, 6) << c.what;
        EXPECT_NEAR(p.m_nPOff, 150, 6) << c.what;
        EXPECT_NEAR(p.m_nTOff, 370, 8) << c.what;
    }
}

TEST(AnalysisDelineation, NoPWaveInAtrialFibrillation) {
    struct Case {
        double fibrillation, jitter;
        unsigned seed;
    } cases[] = {{40, 150, 1}, {80, 200, 2}, {120, 250, 3}, {60, 100, 4}};
    // Fibrillatory waves of 40 to 120 uV could be taken for P waves. The irregular RR intervals
    // and the different seeds vary how they fall relative to the QRS complexes.
    for (const Case& c : cases) {
        CSyntheticEcg ecg;
        ecg.bNoP = true;
        ecg.dFibrillationMicrovolts = c.fibrillation;
        ecg.dRRJitterMs = c.jitter;
        ecg.dNoiseMicrovolts = 5;
        ecg.nSeed = c.seed;
        const std::vector<int16_t> s = ecg.Make();
        const qa::CPipelineResult r = qa::RunPipeline(s.data(), 5000, {}, 0);
        ASSERT_EQ(r.m_nResult, 0) << c.fibrillation;
        EXPECT_EQ(r.m_global.m_points.m_nPOn, qa::kNoPoint) << c.fibrillation;
        EXPECT_EQ(r.m_global.m_nPR, qa::kNotAvailable) << c.fibrillation;
        EXPECT_NE(r.m_global.m_nQrsDuration, qa::kNotAvailable) << c.fibrillation;
    }
}

TEST(AnalysisDelineation, FrontalAxisOfTheNetAreas) {
    const double h = std::sqrt(3.0) / 2;  // aVF sees sqrt(3)/2 of the vertical component
    struct Case {
        double i, avf;
        int axis;
    } cases[] = {{1000, 0, 0},
                 {0, 1000 * h, 90},
                 {-1000, 0, 180},
                 {0, -1000 * h, 270},
                 {500, 866 * h, 60},
                 {866, -500 * h, 330},
                 {0.1, 0.1, qa::kNotAvailable}};
    for (const Case& c : cases) {
        // Dividing aVF by h before taking the angle gives the axis: 500 and 866 * h yield
        // atan2(866, 500) = 60 degrees. Negative angles are reported as 0 to 359, so -30 becomes
        // 330. Areas near zero have no meaningful direction and give kNotAvailable.
        EXPECT_EQ(qa::FrontalAxis(c.i, c.avf), c.axis) << c.i << " " << c.avf;
    }
}

TEST(AnalysisDelineation, AxesOfASyntheticHeart) {
    for (double qrsDeg : {-45.0, 0.0, 60.0, 100.0, 170.0}) {
        CSyntheticEcg ecg;
        ecg.beat.qrs.dFrontalDeg = qrsDeg;
        ecg.beat.p.dFrontalDeg = 50;
        ecg.beat.t.dFrontalDeg = 30;
        const std::vector<int16_t> s = ecg.Make();
        const qa::CPipelineResult r = qa::RunPipeline(s.data(), 5000, {}, 0);
        ASSERT_EQ(r.m_nResult, 0) << qrsDeg;
        // Brings the angle into the range of the measured axis: -45 becomes 315, and 170 stays
        // 170.
        const int expected = static_cast<int>(std::lround(qrsDeg + 360)) % 360;
        int diff = std::abs(r.m_global.m_nQrsAxis - expected);
        // Takes the shorter way round the circle. For an expected axis of 0, a measured 359 is 1
        // degree off, not 359.
        diff = std::min(diff, 360 - diff);
        EXPECT_LE(diff, 5) << qrsDeg << " got " << r.m_global.m_nQrsAxis;
        // The P and T axes stay fixed while the QRS axis turns, so a QRS area leaking into either
        // wave would show here.
        EXPECT_NEAR(r.m_global.m_nPAxis, 50, 8) << qrsDeg;
        EXPECT_NEAR(r.m_global.m_nTAxis, 30, 10) << qrsDeg;
    }
}

// --- Stage 5 --------------------------------------------------------------------------------

// One lead's representative beat drawn by hand: straight segments between (ms, uV) points,
// with the QRS complex from 100 to 200 ms.
std::vector<float> Polyline(const std::vector<std::pair<double, double>>& points) {
    std::vector<float> x(qa::kRepLength, 0.0f);
    for (int k = 0; k < qa::kRepLength; ++k) {
        const double t = k * 2.0;
        // Points must be in rising time order with no time repeated, or the division below has a
        // zero divisor. A sample on a shared point is written by both segments with the same
        // value; samples outside the points stay 0.
        for (size_t j = 1; j < points.size(); ++j) {
            if (t >= points[j - 1].first && t <= points[j].first) {
                const double f =
                    (t - points[j - 1].first) / (points[j].first - points[j - 1].first);
                x[k] = static_cast<float>(points[j - 1].second +
                                          f * (points[j].second - points[j - 1].second));
            }
        }
    }
    return x;
}

TEST(AnalysisLeadMeasurement, QrsWavesStAndT) {
    // Fiducials are in samples while the shapes below are in milliseconds: the QRS from 50 to 100
    // is 100 to 200 ms, and the T wave ends at 500 ms.
    qa::CFiducials p;
    p.m_nPOn = 10;
    p.m_nPOff = 40;
    p.m_nQrsOn = 50;
    p.m_nQrsOff = 100;
    p.m_nTOff = 250;
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> shape;
        // Amplitudes are signed, in uV, and durations are in ms. In the first shape q runs from
        // 100 to 120, R to 180 and S to 200 ms, giving 20, 60 and 20. A purely negative complex is
        // reported in the Q fields, with S left at 0.
        int q, r, s, rp, qDur, rDur, sDur, st, tPlus, tMinus, pPlus;
    } cases[] = {
        // qR S with ST 0 and an upright T of 300 uV; P of 100 uV.
        {"qRS",
         {{0, 0},
          {20, 0},
          {50, 100},
          {80, 0},
          {100, 0},
          {110, -100},
          {120, 0},
          {150, 1000},
          {180, 0},
          {190, -300},
          {200, 0},
          {300, 0},
          {400, 300},
          {500, 0},
          {999, 0}},
         -100,
         1000,
         -300,
         0,
         20,
         60,
         20,
         0,
         300,
         0,
         100},
        // rSr' (a right bundle branch pattern): R 300, S -600, R' 500; ST depressed 100 and an
        // inverted T.
        {"rSR'",
         {{0, 0},
          {100, 0},
          {120, 300},
          {140, 0},
          {160, -600},
          {180, 0},
          {190, 500},
          {200, -100},
          {300, -100},
          {400, -400},
          {500, 0},
          {999, 0}},
         0,
         300,
         -600,
         500,
         0,
         40,
         40,
         -100,
         0,
         -400,
         0},
        // QS complex.
        {"QS",
         {{0, 0}, {100, 0}, {150, -900}, {200, 0}, {999, 0}},
         -900,
         0,
         0,
         0,
         100,
         0,
         0,
         0,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        const qa::CLeadMeasures m = qa::MeasureLead(Polyline(c.shape), p);
        EXPECT_NEAR(m.m_nQAmp, c.q, 5) << c.name;
        EXPECT_NEAR(m.m_nRAmp, c.r, 5) << c.name;
        EXPECT_NEAR(m.m_nSAmp, c.s, 5) << c.name;
        EXPECT_NEAR(m.m_nRpAmp, c.rp, 5) << c.name;
        EXPECT_NEAR(m.m_nQDur, c.qDur, 3) << c.name;
        EXPECT_NEAR(m.m_nRDur, c.rDur, 3) << c.name;
        EXPECT_NEAR(m.m_nSDur, c.sDur, 3) << c.name;
        // J80 lies 80 ms after the QRS end, at 280 ms. The drawn T waves begin at 300 ms, so this
        // reads the flat ST level: 0 in the first shape, -100 in the second.
        EXPECT_NEAR(m.m_nStJ80, c.st, 5) << c.name;
        EXPECT_NEAR(m.m_nTPlus, c.tPlus, 5) << c.name;
        EXPECT_NEAR(m.m_nTMinus, c.tMinus, 5) << c.name;
        EXPECT_NEAR(m.m_nPPlus, c.pPlus, 5) << c.name;
    }
}

TEST(AnalysisLeadMeasurement, IntegralsAreAreasInMicrovoltMillisecondsOverAHundred) {
    qa::CFiducials p;
    p.m_nPOn = 10;
    p.m_nPOff = 40;
    p.m_nQrsOn = 50;
    p.m_nQrsOff = 100;
    p.m_nTOff = 250;
    // QRS: a triangle of 1000 uV over 100 ms = 50000 uV*ms; T: 300 uV over 200 ms = 30000.
    const qa::CLeadMeasures m = qa::MeasureLead(
        Polyline(
            {{0, 0}, {100, 0}, {150, 1000}, {200, 0}, {300, 0}, {400, 300}, {500, 0}, {999, 0}}),
        p);
    // Half of 1000 * 100 is 50000 uV*ms, which is reported as 500; the T wave gives half of 300 *
    // 200, or 300. The lead is flat between the P limits, so that integral must be exactly 0.
    EXPECT_NEAR(m.m_nQrsIntegral, 500, 10);
    EXPECT_NEAR(m.m_nStTIntegral, 300, 10);
    EXPECT_EQ(m.m_nPIntegral, 0);
}

TEST(AnalysisLeadMeasurement, SmallNotchesAreNoWaves) {
    qa::CFiducials p;
    p.m_nQrsOn = 50;
    p.m_nQrsOff = 100;
    // A 10 uV dip before the R wave is below the 20 uV of a wave: no Q.
    const qa::CLeadMeasures m = qa::MeasureLead(
        Polyline({{0, 0}, {100, 0}, {104, -10}, {108, 0}, {150, 900}, {200, 0}, {999, 0}}), p);
    EXPECT_EQ(m.m_nQAmp, 0);
    EXPECT_NEAR(m.m_nRAmp, 900, 5);
    // The 8 ms of the dip count towards the R wave: it lasts from 100 to 200 ms. Starting it after
    // the dip would give 92, outside the tolerance.
    EXPECT_NEAR(m.m_nRDur, 100, 3);
}

// A lead whose complex begins after the global onset (the other leads' complex has begun, this
// one is still on its PR level): its first wave is measured from where it leaves that level, so
// a septal q wave of 20-26 ms is not lengthened into a 30 ms one by the isoelectric start.
TEST(AnalysisLeadMeasurement, IsoelectricStartIsNoPartOfTheFirstWave) {
    qa::CFiducials p;
    p.m_nQrsOn = 50;  // 100 ms
    p.m_nQrsOff = 100;
    struct Case {
        const char* name;
        double start;  // ms: where the lead leaves its PR level
        int qDur;      // ms
    } cases[] = {
        {"q from the global onset", 100, 24},
        {"q 10 ms after the global onset", 110, 24},
        {"Q of 32 ms 6 ms after the onset", 106, 32},
    };
    for (const Case& c : cases) {
        const double q = c.qDur;
        // In the second case the q wave runs from 110 to 134 ms with its lowest point at 122.
        // Measured from the global onset at 100 ms it would last 34 ms instead of 24, well beyond
        // the tolerance of 2.
        const qa::CLeadMeasures m = qa::MeasureLead(Polyline({{0, 0},
                                                              {c.start, 0},
                                                              {c.start + q / 2, -150},
                                                              {c.start + q, 0},
                                                              {c.start + q + 30, 1000},
                                                              {200, 0},
                                                              {999, 0}}),
                                                    p);
        EXPECT_NEAR(m.m_nQDur, c.qDur, 2) << c.name;
        EXPECT_NEAR(m.m_nQAmp, -150, 5) << c.name;
    }
}

}  // namespace
