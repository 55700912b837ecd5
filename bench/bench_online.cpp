// The live view's cost. (1) One tick: SetCanalPoints over the 24 slots that arrive in 48 ms and
// the drawing of the twelve 150-point rows into the trace layer, beside the tick's period of
// 48 ms. (2) The CPU time of the process while the online view shows a live ECG from the demo's
// simulated unit on a pseudo-terminal for QUORVI_BENCH_SECONDS (60 by default), as a share of
// one core, beside the same link and unit running without the view (the baseline) in the same
// run; their difference is what showing the ECG costs. Runs offscreen.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "link/acquisition_core.h"
#include "link/demo_unit.h"
#include "link/termios_stream.h"
#include "platform/app_paths.h"
#include "services/acquisition_service.h"
#include "viewer/online_sweep.h"
#include "viewer/online_view.h"

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Microseconds per tick (median of many ticks) of the sweep and the drawing of 12 rows.
double TickMicroseconds() {
    std::vector<int16_t> buffer(COnlineCom::kRoundBufferWords);
    for (int s = 0; s < 65000; ++s) {
        for (int w = 0; w < 12; ++w) {
            buffer[static_cast<std::size_t>(s * 13 + w)] =
                static_cast<int16_t>(((s * (w + 3)) % 400) * 5 - 1000);
        }
        buffer[static_cast<std::size_t>(s * 13 + 12)] = 0x80;
    }
    int baselines[12];
    for (int r = 0; r < 12; ++r) {
        baselines[r] = 130 + 90 * (r % 6);
    }
    COnlineSweep sweep;
    sweep.Configure(12, 0, 250, 10, baselines, 980, true);
    QImage layer(1000, 640, QImage::Format_RGB32);
    layer.fill(QColor(255, 250, 225));
    std::vector<double> times;
    int32_t position = 0;
    for (int tick = 0; tick < 3000; ++tick) {
        QElapsedTimer timer;
        timer.start();
        int spike = 0;
        const int columns = sweep.SetCanalPoints(buffer.data(), COnlineCom::kRoundBufferWords,
                                                 position, 24, &spike);
        {
            QPainter painter(&layer);
            painter.fillRect(sweep.Pen() + 13, 55, 46, 585, QColor(255, 250, 225));
            painter.fillRect(sweep.Pen() + 13 + 490, 55, 46, 585, QColor(255, 250, 225));
            painter.setPen(QPen(Qt::black, 1));
            for (int r = 0; r < 12; ++r) {
                const COnlineSweep::Point* p = sweep.RowPoints(r);
                QPoint line[COnlineSweep::kPoints];
                for (int i = 0; i < COnlineSweep::kPoints; ++i) {
                    line[i] = QPoint(p[i].x, p[i].y);
                }
                painter.drawPolyline(line, COnlineSweep::kPoints);
            }
        }
        sweep.AdvancePen(columns);
        if (sweep.Pen() > sweep.RowWidth()) {
            sweep.SetPen(COnlineSweep::kPenStart);
        }
        position = (position + 24 * 13) % COnlineCom::kRoundBufferWords;
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// CPU share of one core over `seconds` with the link streaming from the demo unit, with or
// without the online view showing it.
double CpuShare(bool withView, int seconds) {
    CDemoUnit unit;
    if (unit.Start() != 1) {
        return -1;
    }
    CAcquisitionService core([&]() -> std::unique_ptr<CByteStream> {
        auto port = std::make_unique<CTermiosStream>();
        return port->Open(unit.PortPath()) == 1 ? std::move(port) : nullptr;
    });
    vexacore::PatientData patient;
    patient.nPatientID = 1;
    COnlineView view(core);
    view.resize(1000, 640);
    core.Start();
    if (withView) {
        view.show();
        view.StartCommunication(patient, nullptr, 1);
    } else {
        core.RequestConnection();
    }
    QElapsedTimer connecting;
    connecting.start();
    while (core.ConnectionState() != 10 && connecting.elapsed() < 10000) {
        QTest::qWait(20);
    }
    QTest::qWait(1000);
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double share = (CpuSeconds() - cpu0) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
    view.CloseOnlineView();
    core.Stop();
    return share;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir profile;
    InitAppPaths(profile.filePath(QStringLiteral("profile")), false);
    const int seconds = qEnvironmentVariableIsSet("QUORVI_BENCH_SECONDS")
                            ? std::max(5, qEnvironmentVariableIntValue("QUORVI_BENCH_SECONDS"))
                            : 60;

    const double tick = TickMicroseconds();
    std::printf(
        "online tick (SetCanalPoints of 24 slots + 12 rows drawn): %.1f us, %.3f %% of "
        "its 48 ms period\n",
        tick, tick / 48000.0 * 100.0);
    const double baseline = CpuShare(false, seconds);
    const double shown = CpuShare(true, seconds);
    std::printf(
        "CPU over %d s, share of one core: link and unit alone %.2f %%, with the online "
        "view %.2f %%, the view itself %.2f %%\n",
        seconds, baseline * 100.0, shown * 100.0, (shown - baseline) * 100.0);
    return 0;
}
