// Beat typing on the MIT-BIH Arrhythmia Database in ../shared/data/mitdb, reported as the
// AAMI EC57 figures: ventricular (VEB) and supraventricular (SVEB) ectopic beats, sensitivity
// and positive predictivity, through the analysis' own 10-second path. Each record's 30 minutes
// are cut into consecutive 10-second windows; each window is resampled from 360 to 500 per
// second and handed to the pipeline with the two recorded leads in their places (MLII as lead
// II, the chest lead as recorded) and the other leads absent (zero), as a recording with
// electrodes off would give them. Our beat types are those the interpretation sees
// (ventricular, premature of the dominant shape, dominant).
//
// Reference beats are matched to ours within 150 ms. AAMI classes: N (N L R e j), S (A a J S),
// V (V E), F (fusion), Q (paced, unclassifiable). As in EC57, the paced records (102 104 107
// 217) are left out; F and Q beats count neither way for VEB and SVEB. A reference beat that
// we do not detect is a miss of its class.
// Run: build/release/bench/bench_mitdb_typing [mitdb folder]   (MITDB_VERBOSE=1: per record)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mitdb_reader.h"
#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace {

struct CTwoLeads {
    double m_dRate = 360;
    int m_nZero[2] = {1024, 1024};
    int m_nGain[2] = {200, 200};
    std::string m_name[2];
    std::vector<int> m_sig[2];
};

bool ReadTwoLeads(const std::string& base, CTwoLeads* rec) {
    std::ifstream hea(base + ".hea");
    std::string line;
    if (!std::getline(hea, line)) {
        return false;
    }
    std::istringstream first(line);
    std::string name;
    int signals = 0;
    first >> name >> signals >> rec->m_dRate;
    if (signals != 2) {
        return false;
    }
    for (int s = 0; s < 2; ++s) {
        if (!std::getline(hea, line)) {
            return false;
        }
        std::istringstream sig(line);
        std::string file, token;
        int format = 0, bits = 0, first0 = 0;
        sig >> file >> format >> rec->m_nGain[s] >> bits >> rec->m_nZero[s] >> first0;
        while (sig >> token) {
            rec->m_name[s] = token;
        }
        if (format != 212 || rec->m_nGain[s] <= 0) {
            return false;
        }
    }
    const std::vector<uint8_t> dat = mitdb::ReadAll(base + ".dat");
    for (size_t i = 0; i + 3 <= dat.size(); i += 3) {
        int s0 = dat[i] | ((dat[i + 1] & 0x0F) << 8);
        int s1 = dat[i + 2] | ((dat[i + 1] & 0xF0) << 4);
        s0 -= (s0 & 0x800) ? 0x1000 : 0;
        s1 -= (s1 & 0x800) ? 0x1000 : 0;
        rec->m_sig[0].push_back(s0);
        rec->m_sig[1].push_back(s1);
    }
    return !rec->m_sig[0].empty();
}

// The position of a named lead among the unit's 8 (I, II, V1 ... V6); -1 when not one of them.
int InputPosition(const std::string& name) {
    if (name == "MLII") {
        return 1;
    }
    if (name.size() == 2 && name[0] == 'V' && name[1] >= '1' && name[1] <= '6') {
        return 2 + (name[1] - '1');
    }
    return -1;
}

enum EAami { kN, kS, kV, kF, kQ, kNone };

EAami AamiClass(int code) {
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 11:
        case 25:
        case 34:
            return kN;
        case 4:
        case 7:
        case 8:
        case 9:
        case 35:
            return kS;
        case 5:
        case 10:
        case 41:
            return kV;
        case 6:
            return kF;
        case 12:
        case 13:
        case 30:
        case 38:
            return kQ;
        default:
            return kNone;
    }
}

struct CCounts {
    // [reference class N S V F Q][ours: dominant 0, premature 1, ventricular 2, not detected 3]
    long m_n[5][4] = {};
    long m_nExtra = 0;  // our beats without a reference beat
    void Add(const CCounts& o) {
        for (int a = 0; a < 5; ++a) {
            for (int b = 0; b < 4; ++b) {
                m_n[a][b] += o.m_n[a][b];
            }
        }
        m_nExtra += o.m_nExtra;
    }
    // EC57 figures for one ectopic class (kV: ours 2; kS: ours 1). F and Q count neither way.
    void Figures(int ref, int ours, double* pSe, double* pPp, long* pTp, long* pFn,
                 long* pFp) const {
        const long tp = m_n[ref][ours];
        long fn = 0, fp = 0;
        for (int b = 0; b < 4; ++b) {
            fn += b == ours ? 0 : m_n[ref][b];
        }
        for (int a : {kN, kS, kV}) {
            fp += a == ref ? 0 : m_n[a][ours];
        }
        *pTp = tp;
        *pFn = fn;
        *pFp = fp;
        *pSe = tp + fn > 0 ? 100.0 * static_cast<double>(tp) / static_cast<double>(tp + fn) : 0;
        *pPp = tp + fp > 0 ? 100.0 * static_cast<double>(tp) / static_cast<double>(tp + fp) : 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path(QUORVI_SHARED_DATA_DIR) / "mitdb";
    if (!fs::exists(dir / "100.hea")) {
        std::printf("MIT-BIH records not found at %s: nothing measured\n", dir.string().c_str());
        return 0;
    }
    const bool verbose = std::getenv("MITDB_VERBOSE") != nullptr;
    std::vector<std::string> ids;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".hea") {
            ids.push_back(e.path().stem().string());
        }
    }
    std::sort(ids.begin(), ids.end());
    const char* kPaced[] = {"102", "104", "107", "217"};
    CCounts total;
    int windows = 0, failedWindows = 0, records = 0;
    std::printf(
        "record  leads        windows  failed     VEB Se    VEB +P     SVEB Se   SVEB +P\n");
    for (const std::string& id : ids) {
        if (std::find(std::begin(kPaced), std::end(kPaced), id) != std::end(kPaced)) {
            continue;
        }
        CTwoLeads rec;
        std::vector<mitdb::Annotation> ann;
        std::string error;
        if (!ReadTwoLeads((dir / id).string(), &rec) ||
            !mitdb::ReadAnnotations((dir / (id + ".atr")).string(), &ann, &error)) {
            std::printf("%s: not readable\n", id.c_str());
            continue;
        }
        const int pos[2] = {InputPosition(rec.m_name[0]), InputPosition(rec.m_name[1])};
        ++records;
        CCounts counts;
        const double step = rec.m_dRate / 500.0;  // input samples per output sample
        const long length = static_cast<long>(rec.m_sig[0].size());
        const long window = static_cast<long>(std::lround(10.0 * rec.m_dRate));
        int recWindows = 0, recFailed = 0;
        std::vector<int16_t> in(static_cast<size_t>(qa::kInputSamples) * 8);
        for (long start = 0; start + window <= length; start += window) {
            std::fill(in.begin(), in.end(), int16_t{0});
            for (int s = 0; s < 2; ++s) {
                if (pos[s] < 0) {
                    continue;
                }
                for (int n = 0; n < qa::kInputSamples; ++n) {
                    const double t = static_cast<double>(start) + n * step;
                    const long k = static_cast<long>(t);
                    const double f = t - static_cast<double>(k);
                    const double a = rec.m_sig[s][static_cast<size_t>(k)];
                    const double b = k + 1 < length ? rec.m_sig[s][static_cast<size_t>(k + 1)] : a;
                    const double uv = (a + f * (b - a) - rec.m_nZero[s]) * 1000.0 / rec.m_nGain[s];
                    in[static_cast<size_t>(n) * 8 + static_cast<size_t>(pos[s])] =
                        static_cast<int16_t>(std::clamp(std::lround(uv), -32768L, 32767L));
                }
            }
            ++recWindows;
            const qa::CPipelineResult r = qa::RunPipeline(in.data(), qa::kInputSamples, {}, 0);
            std::vector<std::pair<double, int>> ours;  // time in s from the window start, type
            if (r.m_nResult == qa::kResultOk) {
                const qa::CInterpretationInput ii = qa::InterpretationInputFrom(r, {}, 50, {});
                for (const qa::CInterpBeat& b : ii.m_beats) {
                    ours.emplace_back(b.m_nRMs / 1000.0, static_cast<int>(b.m_eType));
                }
            } else {
                ++recFailed;
            }
            std::vector<bool> used(ours.size(), false);
            for (const mitdb::Annotation& a : ann) {
                if (a.nSample < start || a.nSample >= start + window || !mitdb::IsBeat(a.nCode)) {
                    continue;
                }
                const EAami c = AamiClass(a.nCode);
                if (c == kNone) {
                    continue;
                }
                const double t = static_cast<double>(a.nSample - start) / rec.m_dRate;
                int best = -1;
                for (size_t k = 0; k < ours.size(); ++k) {
                    const double d = std::fabs(ours[k].first - t);
                    if (!used[k] && d <= 0.15 &&
                        (best < 0 || d < std::fabs(ours[static_cast<size_t>(best)].first - t))) {
                        best = static_cast<int>(k);
                    }
                }
                if (best >= 0) {
                    used[static_cast<size_t>(best)] = true;
                    ++counts.m_n[c][ours[static_cast<size_t>(best)].second];
                } else {
                    ++counts.m_n[c][3];
                }
            }
            for (bool u : used) {
                counts.m_nExtra += u ? 0 : 1;
            }
        }
        windows += recWindows;
        failedWindows += recFailed;
        total.Add(counts);
        if (verbose) {
            double se = 0, pp = 0, sse = 0, spp = 0;
            long tp = 0, fn = 0, fp = 0, stp = 0, sfn = 0, sfp = 0;
            counts.Figures(kV, 2, &se, &pp, &tp, &fn, &fp);
            counts.Figures(kS, 1, &sse, &spp, &stp, &sfn, &sfp);
            std::printf("%-6s  %-5s %-5s  %7d  %6d  %4ld/%-5ld %4ld/%-5ld  %4ld/%-5ld %4ld/%-5ld\n",
                        id.c_str(), rec.m_name[0].c_str(), rec.m_name[1].c_str(), recWindows,
                        recFailed, tp, tp + fn, tp, tp + fp, stp, stp + sfn, stp, stp + sfp);
        }
    }
    double se = 0, pp = 0;
    long tp = 0, fn = 0, fp = 0;
    std::printf(
        "\n%d records (paced 102 104 107 217 left out), %d windows of 10 s, %d without a "
        "result\n",
        records, windows, failedWindows);
    std::printf(
        "reference beats by class (rows) against our types (dominant, premature of the "
        "dominant shape, ventricular, not detected):\n");
    const char* names[5] = {"N", "S", "V", "F", "Q"};
    for (int a = 0; a < 5; ++a) {
        std::printf("  %s  %8ld %8ld %8ld %8ld\n", names[a], total.m_n[a][0], total.m_n[a][1],
                    total.m_n[a][2], total.m_n[a][3]);
    }
    std::printf("  our beats without a reference beat: %ld\n", total.m_nExtra);
    total.Figures(kV, 2, &se, &pp, &tp, &fn, &fp);
    std::printf("\nVEB:  Se %5.1f %% (%ld of %ld)  +P %5.1f %% (%ld of %ld)\n", se, tp, tp + fn, pp,
                tp, tp + fp);
    total.Figures(kS, 1, &se, &pp, &tp, &fn, &fp);
    std::printf("SVEB: Se %5.1f %% (%ld of %ld)  +P %5.1f %% (%ld of %ld)\n", se, tp, tp + fn, pp,
                tp, tp + fp);
    long detected = 0, refs = 0;
    for (int a = 0; a < 5; ++a) {
        for (int b = 0; b < 4; ++b) {
            refs += total.m_n[a][b];
            detected += b < 3 ? total.m_n[a][b] : 0;
        }
    }
    std::printf("QRS detection: Se %.2f %% (%ld of %ld), +P %.2f %%\n",
                refs > 0 ? 100.0 * static_cast<double>(detected) / static_cast<double>(refs) : 0,
                detected, refs,
                detected + total.m_nExtra > 0 ? 100.0 * static_cast<double>(detected) /
                                                    static_cast<double>(detected + total.m_nExtra)
                                              : 0);
    return 0;
}
