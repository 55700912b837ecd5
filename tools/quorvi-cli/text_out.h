// Numbers written as text to a file descriptor through one buffer: std::to_chars into the
// buffer (16-bit samples two digits at a time, the same text), one write() per 64 KB (a buffer that
// stays in the cache, and a pipe's size). For the sample tables the cli prints.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

namespace cli {

class CNumberWriter {
  public:
    explicit CNumberWriter(int fd = STDOUT_FILENO)
        : m_fd(fd), m_buffer(std::make_unique_for_overwrite<char[]>(kSize)) {
        std::fflush(nullptr);  // what stdio holds goes first
    }
    ~CNumberWriter() { Flush(); }
    CNumberWriter(const CNumberWriter&) = delete;
    CNumberWriter& operator=(const CNumberWriter&) = delete;

    void Text(std::string_view text) {
        if (text.size() > kSize - m_used) {
            Flush();
        }
        if (text.size() > kSize) {
            WriteAll(text.data(), text.size());
            return;
        }
        std::memcpy(m_buffer.get() + m_used, text.data(), text.size());
        m_used += text.size();
    }
    void Char(char c) {
        if (m_used == kSize) {
            Flush();
        }
        m_buffer[m_used++] = c;
    }
    // A row of integers separated by commas, ended by a newline.
    template <typename Int>
    void Row(const Int* values, std::size_t count) {
        if constexpr (std::is_same_v<Int, int16_t>) {
            // Samples: seven characters at most with the comma.
            if (kSize - m_used < count * 8 + 8) {
                Flush();
            }
            char* at = m_buffer.get() + m_used;
            for (std::size_t i = 0; i < count; ++i) {
                at = PutSample(at, values[i], i + 1 < count ? ',' : '\n');
            }
            m_used = static_cast<std::size_t>(at - m_buffer.get());
        } else {
            if (kSize - m_used < count * 21 + 1) {
                Flush();
            }
            char* at = m_buffer.get() + m_used;
            char* const end = m_buffer.get() + kSize;
            for (std::size_t i = 0; i < count; ++i) {
                if (i > 0) {
                    *at++ = ',';
                }
                at = std::to_chars(at, end, values[i]).ptr;
            }
            *at++ = '\n';
            m_used = static_cast<std::size_t>(at - m_buffer.get());
        }
    }
    // The decimal text of v and then `after`, as std::to_chars writes it, at `at`, which has
    // room for seven bytes; returns the end of the text. Two digits at a time from a table:
    // about twice as fast as std::to_chars on sample values, whose lengths change slowly.
    static char* PutSample(char* at, int16_t v, char after) {
        uint32_t u = static_cast<uint32_t>(v);
        if (v < 0) {
            *at++ = '-';
            u = 0u - u;
        }
        if (u < 100) {
            if (u < 10) {
                *at++ = static_cast<char>('0' + u);
            } else {
                std::memcpy(at, kDigitPairs + 2 * u, 2);
                at += 2;
            }
        } else if (u < 10000) {
            const uint32_t high = u / 100;
            if (high < 10) {
                *at++ = static_cast<char>('0' + high);
            } else {
                std::memcpy(at, kDigitPairs + 2 * high, 2);
                at += 2;
            }
            std::memcpy(at, kDigitPairs + 2 * (u - high * 100), 2);
            at += 2;
        } else {
            const uint32_t top = u / 10000;  // 1-3
            const uint32_t rest = u - top * 10000;
            const uint32_t high = rest / 100;
            *at++ = static_cast<char>('0' + top);
            std::memcpy(at, kDigitPairs + 2 * high, 2);
            std::memcpy(at + 2, kDigitPairs + 2 * (rest - high * 100), 2);
            at += 4;
        }
        *at++ = after;
        return at;
    }
    // False once a write has failed (a closed pipe, a full disk).
    bool Flush() {
        WriteAll(m_buffer.get(), m_used);
        m_used = 0;
        return m_ok;
    }
    bool Ok() const { return m_ok; }

  private:
    static constexpr std::size_t kSize = 64 * 1024;
    static constexpr char kDigitPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";

    void WriteAll(const char* data, std::size_t size) {
        while (m_ok && size > 0) {
            const ssize_t n = ::write(m_fd, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                m_ok = false;
                return;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    int m_fd;
    bool m_ok = true;
    std::size_t m_used = 0;
    std::unique_ptr<char[]> m_buffer;
};

}  // namespace cli
