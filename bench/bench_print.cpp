// PDF reports, measured: the time and size of a one-page 12-lead PDF (portrait, coloured grid as
// dots) and of a 10-page PDF of a 2-hour long record (landscape, 12 leads), each beside
// QPdfWriter drawing the same number of line segments plainly (one drawLine each, the same A4
// pages, no text) in the same run. Goals: within 2x of the plain drawing, under 300 KB a page.
//
// Usage: bench_print [--repeat N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include "print/layout/print_manager.h"
#include "print/qt/pdf_document.h"
#include "vexacore/hes_file.h"
#include "vexacore/leads.h"
#include "vexacore/long_record.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Counts what a job hands to the canvas, without drawing.
class CCountingCanvas : public CPageCanvas {
  public:
    // Answers as a PDF canvas does, so a job that asks is counted as it would be drawn into the
    // PDF.
    bool IsPdf() const override { return true; }
    void BeginPage(bool) override { ++pages; }
    void EndPage() override {}
    PageFrame Frame() const override { return {}; }
    void SetPen(double, PageRgb) override {}
    void MoveTo(double, double) override {}
    // Only LineTo counts, not MoveTo: a trace through 100 points is 99 segments, the same number
    // of drawLine calls in the plain file.
    void LineTo(double, double) override { ++segments; }
    void Stroke() override {}
    // A rectangle counts as its four sides.
    void Rectangle(double, double, double, double) override { segments += 4; }
    void Text(double, double, const std::string&, double, bool, PageRgb) override { ++texts; }
    double TextWidth(const std::string& text, double, bool) override {
        // There is no font here, so every byte of the text counts as 5 units wide. Layout gets a
        // width that grows with the text, though not the true one.
        return static_cast<double>(text.size()) * 5;
    }
    long segments = 0;
    int pages = 0;
    int texts = 0;
};

// A plain QPdfWriter file of the given pages with `segments` lines spread over them.
void PlainPdf(const fs::path& path, int pages, long segments, bool bLandscape) {
    QPdfWriter writer(QString::fromStdString(path.string()));
    // At 1200 dots an inch A4 is about 9921 by 14031 units, so coordinates up to 9000 stay on the
    // page in both orientations.
    writer.setResolution(1200);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    painter.setPen(QPen(QColor(0, 0, 0), 4));
    // A fixed seed makes every run draw the same lines, so times and file sizes can be compared
    // between runs.
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> x(0, 9000);
    std::uniform_real_distribution<double> y(0, 9000);
    // Whole division drops the remainder: 1005 segments on 10 pages draw 100 a page and leave out
    // 5. The page count must not be zero.
    const long perPage = segments / pages;
    for (int p = 0; p < pages; ++p) {
        // Starting the painter already opens the first page; a newPage before it would leave a
        // blank one in front.
        if (p > 0) {
            writer.newPage();
        }
        double lastX = x(rng);
        double lastY = y(rng);
        for (long i = 0; i < perPage; ++i) {
            const double nx = std::clamp(lastX + 3, 0.0, 9000.0);
            // Keeps the end points in a band from 4000 to 4900, so after the first line of a page
            // the drawing is a jagged trace made of short steps of 3 to the right.
            const double ny = y(rng) * 0.1 + 4000;
            painter.drawLine(QLineF(lastX, lastY, nx, ny));
            // Near the right edge the next line starts again at 10. Without this the clamp would
            // hold every later point at 9000 and pile the lines up there.
            lastX = nx > 8990 ? 10 : nx;
            lastY = ny;
        }
    }
    // Finishes the document, so the file is complete when Measure reads its size.
    painter.end();
}

struct Figures {
    double seconds = 0;
    uintmax_t bytes = 0;
};

template <typename Make>
Figures Measure(int repeat, const fs::path& path, Make make) {
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        const auto t0 = Clock::now();
        make();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], fs::file_size(path)};
}

// The page count is a divisor here and must be above zero. The goals are only printed: a miss
// changes the text, not the exit code. A page of exactly 307,200 bytes already reads OVER.
void Report(const char* name, int pages, long segments, const Figures& ours, const Figures& plain) {
    std::printf("%s: %d page(s), %ld segments\n", name, pages, segments);
    std::printf("  report PDF  %8.1f ms  %8.1f KB  (%6.1f KB a page)\n", ours.seconds * 1000,
                ours.bytes / 1024.0, ours.bytes / 1024.0 / pages);
    std::printf("  plain lines %8.1f ms  %8.1f KB\n", plain.seconds * 1000, plain.bytes / 1024.0);
    std::printf("  ratio time %.2f (goal <= 2), size a page %s 300 KB\n",
                ours.seconds / plain.seconds, ours.bytes / pages < 300 * 1024 ? "under" : "OVER");
}

// Writes whole blocks of 5000 frames, so a length that is no multiple of 5000 is rounded up. False
// means the file could not be created, extended or finished.
bool WriteLongRecord(const fs::path& path, int64_t samples) {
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
    // A beat a second: a 1 mV spike with a T wave, distinct per lead.
    std::vector<int16_t> block(8 * 5000);
    for (int64_t start = 0; start < samples; start += 5000) {
        for (int i = 0; i < 5000; ++i) {
            const int phase = static_cast<int>((start + i) % 500);
            for (int l = 0; l < 8; ++l) {
                double v = 0;
                if (phase >= 100 && phase < 110) {
                    // A triangle over ten samples: 0 at phase 100, the full 2000 at 105, and 1200
                    // at 107.
                    v = 2000.0 * (1 - std::abs(phase - 105) / 5.0);
                } else if (phase >= 200 && phase < 300) {
                    // Half a sine wave over 100 samples, with its peak of 500 at phase 250.
                    v = 500 * std::sin((phase - 200) * 3.14159 / 100);
                }
                // Leads are scaled from 1.0 to 1.7, so the highest value is 3400, far inside the
                // 16-bit range.
                block[static_cast<size_t>(i) * 8 + l] = static_cast<int16_t>(v * (1 + l * 0.1));
            }
        }
        if (writer.AppendFrames(block.data(), 5000) != 1) {
            return false;
        }
    }
    return writer.Finish() == 1;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    // Stops one short of the last argument so that the value after the option exists. Text that is
    // not a number reads as 0 and is raised to one run.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--repeat") == 0) {
            repeat = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    // A platform chosen by the caller is kept. The variable must be set before the application
    // object is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    // The process id in the name keeps two runs at the same time from writing into each other's
    // files.
    const fs::path dir = fs::temp_directory_path() / ("bench-print-" + std::to_string(getpid()));
    fs::create_directories(dir);

    // One page: 12 leads, 10 s of a beat a second, portrait, coloured grid as dots.
    vexacore::CLeadStorage leads(5000, 12);
    for (int c = 0; c < 12; ++c) {
        for (int n = 0; n < 5000; ++n) {
            const int phase = n % 500;
            // Ten samples of flat-topped spike in every 500, with heights 1000, 2000 and 3000
            // repeating over the leads; the rest is a zero line.
            leads.Group()->leads[c]->samples[n] =
                static_cast<int16_t>(phase >= 100 && phase < 110 ? 1000 * (1 + c % 3) : 0);
        }
    }
    leads.Group()->leadCount = 12;
    vexacore::SetLeadNames(leads.Group());
    vexacore::ExamData exam;
    exam.examDate = {2026, 12, 21, {0, 0}};
    exam.examTime = {9, 41, 7};
    exam.nDuration = 10000;
    exam.nAmplitudeMultiplier = 1000;
    exam.nSamplingRate = 500;
    exam.nSamplesPerLead = 5000;
    vexacore::PatientData patient;
    vexacore::SetField(patient.szLastName, u"Gęślą-Jaźń");
    // Holds pointers to the exam, the patient and the leads, so these must outlive both the
    // counting pass and every timed export.
    PrintSource source;
    source.exam = &exam;
    source.patient = &patient;
    source.leads = leads.Group();
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.landscape = 0;
    p.startTime = 0;
    p.examLength = 10000;

    // Pages go to the counting canvas first, outside the timing, because the plain file needs to
    // know how many segments to draw.
    CPrintManager counter;
    CCountingCanvas counting;
    counter.BeginJob(p, source);
    counter.PrintPages(CPrintManager::kSignal, counting);
    const fs::path one = dir / "one.pdf";
    const fs::path onePlain = dir / "one_plain.pdf";
    // The same parameters and source as in the counting pass, so the segment count describes the
    // file written here.
    const Figures ours = Measure(repeat, one, [&] {
        QString error;
        PrintToPdfFile(true, p, source, QString::fromStdString(one.string()), &error);
    });
    const Figures plain =
        Measure(repeat, onePlain, [&] { PlainPdf(onePlain, 1, counting.segments, false); });
    Report("one-page 12-lead PDF", counting.pages, counting.segments, ours, plain);

    // Ten pages of a 2-hour long record from its first hour on.
    const fs::path hes = dir / "ecgdata.hes";
    // Two hours at 500 frames a second are 3,600,000 frames, exactly 720 blocks, or 57.6 MB of
    // samples handed to the writer.
    if (!WriteLongRecord(hes, 2LL * 3600 * 500)) {
        std::fprintf(stderr, "bench_print: cannot write %s\n", hes.string().c_str());
        return 1;
    }
    vexacore::CLongMData record;
    vexacore::ExamData longExam;
    vexacore::ecg_scp_data scp;
    longExam.nLongRecord = 1;
    if (record.OpenHesFile(hes, &longExam, &scp, nullptr, 0, nullptr) != 1) {
        std::fprintf(stderr, "bench_print: cannot open %s\n", hes.string().c_str());
        return 1;
    }
    PrintSource longSource;
    longSource.exam = &longExam;
    longSource.patient = &patient;
    longSource.longRecord = &record;
    // 3,600,000 ms is one hour, the middle of the record, so the ten pages start well away from
    // its beginning.
    longSource.currentPositionMs = 3600 * 1000;
    PrintSignalParams lp = DefaultPrintParams();
    lp.channelCount = 12;
    lp.landscape = 1;
    lp.pages = 10;
    lp.longExam = 1;
    // The length comes from the opened record, so this has to follow OpenHesFile.
    lp.examLength = record.TotalLength();
    // A new canvas, because the counters only ever grow: with the first one, the segments of the
    // one-page job would be added to these.
    CCountingCanvas longCounting;
    counter.BeginJob(lp, longSource);
    counter.PrintPages(CPrintManager::kSignal, longCounting);
    const fs::path ten = dir / "ten.pdf";
    const fs::path tenPlain = dir / "ten_plain.pdf";
    const Figures oursTen = Measure(repeat, ten, [&] {
        QString error;
        PrintToPdfFile(true, lp, longSource, QString::fromStdString(ten.string()), &error);
    });
    const Figures plainTen = Measure(repeat, tenPlain, [&] {
        PlainPdf(tenPlain, longCounting.pages, longCounting.segments, true);
    });
    Report("10-page long-record PDF", longCounting.pages, longCounting.segments, oursTen, plainTen);

    std::error_code ec;
    // With an error code given, a failed removal does not throw, so it cannot spoil a finished
    // measurement.
    fs::remove_all(dir, ec);
    return 0;
}
