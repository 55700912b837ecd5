// A second, plain rendering of the real-time QRS detector, written step by step from the
// detector's description (filters, peak picker, pre-blanking, learning, classification,
// search-back, background reset and the baseline-shift check) and kept apart from the library:
// the library's detections, delays and thresholds are compared with it sample by sample.
//
// The constants are fields so that a test can show that its input notices a change of each.
#pragma once

#include <array>
#include <cstdlib>

namespace quorvi_test {

struct QrsReferenceConstants {
    int highPassCentre = 15;   // the high-pass output takes L[n - 15]
    double fraction = 0.3125;  // threshold = noise + fraction x (QRS - noise)
    int shiftDistance = 38;    // max/min of the raw derivative this far apart: a shift
    int learntLimit = 413;     // search-back limit after learning or a reset
    int limitAddend = 20;      // search-back limit = RR + RR / 2 + this
    int peakAge = 24;          // a maximum older than this is reported
    int preBlanking = 49;      // countdown of the held peak
};

// Counts of what the reference did, so that a test can show its input reaches every path.
struct QrsReferenceEvents {
    int learnt = 0;       // learning completed
    int detections = 0;   // normal detections
    int noisePeaks = 0;   // peaks classified as noise
    int shifts = 0;       // peaks rejected as a baseline shift
    int searchBacks = 0;  // beats found by search-back
    int resets = 0;       // eight silent seconds
};

class QrsReference {
  public:
    explicit QrsReference(QrsReferenceConstants k = {}) : m_k(k) {}

    int Threshold() const { return m_threshold; }
    const QrsReferenceEvents& Events() const { return m_events; }

    int Feed(int x) {
        // 1. Low-pass: y0 = 2 y1 - y2 + x - 2 x[n-6] + x[n-12].
        const int xn12 = m_lp[m_lpAt];
        const int xn6 = m_lp[(m_lpAt + 6) % 12];
        const int y0 = 2 * m_y1 - m_y2 + x - 2 * xn6 + xn12;
        m_y2 = m_y1;
        m_y1 = y0;
        const int low = y0 / 36;
        m_lp[m_lpAt] = x;
        m_lpAt = (m_lpAt + 1) % 12;

        // 2. High-pass: sum += L - L[n-31]; H = L[n-15] - sum / 31.
        m_hpSum += low - m_hp[m_hpAt];
        const int centre = m_hp[(m_hpAt + 31 - m_k.highPassCentre) % 31];
        const int high = centre - m_hpSum / 31;
        m_hp[m_hpAt] = low;
        m_hpAt = (m_hpAt + 1) % 31;

        // 3. Derivative and rectification: D = |H - H[n-3]|.
        const int d = std::abs(high - m_dv[m_dvAt]);
        m_dv[m_dvAt] = high;
        m_dvAt = (m_dvAt + 1) % 3;

        // 4. Moving-window integration over 20 samples, capped at 32000.
        m_mwSum += d - m_mw[m_mwAt];
        m_mw[m_mwAt] = d;
        m_mwAt = (m_mwAt + 1) % 20;
        int f = m_mwSum / 20;
        if (f > 32000) {
            f = 32000;
        }

        // 5. Peak picker.
        int peak = 0;
        if (m_timer > 0) {
            ++m_timer;
        }
        if (f > m_previousF && f > m_maximum) {
            m_maximum = f;
            if (m_maximum > 2) {
                m_timer = 1;
            }
        } else if (f < (m_maximum >> 1) || m_timer > m_k.peakAge) {
            peak = m_maximum;
            m_maximum = 0;
            m_timer = 0;
        }
        m_previousF = f;
        if (peak < 7) {
            peak = 0;
        }

        // 6. Pre-blanking.
        int n = 0;
        if (peak > 0) {
            if (m_held == 0 || peak > m_held) {
                m_held = peak;
                m_countdown = m_k.preBlanking;
            } else if (--m_countdown == 0) {
                n = m_held;
                m_held = 0;
            }
        } else if (m_countdown > 0 && --m_countdown == 0) {
            n = m_held;
            m_held = 0;
        }

        // 7. Raw derivative x - x[n-3] into the 115-sample ring.
        m_rawDerivative[m_rdAt] = x - m_raw[m_rawAt];
        m_rdAt = (m_rdAt + 1) % 115;
        m_raw[m_rawAt] = x;
        m_rawAt = (m_rawAt + 1) % 3;

        // 8.
        ++m_count;

        // 9. Learning.
        if (m_learnt < 8) {
            if (n > 0) {
                m_count = 20;
            }
            if (++m_second == 250) {
                m_qrs[static_cast<std::size_t>(m_learnt++)] = m_secondMax;
                m_second = 0;
                m_secondMax = 0;
                if (m_learnt == 8) {
                    m_qrsMean = Mean(m_qrs);
                    m_noiseMean = 0;
                    m_rrMean = 250;
                    m_limit = m_k.learntLimit;
                    m_threshold = static_cast<int>(m_qrsMean * m_k.fraction);
                    ++m_events.learnt;
                }
            }
            if (n > m_secondMax) {
                m_secondMax = n;
            }
            return 0;
        }

        int result = 0;
        // 10. Classification.
        if (n > 0) {
            if (BaselineShift()) {
                ++m_events.shifts;
            } else if (n > m_threshold) {
                Shift(m_qrs, n);
                m_qrsMean = Mean(m_qrs);
                UpdateThreshold();
                Shift(m_rr, m_count - 20);
                UpdateRr();
                m_count = 20;
                m_sbPeak = 0;
                m_sbPosition = 0;
                ClearSeconds();
                result = 90;
                ++m_events.detections;
            } else {
                Shift(m_noise, n);
                m_noiseMean = Mean(m_noise);
                UpdateThreshold();
                if (n > m_sbPeak && m_count - 20 >= 90) {
                    m_sbPeak = n;
                    m_sbPosition = m_count - 20;
                }
                ++m_events.noisePeaks;
            }
        }

        // 11. Search-back.
        if (m_count > m_limit && m_sbPeak > m_threshold / 2) {
            Shift(m_qrs, m_sbPeak);
            m_qrsMean = Mean(m_qrs);
            UpdateThreshold();
            Shift(m_rr, m_sbPosition);
            UpdateRr();
            m_count -= m_sbPosition;
            m_sbPeak = 0;
            m_sbPosition = 0;
            ClearSeconds();
            result = m_count + 70;
            ++m_events.searchBacks;
        }

        // 12. Background reset.
        if (++m_second == 250) {
            m_reset[static_cast<std::size_t>(m_resetCount++)] = m_secondMax;
            m_second = 0;
            m_secondMax = 0;
            if (m_resetCount == 8) {
                m_qrs = m_reset;
                m_noise = {};
                m_qrsMean = Mean(m_reset);
                m_noiseMean = 0;
                m_rrMean = 250;
                m_limit = m_k.learntLimit;
                m_threshold = static_cast<int>(m_qrsMean * m_k.fraction);
                m_resetCount = 0;
                ++m_events.resets;
            }
        }
        if (n > m_secondMax) {
            m_secondMax = n;
        }
        return result;
    }

  private:
    using Buffer = std::array<int, 8>;

    static int Mean(const Buffer& b) {
        int sum = 0;
        for (const int v : b) {
            sum += v;
        }
        return sum / 8;
    }
    // Newest first, the oldest dropped.
    static void Shift(Buffer& b, int value) {
        for (std::size_t i = 7; i > 0; --i) {
            b[i] = b[i - 1];
        }
        b[0] = value;
    }
    void UpdateThreshold() {
        m_threshold = m_noiseMean + static_cast<int>(m_k.fraction * (m_qrsMean - m_noiseMean));
    }
    void UpdateRr() {
        m_rrMean = Mean(m_rr);
        m_limit = m_rrMean + m_rrMean / 2 + m_k.limitAddend;
    }
    void ClearSeconds() {
        m_second = 0;
        m_secondMax = 0;
        m_resetCount = 0;
    }
    // The 55 oldest raw derivatives: a peak whose derivative is mostly one-signed, or whose
    // steepest rise and fall lie far apart, is a step of the baseline.
    bool BaselineShift() const {
        int maximum = 0, maxIndex = 0, minimum = 0, minIndex = 0;
        for (int j = 0; j < 55; ++j) {
            const int v = m_rawDerivative[static_cast<std::size_t>((m_rdAt + j) % 115)];
            if (v > maximum) {
                maximum = v;
                maxIndex = j;
            } else if (v < minimum) {
                minimum = v;
                minIndex = j;
            }
        }
        const int m = -minimum;
        return maximum <= (m >> 3) || m <= (maximum >> 3) ||
               std::abs(maxIndex - minIndex) >= m_k.shiftDistance;
    }

    QrsReferenceConstants m_k;
    QrsReferenceEvents m_events;
    std::array<int, 12> m_lp{};
    int m_lpAt = 0, m_y1 = 0, m_y2 = 0;
    std::array<int, 31> m_hp{};
    int m_hpAt = 0, m_hpSum = 0;
    std::array<int, 3> m_dv{};
    int m_dvAt = 0;
    std::array<int, 20> m_mw{};
    int m_mwAt = 0, m_mwSum = 0;
    std::array<int, 3> m_raw{};
    int m_rawAt = 0;
    std::array<int, 115> m_rawDerivative{};
    int m_rdAt = 0;
    int m_maximum = 0, m_timer = 0, m_previousF = 0;
    int m_held = 0, m_countdown = 0;
    Buffer m_qrs{}, m_noise{}, m_rr{}, m_reset{};
    int m_qrsMean = 0, m_noiseMean = 0, m_rrMean = 0, m_threshold = 0;
    int m_count = 0, m_sbPeak = 0, m_sbPosition = 0, m_limit = 375;
    int m_learnt = 0, m_second = 0, m_secondMax = 0, m_resetCount = 0;
};

}  // namespace quorvi_test
