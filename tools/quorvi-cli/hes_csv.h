// Reading and writing the signal CSV files of the hes and filter commands: one row per
// sampling instant, a fixed number of integer columns, an optional header row of names.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace cli::hescsv {

struct Table {
    std::string headerRow;        // the first line when it held names, else empty
    std::vector<int16_t> values;  // row-major, `columns` per row
    std::size_t rows = 0;
};

// Reads a CSV of `columns` signed 16-bit values per row, one row at a time, from a 1 MB
// buffer: whatever the file's length, only one line is held. A first line whose first cell
// is not a number is the header row; blank lines are skipped; blanks around values are
// ignored. Errors name the line (and the column).
class CRowReader {
  public:
    // Longer lines are refused: a row of eight values needs less than 100 characters.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    CRowReader() = default;
    ~CRowReader() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    CRowReader(const CRowReader&) = delete;
    CRowReader& operator=(const CRowReader&) = delete;

    bool Open(const std::string& path, std::size_t columns, std::string* error) {
        m_path = path;
        m_columns = columns;
        m_file = std::fopen(path.c_str(), "rb");
        if (m_file == nullptr) {
            *error = "cannot open " + path;
            return false;
        }
        m_buffer.resize(1 << 20);
        return true;
    }

    // 1 with the next row in values (`columns` of them), 0 at the end, -1 with error set.
    int Next(int16_t* values, std::string* error) {
        std::string_view line;
        while (true) {
            const int got = NextLine(&line, error);
            if (got <= 0) {
                return got;
            }
            if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
                continue;
            }
            break;
        }
        std::size_t cell = 0;
        std::size_t at = 0;
        while (true) {
            const std::size_t comma = line.find(',', at);
            std::string_view text =
                line.substr(at, comma == std::string_view::npos ? line.size() - at : comma - at);
            const bool last = comma == std::string_view::npos;
            text = Trim(text);
            // A comma that ends the line adds no cell.
            if (!(last && text.empty() && cell > 0 && at == line.size())) {
                int16_t value = 0;
                const bool number = ParseSample(text, &value);
                if (!number && cell == 0 && m_lineNumber == 1 && m_rows == 0) {
                    headerRow = std::string(Trim(line, "\r"));
                    return Next(values, error);
                }
                if (cell < m_columns) {
                    if (!number && m_badColumn == 0) {
                        m_badCell = std::string(text);
                        m_badColumn = cell + 1;
                    } else {
                        values[cell] = value;
                    }
                }
                ++cell;
            }
            if (last) {
                break;
            }
            at = comma + 1;
        }
        if (cell != m_columns) {
            *error = m_path + " line " + std::to_string(m_lineNumber) + ": " +
                     std::to_string(cell) + " columns, expected " + std::to_string(m_columns);
            return -1;
        }
        if (m_badColumn != 0) {
            *error = m_path + " line " + std::to_string(m_lineNumber) + " column " +
                     std::to_string(m_badColumn) + ": '" + m_badCell +
                     "' is not a signed 16-bit number";
            return -1;
        }
        ++m_rows;
        return 1;
    }

    std::string headerRow;  // the first line when it held names, else empty
    std::size_t Rows() const { return m_rows; }

    static bool ParseSample(std::string_view text, int16_t* out) {
        if (!text.empty() && text[0] == '+') {
            text.remove_prefix(1);
            if (text.empty() || text[0] == '-') {
                return false;
            }
        }
        long value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
            value < -32768 || value > 32767) {
            return false;
        }
        *out = static_cast<int16_t>(value);
        return true;
    }

  private:
    static std::string_view Trim(std::string_view text, const char* blanks = " \t\r") {
        const auto first = text.find_first_not_of(blanks);
        if (first == std::string_view::npos) {
            return {};
        }
        const auto last = text.find_last_not_of(blanks);
        return text.substr(first, last - first + 1);
    }

    // The next line without its newline; 0 at the end of the file.
    int NextLine(std::string_view* line, std::string* error) {
        m_badColumn = 0;
        m_long.clear();
        while (true) {
            if (m_at == m_end) {
                if (m_eof) {
                    if (m_long.empty()) {
                        return 0;
                    }
                    ++m_lineNumber;
                    *line = m_long;
                    return 1;
                }
                m_at = 0;
                m_end = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
                if (m_end == 0) {
                    m_eof = true;
                    if (std::ferror(m_file)) {
                        *error = "cannot read " + m_path;
                        return -1;
                    }
                }
                continue;
            }
            const char* begin = m_buffer.data() + m_at;
            const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', m_end - m_at));
            const std::size_t take =
                newline != nullptr ? static_cast<std::size_t>(newline - begin) : m_end - m_at;
            if (m_long.size() + take > kMaxLine) {
                *error = m_path + " line " + std::to_string(m_lineNumber + 1) + ": longer than " +
                         std::to_string(kMaxLine) + " characters";
                return -1;
            }
            if (newline != nullptr && m_long.empty()) {
                m_at += take + 1;
                ++m_lineNumber;
                *line = std::string_view(begin, take);
                return 1;
            }
            m_long.append(begin, take);
            m_at += take;
            if (newline != nullptr) {
                ++m_at;
                ++m_lineNumber;
                *line = m_long;
                return 1;
            }
        }
    }

    std::string m_path;
    std::size_t m_columns = 0;
    std::FILE* m_file = nullptr;
    std::vector<char> m_buffer;
    std::size_t m_at = 0, m_end = 0;
    bool m_eof = false;
    std::string m_long;  // a line that crosses the end of the buffer
    std::size_t m_lineNumber = 0;
    std::size_t m_rows = 0;
    std::size_t m_badColumn = 0;
    std::string m_badCell;
};

// Reads a whole CSV of exactly `columns` signed 16-bit values per row. On failure error names
// the line and the column.
inline bool ReadTable(const std::string& path, std::size_t columns, Table* table,
                      std::string* error) {
    CRowReader reader;
    if (!reader.Open(path, columns, error)) {
        return false;
    }
    std::vector<int16_t> row(columns);
    int got = 0;
    while ((got = reader.Next(row.data(), error)) == 1) {
        table->values.insert(table->values.end(), row.begin(), row.end());
        ++table->rows;
    }
    table->headerRow = reader.headerRow;
    return got == 0;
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
