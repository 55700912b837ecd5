// A synthetic 12-lead ECG with known truth, for the analysis tests: every wave is a dipole
// with a set direction whose strength follows a set time course, projected onto the leads.
// P and T waves are raised-cosine bumps between their onset and offset; the QRS complex is a
// sequence of straight-line (triangular) waves, so its onset and offset are sharp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace quorvi_test {

struct CDipole {
    double dFrontalDeg = 60;  // frontal-plane direction (0 = lead I, 90 = aVF, downward)
    double dAnterior = 0.3;   // share projected onto the V leads' forward direction
};

struct CSyntheticBeat {
    // Times in ms from the QRS onset (negative before it); amplitudes in microvolts of the
    // dipole's strength.
    double pOn = -160, pOff = -60, pAmp = 150;
    double qrsOn = 0, qrsOff = 90, rAmp = 1200;
    double qAmp = 0;  // a negative wave in the first fifth of the QRS when non-zero
    double sAmp = 0;  // a negative wave in the last third of the QRS when non-zero
    double tOn = 180, tOff = 400, tAmp = 350;
    double stShift = 0;  // a constant level between QRS offset and T onset
    CDipole p{50, 0.1}, qrs{60, 0.3}, t{40, 0.3};
};

struct CSyntheticEcg {
    int nSamples = 5000;
    int nRateBpm = 72;
    double dFirstQrsMs = 400;  // QRS onset of the first beat
    CSyntheticBeat beat;
    double dNoiseMicrovolts = 0;   // white noise, standard deviation
    double dWanderMicrovolts = 0;  // baseline wander at 0.3 Hz
    double dMains50 = 0, dMains60 = 0;
    bool bNoP = false;
    // Atrial fibrillation: fibrillatory waves of this size (microvolts, 4-9 Hz, their phases
    // wandering) and RR intervals that vary at random by up to dRRJitterMs either way.
    double dFibrillationMicrovolts = 0;
    double dRRJitterMs = 0;
    std::vector<double> extraBeatOnsetsMs;  // premature beats (QRS onset), same shape
    std::vector<double> wideBeatOnsetsMs;   // ectopic beats of another shape
    double dWideExtraMs = 60;               // how much longer their QRS is
    bool bRoundedWide = false;              // their QRS a raised cosine, without sharp corners
    std::vector<double> spikesMs;           // pacemaker spikes added (5 mV, 2 samples)
    unsigned nSeed = 1;

    // Onsets (ms) of the regular beats.
    std::vector<double> Onsets() const {
        std::vector<double> onsets;
        std::mt19937 rng(nSeed + 7);
        std::uniform_real_distribution<double> jitter(-dRRJitterMs, dRRJitterMs);
        for (double t = dFirstQrsMs; t < nSamples * 2.0 - 200;
             t += 60000.0 / nRateBpm + (dRRJitterMs > 0 ? jitter(rng) : 0.0)) {
            onsets.push_back(t);
        }
        return onsets;
    }

    // Interleaved I, II, V1 ... V6 in microvolts.
    std::vector<int16_t> Make() const {
        std::vector<double> hx(nSamples, 0), hy(nSamples, 0), hz(nSamples, 0);
        auto add = [&](double t0, const CSyntheticBeat& b, bool wide) {
            for (int n = 0; n < nSamples; ++n) {
                const double t = n * 2.0 - t0;
                double vp = 0, vq = 0, vt = 0;
                if (!bNoP && !wide && t >= b.pOn && t <= b.pOff) {
                    vp = b.pAmp * 0.5 * (1 - std::cos(2 * M_PI * (t - b.pOn) / (b.pOff - b.pOn)));
                }
                const double qrsOff = wide ? b.qrsOff + dWideExtraMs : b.qrsOff;
                if (t >= b.qrsOn && t <= qrsOff) {
                    vq = wide && bRoundedWide
                             ? 0.8 * b.rAmp * 0.5 *
                                   (1 - std::cos(2 * M_PI * (t - b.qrsOn) / (qrsOff - b.qrsOn)))
                             : Qrs(t - b.qrsOn, qrsOff - b.qrsOn, b, wide);
                }
                if (t > qrsOff && t < b.tOn) {
                    vq = b.stShift;
                }
                if (t >= b.tOn && t <= b.tOff) {
                    vt = (wide ? -1.0 : 1.0) * b.tAmp * 0.5 *
                         (1 - std::cos(2 * M_PI * (t - b.tOn) / (b.tOff - b.tOn)));
                    const double edge = b.stShift * (1 - (t - b.tOn) / (b.tOff - b.tOn));
                    vq = t - b.tOn < (b.tOff - b.tOn) / 2 ? edge : 0;
                }
                const CDipole& qd = wide ? CDipole{b.qrs.dFrontalDeg + 150, -0.5} : b.qrs;
                Project(vp, b.p, hx[n], hy[n], hz[n]);
                Project(vq, qd, hx[n], hy[n], hz[n]);
                Project(vt, b.t, hx[n], hy[n], hz[n]);
            }
        };
        for (double t0 : Onsets()) {
            add(t0, beat, false);
        }
        for (double t0 : extraBeatOnsetsMs) {
            add(t0, beat, false);
        }
        for (double t0 : wideBeatOnsetsMs) {
            add(t0, beat, true);
        }
        std::mt19937 rng(nSeed);
        std::normal_distribution<double> noise(0.0, dNoiseMicrovolts > 0 ? dNoiseMicrovolts : 1);
        if (dFibrillationMicrovolts > 0) {
            // Three components whose frequencies wander around 4.5, 6 and 8 Hz.
            std::uniform_real_distribution<double> step(-1.0, 1.0);
            const double f0[3] = {4.5, 6.0, 8.0};
            double phase[3] = {0, 1, 2}, f[3] = {f0[0], f0[1], f0[2]};
            for (int n = 0; n < nSamples; ++n) {
                double v = 0;
                for (int c = 0; c < 3; ++c) {
                    f[c] = std::clamp(f[c] + 0.05 * step(rng), f0[c] - 1.0, f0[c] + 1.0);
                    phase[c] += 2 * M_PI * f[c] / 500.0;
                    v += std::sin(phase[c]) / 3.0;
                }
                Project(dFibrillationMicrovolts * v, beat.p, hx[n], hy[n], hz[n]);
            }
        }
        std::vector<int16_t> out(static_cast<size_t>(nSamples) * 8);
        static const double kVAngle[6] = {120, 100, 80, 60, 30, 0};
        for (int n = 0; n < nSamples; ++n) {
            const double ts = n / 500.0;
            double common = dWanderMicrovolts * std::sin(2 * M_PI * 0.3 * ts) +
                            dMains50 * std::sin(2 * M_PI * 50 * ts) +
                            dMains60 * std::sin(2 * M_PI * 60 * ts);
            for (double s : spikesMs) {
                if (n == static_cast<int>(s / 2) || n == static_cast<int>(s / 2) + 1) {
                    common += 5000;
                }
            }
            double lead[8];
            lead[0] = hx[n];
            lead[1] = hx[n] / 2 + hy[n] * std::sqrt(3.0) / 2;
            for (int v = 0; v < 6; ++v) {
                const double a = kVAngle[v] * M_PI / 180;
                lead[2 + v] = hx[n] * std::cos(a) + hz[n] * std::sin(a);
            }
            for (int l = 0; l < 8; ++l) {
                double v = lead[l] + common * (l == 0 ? 1.0 : 0.8 + 0.05 * l);
                if (dNoiseMicrovolts > 0) {
                    v += noise(rng);
                }
                out[static_cast<size_t>(n) * 8 + l] = static_cast<int16_t>(std::lround(v));
            }
        }
        return out;
    }

    static void Project(double v, const CDipole& d, double& hx, double& hy, double& hz) {
        const double a = d.dFrontalDeg * M_PI / 180;
        hx += v * std::cos(a);
        hy += v * std::sin(a);
        hz += v * d.dAnterior;
    }

    // The QRS time course: optional Q, a triangular R, optional S.
    static double Qrs(double t, double dur, const CSyntheticBeat& b, bool wide) {
        const double qEnd = b.qAmp != 0 ? dur * 0.2 : 0;
        const double sStart = b.sAmp != 0 ? dur * 2 / 3 : dur;
        if (t < qEnd) {
            return -b.qAmp * Triangle(t / qEnd);
        }
        if (t < sStart) {
            return (wide ? 0.8 : 1.0) * b.rAmp * Triangle((t - qEnd) / (sStart - qEnd));
        }
        return -b.sAmp * Triangle((t - sStart) / (dur - sStart));
    }
    static double Triangle(double x) { return x < 0.5 ? 2 * x : 2 * (1 - x); }
};

}  // namespace quorvi_test
