/*
 * Appends JSON text to one string in the order of the calls. Values, keys and opening brackets
 * first pass through Separate, which decides on the comma from two pieces of state: a stack with
 * one flag per open container, and a mark that a key was just written. Nesting is not checked, so
 * a caller must pair each Begin with its End.
 */
#include "json.h"

#include <cmath>
#include <cstdio>

namespace cli {

// In {"a":1,"b":2} key a finds the flag true and gets no comma, the value 1 finds the key mark and
// only clears it, and key b finds the flag false and gets the comma.
void CJsonWriter::Separate() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back()) {
            m_text += ',';
        }
        m_first.back() = false;
    }
}

CJsonWriter& CJsonWriter::BeginObject() {
    Separate();
    m_text += '{';
    m_first.push_back(true);
    return *this;
}

CJsonWriter& CJsonWriter::EndObject() {
    m_text += '}';
    m_first.pop_back();
    return *this;
}

CJsonWriter& CJsonWriter::BeginArray() {
    Separate();
    m_text += '[';
    m_first.push_back(true);
    return *this;
}

CJsonWriter& CJsonWriter::EndArray() {
    m_text += ']';
    m_first.pop_back();
    return *this;
}

CJsonWriter& CJsonWriter::Key(std::string_view key) {
    String(key);
    m_text += ':';
    // Set after String, whose own call to Separate would otherwise use up the mark.
    m_afterKey = true;
    return *this;
}

CJsonWriter& CJsonWriter::String(std::string_view utf8) {
    Separate();
    m_text += '"';
    for (const char c : utf8) {
        // UTF-8 bytes from 0x80 up are negative where char is signed; as unsigned values they fail
        // the control-character test below and pass through unchanged.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                m_text += "\\\"";
                break;
            case '\\':
                m_text += "\\\\";
                break;
            case '\n':
                m_text += "\\n";
                break;
            case '\r':
                m_text += "\\r";
                break;
            case '\t':
                m_text += "\\t";
                break;
            default:
                if (u < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof(buf), "\\u%04x", u);
                    m_text += buf;
                } else {
                    m_text += c;
                }
        }
    }
    m_text += '"';
    return *this;
}

CJsonWriter& CJsonWriter::Number(int64_t value) {
    Separate();
    m_text += std::to_string(value);
    return *this;
}

CJsonWriter& CJsonWriter::Number(double value) {
    Separate();
    // JSON has no notation for NaN or infinity.
    if (!std::isfinite(value)) {
        m_text += "null";
        return *this;
    }
    char buf[32];
    // Six significant digits: 1234567.0 is written as 1.23457e+06.
    std::snprintf(buf, sizeof(buf), "%.6g", value);
    m_text += buf;
    return *this;
}

CJsonWriter& CJsonWriter::Measured(int64_t value) {
    return value == 19999 || value == 29998 || value == 29999 ? Null() : Number(value);
}

CJsonWriter& CJsonWriter::Bool(bool value) {
    Separate();
    m_text += value ? "true" : "false";
    return *this;
}

CJsonWriter& CJsonWriter::Null() {
    Separate();
    m_text += "null";
    return *this;
}

}  // namespace cli
