// The viewer's handling of an open examination's records: the lead choice for display and
// printing, and the clearing of the record.
#include "records/exam_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The count is the number of leads shown together and the group is a zero-based page of that size.
// Ten samples per lead are enough, as only names and pointers are checked.
TEST(ExamRecords, LeadSelections) {
    vexacore::CLeadStorage leads(10, 12);
    vexacore::SetLeadNames(leads.Group());
    struct Case {
        int count, group;
        std::vector<const char*> names;
    };
    // A selection starts at lead group * count: {3, 3} starts at index 9 and gives V4 to V6, while
    // {3, 4} starts at 12, past the end, and gives nothing. With 12 the group has no effect, and a
    // count of 4 selects nothing.
    const Case cases[] = {
        {1, 0, {"I"}},
        {1, 3, {"aVR"}},
        {1, 11, {"V6"}},
        {1, 12, {}},
        {3, 0, {"I", "II", "III"}},
        {3, 1, {"aVR", "aVL", "aVF"}},
        {3, 3, {"V4", "V5", "V6"}},
        {3, 4, {}},
        {6, 1, {"V1", "V2", "V3", "V4", "V5", "V6"}},
        {6, 2, {}},
        {12, 7, {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"}},
        {4, 0, {}},
    };
    for (const auto& c : cases) {
        vexacore::sig_lead_group sel;
        // The count goes in through the selection itself, so it must be set before the call.
        sel.leadCount = static_cast<uint8_t>(c.count);
        sel.leads[20] = leads.Group()->leads[0];  // cleared by the selection
        SetEcgCanalData(leads.Group(), c.group, &sel);
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            ASSERT_NE(sel.leads[i], nullptr) << c.count << "/" << c.group;
            EXPECT_STREQ(sel.leads[i]->name, c.names[i]) << c.count << "/" << c.group;
        }
        // The slot after the last chosen lead must be null, which lets a reader of the selection
        // find its end.
        EXPECT_EQ(sel.leads[c.names.size()], nullptr) << c.count << "/" << c.group;
        EXPECT_EQ(sel.leads[20], nullptr);
    }
    // Flags go by lead index, and the chosen leads are packed to the front: 1, 5 and 10 land in
    // slots 0, 1 and 2.
    const uint8_t flags[12] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    vexacore::sig_lead_group sel;
    SetEcgCanals_Manual(leads.Group(), flags, &sel);
    EXPECT_STREQ(sel.leads[0]->name, "II");
    EXPECT_STREQ(sel.leads[1]->name, "aVF");
    EXPECT_STREQ(sel.leads[2]->name, "V5");
    EXPECT_EQ(sel.leads[3], nullptr);
    // An examination without leads selects nothing.
    vexacore::sig_lead_group empty;
    sel.leadCount = 12;
    // The selection still holds the three manual choices, so a null first slot shows that they
    // were cleared.
    SetEcgCanalData(&empty, 0, &sel);
    EXPECT_EQ(sel.leads[0], nullptr);
}

TEST(ExamRecords, ClearingTheInterpretationAndTheRecord) {
    vexacore::ecg_scp_data scp;
    std::strcpy(scp.lastName, "Nowak");
    scp.sex = 2;
    scp.SetBirthDate(1950, 2, 3);
    vexacore::section7& g = scp.globalMeasurements;
    g.qrs.push_back(vexacore::qrsMeasurement{});
    g.qrsCount = 1;
    g.spikes.push_back(vexacore::spikeMeasurement{});
    g.spikeCount = 1;
    g.averageRR = 800;
    g.QTc = 420;
    scp.statements.statements.push_back({1, "Sinus"});
    scp.statements.count = 1;
    scp.leadMeasurements.fields.push_back(vexacore::measurement_field(1));
    scp.leadMeasurements.count = 1;
    vexacore::CLeadStorage beats(10, 12);

    // With 0 as the second argument the spikes and their count survive, while the QRS blocks,
    // statements and lead measurements go.
    EXPECT_EQ(ClearScpAnaData(&scp, 0, beats.Group()), 1);
    EXPECT_TRUE(g.qrs.empty());
    EXPECT_EQ(g.qrsCount, 0);
    EXPECT_EQ(g.spikes.size(), 1u) << "spikes kept";
    EXPECT_EQ(g.spikeCount, 1);
    // Cleared values are not uniform: QTc goes from 420 to 29999, but averageRR goes from 800 to
    // 0.
    EXPECT_EQ(g.QTc, 29999);
    EXPECT_EQ(g.ventricularRate, 29999);
    EXPECT_EQ(g.averageRR, 0);
    EXPECT_EQ(scp.statements.count, 0);
    EXPECT_TRUE(scp.statements.statements.empty());
    EXPECT_EQ(scp.leadMeasurements.count, 0);
    EXPECT_EQ(beats.Group()->leadCount, 0);
    EXPECT_STREQ(scp.lastName, "Nowak") << "the patient stays";

    // The spikes left by the first call are still present here, so this shows that the full
    // clearing removes them, along with the patient's data. It accepts a null beat group.
    ClearScpData(&scp, nullptr);
    EXPECT_TRUE(g.spikes.empty());
    EXPECT_EQ(g.spikeCount, 0);
    EXPECT_STREQ(scp.lastName, "");
    EXPECT_EQ(scp.sex, 0);
    EXPECT_EQ(scp.BirthYear(), 0);
    // A null record is accepted and gives the same result, 1, as a real one.
    EXPECT_EQ(ClearScpAnaData(nullptr, 1, nullptr), 1);
}

}  // namespace
