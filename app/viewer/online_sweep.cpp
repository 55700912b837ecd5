/*
 * Turns slots of the round buffer into joined polylines, one list per row, without drawing
 * anything itself. Configure fixes the scales and each row's slot word and ends in Reset;
 * SetCanalPoints then gathers a minimum and maximum per pixel column and has CompleteColumn append
 * the points at the pen. The caller moves the pen afterwards, so a batch runs SetCanalPoints,
 * draw, AdvancePen. Limits, carry and last points outlive a batch, which lets a column or a line
 * cross into the next one.
 */
#include "viewer/online_sweep.h"

namespace {

// Slot words of the rows by channel count and group.
constexpr int kTwelve[12] = {0, 1, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7};
constexpr int kThree[4][3] = {{0, 1, 8}, {9, 10, 11}, {2, 3, 4}, {5, 6, 7}};
constexpr int kSix[2][6] = {{0, 1, 8, 9, 10, 11}, {2, 3, 4, 5, 6, 7}};

}  // namespace

void COnlineSweep::Configure(int channels, int group, int speed, int amplitude,
                             const int* baselines, int width, bool twoColumns) {
    m_nChannels = channels == 1 || channels == 3 || channels == 6 ? channels : 12;
    m_nSpeed = speed > 0 ? speed : 250;
    // Integer division: 10 gives 2, and an amplitude below 5 is held at 1 so the trace cannot go
    // flat.
    m_nAmplitudeFactor = amplitude / 5 > 0 ? amplitude / 5 : 1;
    m_nWidth = width;
    m_bTwoColumns = twoColumns && m_nChannels == 12;
    // Gives 5 samples per pixel at speed 250 and 2.5 at 500; the fraction is why a carry is kept.
    m_fSamplePerPixel = 1250.0 / m_nSpeed;
    for (int r = 0; r < kRows; ++r) {
        m_baselines[static_cast<std::size_t>(r)] = baselines[r];
    }
    for (int r = 0; r < m_nChannels; ++r) {
        int word = kTwelve[r];
        if (m_nChannels == 1) {
            word = kTwelve[group >= 0 && group < 12 ? group : 0];
        } else if (m_nChannels == 3) {
            word = kThree[group >= 0 && group < 4 ? group : 0][r];
        } else if (m_nChannels == 6) {
            word = kSix[group >= 0 && group < 2 ? group : 0][r];
        }
        m_rowWords[static_cast<std::size_t>(r)] = word;
    }
    Reset();
}

void COnlineSweep::Reset() {
    m_nPixelCount = 0;
    m_fPixelCountDiff = 0.0;
    m_xSignalPos = kPenStart;
    m_bHavePrev.fill(false);
}

void COnlineSweep::SetCanalMinMax(const int16_t* slot) {
    for (int r = 0; r < m_nChannels; ++r) {
        const auto i = static_cast<std::size_t>(r);
        // Screen y grows downwards, so the value is subtracted: baseline 200, factor 2 and value
        // 1000 give 200 - 20 = 180.
        const int y = m_baselines[i] - (m_nAmplitudeFactor * slot[m_rowWords[i]]) / 100;
        if (m_nPixelCount == 0) {
            m_nYCanalMin[i] = m_nYCanalMax[i] = y;
        } else {
            if (y < m_nYCanalMin[i]) {
                m_nYCanalMin[i] = y;
            }
            if (y > m_nYCanalMax[i]) {
                m_nYCanalMax[i] = y;
            }
        }
    }
}

void COnlineSweep::CompleteColumn(int column) {
    for (int r = 0; r < m_nChannels; ++r) {
        const auto i = static_cast<std::size_t>(r);
        auto& points = m_points[i];
        int& index = m_nIndex[i];
        // A column adds at most three points, so 147 is the last index that still has room (147 to
        // 149).
        if (index > kPoints - 3) {
            return;  // this row's list is full: the remaining rows get no point either
        }
        if (index == 1 && m_xSignalPos != kPenStart) {
            points[0] = points[kPoints - 1];  // the polyline continues the previous batch
        }
        const int x = m_xSignalPos + column + RowOffset(r);
        const int t = m_nYCanalMin[i];
        const int b = m_nYCanalMax[i];
        int& pt = m_nYPrevMin[i];
        int& pb = m_nYPrevMax[i];
        if (!m_bHavePrev[i] || m_nSpeed <= 50) {
            points[static_cast<std::size_t>(index++)] = {x, t};
            points[static_cast<std::size_t>(index++)] = {x, b};
            pt = t;
            pb = b;
            m_bHavePrev[i] = true;
            continue;
        }
        auto add = [&](int px, int py) { points[static_cast<std::size_t>(index++)] = {px, py}; };
        if (pb <= t) {
            // The previous span lies above the new one: 50 to 60, then 65 to 70, adds (x-1, 60),
            // (x, 65), (x, 70).
            add(x - 1, pb);
            add(x, t);
            add(x, b);
            pt = t;
            pb = b;
        } else if (pt >= b) {
            add(x - 1, pt);
            add(x, b);
            add(x, t);
            pt = t;
            pb = b;
        } else if (pb >= b && t <= pt && pt <= b) {
            // The spans overlap and the new one reaches higher: 60 to 70, then 55 to 65, adds
            // (x-1, 60), (x, 60), (x, 55).
            add(x - 1, pt);
            add(x, pt);
            add(x, t);
            pt = t;
            pb = t;
        } else if (pt <= t && t <= pb && pb <= b) {
            add(x - 1, pb);
            add(x, pb);
            add(x, b);
            pt = pb;
            pb = b;
        } else {
            // One span lies strictly inside the other, so no joining point at x - 1 is added.
            add(x, b);
            add(x, t);
            pt = t;
            pb = b;
        }
    }
}

int COnlineSweep::SetCanalPoints(const int16_t* buffer, int32_t bufferWords, int32_t first,
                                 int frames, int* spikeColumn) {
    // Away from the pen's start, index 0 is kept free for the last point of the previous batch.
    const int startIndex = m_xSignalPos == kPenStart ? 0 : 1;
    m_nIndex.fill(startIndex);
    *spikeColumn = 0;
    bool missing = false;
    int column = 0;
    for (int f = 0; f < frames; ++f) {
        // A slot is read as 13 words in one piece, so first and bufferWords must be multiples of
        // 13.
        const int32_t position = (first + 13 * f) % bufferWords;
        const int16_t* slot = buffer + position;
        const auto status = static_cast<uint16_t>(slot[12]);
        if ((status & 0x80) != 0) {
            SetCanalMinMax(slot);
        } else {
            missing = true;
        }
        if ((status & 0x20) != 0) {
            *spikeColumn = column + 1;
        }
        ++m_nPixelCount;
        // At speed 1000 a pixel takes 1.25 samples: the carry makes the columns 2, 1, 1 and 1
        // samples wide, five samples for four pixels.
        if (m_nPixelCount >= m_fSamplePerPixel + m_fPixelCountDiff) {
            m_fPixelCountDiff = m_fSamplePerPixel + m_fPixelCountDiff - m_nPixelCount;
            CompleteColumn(column);
            m_nPixelCount = 0;
            ++column;
        }
    }
    // Each list repeats its last point up to the end, so all 150 points can be drawn.
    for (int r = 0; r < m_nChannels; ++r) {
        auto& points = m_points[static_cast<std::size_t>(r)];
        const int index = m_nIndex[static_cast<std::size_t>(r)];
        // With no new column the list is left whole, so its last point can still be joined by a
        // later batch.
        if (index > startIndex) {
            for (int k = index; k < kPoints; ++k) {
                points[static_cast<std::size_t>(k)] = points[static_cast<std::size_t>(index - 1)];
            }
        }
    }
    return missing ? -column : column;
}
