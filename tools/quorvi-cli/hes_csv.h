// Reading and writing the signal CSV files of the hes and filter commands: one row per
// sampling instant, a fixed number of integer columns, an optional header row of names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cli::hescsv {

struct Table {
    std::string headerRow;        // the first line when it held names, else empty
    std::vector<int16_t> values;  // row-major, `columns` per row
    std::size_t rows = 0;
};

// Splits one line at commas; blanks around values are ignored.
inline std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) {
        const auto first = cell.find_first_not_of(" \t\r");
        const auto last = cell.find_last_not_of(" \t\r");
        cells.push_back(first == std::string::npos ? std::string()
                                                   : cell.substr(first, last - first + 1));
    }
    return cells;
}

inline bool ParseSample(const std::string& text, int16_t* out) {
    if (text.empty()) {
        return false;
    }
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used, 10);
    } catch (...) {
        return false;
    }
    if (used != text.size() || value < -32768 || value > 32767) {
        return false;
    }
    *out = static_cast<int16_t>(value);
    return true;
}

// Reads a CSV of exactly `columns` signed 16-bit values per row. On failure error names the
// line and the column.
inline bool ReadTable(const std::string& path, std::size_t columns, Table* table,
                      std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        const auto cells = SplitLine(line);
        int16_t probe = 0;
        if (lineNumber == 1 && !cells.empty() && !ParseSample(cells[0], &probe)) {
            table->headerRow = line;
            while (!table->headerRow.empty() && table->headerRow.back() == '\r') {
                table->headerRow.pop_back();
            }
            continue;
        }
        if (cells.size() != columns) {
            *error = path + " line " + std::to_string(lineNumber) + ": " +
                     std::to_string(cells.size()) + " columns, expected " + std::to_string(columns);
            return false;
        }
        for (std::size_t c = 0; c < columns; ++c) {
            int16_t value = 0;
            if (!ParseSample(cells[c], &value)) {
                *error = path + " line " + std::to_string(lineNumber) + " column " +
                         std::to_string(c + 1) + ": '" + cells[c] +
                         "' is not a signed 16-bit number";
                return false;
            }
            table->values.push_back(value);
        }
        ++table->rows;
    }
    return true;
}

// The value of option `name` ("--from"), or fallback; false when it is there without a value.
inline bool Option(const std::vector<std::string>& args, const std::string& name,
                   std::string* value) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                return false;
            }
            *value = args[i + 1];
            return true;
        }
    }
    return true;
}

inline bool ParseInt(const std::string& text, long minimum, long maximum, long* out) {
    if (text.empty()) {
        return false;
    }
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used, 10);
    } catch (...) {
        return false;
    }
    if (used != text.size() || value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace cli::hescsv
