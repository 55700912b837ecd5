// The program's paper and PDF pages: signal pages (millimetre grid, header, the ECG rows through
// the trace renderer, the short analysis line, footer), the analysis report page and the
// examination-description page. One layout for every target: the caller hands each page a
// canvas (a printer page or a PDF document) and asks whether another page follows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "print/layout/page_canvas.h"
#include "print/layout/print_params.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"
#include "vexacore/version.h"

namespace vexacore {
class CLongMData;
}  // namespace vexacore

// What one job prints from: the open examination and the texts of the installation. Pointers
// are not owned and must outlive the job; any of them may be null where the page does not
// need it.
struct PrintSource {
    const vexacore::ExamData* exam = nullptr;
    const vexacore::PatientData* patient = nullptr;
    const vexacore::ecg_scp_data* scp = nullptr;
    const vexacore::sig_lead_group* leads = nullptr;  // a stored examination's leads, channel order
    vexacore::CLongMData* longRecord = nullptr;       // a long record (params.longExam)
    const vexacore::sig_lead_group* beats = nullptr;  // the representative beats of the analysis
    const vexacore::ExamDescription* description = nullptr;
    vexacore::UserAddressData hospital;  // the practice's address (description page)
    int32_t currentPositionMs = 0;       // the viewer's review position
    int language = 0;                    // 0 English, 1 Polish, 2 French, 3 Italian
    int todayYear = 0;                   // for the age; 0 = take the system's date
    int todayMonth = 0;
    std::string maker = "Kestrovia";  // footer: the maker and its web address
    std::string makerWeb = "www.kestrovia.com";
    std::string version = vexacore::kVersion;
};

// What a signal page showed, for the caller and for tests.
struct PrintedPage {
    int pageNumber = 0;      // counted from 1
    int32_t positionMs = 0;  // start of the printed span
    int32_t spanMs = 0;
    std::vector<int> positions;  // display positions of the rows
    bool bReport = false;        // the analysis report page
    bool bShortAnalysis = false;
    int segments = 0;               // trace segments handed to the canvas
    double gridTop = 0;             // layout units
    std::vector<double> baselines;  // per row: the rows, then the rhythm strip
    std::vector<double> traceX;
};

class CPrintManager {
  public:
    enum Kind { kSignal = 1, kReport = 2, kDescription = 3 };

    // Copies the parameters and resets the counters.
    void BeginJob(const PrintSignalParams& params, const PrintSource& source);

    // One signal page; true when another page follows. In portrait with the report asked for
    // and an analysis present, a printer job's last page is the report.
    bool PrintSignalPage(CPageCanvas& canvas);
    // The analysis report page.
    void PrintAnalysisReport(CPageCanvas& canvas);
    // The examination-description page; false when the text did not fit in 25 lines.
    bool PrintExamDescription(CPageCanvas& canvas);

    // Prints a whole job of one kind on the canvas (BeginJob first). For a PDF document the
    // signal pages are followed by the report when it is asked for and an analysis is present;
    // for a printer the report shares the job only in portrait (SecondReportJob() tells the
    // caller to print a portrait report job after a landscape one). false when a description
    // did not fit.
    bool PrintPages(Kind kind, CPageCanvas& canvas, bool bSignal = true);
    bool SecondReportJob() const;

    // Both the statements and the lead measurements are there.
    bool AnalysisPresent() const;
    // The span of one page in ms for the current parameters.
    int32_t PageSpanMs() const;

    const PrintSignalParams& Params() const { return m_params; }
    const std::vector<PrintedPage>& Pages() const { return m_pages; }
    // Messages the job raised ("print error 68383"), in order.
    const std::vector<std::string>& Errors() const { return m_errors; }

  private:
    struct Geometry;
    Geometry PageGeometry(CPageCanvas& canvas) const;
    void PrintGrid(CPageCanvas& canvas, double x, double y, double widthCm, double heightCm,
                   int amplitude, int rows, bool bGap, bool bFooter) const;
    void PrintGridLines(CPageCanvas& canvas, double x, double y, double widthCm, double heightCm,
                        bool bGap) const;
    void PrintCalibration(CPageCanvas& canvas, double x, double y, double widthCm, double heightCm,
                          int amplitude, int rows) const;
    void PrintFooter(CPageCanvas& canvas, double x, double y) const;
    void PrintExamData(CPageCanvas& canvas, double left, double top, double width, int type) const;
    void PrintPatientData(CPageCanvas& canvas, double left, double top, double width,
                          int type) const;
    bool PrintShortAnaResult(CPageCanvas& canvas, double left, double top) const;
    void PrintReferenceLeads(CPageCanvas& canvas, double left, double top);
    void PrintDiagnosticTable(CPageCanvas& canvas, double left, double top) const;
    void PrintInterpretation(CPageCanvas& canvas, double left, double top, double width) const;
    void PrintHospitalData(CPageCanvas& canvas, double left, double top, double width) const;
    bool PrintExamDesc(CPageCanvas& canvas, double left, double top, double width) const;
    int DrawRows(CPageCanvas& canvas, const std::vector<int>& positions, double left,
                 double widthCm, double top, double bottom, bool bTwoColumns, int32_t position,
                 int32_t span, PrintedPage* page);

    std::string DateText(const vexacore::ARBaseDate& date) const;
    std::string TimeText(const vexacore::ARBaseTime& time) const;
    std::string PositionClock(int32_t positionMs) const;
    const vexacore::qrsMeasurement* FirstQrs() const;

    PrintSignalParams m_params;
    PrintSource m_source;
    int m_nPageCounter = 0;
    int m_nPageNumber = 0;
    int32_t m_nPrintPos = 0;
    int m_nGroupCounter = 0;
    bool m_bReportNext = false;
    bool m_bPrinterJob = false;
    std::vector<PrintedPage> m_pages;
    std::vector<std::string> m_errors;
};

// Text helpers shared with the windows.
std::string Utf16ToUtf8(const std::u16string& text);
// "25", or one decimal below 5 mm/s ("2.5").
std::string SpeedText(int speed);
// A statement or SCP text in the language's code page as UTF-8.
std::string CodePageToUtf8(const std::string& text, int language);
// Splits a statement for the report's column: longer than 56 characters, it is cut at the last
// blank between positions 55 and 36 (at 36 without one).
std::vector<std::string> SplitStatement(const std::string& text);
// Fills a description into lines: paragraphs at line feeds, words at blanks, at most 90
// characters and `maxWidth` per line (measured by `width`), a word too long broken by
// characters.
std::vector<std::string> WrapDescription(const std::string& text, double maxWidth,
                                         const std::function<double(const std::string&)>& width);
