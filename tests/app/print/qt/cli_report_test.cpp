// `quorvi-cli report` end to end: a synthetic ECG written as an SCP-ECG file with Polish names,
// analysed and printed as PDF pages in every layout the program offers. The pages are rendered
// to pictures (with QUORVI_SCREENSHOT_DIR set, into that folder: scripts/screenshots writes
// docs/screenshots this way).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "synthetic_ecg.h"

namespace fs = std::filesystem;

namespace {

// Runs the command-line program and the PDF tools as child processes and judges them by exit
// status and captured text. SetUp writes a CSV and has the program turn it into the SCP file that
// the reports read; TearDown deletes the working folder. Report makes one PDF, checks it and
// returns its path, so that the test can go on to examine its text or page count. Commands pass
// through Shell, whose status stays -1 when no normal exit status was obtained.
struct Result {
    int status = -1;
    std::string out;
};

// Joins the error output to the standard output, so a failed expectation that prints the text also
// shows the tool's own messages.
Result Shell(const std::string& command) {
    Result r;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    std::array<char, 4096> buffer{};
    size_t n = 0;
    // Reads to the end before pclose waits for the child; a child with more output than the pipe
    // holds would otherwise block on writing.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        r.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class CliReport : public ::testing::Test {
  protected:
    void SetUp() override {
        // A missing tool skips the test instead of failing it. TearDown still runs then, with
        // m_dir empty.
        for (const char* tool : {"pdftoppm", "pdftotext", "qpdf"}) {
            if (Shell(std::string("command -v ") + tool).status != 0) {
                GTEST_SKIP() << tool << " is not installed (poppler-utils, qpdf)";
            }
        }
        // The process id keeps test processes running at the same time out of each other's folder.
        m_dir = fs::temp_directory_path() / ("quorvi-cli-report-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
        // Twelve seconds of a synthetic ECG at 72/min.
        quorvi_test::CSyntheticEcg ecg;
        // 12 s at 500 samples/s.
        ecg.nSamples = 6000;
        const std::vector<int16_t> samples = ecg.Make();
        std::ofstream csv(m_dir / "ecg.csv");
        csv << "I,II,V1,V2,V3,V4,V5,V6\n";
        for (int n = 0; n < ecg.nSamples; ++n) {
            for (int l = 0; l < 8; ++l) {
                csv << samples[static_cast<size_t>(n) * 8 + l] << (l < 7 ? "," : "\n");
            }
        }
        // Flushes the rows to disk before another process reads the file.
        csv.close();
        m_scp = m_dir / "ecg.scp";
        const Result written =
            Cli("scp write " + m_scp.string() + " --from-csv " + (m_dir / "ecg.csv").string() +
                " --id 'PL-0042' --first 'Zażółć' --last 'Gęślą-Jaźń' --birth 1958-11-02"
                " --sex F --date 2026-12-21 --time 09:41:07 --language 1");
        // Fatal on purpose: without the SCP file the test body has nothing to read, and a fatal
        // failure here keeps it from running.
        ASSERT_EQ(written.status, 0) << written.out;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // The arguments go through the shell as they are, so callers quote values themselves.
    static Result Cli(const std::string& args) {
        return Shell(std::string(QUORVI_CLI_PATH) + " " + args);
    }

    // Writes the report, checks it and renders its pages as pictures.
    fs::path Report(const std::string& name, const std::string& options) {
        const fs::path pdf = m_dir / (name + ".pdf");
        const Result r =
            Cli("report " + m_scp.string() + " --pdf " + pdf.string() + " --language 1 " + options);
        // These checks do not stop the function, so the path is returned even after a failure and
        // later checks may fail as a consequence.
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(Shell("qpdf --check " + pdf.string()).status, 0);
        const char* screenshots = std::getenv("QUORVI_SCREENSHOT_DIR");
        // Pictures in the screenshot folder outlive the test; those in m_dir go with it in
        // TearDown.
        const fs::path pictures = screenshots != nullptr ? fs::path(screenshots) : m_dir;
        EXPECT_EQ(Shell("pdftoppm -r 80 -png " + pdf.string() + " " +
                        (pictures / ("print_" + name)).string())
                      .status,
                  0);
        return pdf;
    }

    fs::path m_dir;
    fs::path m_scp;
};

TEST_F(CliReport, EveryLayoutAsPdfPages) {
    const fs::path portrait =
        Report("portrait_12_colour", "--leads 12 --portrait --grid colour --report");
    const std::string signal = Shell("pdftotext " + portrait.string() + " -").out;
    // No speed or gain was passed for this report, so the two scale texts also pin the defaults.
    // The texts must match the program's output letter for letter, spelling included.
    for (const char* part :
         {"Zażółć Gęślą-Jaźń", "2026.12.21", "09:41:07", "Time scale: 25 mm/s",
          "Amplitude: 10 mm/mV", "Analisis and interpretation result", "Frontal vector:"}) {
        EXPECT_NE(signal.find(part), std::string::npos) << part << "\n" << signal;
    }
    // One page of signal and one for the report.
    EXPECT_NE(Shell("pdfinfo " + portrait.string()).out.find("Pages:           2"),
              std::string::npos);

    Report("landscape_two_columns_bw",
           "--leads 12 --landscape --rhythm --grid bw --grid-lines --speed 250 --gain 10");
    Report("portrait_6_bw_lines", "--leads 6 --portrait --grid bw --grid-lines --speed 500");
    Report("landscape_3_no_grid", "--leads 3 --landscape --grid none --gain 20");
    const fs::path only = Report("analysis", "--report --no-signal");
    EXPECT_NE(Shell("pdfinfo " + only.string()).out.find("Pages:           1"), std::string::npos);

    std::ofstream text(m_dir / "description.txt");
    text << "Sinus rhythm at rest, no complaints during the recording.\n"
            "Zalecenia: kontrola za sześć miesięcy; pomiar ciśnienia w domu.\n";
    text.close();
    const fs::path description =
        Report("description", "--description " + (m_dir / "description.txt").string());
    EXPECT_NE(Shell("pdftotext " + description.string() + " -").out.find("sześć miesięcy"),
              std::string::npos);

    // A manual selection, several pages and a start within the examination.
    const Result pages =
        Cli("report " + m_scp.string() + " --pdf " + (m_dir / "manual.pdf").string() +
            " --leads II,V5 --portrait --pages 5 --start 1000");
    EXPECT_EQ(pages.status, 0) << pages.out;
    // 6.9 s a page from 1 s in a 12 s examination: two pages.
    EXPECT_NE(pages.out.find("\"position_ms\":7900"), std::string::npos) << pages.out;
    // The second page starts at 1000 + 6900 = 7900 ms. A third would start at 14800 ms, past the
    // end at 12000, so two pages come out although five were asked for.
    EXPECT_EQ(pages.out.find("\"position_ms\":14800"), std::string::npos) << pages.out;

    // Bad options are refused.
    EXPECT_EQ(Cli("report " + m_scp.string() + " --pdf x.pdf --leads XYZ").status, 2);
    // No output file is named here. Status 2 stands for a command line that cannot be used, status
    // 1 below for an input file that is not there.
    EXPECT_EQ(Cli("report " + m_scp.string()).status, 2);
    EXPECT_EQ(Cli("report " + (m_dir / "missing.scp").string() + " --pdf x.pdf").status, 1);
}

}  // namespace
