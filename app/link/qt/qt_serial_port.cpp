/*
 * Drives QSerialPort through its blocking waits, which move bytes between the device and Qt's
 * buffers in place of an event loop. Open comes first: on a closed port the transfer calls return
 * -1, while DiscardBuffers and Close do nothing.
 */
#include "link/qt/qt_serial_port.h"

CQtSerialPort::CQtSerialPort() : m_pPort(std::make_unique<QSerialPort>()) {}

CQtSerialPort::~CQtSerialPort() {
    Close();
}

int CQtSerialPort::Open(const QString& name, qint32 baudRate) {
    if (m_pPort->isOpen()) {
        m_pPort->close();
    }
    m_pPort->setPortName(name);
    if (!m_pPort->open(QIODevice::ReadWrite)) {
        return 0;
    }
    m_pPort->setBaudRate(baudRate);
    m_pPort->setDataBits(QSerialPort::Data8);
    m_pPort->setParity(QSerialPort::NoParity);
    m_pPort->setStopBits(QSerialPort::OneStop);
    m_pPort->setFlowControl(QSerialPort::NoFlowControl);
    return 1;
}

bool CQtSerialPort::IsOpen() const {
    return m_pPort->isOpen();
}

int CQtSerialPort::BytesToRead() {
    if (!m_pPort->isOpen()) {
        return -1;
    }
    // Without an event loop the port's buffer fills only when asked to.
    m_pPort->waitForReadyRead(0);
    return static_cast<int>(m_pPort->bytesAvailable());
}

int CQtSerialPort::Read(uint8_t* data, int count, int timeoutMs) {
    if (!m_pPort->isOpen()) {
        return -1;
    }
    // Buffered bytes are returned without waiting. A negative timeout becomes 0, because Qt would
    // take -1 as waiting without limit.
    if (m_pPort->bytesAvailable() == 0 &&
        !m_pPort->waitForReadyRead(timeoutMs > 0 ? timeoutMs : 0)) {
        const auto error = m_pPort->error();
        // Silence on the line gives 0, so the caller can tell it from a failed port, which gives
        // -1.
        return error == QSerialPort::TimeoutError || error == QSerialPort::NoError ? 0 : -1;
    }
    const qint64 n = m_pPort->read(reinterpret_cast<char*>(data), count);
    return n < 0 ? -1 : static_cast<int>(n);
}

int CQtSerialPort::Write(const uint8_t* data, int count) {
    if (!m_pPort->isOpen()) {
        return -1;
    }
    const qint64 n = m_pPort->write(reinterpret_cast<const char*>(data), count);
    if (n != count) {
        return -1;
    }
    // write() only queues the bytes; these waits send them. The timeout applies to each wait, so a
    // long write may take more than kWriteTimeoutMs in total.
    while (m_pPort->bytesToWrite() > 0) {
        if (!m_pPort->waitForBytesWritten(kWriteTimeoutMs)) {
            return -1;
        }
    }
    return count;
}

void CQtSerialPort::DiscardBuffers() {
    if (m_pPort->isOpen()) {
        m_pPort->clear(QSerialPort::AllDirections);
    }
}

void CQtSerialPort::Close() {
    // Makes a repeated Close harmless, as when the destructor follows an explicit one.
    if (m_pPort->isOpen()) {
        m_pPort->flush();
        m_pPort->close();
    }
}

std::string CQtSerialPort::ErrorText() const {
    return m_pPort->errorString().toStdString();
}
