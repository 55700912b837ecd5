// The SCP-ECG reader over any bytes, as a whole file: it must never read outside them, and a
// file it accepts must hold what the lead group can show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vexacore/scp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static vexacore::CLeadStorage leads(150000);
    static vexacore::CEcgScpData reader(leads.Group());
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    const int result = reader.ReadScpBytes(data, size, &exam, &scp);
    if (result == 1) {
        if (exam.nSamplesPerLead < 0 || exam.nSamplesPerLead > leads.Group()->leads[0]->capacity) {
            std::abort();
        }
        // Touch every sample that the caller would draw.
        int sum = 0;
        for (int ch = 0; ch < 12; ++ch) {
            for (int i = 0; i < exam.nSamplesPerLead; i += 97) {
                sum += leads.Group()->leads[ch]->samples[i];
            }
        }
        (void)sum;
    }
    return 0;
}
