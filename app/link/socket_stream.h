// Byte streams over a connected stream socket: a Bluetooth RFCOMM socket to the unit, a local
// socket, or one end of a socket pair whose other end a test or the simulated unit holds. The
// socket is made non-blocking; reads poll it with their time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/byte_stream.h"

class CSocketStream : public CByteStream {
  public:
    // Takes over a connected socket (closed with the stream).
    explicit CSocketStream(int socket);
    ~CSocketStream() override;
    CSocketStream(const CSocketStream&) = delete;
    CSocketStream& operator=(const CSocketStream&) = delete;

    int32_t ConnectType() const override { return kSocket; }
    int BytesToRead() override;
    int Read(uint8_t* data, int count, int timeoutMs) override;
    // One send of the whole block; a send that does not take it all fails.
    int Write(const uint8_t* data, int count) override;
    void DiscardBuffers() override;
    void Close() override;
    std::string ErrorText() const override { return m_szError; }

    int Socket() const { return m_nSocket; }

  private:
    int m_nSocket;
    std::string m_szError;
};

// A socket pair: the link reads and writes this stream, the peer end is for the other side (a
// test playing the unit, or the simulated unit). The peer end is closed with the stream unless
// it was taken with TakePeer.
class CSocketPairStream : public CSocketStream {
  public:
    // nullptr when the pair cannot be made.
    static std::unique_ptr<CSocketPairStream> Create();
    ~CSocketPairStream() override;

    int PeerFd() const { return m_nPeer; }
    // Sends all bytes from the peer end (waits while the socket buffer is full).
    void SendFromPeer(const uint8_t* data, size_t size) const;
    // Everything waiting at the peer end.
    std::string DrainPeer() const;
    // The peer hangs up.
    void ClosePeer();

  private:
    CSocketPairStream(int own, int peer) : CSocketStream(own), m_nPeer(peer) {}
    int m_nPeer;
};

// Connects an RFCOMM stream socket of the kernel's Bluetooth stack to the device address (the
// 48-bit address in the low six bytes, most significant byte first as written "AA:BB:..."),
// channel 1. nullptr when the socket cannot be created or the connection fails (error says why).
std::unique_ptr<CSocketStream> OpenRfcommStream(uint64_t address, std::string* error);
