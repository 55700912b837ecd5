// The live view's sweep without a window: which slot words the rows take, the minimum and
// maximum of each pixel column, and the joined 150-point list each row draws per tick. The
// online view feeds it the new slots of the round buffer on every tick and draws the lists.
#pragma once

#include <array>
#include <cstdint>

class COnlineSweep {
  public:
    static constexpr int kRows = 12;
    static constexpr int kPoints = 150;
    static constexpr int kPenStart = 30;

    struct Point {
        int x = 0;
        int y = 0;
    };

    // Channel count (1, 3, 6, 12), group index, speed (tenths of mm/s), amplitude (mm/mV), row
    // baselines, drawing width, two columns (rows 7 to 12 in the right half).
    void Configure(int channels, int group, int speed, int amplitude, const int* baselines,
                   int width, bool twoColumns);
    // ResetDrawValues: pixel count and carry 0, the previous values forgotten, pen at column 30.
    void Reset();

    // SetCanalPoints: builds the rows' points from `frames` slots of the buffer starting at word
    // position `first` (wrapping at bufferWords). Returns the columns built, negated when a slot
    // was not a received sample; *spikeColumn the column of a pacemaker spike (0: none).
    int SetCanalPoints(const int16_t* buffer, int32_t bufferWords, int32_t first, int frames,
                       int* spikeColumn);

    int Rows() const { return m_nChannels; }
    const Point* RowPoints(int row) const { return m_points[static_cast<std::size_t>(row)].data(); }
    // The word of the slot a row takes.
    int RowWord(int row) const { return m_rowWords[static_cast<std::size_t>(row)]; }
    int Pen() const { return m_xSignalPos; }
    void AdvancePen(int columns) { m_xSignalPos += columns; }
    void SetPen(int x) { m_xSignalPos = x; }
    int RowWidth() const { return m_bTwoColumns ? m_nWidth / 2 : m_nWidth; }
    int Width() const { return m_nWidth; }
    bool TwoColumns() const { return m_bTwoColumns; }
    int Speed() const { return m_nSpeed; }
    int Baseline(int row) const { return m_baselines[static_cast<std::size_t>(row)]; }
    // The right-half offset of a row in two-column mode.
    int RowOffset(int row) const { return m_bTwoColumns && row >= 6 ? m_nWidth / 2 : 0; }

  private:
    void SetCanalMinMax(const int16_t* slot);
    void CompleteColumn(int column);

    int m_nChannels = 12;
    int m_nSpeed = 250;
    int m_nAmplitudeFactor = 2;
    int m_nWidth = 960;
    bool m_bTwoColumns = true;
    double m_fSamplePerPixel = 5.0;
    double m_fPixelCountDiff = 0.0;
    int m_nPixelCount = 0;
    int m_xSignalPos = kPenStart;
    std::array<int, kRows> m_rowWords{};
    std::array<int, kRows> m_baselines{};
    std::array<int, kRows> m_nYCanalMin{};
    std::array<int, kRows> m_nYCanalMax{};
    std::array<int, kRows> m_nYPrevMin{};
    std::array<int, kRows> m_nYPrevMax{};
    std::array<bool, kRows> m_bHavePrev{};
    std::array<int, kRows> m_nIndex{};
    std::array<std::array<Point, kPoints>, kRows> m_points{};
};
