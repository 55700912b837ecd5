// The statement text files of the four languages, their reader, and the statements written
// as text result lines with their kind letters.
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "interpretation_fixture.h"

namespace quorvi_analysis {
namespace {

struct CLanguageFile {
    const char* m_pFile;
    bool m_bLatin2;  // ISO 8859-2 (Polish); the others are ISO 8859-1
};
constexpr CLanguageFile kLanguages[] = {
    {"english.txt", false}, {"polish.txt", true}, {"french.txt", false}, {"italian.txt", false}};

std::string ReadFile(const std::string& name) {
    std::ifstream f(std::string(QUORVI_SOURCE_DIR) + "/analysis/statements/" + name,
                    std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Code points of a UTF-8 text; false when it is not valid UTF-8.
bool CodePoints(const std::string& s, std::vector<char32_t>* out) {
    for (size_t k = 0; k < s.size();) {
        const auto c = static_cast<unsigned char>(s[k]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
        if (len == 0 || k + len > s.size()) {
            return false;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : (c & 0x0F);
        for (int i = 1; i < len; ++i) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[k + i]) & 0x3F);
        }
        out->push_back(cp);
        k += len;
    }
    return true;
}

// Letters of ISO 8859-2 beyond ASCII that Polish texts may use.
bool InLatin2(char32_t cp) {
    static const std::u32string s_polish = U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
    return cp < 0x80 || s_polish.find(cp) != std::u32string::npos;
}

TEST(InterpretationTexts, EveryLanguageHasEveryStatement) {
    for (const CLanguageFile& lang : kLanguages) {
        SCOPED_TRACE(lang.m_pFile);
        const std::string content = ReadFile(lang.m_pFile);
        ASSERT_FALSE(content.empty());
        std::vector<CStatementText> texts;
        std::string error;
        ASSERT_EQ(ParseStatementTexts(content, &texts, &error), 1) << error;
        std::map<int, CStatementText> byNumber;
        for (const CStatementText& t : texts) {
            byNumber[t.m_nNumber] = t;
        }
        for (const CStatementDef& d : StatementCatalogue()) {
            SCOPED_TRACE(d.m_pCode);
            const auto it = byNumber.find(d.m_nNumber);
            ASSERT_NE(it, byNumber.end());
            EXPECT_EQ(it->second.m_code, d.m_pCode);
            std::vector<char32_t> cps;
            ASSERT_TRUE(CodePoints(it->second.m_text, &cps));
            EXPECT_FALSE(cps.empty());
            // One byte per character in the code page; the line holds 79.
            EXPECT_LE(cps.size(), static_cast<size_t>(kInterpLineTextBytes));
            for (char32_t cp : cps) {
                EXPECT_TRUE(lang.m_bLatin2 ? InLatin2(cp) : cp < 0x100)
                    << "character U+" << std::hex << static_cast<uint32_t>(cp);
            }
        }
        EXPECT_EQ(texts.size(), StatementCatalogue().size()) << "texts without a statement";
    }
}

TEST(InterpretationTexts, TranslationsDifferFromEnglish) {
    std::vector<CStatementText> english;
    ASSERT_EQ(ParseStatementTexts(ReadFile("english.txt"), &english, nullptr), 1);
    for (const CLanguageFile& lang : kLanguages) {
        if (std::string(lang.m_pFile) == "english.txt") {
            continue;
        }
        SCOPED_TRACE(lang.m_pFile);
        std::vector<CStatementText> texts;
        ASSERT_EQ(ParseStatementTexts(ReadFile(lang.m_pFile), &texts, nullptr), 1);
        std::map<int, std::string> en;
        for (const auto& t : english) {
            en[t.m_nNumber] = t.m_text;
        }
        int same = 0;
        for (const auto& t : texts) {
            same += t.m_text == en[t.m_nNumber] ? 1 : 0;
        }
        EXPECT_LE(same, 2) << "untranslated statements";
    }
}

TEST(InterpretationTexts, ReaderRejectsMalformedLines) {
    struct {
        const char* m_pContent;
        const char* m_pError;
    } const cases[] = {
        {"100 SR Sinus rhythm\n", "line 1: a text in double quotes was expected"},
        {"# c\nSR \"Sinus rhythm\"\n", "line 2: a statement number was expected"},
        {"100 \"Sinus rhythm\"\n", "line 1: a code was expected after the number"},
        {"100 SR \"Sinus rhythm\n", "line 1: the text has no closing double quote"},
        {"100 SR \"Sinus\\n\"\n", "line 1: unknown escape in the text"},
        {"100 SR \"a\" b\n", "line 1: unexpected characters after the text"},
        {"100 SR \"a\"\n100 SR \"b\"\n", "line 2: statement 100 is listed twice"},
        {"1234567 SR \"a\"\n", "line 1: a statement number was expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pContent);
        std::string error;
        EXPECT_EQ(ParseStatementTexts(c.m_pContent, nullptr, &error), 0);
        EXPECT_EQ(error, c.m_pError);
    }
    std::vector<CStatementText> texts;
    ASSERT_EQ(ParseStatementTexts("  # comment\r\n\n101 SBRAD  \"a \\\"b\\\" \\\\\"\r\n", &texts,
                                  nullptr),
              1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].m_nNumber, 101);
    EXPECT_EQ(texts[0].m_code, "SBRAD");
    EXPECT_EQ(texts[0].m_text, "a \"b\" \\");
}

// The lines the program keeps as statements: kinds B, F, H, Q, R, S, T, Z, except R lines
// beginning with "---".
std::vector<std::string> KeptStatements(const uint8_t* lines, int count) {
    std::vector<std::string> kept;
    for (int k = 0; k < count; ++k) {
        const uint8_t* p = lines + k * kInterpLineBytes;
        const char kindLetter = static_cast<char>(p[0]);
        if (std::strchr("BFHQRSTZ", kindLetter) == nullptr || kindLetter == 0) {
            continue;
        }
        const std::string text(reinterpret_cast<const char*>(p + 2));
        if (kindLetter == 'R' && text.rfind("---", 0) == 0) {
            continue;
        }
        if (!text.empty()) {
            kept.push_back(text);
        }
    }
    return kept;
}

TEST(InterpretationTexts, LinesCarryKindLettersAndKeepEveryStatement) {
    CInterpretationInput in = testing::NormalAdult();
    in.m_beats[4].m_eType = EBeatType::kVentricular;
    in.m_nQrsAxis = -40;
    in.m_nQT = 440;
    in.m_nQTc = 492;
    const CInterpretation out = Interpret(in);
    std::vector<uint8_t> lines(126 * kInterpLineBytes, 0);
    const auto code = [](int n) { return std::string(FindStatement(n)->m_pCode); };
    const int next = WriteStatementLines(out, code, lines.data(), 1, 126);

    // Rhythm lines first, then the separator, the others, the verdict and the closing note.
    EXPECT_EQ(lines[0], 0);
    std::string kinds;
    for (int k = 1; k < next; ++k) {
        kinds += static_cast<char>(lines[k * kInterpLineBytes]);
    }
    EXPECT_EQ(kinds, "RRRQTFZ");
    EXPECT_STREQ(reinterpret_cast<const char*>(&lines[3 * kInterpLineBytes + 2]), "---");
    EXPECT_STREQ(reinterpret_cast<const char*>(&lines[(next - 1) * kInterpLineBytes + 2]),
                 "QVUNCF");

    std::vector<std::string> expected;
    for (int n : out.m_statements) {
        expected.push_back(code(n));
    }
    EXPECT_EQ(KeptStatements(lines.data(), 126), expected);
}

TEST(InterpretationTexts, LongTextsAreCutAndTheNoteAlwaysFits) {
    CInterpretation many;
    for (const CStatementDef& d : StatementCatalogue()) {
        many.m_statements.push_back(d.m_nNumber);
    }
    std::vector<uint8_t> lines(10 * kInterpLineBytes, 0xEE);
    const std::string longText(200, 'x');
    const int next = WriteStatementLines(
        many, [&](int) { return longText; }, lines.data(), 2, 10);
    EXPECT_EQ(next, 10);
    for (int k = 2; k < 10; ++k) {
        const uint8_t* p = &lines[k * kInterpLineBytes];
        EXPECT_EQ(p[kInterpLineBytes - 1], 0) << "line " << k << " is not terminated";
        EXPECT_LE(std::strlen(reinterpret_cast<const char*>(p + 2)),
                  static_cast<size_t>(kInterpLineTextBytes));
    }
    EXPECT_EQ(lines[9 * kInterpLineBytes], 'Z');
    EXPECT_EQ(lines[1 * kInterpLineBytes], 0xEE) << "lines before firstLine are untouched";

    // Without texts the codes stand in.
    CInterpretation one;
    one.m_statements = {st::kSinusRhythm, st::kUnconfirmed};
    std::vector<uint8_t> two(2 * kInterpLineBytes, 0);
    EXPECT_EQ(WriteStatementLines(one, nullptr, two.data(), 0, 2), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&two[2]), "SR");
    EXPECT_STREQ(reinterpret_cast<const char*>(&two[kInterpLineBytes + 2]), "QVUNCF");
}

TEST(InterpretationTexts, CatalogueIsConsistent) {
    std::set<int> numbers;
    std::set<std::string> codes;
    for (const CStatementDef& d : StatementCatalogue()) {
        EXPECT_TRUE(numbers.insert(d.m_nNumber).second) << d.m_nNumber;
        EXPECT_TRUE(codes.insert(d.m_pCode).second) << d.m_pCode;
        EXPECT_NE(std::strchr("BFHQRSTZ", d.m_cKind), nullptr) << d.m_pCode;
        EXPECT_EQ(FindStatement(d.m_nNumber), &d);
    }
    EXPECT_EQ(FindStatement(99), nullptr);
}

}  // namespace
}  // namespace quorvi_analysis
