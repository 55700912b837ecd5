// Which beats of another shape the interpretation sees as premature ventricular complexes:
// those that come early or before a pause, or whose shape is far from the dominant one at a
// larger energy; not a dominant beat disturbed by a burst of muscle noise at its expected time,
// nor a complex cut by the record's start.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"
#include "synthetic_ecg.h"

namespace qa = quorvi_analysis;
using quorvi_test::CSyntheticEcg;

namespace {

// The ECG with the normal beat whose QRS begins at onsetMs taken out (a beat of the same
// rhythm generated alone and subtracted).
std::vector<int16_t> WithoutBeat(const CSyntheticEcg& ecg, double onsetMs) {
    std::vector<int16_t> s = ecg.Make();
    CSyntheticEcg one = ecg;
    one.dFirstQrsMs = onsetMs;
    one.nRateBpm = 6;  // the next beat falls beyond the record
    one.extraBeatOnsetsMs.clear();
    one.wideBeatOnsetsMs.clear();
    one.dNoiseMicrovolts = 0;
    one.dWanderMicrovolts = 0;
    const std::vector<int16_t> b = one.Make();
    for (size_t k = 0; k < s.size(); ++k) {
        s[k] = static_cast<int16_t>(s[k] - b[k]);
    }
    return s;
}

// Muscle noise (white, 80 uV) over 300 ms from fromMs in every recorded lead.
void AddNoiseBurst(std::vector<int16_t>& s, double fromMs) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 80.0);
    const int a = static_cast<int>(fromMs / 2), b = a + 150;
    for (int n = a; n < b; ++n) {
        for (int l = 0; l < 8; ++l) {
            const size_t k = static_cast<size_t>(n) * 8 + static_cast<size_t>(l);
            s[k] = static_cast<int16_t>(s[k] + std::lround(noise(rng)));
        }
    }
}

// Adds `microvolts` to the recorded leads `leads` (0 = I, 1 = II, 2 ... 7 = V1 ... V6) from
// fromMs to toMs, shaped by `shape` (time since fromMs in ms -> factor).
template <typename F>
void AddToLeads(std::vector<int16_t>& s, std::initializer_list<int> leads, double fromMs,
                double toMs, double microvolts, F shape) {
    for (int n = static_cast<int>(fromMs / 2); n < static_cast<int>(toMs / 2); ++n) {
        for (int l : leads) {
            const size_t k = static_cast<size_t>(n) * 8 + static_cast<size_t>(l);
            s[k] = static_cast<int16_t>(s[k] + std::lround(microvolts * shape(n * 2.0 - fromMs)));
        }
    }
}

// The P wave of the ECG's beat alone, for a QRS onset at onsetMs.
std::vector<int16_t> POnly(const CSyntheticEcg& ecg, double onsetMs) {
    CSyntheticEcg one = ecg;
    one.dFirstQrsMs = onsetMs;
    one.nRateBpm = 6;
    one.extraBeatOnsetsMs.clear();
    one.wideBeatOnsetsMs.clear();
    one.dNoiseMicrovolts = 0;
    one.dWanderMicrovolts = 0;
    one.beat.rAmp = 0;
    one.beat.qAmp = 0;
    one.beat.sAmp = 0;
    one.beat.tAmp = 0;
    return one.Make();
}

struct CTyped {
    int m_nVentricular = 0;
    int m_nBeats = 0;
    int m_nQrsCount = 0;  // as the measurement vector reports it
};

CTyped TypedBeats(const std::vector<int16_t>& s) {
    const qa::CPipelineResult r = qa::RunPipeline(s.data(), qa::kInputSamples, {}, 0);
    EXPECT_EQ(r.m_nResult, qa::kResultOk);
    const qa::CInterpretationInput in = qa::InterpretationInputFrom(r, {}, 50, qa::ESex::kMale);
    CTyped t;
    for (const qa::CInterpBeat& b : in.m_beats) {
        t.m_nVentricular += b.m_eType == qa::EBeatType::kVentricular ? 1 : 0;
    }
    t.m_nBeats = static_cast<int>(in.m_beats.size());
    std::vector<int16_t> vec(qa::kMeasurementValues, 0);
    qa::WriteMeasurementVector(r, vec.data());
    t.m_nQrsCount = vec[qa::SectionStart(vec.data(), 1) + qa::meas::kS1QrsCount];
    return t;
}

// The ECG with its ectopic beats of another shape made 1.6 times as large (a ventricular
// complex of a larger energy than the sinus one).
std::vector<int16_t> WithLargerWideBeats(const CSyntheticEcg& ecg) {
    std::vector<int16_t> s = ecg.Make();
    CSyntheticEcg wide = ecg;
    wide.dFirstQrsMs = 1e6;  // no regular beat
    wide.extraBeatOnsetsMs.clear();
    wide.dNoiseMicrovolts = 0;
    wide.dWanderMicrovolts = 0;
    const std::vector<int16_t> w = wide.Make();
    for (size_t k = 0; k < s.size(); ++k) {
        s[k] = static_cast<int16_t>(s[k] + std::lround(0.6 * w[k]));
    }
    return s;
}

int VentricularBeats(const std::vector<int16_t>& s) {
    return TypedBeats(s).m_nVentricular;
}

}  // namespace

TEST(BeatTypingEctopy, VentricularBeatsAreEarlyOrFarFromTheDominantShape) {
    enum EKind {
        kNoiseBurst,
        kCutAtStart,
        kWideFirst,
        kWideFirstOnTime,
        kWideBeforeStart,
        kWidePremature,
        kWideAtItsTime,
        kBigeminy,
        kFullBigeminy
    };
    const struct {
        const char* m_pName;
        EKind m_eKind;
        int m_nVentricular;
    } cases[] = {
        {"muscle noise over one beat at its time", kNoiseBurst, 0},
        {"a complex cut by the record's start", kCutAtStart, 0},
        // The first complex, whole in the record and wide, followed by a pause: typed although
        // within 200 ms of the start; at the expected time before the next beat, or begun
        // before the record, it is not.
        {"a wide first complex with a pause after it", kWideFirst, 1},
        {"a wide first complex on time", kWideFirstOnTime, 0},
        {"a wide complex begun before the record", kWideBeforeStart, 0},
        {"a wide premature beat", kWidePremature, 1},
        // Of like energy at its expected time it is no premature complex (an escape beat).
        {"a wide beat at the expected time", kWideAtItsTime, 0},
        {"ventricular bigeminy", kBigeminy, 3},
        // After every sinus beat: as many ectopic beats as sinus ones.
        {"ventricular bigeminy throughout", kFullBigeminy, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CSyntheticEcg ecg;
        ecg.nRateBpm = 60;
        ecg.dFirstQrsMs = 400;  // beats at 400, 1400, ... 9400
        ecg.dNoiseMicrovolts = 10;
        std::vector<int16_t> s;
        switch (c.m_eKind) {
            case kNoiseBurst:
                s = ecg.Make();
                AddNoiseBurst(s, 4300);
                break;
            case kCutAtStart:
                ecg.dFirstQrsMs = -30;  // the first complex begins before the record
                s = ecg.Make();
                break;
            case kWideFirst:
                ecg.dFirstQrsMs = 1400;  // sinus beats at 1400 ... 9400
                ecg.wideBeatOnsetsMs = {60};
                s = WithLargerWideBeats(ecg);
                break;
            case kWideFirstOnTime:
                ecg.dFirstQrsMs = 960;
                ecg.wideBeatOnsetsMs = {60};
                s = WithLargerWideBeats(ecg);
                break;
            case kWideBeforeStart:
                ecg.dFirstQrsMs = 1400;
                ecg.wideBeatOnsetsMs = {-20};
                s = WithLargerWideBeats(ecg);
                break;
            case kWidePremature:
                ecg.wideBeatOnsetsMs = {4950};
                s = ecg.Make();
                break;
            case kWideAtItsTime:
                ecg.wideBeatOnsetsMs = {4400};
                s = WithoutBeat(ecg, 4400);
                break;
            case kBigeminy:
                ecg.nRateBpm = 40;  // beats at 400, 1900, ... 8900
                ecg.wideBeatOnsetsMs = {1000, 4000, 7000};
                s = ecg.Make();
                break;
            case kFullBigeminy:
                ecg.nRateBpm = 40;
                ecg.wideBeatOnsetsMs = {1000, 2500, 4000, 5500, 7000, 8500};
                s = ecg.Make();
                break;
        }
        EXPECT_EQ(VentricularBeats(s), c.m_nVentricular);
    }
}

// Sinus tachycardia through the whole path: P waves before the beats at 105-130 per minute,
// with premature ventricular beats among them.
TEST(BeatTypingEctopy, SinusTachycardiaWithPrematureBeats) {
    const struct {
        int m_nRate;
        std::vector<double> m_wideMs;  // premature ventricular beats (QRS onset)
    } cases[] = {{105, {}}, {115, {}}, {130, {}}, {110, {3000}}, {115, {2600, 6800}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.m_nRate) + ", " +
                     std::to_string(c.m_wideMs.size()) + " premature beats");
        CSyntheticEcg ecg;
        ecg.nRateBpm = c.m_nRate;
        ecg.dNoiseMicrovolts = 10;
        // The T wave of the resting beat ends at a QTc near 430 ms by Bazett's relation.
        const double rr = 60000.0 / c.m_nRate;
        ecg.beat.tOff = 430 * std::sqrt(rr / 1000) - 10;
        ecg.beat.tOn = std::min(ecg.beat.tOn, ecg.beat.tOff - 150);
        // Each premature beat replaces the sinus beat it falls before (with its pause).
        std::vector<int16_t> s;
        ecg.wideBeatOnsetsMs = c.m_wideMs;
        s = ecg.Make();
        for (double w : c.m_wideMs) {
            const std::vector<double> onsets = ecg.Onsets();
            for (double t : onsets) {
                if (t > w && t - w < rr) {
                    const std::vector<int16_t> without = WithoutBeat(ecg, t);
                    const std::vector<int16_t> with = ecg.Make();
                    for (size_t k = 0; k < s.size(); ++k) {
                        s[k] = static_cast<int16_t>(s[k] - (with[k] - without[k]));
                    }
                    break;
                }
            }
        }
        const qa::CPipelineResult r = qa::RunPipeline(s.data(), qa::kInputSamples, {}, 0);
        ASSERT_EQ(r.m_nResult, qa::kResultOk);
        const qa::CInterpretation out =
            qa::Interpret(qa::InterpretationInputFrom(r, {}, 50, qa::ESex::kMale));
        ASSERT_FALSE(out.m_statements.empty());
        EXPECT_EQ(out.m_statements.front(), qa::st::kSinusTachycardia);
        EXPECT_EQ(out.Has(qa::st::kPvcs), !c.m_wideMs.empty());
    }
}

// What is no ventricular beat although the detector or the typing sets it apart: a spike, noise
// or an electrode's steps in one or two leads between the beats, and a beat of another shape
// that its own P wave conducts; and what still is one: another shape early with a P wave too
// close before it to conduct it. Sinus rhythm at 60 per minute, beats at 400 ... 9400 ms.
TEST(BeatTypingEctopy, ArtefactsAndConductedBeatsAreNoVentricularBeats) {
    enum EKind { kSpike, kOneLeadNoise, kTwoLeadSteps, kAberrantWithP, kEarlyWithShortP };
    const struct {
        const char* m_pName;
        EKind m_eKind;
        int m_nVentricular;
        int m_nBeats;
    } cases[] = {
        // A 4-ms spike of 1.5 mV in I and II mid-cycle (an electrode's discharge).
        {"a spike between two beats", kSpike, 0, 10},
        // 30-Hz noise of 400 uV over 300 ms in V5 alone.
        {"noise in one lead between two beats", kOneLeadNoise, 0, 10},
        // V2 and V3 jump by 2 mV and back (an electrode moved), mid-cycle.
        {"steps in two leads between two beats", kTwoLeadSteps, 0, 10},
        // A wide premature beat with its own P wave 160 ms before it: aberrant conduction.
        {"a wide premature beat after its P wave", kAberrantWithP, 0, 11},
        // The same with the P wave 60 ms before it: the ventricles fired first.
        {"a wide premature beat with a P wave 60 ms before it", kEarlyWithShortP, 1, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pName);
        CSyntheticEcg ecg;
        ecg.nRateBpm = 60;
        ecg.dFirstQrsMs = 400;
        ecg.dNoiseMicrovolts = 10;
        std::vector<int16_t> s = ecg.Make();
        switch (c.m_eKind) {
            case kSpike:
                AddToLeads(s, {0, 1}, 4900, 4904, 1500, [](double) { return 1.0; });
                break;
            case kOneLeadNoise:
                AddToLeads(s, {6}, 4700, 5000, 400,
                           [](double t) { return std::sin(2 * M_PI * 30 * t / 1000); });
                break;
            case kTwoLeadSteps:
                AddToLeads(s, {3, 4}, 4800, 5000, 2000, [](double) { return 1.0; });
                break;
            case kAberrantWithP:
            case kEarlyWithShortP: {
                ecg.wideBeatOnsetsMs = {4950};
                s = ecg.Make();
                CSyntheticEcg p = ecg;
                const double pr = c.m_eKind == kAberrantWithP ? 0 : 100;  // of 160 ms
                const std::vector<int16_t> wave = POnly(p, 4950 - pr);
                for (size_t k = 0; k < s.size(); ++k) {
                    s[k] = static_cast<int16_t>(s[k] + wave[k]);
                }
                break;
            }
        }
        const CTyped t = TypedBeats(s);
        EXPECT_EQ(t.m_nVentricular, c.m_nVentricular);
        EXPECT_EQ(t.m_nBeats, c.m_nBeats);
        EXPECT_EQ(t.m_nQrsCount, c.m_nBeats);
    }
}
