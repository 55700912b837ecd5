// Numbers written as text to a file descriptor through one buffer: std::to_chars into the
// buffer, one write() per 256 KB. For the sample tables the cli prints.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace cli {

class CNumberWriter {
  public:
    explicit CNumberWriter(int fd = STDOUT_FILENO)
        : m_fd(fd), m_buffer(std::make_unique<char[]>(kSize)) {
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
        if (kSize - m_used < count * 12 + 1) {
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
    // False once a write has failed (a closed pipe, a full disk).
    bool Flush() {
        WriteAll(m_buffer.get(), m_used);
        m_used = 0;
        return m_ok;
    }
    bool Ok() const { return m_ok; }

  private:
    static constexpr std::size_t kSize = 256 * 1024;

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
