// The language text table the core receives: 17251 signed 16-bit values loaded from the
// language's text file (english.bin, polish.bin, ...). Layout (docs/analysis-files.md):
//   [0] magic 0x5451, [1] layout version 1, [2] language code, [3] code page (1 ISO 8859-1,
//   2 ISO 8859-2), [4] number of entries N (at most kTextMaxEntries), [5 ... 7] zero,
//   [8 + k] start of text k in values from the table's start (0 = no text k),
//   texts: 8-bit bytes packed two per value (low byte first), each zero-terminated.
// Text numbers are frozen: a number keeps its meaning in every language and every version.
#pragma once

#include <cstdint>
#include <string>

namespace quorvi_analysis {

constexpr int16_t kTextMagic = 0x5451;
constexpr int kTextLayoutVersion = 1;
constexpr int kTextFirstEntry = 8;
constexpr int kTextMaxEntries = 2000;

// Text numbers the core uses.
constexpr int kTextTitle = 0;             // first line of the text result (kind A)
constexpr int kTextMeasurementsOnly = 1;  // note that the result holds measurements only

class CTextTable {
  public:
    // table may be null; values is the table's length in values.
    CTextTable(const int16_t* table, int values) : m_pTable(table), m_nValues(values) {}
    // True when the table carries the magic and a usable entry count.
    bool Valid() const;
    int LanguageCode() const;
    int Entries() const;
    // Text k, at most 80 bytes; empty when the table or entry is missing or damaged.
    std::string Text(int k) const;

  private:
    uint8_t ByteAt(int byteIndex) const;
    const int16_t* m_pTable;
    int m_nValues;
};

}  // namespace quorvi_analysis
