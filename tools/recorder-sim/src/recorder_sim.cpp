#include "recorder_sim/recorder_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "vexacore/byte_io.h"
#include "vexacore/checksums.h"

namespace recsim {

namespace {

constexpr uint8_t kDelimiter = 0x80;
constexpr uint8_t kEscape = 0x81;
constexpr size_t kMaxPendingOutput = 1 << 20;  // a reader that stops reading loses frames

void AppendEscaped(std::vector<uint8_t>& out, uint8_t byte) {
    if (byte == kDelimiter || byte == kEscape) {
        out.push_back(kEscape);
        out.push_back(static_cast<uint8_t>(byte ^ kEscape));
    } else {
        out.push_back(byte);
    }
}

}  // namespace

std::vector<uint8_t> EncodeUnitFrame(uint8_t type, uint8_t numberLow,
                                     const std::vector<uint8_t>& data, bool badChecksum) {
    std::vector<uint8_t> body;
    body.reserve(data.size() + 3);
    body.push_back(type);
    body.push_back(numberLow);
    body.insert(body.end(), data.begin(), data.end());
    uint8_t crc = vexacore::crc7(0, body.data(), static_cast<uint32_t>(body.size()));
    if (badChecksum) {
        crc = static_cast<uint8_t>((crc ^ 0x15) & 0x7F);
    }
    body.push_back(crc);
    std::vector<uint8_t> out;
    out.reserve(body.size() * 2 + 2);
    out.push_back(kDelimiter);
    for (uint8_t b : body) {
        AppendEscaped(out, b);
    }
    out.push_back(kDelimiter);
    return out;
}

std::vector<uint8_t> SampleFrameData(const Sample& sample, int frameNumber) {
    std::vector<uint8_t> data;
    data.reserve(18);
    for (int lead = 0; lead < kLeads; ++lead) {
        vexacore::AppendI16(data, sample.anLeads[lead]);
    }
    data.push_back(sample.nElectrodesOff);
    data.push_back(static_cast<uint8_t>(((frameNumber >> 8) & 7) | (sample.bRightOff ? 0x40 : 0)));
    return data;
}

CRecorderSim::CRecorderSim(const SimOptions& options, const FaultOptions& faults,
                           std::unique_ptr<CEcgSource> source)
    : m_options(options), m_faults(faults), m_source(std::move(source)) {
    if (!m_source) {
        m_source = std::make_unique<CSyntheticEcg>(SignalOptions{});
    }
}

CRecorderSim::~CRecorderSim() = default;

void CRecorderSim::QueueFrame(uint8_t type, const std::vector<uint8_t>& data, bool badChecksum) {
    const std::vector<uint8_t> frame = EncodeUnitFrame(type, m_nSequence++, data, badChecksum);
    if (m_output.size() + frame.size() <= kMaxPendingOutput) {
        m_output.insert(m_output.end(), frame.begin(), frame.end());
    }
}

// A frame from the PC as it came over the wire, without its delimiters: type, sequence byte,
// payload, CRC-7 over the bytes before it as sent. The PC escapes only 0x80 (as 0x81 0x81).
void CRecorderSim::HandleFrame(const std::vector<uint8_t>& wire) {
    if (wire.size() < 3) {
        return;
    }
    const uint8_t crc = wire.back();
    if (vexacore::crc7(0, wire.data(), static_cast<uint32_t>(wire.size() - 1)) != crc) {
        m_stats.nBadFrames.fetch_add(1);
        return;
    }
    std::vector<uint8_t> body;
    for (size_t i = 0; i + 1 < wire.size(); ++i) {
        if (wire[i] == kEscape && i + 2 < wire.size() && wire[i + 1] == kEscape) {
            body.push_back(kDelimiter);
            ++i;
        } else {
            body.push_back(wire[i]);
        }
    }
    if (body.size() < 3) {
        return;
    }
    const uint8_t type = body[0];
    const uint8_t* payload = body.data() + 2;
    const size_t payloadSize = body.size() - 2;
    const bool answer =
        !m_faults.bIgnoreCommands &&
        (m_faults.nSilenceAfter < 0 || m_stats.nFramesGenerated.load() < m_faults.nSilenceAfter);
    if (type == 1 && payload[0] == 47) {
        m_stats.nStartCommands.fetch_add(1);
        if (answer) {
            QueueFrame(1, {47, 0, 0});  // 8 bytes on the wire
        }
        m_bStreaming = true;
        m_bStreamRestart = true;
    } else if (type == 1 && payload[0] == 48) {
        m_stats.nStopCommands.fetch_add(1);
        if (answer) {
            QueueFrame(1, {48, 0, 0});
        }
        m_bStreaming = false;
    } else if (type == 1 && payload[0] == 0) {
        m_stats.nSetupFrames.fetch_add(1);
        if (answer) {
            QueueFrame(1, std::vector<uint8_t>(payload, payload + payloadSize));
        }
    } else if (type == 1 && (payload[0] == 27 || payload[0] == 28 || payload[0] == 29)) {
        m_stats.nFilterFrames.fetch_add(1);
        // Entries: tag, 16-bit length, value.
        for (size_t i = 0; i + 3 <= payloadSize;) {
            const uint8_t tag = payload[i];
            const size_t length = vexacore::LoadU16(payload + i + 1);
            if (i + 3 + length > payloadSize || length == 0) {
                break;
            }
            const int value = payload[i + 3];
            if (tag == 27) {
                m_stats.nLastIsoline.store(value);
            } else if (tag == 28) {
                m_stats.nLastLowPass.store(value);
            } else if (tag == 29) {
                m_stats.nLastMains.store(value);
            }
            i += 3 + length;
        }
        if (answer) {
            // The entries echoed in the layout the PC sent them, as a type-3 frame.
            QueueFrame(3, std::vector<uint8_t>(payload, payload + payloadSize));
        }
    } else if (type == 2) {
        m_stats.nPresenceQueries.fetch_add(1);
        if (answer) {
            QueueFrame(2, {46, 0, 0});
        }
    } else if (type == 3) {
        m_stats.nAcks.fetch_add(1);
    }
}

void CRecorderSim::HandleInput(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b == kDelimiter) {
            if (!m_input.empty()) {
                HandleFrame(m_input);
                m_input.clear();
            }
            continue;
        }
        if (m_input.size() < 1024) {
            m_input.push_back(b);
        }
    }
}

void CRecorderSim::GenerateDue(double streamSeconds) {
    const auto due = static_cast<int64_t>(streamSeconds * kSampleRate * m_options.dSpeed);
    int64_t index = m_stats.nFramesGenerated.load();
    // At most one second of frames per step, so a stalled run cannot build a huge backlog.
    int64_t budget = kSampleRate * 4;
    while (index < due && budget-- > 0) {
        if (m_options.nMaxFrames >= 0 && index >= m_options.nMaxFrames) {
            break;
        }
        if (m_faults.nSilenceAfter >= 0 && index >= m_faults.nSilenceAfter) {
            break;
        }
        const Sample sample = m_source->Next();
        if (m_options.bRecordSent) {
            m_sent.push_back(sample);
        }
        const int number = FrameNumber(index);
        for (const auto& g : m_faults.garbage) {
            if (g.nFirst == index) {
                for (int64_t k = 0; k < g.nCount; ++k) {
                    m_nGarbageRandom ^= m_nGarbageRandom << 13;
                    m_nGarbageRandom ^= m_nGarbageRandom >> 7;
                    m_nGarbageRandom ^= m_nGarbageRandom << 17;
                    m_output.push_back(static_cast<uint8_t>(m_nGarbageRandom >> 24));
                }
            }
        }
        bool lost = false;
        for (const auto& r : m_faults.lostFrames) {
            if (index >= r.nFirst && index < r.nFirst + r.nCount) {
                lost = true;
            }
        }
        bool bad = false;
        for (int64_t b : m_faults.badChecksums) {
            if (b == index) {
                bad = true;
            }
        }
        if (!lost) {
            const std::vector<uint8_t> frame = EncodeUnitFrame(
                4, static_cast<uint8_t>(number & 0xFF), SampleFrameData(sample, number), bad);
            if (m_output.size() + frame.size() <= kMaxPendingOutput) {
                m_output.insert(m_output.end(), frame.begin(), frame.end());
                m_stats.nFramesSent.fetch_add(1);
            }
        }
        ++index;
        m_stats.nFramesGenerated.store(index);
    }
}

int CRecorderSim::Serve(int fd) {
    using Clock = std::chrono::steady_clock;
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    const Clock::time_point runStart = Clock::now();
    Clock::time_point streamStart = runStart;
    double streamedBefore = 0.0;  // stream time of earlier start commands, in seconds
    uint8_t buffer[4096];
    int result = 1;
    bool isSocket = true;

    while (!m_bStop.load()) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - runStart).count();
        if (elapsed > m_options.dMaxSeconds) {
            break;
        }
        pollfd entry{fd, static_cast<short>(POLLIN | (m_output.empty() ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&entry, 1, 2);
        if (ready < 0 && errno != EINTR) {
            result = 0;
            break;
        }
        if (ready > 0 && (entry.revents & POLLIN) != 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                HandleInput(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                break;  // a socket peer closed its side
            } else if (errno != EAGAIN && errno != EINTR && errno != EIO) {
                result = 0;
                break;
            }
        } else if (ready > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0 &&
                   (entry.revents & POLLOUT) == 0) {
            // A pseudo-terminal whose slave is not open: wait for it to be opened again.
            ::usleep(2000);
        }
        if (m_bStreamRestart) {
            m_bStreamRestart = false;
            streamStart = Clock::now();
            streamedBefore = static_cast<double>(m_stats.nFramesGenerated.load()) /
                             (kSampleRate * m_options.dSpeed);
        }
        if (m_bStreaming) {
            GenerateDue(streamedBefore +
                        std::chrono::duration<double>(Clock::now() - streamStart).count());
        }
        if (!m_output.empty()) {
            // A socket peer that went away must not raise SIGPIPE; a terminal is written plainly.
            ssize_t n = isSocket ? ::send(fd, m_output.data(), m_output.size(), MSG_NOSIGNAL)
                                 : ::write(fd, m_output.data(), m_output.size());
            if (n < 0 && isSocket && errno == ENOTSOCK) {
                isSocket = false;
                n = ::write(fd, m_output.data(), m_output.size());
            }
            if (n > 0) {
                m_output.erase(m_output.begin(), m_output.begin() + n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                if (errno == EPIPE || errno == ECONNRESET) {
                    break;
                }
                result = 0;
                break;
            }
        }
    }
    return result;
}

}  // namespace recsim
