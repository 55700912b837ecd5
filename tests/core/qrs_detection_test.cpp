// The QRS detector on synthetic detector input (250 samples per second): learning, steady
// detection at 75 beats per minute, pre-blanking, search-back and the eight-second reset; and the
// ST level over the acquisition ring.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qrs_reference.h"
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
    void SetUp() override { vexacore::QRSDetectionResetState(); }
    void TearDown() override { vexacore::QRSDetectionResetState(); }

    std::vector<Detection> Run(const std::vector<int>& signal) {
        std::vector<Detection> found;
        for (size_t i = 0; i < signal.size(); ++i) {
            const int r = vexacore::QRSDetection(signal[i], 0);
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
    EXPECT_EQ(vexacore::QRSDetectionThreshold(), 0);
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
        EXPECT_EQ(d.delay, vexacore::kQrsNormalDelay);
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
    EXPECT_GT(vexacore::QRSDetectionThreshold(), 0);
    vexacore::QRSDetection(0, 1);
    EXPECT_EQ(vexacore::QRSDetectionThreshold(), 0);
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
    vexacore::QRSDetectionResetState();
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
        if (d.delay != vexacore::kQrsNormalDelay) {
            searchBack = true;
            EXPECT_GT(d.delay, vexacore::kQrsSearchBackFilterDelay);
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

// A fixed stream that reaches every path of the detector: learning over steady beats, a weak
// beat right after learning and a long interval (search-back at the learnt limit), a weak beat
// with a late successor (search-back at the running limit), complexes with a late sharp
// deflection (the baseline-shift distance) and with a second deflection (the peak age), a step
// of the baseline, a pause of ten seconds (the background reset), small noise throughout.
std::vector<int> PinningStream() {
    std::vector<int> s(250 * 70, 0);
    uint32_t seed = 12345;
    auto noise = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 7) - 3;
    };
    auto narrow = [&s](std::size_t at, int a) {
        static const int kShape[] = {-1, -2, 0, 4, 8, 10, 8, 3, -2, -4, -2, -1, 0};
        for (std::size_t i = 0; i < 13 && at + i < s.size(); ++i)
            s[at + i] += a * kShape[i] / 10;
        // T wave: 50 samples, 60 after the R wave
        for (std::size_t i = 0; i < 50 && at + 60 + i < s.size(); ++i) {
            const int k = static_cast<int>(i < 25 ? i : 49 - i);
            s[at + 60 + i] += a * k / 100;
        }
    };
    // A complex of two triangles: an upstroke and a sharp negative deflection `gap` later.
    auto notched = [&s](std::size_t at, int gap) {
        for (int i = 0; i <= 8; ++i)
            s[at + i] += 300 * (i <= 4 ? i : 8 - i) / 4;
        for (int i = 0; i <= 4; ++i)
            s[at + gap + i] -= 400 * (i <= 2 ? i : 4 - i) / 2;
    };
    std::size_t at = 100;
    const int rr[] = {200, 190, 210, 205, 195, 215, 185, 200, 220, 190};
    int k = 0;
    // learning: eight seconds of steady beats
    while (at < 1850) {
        narrow(at, 300);
        at += rr[k++ % 10];
    }
    // right after learning: a weak beat, then a long interval (search-back at the learnt limit)
    narrow(2060, 90);
    at = 2400;
    for (int b = 0; b < 15; ++b) {
        narrow(at, 300);
        at += rr[k++ % 10];
    }
    // a weak beat and a late next one: search-back with the running limit
    narrow(at, 90);
    at += 380;
    for (int b = 0; b < 6; ++b) {
        narrow(at, 300);
        at += rr[k++ % 10];
    }
    // wide beats
    for (int gap : {34, 30, 34, 30}) {
        notched(at, gap);
        at += 220;
        narrow(at, 300);
        at += rr[k++ % 10];
    }
    // a baseline step between beats
    for (std::size_t i = at + 90; i < s.size(); ++i)
        s[i] += 400;
    at += 200;
    for (int b = 0; b < 8; ++b) {
        narrow(at, 300);
        at += rr[k++ % 10];
    }
    // a pause of ten seconds
    at += 2500;
    while (at + 120 < s.size()) {
        narrow(at, 200);
        at += rr[k++ % 10];
    }
    for (int& v : s)
        v += noise();
    return s;
}

struct Trace {
    std::vector<int> results, thresholds;
    bool operator==(const Trace&) const = default;
};

Trace RunReference(const std::vector<int>& stream, quorvi_test::QrsReferenceConstants k = {},
                   quorvi_test::QrsReferenceEvents* events = nullptr) {
    quorvi_test::QrsReference reference(k);
    Trace t;
    for (const int x : stream) {
        t.results.push_back(reference.Feed(x));
        t.thresholds.push_back(reference.Threshold());
    }
    if (events != nullptr) {
        *events = reference.Events();
    }
    return t;
}

// Every call of the library gives the result and leaves the threshold that the reference
// computes: detections, their delays and the thresholds, sample by sample.
TEST_F(QrsDetector, DetectionsDelaysAndThresholdsMatchTheReference) {
    const std::vector<int> stream = PinningStream();
    quorvi_test::QrsReferenceEvents events;
    const Trace expected = RunReference(stream, {}, &events);
    // The stream reaches every path.
    EXPECT_EQ(events.learnt, 1);
    EXPECT_GE(events.detections, 50);
    EXPECT_GE(events.noisePeaks, 1);
    EXPECT_GE(events.shifts, 1);
    EXPECT_EQ(events.searchBacks, 2);
    EXPECT_EQ(events.resets, 1);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const int result = vexacore::QRSDetection(stream[i], 0);
        ASSERT_EQ(result, expected.results[i]) << "result of sample " << i;
        ASSERT_EQ(vexacore::QRSDetectionThreshold(), expected.thresholds[i])
            << "threshold after sample " << i;
    }
}

// The stream notices a change of any one of the detector's numbers: with it changed, the
// reference's trace differs from the unchanged one (which the library matches above).
TEST(QrsReference, TheStreamPinsEveryConstant) {
    const std::vector<int> stream = PinningStream();
    const Trace plain = RunReference(stream);
    struct Change {
        const char* name;
        void (*apply)(quorvi_test::QrsReferenceConstants&);
    };
    const Change changes[] = {
        {"high-pass centre 16", [](auto& k) { k.highPassCentre = 16; }},
        {"fraction 0.25", [](auto& k) { k.fraction = 0.25; }},
        {"shift distance 30", [](auto& k) { k.shiftDistance = 30; }},
        {"learnt limit 375", [](auto& k) { k.learntLimit = 375; }},
        {"limit addend 0", [](auto& k) { k.limitAddend = 0; }},
        {"peak age 30", [](auto& k) { k.peakAge = 30; }},
        {"pre-blanking 40", [](auto& k) { k.preBlanking = 40; }},
    };
    for (const auto& c : changes) {
        quorvi_test::QrsReferenceConstants k;
        c.apply(k);
        EXPECT_FALSE(RunReference(stream, k) == plain) << c.name;
    }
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
    vexacore::QRSDetectionResetState();
    const std::vector<Detection> fastAlone = Run(fast);
    ASSERT_FALSE(slowAlone.empty());
    ASSERT_FALSE(fastAlone.empty());

    vexacore::CQrsDetector a;
    vexacore::CQrsDetector b;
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
    EXPECT_EQ(b.Threshold(), vexacore::QRSDetectionThreshold());
    a.Reset();
    EXPECT_EQ(a.Threshold(), 0);
}

TEST(CountSTLevel, EarlierFrameWrapsAroundTheRing) {
    std::vector<short> ring(vexacore::kStRingFrames * vexacore::kStRingFrameWords, 0);
    const int earlierFrame = vexacore::kStRingFrames - 4;
    for (int c = 0; c < 13; ++c) {
        ring[static_cast<size_t>(earlierFrame * 13 + c)] = static_cast<short>(100 + c);
        ring[static_cast<size_t>(13 + c)] = static_cast<short>(10 * c);
    }
    vexacore::QRSMeasureData data[3];
    data[1].anValues[0] = 77;
    data[1].nSpare = 88;
    EXPECT_EQ(vexacore::CountSTLevel(ring.data(), 13, 5, data, 1), 1);
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(data[1].anSTLevel[c], 100 + c - 10 * c) << c;
    }
    EXPECT_EQ(data[1].nSTTime, 10);
    EXPECT_EQ(data[1].anValues[0], 77);
    EXPECT_EQ(data[1].nSpare, 88);
    EXPECT_EQ(data[0].nSTTime, 0);
}

TEST(CountSTLevel, PositionsOutsideTheRingAreRefused) {
    std::vector<short> ring(vexacore::kStRingFrames * vexacore::kStRingFrameWords, 0);
    vexacore::QRSMeasureData data[1];
    EXPECT_EQ(vexacore::CountSTLevel(ring.data(), -13, 1, data, 0), 0);
    EXPECT_EQ(vexacore::CountSTLevel(ring.data(), vexacore::kStRingFrames * 13, 1, data, 0), 0);
    EXPECT_EQ(vexacore::CountSTLevel(ring.data(), 0, vexacore::kStRingFrames, data, 0), 0);
    EXPECT_EQ(vexacore::CountSTLevel(ring.data(), (vexacore::kStRingFrames - 1) * 13, 0, data, 0),
              1);
}

}  // namespace
