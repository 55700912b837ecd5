// The serial-port transport of the recorder link: QSerialPort used in blocking mode on the
// thread that owns it (the communication thread), so it needs no event loop.
#pragma once

#include <QSerialPort>
#include <QString>
#include <memory>

#include "records/online_com.h"

class CQtSerialPort : public CSerialPortBase {
  public:
    static constexpr int kReadTimeoutMs = 2500;
    static constexpr int kWriteTimeoutMs = 2500;

    CQtSerialPort();
    ~CQtSerialPort() override;

    // Opens the port by name ("ttyUSB0", "/dev/pts/3" ...) at the given speed, 8 data bits, no
    // parity, one stop bit, no flow control. 1 on success, 0 on failure (ErrorText says why).
    int Open(const QString& name, qint32 baudRate = 115200);
    bool IsOpen() const;

    int BytesToRead() override;
    int Read(uint8_t* data, int count) override;
    int Write(const uint8_t* data, int count) override;
    void DiscardBuffers() override;
    void CloseStream() override;
    void Close() override;
    std::string ErrorText() override;

  private:
    std::unique_ptr<QSerialPort> m_pPort;
};
