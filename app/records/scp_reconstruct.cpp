/*
 * Rebuilds ECG leads in two independent stages. UndoDifferences turns difference-coded values back
 * into samples in place; ReconstructScpRhythm undoes no differences itself, so it needs values
 * that are plain samples already. For each lead it expands the stored values to the full rate,
 * scales them to the output unit, adds the reference beat back where it was subtracted, then
 * rounds and clamps. Sample numbers in the layout count from 1, so the working arrays leave index
 * 0 unused while the output starts at 0.
 */
#include "records/scp_reconstruct.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Runs forward, so values[i - 1] and values[i - 2] are already restored when used. The first value
// in mode 1 and the first two in mode 2 stay as stored. In mode 2, 10, 12, 1, 0 becomes 10, 12,
// 15, 18, since 1 + 24 - 10 = 15 and 0 + 30 - 12 = 18.
void UndoDifferences(int16_t* values, int count, int mode) {
    if (mode == 0 || values == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        int32_t v = values[i];
        if (mode == 1 && i >= 1) {
            v += values[i - 1];
        } else if (mode == 2 && i >= 2) {
            v += 2 * values[i - 1] - values[i - 2];
        }
        // Sums outside 16 bits wrap instead of saturating: 32767 + 1 becomes -32768.
        values[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
    }
}

namespace {

int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

}  // namespace

// Returns 1, or 0 with the reason in why if that is not null. The checks come before the first
// write to out, so a failed call leaves it unchanged.
int ReconstructScpRhythm(const ScpLeadLayout& layout, const ScpReferenceBeats& refBeats,
                         const ScpRhythm& rhythm, ScpReconstruction* out, std::string* why) {
    auto fail = [&](const std::string& text) {
        if (why != nullptr) {
            *why = text;
        }
        return 0;
    };
    const int n = layout.samples;
    if (n <= 0) {
        return fail("section 3: no samples to rebuild");
    }
    if (rhythm.interval == 0 || rhythm.multiplier == 0) {
        return fail("section 6: multiplier or interval 0");
    }
    const bool subtract = layout.bReferenceBeatSubtraction;
    // Both become divisors below: the interval for the decimation factor, the multiplier for the
    // amplitude scale.
    if ((subtract || rhythm.bimodal) && (refBeats.interval == 0 || refBeats.multiplier == 0)) {
        return fail("section 5: multiplier or interval 0");
    }
    // Output: the reference beat's rate and amplitude unit.
    const int32_t outInterval = (subtract || rhythm.bimodal) ? refBeats.interval : rhythm.interval;
    const int32_t outMultiplier = subtract ? refBeats.multiplier : rhythm.multiplier;
    int factor = 1;
    if (rhythm.bimodal) {
        if (rhythm.interval % refBeats.interval != 0) {
            return fail("section 6: interval " + std::to_string(rhythm.interval) +
                        " us is not a multiple of section 5's " +
                        std::to_string(refBeats.interval) + " us");
        }
        factor = rhythm.interval / refBeats.interval;
        if (factor < 1 || factor > 16) {
            return fail("section 6: decimation factor " + std::to_string(factor) +
                        " outside 1-16");
        }
    } else if (subtract && rhythm.interval != refBeats.interval) {
        return fail("section 6: interval " + std::to_string(rhythm.interval) +
                    " us differs from section 5's " + std::to_string(refBeats.interval) +
                    " us without bimodal compression");
    }
    const bool dump = std::getenv("QUORVI_SCP_DUMP") != nullptr;
    out->multiplier = outMultiplier;
    out->interval = outInterval;
    out->leads.assign(rhythm.leads.size(), std::vector<int16_t>(static_cast<std::size_t>(n), 0));
    // Sample n (from 1) lies in a protected zone.
    std::vector<char> inZone(static_cast<std::size_t>(n) + 2, 0);
    for (const ScpZone& z : layout.protectedZones) {
        // Start 0 is raised to 1, and the bound n keeps a zone that runs past the recording inside
        // the array.
        for (uint32_t s = std::max<uint32_t>(z.start, 1); s <= z.end && s <= static_cast<uint32_t>(n); ++s) {
            inZone[s] = 1;
        }
    }
    for (std::size_t p = 0; p < rhythm.leads.size(); ++p) {
        const std::vector<int16_t>& r = rhythm.leads[p];
        std::vector<double> value(static_cast<std::size_t>(n) + 1, 0.0);
        // Expand to the full rate.
        if (factor == 1) {
            for (int s = 1; s <= n; ++s) {
                value[static_cast<std::size_t>(s)] =
                    static_cast<std::size_t>(s - 1) < r.size() ? r[static_cast<std::size_t>(s - 1)] : 0;
            }
        } else {
            // Each stored value outside the zones stands for `factor` samples; inside a zone one
            // stored value is one sample. Known points are placed, the rest interpolated.
            std::vector<double> known(static_cast<std::size_t>(n) + 1, std::nan(""));
            std::size_t j = 0;
            int s = 1;
            while (s <= n && j < r.size()) {
                // With factor 4, n = 10 and a zone over samples 5-6, r[0] fills 1-4, r[1] and r[2]
                // go to 5 and 6, and r[3] fills 7-10. A run cut short by a zone or by n still uses
                // up one stored value.
                if (inZone[static_cast<std::size_t>(s)]) {
                    known[static_cast<std::size_t>(s)] = r[j++];
                    ++s;
                } else {
                    int e = s;
                    while (e < s + factor - 1 && e + 1 <= n && !inZone[static_cast<std::size_t>(e + 1)]) {
                        ++e;
                    }
                    const double v = r[j++];
                    for (int t = s; t <= e; ++t) {
                        known[static_cast<std::size_t>(t)] = v;
                    }
                    s = e + 1;
                }
            }
            if (dump) {
                std::fprintf(stderr, "lead %zu: %zu stored values, %zu used\n", p, r.size(), j);
            }
            // NaN marks samples the stored values did not reach; they become 0, as in the branch
            // without decimation.
            for (int t = 1; t <= n; ++t) {
                value[static_cast<std::size_t>(t)] =
                    std::isnan(known[static_cast<std::size_t>(t)]) ? 0.0 : known[static_cast<std::size_t>(t)];
            }
        }
        // Amplitude unit of the output.
        const double scale = static_cast<double>(rhythm.multiplier) / outMultiplier;
        for (int s = 1; s <= n; ++s) {
            value[static_cast<std::size_t>(s)] *= scale;
        }
        if (dump) {
            for (int s = 1; s <= n; ++s) {
                std::fprintf(stderr, "R %zu %d %g\n", p, s, value[static_cast<std::size_t>(s)]);
            }
        }
        if (subtract && p < refBeats.leads.size()) {
            const std::vector<int16_t>& beat = refBeats.leads[p];
            for (const ScpBeat& b : layout.beats) {
                if (b.type != 0) {
                    continue;
                }
                for (uint32_t s = std::max<uint32_t>(b.start, 1); s <= b.end && s <= static_cast<uint32_t>(n); ++s) {
                    // Aligns the beat's fiducial with the reference fiducial: with b.fiducial 500
                    // and layout.fiducial 200, sample 400 gives k = 100 and takes beat[99].
                    // Positions outside the reference beat add nothing.
                    const int64_t k = static_cast<int64_t>(s) - b.fiducial + layout.fiducial;
                    if (k >= 1 && k <= static_cast<int64_t>(beat.size())) {
                        value[s] += beat[static_cast<std::size_t>(k - 1)];
                    }
                }
            }
        }
        for (int s = 1; s <= n; ++s) {
            out->leads[p][static_cast<std::size_t>(s - 1)] =
                Clamp16(std::llround(value[static_cast<std::size_t>(s)]));
        }
    }
    return 1;
}
