// A small JSON writer for the tool's output: objects and arrays written in order, strings
// escaped. Output goes to a string; the caller prints it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class JsonWriter {
  public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& Number(int64_t value);
    JsonWriter& Number(double value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // Key followed by a value.
    template <typename T>
    JsonWriter& Field(std::string_view key, const T& value) {
        Key(key);
        return Value(value);
    }
    // A measured value: null when it holds a mark of "not measured" (19999) or "not computed"
    // (29998, 29999) instead of a number.
    JsonWriter& Measured(int64_t value);
    JsonWriter& MeasuredField(std::string_view key, int64_t value) {
        Key(key);
        return Measured(value);
    }
    const std::string& Text() const { return m_text; }

  private:
    JsonWriter& Value(std::string_view v) { return String(v); }
    JsonWriter& Value(const std::string& v) { return String(v); }
    JsonWriter& Value(const char* v) { return String(v); }
    JsonWriter& Value(bool v) { return Bool(v); }
    JsonWriter& Value(double v) { return Number(v); }
    template <typename T>
    JsonWriter& Value(T v) {
        return Number(static_cast<int64_t>(v));
    }
    void Separate();

    std::string m_text;
    std::vector<bool> m_first;  // per open container: no element written yet
    bool m_afterKey = false;
};

}  // namespace cli
