// Delineation accuracy on the Lobachevsky University database (LUDB): for every record the
// experts' P duration, PR, QRS duration and QT (median over the annotated beats; the experts
// mark each lead on its own, so a beat's global onset is its earliest onset across the twelve
// leads and its global offset the latest) against the analysis core's global measurements.
// Prints one row per record, the mean and standard deviation of the differences beside the
// limits of IEC 60601-2-25, and the records with the largest errors, for all records, the
// development half (odd-numbered records) and the held-out half (even-numbered records).
//
// Usage: bench_ludb [LUDB folder]   (default: the shared data folder's ludb/)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ludb_limb_gains.h"
#include "quorvi_analysis/analysis.h"
#include "quorvi_analysis/pipeline.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace {

const char* kLeadFiles[12] = {"i",  "ii", "iii", "avr", "avl", "avf",
                              "v1", "v2", "v3",  "v4",  "v5",  "v6"};

struct CRecord {
    int nSamples = 0;
    std::vector<double> gain, base;
    std::vector<std::string> names;
    std::vector<int16_t> raw;  // interleaved, 12 channels
};

bool ReadHeader(const fs::path& path, CRecord& rec) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    std::istringstream first(line);
    std::string name;
    int channels = 0, rate = 0;
    first >> name >> channels >> rate >> rec.nSamples;
    if (channels != 12 || rate != 500 || rec.nSamples <= 0) {
        return false;
    }
    for (int c = 0; c < channels && std::getline(in, line); ++c) {
        std::istringstream s(line);
        std::string file, fmt, gainText, dummy;
        s >> file >> fmt >> gainText;
        for (int k = 0; k < 4; ++k) {
            s >> dummy;
        }
        std::string leadName;
        s >> leadName;
        double g = 0, b = 0;
        if (std::sscanf(gainText.c_str(), "%lf(%lf)", &g, &b) < 1 || g <= 0) {
            return false;
        }
        rec.gain.push_back(g);
        rec.base.push_back(b);
        rec.names.push_back(leadName);
    }
    return rec.gain.size() == 12;
}

bool ReadSignal(const fs::path& path, CRecord& rec) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    const size_t values = static_cast<size_t>(rec.nSamples) * 12;
    if (bytes.size() < values * 2) {
        return false;
    }
    rec.raw.resize(values);
    for (size_t k = 0; k < values; ++k) {
        rec.raw[k] = static_cast<int16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    }
    return true;
}

struct CMark {
    int nTime;
    int nCode;
};

// WFDB "MIT" annotation file: 16-bit little-endian words, top 6 bits code, low 10 bits time
// increment; 59 SKIP (32-bit interval follows, high word first), 60-62 carry no time,
// 63 AUX (low 10 bits byte count, padded to even); 0 ends.
std::vector<CMark> ReadAnnotations(const fs::path& path) {
    std::vector<CMark> marks;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t i = 0;
    long t = 0;
    auto word = [&](size_t at) { return static_cast<unsigned>(b[at] | (b[at + 1] << 8)); };
    while (i + 1 < b.size()) {
        const unsigned w = word(i);
        i += 2;
        const unsigned code = w >> 10, value = w & 0x3FF;
        if (code == 0 && value == 0) {
            break;
        }
        if (code == 59) {
            if (i + 3 >= b.size()) {
                break;
            }
            const long interval = (static_cast<long>(word(i)) << 16) | word(i + 2);
            t += interval;
            i += 4;
        } else if (code == 63) {
            i += (value + 1) & ~1u;
        } else if (code >= 60) {
            continue;
        } else {
            t += value;
            marks.push_back({static_cast<int>(t), static_cast<int>(code)});
        }
    }
    return marks;
}

struct CWave {
    int nOn, nPeak, nOff;  // -1 when missing
    char type;             // 'p', 'N', 't'
};

std::vector<CWave> Waves(const std::vector<CMark>& marks) {
    std::vector<CWave> waves;
    for (size_t k = 0; k < marks.size(); ++k) {
        char type = 0;
        if (marks[k].nCode == 24) {
            type = 'p';
        } else if (marks[k].nCode == 1) {
            type = 'N';
        } else if (marks[k].nCode == 27) {
            type = 't';
        }
        if (type == 0) {
            continue;
        }
        CWave w{-1, marks[k].nTime, -1, type};
        if (k > 0 && marks[k - 1].nCode == 39) {
            w.nOn = marks[k - 1].nTime;
        }
        if (k + 1 < marks.size() && marks[k + 1].nCode == 40) {
            w.nOff = marks[k + 1].nTime;
        }
        waves.push_back(w);
    }
    return waves;
}

double MedianOf(std::vector<double> v) {
    if (v.empty()) {
        return NAN;
    }
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// Beats are numbered by the QRS peaks of the lead with most QRS marks; a wave of another lead
// belongs to the beat whose QRS peak is nearest.
size_t ReferenceLead(const std::vector<std::vector<CWave>>& leads) {
    size_t ref = 0;
    auto qrsCount = [&](size_t l) {
        return std::count_if(leads[l].begin(), leads[l].end(),
                             [](const CWave& w) { return w.type == 'N'; });
    };
    for (size_t l = 1; l < leads.size(); ++l) {
        if (qrsCount(l) > qrsCount(ref)) {
            ref = l;
        }
    }
    return ref;
}

// The expert beat (anything with an nPeak) whose QRS peak is nearest to our beat's fiducial
// point and within 50 samples of it; null when none is.
template <typename TBeat>
const TBeat* NearestExpertBeat(const std::vector<TBeat>& experts, int fiducial) {
    const TBeat* best = nullptr;
    for (const TBeat& x : experts) {
        if (std::abs(x.nPeak - fiducial) < 50 &&
            (best == nullptr || std::abs(x.nPeak - fiducial) < std::abs(best->nPeak - fiducial))) {
            best = &x;
        }
    }
    return best;
}

struct CExpert {
    double p = NAN, pr = NAN, qrs = NAN, qt = NAN;
};

// medianLead: false gives the global values (earliest onset, latest offset across leads), true
// the median lead's onset and offset.
CExpert ExpertValues(const std::vector<std::vector<CWave>>& leads, bool medianLead = false) {
    // Beats: the QRS peaks of the lead with most QRS annotations; a wave of another lead
    // belongs to the beat whose QRS peak is nearest.
    const size_t ref = ReferenceLead(leads);
    std::vector<int> peaks;
    for (const CWave& w : leads[ref]) {
        if (w.type == 'N') {
            peaks.push_back(w.nPeak);
        }
    }
    std::vector<double> pd, pr, qd, qt;
    for (size_t b = 0; b < peaks.size(); ++b) {
        const int prev = b > 0 ? peaks[b - 1] : -100000;
        const int next = b + 1 < peaks.size() ? peaks[b + 1] : 100000;
        int qOn = INT32_MAX, qOff = -1, pOn = INT32_MAX, pOff = -1, tOff = -1;
        std::vector<double> mqOn, mqOff, mpOn, mpOff, mtOff;
        auto mark = [](int value, int& extreme, bool earliest, std::vector<double>& all) {
            if (value < 0) {
                return;
            }
            extreme = earliest ? std::min(extreme, value) : std::max(extreme, value);
            all.push_back(value);
        };
        for (const auto& lead : leads) {
            for (const CWave& w : lead) {
                if (w.type == 'N' && std::abs(w.nPeak - peaks[b]) < 50) {
                    mark(w.nOn, qOn, true, mqOn);
                    mark(w.nOff, qOff, false, mqOff);
                } else if (w.type == 'p' && w.nPeak < peaks[b] && w.nPeak > prev &&
                           peaks[b] - w.nPeak < 250) {
                    mark(w.nOn, pOn, true, mpOn);
                    mark(w.nOff, pOff, false, mpOff);
                } else if (w.type == 't' && w.nPeak > peaks[b] && w.nPeak < next) {
                    mark(w.nOff, tOff, false, mtOff);
                }
            }
        }
        if (medianLead) {
            auto med = [](std::vector<double>& v, int none) {
                return v.empty() ? none : static_cast<int>(std::lround(MedianOf(v)));
            };
            qOn = med(mqOn, INT32_MAX);
            qOff = med(mqOff, -1);
            pOn = med(mpOn, INT32_MAX);
            pOff = med(mpOff, -1);
            tOff = med(mtOff, -1);
        }
        if (qOn != INT32_MAX && qOff >= 0) {
            qd.push_back(2.0 * (qOff - qOn));
            if (tOff >= 0)
                qt.push_back(2.0 * (tOff - qOn));
            if (pOn != INT32_MAX)
                pr.push_back(2.0 * (qOn - pOn));
        }
        if (pOn != INT32_MAX && pOff >= 0) {
            pd.push_back(2.0 * (pOff - pOn));
        }
    }
    CExpert e;
    e.p = MedianOf(pd);
    e.pr = MedianOf(pr);
    e.qrs = MedianOf(qd);
    e.qt = MedianOf(qt);
    return e;
}

struct CDiff {
    int nRecord;
    double d;
};

// --- P wave limits against the experts' ------------------------------------------------------
// The experts' global limits of each beat (earliest P onset, latest P offset, earliest QRS
// onset across the twelve leads), by the beat's QRS peak in the lead with most QRS marks.
struct CExpertBeat {
    int nPeak = 0, nPOn = -1, nPOff = -1, nQrsOn = -1;
};
std::vector<CExpertBeat> ExpertBeats(const std::vector<std::vector<CWave>>& leads) {
    const size_t ref = ReferenceLead(leads);
    std::vector<CExpertBeat> beats;
    for (const CWave& w : leads[ref]) {
        if (w.type == 'N') {
            beats.push_back({w.nPeak, -1, -1, -1});
        }
    }
    for (size_t b = 0; b < beats.size(); ++b) {
        const int peak = beats[b].nPeak;
        const int prev = b > 0 ? beats[b - 1].nPeak : -100000;
        for (const auto& lead : leads) {
            for (const CWave& w : lead) {
                auto earliest = [](int v, int& x) {
                    if (v >= 0 && (x < 0 || v < x)) {
                        x = v;
                    }
                };
                if (w.type == 'N' && std::abs(w.nPeak - peak) < 50) {
                    earliest(w.nOn, beats[b].nQrsOn);
                } else if (w.type == 'p' && w.nPeak < peak && w.nPeak > prev &&
                           peak - w.nPeak < 250) {
                    earliest(w.nOn, beats[b].nPOn);
                    if (w.nOff >= 0) {
                        beats[b].nPOff = std::max(beats[b].nPOff, w.nOff);
                    }
                }
            }
        }
    }
    return beats;
}

// Our P onset, P offset and QRS onset less the experts', in ms, on the representative beat's
// time axis: each expert limit is taken relative to the fiducial of the averaged beat it belongs
// to and the median over the beats placed at the representative beat's fiducial. PR error =
// QRS onset error - P onset error; P duration error = P offset error - P onset error.
struct CLimitErrors {
    double pOn = NAN, pOff = NAN, qrsOn = NAN;
};
CLimitErrors LimitErrors(const qa::CPipelineResult& r, const std::vector<CExpertBeat>& experts) {
    CLimitErrors e;
    const qa::CFiducials& p = r.m_global.m_points;
    if (r.m_nResult != 0 || p.m_nQrsOn == qa::kNoPoint) {
        return e;
    }
    std::vector<double> pOn, pOff, qOn;
    for (const qa::CBeat& b : r.m_typing.m_beats) {
        if (!b.m_bAveraged) {
            continue;
        }
        const CExpertBeat* best = NearestExpertBeat(experts, b.m_nFiducial);
        if (best == nullptr) {
            continue;
        }
        const int shift = qa::kRepFiducial - b.m_nFiducial;
        if (best->nQrsOn >= 0) {
            qOn.push_back(best->nQrsOn + shift);
        }
        if (best->nPOn >= 0 && best->nPOff >= 0) {
            pOn.push_back(best->nPOn + shift);
            pOff.push_back(best->nPOff + shift);
        }
    }
    if (!qOn.empty()) {
        e.qrsOn = 2.0 * (p.m_nQrsOn - MedianOf(qOn));
    }
    if (!pOn.empty() && p.m_nPOn != qa::kNoPoint) {
        e.pOn = 2.0 * (p.m_nPOn - MedianOf(pOn));
        e.pOff = 2.0 * (p.m_nPOff - MedianOf(pOff));
    }
    return e;
}
// --- end of the P wave limits -------------------------------------------------------------

// --- T offset against the experts' -----------------------------------------------------------
// The experts' T offsets of each beat, lead by lead, by the beat's QRS peak in the lead with
// most QRS marks; -1 where a lead has no T mark.
struct CExpertT {
    int nPeak = 0;
    std::array<int, 12> tOff{};
};
std::vector<CExpertT> ExpertTOffsets(const std::vector<std::vector<CWave>>& leads) {
    const size_t ref = ReferenceLead(leads);
    std::vector<CExpertT> beats;
    for (const CWave& w : leads[ref]) {
        if (w.type == 'N') {
            CExpertT b;
            b.nPeak = w.nPeak;
            b.tOff.fill(-1);
            beats.push_back(b);
        }
    }
    for (size_t b = 0; b < beats.size(); ++b) {
        const int next = b + 1 < beats.size() ? beats[b + 1].nPeak : 100000;
        for (size_t l = 0; l < leads.size() && l < 12; ++l) {
            for (const CWave& w : leads[l]) {
                if (w.type == 't' && w.nPeak > beats[b].nPeak && w.nPeak < next && w.nOff >= 0) {
                    beats[b].tOff[l] = std::max(beats[b].tOff[l], w.nOff);
                }
            }
        }
    }
    return beats;
}
// Our T offset less the experts' latest and median lead's, in ms, on the representative beat's
// time axis (as the P wave limits above); lead[l] is each lead's own mark there (samples, NAN
// where none).
struct CTOffErrors {
    double latest = NAN, median = NAN;
    std::array<double, 12> lead{};
};
CTOffErrors TOffErrors(const qa::CPipelineResult& r, const std::vector<CExpertT>& experts) {
    CTOffErrors e;
    e.lead.fill(NAN);
    const qa::CFiducials& p = r.m_global.m_points;
    if (r.m_nResult != 0 || p.m_nTOff == qa::kNoPoint) {
        return e;
    }
    std::vector<double> latest, median;
    std::array<std::vector<double>, 12> lead;
    for (const qa::CBeat& b : r.m_typing.m_beats) {
        if (!b.m_bAveraged) {
            continue;
        }
        const CExpertT* best = NearestExpertBeat(experts, b.m_nFiducial);
        if (best == nullptr) {
            continue;
        }
        const int shift = qa::kRepFiducial - b.m_nFiducial;
        std::vector<double> marks;
        for (int l = 0; l < 12; ++l) {
            if (best->tOff[l] >= 0) {
                marks.push_back(best->tOff[l] + shift);
                lead[l].push_back(best->tOff[l] + shift);
            }
        }
        if (!marks.empty()) {
            latest.push_back(*std::max_element(marks.begin(), marks.end()));
            median.push_back(MedianOf(marks));
        }
    }
    if (!latest.empty()) {
        e.latest = 2.0 * (p.m_nTOff - MedianOf(latest));
        e.median = 2.0 * (p.m_nTOff - MedianOf(median));
    }
    for (int l = 0; l < 12; ++l) {
        e.lead[l] = MedianOf(lead[l]);
    }
    return e;
}
// --- end of the T offset ------------------------------------------------------------------

void Summary(const char* name, std::vector<CDiff> diffs, double meanLimit, double sdLimit) {
    if (diffs.empty()) {
        std::printf("%-6s no records\n", name);
        return;
    }
    double mean = 0;
    for (const CDiff& d : diffs)
        mean += d.d;
    mean /= diffs.size();
    double var = 0;
    for (const CDiff& d : diffs)
        var += (d.d - mean) * (d.d - mean);
    const double sd = diffs.size() > 1 ? std::sqrt(var / (diffs.size() - 1)) : 0.0;
    std::sort(diffs.begin(), diffs.end(),
              [](const CDiff& a, const CDiff& b) { return std::fabs(a.d) > std::fabs(b.d); });
    std::printf(
        "%-6s n=%3zu  mean %+7.1f ms (limit +-%4.0f) %s  SD %6.1f ms (limit %4.0f) %s"
        "  worst:",
        name, diffs.size(), mean, meanLimit, std::fabs(mean) <= meanLimit ? "ok  " : "OVER", sd,
        sdLimit, sd <= sdLimit ? "ok  " : "OVER");
    for (size_t k = 0; k < std::min<size_t>(6, diffs.size()); ++k) {
        std::printf(" %d(%+.0f)", diffs[k].nRecord, diffs[k].d);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(QUORVI_SHARED_DATA_DIR) / "ludb";
    const fs::path data = root / "data";
    if (!fs::exists(data)) {
        std::printf("bench_ludb: %s not found, nothing measured\n", data.string().c_str());
        return 0;
    }
    const bool verbose = std::getenv("LUDB_VERBOSE") != nullptr;
    std::vector<CDiff> dp, dpr, dqrs, dqt;
    std::vector<CDiff> mp, mpr, mqrs, mqt;                  // against the median lead's marks
    std::vector<CDiff> ePOn, ePOff, eQrsOn;                 // limits on the representative beat
    std::vector<CDiff> eTOff, eTOffMedian;                  // T offset on the representative beat
    std::map<std::string, std::vector<int>> axesByLabel;    // the experts' axis label -> ours
    std::map<std::string, std::vector<int>> axesRecovered;  // the same, limb gains recovered
    int records = 0, failed = 0;
    std::vector<int> pMissed, pExtra;
    std::vector<int> paced;
    std::vector<uint8_t> header(qa::kHeaderBytes, 0);
    std::memcpy(header.data() + 102, " 50", 3);
    std::vector<int16_t> pace(qa::kPaceValues, 0);
    pace[0] = 1;
    pace[2] = 1;
    std::vector<int32_t> control(qa::kControlValues, 0);
    control[2] = 1;
    std::vector<int16_t> vec(qa::kMeasurementValues);
    std::vector<uint8_t> rep(qa::kRepresentativeBytes);
    std::printf(
        "record  ---P dur---  ----PR-----  ----QRS----  ----QT-----  (expert / ours, ms)\n");
    for (int r = 1; r <= 200; ++r) {
        CRecord rec;
        const fs::path base = data / std::to_string(r);
        if (!ReadHeader(base.string() + ".hea", rec) || !ReadSignal(base.string() + ".dat", rec)) {
            continue;
        }
        ++records;
        // Paced records: the recorder would send its spike list with them; LUDB has none, so
        // the spikes stay in the signal. They are counted apart.
        {
            std::ifstream hea(base.string() + ".hea");
            std::string text((std::istreambuf_iterator<char>(hea)),
                             std::istreambuf_iterator<char>());
            if (text.find("pacing") != std::string::npos) {
                paced.push_back(r);
                continue;
            }
        }
        std::vector<std::vector<CWave>> leads;
        for (const char* l : kLeadFiles) {
            leads.push_back(Waves(ReadAnnotations(base.string() + "." + l)));
        }
        const CExpert e = ExpertValues(leads);
        const CExpert em = ExpertValues(leads, true);
        // Our input: I, II, V1 ... V6 in microvolts.
        const int chan[8] = {0, 1, 6, 7, 8, 9, 10, 11};
        std::vector<int16_t> in(static_cast<size_t>(qa::kInputSamples) * 8, 0);
        for (int n = 0; n < std::min(rec.nSamples, qa::kInputSamples); ++n) {
            for (int c = 0; c < 8; ++c) {
                const int ch = chan[c];
                const double uv = (rec.raw[static_cast<size_t>(n) * 12 + ch] - rec.base[ch]) *
                                  1000.0 / rec.gain[ch];
                in[static_cast<size_t>(n) * 8 + c] =
                    static_cast<int16_t>(std::clamp(std::lround(uv), -32768L, 32767L));
            }
        }
        qa::CAnalysisInput input;
        input.pHeader = header.data();
        input.pSamples = in.data();
        input.pPace = pace.data();
        input.pControl = control.data();
        qa::CAnalysisOutput output;
        output.pMeasurements = vec.data();
        output.pRepresentative = rep.data();
        const int result = qa::AnalyseEcg(input, output);
        const int s3 = qa::SectionStart(vec.data(), 3);
        auto ours = [&](int index) {
            const int v = vec[s3 + index];
            return result == 0 && v != qa::kNotAvailable ? static_cast<double>(v) : NAN;
        };
        const double op = ours(qa::meas::kS3PDuration), opr = ours(qa::meas::kS3PR),
                     oq = ours(qa::meas::kS3QrsDuration), oqt = ours(qa::meas::kS3QT);
        if (result != 0) {
            ++failed;
        } else {
            // The experts' written axis class beside our frontal QRS axis.
            std::ifstream hea(base.string() + ".hea");
            std::string line;
            while (std::getline(hea, line)) {
                const std::string tag = "#Electric axis of the heart: ";
                if (line.rfind(tag, 0) == 0) {
                    std::string label = line.substr(tag.size());
                    while (!label.empty() &&
                           (label.back() == ' ' || label.back() == '.' || label.back() == '\r')) {
                        label.pop_back();
                    }
                    int axis = vec[qa::SectionStart(vec.data(), 14) + qa::meas::kS14QrsAxis];
                    if (axis != qa::kNotAvailable) {
                        axesByLabel[label].push_back(axis > 180 ? axis - 360 : axis);
                    }
                    // The same with the limb leads' relative gains recovered (this copy scales
                    // each lead to span 1.0 mV): lead I re-scaled, lead II kept.
                    std::vector<std::vector<double>> limb(6);
                    for (int ch = 0; ch < 6; ++ch) {
                        for (int n = 0; n < qa::kInputSamples; ++n) {
                            limb[ch].push_back(
                                n < rec.nSamples
                                    ? (rec.raw[static_cast<size_t>(n) * 12 + ch] - rec.base[ch]) *
                                          1000.0 / rec.gain[ch]
                                    : 0.0);
                        }
                    }
                    const ludb_gains::CLimbGains gains = ludb_gains::RecoverLimbGains(limb);
                    if (gains.m_bOk) {
                        std::vector<int16_t> scaled = in;
                        for (int n = 0; n < qa::kInputSamples; ++n) {
                            scaled[static_cast<size_t>(n) * 8] = static_cast<int16_t>(
                                std::clamp(std::lround(limb[0][static_cast<size_t>(n)] *
                                                       gains.m_dScale[ludb_gains::kI]),
                                           -32768L, 32767L));
                        }
                        const qa::CPipelineResult rr =
                            qa::RunPipeline(scaled.data(), qa::kInputSamples, {}, 0);
                        const int a = rr.m_global.m_nQrsAxis;
                        if (rr.m_nResult == qa::kResultOk && a != qa::kNotAvailable) {
                            axesRecovered[label].push_back(a > 180 ? a - 360 : a);
                        }
                    }
                }
            }
        }
        if (!std::isnan(e.p) && std::isnan(op))
            pMissed.push_back(r);
        if (std::isnan(e.p) && !std::isnan(op))
            pExtra.push_back(r);
        auto add = [&](std::vector<CDiff>& d, double expert, double our) {
            if (!std::isnan(expert) && !std::isnan(our)) {
                d.push_back({r, our - expert});
            }
        };
        add(dp, e.p, op);
        add(dpr, e.pr, opr);
        add(dqrs, e.qrs, oq);
        add(dqt, e.qt, oqt);
        add(mp, em.p, op);
        add(mpr, em.pr, opr);
        add(mqrs, em.qrs, oq);
        add(mqt, em.qt, oqt);
        {
            // The limits themselves, from the same pipeline run on the same input.
            const qa::CPipelineResult pr = qa::RunPipeline(in.data(), qa::kInputSamples, {}, 0);
            const CLimitErrors le = LimitErrors(pr, ExpertBeats(leads));
            if (!std::isnan(le.pOn) && !std::isnan(e.p)) {
                ePOn.push_back({r, le.pOn});
                ePOff.push_back({r, le.pOff});
                eQrsOn.push_back({r, le.qrsOn});
            }
            // T offset
            const CTOffErrors te = TOffErrors(pr, ExpertTOffsets(leads));
            if (!std::isnan(te.latest)) {
                eTOff.push_back({r, te.latest});
                eTOffMedian.push_back({r, te.median});
            }
            if (verbose && !std::isnan(te.latest)) {
                std::printf(
                    "%6d  T off ours - experts: latest %+4.0f  median lead %+4.0f  leads' own:", r,
                    te.latest, te.median);
                for (int l = 0; l < 12; ++l) {
                    std::printf(" %+4.0f", 2.0 * (pr.m_global.m_points.m_nTOff - te.lead[l]));
                }
                std::printf("\n");
            }
            // end of the T offset lines
            if (verbose && !std::isnan(le.pOn)) {
                std::printf(
                    "%6d  limits ours - experts: P on %+4.0f  P off %+4.0f  QRS on %+4.0f\n", r,
                    le.pOn, le.pOff, le.qrsOn);
            }
        }
        if (verbose || result != 0) {
            std::printf("%6d  %5.0f %5.0f  %5.0f %5.0f  %5.0f %5.0f  %5.0f %5.0f%s\n", r, e.p, op,
                        e.pr, opr, e.qrs, oq, e.qt, oqt,
                        result != 0 ? ("  result " + std::to_string(result)).c_str() : "");
        }
    }
    std::printf("\n%d records, %zu of them paced and left out (no spike list):", records,
                paced.size());
    for (int r : paced) {
        std::printf(" %d", r);
    }
    std::printf("\n%d without a result\nP wave missed (%zu):", failed, pMissed.size());
    for (int r : pMissed) {
        std::printf(" %d", r);
    }
    std::printf("\nP wave found where the experts mark none (%zu):", pExtra.size());
    for (int r : pExtra) {
        std::printf(" %d", r);
    }
    std::printf("\n");
    // Every method change is judged on records it was not developed on: the odd-numbered
    // records are the development half, the even-numbered ones the held-out half.
    struct CSplit {
        const char* pName;
        int nParity;  // -1 all records
    };
    const CSplit splits[] = {{"all records", -1},
                             {"development half (odd-numbered records)", 1},
                             {"held-out half (even-numbered records)", 0}};
    auto part = [](const std::vector<CDiff>& d, int parity) {
        std::vector<CDiff> out;
        for (const CDiff& x : d) {
            if (parity < 0 || x.nRecord % 2 == parity) {
                out.push_back(x);
            }
        }
        return out;
    };
    for (const CSplit& sp : splits) {
        std::printf("\nDifferences ours - experts, %s (IEC 60601-2-25 limits: mean / SD):\n",
                    sp.pName);
        Summary("P dur", part(dp, sp.nParity), 10, 15);
        Summary("PR", part(dpr, sp.nParity), 10, 10);
        Summary("QRS", part(dqrs, sp.nParity), 6, 10);
        Summary("QT", part(dqt, sp.nParity), 12, 30);
    }
    std::printf(
        "\nP wave limits, ours - experts on the representative beat (records with both P waves;\n"
        "PR error = QRS on - P on, P duration error = P off - P on):\n");
    for (const CSplit& sp : splits) {
        std::printf("  %s\n", sp.pName);
        Summary("P on", part(ePOn, sp.nParity), 10, 15);
        Summary("P off", part(ePOff, sp.nParity), 10, 15);
        Summary("QRS on", part(eQrsOn, sp.nParity), 10, 10);
    }
    std::printf(
        "\nT offset, ours - experts on the representative beat (the latest lead's mark / the "
        "median\n"
        "lead's mark):\n");
    for (const CSplit& sp : splits) {
        std::printf("  %s\n", sp.pName);
        Summary("T off", part(eTOff, sp.nParity), 12, 30);
        Summary("T off~", part(eTOffMedian, sp.nParity), 12, 30);
    }
    std::printf(
        "\nFor comparison, all records against the median lead's marks (the experts annotate "
        "each lead\non its own, so the earliest / latest of twelve marks widens every wave):\n");
    Summary("P dur", mp, 10, 15);
    Summary("PR", mpr, 10, 10);
    Summary("QRS", mqrs, 6, 10);
    Summary("QT", mqt, 12, 30);
    std::printf("\nFrontal QRS axis (ours) by the experts' axis class:\n");
    for (auto& [label, axes] : axesByLabel) {
        std::sort(axes.begin(), axes.end());
        std::printf("  %-22s n=%3zu  median %+4d  range %+4d ... %+4d\n", label.c_str(),
                    axes.size(), axes[axes.size() / 2], axes.front(), axes.back());
    }
    std::printf(
        "Frontal QRS axis (ours) by the experts' axis class, limb leads' relative gains "
        "recovered\n(III = II - I, aVR = -(I + II)/2, aVL = I - II/2, aVF = II - I/2; lead II's "
        "gain kept):\n");
    for (auto& [label, axes] : axesRecovered) {
        std::sort(axes.begin(), axes.end());
        std::printf("  %-22s n=%3zu  median %+4d  range %+4d ... %+4d\n", label.c_str(),
                    axes.size(), axes[axes.size() / 2], axes.front(), axes.back());
    }
    return 0;
}
