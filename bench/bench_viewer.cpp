// The viewer's drawing, measured.
//
// 1. Preparing one screen: the column reduction (DrawSignal into the screen's point buffers) of
//    12 rows of a 1,900-pixel window in one column, beside a plain minimum/maximum pass over the
//    same samples with the same column boundaries (no joining, no buffers). At 25 mm/s (5
//    samples per column) and at 2.5 mm/s (50 per column).
// 2. Repainting: 24 rows drawn as polylines (4,500 points each, or three per column of a
//    wider drawing: 5,643 for this window) with the trace pen onto a
//    1,900 x 1,000 image, beside copying a finished image of that size (what showing a screen
//    costs at the least).
// 3. Paging through a long HES record: "Next page" from start to end at 25 mm/s, and 100
//    random jumps (each a new 300-second window), each page the window load plus the reduction
//    of 12 rows; beside a plain pread of the same window bytes at the same offsets.
//
// Usage: bench_viewer [--hours H] (default 24). The record is written to a temporary folder and
// deleted at the end. Aims: the reduction within 3x the plain pass, a repaint under 8 ms, a
// page of a 24-hour file under 50 ms.
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "render/qt/review_screen.h"
#include "render/screen_layout.h"
#include "render/trace_renderer.h"
#include "services/signal/signal_view.h"
#include "vexacore/hes_file.h"
#include "vexacore/leads.h"
#include "vexacore/long_record.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The median of `runs` timings of f, in ms.
template <typename F>
double Median(int runs, F f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = Clock::now();
        f();
        t.push_back(Ms(a, Clock::now()));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

int16_t Ecg(int64_t i, int lead) {
    const double t = static_cast<double>(i) / 500.0;
    const double beat = std::fmod(t, 0.8);
    const double qrs = beat < 0.04 ? 2000 * std::sin(M_PI * beat / 0.04) : 0;
    return static_cast<int16_t>(qrs + 150 * std::sin(2 * M_PI * 1.25 * t) + lead * 3);
}

volatile int64_t g_nSink = 0;

// The plain pass: minimum and maximum per column of s samples, for `rows` leads.
void PlainMinMax(const CSignalView& view, int rows, double s, int64_t samplesPerRow) {
    int64_t sum = 0;
    for (int r = 0; r < rows; ++r) {
        const int16_t* x = view.ContiguousSamples(r, 0, samplesPerRow);
        double threshold = 0;
        int64_t i = 0;
        while (i < samplesPerRow) {
            int lo = INT_MAX;
            int hi = INT_MIN;
            threshold += s;
            int64_t end = static_cast<int64_t>(threshold);
            end += static_cast<double>(end) < threshold ? 1 : 0;
            end = std::min<int64_t>(samplesPerRow, end);
            for (; i < end; ++i) {
                lo = x[i] < lo ? x[i] : lo;
                hi = x[i] > hi ? x[i] : hi;
            }
            sum += hi - lo;
        }
    }
    g_nSink = g_nSink + sum;
}

void ScreenPreparation() {
    const int width = 1900 - 20;
    const int height = 1000;
    std::printf("1. preparing one screen: 12 rows, one column, %d px of drawing\n", width);
    for (const int speed : {250, 25}) {
        const DrawSignalParams p = ScreenDrawParams(width, height, speed, 10, 12, false, false);
        const double s = ((500 * 100.0) / 40) / speed;
        const auto need = static_cast<int32_t>((width - 24.1) * s + 3 * s + 8);
        vexacore::CLeadStorage leads(need);
        for (int ch = 0; ch < 12; ++ch) {
            for (int32_t i = 0; i < need; ++i) {
                leads.Group()->leads[ch]->samples[i] = Ecg(i, ch);
            }
        }
        CLeadGroupView view(leads.Group(), need, 500, 500);
        CScreenPointBuffers buffers;
        buffers.SetColumns(width);  // as the viewer sizes them
        DrawSignalLayout layout;
        const double reduce = Median(201, [&] { layout = DrawSignal(p, &view, nullptr, buffers); });
        const double plain = Median(
            201, [&] { PlainMinMax(view, 12, layout.samplesPerColumn, layout.samplesPerRow); });
        std::printf("  %5.1f mm/s (%4.0f samples/column, %6lld samples/row):\n", speed / 10.0, s,
                    static_cast<long long>(layout.samplesPerRow));
        std::printf("    DrawSignal to the point buffers   %8.3f ms\n", reduce);
        std::printf("    plain minimum/maximum pass        %8.3f ms   ratio %.2f (aim <= 3)\n",
                    plain, reduce / plain);
    }
}

void Repaint() {
    const int width = 1900;
    const int height = 1000;
    CScreenTraces traces;
    // 24 rows: a comparison of two 12-lead examinations at 25 mm/s.
    const int32_t n = 10000;
    vexacore::CLeadStorage a(n);
    vexacore::CLeadStorage b(n);
    for (int ch = 0; ch < 12; ++ch) {
        for (int32_t i = 0; i < n; ++i) {
            a.Group()->leads[ch]->samples[i] = Ecg(i, ch);
            b.Group()->leads[ch]->samples[i] = Ecg(i + 37, ch);
        }
    }
    CLeadGroupView va(a.Group(), n, 500, 500);
    CLeadGroupView vb(b.Group(), n, 500, 500);
    const DrawSignalParams p = ScreenDrawParams(width - 20, height, 250, 10, 12, false, true);
    traces.Prepare(p, &va, &vb);
    QImage image(width, height, QImage::Format_RGB32);
    const QPen first(QColor(0, 0, 0), 1.1);
    const QPen second(QColor(0, 0, 192), 1.1);
    const double stroked = Median(11, [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int r = 0; r < 24; ++r) {
            painter.setPen(r < 12 ? first : second);
            painter.drawPolyline(traces.Row(r));
        }
    });
    const double draw = Median(51, [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        PaintReviewTraces(painter, traces, 12, 24);
    });
    const double drawOnly = Median(51, [&] {
        QPainter painter(&image);
        PaintReviewTraces(painter, traces, 12, 24);
    });
    const double fillOnly = Median(51, [&] { image.fill(Qt::white); });
    QImage done = image.copy();
    const double blit = Median(51, [&] {
        QPainter painter(&image);
        painter.drawImage(0, 0, done);
    });
    std::printf("2. repainting 24 rows of %d points (%d x %d image)\n", traces.Buffers().Points(),
                width, height);
    std::printf("    24 polylines as the screen draws them %8.3f ms   (aim < 8 ms)\n", draw);
    std::printf("      of which the polylines alone       %8.3f ms (the image fill %.3f ms)\n",
                drawOnly, fillOnly);
    std::printf("    the same with stroked 1.1 px pens    %8.3f ms\n", stroked);
    std::printf("    copying a finished image            %8.3f ms   ratio %.1f\n", blit,
                draw / blit);
}

bool WriteRecord(const std::filesystem::path& path, int64_t samples) {
    uint8_t header[vexacore::kHesHeaderSize] = {};
    vexacore::ExamData exam;
    exam.nAmplitudeMultiplier = 500;
    vexacore::ecg_scp_data scp;
    vexacore::DateTimeParts today;
    today.year = 2026;
    today.month = 1;
    vexacore::BuildHesHeader(nullptr, header, 0, &exam, &scp, today, 0);
    vexacore::CHesFileWriter writer;
    if (writer.Create(path, header) != 1) {
        return false;
    }
    const int block = 32768;
    std::vector<int16_t> frames(static_cast<std::size_t>(block) * 8);
    for (int64_t start = 0; start < samples; start += block) {
        const int n = static_cast<int>(std::min<int64_t>(block, samples - start));
        for (int i = 0; i < n; ++i) {
            for (int lead = 0; lead < 8; ++lead) {
                frames[static_cast<std::size_t>(i) * 8 + lead] = Ecg(start + i, lead);
            }
        }
        if (writer.AppendFrames(frames.data(), n) != 1) {
            return false;
        }
    }
    return writer.Finish() == 1;
}

void Paging(double hours) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quorvi_bench_viewer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "ecgdata.hes";
    const auto samples = static_cast<int64_t>(hours * 3600 * 500);
    std::printf("3. paging through a %.1f-hour HES record (%lld samples, %.0f MB)\n", hours,
                static_cast<long long>(samples),
                static_cast<double>(samples) * vexacore::kHesFrameBytes / 1e6);
    if (!WriteRecord(file, samples)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return;
    }
    vexacore::CLongMData record;
    vexacore::ExamData exam;
    exam.nExamID = -1;
    vexacore::ecg_scp_data scp;
    if (record.OpenHesFile(file, &exam, &scp, nullptr, 0, nullptr) != 1) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return;
    }
    const int width = 1900 - 20;
    const int height = 1000;
    const int32_t L = record.TotalLength();
    const int32_t S = ScreenSpanMs(width, 250, false);
    const int32_t windowMs = ((width / 4) * 10000) / 250;
    CScreenPointBuffers buffers;
    CLongRecordView view(&record, &exam);
    view.Select(DisplaySelection(12, 1));
    const DrawSignalParams p = ScreenDrawParams(width, height, 250, 10, 12, false, false);
    auto page = [&](int32_t position) {
        record.SetScreenData(position, windowMs, &exam, nullptr);
        view.Refresh();
        DrawSignal(p, &view, nullptr, buffers);
    };
    // Next page from the start to the end.
    std::vector<double> times;
    int32_t P = 0;
    for (;;) {
        const auto a = Clock::now();
        page(P);
        times.push_back(Ms(a, Clock::now()));
        const int32_t next = review_paging::NextPage(P, L, S);
        if (next == P) {
            break;
        }
        P = next;
    }
    std::sort(times.begin(), times.end());
    double mean = 0;
    for (const double t : times) {
        mean += t;
    }
    mean /= static_cast<double>(times.size());
    std::printf("  \"Next page\" through the record: %zu pages of %d ms\n", times.size(), S);
    std::printf("    per page: mean %.3f ms, median %.3f ms, max %.3f ms   (aim < 50 ms)\n", mean,
                times[times.size() / 2], times.back());

    // Random jumps, each a new window, beside a plain pread of the same bytes.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> where(
        0, std::max(L - 2 * vexacore::CLongMData::kWindowLength, 1));
    std::vector<int32_t> positions(100);
    for (int32_t& q : positions) {
        q = where(rng) / 2 * 2;
    }
    const auto a = Clock::now();
    for (const int32_t q : positions) {
        page(q);
    }
    const double jump = Ms(a, Clock::now()) / 100;
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::vector<uint8_t> bytes(vexacore::CLongMData::kWindowReadBytes);
    const auto b = Clock::now();
    for (const int32_t q : positions) {
        const off_t at =
            vexacore::kHesHeaderSize + static_cast<off_t>(q / 2) * vexacore::kHesFrameBytes;
        g_nSink = g_nSink + ::pread(fd, bytes.data(), bytes.size(), at);
    }
    const double plain = Ms(b, Clock::now()) / 100;
    ::close(fd);
    std::printf("  100 random jumps, each a new 300-second window:\n");
    std::printf("    window load + reduction of 12 rows  %8.3f ms per page   (aim < 50 ms)\n",
                jump);
    std::printf("    plain pread of the same %.1f MB      %8.3f ms   ratio %.2f\n",
                bytes.size() / 1e6, plain, jump / plain);
    record.CloseHesFile();
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    double hours = 24;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--hours") == 0) {
            hours = std::atof(argv[i + 1]);
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    ScreenPreparation();
    Repaint();
    Paging(hours > 0 ? hours : 24);
    return 0;
}
