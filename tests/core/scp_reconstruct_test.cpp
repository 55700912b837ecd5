// Rebuilding residual rhythm data: the reference beat added over the subtraction zones, the
// smoothing outside them, the bimodal stretches, and the refusals.
#include "vexacore/scp_reconstruct.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Base layout for the tests: subtraction is on and there are no beats, so a test pushes its own
// zones or clears the flag.
vexacore::ScpLeadLayout Layout(int samples) {
    vexacore::ScpLeadLayout l;
    l.bReferenceBeatSubtraction = true;
    l.samples = samples;
    l.fiducial = 3;  // sample 3 of the reference beat
    return l;
}

// The multipliers' ratio, 20000 / 5000 = 4, turns a stored 1 into 4 and a stored 3 into 12 units
// of 5 uV. Scaling comes before smoothing: smoothing the raw 1, 1, 3 first would round to 2 and
// end at 8, not 7.
TEST(ScpReconstruct, ReferenceBeatIsAddedOverTheZoneAndTheRestIsSmoothed) {
    vexacore::ScpLeadLayout layout = Layout(20);
    layout.beats.push_back({0, 6, 8, 10});  // zone 6-10, fiducial at 8
    // Its fiducial 15 lies outside its zone 1-1 and the layout is still accepted, and sample 15 is
    // smoothed like its neighbours, so this beat neither adds nor protects anything there.
    layout.beats.push_back({1, 1, 15, 1});  // another type: nothing subtracted
    vexacore::ScpReferenceBeats ref{5000, 2000, {{100, 200, 300, 400, 500, 600, 700}}};
    // Residual in 20 uV units: 1 everywhere, 3 at samples 12 and 16.
    std::vector<int16_t> residual(20, 1);
    residual[11] = 3;
    residual[15] = 3;
    vexacore::ScpRhythm rhythm{20000, 2000, false, {residual}};
    vexacore::ScpReconstruction out;
    std::string why;
    ASSERT_EQ(vexacore::ReconstructScpRhythm(layout, ref, rhythm, &out, &why), 1) << why;
    EXPECT_EQ(out.multiplier, 5000);
    EXPECT_EQ(out.interval, 2000);
    const std::vector<int16_t>& s = out.leads[0];
    // Sample n (from 1) of the zone takes reference sample n - 8 + 3.
    for (int n = 6; n <= 10; ++n) {
        // Sample 6 takes reference sample 1 and becomes 4 + 100 = 104; sample 10 takes reference
        // sample 5 and becomes 504. Reference samples 6 and 7 fall beyond the zone.
        EXPECT_EQ(s[static_cast<std::size_t>(n - 1)], 4 + (n - 5) * 100) << n;
    }
    // The two samples after the zone are kept; beyond them (4 + 4 + 12) / 3 = 6.67 -> 7.
    EXPECT_EQ(s[10], 4) << "sample 11 is kept (smoothed it would be 7)";
    EXPECT_EQ(s[11], 12) << "sample 12 is kept";
    EXPECT_EQ(s[12], 7) << "sample 13 is smoothed";
    // Samples 15 to 17 all come to 20 / 3 because each mean reads unsmoothed neighbours. Smoothing
    // in place would carry the new 7 into sample 16 and give (7 + 12 + 4) / 3 = 7.67, so 8.
    EXPECT_EQ(s[14], 7);
    EXPECT_EQ(s[15], 7);
    EXPECT_EQ(s[16], 7);
    EXPECT_EQ(s[0], 4);
    EXPECT_EQ(s[19], 4);
}

// Samples 2 and 3 both average to -1 / 3 and become -1, where rounding to nearest would give 0.
// Sample 1 has no left neighbour and keeps its 0.
TEST(ScpReconstruct, NegativeMeansRoundAwayFromZero) {
    vexacore::ScpLeadLayout layout = Layout(5);
    vexacore::ScpReferenceBeats ref{5000, 2000, {{0}}};
    vexacore::ScpRhythm rhythm{5000, 2000, false, {{0, -1, 0, 0, 0}}};
    vexacore::ScpReconstruction out;
    ASSERT_EQ(vexacore::ReconstructScpRhythm(layout, ref, rhythm, &out, nullptr), 1);
    EXPECT_EQ(out.leads[0], (std::vector<int16_t>{0, -1, -1, 0, 0}));
}

TEST(ScpReconstruct, BimodalStretchesAndProtectedZones) {
    vexacore::ScpLeadLayout layout = Layout(12);
    layout.bReferenceBeatSubtraction = false;
    layout.protectedZones.push_back({6, 7});
    // Samples 1-4 one value, 5 one value (cut by the zone), 6 and 7 one each, 8-11 one, 12 one.
    vexacore::ScpReferenceBeats ref{5000, 2000, {}};
    // Outside the protected zone one stored value spans 8000 / 2000 = 4 samples, so six values
    // fill the lead: 4 + 1 + 1 + 1 + 4 + 1 = 12.
    vexacore::ScpRhythm rhythm{5000, 8000, true, {{10, 20, 30, 40, 50, 60}}};
    vexacore::ScpReconstruction out;
    std::string why;
    ASSERT_EQ(vexacore::ReconstructScpRhythm(layout, ref, rhythm, &out, &why), 1) << why;
    EXPECT_EQ(out.interval, 2000);
    const std::vector<int16_t>& s = out.leads[0];
    EXPECT_EQ(s[0], 10);
    EXPECT_EQ(s[1], 10);
    EXPECT_EQ(s[3], 14) << "(10 + 10 + 20) / 3 rounded away from zero";
    EXPECT_EQ(s[5], 30) << "protected: kept";
    EXPECT_EQ(s[6], 40);
    EXPECT_EQ(s[8], 50);
    EXPECT_EQ(s[11], 60);
    // Too few stored values for the layout: refused.
    vexacore::ScpRhythm shortRhythm{5000, 8000, true, {{10, 20, 30, 40, 50}}};
    EXPECT_EQ(vexacore::ReconstructScpRhythm(layout, ref, shortRhythm, &out, &why), 0);
    EXPECT_NE(why.find("5 values"), std::string::npos) << why;
}

TEST(ScpReconstruct, FilesThatDoNotFitTogetherAreRefused) {
    struct Case {
        const char* name;
        vexacore::ScpReferenceBeats ref;
        vexacore::ScpRhythm rhythm;
        std::vector<vexacore::ScpBeat> beats;
        // Part of the expected message, so a case passes when the intended check refused it, not
        // just any check.
        const char* reason;
    };
    // Each row is built around one broken rule. The rhythms hold a single value for 30 samples, so
    // the expected reasons also show that these checks report before a shortage of values does.
    const Case cases[] = {
        {"interval not a multiple",
         {5000, 3000, {{0}}},
         {20000, 8000, true, {{0}}},
         {},
         "not a multiple of section 5's 3000"},
        {"multiplier not a multiple",
         {3000, 2000, {{0}}},
         {20000, 2000, false, {{0}}},
         {},
         "20000 nV is not a multiple"},
        {"intervals differ without bimodal",
         {5000, 2000, {{0}}},
         {20000, 4000, false, {{0}}},
         {},
         "without bimodal"},
        {"zero multiplier", {0, 2000, {{0}}}, {20000, 2000, false, {{0}}}, {}, "section 5"},
        {"fiducial outside its zone",
         {5000, 2000, {{0}}},
         {20000, 2000, false, {{0}}},
         {{0, 5, 20, 10}},
         "fiducial 20"},
    };
    for (const auto& c : cases) {
        vexacore::ScpLeadLayout layout = Layout(30);
        layout.beats = c.beats;
        vexacore::ScpReconstruction out;
        std::string why;
        EXPECT_EQ(vexacore::ReconstructScpRhythm(layout, c.ref, c.rhythm, &out, &why), 0) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

// Order 1 is a running sum: 5, 5 + 1 = 6, 6 + 1 = 7, 7 - 3 = 4. Order 2 keeps two samples and then
// adds twice the previous one minus the one before it: 2 * 6 - 5 = 7, 2 * 7 - 6 = 8. Order 0
// leaves the data alone.
TEST(ScpReconstruct, DifferencesUndone) {
    std::vector<int16_t> first{5, 1, 1, -3};
    vexacore::UndoDifferences(first.data(), 4, 1);
    EXPECT_EQ(first, (std::vector<int16_t>{5, 6, 7, 4}));
    std::vector<int16_t> second{5, 6, 0, 0};
    vexacore::UndoDifferences(second.data(), 4, 2);
    EXPECT_EQ(second, (std::vector<int16_t>{5, 6, 7, 8}));
    std::vector<int16_t> plain{5, 6};
    vexacore::UndoDifferences(plain.data(), 2, 0);
    EXPECT_EQ(plain, (std::vector<int16_t>{5, 6}));
}

}  // namespace
