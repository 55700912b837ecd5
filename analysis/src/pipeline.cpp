// The whole analysis: stages 1-5 in order, then the outputs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "quorvi_analysis/interpretation.h"
#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {

namespace {

// Atrial activity check: the P wave of the representative beat must recur beat by beat. Each
// averaged beat's P segment (the eight independent leads, each less its mean over the segment)
// is correlated with the representative beat's; the result is the median over the beats. In
// atrial fibrillation the median beat's "P wave" is the remainder of fibrillatory waves that no
// beat repeats. Below kPConsistency the representative beat has no P wave.
constexpr double kPConsistency = 0.6;
double PWaveConsistency(const CLeadSet& leads, const CBeatTyping& typing, const CLeadSet& rep,
                        const CFiducials& points) {
    const int a = points.m_nPOn, b = points.m_nPOff;
    const int n = leads.Samples();
    std::vector<float> corr;
    for (const CBeat& beat : typing.m_beats) {
        if (!beat.m_bAveraged) {
            continue;
        }
        const int shift = beat.m_nFiducial - kRepFiducial;
        if (a + shift < 0 || b + shift >= n) {
            continue;
        }
        double dot = 0, ex = 0, ey = 0;
        const int m = b - a + 1;
        const double tm = (m - 1) / 2.0;
        double tt = 0;
        for (int k = 0; k < m; ++k) {
            tt += (k - tm) * (k - tm);
        }
        for (int lead : kIndependentLeads) {
            const std::vector<float>& x = leads.m_lead[lead];
            const std::vector<float>& y = rep.m_lead[lead];
            // Each segment less its least-squares line: what is left is the wave's shape.
            double mx = 0, my = 0, sx = 0, sy = 0;
            for (int k = 0; k < m; ++k) {
                mx += x[a + k + shift];
                my += y[a + k];
                sx += (k - tm) * x[a + k + shift];
                sy += (k - tm) * y[a + k];
            }
            mx /= m;
            my /= m;
            sx /= tt;
            sy /= tt;
            for (int k = 0; k < m; ++k) {
                const double dx = x[a + k + shift] - mx - sx * (k - tm);
                const double dy = y[a + k] - my - sy * (k - tm);
                dot += dx * dy;
                ex += dx * dx;
                ey += dy * dy;
            }
        }
        corr.push_back(ex > 0 && ey > 0 ? static_cast<float>(dot / std::sqrt(ex * ey)) : 0.0f);
    }
    return corr.empty() ? 0.0 : Median(corr);
}

}  // namespace

// Raised whenever a change moves the measurements or the statements, so that a stored
// analysis names the method that made it.
const char* AnalysisVersion() {
    return "1.23";
}

CPipelineResult RunPipeline(const int16_t* interleaved, int samples,
                            const std::vector<int>& spikeMs, int spikeCount) {
    CPipelineResult r;
    r.m_nSpikes = spikeCount;
    if (interleaved == nullptr || samples < kRepLength) {
        r.m_nResult = kResultTooFewComplexes;
        return r;
    }
    if (spikeCount > kMaxSpikes) {
        r.m_nResult = kResultTooManySpikes;
        return r;
    }
    CLeadSet raw = DeriveLeadSet(interleaved, samples);
    r.m_bFlat = FlatLeads(raw);
    std::vector<int> spikeSamples;
    for (int ms : spikeMs) {
        if (ms >= 0 && ms / kSampleMs < samples) {
            spikeSamples.push_back(ms / kSampleMs);
        }
    }
    RemoveSpikes(raw, spikeSamples);
    // Detection and typing work on the high-passed leads; the measured beats are built from the
    // recorded leads less a spline through their isoelectric points.
    CLeadSet leads = raw;
    for (auto& lead : leads.m_lead) {
        RemoveBaseline(lead);
    }
    if (MainsTooHigh(leads, &r.m_dMains)) {
        r.m_nResult = kResultMainsNoise;
        return r;
    }

    r.m_fiducials = DetectQrs(leads);
    if (static_cast<int>(r.m_fiducials.size()) < kMinComplexes) {
        r.m_nResult = kResultTooFewComplexes;
        return r;
    }
    r.m_typing = TypeBeats(leads, r.m_fiducials);
    if (r.m_typing.m_nAveraged < 2) {
        r.m_nResult = kResultTypingFailed;
        return r;
    }
    const int rr = AverageRR(r.m_typing);
    const CLeadSet first = BuildRepresentative(leads, r.m_typing);
    const CFiducials firstPoints = Delineate(first, rr);
    if (firstPoints.m_nQrsOn == kNoPoint) {
        r.m_nResult = kResultFiducialsFailed;
        return r;
    }
    // Isoelectric knots 10 ms before the QRS onset of every beat of the dominant shape.
    std::vector<int> knots;
    for (const CBeat& b : r.m_typing.m_beats) {
        if (b.m_nClass == 0) {
            knots.push_back(b.m_nFiducial + firstPoints.m_nQrsOn - kRepFiducial - 5);
        }
    }
    for (auto& lead : raw.m_lead) {
        SubtractSplineBaseline(lead, knots);
    }
    r.m_rep = BuildRepresentative(raw, r.m_typing);
    if (r.m_rep.Samples() != kRepLength) {
        r.m_nResult = kResultAveragingFailed;
        return r;
    }
    CFiducials points = Delineate(r.m_rep, rr);
    if (points.m_nQrsOn == kNoPoint) {
        r.m_nResult = kResultFiducialsFailed;
        return r;
    }
    if (points.m_nPOn != kNoPoint) {
        if (PWaveConsistency(raw, r.m_typing, r.m_rep, points) < kPConsistency) {
            points.m_nPOn = points.m_nPOff = kNoPoint;
        }
    }
    // The representative beats are kept with the PR level (QRS onset) at 0.
    for (auto& lead : r.m_rep.m_lead) {
        float level = 0;
        for (int k = points.m_nQrsOn - 4; k < points.m_nQrsOn; ++k) {
            level += lead[std::max(k, 0)];
        }
        level /= 4.0f;
        for (float& v : lead) {
            v -= level;
        }
    }
    r.m_global = GlobalMeasures(r.m_rep, points, rr);
    // Without lead I or II there are no limb leads to take the frontal axes from.
    if (r.m_bFlat[kLeadI] || r.m_bFlat[kLeadII]) {
        r.m_global.m_nPAxis = r.m_global.m_nQrsAxis = r.m_global.m_nTAxis = kNotAvailable;
    }
    for (int l = 0; l < kRepLeads; ++l) {
        r.m_leads[l] = r.m_bFlat[l] ? CLeadMeasures{} : MeasureLead(r.m_rep.m_lead[l], points);
    }
    r.m_conditioned = std::move(raw);
    r.m_nResult = kResultOk;
    return r;
}

namespace {

// Age in years from the header's three characters at 102 (right-aligned digits); -1 when
// they hold no number.
int HeaderAge(const uint8_t* header) {
    if (header == nullptr) {
        return -1;
    }
    int age = 0;
    bool digit = false;
    for (int k = 102; k < 105; ++k) {
        const uint8_t c = header[k];
        if (c == ' ' && !digit) {
            continue;
        }
        if (c < '0' || c > '9') {
            return -1;
        }
        age = age * 10 + (c - '0');
        digit = true;
    }
    return digit ? age : -1;
}

// Sex from the header's byte 105: "F" a woman, anything else a man.
ESex HeaderSex(const uint8_t* header) {
    return header != nullptr && header[105] == 'F' ? ESex::kFemale : ESex::kMale;
}

}  // namespace

int AnalyseEcg(const CAnalysisInput& input, const CAnalysisOutput& output) {
    std::vector<int> spikes;
    int spikeCount = 0;
    if (input.pPace != nullptr && input.pPace[kPaceMode] == 2) {
        spikeCount = std::max<int>(0, input.pPace[kPaceCount]);
        const int listed = std::min(spikeCount, kPaceMaxListed);
        for (int k = 0; k < listed; ++k) {
            if (input.pPace[kPaceFlags + k] == 1) {
                spikes.push_back(input.pPace[kPaceTimes + k]);
            }
        }
    }
    CPipelineResult result;
    const int age = HeaderAge(input.pHeader);
    if (age < 0) {
        result.m_nResult = kResultNoAge;
    } else {
        result =
            RunPipeline(input.pSamples, input.pSamples ? kInputSamples : 0, spikes, spikeCount);
    }
    // The interpretation, after measurement.
    CInterpretation interpretation;
    const bool interpreted = result.m_nResult == kResultOk;
    if (interpreted) {
        interpretation =
            Interpret(InterpretationInputFrom(result, spikes, age, HeaderSex(input.pHeader)));
    }
    const int language = input.pControl != nullptr ? input.pControl[kControlLanguage] : 1;
    if (output.pMeasurements != nullptr) {
        WriteMeasurementVector(result, output.pMeasurements);
    }
    if (output.pRepresentative != nullptr) {
        WriteRepresentative(result, output.pRepresentative);
    }
    if (output.pText != nullptr) {
        WriteTextLines(result, interpreted ? &interpretation : nullptr, input.pTextTable, language,
                       output.pText);
    }
    return result.m_nResult;
}

}  // namespace quorvi_analysis
