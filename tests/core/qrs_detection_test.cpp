// The QRS detector on synthetic detector input (250 samples per second): learning, steady
// detection at 75 beats per minute, pre-blanking, search-back and the eight-second reset; and the
// ST level over the acquisition ring.
#include <gtest/gtest.h>

#include <vector>

#include "vexacore/qrs_detection.h"

namespace {

// A QRS-like spike: a steep symmetric triangle, 7 samples wide (28 ms).
void AddComplex(std::vector<int>& signal, size_t at, int height) {
    static const int kShape[] = {0, 1, 2, 3, 2, 1, 0};
    for (size_t i = 0; i < 7 && at + i < signal.size(); ++i) {
        signal[at + i] += height * kShape[i] / 3;
    }
}

struct Detection {
    size_t call;  // index of the sample that confirmed the beat
    int delay;
};

class QrsDetector : public testing::Test {
  protected:
    void SetUp() override { QRSDetectionResetState(); }
    void TearDown() override { QRSDetectionResetState(); }

    std::vector<Detection> Run(const std::vector<int>& signal) {
        std::vector<Detection> found;
        for (size_t i = 0; i < signal.size(); ++i) {
            const int r = QRSDetection(signal[i], 0);
            if (r != 0) {
                found.push_back({i, r});
            }
        }
        return found;
    }
};

TEST_F(QrsDetector, FlatInputNeverReportsABeat) {
    const std::vector<int> flat(250 * 30, 0);
    EXPECT_TRUE(Run(flat).empty());
    EXPECT_EQ(QRSDetectionThreshold(), 0);
}

TEST_F(QrsDetector, SteadyRhythmReportedOncePerComplexAfterLearning) {
    std::vector<int> signal(250 * 30, 0);
    for (size_t at = 100; at + 10 < signal.size(); at += 200) {  // 75 per minute
        AddComplex(signal, at, 600);
    }
    const std::vector<Detection> found = Run(signal);
    ASSERT_FALSE(found.empty());
    EXPECT_GE(found.front().call, 2000u);  // nothing during the first eight seconds
    int count = 0;
    size_t previous = 0;
    for (const Detection& d : found) {
        EXPECT_EQ(d.delay, kQrsNormalDelay);
        // The beat lies 90 samples before the confirming call, within the complex.
        const size_t beat = d.call - static_cast<size_t>(d.delay);
        EXPECT_LE((beat + 200 - 100) % 200, 12u) << "beat at " << beat;
        if (count > 0) {
            EXPECT_EQ(d.call - previous, 200u);
            EXPECT_EQ(15000 / ((d.call - previous) * 1), 75u);
        }
        previous = d.call;
        ++count;
    }
    // Every complex after learning, each once.
    const size_t expected = (signal.size() - 2000) / 200;
    EXPECT_GE(static_cast<size_t>(count), expected - 2);
    EXPECT_LE(static_cast<size_t>(count), expected + 1);
}

TEST_F(QrsDetector, InitClearsTheLearntState) {
    std::vector<int> signal(250 * 12, 0);
    for (size_t at = 100; at + 10 < signal.size(); at += 200) {
        AddComplex(signal, at, 600);
    }
    ASSERT_FALSE(Run(signal).empty());
    EXPECT_GT(QRSDetectionThreshold(), 0);
    QRSDetection(0, 1);
    EXPECT_EQ(QRSDetectionThreshold(), 0);
    // Learning starts again: the same signal gives nothing for eight seconds.
    std::vector<int> again(signal.begin(), signal.begin() + 1900);
    EXPECT_TRUE(Run(again).empty());
}

TEST_F(QrsDetector, PeakSoonAfterALargerOneIsAbsorbed) {
    std::vector<int> plain(250 * 30, 0);
    std::vector<int> doubled(250 * 30, 0);
    for (size_t at = 100; at + 60 < plain.size(); at += 200) {
        AddComplex(plain, at, 600);
        AddComplex(doubled, at, 600);
        AddComplex(doubled, at + 30, 300);  // 120 ms later, smaller
    }
    const auto a = Run(plain);
    QRSDetectionResetState();
    const auto b = Run(doubled);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.size(), b.size());
}

TEST_F(QrsDetector, MissedBeatIsFoundBySearchBack) {
    std::vector<int> signal(250 * 30, 0);
    std::vector<size_t> beats;
    for (size_t at = 100; at + 10 < signal.size(); at += 200) {
        beats.push_back(at);
    }
    // One complex, well after learning, too small for the threshold but above half of it.
    const size_t weakIndex = 20;  // at 16.4 s, long after learning
    for (size_t i = 0; i < beats.size(); ++i) {
        AddComplex(signal, beats[i], i == weakIndex ? 140 : 600);
    }
    const auto found = Run(signal);
    bool searchBack = false;
    for (const Detection& d : found) {
        if (d.delay != kQrsNormalDelay) {
            searchBack = true;
            EXPECT_GT(d.delay, kQrsSearchBackFilterDelay);
            const size_t beat = d.call - static_cast<size_t>(d.delay);
            EXPECT_NEAR(static_cast<double>(beat), static_cast<double>(beats[weakIndex]), 25.0);
            // Confirmed once the count passed 1.5 RR + 20 after the beat before it.
            EXPECT_GE(d.call, beats[weakIndex - 1] + 300);
        }
    }
    EXPECT_TRUE(searchBack);
}

TEST_F(QrsDetector, EightSecondsWithoutABeatResetTheThreshold) {
    std::vector<int> signal(250 * 40, 0);
    for (size_t at = 100; at < 250 * 12; at += 200) {
        AddComplex(signal, at, 1500);
    }
    for (size_t at = 250 * 12 + 100; at + 10 < signal.size(); at += 200) {
        AddComplex(signal, at, 150);  // far below half the threshold
    }
    const auto found = Run(signal);
    ASSERT_FALSE(found.empty());
    size_t firstSmall = 0;
    size_t lastLarge = 0;
    for (const Detection& d : found) {
        if (d.call < 250 * 12 + 100 + 100) {
            lastLarge = d.call;
        }
        if (d.call > 250 * 12 + 100 + 100) {
            firstSmall = d.call;
            break;
        }
    }
    // After eight silent seconds the threshold comes from the small complexes and they count.
    ASSERT_NE(firstSmall, 0u);
    EXPECT_GE(firstSmall, lastLarge + 250 * 8);
    EXPECT_LE(firstSmall, lastLarge + 250 * 11);
}

// Two detectors fed sample by sample in turn with two different rhythms give, each, exactly what
// the process-wide detector gives for that rhythm alone.
TEST_F(QrsDetector, InstancesFedInTurnDoNotDisturbEachOther) {
    std::vector<int> slow(250 * 30, 0);
    std::vector<int> fast(250 * 30, 0);
    for (size_t at = 100; at + 10 < slow.size(); at += 250) {
        AddComplex(slow, at, 600);
    }
    for (size_t at = 60; at + 10 < fast.size(); at += 150) {
        AddComplex(fast, at, 900);
    }
    const std::vector<Detection> slowAlone = Run(slow);
    QRSDetectionResetState();
    const std::vector<Detection> fastAlone = Run(fast);
    ASSERT_FALSE(slowAlone.empty());
    ASSERT_FALSE(fastAlone.empty());

    CQrsDetector a;
    CQrsDetector b;
    std::vector<Detection> slowTurn;
    std::vector<Detection> fastTurn;
    for (size_t i = 0; i < slow.size(); ++i) {
        if (const int r = a.Detect(slow[i], 0); r != 0) {
            slowTurn.push_back({i, r});
        }
        if (const int r = b.Detect(fast[i], 0); r != 0) {
            fastTurn.push_back({i, r});
        }
    }
    auto same = [](const std::vector<Detection>& x, const std::vector<Detection>& y) {
        if (x.size() != y.size()) {
            return false;
        }
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i].call != y[i].call || x[i].delay != y[i].delay) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(same(slowTurn, slowAlone));
    EXPECT_TRUE(same(fastTurn, fastAlone));
    EXPECT_EQ(b.Threshold(), QRSDetectionThreshold());
    a.Reset();
    EXPECT_EQ(a.Threshold(), 0);
}

TEST(CountSTLevel, EarlierFrameWrapsAroundTheRing) {
    std::vector<short> ring(kStRingFrames * kStRingFrameWords, 0);
    const int earlierFrame = kStRingFrames - 4;
    for (int c = 0; c < 13; ++c) {
        ring[static_cast<size_t>(earlierFrame * 13 + c)] = static_cast<short>(100 + c);
        ring[static_cast<size_t>(13 + c)] = static_cast<short>(10 * c);
    }
    QRSMeasureData data[3];
    data[1].anValues[0] = 77;
    data[1].nSpare = 88;
    EXPECT_EQ(CountSTLevel(ring.data(), 13, 5, data, 1), 1);
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(data[1].anSTLevel[c], 100 + c - 10 * c) << c;
    }
    EXPECT_EQ(data[1].nSTTime, 10);
    EXPECT_EQ(data[1].anValues[0], 77);
    EXPECT_EQ(data[1].nSpare, 88);
    EXPECT_EQ(data[0].nSTTime, 0);
}

TEST(CountSTLevel, PositionsOutsideTheRingAreRefused) {
    std::vector<short> ring(kStRingFrames * kStRingFrameWords, 0);
    QRSMeasureData data[1];
    EXPECT_EQ(CountSTLevel(ring.data(), -13, 1, data, 0), 0);
    EXPECT_EQ(CountSTLevel(ring.data(), kStRingFrames * 13, 1, data, 0), 0);
    EXPECT_EQ(CountSTLevel(ring.data(), 0, kStRingFrames, data, 0), 0);
    EXPECT_EQ(CountSTLevel(ring.data(), (kStRingFrames - 1) * 13, 0, data, 0), 1);
}

}  // namespace
