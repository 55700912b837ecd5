// Accuracy of the interpretation on the first 500 records of PTB-XL in ../shared/data/ptbxl500
// (500 per second, 10 s, 12 leads, read by cardiologists with SCP-ECG statement codes): every
// statement class as sensitivity and specificity with counts, and the disagreeing records
// listed with our statements and the main measurements.
//
// The analysis is given leads I, II and V1 ... V6 as recorded (the unit's eight leads). A code
// counts as the cardiologists' statement whatever likelihood they gave it. Paced records (code
// PACE) are kept apart: the files carry no spike list.
// Run: build/release/bench/bench_ptbxl500 [ptbxl500 folder]   (PTBXL_QUIET=1: tables only,
// PTBXL_VERBOSE=1: every record, PTBXL_RECORDS=88,136: those records only)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace {

// One usable row of the index. An age of -1 means that the row has none; the file is a path
// relative to the data folder, without extension.
struct CRecord {
    int m_nId = 0;
    int m_nAge = -1;
    qa::ESex m_eSex = qa::ESex::kUnknown;
    std::set<std::string> m_codes;
    std::string m_file;
};

// One CSV line into fields (double quotes around fields holding commas).
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            out.emplace_back();
        } else if (c != '\r') {
            out.back() += c;
        }
    }
    return out;
}

// The keys of the Python-style dict "{'NORM': 100.0, 'SR': 0.0}".
std::set<std::string> CodesOf(const std::string& dict) {
    std::set<std::string> codes;
    size_t at = 0;
    while ((at = dict.find('\'', at)) != std::string::npos) {
        const size_t end = dict.find('\'', at + 1);
        if (end == std::string::npos) {
            break;
        }
        codes.insert(dict.substr(at + 1, end - at - 1));
        at = dict.find(',', end);
        if (at == std::string::npos) {
            break;
        }
    }
    return codes;
}

// Finds its columns by their header names, so their order in the file does not matter. A file that
// cannot be read, or one without a needed column, gives an empty list rather than an error; main
// then prints its tables with zero counts.
std::vector<CRecord> ReadIndex(const fs::path& csv) {
    std::ifstream in(csv);
    std::string line;
    std::vector<CRecord> out;
    if (!std::getline(in, line)) {
        return out;
    }
    const std::vector<std::string> head = SplitCsv(line);
    auto column = [&](const char* name) {
        const auto it = std::find(head.begin(), head.end(), name);
        return it == head.end() ? -1 : static_cast<int>(it - head.begin());
    };
    const int cId = column("ecg_id"), cAge = column("age"), cSex = column("sex"),
              cCodes = column("scp_codes"), cFile = column("filename_hr");
    if (cId < 0 || cAge < 0 || cSex < 0 || cCodes < 0 || cFile < 0) {
        return out;
    }
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitCsv(line);
        // A row shorter than the header is skipped. Every column index is below the header's size,
        // so the field accesses that follow stay in range.
        if (static_cast<int>(f.size()) < static_cast<int>(head.size())) {
            continue;
        }
        CRecord r;
        r.m_nId = std::atoi(f[static_cast<size_t>(cId)].c_str());
        const double age = std::atof(f[static_cast<size_t>(cAge)].c_str());
        // An empty age becomes -1, not the 0 that atof would give, so it is not taken for a
        // newborn. Higher ages are capped: 300 becomes 90.
        r.m_nAge = f[static_cast<size_t>(cAge)].empty() ? -1 : std::min(90, static_cast<int>(age));
        // Only the text 1 is read as female; every other value, an empty one included, is male.
        r.m_eSex = f[static_cast<size_t>(cSex)] == "1" ? qa::ESex::kFemale : qa::ESex::kMale;
        r.m_codes = CodesOf(f[static_cast<size_t>(cCodes)]);
        r.m_file = f[static_cast<size_t>(cFile)];
        out.push_back(std::move(r));
    }
    return out;
}

// Reads the WFDB record (format 16, 12 leads in the order I, II, III, aVR, aVL, aVF, V1 ... V6)
// into the unit's 8 interleaved leads in microvolts.
bool ReadSignal(const fs::path& base, std::vector<int16_t>* pOut) {
    std::ifstream hea(base.string() + ".hea");
    std::string line;
    if (!std::getline(hea, line)) {
        return false;
    }
    std::istringstream first(line);
    std::string id;
    int channels = 0, rate = 0, samples = 0;
    first >> id >> channels >> rate >> samples;
    // The channel map below depends on 12 channels, and the analysis is given a fixed number of
    // samples. A longer record is accepted and only its first kInputSamples are used.
    if (channels != 12 || rate != 500 || samples < qa::kInputSamples) {
        return false;
    }
    std::vector<double> gain, zero;
    for (int c = 0; c < channels && std::getline(hea, line); ++c) {
        std::istringstream s(line);
        std::string file, fmt, gainText;
        s >> file >> fmt >> gainText;
        double g = 0, b = 0;
        // The gain field looks like 1000.0(0)/mV, the number in brackets being the baseline. One
        // converted number is enough: without brackets the baseline stays 0. A gain of zero or
        // less is refused because the samples are divided by it.
        if (fmt != "16" || std::sscanf(gainText.c_str(), "%lf(%lf)", &g, &b) < 1 || g <= 0) {
            return false;
        }
        gain.push_back(g);
        zero.push_back(b);
    }
    // The loop above ends early if the header runs out of lines, so a missing channel line shows
    // up here.
    if (gain.size() != 12) {
        return false;
    }
    std::ifstream dat(base.string() + ".dat", std::ios::binary);
    // Two bytes for each of 12 channels in every sample. All samples the header promises are read,
    // so a data file cut short is refused even when its first part would do.
    std::vector<char> bytes(static_cast<size_t>(samples) * 12 * 2);
    if (!dat.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return false;
    }
    const int chan[8] = {0, 1, 6, 7, 8, 9, 10, 11};
    pOut->assign(static_cast<size_t>(qa::kInputSamples) * 8, 0);
    for (int n = 0; n < qa::kInputSamples; ++n) {
        for (int c = 0; c < 8; ++c) {
            // Position of the value among the interleaved ones: for n = 1 and c = 2 (V1) it is 12
            // + 6 = 18, that is bytes 36 and 37.
            const size_t k = static_cast<size_t>(n) * 12 + static_cast<size_t>(chan[c]);
            // The low byte comes first. Going through uint8_t stops a negative char from spreading
            // its sign bits over the high byte: bytes FE FF give -2.
            const int16_t raw = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * k]) |
                                                     (static_cast<uint8_t>(bytes[2 * k + 1]) << 8));
            // The gain is in units per millivolt, so the factor 1000 leads to microvolts: raw 250
            // with baseline 0 and gain 200 gives 1250. The result is rounded and clamped below, so
            // a very large value saturates and does not wrap around.
            const double uv = (raw - zero[static_cast<size_t>(chan[c])]) * 1000.0 /
                              gain[static_cast<size_t>(chan[c])];
            (*pOut)[static_cast<size_t>(n) * 8 + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::clamp(std::lround(uv), -32768L, 32767L));
        }
    }
    return true;
}

// One line of the result table. Each side is reduced to yes or no: the cardiologists say yes if
// the record has any of the truth codes, the analysis if it made any of our statements. The two
// lists keep the text of the records behind the false negatives and the false positives.
struct CClass {
    const char* m_pName;
    std::vector<std::string> m_truth;  // any of these codes
    std::vector<int> m_ours;           // any of these statements
    int m_nTp = 0, m_nFn = 0, m_nFp = 0, m_nTn = 0;
    std::vector<std::string> m_missed, m_false;
};

// The short codes of our statements in the order the interpretation gave them. Numbers without a
// definition are passed over, and kUnconfirmed is left out of the text.
std::string Codes(const qa::CInterpretation& out) {
    std::string s;
    for (int n : out.m_statements) {
        const qa::CStatementDef* d = qa::FindStatement(n);
        if (d != nullptr && n != qa::st::kUnconfirmed) {
            s += (s.empty() ? "" : " ") + std::string(d->m_pCode);
        }
    }
    return s;
}

// The codes come out in alphabetical order, since that is how the set holds them.
std::string Join(const std::set<std::string>& codes) {
    std::string s;
    for (const std::string& c : codes) {
        s += (s.empty() ? "" : " ") + c;
    }
    return s;
}

// One shared code is enough; an empty list or an empty set gives false.
bool AnyOf(const std::set<std::string>& codes, const std::vector<std::string>& list) {
    for (const std::string& c : list) {
        if (codes.count(c) != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir =
        argc > 1 ? fs::path(argv[1]) : fs::path(QUORVI_SHARED_DATA_DIR) / "ptbxl500";
    // Missing data is reported but is no failure: the exit code stays 0, so a machine without the
    // records can still run this.
    if (!fs::exists(dir / "records.csv")) {
        std::printf("PTB-XL records not found at %s: nothing measured\n", dir.string().c_str());
        return 0;
    }
    // Only the presence of the variable counts, so PTBXL_QUIET=0 makes the run quiet as well. The
    // same holds for PTBXL_VERBOSE.
    const bool quiet = std::getenv("PTBXL_QUIET") != nullptr;
    const bool verbose = std::getenv("PTBXL_VERBOSE") != nullptr;
    // PTBXL_RECORDS=88,136: those records only.
    std::set<int> only;
    if (const char* list = std::getenv("PTBXL_RECORDS")) {
        std::istringstream ids(list);
        std::string id;
        while (std::getline(ids, id, ',')) {
            // An entry that is not a number becomes id 0, which then stays in the set as a filter.
            only.insert(std::atoi(id.c_str()));
        }
    }
    using namespace qa::st;
    // Used twice, for the class of any sinus rhythm and for the rate of undetermined rhythms
    // further down, so a change here moves both figures.
    const std::vector<std::string> sinus = {"SR", "SBRAD", "STACH", "SARRH"};
    const std::vector<std::string> infarct = {"IMI",   "ASMI",  "AMI",   "ALMI",  "ILMI",
                                              "LMI",   "PMI",   "IPMI",  "IPLMI", "INJAS",
                                              "INJAL", "INJIN", "INJLA", "INJIL"};
    // Each entry gives the name, the truth codes and our statements in the order of the members;
    // the counters start at zero. Classes overlap on purpose: a record with SBRAD counts in both
    // the any-sinus class and the bradycardia class, so columns must not be added up over the
    // classes.
    std::vector<CClass> classes = {
        {"Normal ECG", {"NORM"}, {kNormalEcg}},
        {"sinus rhythm (any sinus)",
         sinus,
         {kSinusRhythm, kSinusBradycardia, kSinusTachycardia, kSinusArrhythmia}},
        {"sinus bradycardia", {"SBRAD"}, {kSinusBradycardia}},
        {"sinus tachycardia", {"STACH"}, {kSinusTachycardia}},
        {"sinus arrhythmia", {"SARRH"}, {kSinusArrhythmia}},
        {"atrial fibrillation", {"AFIB"}, {kAtrialFibrillation, kAfRapid, kAfSlow}},
        {"atrial flutter",
         {"AFLT"},
         {kAtrialFlutter, kFlutter2To1, kFlutter3To1, kFlutter4To1, kFlutterVariable,
          kPossibleFlutter2To1}},
        {"atrial premature beats", {"PAC", "SVARR"}, {kPacs}},
        {"ventricular premature beats", {"PVC"}, {kPvcs}},
        {"first-degree AV block", {"1AVB"}, {kFirstDegreeAvBlock}},
        {"second/third-degree AV block",
         {"2AVB", "3AVB"},
         {kAvBlockMobitz1, kAvBlockMobitz2, kAvBlock2To1, kAvBlockThird}},
        {"complete LBBB", {"CLBBB"}, {kLbbb}},
        {"incomplete LBBB", {"ILBBB"}, {kIncompleteLbbb}},
        {"complete RBBB", {"CRBBB"}, {kRbbb}},
        {"incomplete RBBB", {"IRBBB"}, {kIncompleteRbbb}},
        {"left anterior fascicular block", {"LAFB"}, {kLafb}},
        {"left posterior fascicular block", {"LPFB"}, {kLpfb}},
        {"nonspecific IVCD", {"IVCD"}, {kIvcd}},
        {"left ventricular hypertrophy", {"LVH", "VCLVH"}, {kLvhVoltage, kLvhRepol}},
        {"right ventricular hypertrophy", {"RVH"}, {kRvh}},
        {"low QRS voltage", {"LVOLT"}, {kLowVoltageLimb, kLowVoltagePrecordial}},
        {"infarction (any, Q waves)", infarct, {kQInferior, kQAnteroseptal, kQAnterior, kQLateral}},
        {"inferior infarction", {"IMI", "ILMI", "IPMI", "IPLMI"}, {kQInferior}},
        {"anteroseptal infarction", {"ASMI"}, {kQAnteroseptal}},
        {"ST depression", {"STD_"}, {kStDepInferior, kStDepAnterior, kStDepLateral, kStDepMinor}},
        {"ST changes (STD_ NST_ ISC*)",
         {"STD_", "NST_", "ISC_", "ISCAL", "ISCIN", "ISCIL", "ISCAS", "ISCLA", "ISCAN"},
         {kStDepInferior, kStDepAnterior, kStDepLateral, kStDepMinor, kStElevInferior,
          kStElevAnterior, kStElevLateral, kStElevQInferior, kStElevQAnterior, kStElevQLateral}},
        {"T wave inversion (INVT)", {"INVT"}, {kTInvInferior, kTInvAnterior, kTInvLateral}},
        {"long QT", {"LNGQT"}, {kLongQtc}},
    };

    const std::vector<CRecord> index = ReadIndex(dir / "records.csv");
    // Failed covers both records that could not be read and those where the analysis gave no
    // result. These and the paced ones are not part of analysed.
    int analysed = 0, failed = 0, paced = 0;
    int sinusTotal = 0, sinusUndetermined = 0, normalTotal = 0, normalRead = 0;
    int abnormalTotal = 0, abnormalNormal = 0;
    int normalBorderline = 0, normalAbnormal = 0;
    std::vector<std::string> undeterminedList, pacedList;
    // What keeps the cardiologists' normal records from "Normal ECG": each statement that is
    // not normal in its severity, counted over those records, how often it is the only one, and
    // the records. What the other records read normal carry: their codes, counted.
    struct CTally {
        std::string m_code;
        // The second counter holds the records in which this code was the only one, the ones that
        // would change if that single statement did.
        int m_nCount = 0, m_nAlone = 0;
        std::string m_records;
    };
    std::vector<CTally> spoilers, missedCodes;
    // Adds one record to the entry of a code and creates the entry at first sight. The lists stay
    // short, so a linear search will do.
    auto tally = [](std::vector<CTally>& list, const std::string& code, bool alone, int id) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const CTally& t) { return t.m_code == code; });
        if (it == list.end()) {
            list.push_back({code, 0, 0, {}});
            // push_back may move the elements, which makes the old iterator invalid, so it is
            // taken anew from the end.
            it = list.end() - 1;
        }
        ++it->m_nCount;
        it->m_nAlone += alone ? 1 : 0;
        it->m_records += (it->m_records.empty() ? "" : " ") + std::to_string(id);
    };
    for (const CRecord& rec : index) {
        // An empty set means no filter, not that nothing is wanted.
        if (!only.empty() && only.count(rec.m_nId) == 0) {
            continue;
        }
        std::vector<int16_t> in;
        if (!ReadSignal(dir / rec.m_file, &in)) {
            ++failed;
            std::printf("  record %d: not readable\n", rec.m_nId);
            continue;
        }
        const qa::CPipelineResult r = qa::RunPipeline(in.data(), qa::kInputSamples, {}, 0);
        // Skipped before any counting, so a record without a result counts neither as a miss nor
        // as a correct negative.
        if (r.m_nResult != qa::kResultOk) {
            ++failed;
            std::printf("  record %d: analysis result %d\n", rec.m_nId, r.m_nResult);
            continue;
        }
        // An unknown age is passed on as -1.
        const qa::CInterpretationInput input =
            qa::InterpretationInputFrom(r, {}, rec.m_nAge, rec.m_eSex);
        const qa::CInterpretation out = qa::Interpret(input);
        // snprintf cuts longer text to fit, so the measurements can lose their end but never
        // overrun the buffer.
        char meas[200];
        std::snprintf(
            meas, sizeof meas,
            "HR %d PR %d (leads %d) QRS %d (leads %d) QT %d RR %d QTc %d axis %d; P before %.0f %% "
            "of beats, PR spread %d%s",
            out.m_rhythm.m_nRate, r.m_global.m_nPR, r.m_global.m_nLeadPR, r.m_global.m_nQrsDuration,
            r.m_global.m_nLeadQrs, r.m_global.m_nQT, r.m_global.m_nRR, r.m_global.m_nQTc,
            r.m_global.m_nQrsAxis, 100.0 * out.m_rhythm.m_dPFraction, out.m_rhythm.m_nPRSpread,
            input.m_bAtrialFibrillatory ? ", fibrillatory atrial activity" : "");
        // Built once for each record and stored in every list it ends up in, so the same record
        // reads the same wherever it is printed.
        const std::string line = std::to_string(rec.m_nId) + " [" + Join(rec.m_codes) +
                                 "] ours: " + Codes(out) + " (" + meas + ")";
        if (verbose) {
            std::printf("  record %s\n", line.c_str());
        }
        // Leaves the loop before analysed is raised and before any class is counted. For every
        // class TP + FN + FP + TN therefore equals analysed.
        if (rec.m_codes.count("PACE") != 0) {
            ++paced;
            pacedList.push_back(line);
            continue;
        }
        ++analysed;
        // Each class is judged independently, so one record can be a hit in one class and a miss
        // in another.
        for (CClass& c : classes) {
            const bool truth = AnyOf(rec.m_codes, c.m_truth);
            bool ours = false;
            for (int n : c.m_ours) {
                ours = ours || out.Has(n);
            }
            if (truth && ours) {
                ++c.m_nTp;
            } else if (truth) {
                ++c.m_nFn;
                c.m_missed.push_back(line);
            } else if (ours) {
                ++c.m_nFp;
                c.m_false.push_back(line);
            } else {
                ++c.m_nTn;
            }
        }
        // Records that carry a fibrillation or flutter code beside a sinus code are kept out,
        // because an undetermined rhythm is not plainly a miss there. They are missing from the
        // total as well as from the count.
        if (AnyOf(rec.m_codes, sinus) && !AnyOf(rec.m_codes, {"AFIB", "AFLT"})) {
            ++sinusTotal;
            if (out.Has(kRhythmUndetermined)) {
                ++sinusUndetermined;
                undeterminedList.push_back(line);
            }
        }
        const bool normal = rec.m_codes.count("NORM") != 0;
        if (normal) {
            ++normalTotal;
            normalRead += out.Has(kNormalEcg) ? 1 : 0;
            normalBorderline += out.Has(kBorderlineEcg) ? 1 : 0;
            normalAbnormal += out.Has(kAbnormalEcg) ? 1 : 0;
            std::vector<std::string> bad;
            for (int n : out.m_statements) {
                const qa::CStatementDef* d = qa::FindStatement(n);
                // Gathers the findings that stand against a normal reading. The borderline and
                // abnormal statements are skipped, since they are the overall verdict and not a
                // reason for it.
                if (d != nullptr && d->m_eSeverity != qa::ESeverity::kNormal &&
                    n != kBorderlineEcg && n != kAbnormalEcg) {
                    bad.emplace_back(d->m_pCode);
                }
            }
            // Without any such finding the record would vanish from the table although it was not
            // read as normal, so it gets an entry of its own.
            if (bad.empty() && !out.Has(kNormalEcg)) {
                bad.emplace_back("(no sinus rhythm or a measurement missing)");
            }
            for (const std::string& code : bad) {
                // With one finding the record also counts as alone; with two, both codes gain a
                // record but neither counts as alone.
                tally(spoilers, code, bad.size() == 1, rec.m_nId);
            }
        } else {
            ++abnormalTotal;
            if (out.Has(kNormalEcg)) {
                ++abnormalNormal;
                // The rhythm code SR says nothing against "Normal ECG": left out.
                std::set<std::string> codes = rec.m_codes;
                // Removed before the size is used below: a record with LVH and SR counts LVH as
                // alone. A record with SR only leaves an empty set and adds nothing to the table.
                codes.erase("SR");
                for (const std::string& code : codes) {
                    tally(missedCodes, code, codes.size() == 1, rec.m_nId);
                }
            }
        }
    }

    std::printf("PTB-XL records 1-500: %d analysed, %d paced kept apart, %d not analysed\n",
                analysed, paced, failed);
    std::printf("\n%-34s %5s %5s %5s %5s %8s %8s\n", "class", "TP", "FN", "FP", "TN", "sens",
                "spec");
    for (const CClass& c : classes) {
        // Positives and negatives by the cardiologists' codes. They are the divisors of
        // sensitivity and specificity.
        const int pos = c.m_nTp + c.m_nFn, neg = c.m_nFp + c.m_nTn;
        // The dash stays when there is no record to divide by, which differs from a measured 0.0
        // %. With TP 45 and FN 5 the sensitivity reads 90.0 %.
        char sens[16] = "-", spec[16] = "-";
        if (pos > 0) {
            std::snprintf(sens, sizeof sens, "%.1f %%", 100.0 * c.m_nTp / pos);
        }
        if (neg > 0) {
            std::snprintf(spec, sizeof spec, "%.1f %%", 100.0 * c.m_nTn / neg);
        }
        std::printf("%-34s %5d %5d %5d %5d %8s %8s\n", c.m_pName, c.m_nTp, c.m_nFn, c.m_nFp,
                    c.m_nTn, sens, spec);
    }
    std::printf(
        "\n\"Normal ECG\": %d of %d normal records (%.1f %%; %d borderline, %d abnormal), "
        "%d of %d others (%.1f %%)\n",
        normalRead, normalTotal, normalTotal > 0 ? 100.0 * normalRead / normalTotal : 0.0,
        normalBorderline, normalAbnormal, abnormalNormal, abnormalTotal,
        abnormalTotal > 0 ? 100.0 * abnormalNormal / abnormalTotal : 0.0);
    // Sorts the list in place, highest count first. Equal counts are ordered by code, so the
    // output does not depend on the order in which codes were met and two runs can be compared
    // line by line.
    auto ranked = [](std::vector<CTally>& list, const char* title, const char* aloneTitle) {
        std::sort(list.begin(), list.end(), [](const CTally& a, const CTally& b) {
            return a.m_nCount != b.m_nCount ? a.m_nCount > b.m_nCount : a.m_code < b.m_code;
        });
        std::printf("\n%s\n  %-42s %7s %7s  records\n", title, "statement", "records", aloneTitle);
        for (const CTally& t : list) {
            std::printf("  %-42s %7d %7d  %s\n", t.m_code.c_str(), t.m_nCount, t.m_nAlone,
                        t.m_records.c_str());
        }
    };
    ranked(spoilers,
           "What keeps the normal records from \"Normal ECG\" (statements not normal):", "alone");
    ranked(missedCodes,
           "What the other records read \"Normal ECG\" carry (their codes but SR):", "alone");
    std::printf("\n\"Rhythm undetermined\": %d of %d sinus records (%.1f %%)\n", sinusUndetermined,
                sinusTotal, sinusTotal > 0 ? 100.0 * sinusUndetermined / sinusTotal : 0.0);
    // Quiet drops only the lists from here on. The tables above, and the lines for records that
    // failed during the loop, are printed either way.
    if (quiet) {
        return 0;
    }
    std::printf("\nDisagreeing records\n");
    // Goes class by class, so a record that disagrees in three classes is listed three times, each
    // time with its full set of codes and statements.
    for (const CClass& c : classes) {
        for (const std::string& s : c.m_missed) {
            std::printf("  %-32s missed  %s\n", c.m_pName, s.c_str());
        }
        for (const std::string& s : c.m_false) {
            std::printf("  %-32s false   %s\n", c.m_pName, s.c_str());
        }
    }
    for (const std::string& s : undeterminedList) {
        std::printf("  %-32s         %s\n", "rhythm undetermined on sinus", s.c_str());
    }
    // Listed for reading only: these records are in none of the figures above except the paced
    // count.
    for (const std::string& s : pacedList) {
        std::printf("  %-32s         %s\n", "paced", s.c_str());
    }
    return 0;
}
