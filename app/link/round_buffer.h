// The round buffer of the acquisition loop: 845,000 signed 16-bit words, 65,000 slots of 13
// words (I, II, V1..V6, III, aVR, aVL, aVF, status word), written by the link object and read
// by the live view, the recorder and the service tool while it is written.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "link/online_com.h"

// The buffer itself: allocated once, zeroed, never reallocated. It is allocated zeroed
// (calloc): a buffer this large comes as fresh pages that are already zero, so that making the
// link costs nothing until the samples arrive, instead of writing 1.7 MB at every start.
class CRoundBuffer {
  public:
    static constexpr int kWords = COnlineCom::kRoundBufferWords;
    static constexpr int kSlotWords = COnlineCom::kSlotWords;

    CRoundBuffer()
        : m_pWords(static_cast<int16_t*>(
              std::calloc(static_cast<std::size_t>(kWords), sizeof(int16_t)))) {
        if (m_pWords == nullptr) {
            throw std::bad_alloc();
        }
    }
    int16_t* Data() { return m_pWords.get(); }
    const int16_t* Data() const { return m_pWords.get(); }

  private:
    struct CFree {
        void operator()(int16_t* p) const { std::free(p); }
    };
    std::unique_ptr<int16_t[], CFree> m_pWords;
};

// Follows the link's write position from another thread: each call hands over, in order, the
// slots completed since the previous call. A position that went backwards means the buffer
// wrapped (the tail is handed over first, then the head). The reader must call often enough
// not to fall 65,000 slots behind (130 s at 500 samples per second).
class CRoundBufferReader {
  public:
    explicit CRoundBufferReader(const COnlineCom& link) : m_link(link) {}

    // f(const int16_t* slot) for each new slot; returns the number of slots handed over.
    template <typename F>
    int64_t ForEachNewSlot(F f) {
        const int32_t position = m_link.RoundBufferPosition();  // acquire: the slots are complete
        int64_t count = 0;
        if (position == m_nLast) {
            return 0;
        }
        const int16_t* words = m_link.SignalBuffer();
        if (position < m_nLast) {
            for (int32_t p = m_nLast; p < COnlineCom::kRoundBufferWords;
                 p += COnlineCom::kSlotWords) {
                f(words + p);
                ++count;
            }
            m_nLast = 0;
        }
        for (int32_t p = m_nLast; p < position; p += COnlineCom::kSlotWords) {
            f(words + p);
            ++count;
        }
        m_nLast = position;
        return count;
    }
    // Starts following from the given word position (0 when a new MainLoop starts).
    void Restart(int32_t position = 0) { m_nLast = position; }

  private:
    const COnlineCom& m_link;
    int32_t m_nLast = 0;
};
