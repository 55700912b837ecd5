// Accuracy of the interpretation on the LUDB records in ../shared/data/ludb: the cardiologists'
// rhythm, axis, conduction and hypertrophy diagnoses (the header comments of each record)
// against our statements, as sensitivity and specificity per class, beside published figures
// of commercial programs where we have them, with the disagreeing records listed.
//
// This LUDB copy scales every lead on its own (each spans 1.0 mV). The six limb leads' relative
// gains are recovered from Einthoven's and Goldberger's relations (ludb_limb_gains.h, lead II's
// gain kept), and the analysis is given the re-scaled leads I and II; the chest leads stay as
// stored. The axis classes are printed both ways.
// Run: build/release/bench/bench_ludb_rhythm [LUDB folder]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ludb_limb_gains.h"
#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace {

struct CRecord {
    std::string m_id;
    int m_nSamples = 0;
    std::vector<double> m_gain, m_base;
    std::vector<std::string> m_names;
    std::vector<int16_t> m_raw;            // interleaved, 12 channels
    std::vector<std::string> m_diagnoses;  // the header comments after "<diagnoses>"
    int m_nAge = -1;
    qa::ESex m_eSex = qa::ESex::kUnknown;
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool ReadRecord(const fs::path& base, CRecord& rec) {
    std::ifstream in(base.string() + ".hea");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    std::istringstream first(line);
    int channels = 0, rate = 0;
    first >> rec.m_id >> channels >> rate >> rec.m_nSamples;
    if (channels != 12 || rate != 500 || rec.m_nSamples < qa::kInputSamples) {
        return false;
    }
    for (int c = 0; c < channels && std::getline(in, line); ++c) {
        std::istringstream s(line);
        std::string file, fmt, gainText, token, name;
        s >> file >> fmt >> gainText;
        while (s >> token) {
            name = token;  // the description, the last field
        }
        double g = 0, b = 0;
        if (std::sscanf(gainText.c_str(), "%lf(%lf)", &g, &b) < 1 || g <= 0) {
            return false;
        }
        rec.m_gain.push_back(g);
        rec.m_base.push_back(b);
        rec.m_names.push_back(Lower(name));
    }
    bool diagnoses = false;
    while (std::getline(in, line)) {
        if (line.rfind("#<age>:", 0) == 0) {
            rec.m_nAge = std::atoi(line.c_str() + 7);
        } else if (line.rfind("#<sex>:", 0) == 0) {
            rec.m_eSex = line.find('F') != std::string::npos ? qa::ESex::kFemale : qa::ESex::kMale;
        } else if (line.rfind("#<diagnoses>", 0) == 0) {
            diagnoses = true;
        } else if (diagnoses && line.rfind("#", 0) == 0) {
            rec.m_diagnoses.push_back(Lower(line.substr(1)));
        }
    }
    std::ifstream dat(base.string() + ".dat", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(dat)),
                            std::istreambuf_iterator<char>());
    const size_t values = static_cast<size_t>(rec.m_nSamples) * 12;
    if (bytes.size() < values * 2) {
        return false;
    }
    rec.m_raw.resize(values);
    for (size_t k = 0; k < values; ++k) {
        rec.m_raw[k] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * k]) |
                                            (static_cast<uint8_t>(bytes[2 * k + 1]) << 8));
    }
    return true;
}

// A channel's first kInputSamples samples in stored microvolts.
std::vector<double> StoredMicrovolts(const CRecord& rec, int ch) {
    std::vector<double> uv(static_cast<size_t>(qa::kInputSamples));
    for (int n = 0; n < qa::kInputSamples; ++n) {
        uv[static_cast<size_t>(n)] =
            (rec.m_raw[static_cast<size_t>(n) * 12 + ch] - rec.m_base[ch]) * 1000.0 /
            rec.m_gain[ch];
    }
    return uv;
}

// The six limb leads (I, II, III, aVR, aVL, aVF) of a record in stored microvolts.
std::vector<std::vector<double>> StoredLimbLeads(const CRecord& rec) {
    std::vector<std::vector<double>> limb;
    for (int ch = 0; ch < 6; ++ch) {
        limb.push_back(StoredMicrovolts(rec, ch));
    }
    return limb;
}

bool Diagnosed(const CRecord& rec, const std::string& text) {
    for (const std::string& d : rec.m_diagnoses) {
        if (d.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string RhythmOf(const CRecord& rec) {
    for (const std::string& d : rec.m_diagnoses) {
        if (d.rfind("rhythm:", 0) == 0) {
            return d.substr(8);
        }
    }
    return "";
}

struct CClass {
    CClass(const char* name, std::function<bool(const CRecord&)> truth, std::vector<int> ours,
           const char* published)
        : m_pName(name),
          m_truth(std::move(truth)),
          m_ours(std::move(ours)),
          m_pPublished(published) {}
    const char* m_pName;
    std::function<bool(const CRecord&)> m_truth;
    std::vector<int> m_ours;  // any of these statements counts as our positive
    const char* m_pPublished;
    int m_nTp = 0, m_nFn = 0, m_nFp = 0, m_nTn = 0;
    std::vector<std::string> m_missed, m_false;
};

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

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir =
        argc > 1 ? fs::path(argv[1]) : fs::path(QUORVI_SHARED_DATA_DIR) / "ludb" / "data";
    if (!fs::exists(dir)) {
        std::printf("LUDB not found at %s: nothing measured\n", dir.string().c_str());
        return 0;
    }
    using namespace qa::st;
    auto rhythmIs = [](std::vector<std::string> names) {
        return [names = std::move(names)](const CRecord& r) {
            const std::string rh = RhythmOf(r);
            for (const std::string& n : names) {
                if (rh.find(n) != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
    };
    auto has = [](const char* text) {
        return [text](const CRecord& r) { return Diagnosed(r, text); };
    };
    const char* kNone = "n/a";
    std::vector<CClass> classes = {
        {"sinus rhythm (any sinus)",
         rhythmIs({"sinus rhythm", "sinus bradycardia", "sinus tachycardia", "sinus arrhythmia",
                   "irregular sinus"}),
         {kSinusRhythm, kSinusBradycardia, kSinusTachycardia},
         kNone},
        {"sinus bradycardia", rhythmIs({"sinus bradycardia"}), {kSinusBradycardia}, kNone},
        {"sinus tachycardia", rhythmIs({"sinus tachycardia"}), {kSinusTachycardia}, kNone},
        {"sinus arrhythmia",
         rhythmIs({"sinus arrhythmia", "irregular sinus"}),
         {kSinusArrhythmia},
         kNone},
        {"atrial fibrillation",
         rhythmIs({"atrial fibrillation"}),
         {kAtrialFibrillation, kAfRapid, kAfSlow},
         "sens 90.8 %, spec 98.9 % (a commercial program: 9.2 % missed, 1.1 % false)"},
        {"atrial flutter",
         rhythmIs({"atrial flutter"}),
         {kAtrialFlutter, kFlutter2To1, kFlutter3To1, kFlutter4To1, kFlutterVariable},
         kNone},
        {"left axis deviation",
         has("axis of the heart: left axis deviation"),
         {kLeftAxis, kLafb, kExtremeAxis},
         kNone},
        {"right axis deviation",
         has("axis of the heart: right axis deviation"),
         {kRightAxis, kLpfb},
         kNone},
        {"complete RBBB", has("complete right bundle branch block"), {kRbbb}, kNone},
        {"incomplete RBBB", has("incomplete right bundle branch block"), {kIncompleteRbbb}, kNone},
        {"complete LBBB", has("complete left bundle branch block"), {kLbbb}, kNone},
        {"left anterior fascicular block", has("left anterior hemiblock"), {kLafb}, kNone},
        {"first-degree AV block", has("i degree av block"), {kFirstDegreeAvBlock}, kNone},
        {"nonspecific IVCD", has("intravintricular conduction delay"), {kIvcd}, kNone},
        {"left ventricular hypertrophy",
         has("left ventricular hypertrophy"),
         {kLvhVoltage, kLvhRepol},
         kNone},
        {"right ventricular hypertrophy", has("right ventricular hypertrophy"), {kRvh}, kNone},
    };
    // "Complete right bundle branch block" contains "right bundle branch block"; an incomplete
    // block's text begins with "incomplete", so the complete classes exclude it.
    classes[8].m_truth = [](const CRecord& r) {
        for (const std::string& d : r.m_diagnoses) {
            if (d.find("complete right bundle branch block") != std::string::npos &&
                d.find("incomplete") == std::string::npos) {
                return true;
            }
        }
        return false;
    };
    classes[10].m_truth = [](const CRecord& r) {
        for (const std::string& d : r.m_diagnoses) {
            if (d.find("complete left bundle branch block") != std::string::npos &&
                d.find("incomplete") == std::string::npos) {
                return true;
            }
        }
        return false;
    };

    std::vector<std::string> ids;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".hea") {
            ids.push_back(e.path().stem().string());
        }
    }
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a) < std::stoi(b);
    });

    const int chan[8] = {0, 1, 6, 7, 8, 9, 10, 11};  // I, II, V1 ... V6 of the 12 channels
    // The axis classes as the stored amplitudes give them (before the gain recovery).
    std::vector<CClass> storedAxes;
    for (const CClass& c : classes) {
        if (std::string(c.m_pName).find("axis") != std::string::npos) {
            storedAxes.push_back(c);
        }
    }
    // The experts' axis label -> our frontal QRS axis, stored and recovered gains.
    std::map<std::string, std::vector<int>> axesStored, axesRecovered;
    std::vector<double> residuals;
    int records = 0, paced = 0, pacedNamed = 0, failed = 0, longQtc = 0, shortQtc = 0,
        normalised = 0, undetermined = 0, normalVerdict = 0, recovered = 0;
    std::vector<std::string> pacedList;
    // Self-check of the recovery on the first record: its limb leads (as recovered) scaled by
    // known factors must give those factors back.
    std::string selfCheck;
    auto score = [](std::vector<CClass>& list, const CRecord& rec, const qa::CInterpretation& out) {
        for (CClass& c : list) {
            const bool truth = c.m_truth(rec);
            bool ours = false;
            for (int n : c.m_ours) {
                ours = ours || out.Has(n);
            }
            const std::string line = rec.m_id + " [" + RhythmOf(rec) + "] ours: " + Codes(out);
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
    };
    auto axisLabel = [](const CRecord& rec) {
        const std::string tag = "axis of the heart: ";
        for (const std::string& d : rec.m_diagnoses) {
            const size_t at = d.find(tag);
            if (at != std::string::npos) {
                std::string label = d.substr(at + tag.size());
                while (!label.empty() &&
                       (label.back() == ' ' || label.back() == '.' || label.back() == '\r')) {
                    label.pop_back();
                }
                return label;
            }
        }
        return std::string();
    };
    for (const std::string& id : ids) {
        CRecord rec;
        if (!ReadRecord(dir / id, rec)) {
            continue;
        }
        std::vector<int16_t> in(static_cast<size_t>(qa::kInputSamples) * 8);
        bool allOneMillivolt = true;
        for (int c = 0; c < 8; ++c) {
            const int ch = chan[c];
            double lo = 1e9, hi = -1e9;
            for (int n = 0; n < qa::kInputSamples; ++n) {
                const double uv = (rec.m_raw[static_cast<size_t>(n) * 12 + ch] - rec.m_base[ch]) *
                                  1000.0 / rec.m_gain[ch];
                lo = std::min(lo, uv);
                hi = std::max(hi, uv);
                in[static_cast<size_t>(n) * 8 + c] =
                    static_cast<int16_t>(std::clamp(std::lround(uv), -32768L, 32767L));
            }
            allOneMillivolt = allOneMillivolt && std::fabs(hi - lo - 1000.0) < 2.0;
        }
        normalised += allOneMillivolt ? 1 : 0;
        ++records;
        // The limb leads' gains recovered; lead I re-scaled (lead II keeps its gain).
        const bool limbOrder = rec.m_names.size() == 12 && rec.m_names[0] == "i" &&
                               rec.m_names[1] == "ii" && rec.m_names[2] == "iii" &&
                               rec.m_names[3] == "avr" && rec.m_names[4] == "avl" &&
                               rec.m_names[5] == "avf";
        const std::vector<std::vector<double>> limb =
            limbOrder ? StoredLimbLeads(rec) : std::vector<std::vector<double>>();
        const ludb_gains::CLimbGains gains =
            limbOrder ? ludb_gains::RecoverLimbGains(limb) : ludb_gains::CLimbGains();
        std::vector<int16_t> inRecovered = in;
        if (gains.m_bOk) {
            ++recovered;
            residuals.push_back(gains.m_dResidual);
            for (int n = 0; n < qa::kInputSamples; ++n) {
                const double uv =
                    limb[ludb_gains::kI][static_cast<size_t>(n)] * gains.m_dScale[ludb_gains::kI];
                inRecovered[static_cast<size_t>(n) * 8] =
                    static_cast<int16_t>(std::clamp(std::lround(uv), -32768L, 32767L));
            }
            if (selfCheck.empty()) {
                const double known[ludb_gains::kLimbLeads] = {0.8, 1.0, 1.25, 0.6, 1.5, 1.37};
                std::vector<std::vector<double>> scaled = limb;
                for (int l = 0; l < ludb_gains::kLimbLeads; ++l) {
                    for (double& v : scaled[l]) {
                        v *= gains.m_dScale[l] / known[l];
                    }
                }
                const ludb_gains::CLimbGains back = ludb_gains::RecoverLimbGains(scaled);
                char text[256];
                std::snprintf(text, sizeof text,
                              "record %s, limb leads scaled by 0.8 1 1.25 0.6 1.5 1.37: recovered "
                              "%.3f %.3f %.3f %.3f %.3f %.3f",
                              id.c_str(), back.m_dScale[0], back.m_dScale[1], back.m_dScale[2],
                              back.m_dScale[3], back.m_dScale[4], back.m_dScale[5]);
                selfCheck = text;
            }
        }
        const qa::CPipelineResult r = qa::RunPipeline(inRecovered.data(), qa::kInputSamples, {}, 0);
        const qa::CPipelineResult rStored = qa::RunPipeline(in.data(), qa::kInputSamples, {}, 0);
        if (r.m_nResult != qa::kResultOk) {
            ++failed;
            std::printf("  record %s: analysis result %d\n", id.c_str(), r.m_nResult);
            continue;
        }
        const qa::CInterpretation out =
            qa::Interpret(qa::InterpretationInputFrom(r, {}, rec.m_nAge, rec.m_eSex));
        const bool isPaced = Diagnosed(rec, "pacing") || Diagnosed(rec, "pacemaker");
        if (isPaced) {
            // LUDB gives no pacemaker spikes; paced records are kept apart.
            ++paced;
            pacedNamed += out.Has(kPacedRhythm) || out.Has(kPacedBeats) ? 1 : 0;
            pacedList.push_back(id + " [" + RhythmOf(rec) + "] ours: " + Codes(out));
            continue;
        }
        longQtc += out.Has(kLongQtc) ? 1 : 0;
        shortQtc += out.Has(kShortQtc) ? 1 : 0;
        undetermined += out.Has(kRhythmUndetermined) ? 1 : 0;
        normalVerdict += out.Has(kNormalEcg) ? 1 : 0;
        score(classes, rec, out);
        const std::string label = axisLabel(rec);
        auto keepAxis = [&](std::map<std::string, std::vector<int>>& table, int axis) {
            if (!label.empty() && axis != qa::kNotAvailable) {
                table[label].push_back(axis > 180 ? axis - 360 : axis);
            }
        };
        keepAxis(axesRecovered, r.m_global.m_nQrsAxis);
        if (rStored.m_nResult == qa::kResultOk) {
            const qa::CInterpretation outStored =
                qa::Interpret(qa::InterpretationInputFrom(rStored, {}, rec.m_nAge, rec.m_eSex));
            score(storedAxes, rec, outStored);
            keepAxis(axesStored, rStored.m_global.m_nQrsAxis);
        }
    }

    std::printf("LUDB interpretation accuracy: %d records, %d paced kept apart, %d not analysed\n",
                records, paced, failed);
    if (normalised > 0) {
        std::printf(
            "NOTE: in %d of %d records every lead spans exactly 1.0 mV: the amplitudes of this "
            "copy\n"
            "are scaled lead by lead. The limb leads' relative gains are recovered from\n"
            "III = II - I, aVR = -(I + II)/2, aVL = I - II/2, aVF = II - I/2 (least squares, lead "
            "II's\n"
            "gain kept, so one common factor stays unknown): the axes can be judged, limb-lead\n"
            "voltages cannot. The chest leads are bound by no such relation: their amplitudes,\n"
            "and so the voltage criteria (hypertrophy, low voltage), stay unjudgeable.\n",
            normalised, records);
    }
    if (!residuals.empty()) {
        std::sort(residuals.begin(), residuals.end());
        std::printf(
            "limb gains recovered in %d of %d records; relation residual / RMS of lead II: "
            "median %.4f, largest %.4f\n",
            recovered, records, residuals[residuals.size() / 2], residuals.back());
        std::printf("recovery self-check: %s\n", selfCheck.c_str());
    }
    auto table = [](const char* title, const std::vector<CClass>& list) {
        std::printf("\n%-32s %5s %5s %5s %5s %8s %8s   %s\n", title, "TP", "FN", "FP", "TN", "sens",
                    "spec", "published");
        for (const CClass& c : list) {
            const int pos = c.m_nTp + c.m_nFn, neg = c.m_nFp + c.m_nTn;
            char sens[16] = "-", spec[16] = "-";
            if (pos > 0) {
                std::snprintf(sens, sizeof sens, "%.1f %%", 100.0 * c.m_nTp / pos);
            }
            if (neg > 0) {
                std::snprintf(spec, sizeof spec, "%.1f %%", 100.0 * c.m_nTn / neg);
            }
            std::printf("%-32s %5d %5d %5d %5d %8s %8s   %s\n", c.m_pName, c.m_nTp, c.m_nFn,
                        c.m_nFp, c.m_nTn, sens, spec, c.m_pPublished);
        }
    };
    table("class (limb gains recovered)", classes);
    table("axis classes, stored gains", storedAxes);
    // The experts' classes in degrees as the Russian school draws them (an assumption: LUDB
    // states no bounds): horizontal 0 ... +29, normal +30 ... +69, vertical +70 ... +90, left
    // axis deviation below 0, right axis deviation beyond +90.
    auto classBounds = [](const std::string& label, int* lo, int* hi) {
        static const struct {
            const char* m_pLabel;
            int m_nLo, m_nHi;
        } kBounds[] = {{"horizontal", 0, 29},
                       {"normal", 30, 69},
                       {"vertical", 70, 90},
                       {"left axis deviation", -180, -1},
                       {"right axis deviation", 91, 180}};
        for (const auto& b : kBounds) {
            if (label == b.m_pLabel) {
                *lo = b.m_nLo;
                *hi = b.m_nHi;
                return true;
            }
        }
        return false;
    };
    auto axisTable = [&](const char* title, std::map<std::string, std::vector<int>>& axes) {
        std::printf("\nFrontal QRS axis (ours) by the experts' axis class, %s:\n", title);
        int inside = 0, judged = 0;
        for (auto& [label, list] : axes) {
            std::sort(list.begin(), list.end());
            int lo = 0, hi = 0, in = 0;
            const bool known = classBounds(label, &lo, &hi);
            for (int a : list) {
                in += known && a >= lo && a <= hi ? 1 : 0;
            }
            if (known) {
                inside += in;
                judged += static_cast<int>(list.size());
            }
            std::printf(
                "  %-22s n=%3zu  median %+4d  range %+4d ... %+4d  within %+4d ... %+4d: "
                "%3d (%.0f %%)\n",
                label.c_str(), list.size(), list[list.size() / 2], list.front(), list.back(), lo,
                hi, in, 100.0 * in / static_cast<double>(list.size()));
        }
        std::printf("  all classes: %d of %d within their class (%.0f %%)\n", inside, judged,
                    judged > 0 ? 100.0 * inside / judged : 0.0);
    };
    std::printf(
        "\nThe experts' axis classes are taken as horizontal 0 ... +29, normal +30 ... +69, "
        "vertical\n+70 ... +90, left deviation below 0, right deviation beyond +90 (assumed: "
        "LUDB gives no\nbounds); our left / right axis deviation statements begin at -30 / "
        "+90.\n");
    axisTable("stored gains", axesStored);
    axisTable("limb gains recovered", axesRecovered);
    const int unpaced = records - paced - failed;
    std::printf("\nrhythm undetermined: %d of %d unpaced records\n", undetermined, unpaced);
    std::printf("\"Normal ECG\": %d of %d unpaced records\n", normalVerdict, unpaced);
    std::printf("QTc: LUDB holds no QT diagnosis; our long QTc in %d, short QTc in %d records\n",
                longQtc, shortQtc);
    std::printf("paced records: %d, pacing named in %d (LUDB carries no spike list)\n", paced,
                pacedNamed);

    std::printf("\nDisagreeing records (limb gains recovered)\n");
    for (const CClass& c : classes) {
        for (const std::string& s : c.m_missed) {
            std::printf("  %-30s missed  %s\n", c.m_pName, s.c_str());
        }
        for (const std::string& s : c.m_false) {
            std::printf("  %-30s false   %s\n", c.m_pName, s.c_str());
        }
    }
    for (const std::string& s : pacedList) {
        std::printf("  %-30s         %s\n", "paced", s.c_str());
    }
    return 0;
}
