// The signal view's adapters: display order over a channel-order group, selections, and the
// round buffer read across its wrap.
#include "services/signal/signal_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "vexacore/leads.h"
#include "vexacore/records.h"

namespace {

// Twelve leads whose every sample is its channel number times 100 plus its index.
struct CChannelLeads {
    // With 50 samples a lead, a value tells its origin: 805 is channel 8, sample 5. The largest,
    // 11 * 100 + 49 = 1149, fits a 16-bit sample.
    vexacore::CLeadStorage storage{50};
    CChannelLeads() {
        for (int ch = 0; ch < 12; ++ch) {
            for (int i = 0; i < 50; ++i) {
                storage.Group()->leads[ch]->samples[i] = static_cast<int16_t>(ch * 100 + i);
            }
        }
        vexacore::SetLeadNames(storage.Group());
    }
};

// A group that would start past the twelfth lead gives an empty list (count 3, group 4 would start
// at 12), and so does the count 2, which has no layout here.
TEST(SignalViewTest, DisplaySelectionsFollowTheChannelTables) {
    struct Case {
        int count, group;
        std::vector<int> positions;
    } cases[] = {
        {1, 0, {0}},
        {1, 11, {11}},
        {1, 12, {}},
        {3, 1, {3, 4, 5}},
        {3, 3, {9, 10, 11}},
        {3, 4, {}},
        {6, 1, {6, 7, 8, 9, 10, 11}},
        {6, 2, {}},
        {12, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {2, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplaySelection(c.count, c.group), c.positions) << c.count << "/" << c.group;
    }
}

TEST(SignalViewTest, LeadGroupIsSeenInDisplayOrder) {
    CChannelLeads leads;
    // The view is given 40 of the 50 stored samples, so its end can be told from the end of the
    // storage.
    CLeadGroupView view(leads.storage.Group(), 40, 500, 500);
    ASSERT_EQ(view.LeadCount(), 12);
    // Display position 2 is III (channel 8), position 6 is V1 (channel 2).
    EXPECT_STREQ(view.LeadName(2), "III");
    EXPECT_STREQ(view.LeadName(6), "V1");
    EXPECT_EQ(view.ContiguousSamples(2, 5, 10)[0], 805);
    int16_t out[60] = {};
    // 60 samples are asked for from index 30, but 40 - 30 = 10 are left. The first is channel 2,
    // sample 30: 230.
    EXPECT_EQ(view.ReadSamples(6, 30, 60, out), 10);  // the view's 40 samples end the copy
    EXPECT_EQ(out[0], 230);
    EXPECT_EQ(view.ReadSamples(6, 40, 1, out), 0);

    // From here a lead index counts within the selection: index 2 is display position 8, V3, whose
    // channel 4 starts at 400.
    view.Select(DisplaySelection(3, 2));  // V1 V2 V3
    ASSERT_EQ(view.LeadCount(), 3);
    EXPECT_STREQ(view.LeadName(0), "V1");
    EXPECT_EQ(view.ContiguousSamples(2, 0, 1)[0], 400);
    EXPECT_FALSE(view.HasLead(3));

    // The pointer is cleared after the view was built and the view must notice it. V2 is index 1
    // of the selection.
    leads.storage.Group()->leads[vexacore::kChannelV2] = nullptr;  // a record without V2
    EXPECT_TRUE(view.HasLead(0));
    EXPECT_FALSE(view.HasLead(1));
}

TEST(SignalViewTest, RoundBufferIsReadAcrossItsEnd) {
    constexpr int kSlots = 10;
    // A slot holds one word per channel side by side, so neighbouring samples of one lead lie
    // kSlotWords apart.
    std::vector<int16_t> words(kSlots * CRoundBufferView::kSlotWords);
    for (int slot = 0; slot < kSlots; ++slot) {
        for (int w = 0; w < CRoundBufferView::kSlotWords; ++w) {
            words[slot * CRoundBufferView::kSlotWords + w] = static_cast<int16_t>(slot * 100 + w);
        }
    }
    CRoundBufferView view(words.data(), kSlots, 500, 500);
    // The range ends before slot 3 and reaches six slots back: 3 - 6 + 10 = 7 is the first.
    view.SetRange(3, 6);  // slots 7, 8, 9, 0, 1, 2
    ASSERT_EQ(view.SampleCount(), 6);
    int16_t out[8] = {};
    ASSERT_EQ(view.ReadSamples(2, 0, 8, out), 6);  // III is channel 8
    const int16_t expected[6] = {708, 808, 908, 8, 108, 208};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
    // Sample 4 of the range is slot (7 + 4) % 10 = 1, which leaves slots 1 and 2 to read.
    ASSERT_EQ(view.ReadSamples(0, 4, 8, out), 2);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(view.ContiguousSamples(0, 0, 1), nullptr);
}

TEST(SignalViewTest, RepresentativeBeatsTakeTheirOwnScale) {
    CChannelLeads leads;
    vexacore::ecg_scp_data scp;
    // The beat is shorter than the 50 stored samples, so a count of 30 can come from these fields
    // alone.
    scp.refBeatLength = 30;
    scp.refBeatRate = 500;
    scp.refBeatMultiplier = 1000;
    CRepresentativeBeatsView view(leads.storage.Group(), &scp);
    EXPECT_EQ(view.SampleCount(), 30);
    EXPECT_EQ(view.NanovoltsPerUnit(), 1000);
    EXPECT_EQ(view.LeadCount(), 12);
}

}  // namespace
