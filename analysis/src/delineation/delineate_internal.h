// Shared by the delineation's units: the wave limits found on the representative beats.
#pragma once

#include <array>
#include <vector>

#include "quorvi_analysis/pipeline.h"

namespace quorvi_analysis::delineation {

// A lead takes part in a wave's global limits at this share of the wave's largest amplitude.
constexpr float kWaveShare = 0.2f;

// Each lead's own QRS onset (the global one where the lead gave none, or a later one).
using CLeadOnsets = std::array<int, kRepLeads>;

// Moving mean of `width` samples.
std::vector<float> Smooth(const std::vector<float>& x, int width);
// Area indicator of a wave's end: the k in [from, to] that maximises
// polarity * sum_{j=k-w+1..k} (s_j - s_k).
int TrailingAreaEnd(const std::vector<float>& s, int from, int to, int w, float polarity);
// The mirror image for a wave's start: polarity * sum_{j=k..k+w-1} (s_j - s_k).
int LeadingAreaStart(const std::vector<float>& s, int from, int to, int w, float polarity);
// The global combination of per-lead limits: among the leads whose onset is at most `agreement`
// before the leads' median onset (an earlier one is a single lead's stray), the earliest onset
// (rank 0) or the next ones (rank 1, 2, ...); the offsets likewise from the latest.
int EarliestAgreeing(const std::vector<int>& ons, float median, int agreement, int rank = 0);
int LatestAgreeing(const std::vector<int>& offs, float median, int agreement, int rank = 0);

// The stages, in the order they run. Each fills its limits in `p` (kNoPoint where none).
// QRS onset and offset; false when the complex cannot be delimited (nothing else is then found).
bool DelineateQrs(const CLeadSet& rep, CFiducials& p, CLeadOnsets& leadOn);
// T offset after the QRS complex; rr in samples.
void DelineateT(const CLeadSet& rep, int rr, CFiducials& p);
// P onset and offset between the previous T wave and the QRS complex.
void DelineateP(const CLeadSet& rep, int rr, const CLeadOnsets& leadOn, CFiducials& p);

}  // namespace quorvi_analysis::delineation
