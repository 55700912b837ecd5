// The interpretation through quorvi-cli analyse, the whole path of the program: signals of the
// simulated ECG unit with known rhythm, and the same statements in the four languages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "recorder_sim/recorder_sim.h"

namespace fs = std::filesystem;

namespace {

struct CStatement {
    std::string m_kind, m_text;
    bool operator==(const CStatement& o) const { return m_kind == o.m_kind && m_text == o.m_text; }
};

class CliInterpretation : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvi-cliint-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // 10 s of the simulated unit as a CSV file in microvolts.
    fs::path Csv(const recsim::SignalOptions& options) {
        recsim::CSyntheticEcg ecg(options);
        const fs::path path = m_dir / ("sim" + std::to_string(++m_nFiles) + ".csv");
        std::ofstream out(path);
        for (int n = 0; n < 5000; ++n) {
            const recsim::Sample s = ecg.Next();
            for (int l = 0; l < recsim::kLeads; ++l) {
                const double uv = s.anLeads[l] * 1000.0 / recsim::kUnitsPerMillivolt;
                out << (l ? "," : "") << static_cast<long>(uv);
            }
            out << "\n";
        }
        return path;
    }

    static std::vector<CStatement> Statements(const std::string& json) {
        std::vector<CStatement> out;
        const size_t at = json.find("\"statements\":[");
        if (at == std::string::npos) {
            return out;
        }
        static const std::regex s_item(
            "\\{\"kind\":\"(.)\",\"text\":\"((?:[^\"\\\\]|\\\\.)*)\"\\}");
        const std::string rest = json.substr(at);
        for (auto it = std::sregex_iterator(rest.begin(), rest.end(), s_item);
             it != std::sregex_iterator(); ++it) {
            out.push_back({(*it)[1].str(), (*it)[2].str()});
        }
        return out;
    }

    std::vector<CStatement> Analyse(const fs::path& csv, int language = 0, const char* age = "50") {
        const auto r =
            quorvi_test::RunProcess({QUORVI_CLI_PATH, "analyse", "--csv", csv.string(), "--age",
                                     age, "--sex", "M", "--language", std::to_string(language)});
        EXPECT_EQ(r.status, 0) << r.output << r.errors;
        return Statements(r.output);
    }

    fs::path m_dir;
    int m_nFiles = 0;
};

bool HasText(const std::vector<CStatement>& s, const std::string& text) {
    for (const CStatement& x : s) {
        if (x.m_text == text) {
            return true;
        }
    }
    return false;
}

TEST_F(CliInterpretation, SinusRhythmAtThreeRates) {
    const struct {
        double m_dRate;
        const char* m_pRhythm;
    } cases[] = {{45, "Sinus bradycardia"}, {75, "Sinus rhythm"}, {120, "Sinus tachycardia"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pRhythm);
        recsim::SignalOptions o;
        o.dHeartRate = c.m_dRate;
        o.dMuscleMv = 0.01;
        const auto s = Analyse(Csv(o));
        ASSERT_GE(s.size(), 3u);
        EXPECT_EQ(s.front().m_kind, "R");
        EXPECT_EQ(s.front().m_text, c.m_pRhythm);
        EXPECT_FALSE(HasText(s, "Atrial fibrillation"));
        EXPECT_EQ(s.back().m_kind, "Z");
        EXPECT_EQ(s.back().m_text,
                  "Unconfirmed computer interpretation - to be reviewed by a physician");
    }
}

TEST_F(CliInterpretation, AtrialFibrillation) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        recsim::SignalOptions af;
        af.rhythm = recsim::Rhythm::kAtrialFibrillation;
        af.dHeartRate = 80;
        af.nSeed = seed;
        const auto s = Analyse(Csv(af));
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.front().m_text.rfind("Atrial fibrillation", 0), 0u) << s.front().m_text;
        EXPECT_FALSE(HasText(s, "Normal ECG"));
    }
}

// The simulated unit's premature ventricular beats are wide and rounded, of another axis.
TEST_F(CliInterpretation, PrematureVentricularBeatsOfTheSimulatedUnit) {
    recsim::SignalOptions pvc;
    pvc.dHeartRate = 70;
    pvc.nPvcEvery = 5;
    const auto s = Analyse(Csv(pvc));
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front().m_text, "Sinus rhythm");
    EXPECT_TRUE(HasText(s, "Premature ventricular complexes"));
    EXPECT_FALSE(HasText(s, "Normal ECG"));
}

TEST_F(CliInterpretation, AtrialFlutterWithFixedConduction) {
    // Flutter waves at 300 per minute, a sawtooth that runs on beneath the QRS and the T wave;
    // with a fixed conduction one of them stands before every beat at a constant interval,
    // where a P wave would be, and the others are locked to the beats too (they cancel with
    // the QRST and only the mean cycle shows them). A T wave 45 ms earlier must not change it.
    const struct {
        int m_nConduction;
        double m_dTShiftMs;
        const char* m_pText;
    } cases[] = {
        // With 2:1 the flutter waves locked to the beats are all the evidence there is, and a
        // sinus tachycardia's ST-T segment can show the same: undetermined, flutter suggested.
        {2, 0, "Possible atrial flutter with 2:1 AV conduction - please check"},
        {3, 0, "Atrial flutter with 3:1 AV conduction"},
        {4, 0, "Atrial flutter with 4:1 AV conduction"},
        {3, -45, "Atrial flutter with 3:1 AV conduction"},
        {4, -45, "Atrial flutter with 4:1 AV conduction"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_nConduction) + ":1, T moved " +
                     std::to_string(c.m_dTShiftMs));
        recsim::SignalOptions o;
        o.rhythm = recsim::Rhythm::kAtrialFlutter;
        o.nFlutterConduction = c.m_nConduction;
        o.dTShiftMs = c.m_dTShiftMs;
        o.dMuscleMv = 0.01;
        const auto s = Analyse(Csv(o));
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.front().m_text, c.m_pText);
        if (c.m_nConduction == 2) {
            EXPECT_TRUE(
                HasText(s, "Possible atrial flutter with 2:1 AV conduction - please check"));
        }
        EXPECT_FALSE(HasText(s, "Sinus rhythm"));
        EXPECT_FALSE(HasText(s, "Sinus tachycardia"));
        EXPECT_FALSE(HasText(s, "Normal ECG"));
    }
}

// Flutter with variable conduction: every second, third or fourth flutter wave conducted at
// random, the sawtooth running on beneath the QRS and T. The wave before each beat stands at
// the same FR interval, where a sinus P wave would be, and the uneven intervals look like a
// sinus arrhythmia or premature beats; the flutter waves in the longer cycles are not locked
// to the beats and stay in the cancelled signal. With muscle noise of 10 and 20 microvolts and
// with the T wave 45 ms earlier.
TEST_F(CliInterpretation, AtrialFlutterWithVariableConduction) {
    const struct {
        uint32_t m_nSeed;
        double m_dMuscleMv, m_dTShiftMs;
    } cases[] = {
        {1, 0.01, 0}, {2, 0.01, 0}, {3, 0.02, 0}, {4, 0.02, 0}, {5, 0.01, -45}, {6, 0.02, -45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.m_nSeed) + ", noise " +
                     std::to_string(c.m_dMuscleMv) + ", T moved " + std::to_string(c.m_dTShiftMs));
        recsim::SignalOptions o;
        o.rhythm = recsim::Rhythm::kAtrialFlutter;
        o.bFlutterVariable = true;
        o.nSeed = c.m_nSeed;
        o.dMuscleMv = c.m_dMuscleMv;
        o.dTShiftMs = c.m_dTShiftMs;
        const auto s = Analyse(Csv(o));
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.front().m_text, "Atrial flutter with variable AV conduction");
        for (const char* wrong : {"Sinus rhythm", "Sinus arrhythmia", "Sinus tachycardia",
                                  "Sinus bradycardia", "Premature atrial complexes",
                                  "Atrial fibrillation", "Rhythm undetermined", "Normal ECG"}) {
            EXPECT_FALSE(HasText(s, wrong)) << wrong;
        }
    }
}

// The other way: sinus rhythm with premature atrial beats, at several rates and T positions,
// with the same noise, is never read as flutter with variable conduction.
TEST_F(CliInterpretation, SinusRhythmWithPrematureBeatsIsNotVariableFlutter) {
    const struct {
        double m_dRate;
        int m_nPacEvery;
        double m_dMuscleMv, m_dTShiftMs;
    } cases[] = {
        {60, 3, 0.02, 0},
        {75, 4, 0.01, -45},
        {100, 3, 0.02, 0},
        {120, 5, 0.01, -20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sinus " + std::to_string(c.m_dRate) + ", PAC every " +
                     std::to_string(c.m_nPacEvery));
        recsim::SignalOptions o;
        o.dHeartRate = c.m_dRate;
        o.nPacEvery = c.m_nPacEvery;
        o.dMuscleMv = c.m_dMuscleMv;
        o.dTShiftMs = c.m_dTShiftMs;
        const auto s = Analyse(Csv(o));
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.front().m_text.rfind("Sinus", 0), 0u) << s.front().m_text;
        EXPECT_FALSE(HasText(s, "Atrial flutter with variable AV conduction"));
    }
}

// The dangerous confusions at the fast regular rates, both ways: 2:1 flutter (its second wave
// hidden beneath the QRS and T) must not pass for sinus tachycardia, and sinus tachycardia,
// whose P wave rides on the T wave, must not pass for flutter or fibrillation.
TEST_F(CliInterpretation, FastRegularRhythmsAreNotConfused) {
    for (double shift : {0.0, -45.0}) {
        SCOPED_TRACE("T moved " + std::to_string(shift));
        recsim::SignalOptions flutter;
        flutter.rhythm = recsim::Rhythm::kAtrialFlutter;
        flutter.nFlutterConduction = 2;
        flutter.dTShiftMs = shift;
        flutter.dMuscleMv = 0.01;
        const auto f = Analyse(Csv(flutter));
        ASSERT_FALSE(f.empty());
        EXPECT_FALSE(HasText(f, "Sinus rhythm"));
        EXPECT_FALSE(HasText(f, "Sinus tachycardia"));
        EXPECT_FALSE(HasText(f, "Normal ECG"));
    }
    // Sinus tachycardia up to 170 per minute, with the T wave where it is and earlier (the P
    // wave then rides on a T wave that leaves no level stretch).
    for (double rate : {140.0, 145.0, 150.0, 155.0, 170.0}) {
        for (double shift : {0.0, -20.0, -45.0}) {
            SCOPED_TRACE("sinus " + std::to_string(rate) + ", T moved " + std::to_string(shift));
            recsim::SignalOptions o;
            o.dHeartRate = rate;
            o.dTShiftMs = shift;
            o.dMuscleMv = 0.01;
            const auto s = Analyse(Csv(o));
            ASSERT_FALSE(s.empty());
            EXPECT_EQ(s.front().m_text.find("Atrial flutter"), std::string::npos)
                << s.front().m_text;
            EXPECT_EQ(s.front().m_text.find("Atrial fibrillation"), std::string::npos)
                << s.front().m_text;
        }
    }
}

// Premature atrial beats, 30 % early with a P wave of another shape: sinus rhythm with PACs,
// not an irregular rhythm without P waves.
TEST_F(CliInterpretation, SinusRhythmWithPrematureAtrialBeats) {
    const struct {
        double m_dRate;
        int m_nEvery;
    } cases[] = {{75, 4}, {90, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m_dRate) + " every " + std::to_string(c.m_nEvery));
        recsim::SignalOptions o;
        o.dHeartRate = c.m_dRate;
        o.nPacEvery = c.m_nEvery;
        o.dMuscleMv = 0.01;
        const auto s = Analyse(Csv(o));
        ASSERT_FALSE(s.empty());
        EXPECT_EQ(s.front().m_text, "Sinus rhythm");
        EXPECT_TRUE(HasText(s, "Premature atrial complexes"));
        EXPECT_FALSE(HasText(s, "Atrial fibrillation"));
        EXPECT_EQ(std::count_if(s.begin(), s.end(),
                                [](const CStatement& x) {
                                    return x.m_text.find("flutter") != std::string::npos;
                                }),
                  0);
    }
}

// The statement texts of a language file, by number.
std::map<int, std::string> LanguageTexts(const char* file) {
    std::ifstream f(std::string(QUORVI_SOURCE_DIR) + "/analysis/statements/" + file);
    std::map<int, std::string> texts;
    static const std::regex s_line("^\\s*(\\d+)\\s+\\S+\\s+\"(.*)\"\\s*$");
    std::string line;
    while (std::getline(f, line)) {
        std::smatch m;
        if (std::regex_match(line, m, s_line)) {
            texts[std::stoi(m[1].str())] = m[2].str();
        }
    }
    return texts;
}

TEST_F(CliInterpretation, SameStatementsInFourLanguages) {
    recsim::SignalOptions o;
    o.dHeartRate = 70;
    o.nPvcEvery = 6;
    const fs::path csv = Csv(o);
    const char* files[] = {"english.txt", "polish.txt", "french.txt", "italian.txt"};
    const std::map<int, std::string> english = LanguageTexts(files[0]);
    const std::vector<CStatement> base = Analyse(csv, 0);
    ASSERT_GE(base.size(), 3u);
    // The statement numbers of the English run.
    std::vector<int> numbers;
    for (const CStatement& s : base) {
        int number = -1;
        for (const auto& [n, text] : english) {
            if (text == s.m_text) {
                number = n;
            }
        }
        ASSERT_NE(number, -1) << s.m_text;
        numbers.push_back(number);
    }
    for (int language = 1; language <= 3; ++language) {
        SCOPED_TRACE(files[language]);
        const std::map<int, std::string> texts = LanguageTexts(files[language]);
        const std::vector<CStatement> run = Analyse(csv, language);
        ASSERT_EQ(run.size(), base.size());
        for (size_t k = 0; k < run.size(); ++k) {
            EXPECT_EQ(run[k].m_kind, base[k].m_kind);
            EXPECT_EQ(run[k].m_text, texts.at(numbers[k]));
        }
    }
}

TEST_F(CliInterpretation, ChildJudgedAgainstPaediatricNorms) {
    recsim::SignalOptions o;
    o.dHeartRate = 120;
    const auto child = Analyse(Csv(o), 0, "4");
    ASSERT_FALSE(child.empty());
    EXPECT_EQ(child.front().m_text, "Sinus rhythm");  // 120 per minute is normal at 4
    EXPECT_TRUE(HasText(child, "Paediatric criteria applied"));
    const auto adult = Analyse(Csv(o), 0, "40");
    EXPECT_EQ(adult.front().m_text, "Sinus tachycardia");
    EXPECT_FALSE(HasText(adult, "Paediatric criteria applied"));
}

}  // namespace
