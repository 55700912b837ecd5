// The software filter bank over real frames: start-up phases, selection, wrap, and the
// frequency response measured by feeding sines through the bank.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vexacore/filters.h"

namespace {

using Frame = std::array<int16_t, 12>;

vexacore::online_sig_filters Settings(uint16_t isoline, uint16_t lowPass, uint16_t mains) {
    vexacore::online_sig_filters f;
    f.highPass = isoline;
    f.lowPass = lowPass;
    f.mains = mains;
    return f;
}

// A test signal with content across the band, different in every channel.
Frame TestFrame(int t) {
    Frame frame{};
    for (int c = 0; c < 12; ++c) {
        const double x = 3000 * std::sin(2 * M_PI * 1.3 * t / 500.0 + c) +
                         1500 * std::sin(2 * M_PI * 50.0 * t / 500.0) +
                         800 * std::sin(2 * M_PI * 90.0 * t / 500.0 + 0.5 * c) + 200 * c;
        frame[c] = static_cast<int16_t>(x);
    }
    return frame;
}

std::vector<Frame> RunBank(vexacore::CEegFilters& bank, int frames, int startT = 0) {
    std::vector<Frame> out;
    for (int t = startT; t < startT + frames; ++t) {
        const Frame in = TestFrame(t);
        const int16_t* y = bank.FilterSignal(in.data());
        Frame f{};
        std::copy(y, y + 12, f.begin());
        out.push_back(f);
    }
    return out;
}

// The isoline sections are elliptic: their gain at 0 Hz is the stopband level, about 0.1, so
// a constant falls to about a tenth of its value rather than to 0.
TEST(FilterBank, ConstantInputPassesTenFramesThenTheIsolineRemovesIt) {
    const vexacore::online_sig_filters s = Settings(25, 35, 50);
    vexacore::CEegFilters bank(&s);
    Frame in;
    in.fill(1000);
    std::vector<int16_t> channel0;
    for (int t = 0; t < 5000; ++t) {
        const int16_t* y = bank.FilterSignal(in.data());
        for (int c = 1; c < 12; ++c) {
            ASSERT_EQ(y[c], y[0]) << "frame " << t + 1;
        }
        channel0.push_back(y[0]);
    }
    for (int t = 0; t < 10; ++t) {
        EXPECT_EQ(channel0[t], 1000) << "frame " << t + 1;
    }
    EXPECT_LT(channel0[10], 1000);
    EXPECT_GT(channel0[10], 990);
    EXPECT_LT(channel0[500], channel0[50]);  // after 1 s below the value at 0.1 s
    EXPECT_NEAR(channel0[4999], 100, 15);    // after 10 s, down to the stopband level
    EXPECT_EQ(bank.FullyFilteredFrames(), 5000 - 28);
}

// Each stage joins only after 10, 9 and 9 frames: a bank with more stages on agrees with one
// with fewer until the next stage comes in, and differs from then on.
TEST(FilterBank, StagesComeInAfterTenNineAndNineFrames) {
    const vexacore::online_sig_filters isolineOnly = Settings(25, 0, 0);
    const vexacore::online_sig_filters twoStages = Settings(25, 35, 0);
    const vexacore::online_sig_filters allStages = Settings(25, 35, 50);
    const vexacore::online_sig_filters none = Settings(0, 0, 0);
    vexacore::CEegFilters b0(&none), b1(&isolineOnly), b2(&twoStages), b3(&allStages);
    const auto r0 = RunBank(b0, 40), r1 = RunBank(b1, 40), r2 = RunBank(b2, 40),
               r3 = RunBank(b3, 40);
    for (int t = 0; t < 40; ++t) {
        const int frame = t + 1;
        EXPECT_EQ(r0[t] == r1[t], frame <= 10) << "isoline, frame " << frame;
        EXPECT_EQ(r1[t] == r2[t], frame <= 19) << "low-pass, frame " << frame;
        EXPECT_EQ(r2[t] == r3[t], frame <= 28) << "mains, frame " << frame;
        EXPECT_EQ(r0[t], TestFrame(t)) << "all off passes through, frame " << frame;
    }
    EXPECT_EQ(b3.FullyFilteredFrames(), 12);
}

TEST(FilterBank, SettingAgainRestartsTheStartUp) {
    const vexacore::online_sig_filters s = Settings(25, 35, 50);
    vexacore::CEegFilters bank(&s);
    RunBank(bank, 100);
    bank.SetCurrentFilters(&s);
    const auto out = RunBank(bank, 11, 100);
    for (int t = 0; t < 10; ++t) {
        EXPECT_EQ(out[t], TestFrame(100 + t)) << t;
    }
    EXPECT_NE(out[10], TestFrame(110));
}

struct SelectionCase {
    vexacore::online_sig_filters settings;
    int highPass, lowPass, mains;
};

TEST(FilterBank, SettingsSelectTheirFiltersAndUnknownValuesSelectOff) {
    const SelectionCase cases[] = {
        {Settings(3, 10, 50), 1, 10, 20},   {Settings(5, 25, 60), 2, 11, 21},
        {Settings(12, 35, 0), 3, 12, 19},   {Settings(25, 40, 50), 4, 13, 20},
        {Settings(50, 60, 50), 5, 14, 20},  {Settings(200, 70, 50), 6, 15, 20},
        {Settings(500, 75, 50), 7, 16, 20}, {Settings(800, 130, 50), 8, 17, 20},
        {Settings(25, 150, 50), 4, 18, 20}, {Settings(7, 36, 55), 0, 9, 19},
        {Settings(0, 0, 0), 0, 9, 19},      {Settings(65535, 1, 1), 0, 9, 19},
    };
    for (const auto& c : cases) {
        vexacore::CEegFilters bank(&c.settings);
        EXPECT_EQ(bank.SelectedHighPass(), c.highPass) << c.settings.highPass;
        EXPECT_EQ(bank.SelectedLowPass(), c.lowPass) << c.settings.lowPass;
        EXPECT_EQ(bank.SelectedMains(), c.mains) << c.settings.mains;
    }
    // Isoline 7 is not in the table: the isoline stage is off and the signal passes unchanged.
    const vexacore::online_sig_filters seven = Settings(7, 0, 0);
    vexacore::CEegFilters bank(&seven);
    const auto out = RunBank(bank, 200);
    for (int t = 0; t < 200; ++t) {
        ASSERT_EQ(out[t], TestFrame(t)) << t;
    }
}

TEST(FilterBank, NullSettingsTurnEveryStageOff) {
    vexacore::CEegFilters fromNull(nullptr);
    EXPECT_EQ(fromNull.SelectedHighPass(), 0);
    EXPECT_EQ(fromNull.SelectedLowPass(), 9);
    EXPECT_EQ(fromNull.SelectedMains(), 19);
    const vexacore::online_sig_filters s = Settings(25, 35, 50);
    vexacore::CEegFilters bank(&s);
    RunBank(bank, 50);
    bank.SetCurrentFilters(nullptr);
    const auto out = RunBank(bank, 300, 50);
    for (int t = 0; t < 300; ++t) {
        ASSERT_EQ(out[t], TestFrame(50 + t)) << t;
    }
    EXPECT_EQ(bank.FullyFilteredFrames(), 300 - 28 + 22);  // 22 full frames before, then off
}

// The low-pass 35 Hz section overshoots a full-range step by a third: the outputs beyond
// 32767 keep their low 16 bits. The reference runs the difference equation on its own.
TEST(FilterBank, OutputBeyondSixteenBitsWraps) {
    const vexacore::online_sig_filters s = Settings(0, 35, 0);
    vexacore::CEegFilters bank(&s);
    Frame low;
    low.fill(-32768);
    Frame high;
    high.fill(32767);
    for (int t = 0; t < 19; ++t) {
        bank.FilterSignal(low.data());
    }
    const vexacore::eeg_filter& f = vexacore::CEegFilters::Filter(12);
    ASSERT_EQ(f.n, 7);
    double x[10], y[10];
    for (int k = 0; k < 10; ++k) {
        x[k] = y[k] = -32768;  // x[k], y[k]: k frames back
    }
    int wrapped = 0;
    for (int t = 0; t < 60; ++t) {
        for (int k = 9; k > 0; --k) {
            x[k] = x[k - 1];
        }
        x[0] = 32767;
        double out = f.b[0] * x[0];
        for (int k = 1; k < f.n; ++k) {
            out += f.b[k] * x[k] - f.a[k] * y[k - 1];
        }
        for (int k = 9; k > 0; --k) {
            y[k] = y[k - 1];
        }
        y[0] = out;
        const auto expected = static_cast<int16_t>(
            static_cast<uint16_t>(static_cast<int32_t>(std::trunc(out)) & 0xFFFF));
        const int16_t* result = bank.FilterSignal(high.data());
        for (int c = 0; c < 12; ++c) {
            ASSERT_EQ(result[c], expected) << "frame " << t + 20;
        }
        if (out > 32767) {
            EXPECT_LT(result[0], 0);
            ++wrapped;
        }
    }
    EXPECT_GT(wrapped, 0);
}

// Frequency response: a sine of amplitude 10,000 per channel, 20 s to settle, then its
// amplitude over 20 s (whole periods) by correlation with sine and cosine.
struct ResponseCase {
    const char* filter;
    vexacore::online_sig_filters settings;
    double frequency;
    double gain;
    double tolerance;
    int settleSeconds = 20;
};

double MeasuredGain(const vexacore::online_sig_filters& settings, double frequency,
                    int settleSeconds) {
    vexacore::CEegFilters bank(&settings);
    const int settle = settleSeconds * 500;
    const int measure = 10000;
    const double amplitude = 10000;
    double sumSin = 0;
    double sumCos = 0;
    Frame in{};
    for (int t = 0; t < settle + measure; ++t) {
        const double phase = 2 * M_PI * frequency * t / 500.0;
        in.fill(static_cast<int16_t>(std::lround(amplitude * std::sin(phase))));
        const int16_t* y = bank.FilterSignal(in.data());
        if (t >= settle) {
            sumSin += y[5] * std::sin(phase);
            sumCos += y[5] * std::cos(phase);
        }
    }
    return 2.0 / measure * std::hypot(sumSin, sumCos) / amplitude;
}

TEST(FilterBank, FrequencyResponseMatchesTheDesign) {
    const ResponseCase cases[] = {
        // Isoline high-pass: the passband gain a little under 1.
        {"isoline 0.03 Hz", Settings(3, 0, 0), 10, 0.944, 0.005},
        {"isoline 0.05 Hz", Settings(5, 0, 0), 10, 1.0, 0.005, 200},  // poles 18 s
        {"isoline 0.12 Hz", Settings(12, 0, 0), 10, 0.944, 0.005},
        {"isoline 0.25 Hz", Settings(25, 0, 0), 10, 0.977, 0.005},
        {"isoline 0.5 Hz", Settings(50, 0, 0), 10, 0.89, 0.005},
        {"isoline 2 Hz", Settings(200, 0, 0), 20, 0.90, 0.01},
        {"isoline 5 Hz", Settings(500, 0, 0), 50, 0.90, 0.01},
        {"isoline 8 Hz", Settings(800, 0, 0), 60, 0.90, 0.03},
        // ... and the attenuation below the corner.
        {"isoline 0.5 Hz", Settings(50, 0, 0), 0.1, 0.0, 0.02},
        {"isoline 2 Hz", Settings(200, 0, 0), 0.5, 0.0, 0.05},
        {"isoline 8 Hz", Settings(800, 0, 0), 2, 0.0, 0.01},
        // Low-pass: flat within about 0.2 dB below the corner, about 40 dB down above it.
        {"low-pass 10 Hz", Settings(0, 10, 0), 5, 0.99, 0.02},
        {"low-pass 10 Hz", Settings(0, 10, 0), 40, 0.0, 0.012},
        {"low-pass 25 Hz", Settings(0, 25, 0), 10, 0.99, 0.02},
        {"low-pass 25 Hz", Settings(0, 25, 0), 60, 0.0, 0.012},
        {"low-pass 35 Hz", Settings(0, 35, 0), 20, 0.99, 0.02},
        {"low-pass 35 Hz", Settings(0, 35, 0), 60, 0.0, 0.012},
        {"low-pass 35 Hz", Settings(0, 35, 0), 100, 0.0, 0.012},
        {"low-pass 40 Hz", Settings(0, 40, 0), 20, 0.99, 0.02},
        {"low-pass 40 Hz", Settings(0, 40, 0), 100, 0.0, 0.012},
        {"low-pass 60 Hz", Settings(0, 60, 0), 30, 0.99, 0.02},
        {"low-pass 60 Hz", Settings(0, 60, 0), 100, 0.0, 0.012},
        {"low-pass 70 Hz", Settings(0, 70, 0), 40, 0.99, 0.02},
        {"low-pass 70 Hz", Settings(0, 70, 0), 150, 0.0, 0.012},
        {"low-pass 75 Hz", Settings(0, 75, 0), 40, 0.99, 0.02},
        {"low-pass 75 Hz", Settings(0, 75, 0), 150, 0.0, 0.012},
        {"low-pass 130 Hz", Settings(0, 130, 0), 60, 0.99, 0.02},
        {"low-pass 130 Hz", Settings(0, 130, 0), 200, 0.0, 0.012},
        {"low-pass 150 Hz", Settings(0, 150, 0), 75, 0.99, 0.02},
        {"low-pass 150 Hz", Settings(0, 150, 0), 200, 0.0, 0.012},
        // Mains notch: about 0.01 at the mains frequency, 0.6-0.76 at 5 Hz either side.
        {"mains 50 Hz", Settings(0, 0, 50), 50, 0.01, 0.006},
        {"mains 50 Hz", Settings(0, 0, 50), 45, 0.60, 0.03},
        {"mains 50 Hz", Settings(0, 0, 50), 55, 0.76, 0.03},
        {"mains 50 Hz", Settings(0, 0, 50), 10, 0.98, 0.02},
        {"mains 50 Hz", Settings(0, 0, 50), 100, 0.98, 0.02},
        {"mains 60 Hz", Settings(0, 0, 60), 60, 0.01, 0.006},
        {"mains 60 Hz", Settings(0, 0, 60), 55, 0.62, 0.03},
        {"mains 60 Hz", Settings(0, 0, 60), 65, 0.75, 0.03},
        {"mains 60 Hz", Settings(0, 0, 60), 50, 0.99, 0.02},
        // The mains notch of the other frequency leaves 50 Hz alone, and the reverse.
        {"mains 60 Hz", Settings(0, 0, 60), 100, 0.98, 0.02},
    };
    for (const auto& c : cases) {
        const double gain = MeasuredGain(c.settings, c.frequency, c.settleSeconds);
        EXPECT_NEAR(gain, c.gain, c.tolerance) << c.filter << " at " << c.frequency << " Hz";
    }
}

}  // namespace
