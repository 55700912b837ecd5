// P wave of each single beat, by matching the representative beat's P wave.
#include <algorithm>
#include <cmath>

#include "interpretation/interp_internal.h"
#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

constexpr int kSampleMsP = 2;

}  // namespace

namespace interp {

bool BuildPTemplate(const CBeatPInput& in, CPTemplate* pOut) {
    const size_t leads = std::min(in.m_leads.size(), in.m_rep.size());
    if (leads == 0 || in.m_nPOn == kNoValue || in.m_nPOff == kNoValue) {
        return false;
    }
    const int padBefore = kPPadBeforeMs / kSampleMsP, padAfter = kPPadAfterMs / kSampleMsP;
    const int from = in.m_nPOn - padBefore, to = in.m_nPOff + padAfter;  // [from, to)
    if (in.m_nPOn < 0 || in.m_nPOff - in.m_nPOn < 4 || from < 0 || to > in.m_nRepLength ||
        in.m_nPOff >= in.m_nRepFiducial) {
        return false;
    }
    for (size_t l = 0; l < leads; ++l) {
        if (in.m_leads[l] == nullptr || in.m_rep[l] == nullptr) {
            return false;
        }
    }
    const size_t length = static_cast<size_t>(to - from);
    CPTemplate& pt = *pOut;
    pt.m_nFrom = from;
    pt.m_nLength = to - from;
    pt.m_nPadBefore = padBefore;
    pt.m_leads.assign(leads, std::vector<double>(length));
    pt.m_dEnergy = 0;
    double range = 0;
    for (size_t l = 0; l < leads; ++l) {
        const float* rep = in.m_rep[l];
        const auto [lo, hi] = std::minmax_element(rep + in.m_nPOn, rep + in.m_nPOff + 1);
        range = std::max(range, static_cast<double>(*hi - *lo));
        double mean = 0;
        for (size_t k = 0; k < length; ++k) {
            pt.m_leads[l][k] = rep[from + static_cast<int>(k)];
            mean += pt.m_leads[l][k];
        }
        mean /= static_cast<double>(length);
        for (double& v : pt.m_leads[l]) {
            v -= mean;
            pt.m_dEnergy += v * v;
        }
    }
    return range >= kPMinTemplateMicrovolts && pt.m_dEnergy > 0;
}

}  // namespace interp

void FindBeatP(const CBeatPInput& in, std::vector<CInterpBeat>* pBeats) {
    if (pBeats == nullptr) {
        return;
    }
    std::vector<CInterpBeat>& beats = *pBeats;
    for (CInterpBeat& b : beats) {
        b.m_bP = false;
        b.m_nPRMs = kNoValue;
    }
    const size_t leads = std::min(in.m_leads.size(), in.m_rep.size());
    if (leads == 0 || in.m_nSamples <= 0) {
        return;
    }
    interp::CPTemplate pt;
    if (!interp::BuildPTemplate(in, &pt)) {
        return;
    }
    const int from = pt.m_nFrom;
    const size_t length = static_cast<size_t>(pt.m_nLength);
    const std::vector<std::vector<double>>& tpl = pt.m_leads;
    const double tplEnergy = pt.m_dEnergy;
    const int early = kPSearchEarlyMs / kSampleMsP, late = kPSearchLateMs / kSampleMsP;
    const size_t count = std::min(beats.size(), in.m_fiducials.size());
    for (size_t b = 0; b < count; ++b) {
        const int expected = in.m_fiducials[b] + from - in.m_nRepFiducial;
        double best = -2;
        int bestShift = 0;
        double bestRatio = 0;
        for (int d = -early; d <= late; ++d) {
            const int start = expected + d;
            if (start < 0 || start + static_cast<int>(length) > in.m_nSamples) {
                continue;
            }
            double cross = 0, energy = 0;
            for (size_t l = 0; l < leads; ++l) {
                const float* x = in.m_leads[l] + start;
                double mean = 0;
                for (size_t k = 0; k < length; ++k) {
                    mean += x[k];
                }
                mean /= static_cast<double>(length);
                for (size_t k = 0; k < length; ++k) {
                    const double v = x[k] - mean;
                    cross += v * tpl[l][k];
                    energy += v * v;
                }
            }
            if (energy <= 0) {
                continue;
            }
            const double c = cross / std::sqrt(energy * tplEnergy);
            if (c > best) {
                best = c;
                bestShift = d;
                bestRatio = std::sqrt(energy / tplEnergy);
            }
        }
        if (best >= kPMinCorrelation && bestRatio >= kPMinAmplitudeRatio &&
            bestRatio <= kPMaxAmplitudeRatio) {
            beats[b].m_bP = true;
            if (in.m_nTemplatePRMs != kNoValue) {
                beats[b].m_nPRMs = in.m_nTemplatePRMs - bestShift * kSampleMsP;
            }
        }
    }
}

}  // namespace quorvi_analysis
