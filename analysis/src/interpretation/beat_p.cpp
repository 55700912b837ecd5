// P wave of each single beat, by matching the representative beat's P wave.
#include <algorithm>
#include <cmath>
#include <vector>

#include "interpretation/interp_internal.h"
#include "quorvi_analysis/interpretation.h"

namespace quorvi_analysis {

namespace {

constexpr int kSampleMsP = 2;

// Centred moving mean over kPSmoothMs: the P wave's energy lies below 15 Hz, muscle noise far
// above it; the beat's P wave is compared with the representative one after this low-pass.
constexpr int kPSmoothMs = 20;

std::vector<double> Smoothed(const double* x, int n) {
    const int half = kPSmoothMs / kSampleMsP / 2;
    std::vector<double> out(static_cast<size_t>(std::max(n, 0)), 0.0);
    for (int k = 0; k < n; ++k) {
        const int a = std::max(0, k - half), b = std::min(n - 1, k + half);
        double sum = 0;
        for (int j = a; j <= b; ++j) {
            sum += x[j];
        }
        out[static_cast<size_t>(k)] = sum / (b - a + 1);
    }
    return out;
}

// Removes the least-squares line from x[0 .. n): the remainder of a baseline drift across the
// P segment is no part of the wave.
void Detrend(double* x, int n) {
    if (n < 2) {
        return;
    }
    const double centre = (n - 1) / 2.0;
    double mean = 0, sxy = 0, sxx = 0;
    for (int k = 0; k < n; ++k) {
        mean += x[k];
    }
    mean /= n;
    for (int k = 0; k < n; ++k) {
        sxy += (k - centre) * (x[k] - mean);
        sxx += (k - centre) * (k - centre);
    }
    const double slope = sxx > 0 ? sxy / sxx : 0;
    for (int k = 0; k < n; ++k) {
        x[k] -= mean + slope * (k - centre);
    }
}

// The activity before a found P wave against the P wave's own, on the low-passed leads: the
// RMS about its mean of the stretch before the window that starts at start (kPLevelBeforeMs,
// or from the previous beat's T wave end), over the RMS of the window less its line. A P wave
// follows a level TP segment; a fibrillatory wave follows others of its size. -1 where the
// stretch is shorter than kPLevelMinMs.
double Surround(const CBeatPInput& in, const std::vector<std::vector<double>>& smooth, size_t b,
                int start, int length) {
    int from = start - kPLevelBeforeMs / kSampleMsP;
    if (b > 0 && in.m_nTEndAfter != kNoValue) {
        from = std::max(from, in.m_fiducials[b - 1] + in.m_nTEndAfter);
    }
    const int before = start - from;
    if (before < kPLevelMinMs / kSampleMsP || from < 0 || start + length > in.m_nSamples) {
        return -1;
    }
    double outside = 0, inside = 0;
    std::vector<double> window;
    for (const std::vector<double>& x : smooth) {
        double mean = 0;
        for (int k = from; k < start; ++k) {
            mean += x[static_cast<size_t>(k)];
        }
        mean /= before;
        for (int k = from; k < start; ++k) {
            const double v = x[static_cast<size_t>(k)] - mean;
            outside += v * v;
        }
        window.assign(x.begin() + start, x.begin() + start + length);
        Detrend(window.data(), length);
        for (double v : window) {
            inside += v * v;
        }
    }
    return inside > 0 ? std::sqrt((outside / before) / (inside / length)) : -1;
}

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
        b.m_dPSurround = -1;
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
    // The template and the leads low-passed alike; template and segments each less their
    // least-squares line.
    std::vector<std::vector<double>> tpl(leads);
    double tplEnergy = 0;
    for (size_t l = 0; l < leads; ++l) {
        tpl[l] = Smoothed(pt.m_leads[l].data(), pt.m_nLength);
        Detrend(tpl[l].data(), pt.m_nLength);
        for (double v : tpl[l]) {
            tplEnergy += v * v;
        }
    }
    if (tplEnergy <= 0) {
        return;
    }
    std::vector<std::vector<double>> smooth(leads);
    for (size_t l = 0; l < leads; ++l) {
        std::vector<double> x(in.m_leads[l], in.m_leads[l] + in.m_nSamples);
        smooth[l] = Smoothed(x.data(), in.m_nSamples);
    }
    const int early = kPSearchEarlyMs / kSampleMsP, late = kPSearchLateMs / kSampleMsP;
    const size_t count = std::min(beats.size(), in.m_fiducials.size());
    std::vector<double> segment;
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
                segment.assign(smooth[l].begin() + start, smooth[l].begin() + start + pt.m_nLength);
                Detrend(segment.data(), pt.m_nLength);
                for (size_t k = 0; k < length; ++k) {
                    const double v = segment[k];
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
            beats[b].m_dPSurround = Surround(in, smooth, b, expected + bestShift, pt.m_nLength);
        }
    }
}

}  // namespace quorvi_analysis
