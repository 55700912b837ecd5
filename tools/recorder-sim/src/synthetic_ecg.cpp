#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "recorder_sim/recorder_sim.h"

namespace recsim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFlutterRate = 300.0;  // flutter waves per minute

struct Vec3 {
    double x, y, z;  // x: to the patient's left, y: downwards, z: forwards
};

// Lead vectors of the eight recorded leads: the frontal-plane limb leads I and II, and the six
// chest leads in the horizontal plane from V1 (right of the sternum) to V6 (left mid-axillary).
Vec3 LeadVector(int lead) {
    if (lead == 0) {
        return {1.0, 0.0, 0.0};
    }
    if (lead == 1) {
        return {0.5, 0.866, 0.0};
    }
    // The chest electrodes lie closer to the heart than the limb leads see it: larger gain.
    static const double kChestAngles[6] = {115.0, 90.0, 75.0, 60.0, 30.0, 0.0};
    constexpr double kChestGain = 2.0;
    const double a = kChestAngles[lead - 2] * kPi / 180.0;
    return {kChestGain * std::cos(a), kChestGain * 0.15, kChestGain * std::sin(a)};
}

struct Wave {
    double dCentre;  // seconds relative to the R peak
    double dWidth;   // standard deviation in seconds
    double dAmp;     // millivolts
    Vec3 direction;
    double dWidthAfter = 0.0;  // standard deviation after the centre (0: dWidth, symmetric)
};

// The QT interval of the default beat at an RR interval (seconds): the linear relation of the
// Framingham study (Sagie et al. 1992), QT = QTc - 0.154 (1 - RR) with a QTc of 415 ms, so
// 384 ms at 75 per minute, 415 ms at 60, 338 ms at 120 and 323 ms at 150: the QT of a healthy
// adult. (A QT from Bazett's relation at a fixed QTc shortens too much at fast rates, 304 ms at
// 120, which the linear correction of the analysis rightly reads as a short QT.) The QRS
// begins kQrsOnsetBeforeR before the R peak.
constexpr double kNormalQtc = 0.415;
constexpr double kQtSlope = 0.154;
constexpr double kQtAt75 = 0.3846;
constexpr double kQrsOnsetBeforeR = 0.040;
double NormalQt(double rr) {
    return kNormalQtc - kQtSlope * (1.0 - rr);
}

// Normal conduction: P, septal q, R, S, T. The T wave rises slowly and falls faster (two
// half-Gaussians); its end, kTEndWidths falling widths after the peak (just beyond where the
// tangent at its steepest descent meets the baseline, two widths), lies NormalQt(rr) after the
// QRS onset. Its widths scale with the QT. sinusT false keeps atrial flutter's earlier,
// symmetric T wave; tShift (seconds) moves either T wave.
void NormalWaves(double rr, bool withP, bool sinusT, double tShift, std::vector<Wave>& out) {
    const double qt = NormalQt(rr);
    const double rise = 0.060 * qt / kQtAt75;
    const double fall = 0.040 * qt / kQtAt75;
    constexpr double kTEndWidths = 2.4;
    const double tPeak = qt - kQrsOnsetBeforeR - kTEndWidths * fall + tShift;
    if (withP) {
        out.push_back({-0.16, 0.022, 0.15, {0.55, 0.75, 0.2}, 0.0});
    }
    out.push_back({-0.022, 0.008, 0.22, {-0.4, 0.2, 0.85}, 0.0});
    out.push_back({0.0, 0.010, 1.5, {0.65, 0.6, -0.15}, 0.0});
    out.push_back({0.026, 0.010, 0.40, {-0.35, -0.45, -0.3}, 0.0});
    if (sinusT) {
        out.push_back({tPeak, rise, 0.32, {0.5, 0.6, 0.4}, fall});
    } else {
        // Atrial flutter keeps its earlier, symmetric T wave centred 0.30 x sqrt(RR) after the
        // R peak: the flutter tests (the waves locked to the beats, the T wave moved) were set
        // on it. Fibrillation has the sinus beat's T wave, whose QT is a healthy adult's at
        // every rate (the earlier one ended at a QT read as prolonged below 90 per minute).
        out.push_back({0.30 * std::sqrt(rr) + tShift, 0.055, 0.32, {0.5, 0.6, 0.4}, 0.0});
    }
}

// A premature ventricular beat: no P, wide QRS of another axis, discordant T.
void VentricularWaves(std::vector<Wave>& out) {
    out.push_back({0.0, 0.035, 1.6, {-0.5, -0.55, 0.65}});
    out.push_back({0.05, 0.03, 0.6, {0.3, 0.5, -0.4}});
    out.push_back({0.32, 0.07, 0.45, {0.5, 0.55, -0.5}});
}

uint64_t NextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

double Uniform(uint64_t& state) {
    return (NextRandom(state) >> 11) * (1.0 / 9007199254740992.0);
}

}  // namespace

CSyntheticEcg::CSyntheticEcg(const SignalOptions& options)
    : m_options(options),
      m_nRandom(0x2545F4914F6CDD1Dull ^ (options.nSeed * 0x9E3779B97F4A7C15ull)) {
    if (m_nRandom == 0) {
        m_nRandom = 1;
    }
    if (m_options.dHeartRate < 30.0) {
        m_options.dHeartRate = 30.0;
    }
    if (m_options.dHeartRate > 220.0) {
        m_options.dHeartRate = 220.0;
    }
    if (m_options.rhythm == Rhythm::kAtrialFlutter) {
        m_options.nFlutterConduction = std::clamp(m_options.nFlutterConduction, 1, 8);
        m_options.dHeartRate =
            kFlutterRate / (m_options.bFlutterVariable ? 3 : m_options.nFlutterConduction);
    }
    PlanBeats(3.0);
}

void CSyntheticEcg::PlanBeats(double untilSeconds) {
    const double rr = 60.0 / m_options.dHeartRate;
    while (m_beats.empty() || m_beats.back().dOnset < untilSeconds) {
        double last = m_beats.empty() ? 0.3 : m_beats.back().dOnset;
        double interval = rr;
        bool ventricular = false;
        bool atrialPremature = false;
        ++m_nBeatCount;
        if (m_options.rhythm == Rhythm::kAtrialFibrillation) {
            interval = rr * (0.6 + 0.8 * Uniform(m_nRandom));
        }
        if (m_options.rhythm == Rhythm::kAtrialFlutter && m_options.bFlutterVariable &&
            !m_beats.empty()) {
            // Every second, third or fourth flutter wave conducted, at random; the FR interval
            // longer the shorter the AV node's recovery.
            static const double kDelay[3] = {0.040, 0.015, 0.0};
            const int waves = 2 + static_cast<int>(NextRandom(m_nRandom) % 3);
            const double delay = kDelay[waves - 2];
            interval = 60.0 / kFlutterRate * waves + delay - m_dFlutterDelay;
            m_dFlutterDelay = delay;
        }
        if (m_options.rhythm == Rhythm::kSinus && m_options.nPacEvery > 0 &&
            m_nBeatCount % m_options.nPacEvery == 0) {
            interval = rr * 0.7;  // early; the sinus node is reset: the next interval is rr
            atrialPremature = true;
        } else if (m_options.nPvcEvery > 0 && m_nBeatCount % m_options.nPvcEvery == 0) {
            interval = rr * 0.62;  // premature, then a compensatory pause
            ventricular = true;
        } else if (!m_beats.empty() && m_beats.back().bVentricular &&
                   m_options.rhythm == Rhythm::kSinus) {
            interval = 2.0 * rr - m_beats.back().dRR;
        }
        if (m_beats.empty()) {
            interval = 0.0;
        }
        m_beats.push_back(
            {last + interval, interval > 0 ? interval : rr, ventricular, atrialPremature});
    }
}

double CSyntheticEcg::Noise() {
    // Sum of uniforms: close enough to a normal distribution, deterministic and cheap.
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        sum += Uniform(m_nRandom);
    }
    return (sum - 2.0) * 1.732;
}

Sample CSyntheticEcg::Next() {
    const double t = static_cast<double>(m_nIndex) / kSampleRate;
    PlanBeats(t + 2.0);

    Vec3 dipole{0.0, 0.0, 0.0};
    std::vector<Wave> waves;
    for (const Beat& beat : m_beats) {
        if (beat.dOnset < t - 1.2 || beat.dOnset > t + 0.4) {
            continue;
        }
        waves.clear();
        if (beat.bVentricular) {
            VentricularWaves(waves);
        } else {
            const bool sinusP = m_options.rhythm == Rhythm::kSinus && !beat.bAtrialPremature;
            NormalWaves(beat.dRR, sinusP, m_options.rhythm != Rhythm::kAtrialFlutter,
                        m_options.dTShiftMs / 1000.0, waves);
            if (beat.bAtrialPremature && m_options.rhythm == Rhythm::kSinus) {
                // An ectopic atrial focus low in the atria: a smaller, flatter P wave of
                // another axis at a shorter PR.
                waves.push_back({-0.13, 0.020, 0.10, {0.8, -0.2, 0.4}});
            }
        }
        for (const Wave& w : waves) {
            const double after = t - beat.dOnset - w.dCentre;
            const double d =
                after / (after > 0.0 && w.dWidthAfter > 0.0 ? w.dWidthAfter : w.dWidth);
            if (d < -6.0 || d > 6.0) {
                continue;
            }
            const double g = w.dAmp * std::exp(-0.5 * d * d);
            dipole.x += g * w.direction.x;
            dipole.y += g * w.direction.y;
            dipole.z += g * w.direction.z;
        }
    }
    while (m_nNextPeakReport < m_beats.size() &&
           m_beats[m_nNextPeakReport].dOnset * kSampleRate <= static_cast<double>(m_nIndex)) {
        m_rPeaks.push_back(
            static_cast<int64_t>(std::lround(m_beats[m_nNextPeakReport].dOnset * kSampleRate)));
        ++m_nNextPeakReport;
    }
    if (m_options.rhythm == Rhythm::kAtrialFibrillation) {
        // Fibrillatory waves: a small atrial dipole at a wandering 5-7 Hz.
        m_dAtrialPhase += 2.0 * kPi * (6.0 + 0.8 * std::sin(0.7 * t)) / kSampleRate;
        const double f = 0.05 * std::sin(m_dAtrialPhase);
        dipole.x += 0.5 * f;
        dipole.y += 0.7 * f;
        dipole.z += 0.4 * f;
    } else if (m_options.rhythm == Rhythm::kAtrialFlutter) {
        // Typical flutter: a sawtooth, negative in the inferior leads, with a slow descent over
        // 70 % of the cycle and a quick return; each conducted wave ends 160 ms before its QRS.
        const double cycle = 60.0 / kFlutterRate;
        double phase = std::fmod(t - 0.3 + 0.16, cycle) / cycle;
        if (phase < 0) {
            phase += 1.0;
        }
        const double saw = phase < 0.7 ? -phase / 0.7 : -(1.0 - phase) / 0.3;
        const double f = 0.2 * (saw + 0.5);
        dipole.x += 0.3 * f;
        dipole.y += 0.9 * f;
        dipole.z -= 0.3 * f;
    }

    Sample sample;
    for (int lead = 0; lead < kLeads; ++lead) {
        const Vec3 v = LeadVector(lead);
        double mv = dipole.x * v.x + dipole.y * v.y + dipole.z * v.z;
        if (m_options.dWanderMv != 0.0) {
            mv += m_options.dWanderMv * std::sin(2.0 * kPi * 0.3 * t + 0.7 * lead);
        }
        if (m_options.dMainsMv != 0.0) {
            mv += m_options.dMainsMv * std::sin(2.0 * kPi * m_options.dMainsHz * t + 0.3 * lead);
        }
        if (m_options.dMuscleMv != 0.0) {
            // Muscle noise: white noise through a gentle low-pass (most power below 100 Hz).
            m_dMuscleState[lead] = 0.6 * m_dMuscleState[lead] + 0.8 * Noise();
            mv += m_options.dMuscleMv * m_dMuscleState[lead];
        }
        double units = std::lround(mv * kUnitsPerMillivolt);
        if (units > 32767) {
            units = 32767;
        }
        if (units < -32768) {
            units = -32768;
        }
        sample.anLeads[lead] = static_cast<int16_t>(units);
    }
    for (const ElectrodeEvent& e : m_options.electrodeEvents) {
        if (m_nIndex >= e.nStart && m_nIndex < e.nEnd) {
            sample.nElectrodesOff |= e.nElectrodesOff;
            sample.bRightOff = sample.bRightOff || e.bRightOff;
        }
    }
    ++m_nIndex;
    // Beats far in the past are no longer needed.
    while (m_beats.size() > 8 && m_beats.front().dOnset < t - 3.0 && m_nNextPeakReport > 0) {
        m_beats.erase(m_beats.begin());
        --m_nNextPeakReport;
    }
    return sample;
}

std::unique_ptr<CReplayEcg> CReplayEcg::FromCsv(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return nullptr;
    }
    std::vector<Sample> samples;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        std::stringstream row(line);
        std::string cell;
        Sample sample;
        int column = 0;
        bool numeric = true;
        while (std::getline(row, cell, ',') && column < kLeads) {
            char* end = nullptr;
            const long value = std::strtol(cell.c_str(), &end, 10);
            if (end == cell.c_str() || value < -32768 || value > 32767) {
                numeric = false;
                break;
            }
            sample.anLeads[column++] = static_cast<int16_t>(value);
        }
        if (!numeric || column < kLeads) {
            if (lineNumber == 1 && samples.empty()) {
                continue;  // header row
            }
            *error = path + ": line " + std::to_string(lineNumber) +
                     ": expected eight integer columns I, II, V1..V6";
            return nullptr;
        }
        samples.push_back(sample);
    }
    if (samples.empty()) {
        *error = path + ": no samples";
        return nullptr;
    }
    return std::make_unique<CReplayEcg>(std::move(samples));
}

Sample CReplayEcg::Next() {
    const Sample s = m_samples[m_nPos];
    m_nPos = (m_nPos + 1) % m_samples.size();
    return s;
}

}  // namespace recsim
