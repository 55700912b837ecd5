// The simulated unit's rhythms read by the program's analysis: 10 s of the recorder library's
// synthetic ECG put into an examination, its analysis input made by the HES file object and
// analysed in memory, as the program does with a recorded examination. Every rhythm the unit
// offers must read as what it is, with and without mild noise and baseline wander.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "recorder_sim/recorder_sim.h"
#include "records/analysis_converters.h"
#include "records/analysis_interface.h"
#include "records/ecg_hes_file.h"
#include "vexacore/leads.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace {

struct CSimRow {
    const char* name;
    recsim::Rhythm rhythm;
    double rate;
    int conduction;  // flutter: every n-th wave conducted; 0: variable
    int pacEvery, pvcEvery;
    const char* rhythmStatement;  // the rhythm statement expected first
    const char* alsoStated;       // a further statement expected (nullptr: none)
    // Not yet read as expected: 1 clean, 2 with noise and wander, 3 both. Such a row must
    // still not be read as a rhythm of another kind (the gap is named with the row).
    int gap = 0;
};

// The statements of the simulated unit's 10 s with the options, analysed as the program does.
std::vector<std::string> Statements(const recsim::SignalOptions& options) {
    recsim::CSyntheticEcg ecg(options);
    const int samples = qa::kInputSamples;
    vexacore::CLeadStorage leads(samples, 12);
    for (int n = 0; n < samples; ++n) {
        const recsim::Sample s = ecg.Next();
        for (int l = 0; l < qa::kInputLeads; ++l) {
            leads.Group()->leads[l]->samples[n] = static_cast<int16_t>(
                std::lround(s.anLeads[l] * 1000.0 / recsim::kUnitsPerMillivolt));
        }
    }
    leads.Group()->leadCount = qa::kInputLeads;
    vexacore::ExamData exam;
    exam.nSamplingRate = 500;
    exam.nSampleInterval = 2000;
    exam.nAmplitudeMultiplier = 1000;  // 1 uV per unit
    exam.nSamplesPerLead = samples;
    vexacore::ecg_scp_data scp;
    scp.SetBirthDate(1975, 1, 1);
    scp.sex = 1;
    std::vector<uint8_t> input;
    EcgHesFile hes;
    EXPECT_EQ(hes.MakeAnalysisInput(leads.Group(), nullptr, &exam, 0, &scp, &input), 1);
    CHesAnalysis analysis;
    analysis.SetAnalysisFileFolder(fs::path(QUORVI_SOURCE_DIR) / "assets/analysis");
    EXPECT_EQ(analysis.AllocAnalysisMem(), 0);
    EXPECT_EQ(analysis.SetInput(input.data(), input.size()), 1);
    analysis.RunHesAnalysis(0);
    EXPECT_EQ(analysis.m_nHesAnalysisResult, 0);
    vexacore::ecg_scp_data out;
    SetAnalysisTextFrom(analysis.m_pAnaTextResult, &out);
    std::vector<std::string> texts;
    for (const auto& s : out.statements.statements) {
        texts.push_back(s.text);
    }
    analysis.DeallocAnalysisMem();
    return texts;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) {
        all += "\n  " + t;
    }
    return all;
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool IsRhythmStatement(const std::string& t) {
    static const char* const kWords[] = {"rhythm",      "Rhythm",       "tachycardia",
                                         "bradycardia", "fibrillation", "flutter"};
    return std::any_of(std::begin(kWords), std::end(kWords),
                       [&](const char* w) { return t.find(w) != std::string::npos; });
}

const recsim::Rhythm kSinus = recsim::Rhythm::kSinus;
const recsim::Rhythm kAf = recsim::Rhythm::kAtrialFibrillation;
const recsim::Rhythm kFlutter = recsim::Rhythm::kAtrialFlutter;

// The sinus bradycardia limit is 50 per minute (the AHA/ACCF/HRS 2009 recommendations), so
// 55 per minute is a sinus rhythm.
const CSimRow kRows[] = {
    {"sinus 40", kSinus, 40, 0, 0, 0, "Sinus bradycardia", nullptr},
    {"sinus 55", kSinus, 55, 0, 0, 0, "Sinus rhythm", "Normal ECG"},
    {"sinus 75", kSinus, 75, 0, 0, 0, "Sinus rhythm", "Normal ECG"},
    {"sinus 100", kSinus, 100, 0, 0, 0, "Sinus rhythm", "Normal ECG"},
    {"sinus 110", kSinus, 110, 0, 0, 0, "Sinus tachycardia", nullptr},
    {"sinus 130", kSinus, 130, 0, 0, 0, "Sinus tachycardia", nullptr},
    // Gap: the P wave stands on the T wave's descent and the P wave search, which begins
    // after the T wave's end, finds none: "Rhythm undetermined".
    {"sinus 150", kSinus, 150, 0, 0, 0, "Sinus tachycardia", nullptr, 3},
    {"sinus 180", kSinus, 180, 0, 0, 0, "Sinus tachycardia", nullptr, 3},
    {"AF 50", kAf, 50, 0, 0, 0, "Atrial fibrillation with slow ventricular response", nullptr, 2},
    // Gap: at slow rates the fibrillatory waves match the representative beat's "P wave"
    // before half of the beats or more at one PR (the search over -60 ... +40 ms finds a
    // matching phase of a 6 Hz wave), which the rhythm rules take for atrial ectopy.
    {"AF 70", kAf, 70, 0, 0, 0, "Atrial fibrillation", nullptr, 1},
    {"AF 90", kAf, 90, 0, 0, 0, "Atrial fibrillation", nullptr},
    {"AF 120", kAf, 120, 0, 0, 0, "Atrial fibrillation with rapid ventricular response", nullptr},
    {"AF 150", kAf, 150, 0, 0, 0, "Atrial fibrillation with rapid ventricular response", nullptr},
    // Flutter locked 2:1 is only possible: the ST-T of a sinus tachycardia can imitate it.
    {"flutter 2:1", kFlutter, 0, 2, 0, 0,
     "Possible atrial flutter with 2:1 AV conduction - please check", nullptr},
    {"flutter 3:1", kFlutter, 0, 3, 0, 0, "Atrial flutter with 3:1 AV conduction", nullptr},
    {"flutter 4:1", kFlutter, 0, 4, 0, 0, "Atrial flutter with 4:1 AV conduction", nullptr},
    {"flutter variable", kFlutter, 0, 0, 0, 0, "Atrial flutter with variable AV conduction",
     nullptr},
    {"PACs", kSinus, 75, 0, 4, 0, "Sinus rhythm", "Premature atrial complexes"},
    {"PVCs", kSinus, 75, 0, 0, 5, "Sinus rhythm", "Premature ventricular complexes"},
    {"PACs at 110", kSinus, 110, 0, 5, 0, "Sinus tachycardia", "Premature atrial complexes"},
    {"PVCs at 110", kSinus, 110, 0, 0, 6, "Sinus tachycardia", "Premature ventricular complexes"},
};

bool IsAtrialArrhythmia(const std::string& t) {
    return t.find("fibrillation") != std::string::npos || t.find("flutter") != std::string::npos;
}

class SimulatedUnitRhythms : public ::testing::TestWithParam<bool> {};

TEST_P(SimulatedUnitRhythms, EachRhythmReadsAsWhatItIs) {
    const bool noisy = GetParam();
    for (const CSimRow& row : kRows) {
        recsim::SignalOptions options;
        options.rhythm = row.rhythm;
        options.dHeartRate = row.rate > 0 ? row.rate : 75.0;
        options.nFlutterConduction = row.conduction > 0 ? row.conduction : 2;
        options.bFlutterVariable = row.rhythm == kFlutter && row.conduction == 0;
        options.nPacEvery = row.pacEvery;
        options.nPvcEvery = row.pvcEvery;
        if (noisy) {
            options.dMuscleMv = 0.015;
            options.dWanderMv = 0.15;
        }
        const std::vector<std::string> texts = Statements(options);
        SCOPED_TRACE(std::string(row.name) + (noisy ? ", noise and wander" : "") + Joined(texts));
        std::vector<std::string> rhythms;
        std::copy_if(texts.begin(), texts.end(), std::back_inserter(rhythms), IsRhythmStatement);
        ASSERT_FALSE(rhythms.empty());
        const bool sinus = row.rhythm == kSinus;
        if ((row.gap & (noisy ? 2 : 1)) != 0) {
            // Not yet read right, but never as a rhythm of another kind: the expected rhythm or
            // the request for a check.
            for (const std::string& r : rhythms) {
                EXPECT_TRUE(r == row.rhythmStatement || r == "Rhythm undetermined - please check")
                    << r;
            }
            continue;
        }
        EXPECT_EQ(rhythms.front(), row.rhythmStatement);
        // One rhythm statement: none of another kind beside it, and no "Rhythm undetermined".
        for (const std::string& r : rhythms) {
            EXPECT_EQ(IsAtrialArrhythmia(r), !sinus) << r;
        }
        EXPECT_FALSE(Has(texts, "Rhythm undetermined - please check"));
        if (row.alsoStated != nullptr) {
            EXPECT_TRUE(Has(texts, row.alsoStated));
        }
        if (row.rhythm != kFlutter) {
            // The unit's QT is a healthy adult's at every rate (the flutter waves run through
            // the T wave and leave its end to the reader).
            EXPECT_FALSE(Has(texts, "Short QT interval"));
            EXPECT_FALSE(Has(texts, "Prolonged QT interval"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CleanAndNoisy, SimulatedUnitRhythms, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("NoiseAndWander")
                                               : std::string("Clean");
                         });

}  // namespace
