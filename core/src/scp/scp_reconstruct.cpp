/*
 * Turns the stored rhythm leads of an SCP-ECG recording back into plain 16-bit samples with one
 * interval and one amplitude unit. ReconstructScpRhythm checks the units first, then takes each
 * lead through the same steps: spread the stored values over the samples, smooth the unprotected
 * ones, add the reference beat back where it was subtracted, and clamp. UndoDifferences works on
 * its own on a raw value array. Sample numbers run from 1 in the working arrays and become 0-based
 * in the output.
 */
#include "vexacore/scp_reconstruct.h"

#include <algorithm>
#include <cmath>

namespace vexacore {

// Works in place from front to back, so values[i - 1] and values[i - 2] are already restored when
// they are used. Mode 1 undoes first differences, mode 2 second differences. In mode 2 the first
// two values stand as stored: 10, 12, 1 gives 10, 12, 2 * 12 - 10 + 1 = 15.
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
        // Keeps the low 16 bits, so a sum past the range wraps instead of saturating: 32767 + 1
        // becomes -32768.
        values[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
    }
}

namespace {

int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Bimodal compression keeps one stored value per sample inside the protected zones and one per
// `factor` samples outside them. Each stored value is held over its stretch (the smoothing that
// follows softens the steps). Returns the number of stored values the layout needs.
std::size_t ExpandBimodal(const std::vector<int16_t>& r, const std::vector<char>& inZone,
                          std::size_t n, int factor, int scale, std::vector<int64_t>* value) {
    std::vector<int64_t>& v = *value;
    std::size_t j = 0;
    std::size_t s = 1;
    while (s <= n) {
        // Past the end of r the value is 0 but j still counts, so the caller can compare the
        // returned need with r.size().
        const int64_t stored = j < r.size() ? int64_t{r[j]} * scale : 0;
        ++j;
        if (inZone[s]) {
            v[s] = stored;
            ++s;
            continue;
        }
        // A stretch outside the zones: at most `factor` samples, cut short where a zone begins.
        std::size_t e = s;
        // Stretches are counted from where the last zone ended, not on a fixed grid. With factor
        // 4, n = 10 and a zone over 3-4 they are 1-2, 3, 4, 5-8 and 9-10, which takes 5 stored
        // values.
        while (e < s + static_cast<std::size_t>(factor) - 1 && e + 1 <= n && !inZone[e + 1]) {
            ++e;
        }
        for (std::size_t t = s; t <= e; ++t) {
            v[t] = stored;
        }
        s = e + 1;
    }
    return j;
}

}  // namespace

// Returns 1 on success, or 0 with the reason in why when that is given. The unit and fiducial
// checks fail before out is touched; a lead too short for the bimodal layout fails later, when out
// is already sized and may hold earlier leads.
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
    if ((subtract || rhythm.bimodal) && (refBeats.interval == 0 || refBeats.multiplier == 0)) {
        return fail("section 5: multiplier or interval 0");
    }
    // The output has the reference beat's rate and amplitude unit.
    const int32_t outInterval = (subtract || rhythm.bimodal) ? refBeats.interval : rhythm.interval;
    const int32_t outMultiplier = subtract ? refBeats.multiplier : rhythm.multiplier;
    // The divisor cannot be 0 after the checks above. The scale must be a whole number: 5000 nV
    // against 1000 nV gives 5.
    if (rhythm.multiplier % outMultiplier != 0) {
        return fail("section 6: multiplier " + std::to_string(rhythm.multiplier) +
                    " nV is not a multiple of section 5's " + std::to_string(outMultiplier) +
                    " nV");
    }
    const int scale = rhythm.multiplier / outMultiplier;
    int factor = 1;
    if (rhythm.bimodal) {
        if (rhythm.interval % refBeats.interval != 0) {
            return fail("section 6: interval " + std::to_string(rhythm.interval) +
                        " us is not a multiple of section 5's " +
                        std::to_string(refBeats.interval) + " us");
        }
        factor = rhythm.interval / refBeats.interval;
        if (factor < 1 || factor > 16) {
            return fail("section 6: decimation factor " + std::to_string(factor) + " outside 1-16");
        }
    } else if (rhythm.interval != outInterval) {
        return fail("section 6: interval " + std::to_string(rhythm.interval) +
                    " us differs from section 5's " + std::to_string(refBeats.interval) +
                    " us without bimodal compression");
    }
    if (subtract) {
        for (const ScpBeat& b : layout.beats) {
            if (b.type == 0 && (b.fiducial < b.start || b.end < b.fiducial)) {
                return fail("section 4: a reference-type complex whose fiducial " +
                            std::to_string(b.fiducial) + " lies outside its zone " +
                            std::to_string(b.start) + "-" + std::to_string(b.end));
            }
        }
    }
    const auto N = static_cast<std::size_t>(n);
    out->multiplier = outMultiplier;
    out->interval = outInterval;
    out->leads.assign(rhythm.leads.size(), std::vector<int16_t>(N, 0));
    // Samples (from 1) that the smoothing leaves alone: the subtraction zones of the reference
    // beats with the two samples after each, and the protected zones of bimodal compression.
    std::vector<char> keep(N + 2, 0);
    std::vector<char> inZone(N + 2, 0);
    for (const ScpZone& z : layout.protectedZones) {
        for (uint32_t s = std::max<uint32_t>(z.start, 1); s <= z.end && s <= N; ++s) {
            inZone[s] = 1;
        }
    }
    if (subtract) {
        for (const ScpBeat& b : layout.beats) {
            if (b.type != 0) {
                continue;
            }
            // The 64-bit counter keeps b.end + 2 from wrapping to a small number near the top of
            // the 32-bit range.
            for (uint64_t s = std::max<uint32_t>(b.start, 1); s <= uint64_t{b.end} + 2 && s <= N;
                 ++s) {
                keep[s] = 1;
            }
        }
    }
    if (rhythm.bimodal) {
        for (std::size_t s = 1; s <= N; ++s) {
            keep[s] = keep[s] || inZone[s];
        }
    }
    for (std::size_t p = 0; p < rhythm.leads.size(); ++p) {
        const std::vector<int16_t>& r = rhythm.leads[p];
        std::vector<int64_t> value(N + 2, 0);
        if (factor == 1) {
            // With one value per sample, too few stored values are no error: the missing samples
            // become 0.
            for (std::size_t s = 1; s <= N; ++s) {
                value[s] = s - 1 < r.size() ? int64_t{r[s - 1]} * scale : 0;
            }
        } else {
            const std::size_t needed = ExpandBimodal(r, inZone, N, factor, scale, &value);
            if (r.size() < needed) {
                return fail("section 6: lead " + std::to_string(p + 1) + ": " +
                            std::to_string(r.size()) + " values, the protected zones and the " +
                            "decimation need " + std::to_string(needed));
            }
        }
        // Averages are read from value and written to smooth, so a smoothed neighbour never feeds
        // into the next average. The first and last samples lack a neighbour and stay as they are.
        std::vector<int64_t> smooth = value;
        for (std::size_t s = 2; s + 1 <= N; ++s) {
            if (keep[s]) {
                continue;
            }
            const int64_t sum = value[s - 1] + value[s] + value[s + 1];
            // Rounds away from zero, alike for both signs: a sum of 4 gives 2 and -4 gives -2.
            smooth[s] = sum >= 0 ? (sum + 2) / 3 : -((-sum + 2) / 3);
        }
        // The beat goes back in after the smoothing, so its own shape is not flattened.
        if (subtract && p < refBeats.leads.size()) {
            const std::vector<int16_t>& beat = refBeats.leads[p];
            for (const ScpBeat& b : layout.beats) {
                if (b.type != 0) {
                    continue;
                }
                for (uint64_t s = std::max<uint32_t>(b.start, 1); s <= b.end && s <= N; ++s) {
                    // k is the 1-based place in the reference beat once both fiducials are lined
                    // up: s = 500, b.fiducial = 480 and layout.fiducial = 200 give k = 220, read
                    // from beat[219]. Samples that fall outside the reference beat stay unchanged.
                    const int64_t k = static_cast<int64_t>(s) - b.fiducial + layout.fiducial;
                    if (k >= 1 && k <= static_cast<int64_t>(beat.size())) {
                        smooth[s] += beat[static_cast<std::size_t>(k - 1)];
                    }
                }
            }
        }
        for (std::size_t s = 1; s <= N; ++s) {
            out->leads[p][s - 1] = Clamp16(smooth[s]);
        }
    }
    return 1;
}

}  // namespace vexacore
