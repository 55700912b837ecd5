// The cli's sample-table writer: every 16-bit value, and rows that cross the buffer's end and
// split over several writes, come out exactly as std::to_chars and commas write them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "text_out.h"

namespace {

// What the writer wrote to a temporary file, read back whole.
class CWrittenFile {
  public:
    CWrittenFile() : m_file(std::tmpfile()) {}
    ~CWrittenFile() { std::fclose(m_file); }
    CWrittenFile(const CWrittenFile&) = delete;
    CWrittenFile& operator=(const CWrittenFile&) = delete;
    int Fd() const { return ::fileno(m_file); }
    std::string Text() const {
        std::string text;
        char chunk[65536];
        off_t at = 0;
        for (ssize_t n; (n = ::pread(Fd(), chunk, sizeof chunk, at)) > 0; at += n) {
            text.append(chunk, static_cast<std::size_t>(n));
        }
        return text;
    }

  private:
    std::FILE* m_file;
};

std::string Expected(const std::vector<int16_t>& values, std::size_t perRow) {
    std::string text;
    char digits[8];
    for (std::size_t i = 0; i < values.size(); ++i) {
        text.append(digits, std::to_chars(digits, digits + sizeof digits, values[i]).ptr);
        text += (i + 1) % perRow == 0 ? '\n' : ',';
    }
    return text;
}

TEST(NumberWriter, EverySampleValueAsToChars) {
    for (int v = INT16_MIN; v <= INT16_MAX; ++v) {
        char got[16] = {};
        char want[8] = {};
        const char* end = cli::CNumberWriter::PutSample(got, static_cast<int16_t>(v), ';');
        const char* wantEnd = std::to_chars(want, want + sizeof want, v).ptr;
        const std::string expected =
            std::string(want, static_cast<std::size_t>(wantEnd - want)) + ';';
        ASSERT_EQ(std::string(got, static_cast<std::size_t>(end - got)), expected) << v;
    }
}

TEST(NumberWriter, RowsAcrossManyBuffersAsToChars) {
    // Twelve columns of every value in turn (each row a different mix of lengths), about 2 MB:
    // the 256 KB buffer is flushed many times, at every point of a row.
    std::vector<int16_t> values;
    for (int round = 0; round < 5; ++round) {
        for (int v = INT16_MIN; v <= INT16_MAX; v += 1 + round) {
            values.push_back(static_cast<int16_t>(round % 2 == 0 ? v : -1 - v));
        }
    }
    values.resize(values.size() - values.size() % 12);
    CWrittenFile file;
    {
        cli::CNumberWriter out(file.Fd());
        for (std::size_t i = 0; i < values.size(); i += 12) {
            out.Row(values.data() + i, 12);
        }
        ASSERT_TRUE(out.Flush());
    }
    EXPECT_EQ(file.Text(), Expected(values, 12));
}

}  // namespace
