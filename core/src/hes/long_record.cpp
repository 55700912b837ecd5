#include "vexacore/long_record.h"

#include <sys/mman.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vexacore/byte_io.h"

namespace vexacore {

namespace {

// III, aVR, aVL, aVF of samples [from, to) from I and II.
void DeriveRange(int16_t* const* out, int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i) {
        const DerivedLeads d = DeriveLeads(out[kChannelI][i], out[kChannelII][i]);
        out[kChannelIII][i] = d.III;
        out[kChannelaVR][i] = d.aVR;
        out[kChannelaVL][i] = d.aVL;
        out[kChannelaVF][i] = d.aVF;
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VEXACORE_SPLIT_AVX2 1
// SplitFrames' loop on processors with AVX2: sixteen frames at a time, frame k and frame k + 8
// in the two halves of one register, so that the same 8 x 8 transpose as below, done in both
// halves at once, leaves each lead's sixteen samples in order in one register. Returns the
// frames it took apart (a multiple of 16); the caller does the rest.
__attribute__((target("avx2"))) int64_t SplitFramesAvx2(const uint8_t* frames, int64_t count,
                                                        int16_t* const out[12]) {
    int64_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const auto* f = reinterpret_cast<const __m128i*>(frames + i * vexacore::kHesFrameBytes);
        __m256i r[8];
        for (int k = 0; k < 8; ++k) {
            r[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(f + k)),
                                           _mm_loadu_si128(f + k + 8), 1);
        }
        const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]),
                      a1 = _mm256_unpackhi_epi16(r[0], r[1]);
        const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]),
                      a3 = _mm256_unpackhi_epi16(r[2], r[3]);
        const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]),
                      a5 = _mm256_unpackhi_epi16(r[4], r[5]);
        const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]),
                      a7 = _mm256_unpackhi_epi16(r[6], r[7]);
        const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
        const __m256i b2 = _mm256_unpacklo_epi32(a4, a6), b3 = _mm256_unpackhi_epi32(a4, a6);
        const __m256i b4 = _mm256_unpacklo_epi32(a1, a3), b5 = _mm256_unpackhi_epi32(a1, a3);
        const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
        const __m256i lead[8] = {_mm256_unpacklo_epi64(b0, b2), _mm256_unpackhi_epi64(b0, b2),
                                 _mm256_unpacklo_epi64(b1, b3), _mm256_unpackhi_epi64(b1, b3),
                                 _mm256_unpacklo_epi64(b4, b6), _mm256_unpackhi_epi64(b4, b6),
                                 _mm256_unpacklo_epi64(b5, b7), _mm256_unpackhi_epi64(b5, b7)};
        for (int l = 0; l < 8; ++l) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[l] + i), lead[l]);
        }
        const __m256i a = lead[0], b = lead[1];
        const __m256i halfA = _mm256_srai_epi16(_mm256_add_epi16(a, _mm256_srli_epi16(a, 15)), 1);
        const __m256i halfB = _mm256_srai_epi16(_mm256_add_epi16(b, _mm256_srli_epi16(b, 15)), 1);
        const __m256i a32lo = _mm256_srai_epi32(_mm256_unpacklo_epi16(a, a), 16);
        const __m256i a32hi = _mm256_srai_epi32(_mm256_unpackhi_epi16(a, a), 16);
        const __m256i b32lo = _mm256_srai_epi32(_mm256_unpacklo_epi16(b, b), 16);
        const __m256i b32hi = _mm256_srai_epi32(_mm256_unpackhi_epi16(b, b), 16);
        const __m256i sumLo = _mm256_add_epi32(a32lo, b32lo);
        const __m256i sumHi = _mm256_add_epi32(a32hi, b32hi);
        const __m256i avrLo = _mm256_sub_epi32(
            _mm256_setzero_si256(),
            _mm256_srai_epi32(_mm256_add_epi32(sumLo, _mm256_srli_epi32(sumLo, 31)), 1));
        const __m256i avrHi = _mm256_sub_epi32(
            _mm256_setzero_si256(),
            _mm256_srai_epi32(_mm256_add_epi32(sumHi, _mm256_srli_epi32(sumHi, 31)), 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[kChannelIII] + i),
                            _mm256_sub_epi16(b, a));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out[kChannelaVR] + i),
            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(avrLo, 16), 16),
                               _mm256_srai_epi32(_mm256_slli_epi32(avrHi, 16), 16)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[kChannelaVL] + i),
                            _mm256_sub_epi16(a, halfB));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[kChannelaVF] + i),
                            _mm256_sub_epi16(b, halfA));
    }
    return i;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// Takes `count` frames of eight little-endian 16-bit leads apart into channels 0-7 and derives
// channels 8-11, exactly as DeriveLeads does (16-bit results of 32-bit
// arithmetic). Eight frames at a time are an 8 x 8 transpose in SSE2 registers (sixteen in
// AVX2 registers where the processor has them).
void SplitFrames(const uint8_t* frames, int64_t count, int16_t* const out[12]) {
    int64_t i = 0;
#if defined(VEXACORE_SPLIT_AVX2)
    if (kHasAvx2) {
        i = SplitFramesAvx2(frames, count, out);
    }
#endif
#if defined(__SSE2__)
    const auto low16 = [](__m128i v32) { return _mm_srai_epi32(_mm_slli_epi32(v32, 16), 16); };
    for (; i + 8 <= count; i += 8) {
        const auto* f = reinterpret_cast<const __m128i*>(frames + i * vexacore::kHesFrameBytes);
        const __m128i r0 = _mm_loadu_si128(f + 0), r1 = _mm_loadu_si128(f + 1);
        const __m128i r2 = _mm_loadu_si128(f + 2), r3 = _mm_loadu_si128(f + 3);
        const __m128i r4 = _mm_loadu_si128(f + 4), r5 = _mm_loadu_si128(f + 5);
        const __m128i r6 = _mm_loadu_si128(f + 6), r7 = _mm_loadu_si128(f + 7);
        const __m128i a0 = _mm_unpacklo_epi16(r0, r1), a1 = _mm_unpackhi_epi16(r0, r1);
        const __m128i a2 = _mm_unpacklo_epi16(r2, r3), a3 = _mm_unpackhi_epi16(r2, r3);
        const __m128i a4 = _mm_unpacklo_epi16(r4, r5), a5 = _mm_unpackhi_epi16(r4, r5);
        const __m128i a6 = _mm_unpacklo_epi16(r6, r7), a7 = _mm_unpackhi_epi16(r6, r7);
        const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
        const __m128i b2 = _mm_unpacklo_epi32(a4, a6), b3 = _mm_unpackhi_epi32(a4, a6);
        const __m128i b4 = _mm_unpacklo_epi32(a1, a3), b5 = _mm_unpackhi_epi32(a1, a3);
        const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
        const __m128i lead[8] = {_mm_unpacklo_epi64(b0, b2), _mm_unpackhi_epi64(b0, b2),
                                 _mm_unpacklo_epi64(b1, b3), _mm_unpackhi_epi64(b1, b3),
                                 _mm_unpacklo_epi64(b4, b6), _mm_unpackhi_epi64(b4, b6),
                                 _mm_unpacklo_epi64(b5, b7), _mm_unpackhi_epi64(b5, b7)};
        for (int l = 0; l < 8; ++l) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[l] + i), lead[l]);
        }
        const __m128i a = lead[0], b = lead[1];
        // x / 2 toward zero, in 16 bits: (x + (x < 0)) >> 1.
        const __m128i halfA = _mm_srai_epi16(_mm_add_epi16(a, _mm_srli_epi16(a, 15)), 1);
        const __m128i halfB = _mm_srai_epi16(_mm_add_epi16(b, _mm_srli_epi16(b, 15)), 1);
        // -((a + b) / 2) needs 17 bits before the halving: in 32-bit lanes.
        const __m128i a32lo = _mm_srai_epi32(_mm_unpacklo_epi16(a, a), 16);
        const __m128i a32hi = _mm_srai_epi32(_mm_unpackhi_epi16(a, a), 16);
        const __m128i b32lo = _mm_srai_epi32(_mm_unpacklo_epi16(b, b), 16);
        const __m128i b32hi = _mm_srai_epi32(_mm_unpackhi_epi16(b, b), 16);
        const __m128i sumLo = _mm_add_epi32(a32lo, b32lo), sumHi = _mm_add_epi32(a32hi, b32hi);
        const __m128i avrLo =
            _mm_sub_epi32(_mm_setzero_si128(),
                          _mm_srai_epi32(_mm_add_epi32(sumLo, _mm_srli_epi32(sumLo, 31)), 1));
        const __m128i avrHi =
            _mm_sub_epi32(_mm_setzero_si128(),
                          _mm_srai_epi32(_mm_add_epi32(sumHi, _mm_srli_epi32(sumHi, 31)), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[kChannelIII] + i), _mm_sub_epi16(b, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[kChannelaVR] + i),
                         _mm_packs_epi32(low16(avrLo), low16(avrHi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[kChannelaVL] + i), _mm_sub_epi16(a, halfB));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[kChannelaVF] + i), _mm_sub_epi16(b, halfA));
    }
#endif
    for (int64_t k = i; k < count; ++k) {
        const uint8_t* frame = frames + k * vexacore::kHesFrameBytes;
        for (int l = 0; l < 8; ++l) {
            std::memcpy(&out[l][k], frame + 2 * l, sizeof(int16_t));
        }
    }
    DeriveRange(out, i, count);
}

// The window buffer, on a 2 MB boundary with its first 2 MB offered as one huge page: every
// new window is read into it and taken apart from it, and one page-table entry for most of it
// instead of 512 makes both faster. Not zeroed: a window is always read before it is used.
uint8_t* AllocateWindow() {
    constexpr std::size_t kHuge = 2 * 1024 * 1024;
    void* p = nullptr;
    if (::posix_memalign(&p, kHuge, CLongMData::kWindowBufferBytes) != 0) {
        throw std::bad_alloc();
    }
#if defined(MADV_HUGEPAGE)
    ::madvise(p, kHuge, MADV_HUGEPAGE);  // a hint: without huge pages nothing changes
#endif
    return static_cast<uint8_t*>(p);
}

}  // namespace

void CLongMData::FreeWindow::operator()(uint8_t* p) const {
    std::free(p);
}

CLongMData::CLongMData() : m_leads(kWindowSamples, 12), m_pWindow(AllocateWindow()) {
    for (int channel = 0; channel < 12; ++channel) {
        m_leads.Group()->leads[channel]->leadCode = static_cast<uint8_t>(channel + 1);
    }
}

CLongMData::~CLongMData() {
    CloseHesFile();
}

int CLongMData::CloseHesFile() {
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    return 1;
}

int CLongMData::OpenHesFile(const std::filesystem::path& path, ExamData* exam, ecg_scp_data* scp,
                            online_sig_filters* filters, int storeKind, CHesRemoteSource* remote) {
    CloseHesFile();
    m_nStoreType = storeKind;
    m_pRemote = remote;
    if (storeKind == kStoreKindNetwork) {
        return FinishOpenHesFile(exam, scp, filters);
    }
    m_pFile = std::fopen(path.c_str(), "rb");
    if (m_pFile == nullptr) {
        return 0;
    }
    if (std::fread(m_header, 1, kHesHeaderSize, m_pFile) !=
        static_cast<std::size_t>(kHesHeaderSize)) {
        CloseHesFile();
        return 0;
    }
    const int result = FinishOpenHesFile(exam, scp, filters);
    if (result != 1) {
        CloseHesFile();
    }
    return result;
}

int CLongMData::OpenHesFileTCP(ExamData* exam, ecg_scp_data* /*scp*/,
                               online_sig_filters* /*filters*/, int storeKind,
                               CHesRemoteSource* remote) {
    if (storeKind != kStoreKindNetwork || remote == nullptr || exam == nullptr) {
        return 0;
    }
    CloseHesFile();
    m_nStoreType = storeKind;
    m_pRemote = remote;
    exam->nExamType = 11;
    return remote->RequestHesFile(exam) == 1 ? 1 : 0;
}

int CLongMData::FinishOpenHesFile(ExamData* exam, ecg_scp_data* scp,
                                  online_sig_filters* /*filters*/) {
    if (exam == nullptr) {
        return 0;
    }
    if (m_nStoreType == kStoreKindNetwork) {
        std::size_t length = 0;
        const uint8_t* header = m_pRemote != nullptr ? m_pRemote->HeaderBytes(&length) : nullptr;
        if (header == nullptr || length < static_cast<std::size_t>(kHesHeaderSize)) {
            return 0;
        }
        std::memcpy(m_header, header, kHesHeaderSize);
    } else if (m_pFile == nullptr) {
        return 0;
    }

    vexacore::HesHeaderFields fields;
    vexacore::ReadHesHeader(m_header, kHesHeaderSize, &fields);
    const int32_t n = fields.sampleCount;
    // A count whose length in milliseconds does not fit 32 bits is not a recording.
    const bool countUsable = n <= vexacore::kHesMaxSamples;
    m_nTotalLength = 0;
    exam->filters.highPass = fields.filters.highPass;
    exam->filters.lowPass = fields.filters.lowPass;
    exam->filters.mains = fields.filters.mains;
    exam->nSamplesPerLead = 0;

    if (exam->nExamID < 0) {
        // A file from outside the stores: its header is the only description there is.
        if (scp != nullptr) {
            std::memset(scp->idNumber, 0, sizeof(scp->idNumber));
            std::memcpy(scp->idNumber, m_header + hes::kIdNumber, 40);
            std::memset(scp->lastName, 0, sizeof(scp->lastName));
            std::memcpy(scp->lastName, m_header + hes::kLastName, 30);
            std::memset(scp->firstName, 0, sizeof(scp->firstName));
            std::memcpy(scp->firstName, m_header + hes::kFirstName, 16);
            scp->SetBirthDate(static_cast<int16_t>(fields.birthYear),
                              static_cast<uint8_t>(fields.birthMonth),
                              static_cast<uint8_t>(fields.birthDay));
            scp->sex = fields.sex == 'F' ? 2 : 1;
        }
        m_bBirthDateValid = fields.birthDateValid;
        exam->examDate.day = static_cast<int8_t>(fields.examDay);
        exam->examDate.month = static_cast<int8_t>(fields.examMonth);
        exam->examDate.year = fields.examYear;
        exam->examTime.hour = static_cast<int8_t>(fields.examHour);
        exam->examTime.minute = static_cast<int8_t>(fields.examMinute);
        exam->examTime.second = static_cast<int8_t>(fields.examSecond);
        if (n >= 1) {
            if (!countUsable) {
                return 0;
            }
            m_nTotalLength = 2 * n;
            exam->nSamplesPerLead = n;
        }
    } else if (exam->nDuration > 1) {
        m_nTotalLength = exam->nDuration;
    } else if (n >= 1) {
        if (!countUsable) {
            return 0;
        }
        m_nTotalLength = 2 * n;
        exam->nDuration = 2 * n;
        exam->nSamplesPerLead = n;
    }

    m_leads.Group()->leadCount = kHesLeads;
    exam->nSamplingRate = vexacore::kHesSamplingRate;
    exam->nAmplitudeMultiplier = 500;
    exam->nSampleInterval = 2000;
    return LoadWindow(0, 0, true, exam) == 1 ? 1 : 0;
}

int CLongMData::LoadWindow(int64_t position, int64_t length, bool forced, const ExamData* exam) {
    const int32_t previousStart = m_nWindowStart;
    const int32_t previousEnd = m_nWindowEnd;
    const int64_t total = m_nTotalLength;
    // The window is centred on the request, but never starts after P: a span longer than
    // 200 seconds would otherwise push W0 past P and the answer would begin late.
    int64_t start =
        std::max<int64_t>(std::min<int64_t>(position + length / 2 - 100000, position), 0);
    int64_t end = start + kWindowLength - 1;
    if (end >= total) {
        end = total - 1;
        start = std::max<int64_t>(total - kWindowLength, 0);
    }
    m_nWindowStart = static_cast<int32_t>(start);
    m_nWindowEnd = static_cast<int32_t>(end);
    const int64_t wanted = std::min<int64_t>((total - start) * 8, kWindowReadBytes);
    int64_t obtained = 0;

    if (m_nStoreType == kStoreKindNetwork) {
        if (m_pRemote == nullptr) {
            return 0;
        }
        if (!forced && !m_pRemote->HoldsWindow(m_nWindowStart, m_nWindowEnd)) {
            m_pRemote->RequestWindow(exam, m_nWindowStart, m_nWindowEnd);
            m_nWindowStart = previousStart;
            m_nWindowEnd = previousEnd;
            return kFetchPending;
        }
        std::size_t available = 0;
        const uint8_t* bytes = m_pRemote->WindowBytes(&available);
        obtained =
            bytes != nullptr ? std::min<int64_t>(wanted, static_cast<int64_t>(available)) : 0;
        if (obtained > 0) {
            std::memcpy(m_pWindow.get(), bytes, static_cast<std::size_t>(obtained));
        }
    } else {
        if (m_pFile == nullptr) {
            return 0;
        }
        // One pread into the window (no stdio buffer between), repeated only after a short read.
        const int fd = ::fileno(m_pFile);
        const int64_t offset = kHesHeaderSize + (start / 2) * kHesFrameBytes;
        while (obtained < wanted) {
            const ssize_t n =
                ::pread(fd, m_pWindow.get() + obtained, static_cast<std::size_t>(wanted - obtained),
                        static_cast<off_t>(offset + obtained));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            obtained += n;
        }
    }
    m_nWindowBytes = static_cast<int32_t>(std::max<int64_t>(obtained, 0));
    return wanted - obtained <= kShortReadTolerance ? 1 : 0;
}

int CLongMData::SetScreenData(int position, int length, ExamData* exam,
                              online_sig_filters* /*filters*/) {
    if (exam == nullptr || (m_nStoreType != kStoreKindNetwork && m_pFile == nullptr)) {
        return 0;
    }
    // Only a span the window can hold, from a position inside the recording, has an answer
    // that starts where it was asked for.
    if (position < 0 || length < 0 || position >= m_nTotalLength) {
        return 0;
    }
    const int64_t p = position;
    const int64_t l = length;
    if (l > 0 && (p + l - 1) / 2 - p / 2 + 1 > kWindowSamples) {
        return 0;  // more samples than the window holds (from an odd P, L = 300000 is one more)
    }
    sig_lead_group* group = m_leads.Group();
    int16_t* out[12];
    for (int channel = 0; channel < 12; ++channel) {
        out[channel] = group->leads[channel]->samples;
    }
    const bool inside = p >= m_nWindowStart && p <= m_nWindowEnd;
    const bool windowReachesEnd = m_nWindowEnd == m_nTotalLength - 1;
    if (!(inside && (windowReachesEnd || p + l < m_nWindowEnd))) {
        const int result = LoadWindow(p, l, false, exam);
        if (result == kFetchPending) {
            return kFetchPending;
        }
        if (result != 1) {
            return 0;
        }
    }
    // The answer: from P / 2 - W0 / 2 of the window (the sample at P is sample P / 2 of the
    // file, W0 / 2 the window's first; (P - W0) / 2 is one sample short when P is even and W0
    // odd), until the window's frames, 150,000 samples or half the total length run out.
    // W0 <= P holds for every window in use here.
    const int64_t first = p / 2 - m_nWindowStart / 2;
    int64_t count = std::min<int64_t>(m_nWindowBytes / kHesFrameBytes - first, kWindowSamples);
    count = std::max<int64_t>(std::min<int64_t>(count, m_nTotalLength / 2), 0);
    static_assert(std::endian::native == std::endian::little);  // frames are little-endian
    SplitFrames(m_pWindow.get() + first * kHesFrameBytes, count, out);
    exam->nSamplesPerLead = static_cast<int32_t>(count);
    group->leadCount = kHesLeads;
    SetLeadNames(group);
    return 1;
}

}  // namespace vexacore
