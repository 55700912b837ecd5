#include "vexacore/leads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vexacore {

const int kDisplayToChannel[12] = {kChannelI,   kChannelII,  kChannelIII, kChannelaVR,
                                   kChannelaVL, kChannelaVF, kChannelV1,  kChannelV2,
                                   kChannelV3,  kChannelV4,  kChannelV5,  kChannelV6};
const uint8_t kChannelLeadCode[12] = {1, 2, 3, 4, 5, 6, 7, 8, 61, 62, 63, 64};

namespace {
const char* const kChannelNames[12] = {"I",  "II", "V1",  "V2",  "V3",  "V4",
                                       "V5", "V6", "III", "aVR", "aVL", "aVF"};
}  // namespace

sig_single_lead::sig_single_lead(int32_t capacityIn) {
    if (capacityIn > 0) {
        // Large buffers come page-aligned, and the twelve leads of a group are written side by
        // side (a long-record window, a decoded file): buffers that all start at the same
        // place in a page compete for the same cache sets. Successive leads start 256 bytes
        // further into their allocation, through sixteen places.
        static std::atomic<unsigned> sequence{0};
        const std::size_t stagger = (sequence.fetch_add(1, std::memory_order_relaxed) % 16) * 128;
        m_pOwned.reset(static_cast<int16_t*>(
            std::calloc(static_cast<std::size_t>(capacityIn) + stagger, sizeof(int16_t))));
        if (!m_pOwned) {
            throw std::bad_alloc();
        }
        samples = m_pOwned.get() + stagger;
        capacity = capacityIn;
    }
}

sig_single_lead::~sig_single_lead() = default;

void sig_single_lead::FreeSamples::operator()(int16_t* p) const {
    std::free(p);
}

void sig_single_lead::SetName(const char* text) {
    std::memset(name, 0, sizeof(name));
    std::strncpy(name, text, sizeof(name) - 1);
}

void CLeadStorage::FreeBlock::operator()(int16_t* p) const {
    std::free(p);
}

CLeadStorage::CLeadStorage(int32_t capacity, int leadCount) {
    if (capacity <= 0) {
        for (int i = 0; i < 12; ++i) {
            m_leads[i] = std::make_unique<sig_single_lead>(0);
            m_group.leads[i] = m_leads[i].get();
        }
    } else {
        // Each lead starts on a page boundary plus 256 bytes more than the one before, so that
        // the leads, written side by side, do not compete for the same cache sets.
        constexpr std::size_t kPageSamples = 2048;
        constexpr std::size_t kStaggerSamples = 128;
        const std::size_t stride =
            (static_cast<std::size_t>(capacity) + kPageSamples - 1) / kPageSamples * kPageSamples +
            kStaggerSamples;
        m_pBlock.reset(static_cast<int16_t*>(std::calloc(stride * 12, sizeof(int16_t))));
        if (!m_pBlock) {
            throw std::bad_alloc();
        }
        for (int i = 0; i < 12; ++i) {
            m_leads[i] = std::make_unique<sig_single_lead>(
                m_pBlock.get() + stride * static_cast<std::size_t>(i), capacity);
            m_group.leads[i] = m_leads[i].get();
        }
    }
    m_group.leadCount = static_cast<uint8_t>(std::clamp(leadCount, 0, 12));
}

void SetLeadNames(sig_lead_group* group) {
    for (int i = 0; i < 12; ++i) {
        if (group->leads[i] != nullptr) {
            group->leads[i]->SetName(kChannelNames[i]);
        }
    }
}

namespace {

// One derived channel over n samples: a loop of its own per channel, which the compiler turns
// into vector code, instead of all four values worked out for every sample of each.
template <int Channel>
void DeriveChannel(const int16_t* leadI, const int16_t* leadII, int16_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        const DerivedLeads d = DeriveLeads(leadI[i], leadII[i]);
        if constexpr (Channel == kChannelIII) {
            out[i] = d.III;
        } else if constexpr (Channel == kChannelaVR) {
            out[i] = d.aVR;
        } else if constexpr (Channel == kChannelaVL) {
            out[i] = d.aVL;
        } else {
            out[i] = d.aVF;
        }
    }
}

}  // namespace

void CountRestLeads(sig_lead_group* group, int samples, int referenceMode) {
    if (group == nullptr || group->leadCount >= 12) {
        return;
    }
    sig_single_lead* leadI = group->leads[kChannelI];
    sig_single_lead* leadII = group->leads[kChannelII];
    if (leadI == nullptr || leadII == nullptr) {
        return;
    }
    // A group that already holds some derived channels (lead count 9-11) keeps them: the walk
    // starts at the first channel the count does not cover, and never below III.
    for (int channel = std::max<int>(group->leadCount, kChannelIII); channel <= kChannelaVF;
         ++channel) {
        sig_single_lead* lead = group->leads[channel];
        if (lead == nullptr) {
            break;
        }
        if (referenceMode == 1 && samples > 10000) {
            break;
        }
        lead->SetName(kChannelNames[channel]);
        // Never read or write past any of the three buffers, whatever the caller asks for.
        const int n =
            std::max(0, std::min({samples, leadI->capacity, leadII->capacity, lead->capacity}));
        const int16_t* a = leadI->samples;
        const int16_t* b = leadII->samples;
        switch (channel) {
            case kChannelIII:
                DeriveChannel<kChannelIII>(a, b, lead->samples, n);
                break;
            case kChannelaVR:
                DeriveChannel<kChannelaVR>(a, b, lead->samples, n);
                break;
            case kChannelaVL:
                DeriveChannel<kChannelaVL>(a, b, lead->samples, n);
                break;
            default:
                DeriveChannel<kChannelaVF>(a, b, lead->samples, n);
                break;
        }
    }
}

}  // namespace vexacore
