// Rhythm analysis from the beat list: pacing, ventricular rate, RR irregularity, the P wave
// before each beat and the consistency of the PR interval. A rhythm is named only when its
// criteria hold; otherwise the result is "rhythm undetermined".
#include <algorithm>
#include <cmath>
#include <map>

#include "interpretation/interp_internal.h"

namespace quorvi_analysis::interp {

void RrIrregularity(const std::vector<double>& rr, double* pNormRmssd, double* pEntropy,
                    double* pTurningPoints) {
    *pNormRmssd = 0;
    *pEntropy = 0;
    *pTurningPoints = 0;
    const size_t n = rr.size();
    if (n < 2) {
        return;
    }
    double mean = 0;
    for (double v : rr) {
        mean += v;
    }
    mean /= static_cast<double>(n);
    if (mean <= 0) {
        return;
    }
    double ss = 0;
    for (size_t k = 1; k < n; ++k) {
        ss += (rr[k] - rr[k - 1]) * (rr[k] - rr[k - 1]);
    }
    *pNormRmssd = std::sqrt(ss / static_cast<double>(n - 1)) / mean;

    // Shannon entropy of the RR histogram with bins of 1/16 of the mean RR, normalised by the
    // largest entropy the series could have (all intervals in different bins, at most 16).
    const double width = mean / 16.0;
    std::map<long, int> bins;
    for (double v : rr) {
        ++bins[static_cast<long>(std::floor(v / width))];
    }
    double h = 0;
    for (const auto& [bin, count] : bins) {
        (void)bin;
        const double p = static_cast<double>(count) / static_cast<double>(n);
        h -= p * std::log(p);
    }
    const double hMax = std::log(static_cast<double>(std::min<size_t>(n, 16)));
    *pEntropy = hMax > 0 ? h / hMax : 0;

    if (n >= 3) {
        int turning = 0;
        for (size_t k = 1; k + 1 < n; ++k) {
            if ((rr[k] > rr[k - 1] && rr[k] > rr[k + 1]) ||
                (rr[k] < rr[k - 1] && rr[k] < rr[k + 1])) {
                ++turning;
            }
        }
        *pTurningPoints = static_cast<double>(turning) / static_cast<double>(n - 2);
    }
}

namespace {

bool IsPaced(const CInterpBeat& beat, const std::vector<int>& spikes) {
    return std::any_of(spikes.begin(), spikes.end(), [&](int s) {
        return s >= beat.m_nRMs - kPaceBeforeMs && s <= beat.m_nRMs + kPaceAfterMs;
    });
}

int Median(std::vector<int> v) {
    if (v.empty()) {
        return kNoValue;
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median of the successive RR changes, as a share of the mean RR.
double MedianStep(const std::vector<double>& rr) {
    if (rr.size() < 3) {
        return 0;
    }
    std::vector<double> steps;
    double mean = 0;
    for (size_t k = 0; k < rr.size(); ++k) {
        mean += rr[k];
        if (k > 0) {
            steps.push_back(std::fabs(rr[k] - rr[k - 1]));
        }
    }
    mean /= static_cast<double>(rr.size());
    std::sort(steps.begin(), steps.end());
    return mean > 0 ? steps[steps.size() / 2] / mean : 0;
}

// Flutter waves: a regular atrial wave at 240-350 per minute.
bool FlutterWaves(const CInterpretationInput& in) {
    return in.m_nAtrialRate >= kFlutterRateLow && in.m_nAtrialRate <= kFlutterRateHigh &&
           in.m_bAtrialRegular;
}

// Flutter with a variable AV block: the RR intervals cluster at whole multiples (2 or more)
// of the atrial cycle, at least two different ones, as the ventricles follow every second,
// third or fourth flutter wave in turn (RR intervals at multiples of the flutter cycle: the
// textbook sign of flutter with variable block, as in Surawicz and Knilans, Chou's
// Electrocardiography in Clinical Practice). The intervals of one multiple differ only by the
// change of the FR interval and stay close together; a sinus arrhythmia, whose intervals vary
// continuously, can land near two multiples but spreads within each.
bool VariableConduction(const std::vector<double>& rr, int atrialRate) {
    if (atrialRate <= 0 || rr.size() < static_cast<size_t>(kFlutterMinIntervals)) {
        return false;
    }
    const double cycle = 60000.0 / atrialRate;
    std::map<long, std::vector<double>> groups;
    size_t near = 0;
    for (double v : rr) {
        const double m = v / cycle;
        const long whole = std::lround(m);
        if (whole >= 2 && whole <= kFlutterMaxBlock &&
            std::fabs(m - static_cast<double>(whole)) <= kFlutterMultipleTolerance) {
            ++near;
            groups[whole].push_back(v);
        }
    }
    size_t most = 0;
    std::vector<double> spread;
    for (auto& [whole, group] : groups) {
        (void)whole;
        most = std::max(most, group.size());
        std::sort(group.begin(), group.end());
        const double median = group[group.size() / 2];
        for (double v : group) {
            spread.push_back(std::fabs(v - median));
        }
    }
    if (static_cast<double>(near) < kFlutterMultipleShare * static_cast<double>(rr.size()) ||
        near - most < static_cast<size_t>(kFlutterMinOtherMultiple)) {
        return false;
    }
    std::sort(spread.begin(), spread.end());
    return spread[spread.size() / 2] <= kFlutterGroupSpread * cycle;
}

// Atrial flutter, with its conduction ratio when the ventricles follow every n-th wave
// regularly (n = 2 ... 4 named in the statement).
void NameFlutter(const CInterpretationInput& in, int rate, CRhythmResult* pR) {
    CRhythmFigures& f = pR->m_figures;
    pR->m_eRhythm = ERhythm::kAtrialFlutter;
    if (rate != kNoValue && rate > 0) {
        const double ratio = static_cast<double>(in.m_nAtrialRate) / rate;
        const int whole = static_cast<int>(std::lround(ratio));
        if (whole >= 1 && !f.m_bIrregular && f.m_dNormRmssd <= kRegularNormRmssd &&
            std::fabs(ratio - whole) <= kFlutterRatioTolerance * whole) {
            f.m_nFlutterConduction = whole;
        }
    }
    switch (f.m_nFlutterConduction) {
        case 2:
            pR->m_statements.push_back(st::kFlutter2To1);
            break;
        case 3:
            pR->m_statements.push_back(st::kFlutter3To1);
            break;
        case 4:
            pR->m_statements.push_back(st::kFlutter4To1);
            break;
        default:
            pR->m_statements.push_back(st::kAtrialFlutter);
            break;
    }
}

// Atrial fibrillation, by the ventricular rate.
void NameFibrillation(CRhythmResult* pR) {
    pR->m_eRhythm = ERhythm::kAtrialFibrillation;
    const int vr = pR->m_figures.m_nRate;
    pR->m_statements.push_back(vr != kNoValue && vr > kAfRapid  ? st::kAfRapid
                               : vr != kNoValue && vr < kAfSlow ? st::kAfSlow
                                                                : st::kAtrialFibrillation);
}

}  // namespace

CRhythmResult AnalyseRhythm(const CInterpretationInput& in, const CPaediatricNorm* ped) {
    CRhythmResult r;
    CRhythmFigures& f = r.m_figures;
    const std::vector<CInterpBeat>& beats = in.m_beats;
    const int n = static_cast<int>(beats.size());
    f.m_nBeats = n;
    if (n < kMinBeats) {
        r.m_statements.push_back(st::kRhythmUndetermined);
        return r;
    }

    // Ventricular rate over the whole series.
    const int span = beats.back().m_nRMs - beats.front().m_nRMs;
    if (span > 0) {
        f.m_nRate = static_cast<int>(std::lround(60000.0 * (n - 1) / span));
    }

    // Pacing.
    std::vector<bool> paced(n, false);
    for (int k = 0; k < n; ++k) {
        paced[k] = IsPaced(beats[k], in.m_spikesMs);
        f.m_nPaced += paced[k] ? 1 : 0;
    }
    if (f.m_nPaced * 2 >= n) {
        r.m_eRhythm = ERhythm::kPaced;
        r.m_statements.push_back(st::kPacedRhythm);
        return r;
    }

    // Beat classes, P waves and PR of the beats that are neither paced nor ventricular.
    int supra = 0, withP = 0, dominant = 0, dominantWithP = 0;
    std::vector<int> prs;
    for (int k = 0; k < n; ++k) {
        if (paced[k]) {
            continue;
        }
        if (beats[k].m_eType == EBeatType::kVentricular) {
            ++f.m_nVentricular;
            continue;
        }
        ++supra;
        if (beats[k].m_eType == EBeatType::kPremature) {
            ++f.m_nPremature;
        }
        if (beats[k].m_eType == EBeatType::kDominant) {
            ++dominant;
            dominantWithP += beats[k].m_bP ? 1 : 0;
        }
        if (beats[k].m_bP) {
            ++withP;
            if (beats[k].m_eType == EBeatType::kDominant && beats[k].m_nPRMs != kNoValue) {
                prs.push_back(beats[k].m_nPRMs);
            }
        }
    }
    if (supra < kMinBeats || f.m_nVentricular * 2 > n - f.m_nPaced) {
        // Mostly ventricular beats: no atrial rhythm can be named.
        r.m_statements.push_back(st::kRhythmUndetermined);
        if (f.m_nVentricular > 0) {
            r.m_statements.push_back(st::kPvcs);
        }
        return r;
    }
    // The share of beats with a P wave like the representative beat's: among all
    // supraventricular beats, or among those that are not premature when that is more (a
    // premature atrial beat comes from another focus: its P wave differs by nature).
    f.m_dPFraction = static_cast<double>(withP) / supra;
    if (dominant >= kMinBeats) {
        f.m_dPFraction = std::max(f.m_dPFraction, static_cast<double>(dominantWithP) / dominant);
    }
    if (!prs.empty()) {
        const auto [lo, hi] = std::minmax_element(prs.begin(), prs.end());
        f.m_nPRSpread = *hi - *lo;
    }

    // RR irregularity of the intervals between supraventricular beats (a ventricular or
    // paced beat breaks the series); the "base" series also leaves out the intervals next to
    // premature beats, so that single ectopic beats do not make a sinus rhythm irregular.
    std::vector<double> rrAll, rrBase;
    for (int k = 1; k < n; ++k) {
        const bool ok = !paced[k] && !paced[k - 1] && beats[k].m_eType != EBeatType::kVentricular &&
                        beats[k - 1].m_eType != EBeatType::kVentricular;
        if (!ok) {
            continue;
        }
        const double rr = beats[k].m_nRMs - beats[k - 1].m_nRMs;
        if (rr <= 0) {
            continue;
        }
        rrAll.push_back(rr);
        const bool nextPremature = k + 1 < n && beats[k + 1].m_eType != EBeatType::kDominant;
        if (beats[k].m_eType == EBeatType::kDominant &&
            beats[k - 1].m_eType == EBeatType::kDominant && !nextPremature) {
            rrBase.push_back(rr);
        }
    }
    RrIrregularity(rrAll, &f.m_dNormRmssd, &f.m_dEntropy, &f.m_dTurningPoints);
    f.m_bIrregular = rrAll.size() >= 2 && f.m_dNormRmssd > kIrregularNormRmssd &&
                     f.m_dEntropy >= kIrregularEntropy;
    // Without P waves, beat-to-beat changes this large are irregular whatever the histogram
    // of a short series says (its entropy cannot rise far with a dozen intervals), provided
    // they run through the series (the median change, not one early beat and its pause) or
    // the cancelled QRST leaves fibrillation waves.
    const bool clearlyIrregular =
        f.m_dNormRmssd >= kClearlyIrregularNormRmssd &&
        (MedianStep(rrAll) >= kClearlyIrregularMedianStep || in.m_bAtrialFibrillatory);

    // Rate of the underlying rhythm: the median interval of the base series when it has
    // enough intervals, so that a single pause or a missed beat does not change it.
    int rate = f.m_nRate;
    if (rrBase.size() >= 2) {
        std::vector<double> sorted = rrBase;
        std::sort(sorted.begin(), sorted.end());
        const size_t m = sorted.size();
        const double median = m % 2 ? sorted[m / 2] : (sorted[m / 2 - 1] + sorted[m / 2]) / 2;
        rate = static_cast<int>(std::lround(60000.0 / median));
    }
    const int bradyLimit = ped != nullptr ? ped->m_nRateLow : kAdultBradycardia;
    const int tachyLimit = ped != nullptr ? ped->m_nRateHigh : kAdultTachycardia;
    const int escapeLimit = ped != nullptr ? ped->m_nRateLow : kAdultJunctionalEscape;
    const bool narrow = in.m_nQrsDur == kNoValue || in.m_nQrsDur < 120;

    // Atrial fibrillation needs fibrillatory atrial activity: the broad, disorganised waves
    // left by the QRST cancellation; or no P wave before any beat together with a rate above
    // 100 per minute (too little of the cycle left outside the QRST to measure the waves) or an
    // irregularity that runs through the whole series (a median successive change of
    // kNoWavesMedianStep: fine waves, or waves the lead scaling hides). An irregular rhythm with
    // P waves before some of its beats and no fibrillation waves is atrial ectopy, or a sinus
    // rhythm whose P waves were missed: not fibrillation.
    const bool fibrillation =
        in.m_bAtrialFibrillatory ||
        (f.m_dPFraction < kNoPFractionStrict && ((rate != kNoValue && rate > kAdultTachycardia) ||
                                                 MedianStep(rrAll) >= kNoWavesMedianStep));

    // Flutter waves, regular at 240-350 per minute and faster than the ventricles: flutter,
    // whatever the P wave search found (with a fixed conduction one flutter wave stands at a
    // constant PR before every beat, and would pass for a sinus P wave).
    const bool flutterWaves = FlutterWaves(in);
    if (flutterWaves && rate != kNoValue && rate > 0 &&
        in.m_nAtrialRate >= kFlutterMinConduction * rate && in.m_nAtrialLockedRatio == 2) {
        // Waves locked 2:1 in the mean cycle alone: at 125-175 per minute the ST-T segment of
        // a sinus tachycardia, whose P wave rides on the T wave, fits the same two-wave pattern
        // as a flutter wave hidden in it, so neither is named. A regular narrow-complex
        // tachycardia without clear P waves is the one where a reader looks for 2:1 flutter.
        // What follows treats it as flutter (its waves are not read as blocked P waves). The
        // statement asks for the check itself: one rhythm statement, not a second one saying
        // the rhythm is undetermined.
        r.m_eRhythm = ERhythm::kAtrialFlutter;
        r.m_statements.push_back(st::kPossibleFlutter2To1);
    } else if (flutterWaves && rate != kNoValue && rate > 0 &&
               in.m_nAtrialRate >= kFlutterMinConduction * rate) {
        NameFlutter(in, rate, &r);
    } else if (in.m_bAtrialOrganised && in.m_nAtrialRate >= kFlutterRateLow &&
               in.m_nAtrialRate <= kFlutterRateHigh && rate != kNoValue && rate > 0 &&
               in.m_nAtrialRate >= kFlutterMinConduction * rate &&
               VariableConduction(rrAll, in.m_nAtrialRate)) {
        // Flutter waves not locked to the beats, and intervals at two or more multiples of
        // their cycle: flutter with variable conduction, whatever the P wave search found (the
        // flutter wave before each beat stands at a nearly constant FR interval and passes
        // for a sinus P wave with a constant PR; the longer cycles make a sinus arrhythmia or
        // premature beats of it).
        r.m_eRhythm = ERhythm::kAtrialFlutter;
        r.m_statements.push_back(st::kFlutterVariable);
    } else if ((f.m_dPFraction >= kSinusPFraction &&
                (f.m_nPRSpread == kNoValue || f.m_nPRSpread <= kMaxPRSpread)) ||
               (f.m_dPFraction >= kNoPFraction && !f.m_bIrregular && f.m_nPRSpread != kNoValue &&
                f.m_nPRSpread <= kConsistentPRSpread)) {
        // (The second form: P waves found before half of the beats or more, all at one PR, in
        // a rhythm that is not irregular. The beats without a found P wave are those where noise
        // or the previous T wave spoilt the match; fibrillation or flutter waves do not stand
        // at one PR before half of the beats.)
        // An atrial rhythm conducted with a constant PR. Its origin: sinus when the P wave is
        // upright in lead II or the P axis lies between 0 and +90 degrees; low atrial or
        // junctional only when both say otherwise (P negative in II and the axis abnormal or
        // not known). Either measurement alone can be spoilt by a preceding T wave.
        r.m_nPR = Median(prs);
        if (r.m_nPR == kNoValue) {
            r.m_nPR = in.m_nPR;
        }
        const CInterpLead& ii = in.m_leads[kIpII];
        const bool iiP = ii.m_bMeasured && (ii.m_nPPlus != 0 || ii.m_nPMinus != 0);
        const bool axisKnown = in.m_nPAxis != kNoValue;
        const bool axisNormal = axisKnown && in.m_nPAxis >= 0 && in.m_nPAxis <= 90;
        const bool upright =
            (iiP && ii.m_nPPlus > -ii.m_nPMinus) || axisNormal || (!iiP && !axisKnown);
        const bool inverted =
            !upright && ((iiP && -ii.m_nPMinus > ii.m_nPPlus) || (axisKnown && in.m_nPAxis < 0));
        if (upright) {
            r.m_eRhythm = ERhythm::kSinus;
            if (rate != kNoValue && rate < bradyLimit) {
                r.m_statements.push_back(st::kSinusBradycardia);
            } else if (rate != kNoValue && rate > tachyLimit) {
                r.m_statements.push_back(st::kSinusTachycardia);
            } else {
                r.m_statements.push_back(st::kSinusRhythm);
            }
            const std::vector<double>& rr = rrBase.size() >= 2 ? rrBase : rrAll;
            if (rr.size() >= 2) {
                const auto [lo, hi] = std::minmax_element(rr.begin(), rr.end());
                double mean = 0;
                for (double v : rr) {
                    mean += v;
                }
                mean /= static_cast<double>(rr.size());
                if (*hi - *lo > kSinusArrhythmiaMs && *hi - *lo > kSinusArrhythmiaShare * mean) {
                    r.m_statements.push_back(st::kSinusArrhythmia);
                }
            }
        } else if (inverted && r.m_nPR != kNoValue && r.m_nPR < kJunctionalMaxPR) {
            r.m_eRhythm = ERhythm::kJunctional;
            r.m_statements.push_back(st::kJunctionalRhythm);
        } else {
            r.m_eRhythm = ERhythm::kEctopicAtrial;
            r.m_statements.push_back(st::kEctopicAtrialRhythm);
        }
    } else if (f.m_dPFraction < kNoPFraction) {
        if (flutterWaves) {
            NameFlutter(in, rate, &r);
        } else if ((f.m_bIrregular || clearlyIrregular) && fibrillation) {
            NameFibrillation(&r);
        } else if (narrow && f.m_dNormRmssd <= kRegularNormRmssd && rate != kNoValue &&
                   rate < escapeLimit) {
            // A regular narrow rhythm without P waves below the escape limit: junctional
            // escape rhythm. Faster, a P wave that was missed is likelier than an accelerated
            // junctional rhythm: undetermined.
            r.m_eRhythm = ERhythm::kJunctional;
            r.m_statements.push_back(st::kJunctionalRhythm);
        } else {
            r.m_statements.push_back(st::kRhythmUndetermined);
        }
    } else {
        // P waves before half of the beats or more, but at a PR that varies or in an irregular
        // rhythm: atrial ectopy, a wandering or multifocal atrial rhythm, or a sinus rhythm
        // whose P waves were partly missed; never fibrillation, whatever the QRST-cancelled
        // residual holds (frequent atrial premature beats leave their own P waves in it).
        r.m_statements.push_back(st::kRhythmUndetermined);
    }

    const bool atrial = r.m_eRhythm == ERhythm::kSinus || r.m_eRhythm == ERhythm::kEctopicAtrial;
    if (f.m_nPaced > 0) {
        r.m_statements.push_back(st::kPacedBeats);
    } else if (!in.m_spikesMs.empty()) {
        r.m_statements.push_back(st::kPacemakerSpikes);
    }
    if (atrial && f.m_nPremature > 0) {
        r.m_statements.push_back(st::kPacs);
    }
    if (f.m_nVentricular > 0) {
        r.m_statements.push_back(st::kPvcs);
    }
    return r;
}

}  // namespace quorvi_analysis::interp
