// A small JSON writer for the tool's output: objects and arrays written in order, strings
// escaped. Output goes to a string; the caller prints it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class CJsonWriter {
  public:
    CJsonWriter& BeginObject();
    CJsonWriter& EndObject();
    CJsonWriter& BeginArray();
    CJsonWriter& EndArray();
    CJsonWriter& Key(std::string_view key);
    CJsonWriter& String(std::string_view utf8);
    CJsonWriter& Number(int64_t value);
    CJsonWriter& Number(double value);
    CJsonWriter& Bool(bool value);
    CJsonWriter& Null();
    // Key followed by a value.
    template <typename T>
    CJsonWriter& Field(std::string_view key, const T& value) {
        Key(key);
        return Value(value);
    }
    // A measured value: null when it holds a mark of "not measured" (19999) or "not computed"
    // (29998, 29999) instead of a number.
    CJsonWriter& Measured(int64_t value);
    CJsonWriter& MeasuredField(std::string_view key, int64_t value) {
        Key(key);
        return Measured(value);
    }
    const std::string& Text() const { return m_text; }

  private:
    CJsonWriter& Value(std::string_view v) { return String(v); }
    CJsonWriter& Value(const std::string& v) { return String(v); }
    CJsonWriter& Value(const char* v) { return String(v); }
    CJsonWriter& Value(bool v) { return Bool(v); }
    CJsonWriter& Value(double v) { return Number(v); }
    template <typename T>
    CJsonWriter& Value(T v) {
        return Number(static_cast<int64_t>(v));
    }
    void Separate();

    std::string m_text;
    std::vector<bool> m_first;  // per open container: no element written yet
    bool m_afterKey = false;
};

}  // namespace cli
