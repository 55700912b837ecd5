/*
 * Computes the numbers behind the review screen and draws nothing: scales, label rows, calibration
 * pulse, renderer parameters, paging and the measuring arrow. The formulas share a scale of 4
 * pixels per millimetre, with speed in tenths of mm/s and amplitude in mm/mV, so a change of scale
 * has to reach each of them. No state is kept; the paging functions return the new position, and
 * the forward steps return the old one when there is no room.
 */
#include "render/screen_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const int kTimeScaleValues[6] = {25, 50, 100, 250, 500, 1000};
const char* const kTimeScaleTexts[6] = {"2,5 mm/s", "5 mm/s",  "10 mm/s",
                                        "25 mm/s",  "50 mm/s", "100 mm/s"};
const int kAmplitudeValues[5] = {5, 10, 20, 40, 50};
const char* const kAmplitudeTexts[5] = {"5 mm/mV", "10 mm/mV", "20 mm/mV", "40 mm/mV", "50 mm/mV"};
const int kCanalNumberValues[4] = {1, 3, 6, 12};

// Must equal the number of texts CanalGroupTexts returns for the same channel count: 12, 4, 2 and
// 2 for 1, 3, 6 and 12 channels.
int CanalGroupSize(int channelCount) {
    switch (channelCount) {
        case 1:
            return 12;
        case 3:
            return 4;
        default:
            return 2;
    }
}

std::vector<std::string> CanalGroupTexts(int channelCount) {
    switch (channelCount) {
        case 1:
            return {"I", "II", "III", "avR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
        case 3:
            return {"I-II-III", "aVR-aVL-aVF", "V1-V2-V3", "V4-V5-V6"};
        case 6:
            return {"I-II-III-aVR-aVL-aVF", "V1-V2-V3-V4-V5-V6"};
        default:
            return {"2 columns: I-II-III-aVR-aVL-aVF / V1-V2-V3-V4-V5-V6",
                    "1 column: I-II-III-aVR-aVL-aVF-V1-V2-V3-V4-V5-V6"};
    }
}

// At width 960 and speed 250, 940 / 4 = 235 mm give 9400 ms; two columns leave 117 mm, the half
// millimetre being dropped, and 4680 ms.
int32_t ScreenSpanMs(int width, int speed, bool bTwoColumns) {
    int millimetres = (width - 20) / 4;
    if (bTwoColumns) {
        millimetres /= 2;
    }
    return speed > 0 ? (millimetres * 10 * 1000) / speed : 0;
}

LabelRows LabelRowLayout(int channelCount, bool bTwoColumns, int height) {
    LabelRows rows;
    if (channelCount <= 0) {
        rows.spacing = 100;
        rows.firstBaseline = 100;
    } else {
        // Height 600 with 12 channels in one column gives a spacing of 510 / 12 = 42 and a first
        // baseline at 91; two columns share six rows with a spacing of 85.
        rows.spacing = (height - 85 - 5) / (bTwoColumns ? 6 : channelCount);
        rows.firstBaseline = 70 + rows.spacing / 2;
    }
    for (int i = 0; i < 24; ++i) {
        const int k = bTwoColumns && i >= 6 && i < 12 ? i - 6 : i;
        rows.baselines[i] = rows.firstBaseline + k * rows.spacing;
    }
    return rows;
}

std::vector<PulsePoint> CalibrationPulse(int amplitude, int channelCount, int height) {
    // At 10 mm/mV the pulse is 40 pixels high; with height 600 and 12 channels it stands between y
    // = 348 and y = 308.
    const int h = amplitude * 40 / 10;
    int y0 = height / 2 + h / 2 + 40;
    y0 -= channelCount == 1 || channelCount == 3 ? 100 : 12;
    return {{0, y0}, {4, y0}, {4, y0 - h}, {16, y0 - h}, {16, y0}, {22, y0}};
}

DrawSignalParams ScreenDrawParams(int width, int height, int speed, int amplitude, int channelCount,
                                  bool bTwoColumns, bool bComparison) {
    DrawSignalParams p;
    p.widthCm = width / 40.0;
    p.pageLeft = 0;
    p.gridTop = 35;
    p.gridBottom = height - 20;
    p.speed = speed;
    p.amplitude = amplitude;
    p.rowCount = channelCount;
    p.bTwoColumns = bTwoColumns;
    p.bComparison = bComparison;
    return p;
}

namespace review_paging {

int32_t Prev(int32_t P) {
    return std::max(P - 1000, 0);
}

int32_t Next(int32_t P, int32_t L, int32_t S) {
    // The last position allowed is L - S / 2: with L = 20000 and S = 9400 that is 15300, so 14300
    // still moves on and 14301 stays.
    if (L > S && P + 1000 <= L - S / 2) {
        return P + 1000;
    }
    return P;
}

int32_t NextPage(int32_t P, int32_t L, int32_t S) {
    if (L <= S) {
        return P;
    }
    // Tries a whole S, then half of it: with L = 20000 and S = 9400 the positions run 0, 9400,
    // 14100 and stay there, while End goes to 15300.
    if (P + S <= L - S / 2) {
        return P + S;
    }
    if (P + S / 2 <= L - S / 2) {
        return P + S / 2;
    }
    return P;
}

int32_t PrevPage(int32_t P, int32_t S) {
    return std::max(P - S, 0);
}

int32_t Begin() {
    return 0;
}

int32_t End(int32_t P, int32_t L, int32_t S) {
    return L > S ? L - S / 2 : P;
}

int32_t Recentre(int32_t P, int32_t L, int width, int speed, bool bLong) {
    const int32_t span = speed > 0 ? (((width - 200) / 4) * 10 * 1000) / speed : 0;
    // Acts only when L is shorter than span: the result is then 0, or with bLong half a span
    // before P, but not below 0.
    if (L > 0 && L < span) {
        return bLong ? std::max(P - span / 2, 0) : 0;
    }
    return P;
}

}  // namespace review_paging

ArrowGeometry MeasuringArrow(int x1, int y1, int x2, int y2, int speed, int amplitude) {
    ArrowGeometry g;
    constexpr float kPi = 3.14159265f;
    // atan covers only -90 to 90 degrees, so an arrow pointing left gets the angle of the opposite
    // one, and d = -1 turns its heads round. Equal x values are handled apart to avoid dividing by
    // zero.
    const float a = x2 != x1 ? std::atan(static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1))
                             : (y2 >= y1 ? kPi / 2 : -kPi / 2);
    const int d = x1 > x2 ? -1 : 1;
    const int h1x = static_cast<int>(12 * std::cos(a + kPi / 9)) * d;
    const int h1y = static_cast<int>(12 * std::sin(a + kPi / 9)) * d;
    const int h2x = static_cast<int>(12 * std::cos(a - kPi / 9)) * d;
    const int h2y = static_cast<int>(12 * std::sin(a - kPi / 9)) * d;
    g.lines.push_back({double(x1), double(y1), double(x2), double(y2)});
    // Steeper than 45 degrees measures voltage, otherwise time: 80 pixels at 10 mm/mV give 80 / 40
    // = 2.00 mV, and 100 pixels at speed 250 give 1000.0 ms.
    g.bAmplitude = std::fabs(a) > kPi / 4;
    char text[64];
    if (g.bAmplitude) {
        g.bShort = std::abs(y2 - y1) < 20;
        for (const int y : {y1, y2}) {
            const int x = y == y1 ? x1 : x2;
            g.lines.push_back({double(x - 10), double(y), double(x + 10), double(y)});
        }
        std::snprintf(text, sizeof text, "%.2f mV",
                      std::abs(y2 - y1) / static_cast<double>(amplitude * 4));
        g.textX = (x1 + x2) / 2.0 + 12;
        g.textY = (y1 + y2) / 2.0;
    } else {
        g.bShort = std::abs(x2 - x1) < 20;
        g.lines.push_back({double(x1), double(y1 - 10), double(x1), double(y1 + 10)});
        g.lines.push_back({double(x2), double(y2 - 10), double(x2), double(y2 + 10)});
        std::snprintf(text, sizeof text, "%.1f ms",
                      std::abs(x2 - x1) * 2500.0 / static_cast<double>(speed));
        g.textX = (x1 + x2) / 2.0 + 20 * d;
        g.textY = (y1 + y2) / 2.0 + (y1 < y2 ? -20 : 20);
    }
    // Heads pointing at the ends; a short arrow has them reversed, outside the ticks.
    const int s = g.bShort ? -1 : 1;
    g.lines.push_back({double(x2), double(y2), double(x2 - s * h1x), double(y2 - s * h1y)});
    g.lines.push_back({double(x2), double(y2), double(x2 - s * h2x), double(y2 - s * h2y)});
    g.lines.push_back({double(x1), double(y1), double(x1 + s * h1x), double(y1 + s * h1y)});
    g.lines.push_back({double(x1), double(y1), double(x1 + s * h2x), double(y1 + s * h2y)});
    g.text = text;
    return g;
}
