// The core's call as the driver makes it: result codes, and the three outputs in their forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/pipeline.h"
#include "quorvi_analysis/text_table.h"
#include "synthetic_ecg.h"

namespace qa = quorvi_analysis;
using quorvi_test::CSyntheticEcg;

namespace {

// A text table with texts 0 and 1.
std::vector<int16_t> TextTable(const char* title, const char* note) {
    // Zero filling matters: whatever the texts don't reach stays zero, so a test can damage one
    // value and know the rest of the table.
    std::vector<int16_t> t(qa::kTextTableValues, 0);
    t[0] = qa::kTextMagic;
    t[1] = qa::kTextLayoutVersion;
    t[2] = 1;
    t[3] = 1;
    t[4] = 2;
    // Positions count 16-bit values from the table's start, not bytes. The two index entries come
    // first, so text 0 begins right behind them and text 1 where text 0 ended.
    int pos = qa::kTextFirstEntry + 2;
    const char* texts[2] = {title, note};
    for (int k = 0; k < 2; ++k) {
        t[qa::kTextFirstEntry + k] = static_cast<int16_t>(pos);
        // The terminator counts as part of the text. "Note" has 5 bytes and takes 3 values: 'N'
        // and 'o', 't' and 'e', then the zero with a zero high byte.
        const size_t len = std::strlen(texts[k]) + 1;
        for (size_t b = 0; b < len; b += 2) {
            const uint8_t lo = static_cast<uint8_t>(texts[k][b]);
            const uint8_t hi = b + 1 < len ? static_cast<uint8_t>(texts[k][b + 1]) : 0;
            // The first character of each pair goes into the low byte.
            t[pos++] = static_cast<int16_t>(lo | (hi << 8));
        }
    }
    return t;
}

struct CRun {
    std::vector<uint8_t> header = std::vector<uint8_t>(qa::kHeaderBytes, 0);
    std::vector<int16_t> pace = std::vector<int16_t>(qa::kPaceValues, 0);
    std::vector<int32_t> control = std::vector<int32_t>(qa::kControlValues, 0);
    std::vector<int16_t> table = TextTable("Test analysis", "Measurements only.");
    // Text and representative beats start as 0xEE rather than zero, so a place the call leaves
    // unwritten doesn't pass for an empty line or a zero sample.
    std::vector<uint8_t> text = std::vector<uint8_t>(qa::kTextResultBytes, 0xEE);
    std::vector<int16_t> meas = std::vector<int16_t>(qa::kMeasurementValues, 0);
    std::vector<uint8_t> rep = std::vector<uint8_t>(qa::kRepresentativeBytes, 0xEE);

    CRun() {
        // Copies three characters without a terminator, the same field the result code cases
        // overwrite with other ages.
        std::memcpy(header.data() + 102, " 54", 3);
        pace[0] = 1;
        pace[2] = 1;
        control[2] = 1;
    }
    // Lends the run's own buffers to AnalyseEcg and passes its result code on. A later call on the
    // same run writes into the same output vectors, so read the values of one analysis before
    // starting another.
    int Analyse(const std::vector<int16_t>& samples) {
        qa::CAnalysisInput in;
        in.pHeader = header.data();
        in.pSamples = samples.data();
        in.pPace = pace.data();
        in.pControl = control.data();
        in.pTextTable = table.data();
        qa::CAnalysisOutput out;
        out.pText = text.data();
        out.pMeasurements = meas.data();
        out.pRepresentative = rep.data();
        return qa::AnalyseEcg(in, out);
    }
    int Value(int section, int index) const {
        // The section's start is looked up in the measurement vector itself, so this works only
        // after Analyse has filled it. The index counts from the section's start.
        return meas[qa::SectionStart(meas.data(), section) + index];
    }
    int Rep16(int offset) const {
        // The offset is in bytes, low byte first. The cast brings back the sign: bytes 0x38 and
        // 0xFF join to 65336, which becomes -200.
        return static_cast<int16_t>(rep[offset] | (rep[offset + 1] << 8));
    }
    std::string Line(int k) const {
        // A line has a fixed width and may fill it without a terminator, so the length search
        // stops at kTextLineBytes.
        return std::string(reinterpret_cast<const char*>(&text[k * qa::kTextLineBytes]),
                           strnlen(reinterpret_cast<const char*>(&text[k * qa::kTextLineBytes]),
                                   qa::kTextLineBytes));
    }
};

TEST(AnalysisOutputs, ResultCodes) {
    CSyntheticEcg normal;
    CSyntheticEcg mains;
    mains.dMains50 = 400;
    struct Case {
        const char* name;
        std::vector<int16_t> samples;
        int spikes;
        const char* age;
        int result;
    } cases[] = {
        {"normal", normal.Make(), 0, " 54", qa::kResultOk},
        {"flat", std::vector<int16_t>(5000 * 8, 0), 0, " 54", qa::kResultTooFewComplexes},
        {"mains", mains.Make(), 0, " 54", qa::kResultMainsNoise},
        {"31 spikes", normal.Make(), 31, " 54", qa::kResultTooManySpikes},
        {"30 spikes", normal.Make(), 30, " 54", qa::kResultOk},
        {"no age", normal.Make(), 0, "   ", qa::kResultNoAge},
        {"age not a number", normal.Make(), 0, " 5x", qa::kResultNoAge},
    };
    for (const Case& c : cases) {
        // A fresh run for each case keeps outputs and spike entries of the case before out of the
        // checks.
        CRun run;
        std::memcpy(run.header.data() + 102, c.age, 3);
        if (c.spikes > 0) {
            run.pace[0] = 2;
            run.pace[1] = static_cast<int16_t>(c.spikes);
            for (int k = 0; k < std::min(c.spikes, 40); ++k) {
                // Times are in milliseconds. With 31 spikes the last lies at 150 + 30 * 300 =
                // 9150, still inside the 10 seconds of recording.
                run.pace[qa::kPaceTimes + k] = static_cast<int16_t>(150 + k * 300);
                run.pace[qa::kPaceFlags + k] = 1;
            }
        }
        EXPECT_EQ(run.Analyse(c.samples), c.result) << c.name;
        // Every output is written in full, index table included, whatever the result.
        for (int s = 1; s <= 20; ++s) {
            EXPECT_GE(qa::SectionStart(run.meas.data(), s), 50) << c.name;
        }
        // Left at its 0xEE filling, this field would read -4370, so the check shows that it was
        // written.
        EXPECT_EQ(run.Rep16(qa::kRepInfoLength), qa::kRepLength) << c.name;
        EXPECT_EQ(run.text[0], 'A') << c.name;
        // A failed analysis must leave markers instead of numbers: one for the global values,
        // another for values of a lead.
        if (c.result != qa::kResultOk) {
            EXPECT_EQ(run.Value(1, qa::meas::kS1AverageRR), qa::kNotAvailable) << c.name;
            EXPECT_EQ(run.Value(3, qa::meas::kS3QrsDuration), qa::kNotAvailable) << c.name;
            EXPECT_EQ(run.Value(5, qa::meas::kS5RAmplitude), qa::kNotMeasuredLead) << c.name;
        }
    }
}

TEST(AnalysisOutputs, MeasurementVectorHoldsThePipelineValuesAtTheirPlaces) {
    CSyntheticEcg ecg;
    const std::vector<int16_t> s = ecg.Make();
    CRun run;
    ASSERT_EQ(run.Analyse(s), 0);
    // Runs the pipeline directly on the same samples, without spikes as in the run above, to get
    // the values the driver's output must repeat.
    const qa::CPipelineResult r = qa::RunPipeline(s.data(), 5000, {}, 0);
    const qa::CGlobalMeasures& g = r.m_global;
    // Positions are written as plain numbers, so a shift in the layout fails here even when the
    // named constants shift along with it.
    EXPECT_EQ(run.Value(1, 72), g.m_nRR);
    EXPECT_EQ(run.Value(1, 65), g.m_nQTc);
    EXPECT_EQ(run.Value(1, 58), g.m_nQTr);
    EXPECT_EQ(run.Value(3, 0), g.m_points.m_nPOn);
    EXPECT_EQ(run.Value(3, 2), g.m_points.m_nQrsOn);
    EXPECT_EQ(run.Value(3, 4), g.m_points.m_nTOff);
    EXPECT_EQ(run.Value(3, 15), g.m_nPDuration);
    EXPECT_EQ(run.Value(3, 16), g.m_nPR);
    EXPECT_EQ(run.Value(3, 20), g.m_nQrsDuration);
    EXPECT_EQ(run.Value(3, 18), g.m_nQT);
    EXPECT_EQ(run.Value(14, 3), g.m_nQrsAxis);
    for (int p = 0; p < qa::kRepLeads; ++p) {
        const qa::CLeadMeasures& m = r.m_leads[p];
        // Values of a lead stand in blocks of 12, one place per lead: R durations from 48, R
        // amplitudes from 60, so lead 3 has its amplitude at 63.
        EXPECT_EQ(run.Value(5, 60 + p), m.m_nRAmp) << p;
        EXPECT_EQ(run.Value(5, 48 + p), m.m_nRDur) << p;
        EXPECT_EQ(run.Value(5, 96 + p), m.m_nSAmp) << p;
        EXPECT_EQ(run.Value(11, p), m.m_nStJ80) << p;
        EXPECT_EQ(run.Value(15, 72 + p), m.m_nTPlus) << p;
        EXPECT_EQ(run.Value(16, 12 + p), m.m_nPPlus) << p;
        EXPECT_EQ(run.Value(5, 108 + p), m.m_nQrsIntegral) << p;
    }
    // The intervals agree with the fiducials (samples of 2 ms).
    EXPECT_EQ(run.Value(3, 20), (run.Value(3, 3) - run.Value(3, 2)) * 2);
    // PR runs from the P wave's onset, not its end, to the QRS onset. Onsets at samples 100 and
    // 180 would give 160 ms.
    EXPECT_EQ(run.Value(3, 16), (run.Value(3, 2) - run.Value(3, 0)) * 2);
}

TEST(AnalysisOutputs, RepresentativeCyclesAreInterleavedMicrovoltsWithTheirLeadCodes) {
    CSyntheticEcg ecg;
    const std::vector<int16_t> s = ecg.Make();
    CRun run;
    ASSERT_EQ(run.Analyse(s), 0);
    EXPECT_EQ(run.Rep16(qa::kRepInfoMultiplier), 1000);
    EXPECT_EQ(run.Rep16(qa::kRepInfoInterval), 2000);
    EXPECT_EQ(run.Rep16(qa::kRepInfoLength), 500);
    // The codes follow the order of the interleaved leads, not ascending numbers: place 3, checked
    // as aVR below, carries 62.
    const uint8_t codes[12] = {1, 2, 61, 62, 63, 64, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(run.rep.data() + qa::kRepInfoLeadCodes, codes, 12), 0);
    const qa::CPipelineResult r = qa::RunPipeline(s.data(), 5000, {}, 0);
    // The first and last samples are included, so a cycle that is cut short or shifted shows up.
    for (int k : {0, 150, 200, 499}) {
        for (int l = 0; l < 12; ++l) {
            // All 12 leads of one sample stand together, two bytes each: sample 150 of lead 3 is
            // value 1803, at byte 3606 behind the offset.
            const int v = run.Rep16(qa::kRepSamplesOffset + 2 * (k * 12 + l));
            // Rounding to whole microvolts moves a value by up to 0.5; the remainder is slack for
            // the floating-point comparison.
            EXPECT_NEAR(v, r.m_rep.m_lead[l][k], 0.51) << k << " " << l;
        }
    }
    // aVR of a normal heart is negative at the R peak of lead II.
    EXPECT_LT(run.Rep16(qa::kRepSamplesOffset + 2 * (qa::kRepFiducial * 12 + 3)), -200);
}

TEST(AnalysisOutputs, TextLines) {
    CSyntheticEcg ecg;
    CRun run;
    ASSERT_EQ(run.Analyse(ecg.Make()), 0);
    EXPECT_EQ(run.Line(0), std::string("A Test analysis ") + qa::AnalysisVersion());
    // Then the interpretation's statements; this table has no statement texts, so their
    // codes stand in: the rhythm first, the closing note last, the rest of the lines empty.
    EXPECT_EQ(run.Line(1), "R SR");
    int last = 1;
    // Finds the last filled line by its first byte. The bound is tested first, so a completely
    // filled text doesn't read past the buffer.
    while (last + 1 < qa::kTextLines && run.text[(last + 1) * qa::kTextLineBytes] != 0) {
        ++last;
    }
    EXPECT_EQ(run.Line(last), "Z QVUNCF");
    // A search that may match only at position 0 is a test for the beginning; what follows the F
    // is left open.
    EXPECT_EQ(run.Line(last - 1).rfind("F ", 0), 0u);  // the verdict
    // Without a usable table the first line still names the program.
    CRun bare;
    // The table keeps its full size, so only its contents change for the call.
    bare.table.assign(qa::kTextTableValues, 0);
    ASSERT_EQ(bare.Analyse(ecg.Make()), 0);
    EXPECT_EQ(bare.Line(0).rfind("A ECG analysis", 0), 0u);
    EXPECT_EQ(bare.Line(1), "R SR");
}

TEST(AnalysisTextTable, DamagedTablesGiveEmptyTexts) {
    std::vector<int16_t> good = TextTable("Title", "Note");
    // Proves that the undamaged table yields its text, so the empty texts below come from the one
    // changed value.
    EXPECT_EQ(qa::CTextTable(good.data(), qa::kTextTableValues).Text(1), "Note");
    struct Case {
        const char* name;
        int index;
        int16_t value;
    } cases[] = {{"bad magic", 0, 0x1234},
                 {"bad version", 1, 7},
                 {"negative count", 4, -1},
                 {"count beyond the table", 4, 30000},
                 {"text start beyond the table", qa::kTextFirstEntry + 1, 32000},
                 {"text start inside the index", qa::kTextFirstEntry + 1, 3}};
    for (const Case& c : cases) {
        std::vector<int16_t> t = good;
        // Each case damages a single value in a fresh copy, so no check can hide behind another.
        t[c.index] = c.value;
        EXPECT_EQ(qa::CTextTable(t.data(), qa::kTextTableValues).Text(1), "") << c.name;
    }
    // A text without a terminator stops at the table's end and at 80 bytes.
    std::vector<int16_t> t = good;
    for (int k = qa::kTextTableValues - 10; k < qa::kTextTableValues; ++k) {
        // Ten values of two 'A' bytes fill the table to its very end with no zero among them,
        // hence the 20 letters expected below.
        t[k] = 0x4141;
    }
    t[qa::kTextFirstEntry + 1] = static_cast<int16_t>(qa::kTextTableValues - 10);
    EXPECT_EQ(qa::CTextTable(t.data(), qa::kTextTableValues).Text(1), std::string(20, 'A'));
    EXPECT_EQ(qa::CTextTable(nullptr, 0).Text(0), "");
}

TEST(AnalysisOutputs, PacedEcgWithItsSpikeListIsMeasured) {
    // A paced rhythm: a 5 mV spike 10 ms before every QRS onset.
    CSyntheticEcg ecg;
    ecg.bNoP = true;
    ecg.beat.qrsOff = 140;
    ecg.beat.tOn = 220;
    ecg.beat.tOff = 440;
    std::vector<double> onsets = ecg.Onsets();
    for (double t : onsets) {
        // The same list draws the spikes into the signal and fills the pace data below, so both
        // agree on the times.
        ecg.spikesMs.push_back(t - 10);
    }
    CRun run;
    run.pace[0] = 2;
    run.pace[1] = static_cast<int16_t>(ecg.spikesMs.size());
    for (size_t k = 0; k < ecg.spikesMs.size(); ++k) {
        // The cast drops fractions of a millisecond.
        run.pace[qa::kPaceTimes + k] = static_cast<int16_t>(ecg.spikesMs[k]);
        run.pace[qa::kPaceFlags + k] = 1;
    }
    ASSERT_EQ(run.Analyse(ecg.Make()), 0);
    // Spikes must not count as beats: taking each for a complex of its own would double this
    // number.
    EXPECT_EQ(run.Value(1, qa::meas::kS1QrsCount), static_cast<int>(onsets.size()));
    EXPECT_EQ(run.Value(1, qa::meas::kS1SpikeCount), static_cast<int>(onsets.size()));
    EXPECT_NEAR(run.Value(3, qa::meas::kS3QrsDuration), 140, 12);
    // No spike is left in the representative beats.
    int largest = 0;
    for (int k = 0; k < qa::kRepLength; ++k) {
        // Place 1 of the 12 is lead II. The absolute value catches a remainder of either sign.
        largest = std::max(largest, std::abs(run.Rep16(qa::kRepSamplesOffset + 2 * (k * 12 + 1))));
    }
    // A spike left whole would stand near 5000 microvolts, far above this limit.
    EXPECT_LT(largest, 1500);
}

}  // namespace
