// Stage 3: beat typing and the representative beat.
//
// Beats are compared by the normalised correlation of their QRS regions (fiducial -60 ms to
// +80 ms) over the eight independent leads, at the best lag of up to 10 ms. The beat with the
// most look-alikes (correlation of at least 0.90 and an energy within a factor of 2) seeds the
// dominant class. Dominant beats that come early (RR below 85 % of the median RR) are
// premature and are left out of the average when enough others remain. The dominant beats are
// aligned on the seed, then on their first median, and the representative beat of each lead is
// the sample-by-sample median of the aligned beats.
#include <algorithm>
#include <cmath>

#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis {

namespace {

constexpr int kQrsBefore = 30;  // 60 ms
constexpr int kQrsAfter = 40;   // 80 ms
constexpr int kMaxLag = 5;      // 10 ms
// A wide complex has two steep parts of like size, and its fiducial point may fall on either
// (26 ms and more apart), so that beats of one shape form two classes. A further class whose
// first beat matches the seed almost exactly (kWideLagMatch) within kWideLag, at a like energy,
// joins the dominant class, each of its beats aligned on the seed at its own best lag.
constexpr int kWideLag = 15;  // 30 ms
constexpr double kWideLagMatch = 0.97;
// A rival class of at least kRivalShare of the seed's look-alikes whose beats the seed's follow
// sooner than kEarlyClass of its own intervals becomes the dominant class.
constexpr double kRivalShare = 0.6;
constexpr float kEarlyClass = 0.85f;

// Mean-free QRS region of one beat at a lag, over the independent leads; false when it does
// not fit into the record.
bool Region(const CLeadSet& leads, int fiducial, std::vector<double>& out) {
    const int n = leads.Samples();
    const int a = fiducial - kQrsBefore, b = fiducial + kQrsAfter;
    if (a < 0 || b >= n) {
        return false;
    }
    out.clear();
    for (int lead : kIndependentLeads) {
        const std::vector<float>& x = leads.m_lead[lead];
        double mean = 0;
        for (int k = a; k <= b; ++k) {
            mean += x[k];
        }
        mean /= (b - a + 1);
        for (int k = a; k <= b; ++k) {
            out.push_back(x[k] - mean);
        }
    }
    return true;
}

double Energy(const std::vector<double>& v) {
    double e = 0;
    for (double x : v) {
        e += x * x;
    }
    return e;
}

// How far the QRS onset of a beat lies before its fiducial point (samples): going back from the
// fiducial point, the first point where the 8-lead sum of absolute slopes, smoothed over 10 ms,
// stays for 10 ms below its floor (the lowest fifth of the searched window) plus kOnsetShare of
// its rise to the complex's largest value (searched up to kOnsetSearch back).
constexpr int kOnsetSearch = 100;  // 200 ms
constexpr int kOnsetRun = 5;       // 10 ms
constexpr float kOnsetShare = 0.1f;

int OnsetBefore(const CLeadSet& leads, int fiducial) {
    const int n = leads.Samples();
    const int a = std::max(2, fiducial - kOnsetSearch - 4), b = std::min(n - 3, fiducial + 20);
    if (b - a < 10) {
        return 0;
    }
    std::vector<float> v(static_cast<size_t>(b - a + 1), 0.0f);
    for (int k = a; k <= b; ++k) {
        float sum = 0;
        for (int lead : kIndependentLeads) {
            const std::vector<float>& x = leads.m_lead[lead];
            sum += std::fabs(x[k + 1] - x[k - 1]);
        }
        v[static_cast<size_t>(k - a)] = sum;
    }
    std::vector<float> sm(v.size(), 0.0f);
    for (size_t k = 0; k < v.size(); ++k) {
        const size_t lo = k >= 2 ? k - 2 : 0, hi = std::min(v.size() - 1, k + 2);
        float sum = 0;
        for (size_t j = lo; j <= hi; ++j) {
            sum += v[j];
        }
        sm[k] = sum / static_cast<float>(hi - lo + 1);
    }
    const float peak = *std::max_element(sm.begin(), sm.end());
    // The floor (noise, the P wave): the lowest fifth of the window.
    std::vector<float> sorted = sm;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 5),
                     sorted.end());
    const float floor = sorted[sorted.size() / 5];
    if (peak <= floor) {
        return 0;
    }
    const float threshold = floor + kOnsetShare * (peak - floor);
    int run = 0;
    for (int k = fiducial; k >= a; --k) {
        run = sm[static_cast<size_t>(k - a)] < threshold ? run + 1 : 0;
        if (run >= kOnsetRun) {
            return fiducial - (k + kOnsetRun - 1);
        }
    }
    return fiducial - a;
}

}  // namespace

double BeatCorrelation(const CLeadSet& leads, int a, int b, int maxLag, int* pLag) {
    std::vector<double> ra, rb;
    double best = -2.0;
    int bestLag = 0;
    if (!Region(leads, a, ra)) {
        if (pLag != nullptr) {
            *pLag = 0;
        }
        return 0.0;
    }
    const double ea = Energy(ra);
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        if (!Region(leads, b + lag, rb)) {
            continue;
        }
        const double eb = Energy(rb);
        double dot = 0;
        for (size_t k = 0; k < ra.size(); ++k) {
            dot += ra[k] * rb[k];
        }
        const double c = (ea > 0 && eb > 0) ? dot / std::sqrt(ea * eb) : 0.0;
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    if (pLag != nullptr) {
        *pLag = bestLag;
    }
    return best < -1.0 ? 0.0 : best;
}

namespace {

// The further classes that are the dominant shape at a larger lag join the dominant class
// (see kWideLag); the remaining classes are numbered on from 1.
void JoinShiftedClasses(const CLeadSet& leads, const std::vector<int>& fiducials,
                        const std::vector<double>& energy, int seed, int nextClass,
                        CBeatTyping& typing) {
    const int count = static_cast<int>(fiducials.size());
    std::vector<int> renumber(static_cast<size_t>(nextClass), 0);
    int kept = 1;
    for (int k = 1; k < nextClass; ++k) {
        int first = -1;
        for (int i = 0; i < count && first < 0; ++i) {
            first = typing.m_beats[i].m_nClass == k ? i : -1;
        }
        const double ratio = energy[seed] > 0 ? energy[first] / energy[seed] : 0.0;
        int l = 0;
        const bool joins = first >= 0 && ratio > 0.5 && ratio < 2.0 &&
                           BeatCorrelation(leads, fiducials[seed], fiducials[first], kWideLag,
                                           &l) >= kWideLagMatch;
        renumber[k] = joins ? 0 : kept++;
    }
    for (int i = 0; i < count; ++i) {
        CBeat& b = typing.m_beats[i];
        if (b.m_nClass > 0 && renumber[b.m_nClass] == 0) {
            int l = 0;
            BeatCorrelation(leads, fiducials[seed], fiducials[i], kWideLag, &l);
            b.m_nFiducial = fiducials[i] + l;
        }
        if (b.m_nClass > 0) {
            b.m_nClass = renumber[b.m_nClass];
        }
    }
}

// Leads that carry a signal (a lead held at zero, as when only some leads are recorded, takes
// no part in the one-lead tests below).
constexpr float kActiveRange = 10.0f;  // microvolts over the record
constexpr int kMinActiveLeads = 4;
// The seed's shape without the disturbed leads: the dominant beat.
constexpr double kDisturbedMatch = 0.95;

// The beats of another shape are looked at once more for a cause other than the heart's:
// - a spike (the region's slope energy within kSpikeMs) at less than half a complex's energy:
//   an electrode's discharge, no beat (PTB-XL 182);
// - a deflection in one lead alone: left out, the other leads hold under kArtefactEnergy of
//   the seed's energy (no complex there: noise or movement at one electrode, PTB-XL 304, 352)
//   or the seed's shape (the dominant beat with one lead disturbed);
// - a fiducial point off the complex: the seed's shape within kFiducialSearchMs (PTB-XL 421,
//   whose detector's point fell 160 ms late, on a steep T wave).
// Artefacts are flagged; disturbed beats join the dominant class (true in the result) but are
// not averaged.
std::vector<bool> ScreenOtherShapes(const CLeadSet& leads, const std::vector<int>& fiducials,
                                    const std::vector<bool>& fits,
                                    const std::vector<double>& energy, int seed,
                                    CBeatTyping& typing) {
    const int count = static_cast<int>(fiducials.size());
    std::vector<bool> disturbed(fiducials.size(), false);
    const int n = leads.Samples();
    const int length = kQrsBefore + kQrsAfter + 1;
    constexpr int kLeads = 8;
    bool active[kLeads];
    int activeCount = 0;
    for (int j = 0; j < kLeads; ++j) {
        const std::vector<float>& x = leads.m_lead[kIndependentLeads[j]];
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        active[j] = !x.empty() && *hi - *lo > kActiveRange;
        activeCount += active[j] ? 1 : 0;
    }
    std::vector<double> rs, rb;
    if (!Region(leads, fiducials[seed], rs)) {
        return disturbed;
    }
    const int spikeRun = kSpikeMs / kSampleMs;
    for (int i = 0; i < count; ++i) {
        CBeat& b = typing.m_beats[i];
        if (b.m_nClass == 0 || !fits[i]) {
            continue;
        }
        const double ratio = energy[seed] > 0 ? energy[i] / energy[seed] : 0.0;
        // A spike.
        {
            const int a = std::max(1, fiducials[i] - kQrsBefore);
            const int e = std::min(n - 2, fiducials[i] + kQrsAfter);
            std::vector<double> d;
            double total = 0;
            for (int k = a; k <= e; ++k) {
                double sum = 0;
                for (int j = 0; j < kLeads; ++j) {
                    const std::vector<float>& x = leads.m_lead[kIndependentLeads[j]];
                    const double v = x[k + 1] - x[k - 1];
                    sum += v * v;
                }
                d.push_back(sum);
                total += sum;
            }
            double run = 0, best = 0;
            for (size_t k = 0; k < d.size(); ++k) {
                run += d[k] - (k >= static_cast<size_t>(spikeRun) ? d[k - spikeRun] : 0.0);
                best = std::max(best, run);
            }
            if (total > 0 && best >= kSpikeShare * total && ratio < 0.5) {
                b.m_bArtefact = true;
                continue;
            }
        }
        // A fiducial point off the complex.
        {
            int l = 0;
            const int search = kFiducialSearchMs / kSampleMs;
            if (BeatCorrelation(leads, fiducials[seed], fiducials[i], search, &l) >=
                    kFiducialMatch &&
                Region(leads, fiducials[i] + l, rb)) {
                const double shifted = energy[seed] > 0 ? Energy(rb) / energy[seed] : 0.0;
                // Not another detected beat's complex.
                const int at = fiducials[i] + l;
                const bool other =
                    (i > 0 && at - fiducials[i - 1] < kFiducialSearchMs / kSampleMs) ||
                    (i + 1 < count && fiducials[i + 1] - at < kFiducialSearchMs / kSampleMs);
                if (shifted > 0.5 && shifted < 2.0 && !other) {
                    b.m_nClass = 0;
                    b.m_nFiducial = fiducials[i] + l;
                    disturbed[i] = true;
                    continue;
                }
            }
        }
        // One or two leads alone.
        int lagI = 0;
        BeatCorrelation(leads, fiducials[seed], fiducials[i], kMaxLag, &lagI);
        if (activeCount < kMinActiveLeads || !Region(leads, fiducials[i] + lagI, rb)) {
            continue;
        }
        double dot[kLeads] = {}, es[kLeads] = {}, eb[kLeads] = {};
        double dotAll = 0, esAll = 0, ebAll = 0;
        for (int j = 0; j < kLeads; ++j) {
            for (int k = j * length; k < (j + 1) * length; ++k) {
                dot[j] += rs[k] * rb[k];
                es[j] += rs[k] * rs[k];
                eb[j] += rb[k] * rb[k];
            }
            dotAll += dot[j];
            esAll += es[j];
            ebAll += eb[j];
        }
        bool artefact = false, alike = false;
        // Leave out lead j alone (j2 == j) or leads j and j2 (with enough leads left).
        for (int j = 0; j < kLeads; ++j) {
            for (int j2 = j; j2 < kLeads; ++j2) {
                if (!active[j] || !active[j2] || (j2 != j && activeCount < kMinActiveLeads + 2)) {
                    continue;
                }
                const bool two = j2 != j;
                const double s0 = esAll - es[j] - (two ? es[j2] : 0.0);
                const double b0 = ebAll - eb[j] - (two ? eb[j2] : 0.0);
                const double d0 = dotAll - dot[j] - (two ? dot[j2] : 0.0);
                if (s0 <= 0) {
                    continue;
                }
                const double rest = b0 / s0;
                const double c = b0 > 0 ? d0 / std::sqrt(s0 * b0) : 0.0;
                // The beat's own energy lies in the leads left out.
                const double own = eb[j] + (two ? eb[j2] : 0.0);
                artefact = artefact || (rest < kArtefactEnergy && own >= kArtefactShare * ebAll);
                alike = alike || (!two && c >= kDisturbedMatch && rest > 0.5 && rest < 2.0);
            }
        }
        if (artefact) {
            b.m_bArtefact = true;
        } else if (alike) {
            b.m_nClass = 0;
            b.m_nFiducial = fiducials[i] + lagI;
            disturbed[i] = true;
        }
    }
    return disturbed;
}

}  // namespace

CBeatTyping TypeBeats(const CLeadSet& leads, const std::vector<int>& fiducials) {
    CBeatTyping typing;
    const int count = static_cast<int>(fiducials.size());
    typing.m_beats.resize(fiducials.size());
    for (int i = 0; i < count; ++i) {
        typing.m_beats[i].m_nFiducial = fiducials[i];
        typing.m_beats[i].m_nClass = -1;
    }
    if (count == 0) {
        return typing;
    }
    std::vector<double> energy(fiducials.size(), 0.0);
    std::vector<bool> fits(fiducials.size(), false);
    {
        std::vector<double> r;
        for (int i = 0; i < count; ++i) {
            fits[i] = Region(leads, fiducials[i], r);
            energy[i] = fits[i] ? Energy(r) : 0.0;
        }
    }
    // Pairwise similarity of the beats whose region fits into the record.
    std::vector<double> corr(static_cast<size_t>(count) * count, 0.0);
    std::vector<int> lag(static_cast<size_t>(count) * count, 0);
    for (int i = 0; i < count; ++i) {
        if (!fits[i]) {
            continue;
        }
        corr[i * count + i] = 1.0;
        for (int j = i + 1; j < count; ++j) {
            if (!fits[j]) {
                continue;
            }
            int l = 0;
            const double c = BeatCorrelation(leads, fiducials[i], fiducials[j], kMaxLag, &l);
            corr[i * count + j] = corr[j * count + i] = c;
            lag[i * count + j] = l;
            lag[j * count + i] = -l;
        }
    }
    auto alike = [&](int i, int j) {
        if (!fits[i] || !fits[j]) {
            return false;
        }
        const double ratio = energy[i] > 0 ? energy[j] / energy[i] : 0.0;
        return corr[i * count + j] >= kSameMorphology && ratio > 0.5 && ratio < 2.0;
    };
    int seed = -1, seedCount = -1;
    double seedSum = -1;
    std::vector<int> alikeCount(fiducials.size(), 0);
    std::vector<double> alikeSum(fiducials.size(), 0.0);
    for (int i = 0; i < count; ++i) {
        if (!fits[i]) {
            continue;
        }
        for (int j = 0; j < count; ++j) {
            if (alike(i, j)) {
                ++alikeCount[i];
                alikeSum[i] += corr[i * count + j];
            }
        }
        if (alikeCount[i] > seedCount || (alikeCount[i] == seedCount && alikeSum[i] > seedSum)) {
            seed = i;
            seedCount = alikeCount[i];
            seedSum = alikeSum[i];
        }
    }
    if (seed < 0) {
        return typing;
    }
    // A rival shape of nearly as many beats (a ventricular bigeminy or trigeminy, where the
    // ectopic beats may be the more alike) is the dominant one when the seed's beats come early
    // against it: the median interval before the seed's beats below kEarlyClass of that before
    // the rival's.
    {
        int rival = -1;
        for (int i = 0; i < count; ++i) {
            if (fits[i] && !alike(seed, i) &&
                (rival < 0 || alikeCount[i] > alikeCount[rival] ||
                 (alikeCount[i] == alikeCount[rival] && alikeSum[i] > alikeSum[rival]))) {
                rival = i;
            }
        }
        if (rival >= 0 && alikeCount[rival] >= kRivalShare * seedCount) {
            auto medianBefore = [&](int s0) {
                std::vector<float> before;
                for (int i = 1; i < count; ++i) {
                    if (alike(s0, i)) {
                        before.push_back(static_cast<float>(fiducials[i] - fiducials[i - 1]));
                    }
                }
                return before.empty() ? 0.0f : Median(before);
            };
            const float seedBefore = medianBefore(seed), rivalBefore = medianBefore(rival);
            if (seedBefore > 0 && seedBefore < kEarlyClass * rivalBefore) {
                seed = rival;
            }
        }
    }
    // Classes: dominant (0) around the seed, then the others greedily.
    int nextClass = 1;
    for (int i = 0; i < count; ++i) {
        if (alike(seed, i)) {
            typing.m_beats[i].m_nClass = 0;
            typing.m_beats[i].m_nFiducial = fiducials[i] + lag[seed * count + i];
        }
    }
    for (int i = 0; i < count; ++i) {
        if (typing.m_beats[i].m_nClass != -1) {
            continue;
        }
        typing.m_beats[i].m_nClass = nextClass;
        for (int j = i + 1; j < count; ++j) {
            if (typing.m_beats[j].m_nClass == -1 && alike(i, j)) {
                typing.m_beats[j].m_nClass = nextClass;
            }
        }
        ++nextClass;
    }
    JoinShiftedClasses(leads, fiducials, energy, seed, nextClass, typing);
    const std::vector<bool> disturbed =
        ScreenOtherShapes(leads, fiducials, fits, energy, seed, typing);
    for (int i = 0; i < count; ++i) {
        typing.m_beats[i].m_nOnsetBefore =
            OnsetBefore(leads, fiducials[i]) + fiducials[i] - typing.m_beats[i].m_nFiducial;
    }
    // The beats that are beats (no artefact), in order: the intervals below run between them.
    std::vector<int> real;
    for (int i = 0; i < count; ++i) {
        if (!typing.m_beats[i].m_bArtefact) {
            real.push_back(i);
        }
    }
    // Prematurity: a beat that follows the previous dominant beat sooner than 85 % of the
    // median interval between consecutive dominant beats.
    std::vector<float> rr;
    int previous = -1;
    for (size_t r = 0; r < real.size(); ++r) {
        const int i = real[r];
        if (typing.m_beats[i].m_nClass == 0) {
            if (previous >= 0 && r > 0 && real[r - 1] == previous) {
                rr.push_back(static_cast<float>(fiducials[i] - fiducials[previous]));
            }
            previous = i;
        }
    }
    const float medianRR = rr.empty() ? 0.0f : Median(rr);
    previous = -1;
    for (int i : real) {
        if (previous >= 0 && fiducials[i] - fiducials[previous] < 0.85f * medianRR) {
            typing.m_beats[i].m_bPremature = true;
            ++typing.m_nPremature;
        }
        if (typing.m_beats[i].m_nClass == 0) {
            previous = i;
        }
    }
    // Another shape within kCutBeatMs of either end: the detector's fiducial point and the
    // compared region of a complex cut by the record (or by the baseline filter's run-in) are
    // not those of a whole beat, and such a beat correlated at 0.1-0.8 with beats of the same
    // shape in sinus rhythm.
    const int edge = kCutBeatMs / kSampleMs;
    for (int i = 0; i < count; ++i) {
        CBeat& b = typing.m_beats[i];
        b.m_bCut = b.m_nClass != 0 && !b.m_bArtefact &&
                   (fiducials[i] < edge || fiducials[i] >= leads.Samples() - edge);
    }
    // The expected interval: the dominant beats' median, or in a bigeminy (no two dominant
    // beats in a row) the median of all intervals.
    float expected = medianRR;
    if (expected <= 0 && real.size() >= 2) {
        std::vector<float> all;
        for (size_t r = 1; r < real.size(); ++r) {
            all.push_back(static_cast<float>(fiducials[real[r]] - fiducials[real[r - 1]]));
        }
        expected = Median(all);
    }
    // The first beat, when whole in the record (its QRS onset past the filter's run-in, found
    // at least as far before its fiducial point as the seed's: the onset of a complex begun
    // before the record is found at a point of its steep part) and
    // plainly of another shape and larger, is judged after all, by the pause that follows it (it
    // has no interval before it). A last beat within kCutBeatMs of the end never holds its T
    // wave and stays untyped.
    if (!real.empty() && real.size() >= 2 && expected > 0) {
        const int i = real[0];
        CBeat& b = typing.m_beats[i];
        const double ratio = energy[seed] > 0 ? energy[i] / energy[seed] : 0.0;
        const float after = static_cast<float>(fiducials[real[1]] - fiducials[i]);
        if (b.m_bCut && fits[i] && corr[seed * count + i] < kCutShape && ratio >= kCutEnergy &&
            fiducials[i] < edge &&
            fiducials[i] - OnsetBefore(leads, fiducials[i]) >= kCutOnsetMs / kSampleMs &&
            OnsetBefore(leads, fiducials[i]) >= OnsetBefore(leads, fiducials[seed]) &&
            fiducials[i] + kCutTailMs / kSampleMs <= leads.Samples() &&
            after >= static_cast<float>(kCutPause) * expected) {
            b.m_bCut = false;
            b.m_bVentricular = true;
        }
    }
    for (size_t r = 1; r < real.size(); ++r) {
        const int i = real[r];
        CBeat& b = typing.m_beats[i];
        if (b.m_nClass == 0 || b.m_bCut) {
            continue;
        }
        // Intervals between the QRS onsets: the fiducial point of a wide complex may lie on its
        // last steep part, 100 ms and more after its onset, and a premature ventricular beat
        // then seemed on time.
        const int prev = real[r - 1];
        const int on = fiducials[i] - OnsetBefore(leads, fiducials[i]);
        const float before =
            static_cast<float>(on - (fiducials[prev] - OnsetBefore(leads, fiducials[prev])));
        const bool early = before < static_cast<float>(kVentricularEarly) * expected;
        const int next = r + 1 < real.size() ? real[r + 1] : -1;
        const bool pause =
            next >= 0 && before < static_cast<float>(kVentricularPause) *
                                      static_cast<float>(fiducials[next] -
                                                         OnsetBefore(leads, fiducials[next]) - on);
        const double ratio = energy[seed] > 0 ? energy[i] / energy[seed] : 0.0;
        const bool far = fits[i] && corr[seed * count + i] < kVentricularFarShape &&
                         ratio > kVentricularFarEnergy;
        b.m_bVentricular = early || pause || far;
    }
    int dominant = 0, regular = 0;
    for (const CBeat& b : typing.m_beats) {
        if (b.m_nClass == 0) {
            ++dominant;
            if (!b.m_bPremature) {
                ++regular;
            }
        }
    }
    typing.m_nDominant = dominant;
    const bool skipPremature = regular >= kMinComplexes;
    for (int i = 0; i < count; ++i) {
        CBeat& b = typing.m_beats[i];
        b.m_bAveraged = b.m_nClass == 0 && !(skipPremature && b.m_bPremature) && !disturbed[i];
        if (b.m_bAveraged) {
            ++typing.m_nAveraged;
        }
    }
    return typing;
}

namespace {

CLeadSet MedianBeat(const CLeadSet& leads, const std::vector<int>& fiducials) {
    CLeadSet rep;
    const int n = leads.Samples();
    std::vector<float> column;
    for (int l = 0; l < kRepLeads; ++l) {
        const std::vector<float>& x = leads.m_lead[l];
        std::vector<float>& out = rep.m_lead[l];
        out.assign(kRepLength, 0.0f);
        int firstFilled = -1, lastFilled = -1;
        for (int k = 0; k < kRepLength; ++k) {
            column.clear();
            for (int f : fiducials) {
                const int s = f - kRepFiducial + k;
                if (s >= 0 && s < n) {
                    column.push_back(x[s]);
                }
            }
            if (!column.empty()) {
                out[k] = Median(column);
                if (firstFilled < 0) {
                    firstFilled = k;
                }
                lastFilled = k;
            }
        }
        // Samples that no beat covers hold the nearest value.
        for (int k = 0; k < firstFilled; ++k) {
            out[k] = out[firstFilled];
        }
        for (int k = lastFilled + 1; k < kRepLength && lastFilled >= 0; ++k) {
            out[k] = out[lastFilled];
        }
    }
    return rep;
}

}  // namespace

CLeadSet BuildRepresentative(const CLeadSet& leads, const CBeatTyping& typing) {
    std::vector<int> fiducials;
    for (const CBeat& b : typing.m_beats) {
        if (b.m_bAveraged) {
            fiducials.push_back(b.m_nFiducial);
        }
    }
    CLeadSet rep = MedianBeat(leads, fiducials);
    // Second alignment: each beat on the first median, by the correlation of its QRS region.
    const int n = leads.Samples();
    std::vector<double> tmpl;
    for (int lead : kIndependentLeads) {
        for (int k = kRepFiducial - kQrsBefore; k <= kRepFiducial + kQrsAfter; ++k) {
            tmpl.push_back(rep.m_lead[lead][k]);
        }
    }
    for (int& f : fiducials) {
        int bestLag = 0;
        double best = -1e300;
        for (int lagk = -3; lagk <= 3; ++lagk) {
            const int a = f + lagk - kQrsBefore, b = f + lagk + kQrsAfter;
            if (a < 0 || b >= n) {
                continue;
            }
            // Sum of squared differences after removing each lead's mean offset.
            double ssd = 0;
            size_t t = 0;
            for (int lead : kIndependentLeads) {
                const std::vector<float>& x = leads.m_lead[lead];
                double dm = 0;
                for (int k = a; k <= b; ++k) {
                    dm += x[k] - tmpl[t + static_cast<size_t>(k - a)];
                }
                dm /= (b - a + 1);
                for (int k = a; k <= b; ++k, ++t) {
                    const double d = x[k] - tmpl[t] - dm;
                    ssd += d * d;
                }
            }
            if (-ssd > best) {
                best = -ssd;
                bestLag = lagk;
            }
        }
        f += bestLag;
    }
    return MedianBeat(leads, fiducials);
}

}  // namespace quorvi_analysis
