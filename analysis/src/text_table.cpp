// Reader of the language text table (layout in text_table.h). Every index is checked against
// the table's length: a damaged file gives empty texts, never a read past the end.
#include "quorvi_analysis/text_table.h"

namespace quorvi_analysis {

bool CTextTable::Valid() const {
    if (m_pTable == nullptr || m_nValues < kTextFirstEntry) {
        return false;
    }
    const int entries = m_pTable[4];
    return m_pTable[0] == kTextMagic && m_pTable[1] == kTextLayoutVersion && entries >= 0 &&
           entries <= kTextMaxEntries && kTextFirstEntry + entries <= m_nValues;
}

int CTextTable::LanguageCode() const {
    return Valid() ? m_pTable[2] : 0;
}

int CTextTable::Entries() const {
    return Valid() ? m_pTable[4] : 0;
}

uint8_t CTextTable::ByteAt(int byteIndex) const {
    const uint16_t v = static_cast<uint16_t>(m_pTable[byteIndex / 2]);
    return static_cast<uint8_t>(byteIndex % 2 == 0 ? (v & 0xFF) : (v >> 8));
}

std::string CTextTable::Text(int k) const {
    std::string text;
    if (!Valid() || k < 0 || k >= Entries()) {
        return text;
    }
    const int start = m_pTable[kTextFirstEntry + k];
    if (start < kTextFirstEntry + Entries() || start >= m_nValues) {
        return text;
    }
    for (int b = start * 2; b < m_nValues * 2 && text.size() < 80; ++b) {
        const uint8_t c = ByteAt(b);
        if (c == 0) {
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    return text;
}

}  // namespace quorvi_analysis
