// Writes seed inputs for the analysis fuzz targets from real 10-second 12-lead ECGs (the WFDB
// records of an ECG data folder: LUDB's data/ and PTB-XL's records500/, 16-bit, 500 per
// second), or from the simulated unit's synthetic ECG when no such folder is given or found.
// Each seed is in the byte form its target reads, so the fuzzer starts from whole recordings
// and the measurements and beats the analysis finds in them.
//
// Usage: make_fuzz_seeds OUTPUT_FOLDER [DATA_FOLDER] [RECORDS_PER_SET]
// Writes OUTPUT_FOLDER/analysis_input/, atrial_activity/ and interpretation/.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"
#include "recorder_sim/recorder_sim.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace {

constexpr int kSamples = qa::kInputSamples;
constexpr int kLeads = qa::kInputLeads;  // I, II, V1 ... V6

struct Recording {
    std::string name;
    std::vector<int16_t> interleaved;  // kSamples x kLeads, microvolts
    int ageYears = 50;
};

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A 16-bit WFDB record of 12 signals at 500 per second, 5,000 samples or more.
bool ReadWfdb(const fs::path& header, Recording* out) {
    std::ifstream hea(header);
    std::string line;
    if (!std::getline(hea, line)) {
        return false;
    }
    std::istringstream first(line);
    std::string record;
    int signals = 0;
    double rate = 0;
    long samples = 0;
    first >> record >> signals >> rate >> samples;
    if (signals < 8 || signals > 16 || std::lround(rate) != 500 || samples < kSamples) {
        return false;
    }
    const char* const kWanted[kLeads] = {"i", "ii", "v1", "v2", "v3", "v4", "v5", "v6"};
    int column[kLeads];
    double gain[kLeads] = {};
    double baseline[kLeads] = {};
    std::fill(std::begin(column), std::end(column), -1);
    fs::path data;
    for (int s = 0; s < signals && std::getline(hea, line); ++s) {
        std::istringstream field(line);
        std::string file, format, gainText, skip, name;
        field >> file >> format >> gainText;
        for (int k = 0; k < 5; ++k) {
            field >> skip;  // resolution, zero, first value, checksum, block size
        }
        field >> name;
        if (format != "16") {
            return false;
        }
        data = header.parent_path() / file;
        for (int lead = 0; lead < kLeads; ++lead) {
            if (Lower(name) == kWanted[lead]) {
                column[lead] = s;
                gain[lead] = std::atof(gainText.c_str());
                const auto open = gainText.find('(');
                baseline[lead] =
                    open == std::string::npos ? 0.0 : std::atof(gainText.c_str() + open + 1);
            }
        }
    }
    while (std::getline(hea, line)) {
        const auto at = line.find("<age>:");
        if (at != std::string::npos) {
            out->ageYears = std::atoi(line.c_str() + at + 6);
        }
    }
    for (int lead = 0; lead < kLeads; ++lead) {
        if (column[lead] < 0 || gain[lead] <= 0) {
            return false;
        }
    }
    std::ifstream dat(data, std::ios::binary);
    std::vector<int16_t> raw(static_cast<std::size_t>(kSamples) * signals);
    if (!dat.read(reinterpret_cast<char*>(raw.data()),
                  static_cast<std::streamsize>(raw.size() * 2))) {
        return false;
    }
    out->name = record;
    out->interleaved.resize(static_cast<std::size_t>(kSamples) * kLeads);
    for (int k = 0; k < kSamples; ++k) {
        for (int lead = 0; lead < kLeads; ++lead) {
            const double mv =
                (raw[static_cast<std::size_t>(k) * signals + column[lead]] - baseline[lead]) /
                gain[lead];
            out->interleaved[static_cast<std::size_t>(k) * kLeads + lead] =
                static_cast<int16_t>(std::clamp(std::lround(mv * 1000.0), -32768L, 32767L));
        }
    }
    return true;
}

// The first records (by name) of a folder and its sub-folders.
std::vector<Recording> ReadFolder(const fs::path& folder, int most) {
    std::vector<fs::path> headers;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().extension() == ".hea") {
            headers.push_back(it->path());
        }
    }
    std::sort(headers.begin(), headers.end());
    std::vector<Recording> recordings;
    for (const fs::path& header : headers) {
        if (static_cast<int>(recordings.size()) >= most) {
            break;
        }
        Recording r;
        if (ReadWfdb(header, &r)) {
            recordings.push_back(std::move(r));
        }
    }
    return recordings;
}

std::vector<Recording> Synthetic() {
    struct Kind {
        const char* name;
        double rate;
        recsim::Rhythm rhythm;
        int pvcEvery;
    };
    const Kind kinds[] = {{"synthetic_sinus_72", 72, recsim::Rhythm::kSinus, 0},
                          {"synthetic_af_95", 95, recsim::Rhythm::kAtrialFibrillation, 0},
                          {"synthetic_flutter", 75, recsim::Rhythm::kAtrialFlutter, 0},
                          {"synthetic_pvc_60", 60, recsim::Rhythm::kSinus, 4}};
    std::vector<Recording> recordings;
    for (const Kind& kind : kinds) {
        recsim::SignalOptions options;
        options.dHeartRate = kind.rate;
        options.rhythm = kind.rhythm;
        options.nPvcEvery = kind.pvcEvery;
        options.dMuscleMv = 0.01;
        recsim::CSyntheticEcg ecg(options);
        Recording r;
        r.name = kind.name;
        r.interleaved.resize(static_cast<std::size_t>(kSamples) * kLeads);
        for (int k = 0; k < kSamples; ++k) {
            const recsim::Sample s = ecg.Next();
            for (int lead = 0; lead < kLeads; ++lead) {
                // Units of 0.5 microvolt to microvolts.
                r.interleaved[static_cast<std::size_t>(k) * kLeads + lead] =
                    static_cast<int16_t>(s.anLeads[lead] / 2);
            }
        }
        recordings.push_back(std::move(r));
    }
    return recordings;
}

class Bytes {
  public:
    void U8(int v) { m_bytes.push_back(static_cast<uint8_t>(v)); }
    void I16(int v) {
        const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
        m_bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        m_bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    bool Write(const fs::path& path) const {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(m_bytes.data()),
                   static_cast<std::streamsize>(m_bytes.size()));
        return static_cast<bool>(file);
    }

  private:
    std::vector<uint8_t> m_bytes;
};

// fuzz_analysis_input: the pacemaker block, the age's three characters, the samples.
Bytes AnalysisInputSeed(const Recording& r) {
    Bytes b;
    for (int k = 0; k < qa::kPaceValues; ++k) {
        b.I16(0);
    }
    char age[8];
    std::snprintf(age, sizeof age, "%3d", std::clamp(r.ageYears, 0, 999));
    for (int k = 0; k < 3; ++k) {
        b.U8(age[k]);
    }
    for (const int16_t v : r.interleaved) {
        b.I16(v);
    }
    return b;
}

// fuzz_atrial_activity: leads II, III, aVF and V1 whole, the beats the analysis found.
Bytes AtrialSeed(const Recording& r, const std::vector<int>& fiducials) {
    Bytes b;
    b.U8(3);  // four leads
    auto at = [&](int k, int lead) {
        return r.interleaved[static_cast<std::size_t>(k) * kLeads + lead];
    };
    for (int which = 0; which < 4; ++which) {
        b.U8(kSamples & 0xFF);  // a period of the whole recording: 1 + (byte | byte << 8) - 1
        b.U8(kSamples >> 8);
        for (int k = 0; k < kSamples; ++k) {
            const int i = at(k, 0);
            const int ii = at(k, 1);
            const int values[4] = {ii, ii - i, ii - i / 2, at(k, 2)};
            b.I16(values[which]);
        }
    }
    const int beats = std::min<int>(static_cast<int>(fiducials.size()), 39);
    b.I16(beats > 0 ? fiducials[0] : 0);
    b.U8(beats);
    for (int k = 0; k < beats; ++k) {
        b.I16(k + 1 < beats ? fiducials[static_cast<std::size_t>(k) + 1] -
                                  fiducials[static_cast<std::size_t>(k)]
                            : 0);
    }
    b.U8(0);  // every beat dominant
    b.U8(1);
    b.I16(60);
    b.I16(100);
    return b;
}

// fuzz_interpretation (an even first byte): the interpretation's input as the analysis made it.
Bytes InterpretationSeed(const qa::CInterpretationInput& in) {
    Bytes b;
    b.U8(2 * 10);  // even: the interpretation, statement lines of language 20 % 130
    for (const int v : {in.m_nPDur, in.m_nPR, in.m_nQrsDur, in.m_nQT, in.m_nQTc, in.m_nRR,
                        in.m_nPAxis, in.m_nQrsAxis, in.m_nTAxis, in.m_nAtrialRate}) {
        b.I16(v);
    }
    b.U8(in.m_bAtrialRegular ? 1 : 0);
    b.I16(in.m_nAgeYears);
    b.I16(in.m_nAgeDays);
    b.U8(static_cast<int>(in.m_eSex));
    for (const qa::CInterpLead& l : in.m_leads) {
        b.U8(l.m_bMeasured ? 1 : 0);
        for (const int v :
             {l.m_nQDur, l.m_nQAmp, l.m_nRDur, l.m_nRAmp, l.m_nSDur, l.m_nSAmp, l.m_nRpDur,
              l.m_nRpAmp, l.m_nSpDur, l.m_nSpAmp, l.m_nStJ, l.m_nStJx, l.m_nTPlus, l.m_nTMinus}) {
            b.I16(v);
        }
        b.I16(l.m_nRPeakMs);
        b.U8((l.m_bRNotched ? 1 : 0) | (l.m_bRSlurred ? 2 : 0));
    }
    const int waves = std::min<int>(static_cast<int>(in.m_atrialWavesMs.size()), 63);
    b.U8(waves);
    for (int k = 0; k < waves; ++k) {
        b.I16(in.m_atrialWavesMs[static_cast<std::size_t>(k)]);
    }
    const int spikes = std::min<int>(static_cast<int>(in.m_spikesMs.size()), 47);
    b.U8(spikes);
    for (int k = 0; k < spikes; ++k) {
        b.I16(in.m_spikesMs[static_cast<std::size_t>(k)]);
    }
    for (const qa::CInterpBeat& beat : in.m_beats) {
        b.I16(beat.m_nRMs);
        b.U8(static_cast<int>(beat.m_eType) | (beat.m_bP ? 4 : 0));
        b.I16(beat.m_nPRMs);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTPUT_FOLDER [DATA_FOLDER] [RECORDS]\n");
        return 2;
    }
    const fs::path output = argv[1];
    const int most = argc > 3 ? std::max(1, std::atoi(argv[3])) : 4;
    std::vector<Recording> recordings;
    if (argc > 2 && fs::is_directory(argv[2])) {
        for (const char* set : {"ludb/data", "ptbxl500/records500"}) {
            std::vector<Recording> some = ReadFolder(fs::path(argv[2]) / set, most);
            for (Recording& r : some) {
                r.name = fs::path(set).begin()->string() + "_" + r.name;
                recordings.push_back(std::move(r));
            }
        }
    }
    const bool real = !recordings.empty();
    if (!real) {
        recordings = Synthetic();
    }
    for (const char* target : {"analysis_input", "atrial_activity", "interpretation"}) {
        fs::create_directories(output / target);
    }
    for (const Recording& r : recordings) {
        const qa::CPipelineResult result = qa::RunPipeline(r.interleaved.data(), kSamples, {}, 0);
        const qa::CInterpretationInput in =
            qa::InterpretationInputFrom(result, {}, r.ageYears, qa::ESex::kUnknown);
        if (!AnalysisInputSeed(r).Write(output / "analysis_input" / r.name) ||
            !AtrialSeed(r, result.m_fiducials).Write(output / "atrial_activity" / r.name) ||
            !InterpretationSeed(in).Write(output / "interpretation" / r.name)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write into %s\n", output.c_str());
            return 1;
        }
    }
    std::printf("make_fuzz_seeds: %zu %s recordings\n", recordings.size(),
                real ? "real" : "synthetic");
    return 0;
}
