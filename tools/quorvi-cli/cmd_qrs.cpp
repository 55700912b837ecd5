// quorvi-cli qrs: the heart-rate detector over one column of samples at 500 per second (in the
// unit's units of 0.5 microvolt), fed exactly as the acquisition loop feeds it: every second
// sample from the third on, divided by ten.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli_common.h"
#include "json.h"
#include "vexacore/qrs_detection.h"

namespace cli {

namespace {
const char* const kUsage =
    "usage: quorvi-cli qrs CSV\n"
    "  CSV: one column of samples at 500 per second (the first column is taken, a heading\n"
    "  row is skipped). Prints the detections and heart rates (JSON).\n";
}  // namespace

const char* QrsHelp() {
    return kUsage;
}

int RunQrs(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].rfind("--", 0) == 0) {
        return UsageError("qrs", "qrs takes one CSV", kUsage);
    }
    std::ifstream in(args[0]);
    if (!in) {
        return Fail("qrs", "cannot open " + args[0]);
    }
    vexacore::QRSDetectionResetState();
    std::vector<int64_t> detections;
    std::vector<int> rates;
    std::string line;
    int64_t row = 0;
    int64_t sample = -1;  // index at 500 per second
    int decimation = 0;
    int64_t calls = 0;
    int sinceQrs = 0;
    while (std::getline(in, line)) {
        ++row;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t comma = line.find(',');
        const std::string cell = line.substr(0, comma);
        if (cell.empty()) {
            continue;
        }
        char* end = nullptr;
        const long value = std::strtol(cell.c_str(), &end, 10);
        if (end == cell.c_str() || *end != '\0' || value < -32768 || value > 32767) {
            if (row == 1) {
                continue;  // header
            }
            return Fail("qrs", args[0] + ": line " + std::to_string(row) +
                                   ": not a 16-bit sample: '" + cell + "'");
        }
        ++sample;
        if (++decimation < 3) {
            continue;
        }
        decimation = 1;
        ++sinceQrs;
        const int64_t call = calls++;
        const int delay = vexacore::QRSDetection(static_cast<int>(value) / 10, 0);
        if (delay != 0) {
            // The call at detector sample c stands for sample 2c + 2 at 500 per second.
            detections.push_back(2 * (call - delay) + 2);
            rates.push_back(15000 / sinceQrs);
            sinceQrs = 0;
        }
    }
    CJsonWriter json = BeginRecord();
    json.Key("detections").BeginArray();
    for (int64_t d : detections) {
        json.Number(d);
    }
    json.EndArray().Key("heart_rates").BeginArray();
    for (int r : rates) {
        json.Number(static_cast<int64_t>(r));
    }
    json.EndArray().Field("samples", sample + 1).EndObject();
    PrintRecord(json);
    return kExitOk;
}

}  // namespace cli
