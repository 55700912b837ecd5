// PDF files and printer pages as other programs read them: pages rendered by pdftoppm at 300 dpi
// and measured (grid lines, paper speed, gain), texts extracted by pdftotext, fonts listed by
// pdffonts, every file checked by qpdf. The printer path prints through a private CUPS queue
// with the cups-pdf printer when cupsd can start, otherwise through Qt's own PDF printer output.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QPrinter>

#include "hes_test_files.h"
#include "print/layout/print_manager.h"
#include "print/printer/printer_job.h"
#include "print/qt/pdf_document.h"
#include "print_test_exam.h"
#include "vexacore/long_record.h"

namespace fs = std::filesystem;

namespace {

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "pdf_output_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QGuiApplication app(argc, argv);
    return app;
}

// Runs a shell command; its standard output and exit status.
struct ToolResult {
    int status = -1;
    std::string out;
};
ToolResult Shell(const std::string& command) {
    ToolResult r;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        r.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool HaveTool(const char* tool) {
    return Shell(std::string("command -v ") + tool + " >/dev/null").status == 0;
}

// A P6 picture as pdftoppm writes it.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    bool Black(int x, int y) const {
        const uint8_t* p = At(x, y);
        return p[0] < 60 && p[1] < 60 && p[2] < 60;  // the traces; grid and texts are lighter
    }
};

Picture RenderPage(const fs::path& pdf, int page, const fs::path& stem, int dpi = 300) {
    Picture picture;
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -f " +
                                std::to_string(page) + " -l " + std::to_string(page) +
                                " -singlefile " + pdf.string() + " " + stem.string();
    if (Shell(command).status != 0) {
        return picture;
    }
    std::ifstream in(stem.string() + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    in.get();
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()),
            static_cast<std::streamsize>(picture.rgb.size()));
    return picture;
}

constexpr double kDpi = 300;
double Px(double units) {
    return units / kUnitsPerCm * kDpi / 2.54;
}
double MmPx(double mm) {
    return mm * kDpi / 25.4;
}

// Centres of the runs where `dark` holds along a line, with each run's summed darkness.
struct Run1D {
    double centre;
    double weight;
    double peak;
};
template <typename Dark>
std::vector<Run1D> Runs(int from, int to, Dark dark) {
    std::vector<Run1D> runs;
    double sum = 0;
    double moment = 0;
    double peak = 0;
    for (int i = from; i <= to; ++i) {
        const double d = i < to ? dark(i) : 0;
        if (d > 0) {
            sum += d;
            moment += d * i;
            peak = std::max(peak, d);
        } else if (sum > 0) {
            runs.push_back({moment / sum, sum, peak});
            sum = moment = peak = 0;
        }
    }
    return runs;
}

double MeanSpacing(const std::vector<double>& centres) {
    if (centres.size() < 2) {
        return 0;
    }
    return (centres.back() - centres.front()) / static_cast<double>(centres.size() - 1);
}

class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quorvi-pdf-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) {
            m_path = buffer.data();
        }
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

class PdfOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        App();
        for (const char* tool : {"pdftoppm", "pdftotext", "pdffonts", "qpdf"}) {
            if (!HaveTool(tool)) {
                GTEST_SKIP() << tool << " is not installed (poppler-utils, qpdf)";
            }
        }
    }

    // Writes the job as a PDF and checks what every file must pass: qpdf accepts it and every
    // font is embedded.
    fs::path Write(const std::string& name, const PrintSignalParams& params,
                   const PrintSource& source, CPrintManager* manager, bool bSignal = true) {
        const fs::path path = m_dir.Path() / name;
        QString error;
        EXPECT_EQ(PrintToPdfFile(bSignal, params, source, QString::fromStdString(path.string()),
                                 &error, manager),
                  1)
            << error.toStdString();
        CheckFile(path);
        return path;
    }

    static void CheckFile(const fs::path& path) {
        const ToolResult check = Shell("qpdf --check " + path.string());
        EXPECT_EQ(check.status, 0) << check.out;
        const ToolResult fonts = Shell("pdffonts " + path.string());
        ASSERT_EQ(fonts.status, 0);
        std::istringstream lines(fonts.out);
        std::string line;
        int listed = 0;
        int embedded = 0;
        int row = 0;
        while (std::getline(lines, line)) {
            if (++row <= 2) {
                continue;  // heading and rule
            }
            ++listed;
            // name, type (one or two words), encoding, then emb sub uni: "yes"/"no".
            std::istringstream words(line);
            std::vector<std::string> w;
            std::string word;
            while (words >> word) {
                w.push_back(word);
            }
            ASSERT_GE(w.size(), 7u) << line;
            embedded += w[w.size() - 5] == "yes" ? 1 : 0;
        }
        EXPECT_GT(listed, 0) << fonts.out;
        EXPECT_EQ(embedded, listed) << fonts.out;
    }

    static std::string Text(const fs::path& pdf, int page = 0) {
        std::string range;
        if (page > 0) {
            range = " -f " + std::to_string(page) + " -l " + std::to_string(page);
        }
        return Shell("pdftotext -layout" + range + " " + pdf.string() + " -").out;
    }

    // Measures one page: the grid (lines mode) between two rows, the speed along the first row,
    // the gain in the first row; and the same in the rows at `extraRows`.
    void MeasurePage(const fs::path& pdf, int pageNumber, const PrintedPage& page,
                     double gridRightUnits, const std::vector<size_t>& rows,
                     bool bPrinterGrid = false) {
        const Picture picture = RenderPage(pdf, pageNumber, m_dir.Path() / "page");
        ASSERT_GT(picture.width, 0);
        ASSERT_GE(page.baselines.size(), 2u);

        // Grid: horizontal scans between the first row's baseline and the second row's trace,
        // half a millimetre below a millimetre line and, for the printer's millimetre ticks,
        // through a row of ticks.
        const double gapTop = page.baselines[0] + 2;
        const double mmLine = std::ceil((gapTop - page.gridTop) / kUnitsPerMm);
        const double k = bPrinterGrid && std::fmod(mmLine, 5.0) == 0 ? mmLine + 1 : mmLine;
        const int x0 = static_cast<int>(Px(page.traceX[rows.front()] + 20));
        const int x1 = static_cast<int>(Px(gridRightUnits - 5));
        auto scan = [&](double yUnits) {
            const int y = static_cast<int>(std::lround(Px(yUnits)));
            return Runs(x0, x1, [&](int x) {
                const uint8_t* p = picture.At(x, y);
                const int d = 255 - p[1];
                return d > 25 ? d : 0;
            });
        };
        const std::vector<Run1D> between = scan(page.gridTop + (k + 0.5) * kUnitsPerMm);
        std::vector<double> all, half, cm;
        if (bPrinterGrid) {
            // Between the ticks only the half-centimetre and centimetre lines.
            for (const Run1D& r : between) {
                half.push_back(r.centre);
            }
            for (const Run1D& r : scan(page.gridTop + k * kUnitsPerMm)) {
                all.push_back(r.centre);
            }
        } else {
            // By their darkest pixel: centimetre lines (green 133) and half-centimetre lines
            // (166) reach their colour, the thinner millimetre lines (178) stay lighter.
            for (const Run1D& r : between) {
                all.push_back(r.centre);
                if (r.peak > 255 - 172) {
                    half.push_back(r.centre);
                }
                if (r.peak > 255 - 150) {
                    cm.push_back(r.centre);
                }
            }
            EXPECT_NEAR(MeanSpacing(cm), MmPx(10), MmPx(10) * 0.01) << "10 mm";
        }
        ASSERT_GT(all.size(), 40u);
        EXPECT_NEAR(MeanSpacing(all), MmPx(1), MmPx(1) * 0.01) << "1 mm";
        for (size_t i = 1; i < all.size(); ++i) {
            EXPECT_NEAR(all[i] - all[i - 1], MmPx(1), MmPx(0.25)) << "line " << i;
        }
        EXPECT_NEAR(MeanSpacing(half), MmPx(5), MmPx(5) * 0.01) << "5 mm";

        for (size_t row : rows) {
            ASSERT_LT(row, page.baselines.size());
            const double baseline = page.baselines[row];
            // Speed: the steps' edges crossed half a millivolt above the baseline.
            const int ys = static_cast<int>(std::lround(Px(baseline - kUnitsPerCm / 2)));
            const int xs0 = static_cast<int>(Px(page.traceX[row] + 3));
            const int xs1 = std::min(picture.width - 1, static_cast<int>(Px(gridRightUnits)));
            const std::vector<Run1D> edges =
                Runs(xs0, xs1, [&](int x) { return picture.Black(x, ys) ? 1.0 : 0.0; });
            ASSERT_GE(edges.size(), 3u) << "row " << row;
            std::vector<double> centres;
            for (const Run1D& e : edges) {
                centres.push_back(e.centre);
            }
            for (size_t i = 1; i < centres.size(); ++i) {
                EXPECT_NEAR(centres[i] - centres[i - 1], MmPx(25), MmPx(25) * 0.01)
                    << "row " << row << " edge " << i;
            }
            // Gain: the trace's level in the middle of a low second and of a high one.
            const double low = centres[0] < centres[1] ? centres[0] : centres[1];
            const int xLow = static_cast<int>(std::lround(low - MmPx(12.5)));
            const int xHigh = static_cast<int>(std::lround(low + MmPx(12.5)));
            auto level = [&](int x) {
                // Between 13 mm above and 3 mm below the baseline: this row's trace only.
                const int top = static_cast<int>(
                    std::max(Px(baseline - 1.3 * kUnitsPerCm), Px(page.gridTop) + 3));
                const int bottom = static_cast<int>(Px(baseline + 0.3 * kUnitsPerCm));
                const std::vector<Run1D> r =
                    Runs(top, bottom, [&](int yy) { return picture.Black(x, yy) ? 1.0 : 0.0; });
                return r.size() == 1 ? r[0].centre : -1000.0;
            };
            const double yLow = level(xLow);
            const double yHigh = level(xHigh);
            // Which of the two is the 1 mV level depends on where the row's span starts.
            EXPECT_NEAR(std::fabs(yLow - yHigh), MmPx(10), MmPx(10) * 0.01) << "row " << row;
        }
    }

    TempDir m_dir;
};

TEST_F(PdfOutput, PortraitGeometryAndTexts) {
    CPrintTestExam exam(12);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.landscape = 0;
    p.startTime = 0;
    p.pdfGridLines = 1;
    p.examLength = 12000;
    CPrintManager pm;
    const fs::path pdf = Write("portrait.pdf", p, exam.Source(), &pm);
    ASSERT_EQ(pm.Pages().size(), 1u);
    MeasurePage(pdf, 1, pm.Pages()[0], 40 + 18 * kUnitsPerCm, {0, 6, 11});
    const std::string text = Text(pdf);
    for (const char* part : {"Zażółć Gęślą-Jaźń", "2026.12.21", "09:41:07", "Time scale: 25 mm/s",
                             "Amplitude: 10 mm/mV", "ECG examination", "V6"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    // A4 portrait.
    const ToolResult info = Shell("pdfinfo " + pdf.string());
    EXPECT_NE(info.out.find("595 x 842 pts (A4)"), std::string::npos) << info.out;
}

TEST_F(PdfOutput, LandscapeAndTwoColumnsWithRhythmStrip) {
    CPrintTestExam exam(12);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.landscape = 1;
    p.startTime = 0;
    p.pdfGridLines = 1;
    p.examLength = 12000;
    CPrintManager pm;
    const fs::path one = Write("landscape.pdf", p, exam.Source(), &pm);
    ASSERT_EQ(pm.Pages().size(), 1u);
    MeasurePage(one, 1, pm.Pages()[0], 40 + 26 * kUnitsPerCm, {0, 11});
    const ToolResult info = Shell("pdfinfo " + one.string());
    EXPECT_NE(info.out.find("842 x 595 pts (A4)"), std::string::npos) << info.out;

    p.twoColumns = 1;
    p.rhythmStrip = 1;
    const fs::path two = Write("two_columns.pdf", p, exam.Source(), &pm);
    ASSERT_EQ(pm.Pages().size(), 1u);
    const PrintedPage& page = pm.Pages()[0];
    ASSERT_EQ(page.baselines.size(), 13u);  // twelve rows and the strip
    // Left column rows, right column rows (from mid-span) and the strip under them.
    EXPECT_GT(page.traceX[6], page.traceX[0] + 13 * kUnitsPerCm - 20);
    EXPECT_GT(page.baselines[12], page.gridTop + 537);
    EXPECT_LT(page.baselines[12], page.gridTop + 672);
    // The left column up to the page's middle (the grid leaves a gap there), then the right
    // column within its own half.
    MeasurePage(two, 1, page, 40 + 13 * kUnitsPerCm, {0, 5, 12});
    MeasurePage(two, 1, page, 40 + 26 * kUnitsPerCm, {6, 11});
    const std::string text = Text(two);
    EXPECT_NE(text.find("V1"), std::string::npos);
}

TEST_F(PdfOutput, GridModesAndReportPage) {
    CPrintTestExam exam(10, true);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.startTime = 0;
    p.examLength = 10000;
    p.printReport = 1;
    p.printInterpretation = 1;
    const PrintSource source = exam.Source();
    CPrintManager pm;
    std::vector<uintmax_t> sizes;
    for (int grid : {0, 1, 2}) {
        for (int lines : {0, 1}) {
            p.pdfGrid = grid;
            p.pdfGridLines = lines;
            const fs::path pdf = Write(
                "grid" + std::to_string(grid) + std::to_string(lines) + ".pdf", p, source, &pm);
            ASSERT_EQ(pm.Pages().size(), 2u);
            sizes.push_back(fs::file_size(pdf));
            EXPECT_LT(fs::file_size(pdf), 2u * 300u * 1024u);
        }
    }
    // Without the grid the file holds no grid line at all: smaller than every gridded one.
    EXPECT_LT(sizes[0], sizes[2]);
    EXPECT_LT(sizes[0], sizes[4]);

    // The report page: measurements, statements, patient.
    const fs::path pdf = m_dir.Path() / "grid11.pdf";
    const std::string report = Text(pdf, 2);
    for (const char* part : {"Analisis and interpretation result", "Gęślą-Jaźń", "HR", "75",
                             "PR 160 ms", "QTc 412 ms", "Sinus rhythm", "R amplitude", "1234",
                             "Frontal vector:", "durations in ms, amplitudes in µV"}) {
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    }
    // The short analysis line on the signal page.
    EXPECT_NE(Text(pdf, 1).find("HR=75/min"), std::string::npos);

    // Only the report.
    const fs::path only = Write("only_report.pdf", p, source, &pm, false);
    EXPECT_NE(Shell("pdfinfo " + only.string()).out.find("Pages:           1"), std::string::npos);
}

TEST_F(PdfOutput, AnExistingFileIsReplacedOnlyByACompleteOne) {
    CPrintTestExam exam(10);
    const fs::path path = m_dir.Path() / "report.pdf";
    {
        std::ofstream old(path);
        old << "the earlier report";
    }
    PrintSignalParams p = DefaultPrintParams();
    p.printReport = 0;
    QString error;
    // No page to write (no signal, no report): the earlier file stays as it was.
    EXPECT_EQ(
        PrintToPdfFile(false, p, exam.Source(), QString::fromStdString(path.string()), &error), 2);
    std::ifstream kept(path);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "the earlier report");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(m_dir.Path())) {
        left.push_back(entry.path());
    }
    EXPECT_EQ(left.size(), 1u) << "no temporary file is left behind";
    // A folder that does not exist: failed, nothing made.
    EXPECT_EQ(
        PrintToPdfFile(true, p, exam.Source(),
                       QString::fromStdString((m_dir.Path() / "no/such.pdf").string()), &error),
        2);
    // A complete file replaces it.
    p.startTime = 0;
    p.examLength = 10000;
    EXPECT_EQ(PrintToPdfFile(true, p, exam.Source(), QString::fromStdString(path.string()), &error),
              1);
    CheckFile(path);
}

TEST_F(PdfOutput, LongRecordPagesFromTheView) {
    quorvi_test::HesTempFolder folder;
    const fs::path hes = folder.Path() / "ecgdata.hes";
    ASSERT_TRUE(quorvi_test::WriteHesTestFile(hes, 5LL * 60 * 500));
    vexacore::CLongMData record;
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    exam.nLongRecord = 1;
    ASSERT_EQ(record.OpenHesFile(hes, &exam, &scp, nullptr, 0, nullptr), 1);
    vexacore::PatientData patient;
    PrintSource source;
    source.exam = &exam;
    source.patient = &patient;
    source.longRecord = &record;
    source.currentPositionMs = 60000;
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 3;
    p.pages = 4;
    p.longExam = 1;
    p.examLength = record.TotalLength();
    CPrintManager pm;
    const fs::path pdf = Write("long.pdf", p, source, &pm);
    ASSERT_EQ(pm.Pages().size(), 16u);  // four spans of four groups
    EXPECT_NE(Shell("pdfinfo " + pdf.string()).out.find("Pages:           16"), std::string::npos);
    EXPECT_EQ(pm.Pages().back().positionMs, 60000 + 3 * 10100);
    EXPECT_NE(Text(pdf, 16).find("Page 4"), std::string::npos);
}

// --- The printer path ------------------------------------------------------------------------

// A private CUPS server on a loopback port of its own with a cups-pdf queue writing into the
// test's folder; stopped with the object.
class CupsServer {
  public:
    explicit CupsServer(const fs::path& dir) : m_dir(dir) {}
    ~CupsServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Empty when it started; otherwise why not.
    std::string Start() {
        if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/lib/cups/backend/cups-pdf")) {
            return "cupsd or the cups-pdf backend is not installed";
        }
        if (geteuid() != 0) {
            return "the cups-pdf backend needs cupsd to run as root";
        }
        // The filters run as the user lp: they must reach the spool through the folder.
        fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        const fs::path conf = m_dir / "conf";
        fs::create_directories(conf / "ppd");
        fs::create_directories(m_dir / "spool");
        fs::create_directories(m_dir / "cache");
        fs::create_directories(m_dir / "log");
        m_port = 20000 + static_cast<int>(getpid() % 20000);
        {
            std::ofstream c(conf / "cupsd.conf");
            c << "Listen 127.0.0.1:" << m_port << "\n"
              << "LogLevel warn\nWebInterface No\nBrowsing No\n"
              << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
              << "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n"
                 "</Policy>\n";
        }
        {
            std::ofstream f(conf / "cups-files.conf");
            f << "ServerRoot " << conf.string() << "\n"
              << "RequestRoot " << (m_dir / "spool").string() << "\n"
              << "CacheDir " << (m_dir / "cache").string() << "\n"
              << "StateDir " << (m_dir / "cache").string() << "\n"
              << "ErrorLog " << (m_dir / "log/error_log").string() << "\n"
              << "AccessLog " << (m_dir / "log/access_log").string() << "\n"
              << "PageLog " << (m_dir / "log/page_log").string() << "\n"
              << "TempDir " << (m_dir / "spool").string() << "\n"
              << "Sandboxing Relaxed\n";
        }
        {
            std::ofstream p(conf / "cups-pdf.conf");
            p << "Out " << (m_dir / "out").string() << "\nAnonDirName " << (m_dir / "out").string()
              << "\nLabel 0\n";
        }
        m_pid = fork();
        if (m_pid == 0) {
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", (conf / "cupsd.conf").c_str(), "-s",
                  (conf / "cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string server = "127.0.0.1:" + std::to_string(m_port);
        for (int i = 0; i < 50; ++i) {
            if (Shell("lpstat -h " + server + " -r").out.find("is running") != std::string::npos) {
                const ToolResult added = Shell(
                    "lpadmin -h " + server +
                    " -p quorvi-pdf -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
                if (added.status != 0) {
                    return "lpadmin: " + added.out;
                }
                return std::string();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "cupsd did not answer on " + server;
    }
    std::string Server() const { return "127.0.0.1:" + std::to_string(m_port); }
    // cups-pdf writes into the job owner's ~/PDF (its own configuration, left as installed).
    static fs::path Out() {
        const char* home = std::getenv("HOME");
        return fs::path(home != nullptr ? home : "/root") / "PDF";
    }

  private:
    fs::path m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

std::set<std::string> Words(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        words.insert(w);
    }
    return words;
}

TEST_F(PdfOutput, PrinterPageMatchesThePdfPage) {
    // The private CUPS server first: Qt reads the printers once, with its first printer.
    TempDir cupsDir;
    CupsServer cups(cupsDir.Path());
    const std::string why = cups.Start();
    if (why.empty()) {
        qputenv("CUPS_SERVER", QByteArray::fromStdString(cups.Server()));
    }
    CPrintTestExam exam(10, true);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.landscape = 0;
    p.startTime = 0;
    p.examLength = 10000;
    p.printReport = 1;
    const PrintSource source = exam.Source();
    CPrintManager pdfManager;
    const fs::path pdf = Write("target.pdf", p, source, &pdfManager);

    // Qt's own PDF printer output: the printer's pens and margins, the same rows and texts.
    const fs::path printed = m_dir.Path() / "printer.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(printed.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    CPrintManager printerManager;
    printerManager.BeginJob(p, source);
    QString error;
    ASSERT_TRUE(PrintJobOnPrinter(&printer, printerManager, CPrintManager::kSignal, &error))
        << error.toStdString();
    CheckFile(printed);
    // Portrait: the report is the job's last page, as in the PDF file.
    ASSERT_EQ(printerManager.Pages().size(), pdfManager.Pages().size());
    for (size_t i = 0; i < pdfManager.Pages().size(); ++i) {
        EXPECT_EQ(printerManager.Pages()[i].positions, pdfManager.Pages()[i].positions);
        EXPECT_EQ(printerManager.Pages()[i].bReport, pdfManager.Pages()[i].bReport);
        EXPECT_EQ(printerManager.Pages()[i].segments, pdfManager.Pages()[i].segments);
        EXPECT_EQ(Words(Text(printed, static_cast<int>(i) + 1)),
                  Words(Text(pdf, static_cast<int>(i) + 1)))
            << "page " << i + 1;
    }
    MeasurePage(printed, 1, printerManager.Pages()[0],
                printerManager.Pages()[0].traceX[0] + 17 * kUnitsPerCm, {0}, true);

    // A real queue: a private cupsd with the cups-pdf printer (started above).
    if (!why.empty()) {
        GTEST_SKIP() << "CUPS queue not started (" << why
                     << "); the printer path was checked through Qt's PDF printer output";
    }
    QPrinter queue(QPrinter::HighResolution);
    queue.setPrinterName(QStringLiteral("quorvi-pdf"));
    if (!queue.isValid() || queue.printerName() != QStringLiteral("quorvi-pdf")) {
        GTEST_SKIP() << "Qt does not see the CUPS queue at " << cups.Server();
    }
    queue.setPageSize(QPageSize(QPageSize::A4));
    std::set<fs::path> before;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(CupsServer::Out(), ec)) {
        before.insert(entry.path());
    }
    CPrintManager queueManager;
    queueManager.BeginJob(p, source);
    ASSERT_TRUE(PrintJobOnPrinter(&queue, queueManager, CPrintManager::kSignal, &error));
    fs::path written;
    for (int i = 0; i < 200 && written.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const auto& entry : fs::directory_iterator(CupsServer::Out(), ec)) {
            if (before.count(entry.path()) == 0 && entry.path().extension() == ".pdf" &&
                fs::file_size(entry.path()) > 0) {
                written = entry.path();
            }
        }
    }
    ASSERT_FALSE(written.empty()) << "cups-pdf wrote nothing";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The queue's PDF comes back through PostScript, its texts without their character map: the
    // pages are compared by what they show, measured like the printer page above.
    const fs::path kept = m_dir.Path() / "queue.pdf";
    fs::copy_file(written, kept);
    fs::remove(written);
    EXPECT_EQ(Shell("qpdf --check " + kept.string()).status, 0);
    EXPECT_NE(Shell("pdfinfo " + kept.string()).out.find("Pages:           2"), std::string::npos);
    MeasurePage(kept, 1, queueManager.Pages()[0],
                queueManager.Pages()[0].traceX[0] + 17 * kUnitsPerCm, {0, 11}, true);
}

}  // namespace
