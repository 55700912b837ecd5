// The lead set: names, the derived leads and their arithmetic corner cases.
#include "vexacore/leads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct DeriveCase {
    int16_t leadI, leadII;
    int16_t III, aVR, aVL, aVF;
};

// The rows follow III = II - I, aVR = -((I + II) / 2), aVL = I - II / 2 and aVF = II - I / 2 in
// integer division. Odd negative inputs tell truncation from rounding down: for -3 and 0, rounding
// down would make aVR 2 instead of 1.
TEST(Leads, DerivedValuesTruncateTowardZeroAndKeepSixteenBits) {
    const DeriveCase cases[] = {
        // I     II     III    aVR    aVL    aVF
        {100, 300, 200, -200, -50, 250},
        {-3, 0, 3, 1, -3, 1},  // -(-3 / 2) = 1, 0 - (-3 / 2) = 1
        {3, 0, -3, -1, 3, -1},
        {0, -3, -3, 1, 1, -3},  // aVL = 0 - (-3 / 2) = 1
        {1, 1, 0, -1, 1, 1},
        {-1, -1, 0, 1, -1, -1},
        // 32-bit arithmetic, the low 16 bits kept: -65535 -> 1, 49151 -> -16385, -49151 -> 16385.
        {32767, -32768, 1, 0, -16385, 16385},
    };
    for (const auto& c : cases) {
        const vexacore::DerivedLeads d = vexacore::DeriveLeads(c.leadI, c.leadII);
        EXPECT_EQ(d.III, c.III) << c.leadI << "," << c.leadII;
        EXPECT_EQ(d.aVR, c.aVR) << c.leadI << "," << c.leadII;
        EXPECT_EQ(d.aVL, c.aVL) << c.leadI << "," << c.leadII;
        EXPECT_EQ(d.aVF, c.aVF) << c.leadI << "," << c.leadII;
    }
}

// Checks neither the capacity nor a null lead, so n must stay within the sample count the storage
// was built with.
void Fill(vexacore::sig_lead_group* g, int channel, int16_t value, int n) {
    for (int i = 0; i < n; ++i) {
        g->leads[channel]->samples[i] = value;
    }
}

TEST(Leads, EightLeadGroupGetsChannelsEightToElevenFilledAndNamed) {
    vexacore::CLeadStorage storage(20, 8);
    vexacore::sig_lead_group* g = storage.Group();
    Fill(g, vexacore::kChannelI, 100, 20);
    Fill(g, vexacore::kChannelII, 300, 20);
    vexacore::CountRestLeads(g, 20, 0);
    const int16_t expected[4] = {200, -200, -50, 250};
    const char* names[4] = {"III", "aVR", "aVL", "aVF"};
    for (int k = 0; k < 4; ++k) {
        // SetLeadNames is not called here, so the names must come from CountRestLeads itself.
        EXPECT_STREQ(g->leads[vexacore::kChannelIII + k]->name, names[k]);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(g->leads[vexacore::kChannelIII + k]->samples[i], expected[k])
                << names[k] << " " << i;
        }
    }
    EXPECT_EQ(g->leadCount, 8) << "the lead count is the caller's";
}

TEST(Leads, TwelveLeadGroupIsLeftUnchanged) {
    vexacore::CLeadStorage storage(10, 12);
    vexacore::sig_lead_group* g = storage.Group();
    Fill(g, vexacore::kChannelI, 100, 10);
    Fill(g, vexacore::kChannelII, 300, 10);
    // 7 differs from the derived 200, so an overwritten channel would show.
    Fill(g, vexacore::kChannelIII, 7, 10);
    vexacore::CountRestLeads(g, 10, 0);
    EXPECT_EQ(g->leads[vexacore::kChannelIII]->samples[0], 7);
    EXPECT_STREQ(g->leads[vexacore::kChannelIII]->name, "");
}

TEST(Leads, ChannelsTheLeadCountCoversAreKept) {
    struct Case {
        int leadCount;
        // The lead count held between 8 and 12: with 9, channel 8 keeps its 7 and channels 9 to 11
        // are derived; 35 leaves all four alone.
        int firstComputed;  // channel; 12 = none
    };
    for (const Case c : {Case{0, 8}, Case{3, 8}, Case{8, 8}, Case{9, 9}, Case{11, 11}, Case{12, 12},
                         Case{35, 12}}) {
        vexacore::CLeadStorage storage(4, 8);
        vexacore::sig_lead_group* g = storage.Group();
        // Set after construction, so the buffers are the same in each case and only the count
        // varies.
        g->leadCount = static_cast<uint8_t>(c.leadCount);
        Fill(g, vexacore::kChannelI, 100, 4);
        Fill(g, vexacore::kChannelII, 300, 4);
        for (int ch = vexacore::kChannelIII; ch <= vexacore::kChannelaVF; ++ch) {
            Fill(g, ch, 7, 4);
        }
        vexacore::CountRestLeads(g, 4, 0);
        const int16_t derived[4] = {200, -200, -50, 250};
        for (int ch = vexacore::kChannelIII; ch <= vexacore::kChannelaVF; ++ch) {
            EXPECT_EQ(g->leads[ch]->samples[3], ch >= c.firstComputed ? derived[ch - 8] : 7)
                << "lead count " << c.leadCount << ", channel " << ch;
        }
    }
}

TEST(Leads, ReferenceModeComputesNothingAboveTenThousandSamples) {
    struct Case {
        int samples;
        bool computed;
    };
    for (const Case c : {Case{12000, false}, Case{10001, false}, Case{10000, true}}) {
        // The buffers hold 12000 samples in every case, so the 10000 limit, which is inclusive,
        // decides the result and not the capacity.
        vexacore::CLeadStorage storage(12000, 8);
        vexacore::sig_lead_group* g = storage.Group();
        Fill(g, vexacore::kChannelI, 100, 12000);
        Fill(g, vexacore::kChannelII, 300, 12000);
        // Reference mode has to run first: the normal call below fills the same buffer and would
        // hide a skipped derivation.
        vexacore::CountRestLeads(g, c.samples, 1);
        EXPECT_EQ(g->leads[vexacore::kChannelIII]->samples[0], c.computed ? 200 : 0) << c.samples;
        // Normal mode has no such limit.
        vexacore::CountRestLeads(g, c.samples, 0);
        EXPECT_EQ(g->leads[vexacore::kChannelIII]->samples[0], 200) << c.samples;
    }
}

TEST(Leads, DerivationStopsAtTheFirstMissingLeadAndNeverPassesABuffer) {
    vexacore::CLeadStorage storage(10, 8);
    // The copy shares the lead pointers with the storage, so clearing aVL in it leaves the
    // storage's own aVL buffer reachable for the checks below.
    vexacore::sig_lead_group g = *storage.Group();
    Fill(&g, vexacore::kChannelI, 100, 10);
    Fill(&g, vexacore::kChannelII, 300, 10);
    g.leads[vexacore::kChannelaVL] = nullptr;
    vexacore::CountRestLeads(&g, 1000000, 0);  // far more samples than any buffer holds
    EXPECT_EQ(g.leads[vexacore::kChannelaVR]->samples[9], -200);
    EXPECT_EQ(storage.Group()->leads[vexacore::kChannelaVL]->samples[0], 0);
    EXPECT_EQ(storage.Group()->leads[vexacore::kChannelaVF]->samples[0], 0) << "stops at aVL";
}

TEST(Leads, NamesFollowTheChannelOrder) {
    vexacore::CLeadStorage storage(1);
    vexacore::SetLeadNames(storage.Group());
    const char* names[12] = {"I",  "II", "V1",  "V2",  "V3",  "V4",
                             "V5", "V6", "III", "aVR", "aVL", "aVF"};
    for (int ch = 0; ch < 12; ++ch) {
        EXPECT_STREQ(storage.Group()->leads[ch]->name, names[ch]);
        // Channels 0 to 7 carry codes 1 to 8, channels 8 to 11 carry 61 to 64.
        EXPECT_EQ(vexacore::kChannelLeadCode[ch], ch < 8 ? ch + 1 : 61 + (ch - 8));
    }
    const char* display[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                               "V1", "V2", "V3",  "V4",  "V5",  "V6"};
    for (int pos = 0; pos < 12; ++pos) {
        // Display order puts the limb leads first: position 2 is channel 8 (III), position 6 is
        // channel 2 (V1).
        EXPECT_STREQ(storage.Group()->leads[vexacore::kDisplayToChannel[pos]]->name, display[pos]);
    }
}

TEST(Leads, SingleLeadCapacity) {
    vexacore::sig_single_lead none(0);
    EXPECT_EQ(none.samples, nullptr);
    EXPECT_EQ(none.capacity, 0);
    // A negative capacity allocates nothing, just like zero.
    vexacore::sig_single_lead negative(-5);
    EXPECT_EQ(negative.samples, nullptr);
    vexacore::sig_single_lead some(3);
    ASSERT_NE(some.samples, nullptr);
    EXPECT_EQ(some.samples[2], 0);
    some.SetName("a name far longer than the thirty-four characters a lead name holds");
    // The cut name must still end in a terminator, or strlen would run past the array.
    EXPECT_EQ(std::strlen(some.name), 34u);
}

}  // namespace
