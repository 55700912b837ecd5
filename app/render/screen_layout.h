// The review screen's geometry without Qt: the span of one screen, the label rows, the
// calibration pulse, paging, the measuring arrow and the screen's trace parameters. The viewer
// window and `quorvi-cli render` both lay out their screen through these.
//
// The screen is drawn at 4 pixels per millimetre on both axes; the monitor is not measured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/trace_renderer.h"

// Paper speeds (tenths of mm/s), gains (mm/mV) and channel counts of the selectors, by index.
extern const int kTimeScaleValues[6];  // 25 50 100 250 500 1000
extern const char* const kTimeScaleTexts[6];
extern const int kAmplitudeValues[5];  // 5 10 20 40 50
extern const char* const kAmplitudeTexts[5];
extern const int kCanalNumberValues[4];  // 1 3 6 12
// Entries of the group selector for a channel count: 12, 4, 2, 2.
int CanalGroupSize(int channelCount);
// The group selector's texts for a channel count (12 channels: the two layouts).
std::vector<std::string> CanalGroupTexts(int channelCount);

// m_nScreenLenMS: (((width - 20) div 4) x 10 x 1000) div speed, the millimetres halved in
// two-column mode. Integer arithmetic throughout.
int32_t ScreenSpanMs(int width, int speed, bool bTwoColumns);

// SetDrawSigValues: the label (and online) row baselines for n channels and drawing height h.
struct LabelRows {
    int spacing = 100;        // m_nYDiff
    int firstBaseline = 100;  // m_nYStartPos
    int baselines[24] = {};   // m_pYSigBase
};
LabelRows LabelRowLayout(int channelCount, bool bTwoColumns, int height);

// The 1 mV calibration pulse: six points.
struct PulsePoint {
    int x, y;
};
std::vector<PulsePoint> CalibrationPulse(int amplitude, int channelCount, int height);

// The screen's trace parameters (OnPaintr): width in centimetres = width / 40, page left 0, grid
// top 35, grid bottom height - 20.
DrawSignalParams ScreenDrawParams(int width, int height, int speed, int amplitude, int channelCount,
                                  bool bTwoColumns, bool bComparison);

// Paging in review. L examination length, P position, S screen span (all ms). Each returns the
// new position.
namespace review_paging {
int32_t Prev(int32_t P);
int32_t Next(int32_t P, int32_t L, int32_t S);
int32_t NextPage(int32_t P, int32_t L, int32_t S);
int32_t PrevPage(int32_t P, int32_t S);
int32_t Begin();
int32_t End(int32_t P, int32_t L, int32_t S);
// SetViewSpeedAmplitude's re-centring: when L > 0 and shorter than the span of (width - 200)
// div 4 millimetres, a long examination moves back half a span (not below 0), a short one to 0.
int32_t Recentre(int32_t P, int32_t L, int width, int speed, bool bLong);
}  // namespace review_paging

// DrawArrow's geometry: the line, its ticks, four heads and the text.
struct ArrowLine {
    double x1, y1, x2, y2;
};
struct ArrowGeometry {
    bool bAmplitude = false;       // steeper than 45 degrees
    bool bShort = false;           // shorter than 20 pixels in its measuring direction
    std::vector<ArrowLine> lines;  // the arrow, its ticks and heads
    std::string text;              // "1.25 mV" or "400.0 ms"
    double textX = 0;
    double textY = 0;
};
ArrowGeometry MeasuringArrow(int x1, int y1, int x2, int y2, int speed, int amplitude);
