// The statements as text result lines, and the reader of the statement text files.
#include <algorithm>
#include <cstring>
#include <set>

#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

// Writes one fixed-size record: the kind letter, a space, then the text. A body longer than
// kInterpLineTextBytes is cut at that byte count. The caller must make sure that the line lies
// inside the buffer, as nothing is checked here.
void PutLine(uint8_t* lines, int line, char kindLetter, const std::string& body) {
    uint8_t* p = lines + static_cast<size_t>(line) * kInterpLineBytes;
    // Clearing the whole record first leaves zeros after a short text, so nothing from an earlier
    // use of the buffer shows through.
    std::memset(p, 0, kInterpLineBytes);
    p[0] = static_cast<uint8_t>(kindLetter);
    p[1] = ' ';
    const size_t len = std::min<size_t>(body.size(), kInterpLineTextBytes);
    std::memcpy(p + 2, body.data(), len);
}

}  // namespace

int WriteStatementLines(const CInterpretation& result, const std::function<std::string(int)>& text,
                        uint8_t* lines, int firstLine, int maxLines) {
    if (lines == nullptr || firstLine < 0 || firstLine >= maxLines) {
        return std::max(firstLine, 0);
    }
    int line = firstLine;
    // The closing note is always written: one line is kept for it.
    const int last = maxLines - 1;
    // Text falls back in steps: the caller's text, then the statement's code, then the bare
    // number. An empty string from the callback counts as no text.
    auto body = [&](int number) {
        std::string s = text ? text(number) : std::string();
        if (s.empty()) {
            const CStatementDef* d = FindStatement(number);
            s = d != nullptr ? d->m_pCode : std::to_string(number);
        }
        return s;
    };
    bool rhythmOpen = false;
    for (int number : result.m_statements) {
        const CStatementDef* d = FindStatement(number);
        // Unknown numbers are skipped before the rhythm check, so they don't end a rhythm block.
        if (d == nullptr) {
            continue;
        }
        // A run of rhythm statements is closed by a "---" line once a known statement of another
        // kind follows.
        if (d->m_cKind == kind::kRhythm) {
            rhythmOpen = true;
        } else if (rhythmOpen) {
            rhythmOpen = false;
            if (line < last) {
                PutLine(lines, line++, kind::kRhythm, "---");
            }
        }
        // Held back here because it is written once as the closing note, wherever and however
        // often it is listed.
        if (number == st::kUnconfirmed) {
            continue;
        }
        if (line < last) {
            PutLine(lines, line++, d->m_cKind, body(number));
        }
    }
    if (line <= last) {
        PutLine(lines, line++, kind::kNote, body(st::kUnconfirmed));
    }
    return line;
}

// Reads lines of the form: number, code, "text". Returns 1 on success and 0 at the first bad line;
// blank lines and lines starting with # are skipped.
int ParseStatementTexts(const std::string& content, std::vector<CStatementText>* pTexts,
                        std::string* pError) {
    std::vector<CStatementText> out;
    std::set<int> seen;
    size_t pos = 0;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        if (pError != nullptr) {
            *pError = "line " + std::to_string(lineNo) + ": " + what;
        }
        return 0;
    };
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        // Skipped lines count too, so the number in an error message matches the file, starting at
        // 1.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t k = line.find_first_not_of(" \t");
        if (k == std::string::npos || line[k] == '#') {
            continue;
        }
        // number
        size_t digits = k;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
            ++digits;
        }
        // Five digits at most keep the value within 99999, so std::stoi can't overflow.
        if (digits == k || digits - k > 5) {
            return fail("a statement number was expected");
        }
        CStatementText t;
        t.m_nNumber = std::stoi(line.substr(k, digits - k));
        // Duplicates are compared by value: 7 and 007 clash.
        if (!seen.insert(t.m_nNumber).second) {
            return fail("statement " + std::to_string(t.m_nNumber) + " is listed twice");
        }
        // code
        k = line.find_first_not_of(" \t", digits);
        // k == digits means no blank follows the number, as in 12abc.
        if (k == digits || k == std::string::npos) {
            return fail("a code was expected after the number");
        }
        size_t codeEnd = k;
        while (codeEnd < line.size() && line[codeEnd] != ' ' && line[codeEnd] != '\t') {
            ++codeEnd;
        }
        t.m_code = line.substr(k, codeEnd - k);
        // A quote here means that the code was left out, or that no blank separates it from the
        // text.
        if (t.m_code.find('"') != std::string::npos) {
            return fail("a code was expected after the number");
        }
        // text
        k = line.find_first_not_of(" \t", codeEnd);
        if (k == std::string::npos || line[k] != '"') {
            return fail("a text in double quotes was expected");
        }
        bool closed = false;
        for (++k; k < line.size(); ++k) {
            const char c = line[k];
            if (c == '\\') {
                if (k + 1 >= line.size() || (line[k + 1] != '"' && line[k + 1] != '\\')) {
                    return fail("unknown escape in the text");
                }
                t.m_text += line[++k];
            } else if (c == '"') {
                closed = true;
                // Steps past the closing quote so that the check for trailing characters starts
                // after it.
                ++k;
                break;
            } else {
                t.m_text += c;
            }
        }
        if (!closed) {
            return fail("the text has no closing double quote");
        }
        if (line.find_first_not_of(" \t", k) != std::string::npos) {
            return fail("unexpected characters after the text");
        }
        out.push_back(std::move(t));
    }
    // Handed over only after every line has parsed, so a failure leaves the caller's vector as it
    // was.
    if (pTexts != nullptr) {
        *pTexts = std::move(out);
    }
    return 1;
}

}  // namespace quorvi_analysis
