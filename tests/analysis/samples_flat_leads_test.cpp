// Leads that carry no signal (a record that holds only the limb leads, an electrode off): they
// are found, not measured and not judged, while the other leads are analysed as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"
#include "synthetic_ecg.h"

namespace qa = quorvi_analysis;

namespace {

// The synthetic ECG with some recorded leads (input columns 0 I, 1 II, 2 ... 7 V1 ... V6) held
// at a constant level.
std::vector<int16_t> WithFlatColumns(const std::vector<int>& columns, int16_t level = 0) {
    quorvi_test::CSyntheticEcg ecg;
    ecg.dNoiseMicrovolts = 4;
    std::vector<int16_t> s = ecg.Make();
    for (size_t n = 0; n < s.size(); n += 8) {
        for (int c : columns) {
            s[n + static_cast<size_t>(c)] = level;
        }
    }
    return s;
}

bool Has(const qa::CInterpretation& out, int statement) {
    return out.Has(statement);
}

TEST(SamplesFlatLeads, FoundAmongTheLeads) {
    const struct {
        const char* m_pWhat;
        std::vector<int> m_columns;
        std::vector<int> m_flat;  // display leads
    } cases[] = {
        {"none", {}, {}},
        {"chest leads not recorded", {2, 3, 4, 5, 6, 7}, {6, 7, 8, 9, 10, 11}},
        {"V4 off", {5}, {9}},
        {"lead I off takes the derived leads with it", {0}, {0, 2, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pWhat);
        const std::vector<int16_t> s = WithFlatColumns(c.m_columns, 1200);
        const qa::CLeadSet leads = qa::DeriveLeadSet(s.data(), qa::kInputSamples);
        const auto flat = qa::FlatLeads(leads);
        for (int l = 0; l < qa::kRepLeads; ++l) {
            const bool expected = std::find(c.m_flat.begin(), c.m_flat.end(), l) != c.m_flat.end();
            EXPECT_EQ(flat[l], expected) << "lead " << l;
        }
    }
}

// A record of the limb leads only: the chest leads are no low voltage, carry no measurements,
// and the rhythm and the limb leads' figures are those of the full record.
TEST(SamplesFlatLeads, MissingChestLeadsAreNotJudged) {
    const std::vector<int16_t> full = WithFlatColumns({});
    const std::vector<int16_t> limbOnly = WithFlatColumns({2, 3, 4, 5, 6, 7});
    const qa::CPipelineResult a = qa::RunPipeline(full.data(), qa::kInputSamples, {}, 0);
    const qa::CPipelineResult b = qa::RunPipeline(limbOnly.data(), qa::kInputSamples, {}, 0);
    ASSERT_EQ(a.m_nResult, qa::kResultOk);
    ASSERT_EQ(b.m_nResult, qa::kResultOk);
    EXPECT_EQ(b.m_fiducials.size(), a.m_fiducials.size());
    EXPECT_NEAR(b.m_global.m_nRR, a.m_global.m_nRR, 4);
    EXPECT_NEAR(b.m_global.m_nQrsAxis, a.m_global.m_nQrsAxis, 3);
    EXPECT_NEAR(b.m_leads[qa::kLeadII].m_nRAmp, a.m_leads[qa::kLeadII].m_nRAmp, 30);
    const qa::CInterpretationInput in = qa::InterpretationInputFrom(b, {}, 50, qa::ESex::kMale);
    for (int l = qa::kLeadV1; l <= qa::kLeadV6; ++l) {
        EXPECT_TRUE(b.m_bFlat[l]);
        EXPECT_FALSE(in.m_leads[l].m_bMeasured) << "lead " << l;
    }
    EXPECT_TRUE(in.m_leads[qa::kLeadII].m_bMeasured);
    const qa::CInterpretation out = qa::Interpret(in);
    EXPECT_FALSE(Has(out, qa::st::kLowVoltagePrecordial));
    EXPECT_TRUE(Has(out, qa::st::kSinusRhythm));
    // Whatever the limb leads show, six leads were not judged: never "Normal ECG".
    EXPECT_TRUE(Has(out, qa::st::kLeadsWithoutSignal));
    EXPECT_FALSE(Has(out, qa::st::kNormalEcg));
    EXPECT_FALSE(Has(qa::Interpret(qa::InterpretationInputFrom(a, {}, 50, qa::ESex::kMale)),
                     qa::st::kLeadsWithoutSignal));
    // The measurement vector holds no values for them.
    std::vector<int16_t> vec(qa::kMeasurementValues, 0);
    qa::WriteMeasurementVector(b, vec.data());
    const int s5 = qa::SectionStart(vec.data(), 5);
    EXPECT_EQ(vec[s5 + qa::meas::kS5RAmplitude + qa::kLeadV3], qa::kNotMeasuredLead);
    EXPECT_NE(vec[s5 + qa::meas::kS5RAmplitude + qa::kLeadII], qa::kNotMeasuredLead);
}

// Without lead I there are no limb leads: no frontal axes.
TEST(SamplesFlatLeads, NoAxesWithoutLeadI) {
    const std::vector<int16_t> s = WithFlatColumns({0});
    const qa::CPipelineResult r = qa::RunPipeline(s.data(), qa::kInputSamples, {}, 0);
    ASSERT_EQ(r.m_nResult, qa::kResultOk);
    EXPECT_EQ(r.m_global.m_nQrsAxis, qa::kNotAvailable);
    EXPECT_EQ(r.m_global.m_nPAxis, qa::kNotAvailable);
    EXPECT_EQ(r.m_global.m_nTAxis, qa::kNotAvailable);
    EXPECT_NE(r.m_global.m_nQrsDuration, qa::kNotAvailable);
}

}  // namespace
