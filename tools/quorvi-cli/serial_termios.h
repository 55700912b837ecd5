// The serial-port transport of the service tool: a termios port used blocking with time-outs, so
// the tool reaches a real or pseudo-terminal port without Qt.
#pragma once

#include <string>

#include "records/online_com.h"

class CTermiosSerialPort : public CSerialPortBase {
  public:
    static constexpr int kReadTimeoutMs = 2500;
    static constexpr int kWriteTimeoutMs = 2500;

    ~CTermiosSerialPort() override;
    // Opens the port in raw mode, 8N1, at 115,200 baud. 1 on success, 0 on failure.
    int Open(const std::string& path);

    int BytesToRead() override;
    int Read(uint8_t* data, int count) override;
    int Write(const uint8_t* data, int count) override;
    void DiscardBuffers() override;
    void Close() override;
    std::string ErrorText() override { return m_szError; }

  private:
    int m_nFd = -1;
    std::string m_szError;
};
