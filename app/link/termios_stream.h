// The serial-port stream over termios: a real or pseudo-terminal port used blocking with
// time-outs, for the service tool and any GUI-free user of the link.
#pragma once

#include <string>

#include "link/byte_stream.h"

class CTermiosStream : public CByteStream {
  public:
    static constexpr int kWriteTimeoutMs = 2500;

    CTermiosStream() = default;
    ~CTermiosStream() override;
    CTermiosStream(const CTermiosStream&) = delete;
    CTermiosStream& operator=(const CTermiosStream&) = delete;

    // Opens the port in raw mode, 8N1, at 115,200 baud. 1 on success, 0 on failure.
    int Open(const std::string& path);

    int32_t ConnectType() const override { return kSerialPort; }
    int BytesToRead() override;
    int Read(uint8_t* data, int count, int timeoutMs) override;
    int Write(const uint8_t* data, int count) override;
    void DiscardBuffers() override;
    void Close() override;
    std::string ErrorText() const override { return m_szError; }

  private:
    int m_nFd = -1;
    std::string m_szError;
};
