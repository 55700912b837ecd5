// The serial-port stream of the recorder link: QSerialPort used in blocking mode on the
// thread that owns it (the communication thread), so it needs no event loop.
#pragma once

#include <QSerialPort>
#include <QString>
#include <memory>

#include "link/byte_stream.h"

class CQtSerialPort : public CByteStream {
  public:
    static constexpr int kWriteTimeoutMs = 2500;

    CQtSerialPort();
    ~CQtSerialPort() override;

    // Opens the port by name ("ttyUSB0", "/dev/pts/3" ...) at the given speed, 8 data bits, no
    // parity, one stop bit, no flow control. 1 on success, 0 on failure (ErrorText says why).
    int Open(const QString& name, qint32 baudRate = 115200);
    bool IsOpen() const;

    int32_t ConnectType() const override { return kSerialPort; }
    int BytesToRead() override;
    int Read(uint8_t* data, int count, int timeoutMs) override;
    int Write(const uint8_t* data, int count) override;
    void DiscardBuffers() override;
    // Flushes what is still to be written, then closes the port.
    void Close() override;
    std::string ErrorText() const override;

  private:
    std::unique_ptr<QSerialPort> m_pPort;
};
