// Lead containers and the derived leads.
//
// Channel order in every full lead group: I, II, V1 ... V6, III, aVR, aVL, aVF (channels 0-7
// recorded, 8-11 derived from I and II). Display order: I, II, III, aVR, aVL, aVF, V1 ... V6.
#pragma once

#include <cstdint>
#include <memory>

namespace vexacore {

// One lead's samples, in units of the examination's amplitude multiplier.
struct sig_single_lead {
    uint8_t leadCode = 0;  // SCP-ECG lead code once a file is read (1 I, 2 II, 3-8 V1-V6, 61-64)
    char name[35] = {};    // zero-terminated
    int32_t capacity = 0;  // samples the buffer holds
    int16_t* samples = nullptr;
    int32_t filePosition = 0;  // the lead's place in the SCP file's lead list

    // Allocates capacity samples (none for 0 or less), all zero.
    explicit sig_single_lead(int32_t capacity = 0);
    // capacity samples at `buffer`, which the lead does not own.
    sig_single_lead(int16_t* buffer, int32_t count) : capacity(count), samples(buffer) {}
    ~sig_single_lead();
    sig_single_lead(const sig_single_lead&) = delete;
    sig_single_lead& operator=(const sig_single_lead&) = delete;

    void SetName(const char* text);

  private:
    // calloc: a large buffer comes as untouched zero pages, paid for only where it is written.
    struct FreeSamples {
        void operator()(int16_t* p) const;
    };
    std::unique_ptr<int16_t[], FreeSamples> m_pOwned;
};

constexpr int kMaxLeadPointers = 35;

// A set of leads. The pointers are not owned when the group is a display selection; a group that
// owns its leads keeps them elsewhere (see CLeadStorage).
struct sig_lead_group {
    uint8_t leadCount = 0;
    uint8_t flags = 0;  // section 3 flags of the SCP file read
    sig_single_lead* leads[kMaxLeadPointers] = {};
};

// Channel numbers of the twelve leads.
enum LeadChannel : int {
    kChannelI = 0,
    kChannelII = 1,
    kChannelV1 = 2,
    kChannelV2 = 3,
    kChannelV3 = 4,
    kChannelV4 = 5,
    kChannelV5 = 6,
    kChannelV6 = 7,
    kChannelIII = 8,
    kChannelaVR = 9,
    kChannelaVL = 10,
    kChannelaVF = 11,
};
// Channel of each display position (0 I, 1 II, 2 III, 3 aVR, 4 aVL, 5 aVF, 6 V1 ... 11 V6).
extern const int kDisplayToChannel[12];
// SCP-ECG lead code of each channel.
extern const uint8_t kChannelLeadCode[12];

// Twelve owned leads of one capacity in channel order, and a group pointing at them.
class CLeadStorage {
  public:
    explicit CLeadStorage(int32_t capacity, int leadCount = 12);
    sig_lead_group* Group() { return &m_group; }
    const sig_lead_group* Group() const { return &m_group; }

  private:
    struct FreeBlock {
        void operator()(int16_t* p) const;
    };
    // The twelve leads' samples in one zeroed allocation: one mapping of untouched pages
    // instead of twelve (small ones cleared whole by calloc).
    std::unique_ptr<int16_t[], FreeBlock> m_pBlock;
    std::unique_ptr<sig_single_lead> m_leads[12];
    sig_lead_group m_group;
};

// Names the leads at channels 0-11 "I", "II", "V1" ... "V6", "III", "aVR", "aVL", "aVF".
// All twelve pointers must be set.
void SetLeadNames(sig_lead_group* group);

// Computes III, aVR, aVL, aVF from I and II for the first `samples` samples, unless the group
// already holds twelve or more leads; of a group of 9-11 leads only the channels from the lead
// count on are computed. Reference mode 1 computes nothing above 10,000 samples
// (the capacity of the interpretation group). The lead count is not changed.
void CountRestLeads(sig_lead_group* group, int samples, int referenceMode);

// The four derived values of one sample, as 16-bit results of 32-bit integer arithmetic.
struct DerivedLeads {
    int16_t III, aVR, aVL, aVF;
};
// Inline: the acquisition loop and the long-record windows call it for every sample.
inline DerivedLeads DeriveLeads(int16_t leadI, int16_t leadII) {
    const int32_t a = leadI;
    const int32_t b = leadII;
    return {static_cast<int16_t>(b - a), static_cast<int16_t>(-((a + b) / 2)),
            static_cast<int16_t>(a - (b / 2)), static_cast<int16_t>(b - (a / 2))};
}

}  // namespace vexacore
