// The simulated unit's signal and options: waves in every lead, rate and rhythm, premature beats,
// noise levels, electrode events, CSV replay, and the option parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "recorder_sim/recorder_sim.h"
#include "recorder_sim/sim_options.h"

namespace {

std::vector<recsim::Sample> Generate(const recsim::SignalOptions& options, int seconds,
                                     std::vector<int64_t>* peaks = nullptr) {
    recsim::CSyntheticEcg ecg(options);
    std::vector<recsim::Sample> out;
    for (int i = 0; i < seconds * recsim::kSampleRate; ++i) {
        out.push_back(ecg.Next());
    }
    if (peaks != nullptr) {
        *peaks = ecg.RPeaks();
    }
    return out;
}

std::vector<double> Intervals(const std::vector<int64_t>& peaks) {
    std::vector<double> rr;
    for (size_t i = 1; i < peaks.size(); ++i) {
        rr.push_back(static_cast<double>(peaks[i] - peaks[i - 1]) / recsim::kSampleRate);
    }
    return rr;
}

TEST(SyntheticEcg, EveryLeadCarriesPQrsAndT) {
    recsim::SignalOptions options;
    options.dHeartRate = 60;
    std::vector<int64_t> peaks;
    const auto samples = Generate(options, 6, &peaks);
    ASSERT_GE(peaks.size(), 5u);
    const int64_t r = peaks[2];
    for (int lead = 0; lead < recsim::kLeads; ++lead) {
        auto at = [&](double seconds) {
            return samples[static_cast<size_t>(r + std::lround(seconds * 500))].anLeads[lead];
        };
        // QRS: a swing of at least 0.4 mV within 60 ms of the R peak.
        int lo = 32767;
        int hi = -32768;
        for (int k = -30; k <= 30; ++k) {
            lo = std::min<int>(lo, samples[static_cast<size_t>(r + k)].anLeads[lead]);
            hi = std::max<int>(hi, samples[static_cast<size_t>(r + k)].anLeads[lead]);
        }
        EXPECT_GT(hi - lo, 800) << "lead " << lead;
        // P wave 160 ms before R (small and biphasic in V1) and T wave 300 ms after it stand
        // off the baseline.
        if (lead != 2) {
            EXPECT_GT(std::abs(at(-0.16)), 60) << "P in lead " << lead;
        }
        EXPECT_GT(std::abs(at(0.30)), 60) << "T in lead " << lead;
        EXPECT_LT(std::abs(at(-0.40)), 30) << "baseline in lead " << lead;
    }
    // R wave progression: V1 mostly negative, V6 mostly positive, lead II upright.
    EXPECT_LT(samples[static_cast<size_t>(r)].anLeads[2], 0);
    EXPECT_GT(samples[static_cast<size_t>(r)].anLeads[7], 0);
    EXPECT_GT(samples[static_cast<size_t>(r)].anLeads[1], 1500);
}

TEST(SyntheticEcg, HeartRateAsChosen) {
    for (double rate : {30.0, 75.0, 150.0, 220.0}) {
        recsim::SignalOptions options;
        options.dHeartRate = rate;
        std::vector<int64_t> peaks;
        Generate(options, 12, &peaks);
        const auto rr = Intervals(peaks);
        ASSERT_FALSE(rr.empty());
        for (double interval : rr) {
            EXPECT_NEAR(60.0 / interval, rate, rate * 0.01) << rate;
        }
    }
}

TEST(SyntheticEcg, AtrialFibrillationIsIrregularWithoutPWaves) {
    recsim::SignalOptions options;
    options.dHeartRate = 90;
    options.rhythm = recsim::Rhythm::kAtrialFibrillation;
    std::vector<int64_t> peaks;
    Generate(options, 30, &peaks);
    const auto rr = Intervals(peaks);
    const double mean = std::accumulate(rr.begin(), rr.end(), 0.0) / static_cast<double>(rr.size());
    double var = 0;
    for (double x : rr) {
        var += (x - mean) * (x - mean);
    }
    const double sd = std::sqrt(var / static_cast<double>(rr.size()));
    EXPECT_GT(sd / mean, 0.12);  // sinus rhythm here has none
    EXPECT_NEAR(60.0 / mean, 90, 12);
}

// Flutter with variable conduction: every interval two, three or four flutter cycles of
// 200 ms, all three present, give or take the change of the FR interval (at most 40 ms).
TEST(SyntheticEcg, FlutterWithVariableConduction) {
    recsim::SignalOptions o;
    o.rhythm = recsim::Rhythm::kAtrialFlutter;
    o.bFlutterVariable = true;
    o.nSeed = 3;
    std::vector<int64_t> peaks;
    Generate(o, 20, &peaks);
    ASSERT_GE(peaks.size(), 20u);
    std::vector<int> counts(5, 0);
    for (double rr : Intervals(peaks)) {
        const long cycles = std::lround(rr / 0.2);
        ASSERT_GE(cycles, 2) << rr;
        ASSERT_LE(cycles, 4) << rr;
        EXPECT_NEAR(rr, 0.2 * static_cast<double>(cycles), 0.041);
        ++counts[static_cast<size_t>(cycles)];
    }
    EXPECT_GT(counts[2], 0);
    EXPECT_GT(counts[3], 0);
    EXPECT_GT(counts[4], 0);
}

TEST(SyntheticEcg, PrematureVentricularBeatsWithCompensatoryPause) {
    recsim::SignalOptions options;
    options.dHeartRate = 60;
    options.nPvcEvery = 4;
    std::vector<int64_t> peaks;
    const auto samples = Generate(options, 20, &peaks);
    const auto rr = Intervals(peaks);
    int premature = 0;
    for (size_t i = 0; i + 1 < rr.size(); ++i) {
        if (rr[i] < 0.7) {
            ++premature;
            EXPECT_NEAR(rr[i] + rr[i + 1], 2.0, 0.01) << "compensatory pause after beat " << i;
        }
    }
    EXPECT_GE(premature, 4);
}

TEST(SyntheticEcg, NoiseLevelsAsChosen) {
    recsim::SignalOptions quiet;
    quiet.dHeartRate = 60;
    recsim::SignalOptions noisy = quiet;
    noisy.dMainsMv = 0.1;
    const auto a = Generate(quiet, 4);
    const auto b = Generate(noisy, 4);
    double energy = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = b[i].anLeads[0] - a[i].anLeads[0];
        energy += d * d;
    }
    const double rms = std::sqrt(energy / static_cast<double>(a.size()));
    EXPECT_NEAR(rms, 0.1 * 2000 / std::sqrt(2.0), 10.0);  // a sine of 0.1 mV amplitude

    recsim::SignalOptions wander = quiet;
    wander.dWanderMv = 0.5;
    const auto c = Generate(wander, 4);
    int maxShift = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        maxShift = std::max(maxShift, std::abs(c[i].anLeads[1] - a[i].anLeads[1]));
    }
    EXPECT_NEAR(maxShift, 1000, 30);
}

TEST(SyntheticEcg, ElectrodesComeOffAndBack) {
    recsim::SignalOptions options;
    options.electrodeEvents.push_back({500, 1000, 0x80, false});
    options.electrodeEvents.push_back({800, 1200, 0x00, true});
    const auto s = Generate(options, 3);
    EXPECT_EQ(s[499].nElectrodesOff, 0);
    EXPECT_EQ(s[500].nElectrodesOff, 0x80);
    EXPECT_FALSE(s[700].bRightOff);
    EXPECT_TRUE(s[900].bRightOff);
    EXPECT_EQ(s[900].nElectrodesOff, 0x80);
    EXPECT_EQ(s[1000].nElectrodesOff, 0);
    EXPECT_FALSE(s[1200].bRightOff);
    // The frame data carries both: electrode-off byte and status bit 6 with the number bits.
    const auto data = recsim::SampleFrameData(s[900], 0x5FF);
    EXPECT_EQ(data[16], 0x80);
    EXPECT_EQ(data[17], 0x40 | 0x05);
}

TEST(ReplayEcg, CsvFilesGoodAndBad) {
    const auto dir = std::filesystem::temp_directory_path() / "quorvi_sim_replay_test";
    std::filesystem::create_directories(dir);
    const auto good = dir / "good.csv";
    std::ofstream(good) << "I,II,V1,V2,V3,V4,V5,V6\n1,2,3,4,5,6,7,8\n-1,-2,-3,-4,-5,-6,-7,-8\r\n";
    std::string error;
    auto replay = recsim::CReplayEcg::FromCsv(good.string(), &error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->Size(), 2u);
    EXPECT_EQ(replay->Next().anLeads[7], 8);
    EXPECT_EQ(replay->Next().anLeads[0], -1);
    EXPECT_EQ(replay->Next().anLeads[0], 1);  // loops

    const std::pair<const char*, const char*> bad[] = {
        {"short.csv", "1,2,3\n"},
        {"range.csv", "1,2,3,4,5,6,7,40000\n"},
        {"text.csv", "I,II,V1,V2,V3,V4,V5,V6\n1,2,3,4,x,6,7,8\n"},
        {"empty.csv", "I,II,V1,V2,V3,V4,V5,V6\n"},
    };
    for (const auto& [name, content] : bad) {
        std::ofstream(dir / name) << content;
        error.clear();
        EXPECT_FALSE(recsim::CReplayEcg::FromCsv((dir / name).string(), &error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
    EXPECT_FALSE(recsim::CReplayEcg::FromCsv((dir / "missing.csv").string(), &error));
    std::filesystem::remove_all(dir);
}

// Premature atrial beats: every n-th interval 70 % of the cycle, the next one a whole cycle
// (the sinus node reset, no compensatory pause).
TEST(SyntheticEcg, PrematureAtrialBeatsResetTheSinusNode) {
    recsim::SignalOptions o;
    o.dHeartRate = 60;
    o.nPacEvery = 4;
    recsim::CSyntheticEcg ecg(o);
    for (int n = 0; n < 10 * recsim::kSampleRate; ++n) {
        ecg.Next();
    }
    const std::vector<int64_t>& r = ecg.RPeaks();
    ASSERT_GE(r.size(), 9u);
    int early = 0;
    for (size_t k = 1; k < r.size(); ++k) {
        const int64_t rr = r[k] - r[k - 1];
        if (rr < 400) {
            ++early;
            EXPECT_NEAR(static_cast<double>(rr), 350, 2);  // 0.7 s at 500 per second
            if (k + 1 < r.size()) {
                EXPECT_NEAR(static_cast<double>(r[k + 1] - r[k]), 500, 2);
            }
        } else {
            EXPECT_NEAR(static_cast<double>(rr), 500, 2);
        }
    }
    EXPECT_GE(early, 2);
}

TEST(SimOptions, ParsedAndRejected) {
    std::vector<std::string> args = {
        "--rate",          "120",     "--rhythm", "af",      "--lose", "10:3", "--bad-crc", "7",
        "--electrode-off", "1:2:384", "--keep",   "--speed", "5"};
    recsim::SimCommandLine options;
    std::string error;
    ASSERT_TRUE(recsim::ParseSimOptions(args, &options, &error)) << error;
    EXPECT_EQ(args, std::vector<std::string>{"--keep"});
    EXPECT_EQ(options.signal.dHeartRate, 120);
    EXPECT_EQ(options.signal.rhythm, recsim::Rhythm::kAtrialFibrillation);
    ASSERT_EQ(options.faults.lostFrames.size(), 1u);
    EXPECT_EQ(options.faults.lostFrames[0].nFirst, 10);
    EXPECT_EQ(options.faults.lostFrames[0].nCount, 3);
    EXPECT_EQ(options.faults.badChecksums, std::vector<int64_t>{7});
    ASSERT_EQ(options.signal.electrodeEvents.size(), 1u);
    EXPECT_EQ(options.signal.electrodeEvents[0].nStart, 500);
    EXPECT_EQ(options.signal.electrodeEvents[0].nElectrodesOff, 0x80);
    EXPECT_TRUE(options.signal.electrodeEvents[0].bRightOff);
    EXPECT_EQ(options.sim.dSpeed, 5);

    std::vector<std::string> flutter = {"--rhythm", "flutter", "--flutter-conduction", "4"};
    recsim::SimCommandLine f;
    ASSERT_TRUE(recsim::ParseSimOptions(flutter, &f, &error)) << error;
    EXPECT_EQ(f.signal.rhythm, recsim::Rhythm::kAtrialFlutter);
    EXPECT_EQ(f.signal.nFlutterConduction, 4);
    EXPECT_FALSE(f.signal.bFlutterVariable);

    std::vector<std::string> variable = {"--rhythm", "flutter", "--flutter-conduction", "variable"};
    recsim::SimCommandLine fv;
    ASSERT_TRUE(recsim::ParseSimOptions(variable, &fv, &error)) << error;
    EXPECT_TRUE(fv.signal.bFlutterVariable);

    std::vector<std::string> atrial = {"--pac-every", "5", "--t-shift", "-45"};
    recsim::SimCommandLine a;
    ASSERT_TRUE(recsim::ParseSimOptions(atrial, &a, &error)) << error;
    EXPECT_EQ(a.signal.nPacEvery, 5);
    EXPECT_EQ(a.signal.dTShiftMs, -45);

    const std::vector<std::vector<std::string>> bad = {
        {"--rate", "20"},
        {"--rate"},
        {"--rhythm", "torsades"},
        {"--flutter-conduction", "0"},
        {"--flutter-conduction", "9"},
        {"--flutter-conduction", "varied"},
        {"--flutter-conduction"},
        {"--lose", "5"},
        {"--speed", "0"},
        {"--first-frame", "2048"},
        {"--electrode-off", "2:1:1"},
        {"--pac-every", "-1"},
        {"--t-shift", "-150"},
        {"--t-shift", "x"},
    };
    for (auto b : bad) {
        recsim::SimCommandLine o;
        error.clear();
        EXPECT_FALSE(recsim::ParseSimOptions(b, &o, &error)) << b[0];
        EXPECT_FALSE(error.empty()) << b[0];
    }
}

}  // namespace
