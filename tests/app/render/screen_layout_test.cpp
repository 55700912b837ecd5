// The review screen's geometry: the span of a screen, the label rows, the calibration pulse,
// the re-centring of a short record and the paging steps.
#include "render/screen_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ScreenLayoutTest, ScreenSpanInWholeMillimetres) {
    struct Case {
        int width, speed;
        bool bTwoColumns;
        int32_t span;
    } cases[] = {
        {1020, 250, false, 10000},  // 250 mm at 25 mm/s
        {1020, 250, true, 5000},    // the millimetres halved
        {1023, 250, false, 10000},  // 250.75 mm: whole millimetres
        {1580, 25, false, 156000},  // 390 mm at 2.5 mm/s
        {1580, 1000, true, 1950},   // 195 mm at 100 mm/s
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenSpanMs(c.width, c.speed, c.bTwoColumns), c.span) << c.width;
    }
}

TEST(ScreenLayoutTest, LabelRowsAndTheCalibrationPulse) {
    const LabelRows twelve = LabelRowLayout(12, false, 900);
    EXPECT_EQ(twelve.spacing, (900 - 90) / 12);
    EXPECT_EQ(twelve.firstBaseline, 70 + twelve.spacing / 2);
    EXPECT_EQ(twelve.baselines[11], twelve.firstBaseline + 11 * twelve.spacing);
    // Two columns: six rows high, rows 6 to 11 start again at the top.
    const LabelRows two = LabelRowLayout(12, true, 900);
    EXPECT_EQ(two.spacing, (900 - 90) / 6);
    EXPECT_EQ(two.baselines[6], two.baselines[0]);
    EXPECT_EQ(two.baselines[11], two.baselines[5]);
    // No channels: spacing and first baseline 100.
    const LabelRows none = LabelRowLayout(0, false, 900);
    EXPECT_EQ(none.spacing, 100);
    EXPECT_EQ(none.firstBaseline, 100);

    struct Pulse {
        int amplitude, channels, y0, h;
    } pulses[] = {
        {10, 12, 900 / 2 + 20 + 40 - 12, 40},
        {10, 6, 900 / 2 + 20 + 40 - 12, 40},
        {20, 3, 900 / 2 + 40 + 40 - 100, 80},
        {5, 1, 900 / 2 + 10 + 40 - 100, 20},
    };
    for (const Pulse& p : pulses) {
        const std::vector<PulsePoint> pts = CalibrationPulse(p.amplitude, p.channels, 900);
        ASSERT_EQ(pts.size(), 6u);
        EXPECT_EQ(pts[0].y, p.y0) << p.channels;
        EXPECT_EQ(pts[0].y - pts[2].y, p.h) << p.channels;
        EXPECT_EQ(pts[2].x, 4);
        EXPECT_EQ(pts[3].x, 16);
        EXPECT_EQ(pts[5].x, 22);
    }
}

TEST(ScreenLayoutTest, PagingAndRecentring) {
    using namespace review_paging;
    // L 130 s, S 10 s.
    EXPECT_EQ(Next(0, 130000, 10000), 1000);
    EXPECT_EQ(Next(125000, 130000, 10000), 125000);
    EXPECT_EQ(NextPage(110000, 130000, 10000), 120000);
    EXPECT_EQ(NextPage(120000, 130000, 10000), 125000);
    EXPECT_EQ(NextPage(125000, 130000, 10000), 125000);
    EXPECT_EQ(End(0, 130000, 10000), 125000);
    EXPECT_EQ(PrevPage(5000, 10000), 0);
    EXPECT_EQ(Prev(500), 0);
    // Exactly one screen long: nothing moves.
    EXPECT_EQ(Next(0, 10000, 10000), 0);
    EXPECT_EQ(NextPage(0, 10000, 10000), 0);
    EXPECT_EQ(End(0, 10000, 10000), 0);
    // Shorter than the span of (width - 200) div 4 mm: a long record back by half that span, a
    // short one to the start; a longer record stays.
    const int32_t span = (((1600 - 200) / 4) * 10000) / 250;  // 14,000 ms
    EXPECT_EQ(Recentre(9000, 12000, 1600, 250, true), 9000 - span / 2);
    EXPECT_EQ(Recentre(4000, 12000, 1600, 250, true), 0);
    EXPECT_EQ(Recentre(4000, 12000, 1600, 250, false), 0);
    EXPECT_EQ(Recentre(4000, 20000, 1600, 250, false), 4000);
    EXPECT_EQ(Recentre(4000, 0, 1600, 250, false), 4000);
}

TEST(ScreenLayoutTest, MeasuringArrowHeadsAndTexts) {
    // Long arrows point at their ends; one shorter than 20 px has its heads reversed.
    const ArrowGeometry time = MeasuringArrow(100, 300, 300, 300, 250, 10);
    EXPECT_FALSE(time.bAmplitude);
    EXPECT_FALSE(time.bShort);
    EXPECT_EQ(time.text, "2000.0 ms");
    EXPECT_DOUBLE_EQ(time.textX, 200 + 20);
    EXPECT_DOUBLE_EQ(time.textY, 300 + 20);
    // The head at (x2, y2) goes back towards x1.
    EXPECT_LT(time.lines[3].x2, 300);
    const ArrowGeometry shortTime = MeasuringArrow(100, 300, 110, 300, 250, 10);
    EXPECT_TRUE(shortTime.bShort);
    EXPECT_GT(shortTime.lines[3].x2, 110);
    EXPECT_EQ(shortTime.text, "100.0 ms");
    // Right to left: the text on the left of the middle.
    const ArrowGeometry back = MeasuringArrow(300, 300, 100, 320, 500, 10);
    EXPECT_EQ(back.text, "1000.0 ms");
    EXPECT_DOUBLE_EQ(back.textX, 200 - 20);
    EXPECT_DOUBLE_EQ(back.textY, 310 - 20);
    const ArrowGeometry amplitude = MeasuringArrow(200, 400, 200, 300, 250, 20);
    EXPECT_TRUE(amplitude.bAmplitude);
    EXPECT_EQ(amplitude.text, "1.25 mV");
    EXPECT_DOUBLE_EQ(amplitude.textX, 212);
}

}  // namespace
