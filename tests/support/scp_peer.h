// biosig's command-line tools as the SCP-ECG peer of the tests: found on PATH, run as
// processes, their CSV output parsed. Tests that use them skip when they are absent.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace quorvi_test {

// The full path of a program on PATH, or empty.
inline std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate.string();
        }
    }
    return {};
}

struct PeerCsv {
    std::vector<std::string> names;            // lead labels without the unit
    std::vector<std::vector<double>> columns;  // one per lead, in microvolts
};

// Runs `save2gdf -CSV file out` and reads the result; false when the tool failed.
inline bool PeerSamples(const std::string& tool, const std::filesystem::path& file, PeerCsv* out,
                        std::string* errors = nullptr) {
    const auto csv = std::filesystem::temp_directory_path() /
                     ("quorvi_peer_" + std::to_string(::getpid()) + ".csv");
    const ProcessResult r = RunProcess({tool, "-CSV", file.string(), csv.string()});
    if (errors != nullptr) {
        *errors = r.errors;
    }
    std::ifstream in(csv);
    if (r.status != 0 || !in) {
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    std::stringstream header(line);
    std::string cell;
    while (std::getline(header, cell, ',')) {
        std::string name;
        for (char c : cell) {
            if (c == '"') {
                continue;
            }
            if (c == ' ') {
                break;
            }
            name += c;
        }
        out->names.push_back(name);
    }
    out->columns.assign(out->names.size(), {});
    while (std::getline(in, line)) {
        std::stringstream row(line);
        for (std::size_t c = 0; c < out->names.size() && std::getline(row, cell, ','); ++c) {
            out->columns[c].push_back(std::strtod(cell.c_str(), nullptr));
        }
    }
    std::filesystem::remove(csv);
    return true;
}

// The text of a field of `save2gdf -n -JSON` output ("Lastname" : "Clark"), or empty.
inline std::string PeerJsonField(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\"";
    const std::size_t k = json.find(quoted);
    if (k == std::string::npos) {
        return {};
    }
    std::size_t p = json.find(':', k + quoted.size());
    if (p == std::string::npos) {
        return {};
    }
    ++p;
    while (p < json.size() && (json[p] == ' ' || json[p] == '\t')) {
        ++p;
    }
    if (p < json.size() && json[p] == '"') {
        const std::size_t e = json.find('"', p + 1);
        return json.substr(p + 1, e - p - 1);
    }
    std::size_t e = p;
    while (e < json.size() && json[e] != ',' && json[e] != '\n' && json[e] != '\r') {
        ++e;
    }
    return json.substr(p, e - p);
}

}  // namespace quorvi_test
