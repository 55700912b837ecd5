// TCP messages: a 6-byte header (command code, unsigned 16-bit little-endian; body length,
// signed 32-bit little-endian, negative = invalid) followed by the body. Spoken with the network
// database server and between two running copies of the program. Plain functions, any thread;
// the only state is the pair of registered progress cells.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace vexacore {

constexpr int kTcpHeaderSize = 6;

// Command codes this layer gives a meaning to.
constexpr int16_t kTcpKeepAlive = 10040;          // the sender is still working; skipped
constexpr int16_t kTcpFileBodyExam = 10118;       // body is a file
constexpr int16_t kTcpFileBodyHes = 10178;        // body is a file
constexpr int16_t kTcpFileBodyProgress = 17235;   // body is a file, progress reported
constexpr int16_t kTcpProgressBody = 10128;       // progress reported
constexpr int16_t kAppMessageShowWindow = 10998;  // bring the main window to the front
constexpr int16_t kAppMessageOpenFile = 10999;    // open the file the sender named

// The port the application message server listens on. The server-port number the program hands
// around (3970) is not used; both sides use this one.
constexpr uint16_t kAppMessagePort = 3990;

// Results of ReadPacketData3 besides 1.
constexpr int32_t kTcpNoHeader = -1;        // no header came in time
constexpr int32_t kTcpNegativeLength = -2;  // the header announced a negative length
constexpr int32_t kTcpFileFailed = -3;      // the file for a file body cannot be created
constexpr int32_t kTcpBodyTooLarge = -4;    // an in-memory body longer than the buffer: it was
                                            // read and discarded, *length = 0

// Fills header (6 bytes; may be null) with code and length, sends it, then the body. 1 on
// success, 0 on failure.
int32_t SendDataPacket(int socket, int16_t code, char* header, const char* body, int32_t length);

// Receives one message into buffer (bufferSize bytes). Returns 1 with *code and *length set
// (*length = 0 when the body did not arrive whole; *code = 10040 when only keep-alives came),
// or one of the negative results above. The codes 10118, 10178 and 17235 write their body to
// fileName (created or truncated); without a file name their body stays in memory.
int32_t ReadPacketData3(int socket, char* buffer, int32_t bufferSize, int16_t* code,
                        int32_t* length, const std::filesystem::path* fileName, int32_t timeoutMs);
// ReadPacketData3 without a file.
int32_t ReadPacketData(int socket, char* buffer, int32_t bufferSize, int16_t* code, int32_t* length,
                       int32_t timeoutMs);

// Sends one application message (code, length 0) to the running copy of the program on
// 127.0.0.1:3990. 1 on success, 0 on failure. The port argument is not used.
int32_t SendApplicationMessage(int16_t code, int32_t port);
// The same to a given loopback port (the message server can listen elsewhere in tests).
int32_t SendApplicationMessageTo(int16_t code, uint16_t port);

// The two cells that ReadPacketData3 updates with the progress (6..100) of the codes 10128 and
// 17235. Null cells are skipped. Set once at start-up, before other threads read messages.
void SetTCPProgressCells(std::atomic<int32_t>* cell1, std::atomic<int32_t>* cell2);

}  // namespace vexacore
