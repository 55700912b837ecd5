#include "vexacore/long_record.h"

#include <algorithm>
#include <cstring>

#include "hes_bytes.h"

using vexacore::kHesFrameBytes;
using vexacore::kHesHeaderSize;
using vexacore::kHesLeads;
namespace hes = vexacore::hes;

CLongMData::CLongMData()
    : m_leads(kWindowSamples, 12), m_pWindow(std::make_unique<uint8_t[]>(kWindowBufferBytes)) {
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
        const int64_t offset = kHesHeaderSize + (start / 2) * kHesFrameBytes;
        if (wanted > 0 && std::fseek(m_pFile, static_cast<long>(offset), SEEK_SET) == 0) {
            obtained = static_cast<int64_t>(
                std::fread(m_pWindow.get(), 1, static_cast<std::size_t>(wanted), m_pFile));
        }
        std::clearerr(m_pFile);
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
    // The sample at position P is sample P / 2 of the file, W0 / 2 the window's first, so
    // the answer starts at P / 2 - W0 / 2 of the window ((P - W0) / 2 is one sample short
    // when P is even and W0 odd). W0 <= P holds for every window in use here.
    const int64_t first = p / 2 - m_nWindowStart / 2;
    const int64_t inWindow = m_nWindowBytes / kHesFrameBytes;
    int64_t count = std::min<int64_t>(inWindow - first, kWindowSamples);
    count = std::min<int64_t>(count, m_nTotalLength / 2);
    count = std::max<int64_t>(count, 0);

    sig_lead_group* group = m_leads.Group();
    const uint8_t* frames = m_pWindow.get() + first * kHesFrameBytes;
    // One lead at a time: each lead's buffer is written in order.
    for (int lead = 0; lead < kHesLeads; ++lead) {
        int16_t* out = group->leads[lead]->samples;
        const uint8_t* in = frames + 2 * lead;
        for (int64_t i = 0; i < count; ++i) {
            out[i] = vexacore::hes_bytes::GetI16(in + i * kHesFrameBytes);
        }
    }
    exam->nSamplesPerLead = static_cast<int32_t>(count);
    group->leadCount = kHesLeads;
    // III, aVR, aVL, aVF from I and II, in one pass over the window's samples.
    const int16_t* leadI = group->leads[kChannelI]->samples;
    const int16_t* leadII = group->leads[kChannelII]->samples;
    int16_t* iii = group->leads[kChannelIII]->samples;
    int16_t* avr = group->leads[kChannelaVR]->samples;
    int16_t* avl = group->leads[kChannelaVL]->samples;
    int16_t* avf = group->leads[kChannelaVF]->samples;
    for (int64_t i = 0; i < count; ++i) {
        const DerivedLeads d = DeriveLeads(leadI[i], leadII[i]);
        iii[i] = d.III;
        avr[i] = d.aVR;
        avl[i] = d.aVL;
        avf[i] = d.aVF;
    }
    SetLeadNames(group);
    return 1;
}
