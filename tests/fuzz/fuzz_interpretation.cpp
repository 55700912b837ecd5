// Fuzz target: the statement text reader on arbitrary text, and the interpretation on
// arbitrary beats, spikes and measurements (the core hands it whatever the signal gave).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_value_reader.h"
#include "quorvi_analysis/interpretation.h"

using namespace quorvi_analysis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] & 1) {
        std::vector<CStatementText> texts;
        std::string error;
        ParseStatementTexts(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), &texts,
                            &error);
        return 0;
    }
    CFuzzValueReader r(data + 1, size - 1);
    CInterpretationInput in;
    in.m_nPDur = r.Int16();
    in.m_nPR = r.Int16();
    in.m_nQrsDur = r.Int16();
    in.m_nQT = r.Int16();
    in.m_nQTc = r.Int16();
    in.m_nRR = r.Int16();
    in.m_nPAxis = r.Int16();
    in.m_nQrsAxis = r.Int16();
    in.m_nTAxis = r.Int16();
    in.m_nAtrialRate = r.Int16();
    in.m_bAtrialRegular = r.Byte() & 1;
    in.m_nAgeYears = r.Int16();
    in.m_nAgeDays = r.Int16();
    in.m_eSex = static_cast<ESex>(r.Byte() % 3);
    for (CInterpLead& l : in.m_leads) {
        l.m_bMeasured = r.Byte() & 1;
        int* fields[] = {&l.m_nQDur, &l.m_nQAmp,  &l.m_nRDur,  &l.m_nRAmp,  &l.m_nSDur,
                         &l.m_nSAmp, &l.m_nRpDur, &l.m_nRpAmp, &l.m_nSpDur, &l.m_nSpAmp,
                         &l.m_nStJ,  &l.m_nStJx,  &l.m_nTPlus, &l.m_nTMinus};
        for (int* f : fields) {
            *f = r.Int16();
        }
        l.m_nRPeakMs = r.Int16();
        const int shape = r.Byte();
        l.m_bRNotched = shape & 1;
        l.m_bRSlurred = shape & 2;
    }
    const int pWaves = r.Byte() % 64;
    for (int k = 0; k < pWaves; ++k) {
        in.m_atrialWavesMs.push_back(r.Int16());
    }
    const int spikes = r.Byte() % 48;
    for (int k = 0; k < spikes; ++k) {
        in.m_spikesMs.push_back(r.Int16());
    }
    while (!r.Done() && in.m_beats.size() < 400) {
        CInterpBeat b;
        b.m_nRMs = r.Int16();
        const int flags = r.Byte();
        b.m_eType = static_cast<EBeatType>(flags % 3);
        b.m_bP = flags & 4;
        b.m_nPRMs = r.Int16();
        in.m_beats.push_back(b);
    }
    const CInterpretation out = Interpret(in);
    std::vector<uint8_t> lines(126 * kInterpLineBytes);
    WriteStatementLines(out, nullptr, lines.data(), data[0] % 130, 126);
    return 0;
}
