/*
 * Prints an ECG recording, its analysis report and its examination description on a page canvas
 * that is either a printer or a PDF. BeginJob stores the parameters and the data source and clears
 * the counters, so it has to run before PrintPages, which picks the kind of output. For the
 * signal, PrintPages calls PrintSignalPage until it returns false; the counters kept between these
 * calls decide which lead group and which stretch of time come next. A signal page is built from
 * the grid, the header boxes and then the traces, which DrawRows takes either from a long record
 * or from plain lead samples. The report and the description each open and close a page of their
 * own. Finished signal and report pages are recorded in m_pages and problems in m_errors.
 */
#include "print/layout/print_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "print/layout/canvas_trace_target.h"
#include "render/trace_renderer.h"
#include "services/signal/signal_view.h"
#include "vexacore/conversions.h"
#include "vexacore/long_record.h"

namespace {

constexpr double U = kUnitsPerCm;
constexpr double kMm = kUnitsPerMm;

const PageRgb kBlack{0, 0, 0};
const PageRgb kTextColour{0, 0, 64 / 255.0};
const PageRgb kDimGrey{105 / 255.0, 105 / 255.0, 105 / 255.0};
const PageRgb kGrey{128 / 255.0, 128 / 255.0, 128 / 255.0};
const PageRgb kDeepPink{1.0, 20 / 255.0, 147 / 255.0};

// PDF widths are given in points, printer widths in layout units.
double Pt(double points) {
    // Dividing by the points in one layout unit gives the width in units, which is what SetPen
    // gets on both kinds of canvas.
    return points / kPointsPerUnit;
}

std::string Num(int value) {
    return std::to_string(value);
}

// These three values mark a measurement without a result. They are ordinary positive numbers, so a
// test for negative values would let them through and they would be printed or drawn as real ones.
bool Missing(int value) {
    return value == 29999 || value == 29998 || value == 19999;
}

// A rectangle of the grid that lines may cross.
struct Region {
    double x0, y0, x1, y1;
};

// Collects grid lines clipped to the regions in the canvas path and paints them together with the
// pen that is set at that time. It keeps references to the canvas and to the region list, so both
// must outlive it. Stroke has to be called before the pen changes, or lines already collected
// would take the next pen.
class CGridPath {
  public:
    CGridPath(CPageCanvas& canvas, const std::vector<Region>& regions)
        : m_canvas(canvas), m_regions(regions) {}
    void Vertical(double x, double y0, double y1) {
        for (const Region& r : m_regions) {
            // The margin of 0.01 keeps a line that lies on a region's border, where x is computed
            // by a different sum than the border and may differ by a rounding error.
            if (x >= r.x0 - 0.01 && x <= r.x1 + 0.01) {
                const double a = std::max(y0, r.y0);
                const double b = std::min(y1, r.y1);
                // A line that misses the region, or touches it in one point, gives b <= a and adds
                // nothing. A line that crosses two regions becomes two pieces with the gap left
                // free between them.
                if (b > a) {
                    m_canvas.MoveTo(x, a);
                    m_canvas.LineTo(x, b);
                    m_bAny = true;
                }
            }
        }
    }
    void Horizontal(double y, double x0, double x1) {
        for (const Region& r : m_regions) {
            if (y >= r.y0 - 0.01 && y <= r.y1 + 0.01) {
                const double a = std::max(x0, r.x0);
                const double b = std::min(x1, r.x1);
                if (b > a) {
                    m_canvas.MoveTo(a, y);
                    m_canvas.LineTo(b, y);
                    m_bAny = true;
                }
            }
        }
    }
    bool Inside(double x, double y) const {
        for (const Region& r : m_regions) {
            if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) {
                return true;
            }
        }
        return false;
    }
    // The tick is tested by its centre and not clipped, so it may reach past a region's edge by
    // half its length.
    void Tick(double x, double y, double length) {
        if (Inside(x, y)) {
            m_canvas.MoveTo(x, y - length / 2);
            m_canvas.LineTo(x, y + length / 2);
            m_bAny = true;
        }
    }
    // Without any collected line the canvas is not asked to stroke. Clearing the flag lets the
    // same object serve the next pen.
    void Stroke() {
        if (m_bAny) {
            m_canvas.Stroke();
        }
        m_bAny = false;
    }

  private:
    CPageCanvas& m_canvas;
    const std::vector<Region>& m_regions;
    bool m_bAny = false;
};

// Writes one code point as one to four UTF-8 bytes: the first byte carries the length in its top
// bits, the following ones six bits each. For U+00B5 the bytes are 0xC0 | 2 = 0xC2 and 0x80 | 0x35
// = 0xB5. Surrogates are not checked here; Utf16ToUtf8 has already joined or replaced them.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The array is taken by reference, so that its length N is still known when FieldText is called; a
// plain pointer would lose it.
template <std::size_t N>
std::string FieldUtf8(const char16_t (&field)[N]) {
    return Utf16ToUtf8(vexacore::FieldText(field));
}

}  // namespace

// Walks over the UTF-16 units and joins surrogate pairs before encoding them. The reserved size is
// just a starting point, since a unit can need up to three bytes.
std::string Utf16ToUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half of the pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of i skips the second half, which would otherwise be
            // taken for a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so the replacement
            // character stands in for it.
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// The speed is held in tenths of mm/s. Below 50 one decimal is kept, so 25 becomes "2.5"; from 50
// on the whole division gives the number, so 250 becomes "25".
std::string SpeedText(int speed) {
    if (speed < 50) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", speed / 10.0);
        return buffer;
    }
    return Num(speed / 10);
}

// A null result of the conversion becomes an empty string, so callers can pass the text straight
// to the canvas.
std::string CodePageToUtf8(const std::string& text, int language) {
    const char16_t* wide = vexacore::ConvertToWChar(text.c_str(), language);
    return wide != nullptr ? Utf16ToUtf8(wide) : std::string();
}

// Gives one or two parts and no more; the second part is not split again, however long it is. The
// lengths are bytes of the unconverted text, because PrintInterpretation converts each part after
// the split.
std::vector<std::string> SplitStatement(const std::string& text) {
    if (text.size() <= 56) {
        return {text};
    }
    // If no blank is found from 55 down to 36, the text is cut hard after 36 bytes. Searching
    // backwards makes the first part as long as possible: with blanks at 40 and 52 the cut falls
    // at 52.
    size_t cut = 36;
    for (size_t i = 55; i >= 36; --i) {
        if (text[i] == ' ') {
            cut = i;
            break;
        }
    }
    std::string second = text.substr(cut);
    // The blank at the cut would otherwise indent the second line. Just one is removed, so further
    // blanks stay.
    if (!second.empty() && second[0] == ' ') {
        second.erase(0, 1);
    }
    return {text.substr(0, cut), second};
}

// Fills lines greedily, word by word, within 90 characters and maxWidth as measured by the given
// function. Taking the measure as a parameter keeps the wrapping independent of the canvas, but it
// must use the same font size as the later drawing. Empty lines between paragraphs are kept and
// those at the end are dropped.
std::vector<std::string> WrapDescription(const std::string& text, double maxWidth,
                                         const std::function<double(const std::string&)>& width) {
    // Code points of the text, so that the character limit counts letters, not bytes.
    auto codePoints = [](const std::string& s) {
        size_t n = 0;
        for (unsigned char c : s) {
            // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte
            // letter counts once.
            n += (c & 0xC0) != 0x80 ? 1 : 0;
        }
        return n;
    };
    // Returns the index after the character that begins at i, so that a cut cannot fall between
    // the bytes of one letter.
    auto nextChar = [](const std::string& s, size_t i) {
        size_t j = i + 1;
        while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) {
            ++j;
        }
        return j;
    };
    std::vector<std::string> lines;
    size_t start = 0;
    // The comparison includes the end, so an empty text still passes once. When no further line
    // break is found, start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string paragraph = text.substr(start, end - start);
        // With Windows line ends the carriage return is left before the line break and would be
        // measured and printed as part of the last word.
        if (!paragraph.empty() && paragraph.back() == '\r') {
            paragraph.pop_back();
        }
        std::string line;
        size_t pos = 0;
        while (pos <= paragraph.size()) {
            size_t blank = paragraph.find(' ', pos);
            if (blank == std::string::npos) {
                blank = paragraph.size();
            }
            std::string word = paragraph.substr(pos, blank - pos);
            // Two blanks in a row give an empty word, which adds a blank to a line already begun
            // and so preserves the spacing. At the start of a line the empty word leaves the line
            // empty, so leading blanks vanish.
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (codePoints(candidate) <= 90 && width(candidate) <= maxWidth) {
                line = candidate;
            } else {
                if (!line.empty()) {
                    lines.push_back(line);
                    line.clear();
                }
                // A word too long for a line is broken where it reaches the width.
                while (!word.empty() && (codePoints(word) > 90 || width(word) > maxWidth)) {
                    size_t cut = 0;
                    std::string piece;
                    while (cut < word.size()) {
                        const size_t next = nextChar(word, cut);
                        const std::string longer = word.substr(0, next);
                        if (codePoints(longer) > 90 || width(longer) > maxWidth) {
                            break;
                        }
                        piece = longer;
                        cut = next;
                    }
                    // Even a single character may be wider than the line. Taking it anyway makes
                    // the word shorter in each round; without this the loop would not end.
                    if (cut == 0) {
                        cut = nextChar(word, 0);
                        piece = word.substr(0, cut);
                    }
                    lines.push_back(piece);
                    word.erase(0, cut);
                }
                // What is left of the word opens the next line, and later words may still join it.
                line = word;
            }
            pos = blank + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    // Line breaks at the end of the text would otherwise count as lines, and PrintExamDesc would
    // report a text as too long although its visible lines fit.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// Positions of one signal page in layout units, apart from gridW and gridH. The defaults for left
// and top are the ones a PDF page uses; PageGeometry replaces them for a printer and sets the grid
// fields from the orientation.
struct CPrintManager::Geometry {
    bool bLandscape = false;
    double left = 40;
    double top = 60;
    double gridW = 18;  // cm
    double gridH = 25;
    double gridTop = 100;
    double pageWidth = 711;  // the grid's width, used by the header blocks
};

// Clears what the last job left behind, above all m_bReportNext, which PrintSignalPage sets but
// does not clear. The source is copied together with its pointers, so the data behind them must
// stay alive until the job is done.
void CPrintManager::BeginJob(const PrintSignalParams& params, const PrintSource& source) {
    m_params = params;
    m_source = source;
    m_nPageCounter = 0;
    m_nPageNumber = 0;
    m_nPrintPos = 0;
    m_nGroupCounter = 0;
    m_bReportNext = false;
    m_pages.clear();
    m_errors.clear();
}

// Needs both the statements and the lead measurements, and for each of them a count as well as
// stored entries. It says nothing about the global measurements, so code that uses those also has
// to check FirstQrs.
bool CPrintManager::AnalysisPresent() const {
    const vexacore::ecg_scp_data* scp = m_source.scp;
    return scp != nullptr && scp->statements.count != 0 && !scp->statements.statements.empty() &&
           scp->leadMeasurements.count != 0 && !scp->leadMeasurements.fields.empty();
}

// The pointer leads into the source's own list and is valid only while that list is unchanged. It
// is null when there is no analysis or the list is empty.
const vexacore::qrsMeasurement* CPrintManager::FirstQrs() const {
    if (m_source.scp == nullptr || m_source.scp->globalMeasurements.qrs.empty()) {
        return nullptr;
    }
    return &m_source.scp->globalMeasurements.qrs.front();
}

// Time that one page covers, in milliseconds. From the grid width 0.75 cm is taken off, and the
// rest is divided by the speed in tenths of mm/s. Portrait at 250 gives 17.25 * 100 * 1000 / 250 =
// 6900 ms; landscape gives 10100 ms.
int32_t CPrintManager::PageSpanMs() const {
    const bool bLandscape = m_params.landscape != 0;
    const double widthCm = bLandscape ? 26 : 18;
    // A speed of zero or less would break the division, so 250, that is 25 mm/s, is used instead.
    const int speed = m_params.speed > 0 ? m_params.speed : 250;
    int32_t span = static_cast<int32_t>(((widthCm - 0.75) * 100 * 1000) / speed);
    if (bLandscape && m_params.autoChannels != 0 && m_params.channelCount == 12 &&
        m_params.twoColumns != 0) {
        // With twelve leads in two columns each column has half the width, so 10100 ms become 5050
        // ms.
        span /= 2;
    }
    return span;
}

// Tells whether a landscape job also needs the report. PrintSignalPage adds the report after the
// signal in portrait jobs only, and the report page itself is portrait.
bool CPrintManager::SecondReportJob() const {
    return m_params.landscape != 0 && m_params.printReport != 0 && AnalysisPresent();
}

// A PDF page keeps the fixed margins, while a printer page follows the frame the canvas reports,
// within limits. The grid starts where the header boxes end: in landscape the boxes run from top -
// 15 over 30 units to top + 15, in portrait the patient box runs from top + 12 over 28 units to
// top + 40.
CPrintManager::Geometry CPrintManager::PageGeometry(CPageCanvas& canvas) const {
    Geometry g;
    g.bLandscape = m_params.landscape != 0;
    if (!canvas.IsPdf()) {
        const PageFrame frame = canvas.Frame();
        // A wide printer margin is cut down to 52 in landscape or 45 in portrait, so a frame at 60
        // does not push the grid to the right; a margin up to 45 is used as it is.
        g.left = frame.left > 45 ? (g.bLandscape ? 52 : 45) : frame.left;
        g.top = std::clamp(frame.top, 22.0, 60.0);
    }
    g.gridW = g.bLandscape ? 26 : 18;
    g.gridH = g.bLandscape ? 17 : 25;
    g.gridTop = g.top + (g.bLandscape ? 15 : 40);
    g.pageWidth = std::floor(g.gridW * U);
    return g;
}

// Runs one kind of output and returns false only for a description that did not fit. Whether the
// canvas is a PDF is stored first, because PrintSignalPage needs it to decide about the report.
bool CPrintManager::PrintPages(Kind kind, CPageCanvas& canvas, bool bSignal) {
    m_bPrinterJob = !canvas.IsPdf();
    if (kind == kDescription) {
        return PrintExamDescription(canvas);
    }
    if (kind == kReport) {
        PrintAnalysisReport(canvas);
        return true;
    }
    if (bSignal) {
        while (PrintSignalPage(canvas)) {
        }
    }
    // For a PDF the report follows here, in both orientations and even when no signal was asked
    // for. On a printer PrintSignalPage hands over to the report itself, so this test keeps it
    // from being printed twice.
    if (canvas.IsPdf() && m_params.printReport != 0 && AnalysisPresent()) {
        PrintAnalysisReport(canvas);
    }
    return true;
}

// Draws the given lead positions between top and bottom, adds their baselines and start points to
// the page record and returns the number of segments drawn. Without an exam, or without samples
// from either source, it returns 0 and leaves the page record alone.
int CPrintManager::DrawRows(CPageCanvas& canvas, const std::vector<int>& positions, double left,
                            double widthCm, double top, double bottom, bool bTwoColumns,
                            int32_t position, int32_t span, PrintedPage* page) {
    if (m_source.exam == nullptr) {
        return 0;
    }
    const vexacore::ExamData& exam = *m_source.exam;
    std::unique_ptr<CLeadGroupView> view;
    // SetScreenData gets this local copy to fill instead of the source's exam. The view receives
    // its address, so the copy has to stay in scope until DrawSignal has returned.
    vexacore::ExamData window = exam;
    int32_t startMs = position;
    if (m_params.longExam != 0 && m_source.longRecord != nullptr) {
        // The long record's window begins at the position.
        if (m_source.longRecord->SetScreenData(position, std::max<int32_t>(span, 1), &window,
                                               &window.filters) != 1) {
            m_errors.push_back("print error 68383");
        }
        view = std::make_unique<CLongRecordView>(m_source.longRecord, &window);
        startMs = 0;
    } else if (m_source.leads != nullptr) {
        // The plain samples hold the whole exam, so startMs stays at the page position here. A
        // sampling rate or multiplier of zero or less is replaced by 500.
        view = std::make_unique<CLeadGroupView>(
            m_source.leads, exam.nSamplesPerLead, exam.nSamplingRate > 0 ? exam.nSamplingRate : 500,
            exam.nAmplitudeMultiplier > 0 ? exam.nAmplitudeMultiplier : 500);
    } else {
        return 0;
    }
    view->Select(positions);

    std::vector<uint16_t> spikes;
    if (m_source.scp != nullptr) {
        for (const vexacore::spikeMeasurement& s : m_source.scp->globalMeasurements.spikes) {
            spikes.push_back(s.time);
        }
    }
    DrawSignalParams p;
    p.widthCm = widthCm;
    p.pageLeft = left;
    p.gridTop = top;
    p.gridBottom = bottom;
    p.speed = m_params.speed;
    p.amplitude = m_params.amplitude;
    p.rowCount = static_cast<int>(positions.size());
    // The two-column layout is made for twelve rows; another number of rows falls back to one
    // column even if two were asked for.
    p.bTwoColumns = bTwoColumns && positions.size() == 12;
    p.startMs = startMs;
    p.spikes = spikes.empty() ? nullptr : &spikes;
    // Spike times are matched against the position in the recording, also for a long record, where
    // startMs has been set to 0.
    p.spikeStartMs = position;
    CCanvasTraceTarget target(&canvas);
    // The right column goes on where the left one ends.
    target.SetPositionText(PositionClock(position),
                           p.bTwoColumns ? PositionClock(position + PageSpanMs()) : std::string());
    const DrawSignalLayout layout = DrawSignal(p, view.get(), nullptr, target);
    // The values are appended and not assigned, because a page with a rhythm strip calls this
    // method twice for the same record.
    page->baselines.insert(page->baselines.end(), layout.baselines.begin(), layout.baselines.end());
    page->traceX.insert(page->traceX.end(), layout.traceX.begin(), layout.traceX.end());
    return target.Segments();
}

// Prints one sheet and returns true if it must be called again. The group counter steps through
// the lead groups of one stretch of time, and the page counter moves on to the next stretch.
bool CPrintManager::PrintSignalPage(CPageCanvas& canvas) {
    const bool bLandscape = m_params.landscape != 0;
    // The previous call asked for the report. It opens its own page, so this has to come before
    // BeginPage, and false ends the loop in PrintPages.
    if (!bLandscape && m_bReportNext) {
        PrintAnalysisReport(canvas);
        return false;
    }
    canvas.BeginPage(bLandscape);
    const Geometry g = PageGeometry(canvas);
    const bool bAuto = m_params.autoChannels != 0;
    const int32_t span = PageSpanMs();
    const int32_t start = m_params.startTime == 0 ? 0 : m_source.currentPositionMs;

    // Taken before the counter moves, since the footer prints this number plus one. In automatic
    // mode the counter rises only after the last group, so the sheets of one stretch of time share
    // a page number.
    m_nPageNumber = m_nPageCounter;
    int32_t position = start;
    if (m_params.pages > 1) {
        // Pages follow each other by one span: from 0 with 6900 ms, the third page has counter 2
        // and begins at 13800 ms.
        position = start + m_nPageCounter * span;
        if (!bAuto) {
            ++m_nPageCounter;
        }
    }
    m_nPrintPos = position;

    std::vector<int> positions;
    // Number of sheets needed for twelve leads: 12 channels give 1, 6 give 2, 3 give 4. The inner
    // limit avoids a division by zero and the outer one keeps at least one sheet when there are
    // more than 12 channels.
    const int groups = bAuto ? std::max(1, 12 / std::max(1, m_params.channelCount)) : 1;
    bool bTwoColumns = bLandscape && m_params.twoColumns != 0;
    if (bAuto) {
        if (m_nGroupCounter >= groups) {
            m_nGroupCounter = 0;
        }
        positions = PrintPositions(m_params, m_nGroupCounter);
        ++m_nGroupCounter;
        // The last group of this stretch is being printed, so the next call works on the following
        // position. The group counter keeps its value until then, because the test for further
        // sheets below still reads it.
        if (m_nGroupCounter >= groups) {
            ++m_nPageCounter;
        }
    } else {
        positions = PrintPositions(m_params, 0);
        bTwoColumns = false;
    }
    bTwoColumns = bTwoColumns && positions.size() == 12;
    const bool bStrip = bTwoColumns && m_params.rhythmStrip != 0;

    PrintGrid(canvas, g.left, g.gridTop, g.gridW, g.gridH, m_params.amplitude,
              static_cast<int>(positions.size()), bStrip, true);
    // The number selects the header layout, and both header methods must get the same one, as
    // their boxes are placed side by side in landscape and below each other in portrait.
    const int type = bLandscape ? 2 : 3;
    PrintExamData(canvas, g.left, g.top, g.pageWidth, type);
    PrintPatientData(canvas, g.left, g.top, g.pageWidth, type);
    bool bShort = false;
    if (m_params.anaWithSignal != 0) {
        bShort = PrintShortAnaResult(canvas, g.left, g.top);
    }

    // The offsets 525, 537 and 672 used for the traces go with the borders that PrintGridLines
    // draws at 525 and 537, so a change must be made in both places.
    const double bandBottom = bStrip ? g.gridTop + 525 : g.gridTop + g.gridH * U;
    // A long record's window holds the whole unhalved span, for the rhythm strip.
    const int32_t loadSpan = bStrip ? span * 2 : span;
    PrintedPage page;
    page.gridTop = g.gridTop;
    int segments = DrawRows(canvas, positions, g.left, g.gridW, g.gridTop, bandBottom, bTwoColumns,
                            position, loadSpan, &page);
    if (bStrip) {
        segments += DrawRows(canvas, {1}, g.left, g.gridW, g.gridTop + 537, g.gridTop + 672, false,
                             position, loadSpan, &page);
    }

    page.pageNumber = m_nPageNumber + 1;
    page.positionMs = position;
    page.spanMs = span;
    page.positions = positions;
    page.bShortAnalysis = bShort;
    page.segments = segments;
    m_pages.push_back(page);

    bool bMore = false;
    // Remaining groups come first, because they belong to the same stretch of time and must be
    // printed even when just one page was asked for.
    if (bAuto && m_nGroupCounter < groups) {
        bMore = true;
    } else if (m_params.pages <= 1) {
        bMore = false;
    } else if (m_nPageCounter >= m_params.pages) {
        bMore = false;
    } else if (static_cast<int64_t>(position) + span + 1000 > m_params.examLength) {
        bMore = false;
    } else {
        bMore = true;
    }
    // When the signal of a portrait printer job is finished, one more call is requested and the
    // flag turns it into the report. The flag stays set until BeginJob clears it.
    if (!bMore && m_bPrinterJob && !bLandscape && m_params.printReport != 0 && AnalysisPresent()) {
        m_bReportNext = true;
        bMore = true;
    }
    canvas.EndPage();
    return bMore;
}

// Draws the grid in three passes, from millimetres over half centimetres to centimetres. Each pass
// sets its pen, collects its lines and strokes them before the next pen is set. The parameter
// pdfGrid matters for a PDF only: 0 draws nothing, 2 draws in grey and other values draw in
// colour.
void CPrintManager::PrintGridLines(CPageCanvas& canvas, double x, double y, double widthCm,
                                   double heightCm, bool bGap) const {
    const bool bPdf = canvas.IsPdf();
    const int mode = m_params.pdfGrid;
    if (bPdf && mode == 0) {
        return;  // without the millimetre grid no grid line at all
    }
    const bool bColour = mode != 2;
    const bool bLines = m_params.pdfGridLines != 0;
    // Applies to the printer pens alone. A thickness of 25 gives the factor 1.5, so the millimetre
    // pen of 0.70 becomes 1.05.
    const double factor = 1.0 + m_params.gridThickness / 50.0;
    const double right = x + widthCm * U;
    const double bottom = y + heightCm * U;
    const double middle = x + widthCm * U / 2;
    std::vector<Region> regions;
    if (bGap) {
        // The grid is cut into the left column, the right column from 8 units past the middle, and
        // the strip over the full width below. Lines are clipped to these parts, which leaves the
        // space between them white.
        regions = {
            {x, y, middle, y + 527}, {middle + 8, y, right, y + 527}, {x, y + 539, right, bottom}};
    } else {
        regions = {{x, y, right, bottom}};
    }
    CGridPath path(canvas, regions);
    // Cells are counted in whole centimetres, so a fraction of a centimetre in the size would get
    // no lines of its own.
    const int W = static_cast<int>(widthCm);
    const int H = static_cast<int>(heightCm);

    // Millimetres first, so the stronger lines lie on top.
    if (!bPdf) {
        canvas.SetPen(0.70 * factor, kDimGrey);
    } else if (bLines) {
        canvas.SetPen(Pt(bColour ? 0.35 : 0.25),
                      bColour ? PageRgb{0.89, 0.70, 0.70} : PageRgb{0.70, 0.70, 0.70});
    } else {
        canvas.SetPen(Pt(bColour ? 1.0 : 0.7),
                      bColour ? PageRgb{0.99, 0.62, 0.42} : PageRgb{0.5, 0.5, 0.5});
    }
    if (bPdf && bLines) {
        for (int c = 0; c < W; ++c) {
            for (int i = 1; i <= 9; ++i) {
                // The fifth millimetre is left to the half-centimetre pass, which has its own pen;
                // drawn here too, it would be covered twice.
                if (i != 5) {
                    path.Vertical(x + c * U + i * kMm, y, bottom);
                }
            }
        }
        for (int r = 0; r < H; ++r) {
            for (int j = 1; j <= 9; ++j) {
                if (j != 5) {
                    path.Horizontal(y + r * U + j * kMm, x, right);
                }
            }
        }
    } else {
        // Instead of full lines, short vertical ticks mark the millimetre crossings. Leaving out
        // the fifth row and column gives 8 * 8 = 64 ticks in a square centimetre.
        const double tick = bPdf ? 0.6 : 0.9;
        for (int c = 0; c < W; ++c) {
            for (int r = 0; r < H; ++r) {
                for (int i = 1; i <= 9; ++i) {
                    for (int j = 1; j <= 9; ++j) {
                        if (i != 5 && j != 5) {
                            path.Tick(x + c * U + i * kMm, y + r * U + j * kMm, tick);
                        }
                    }
                }
            }
        }
    }
    path.Stroke();

    // Half centimetres.
    if (!bPdf) {
        canvas.SetPen(0.40 * factor, kGrey);
    } else {
        canvas.SetPen(Pt(bColour ? 0.5 : 0.25),
                      bColour ? PageRgb{0.90, 0.65, 0.65} : PageRgb{0.60, 0.60, 0.60});
    }
    for (int c = 0; c < W; ++c) {
        path.Vertical(x + (c + 0.5) * U, y, bottom);
    }
    path.Stroke();
    // In the grey PDF grid the horizontal half-centimetre lines get a wider pen than the vertical
    // ones, which is why the vertical ones have already been stroked.
    if (bPdf && !bColour) {
        canvas.SetPen(Pt(0.35), PageRgb{0.60, 0.60, 0.60});
    }
    for (int r = 0; r < H; ++r) {
        path.Horizontal(y + (r + 0.5) * U, x, right);
    }
    path.Stroke();

    // Centimetres.
    if (!bPdf) {
        canvas.SetPen(0.45 * factor, kDimGrey);
    } else {
        canvas.SetPen(Pt(bColour ? 0.65 : 0.36),
                      bColour ? PageRgb{0.80, 0.52, 0.52} : PageRgb{0.38, 0.38, 0.38});
    }
    // Counting up to and including W also draws the closing border, so 18 cm give 19 lines.
    for (int c = 0; c <= W; ++c) {
        path.Vertical(x + c * U, y, bottom);
    }
    for (int r = 0; r <= H; ++r) {
        path.Horizontal(y + r * U, x, right);
    }
    path.Stroke();
    // These borders go straight to the canvas. The line at 537 lies between the regions, which end
    // at 527 and start again at 539, so the clipping path would drop it. They use the centimetre
    // pen that is still set.
    if (bGap) {
        canvas.MoveTo(x, y + 525);
        canvas.LineTo(right, y + 525);
        canvas.MoveTo(x, y + 537);
        canvas.LineTo(right, y + 537);
        canvas.MoveTo(middle + 8, y);
        canvas.LineTo(middle + 8, y + 525);
        canvas.Stroke();
    }
}

// Draws the calibration pulse at the left edge of the grid. The baseline b depends on the number
// of rows, and y grows downwards, so the top of the pulse is at b - h.
void CPrintManager::PrintCalibration(CPageCanvas& canvas, double x, double y, double widthCm,
                                     double heightCm, int amplitude, int rows) const {
    // The amplitude is in mm per mV, so the height stands for 1 mV: 10 gives one centimetre, 5
    // gives half a centimetre.
    const double h = U * amplitude / 10.0;
    double b = 0;
    const double half = heightCm * U / 2;
    const double halfPlus = (heightCm + 1) * U / 2;
    // A narrow grid, such as the 8 cm one of the report, puts the pulse just below its middle
    // whatever the number of rows.
    if (widthCm < 15) {
        b = y + half + 10;
    } else {
        switch (rows) {
            case 1:
                b = y + h + 45;
                break;
            case 3:
                b = y + halfPlus - 45;
                break;
            case 5:
                b = y + halfPlus + 65;
                break;
            case 7:
                b = y + halfPlus + 44;
                break;
            case 8:
            case 10:
                b = y + half + 20;
                break;
            case 9:
            case 11:
                b = y + halfPlus + U / 5;
                break;
            default:
                b = y + half + 40;
                break;
        }
    }
    const double xs = x + 6;
    if (canvas.IsPdf()) {
        canvas.SetPen(Pt(0.4), PageRgb{0.96, 0, 0});
    } else {
        canvas.SetPen(1.0, kBlack);
    }
    // The pulse rises half a centimetre after xs, stays up for half a centimetre and returns to
    // the baseline for another half.
    canvas.MoveTo(xs + 5, b);
    canvas.LineTo(xs + U / 2, b);
    canvas.LineTo(xs + U / 2, b - h);
    canvas.LineTo(xs + U, b - h);
    canvas.LineTo(xs + U, b);
    canvas.LineTo(xs + U * 1.5, b);
    canvas.Stroke();
    // Goes back to black, so that a later stroke that sets no pen of its own does not come out in
    // the red of the PDF pulse.
    canvas.SetPen(canvas.IsPdf() ? Pt(1.0) : 1.0, kBlack);
}

// Writes the settings line and the maker line under the grid. Page numbers appear only if more
// than one page was requested. Without an exam the filter label stands alone.
void CPrintManager::PrintFooter(CPageCanvas& canvas, double x, double y) const {
    canvas.Text(x - 2, y, "Time scale: " + SpeedText(m_params.speed) + " mm/s", 9, false,
                kTextColour);
    canvas.Text(x + 135, y, "Amplitude: " + Num(m_params.amplitude) + " mm/mV", 9, false,
                kTextColour);
    std::string filters = "Filters:";
    if (m_source.exam != nullptr) {
        // The high-pass value is held in hundredths of a hertz and %g drops needless zeros. With
        // 5, 150 and 50 the text reads "Filters:0.05/150/50 Hz"; a zero for the high-pass or mains
        // filter is shown as "-".
        const vexacore::online_sig_filters& f = m_source.exam->filters;
        if (f.highPass == 0) {
            filters += "-";
        } else {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%g", f.highPass / 100.0);
            filters += buffer;
        }
        filters +=
            "/" + Num(f.lowPass) + "/" + (f.mains == 0 ? std::string("-") : Num(f.mains)) + " Hz";
    }
    canvas.Text(x + 300, y, filters, 9, false, kTextColour);
    canvas.Text(x + 420, y, "Quorvi PC Base  ver:" + m_source.version, 9, false, kTextColour);
    if (m_params.pages > 1) {
        canvas.Text(x + 570, y, "Page " + Num(m_nPageNumber + 1), 9, false, kTextColour);
    }
    canvas.Text(x - 2, y + 18, m_source.maker + "    " + m_source.makerWeb, 8, false, kTextColour);
}

// Combines lines, pulse and footer, and drops what a small grid has no room for. The report's grid
// of 8 by 11 cm is too low for the strip gap and too narrow for the footer.
void CPrintManager::PrintGrid(CPageCanvas& canvas, double x, double y, double widthCm,
                              double heightCm, int amplitude, int rows, bool bGap,
                              bool bFooter) const {
    PrintGridLines(canvas, x, y, widthCm, heightCm, bGap && heightCm > 12);
    PrintCalibration(canvas, x, y, widthCm, heightCm, amplitude, rows);
    if (bFooter && widthCm > 15) {
        PrintFooter(canvas, x, y + heightCm * U + 1);
    }
}

// A year up to 1890 counts as not set and gives an empty text, so the date field on the page
// simply stays blank.
std::string CPrintManager::DateText(const vexacore::ARBaseDate& date) const {
    if (date.year <= 1890) {
        return std::string();
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d.%02d.%02d", date.year, date.month, date.day);
    return buffer;
}

// An hour outside 0 to 24 marks the time as not set and gives an empty text.
std::string CPrintManager::TimeText(const vexacore::ARBaseTime& time) const {
    if (time.hour < 0 || time.hour > 24) {
        return std::string();
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    return buffer;
}

// Clock time at a position in the recording, used for the trace labels and the analysis start. If
// the exam's year is outside 1901 to 2199, the seconds since the start are given instead, for
// example "6 s" for 6900 ms.
std::string CPrintManager::PositionClock(int32_t positionMs) const {
    if (m_source.exam == nullptr) {
        return std::string();
    }
    const vexacore::ExamData& exam = *m_source.exam;
    if (exam.examDate.year < 1901 || exam.examDate.year > 2199) {
        return Num(positionMs / 1000) + " s";
    }
    // Adding 200 ms before the whole division moves positions from 0.8 s upwards to the next
    // second: 6900 ms count as 7 s, 6700 ms as 6 s.
    int64_t seconds = exam.examTime.hour * 3600 + exam.examTime.minute * 60 + exam.examTime.second +
                      (static_cast<int64_t>(positionMs) + 200) / 1000;
    // Wraps past midnight. An exam begun at 23:59:58 gives 86398 + 7 = 86405 at 6900 ms, which
    // becomes 5 and prints 00:00:05.
    seconds %= 86400;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buffer;
}

// The type selects the place: 2 for the landscape header, 3 for the portrait header, 1 for the
// right half of the report and 4 for the description page. Type 1 draws no box, because
// PrintInterpretation frames that area. Another type draws no text.
void CPrintManager::PrintExamData(CPageCanvas& canvas, double left, double top, double width,
                                  int type) const {
    if (m_source.exam == nullptr) {
        return;
    }
    const vexacore::ExamData& exam = *m_source.exam;
    const bool bPdf = canvas.IsPdf();
    const double dateSize = bPdf ? 11 : 10;
    const std::string date = DateText(exam.examDate);
    const std::string time = TimeText(exam.examTime);
    char16_t lengthBuffer[100] = {};
    vexacore::CreateTimeLenStr(exam.nDuration, lengthBuffer, sizeof lengthBuffer);
    const std::string length = Utf16ToUtf8(lengthBuffer);
    canvas.SetPen(bPdf ? Pt(1.0) : 1.0, kBlack);
    if (type == 2 || type == 3) {
        // In landscape the box is 320 units wide and the patient box starts exactly at left + 320;
        // in portrait it takes the full width with the patient box below it.
        canvas.Rectangle(left, top - 15, type == 2 ? 320 : width, type == 2 ? 30 : 27);
        canvas.Text(left + 2, top - 13, "ECG examination", 12, false, kTextColour);
        canvas.Text(left + 135, top - 10, "Date:", 10, false, kTextColour);
        canvas.Text(left + 180, top - 10, date, dateSize, false, kTextColour);
        canvas.Text(left + 255, top - 10, time, dateSize, false, kTextColour);
        if (type == 3) {
            canvas.Text(left + 345, top - 10, length, 10, false, kTextColour);
        }
    } else if (type == 1) {
        const double x = left + width / 2;
        canvas.Text(x + 1, top + 5, "Date:", 10, false, kTextColour);
        canvas.Text(x + 70, top + 5, date, dateSize, false, kTextColour);
        canvas.Text(x + 150, top + 5, time, dateSize, false, kTextColour);
        canvas.Text(x + 1, top + 25, "Length:", 10, false, kTextColour);
        canvas.Text(x + 100, top + 25, length, 10, false, kTextColour);
        canvas.Text(x + 1, top + 45,
                    "Analysis start time:   " + PositionClock(m_params.analysisStart), 10, false,
                    kTextColour);
    } else if (type == 4) {
        const double x = left + width / 2 + 20;
        canvas.Rectangle(x, top, width / 2 - 20, 160);
        canvas.Text(x + 1, top + 20, "Date:", 10, false, kTextColour);
        canvas.Text(x + 70, top + 20, date, dateSize, false, kTextColour);
        canvas.Text(x + 150, top + 20, time, dateSize, false, kTextColour);
        canvas.Text(x + 1, top + 40, "Length:", 10, false, kTextColour);
        canvas.Text(x + 100, top + 40, length, 10, false, kTextColour);
    }
}

// Type 1 prints a table in a box of its own, types 2 and 3 a single line in the page header; for
// another type the texts are made but not printed. A birth date outside the checked ranges leaves
// both the date and the age blank.
void CPrintManager::PrintPatientData(CPageCanvas& canvas, double left, double top, double width,
                                     int type) const {
    if (m_source.patient == nullptr) {
        return;
    }
    const vexacore::PatientData& patient = *m_source.patient;
    const bool bPdf = canvas.IsPdf();
    std::string born;
    std::string age;
    const vexacore::ARBaseDate& b = patient.birthDate;
    if (b.year > 1890 && b.month >= 1 && b.month <= 12 && b.day >= 1 && b.day <= 31) {
        born = DateText(b);
        int year = m_source.todayYear;
        int month = m_source.todayMonth;
        // A year of 0 in the source means that the system date is used. The C library counts years
        // from 1900 and months from 0, hence the two corrections.
        if (year == 0) {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            year = local.tm_year + 1900;
            month = local.tm_mon + 1;
        }
        int years = year - b.year;
        // Someone born in July 1960 whose page is printed in May 2024 gets 64 - 1 = 63.
        if (month < b.month) {
            --years;
        }
        age = Num(years);
    }
    const std::string first = FieldUtf8(patient.szFirstName);
    const std::string last = FieldUtf8(patient.szLastName);
    canvas.SetPen(bPdf ? Pt(1.0) : 1.0, kBlack);
    if (type == 1) {
        canvas.Rectangle(left, top, 316, 160);
        canvas.Text(left + 53, top + 3, "Patient data", 12, false, kTextColour);
        const double size = bPdf ? 11 : 10;
        // Labels and values are matched by index, so both lists must keep the same order and the
        // same length as the loop.
        const char* labels[] = {
            "First Name:", "Surname:", "2nd Surname:", "Sex:", "Age:", "Born date:"};
        const std::string sex = patient.nSex == 1 ? "Male" : (patient.nSex == 2 ? "Female" : " ");
        const std::string values[] = {first, last,       FieldUtf8(patient.szSecondLastName),
                                      sex,   "  " + age, "  " + born};
        for (int i = 0; i < 6; ++i) {
            const double y = top + 3 + 22 * (i + 1);
            canvas.Text(left + 5, y, labels[i], 10, false, kTextColour);
            canvas.Text(left + 110, y, values[i], size, false, kTextColour);
        }
        return;
    }
    const std::string line = first + " " + last + "    Born date:  " + born + "  Age:  " + age;
    if (type == 2) {
        canvas.Rectangle(left + 320, top - 15, 707, 30);
        canvas.Text(left + 325, top - 10, line, 10, false, kTextColour);
    } else if (type == 3) {
        canvas.Rectangle(left, top + 12, width, 28);
        canvas.Text(left + 5, top + 20, line, 10, false, kTextColour);
    }
}

// Prints the main measurements next to the signal and returns whether it did. It relies on
// m_nPrintPos, so PrintSignalPage must set the position before calling it.
bool CPrintManager::PrintShortAnaResult(CPageCanvas& canvas, double left, double top) const {
    const vexacore::qrsMeasurement* q = FirstQrs();
    if (!AnalysisPresent() || q == nullptr || m_params.examLength < 9000) {
        return false;
    }
    // In an exam longer than 15000 ms the values go only on the page that begins exactly at the
    // analysis start. With pages of 6900 ms from 0, a start of 13800 puts them on the third page.
    if (m_params.examLength > 15000 && m_nPrintPos != m_params.analysisStart) {
        return false;
    }
    const vexacore::section7& g = m_source.scp->globalMeasurements;
    std::string first;
    // A mean RR interval of 0 means no rate and would divide by zero. Otherwise 60000 ms per
    // minute are divided by it, so 800 gives 75.
    if (g.averageRR != 0) {
        first += "HR=" + Num(60000 / g.averageRR) + "/min";
    }
    first += "  P=" + Num(q->pOffset - q->pOnset) + "ms";
    if (q->prInterval >= 0) {
        first += "  PR=" + Num(q->prInterval) + "ms";
    }
    first += "  *QRS=" + Num(q->qrsOffset - q->qrsOnset) + " ms";
    std::string second = " QT=";
    if (q->qtInterval > 0) {
        second += Num(q->qtInterval);
    }
    second += "ms";
    if (g.QTc != vexacore::kNotComputed) {
        second += "  QTc=" + Num(g.QTc) + "ms";
    }
    const bool bPdf = canvas.IsPdf();
    canvas.SetPen(bPdf ? Pt(1.0) : 1.0, kBlack);
    // In landscape the box sits directly under the grid, which starts at top + 15 and is 17 cm
    // high. In portrait the values are split over two boxes at the right of the header.
    if (m_params.landscape != 0) {
        const double y = top + 17 * U + 15;
        canvas.Rectangle(left + 615, y, 415, 24);
        canvas.Text(left + 618, top + 17 * U + 17, first + second, bPdf ? 9 : 9.5, false,
                    kTextColour);
    } else {
        canvas.Rectangle(left + 420, top - 15, 292, 28);
        canvas.Rectangle(left + 540, top + 13, 172, 28);
        canvas.Text(left + 422, top - 5, first, bPdf ? 9 : 10, false, kTextColour);
        canvas.Text(left + 542, top + 23, second, bPdf ? 9 : 9.5, false, kTextColour);
    }
    return true;
}

// Builds the one-page report, in portrait whatever the signal pages use. The parts are placed by
// fixed offsets from left and top, so a change in the height of one part may run into the next.
void CPrintManager::PrintAnalysisReport(CPageCanvas& canvas) {
    canvas.BeginPage(false);
    double left = 45;
    double top = 70;
    const double width = 707;
    if (!canvas.IsPdf()) {
        const PageFrame frame = canvas.Frame();
        left = std::min(frame.left, 45.0);
        top = std::clamp(frame.top, 22.0, 70.0);
    }
    canvas.Text(left + width / 2 - 100, top - 26, "Analisis and interpretation result", 14, false,
                kTextColour);
    PrintPatientData(canvas, left, top, width, 1);
    PrintExamData(canvas, left, top, width, 1);
    PrintReferenceLeads(canvas, left, top);
    PrintDiagnosticTable(canvas, left, top);
    PrintInterpretation(canvas, left, top, width);
    const double size = canvas.IsPdf() ? 8 : 9;
    canvas.Text(left + 140, top + 983,
                "durations in ms, amplitudes in \xC2\xB5V, areas in \xC2\xB5V * ms * 0.01", size,
                false, kTextColour);
    canvas.Text(
        left + 2, top + 1008,
        m_source.maker + " " + m_source.makerWeb + "       Quorvi PC Base ver:" + m_source.version,
        size, false, kTextColour);
    PrintedPage page;
    // The number follows from the pages recorded so far in this job, so after three recorded
    // signal sheets the report is number 4.
    page.pageNumber = static_cast<int>(m_pages.size()) + 1;
    page.bReport = true;
    m_pages.push_back(page);
    canvas.EndPage();
}

// Draws the representative beats with measurement marks on a small grid. Speed and amplitude are
// fixed at 25 mm/s and 10 mm/mV, independent of the settings of the signal pages.
void CPrintManager::PrintReferenceLeads(CPageCanvas& canvas, double left, double top) {
    PrintSignalParams saved = m_params;
    // The grid is drawn even if the PDF setting turns it off, since 0 is raised to 1 for this
    // call. The change is made in the member PrintGrid reads, so the saved copy must be put back
    // before the first return.
    m_params.pdfGrid = saved.pdfGrid != 0 ? saved.pdfGrid : 1;
    PrintGrid(canvas, left, top + 180, 8, 11, 10, 12, false, false);
    m_params = saved;
    if (m_source.beats == nullptr || m_source.scp == nullptr) {
        return;
    }
    CRepresentativeBeatsView view(m_source.beats, m_source.scp);
    DrawSignalParams p;
    p.widthCm = 8;
    p.pageLeft = left + 15;
    p.gridTop = top + 190;
    p.gridBottom = top + 620;
    p.speed = 250;
    p.amplitude = 10;
    p.bAnalysis = true;
    p.bTwoColumns = true;
    p.rowCount = 12;
    CCanvasTraceTarget target(&canvas);
    const DrawSignalLayout layout = DrawSignal(p, &view, nullptr, target);
    const vexacore::qrsMeasurement* q = FirstQrs();
    if (q == nullptr) {
        return;
    }
    // The measurement marks of each beat.
    canvas.SetPen(canvas.IsPdf() ? Pt(0.25) : 0.5,
                  canvas.IsPdf() ? PageRgb{0.68, 0, 0.34} : kDeepPink);
    const int16_t marks[] = {q->pOnset, q->pOffset, q->qrsOnset, q->qrsOffset, q->tOffset};
    bool bAny = false;
    for (size_t row = 0; row < layout.baselines.size(); ++row) {
        for (int16_t mark : marks) {
            // A mark that is negative or has one of the missing values has no place on the trace
            // and is skipped.
            if (mark < 0 || Missing(mark)) {
                continue;
            }
            // At 25 mm/s one millisecond is 25 / 10000 cm, so a mark at 400 ms lies exactly one
            // centimetre right of the trace start. The 25 must agree with p.speed above.
            const double x = layout.traceX[row] + (25 * U * mark) / 10000.0;
            canvas.MoveTo(x, layout.baselines[row] - 10);
            canvas.LineTo(x, layout.baselines[row] + 10);
            bAny = true;
        }
    }
    if (bAny) {
        canvas.Stroke();
    }
}

// Prints a row for each measurement and a column for each lead, up to twelve leads. The extra
// offset of a row pushes the three blocks 8 units apart.
void CPrintManager::PrintDiagnosticTable(CPageCanvas& canvas, double left, double top) const {
    if (m_source.scp == nullptr || m_source.scp->leadMeasurements.fields.empty()) {
        return;
    }
    struct Row {
        const char* label;
        int value;  // section-10 index; -1 heading, -2 Q/R, -3 R/S
        int extra;
    };
    static const Row rows[] = {
        {"measurement in QRS", -1, 0}, {"Q duration", 4, 0},           {"Q amplitude", 9, 0},
        {"R duration", 5, 0},          {"R amplitude", 10, 0},         {"S duration", 6, 0},
        {"S amplitude", 11, 0},        {"Q/R value", -2, 0},           {"R/S value", -3, 0},
        {"integral", 50, 0},           {"measurement in ST-T", -1, 8}, {"ST amplitude", 28, 8},
        {"T+ amplitude", 17, 8},       {"T- amplitude", 18, 8},        {"integral", 51, 8},
        {"measurement in P", -1, 16},  {"P+ amplitude", 15, 16},       {"P- amplitude", 16, 16},
        {"integral", 52, 16},
    };
    const double y0 = top + 650;
    const auto& fields = m_source.scp->leadMeasurements.fields;
    const size_t columns = std::min<size_t>(fields.size(), 12);
    for (size_t i = 0; i < columns; ++i) {
        canvas.Text(left + 95 + 50 * i, y0, fields[i].leadName, 9, false, kTextColour);
    }
    // The sign is dropped, so a Q of -200 against an R of 800 gives "0.25". A divisor of 0 gives
    // "-".
    auto ratio = [](int a, int b) {
        if (b == 0) {
            return std::string("-");
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.2f", std::fabs(static_cast<double>(a) / b));
        return std::string(buffer);
    };
    // The count must match the table above. The last row ends up at 19 * 15.5 + 16 = 310.5 below
    // y0, just above the line with the units.
    for (int r = 0; r < 19; ++r) {
        const Row& row = rows[r];
        const double y = y0 + (r + 1) * 15.5 + row.extra;
        canvas.Text(left, y, row.label, 9, false, kTextColour);
        if (row.value == -1) {
            continue;
        }
        for (size_t i = 0; i < columns; ++i) {
            const int16_t* v = fields[i].values;
            std::string text;
            if (row.value == -2) {
                text = ratio(v[9], v[10]);
            } else if (row.value == -3) {
                // A value that was not measured leaves its cell empty instead of printing the
                // marker number.
                text = ratio(v[10], v[11]);
            } else if (v[row.value] != vexacore::kNotMeasured) {
                text = Num(v[row.value]);
            }
            canvas.Text(left + 95 + 50 * i, y, text, 9, false, kTextColour);
        }
    }
}

// Fills the right side of the report: the upper box frames the exam data already printed there and
// adds the measurements, the lower one takes the statements. Without a complete analysis, or with
// more than 500 statements, both boxes are left out.
void CPrintManager::PrintInterpretation(CPageCanvas& canvas, double left, double top,
                                        double width) const {
    const vexacore::qrsMeasurement* q = FirstQrs();
    if (!AnalysisPresent() || q == nullptr || m_source.scp->statements.statements.size() > 500) {
        return;
    }
    const bool bPdf = canvas.IsPdf();
    const double x = left + width / 2;
    canvas.SetPen(bPdf ? Pt(1.0) : 1.0, kBlack);
    canvas.Rectangle(x - 10, top, width / 2 + 20 - (bPdf ? 8 : 0), 255);
    const vexacore::section7& g = m_source.scp->globalMeasurements;
    const double size = bPdf ? 9 : 10;
    std::string hr = "HR   ";
    if (g.averageRR != 0) {
        hr += Num(60000 / g.averageRR);
    }
    canvas.Text(x + 1, top + 80, hr + "  /min", size, false, kTextColour);
    std::string p = "P   " + Num(q->pOffset - q->pOnset) + "  ms";
    if (q->prInterval >= 0) {
        p += "      PR " + Num(q->prInterval) + " ms";
    }
    canvas.Text(x + 1, top + 100, p, size, false, kTextColour);
    canvas.Text(x + 1, top + 120, "*QRS " + Num(q->qrsOffset - q->qrsOnset) + "  ms", size, false,
                kTextColour);
    std::string qt = "QT " + (q->qtInterval > 0 ? Num(q->qtInterval) : std::string()) + " ms";
    if (!Missing(g.QTc)) {
        qt += "      QTc " + Num(g.QTc) + " ms";
    }
    if (!Missing(g.QTr)) {
        qt += "     QTr " + Num(g.QTr) + " %";
    }
    canvas.Text(x + 1, top + 140, qt, size, false, kTextColour);
    canvas.Text(x + 1, top + 170, "Frontal vector:", size, false, kTextColour);
    // Label and degree sign are printed even without a value, so the lines keep their form. The
    // sign is given as its two UTF-8 bytes.
    auto axis = [](const char* label, int value) {
        return std::string(label) + (Missing(value) ? std::string() : Num(value)) + "\xC2\xB0";
    };
    canvas.Text(x + 106, top + 170, axis("P   ", q->pAxis), size, false, kTextColour);
    canvas.Text(x + 106, top + 190, axis("QRS  ", q->qrsAxis), size, false, kTextColour);
    canvas.Text(x + 106, top + 210, axis("T   ", q->tAxis), size, false, kTextColour);

    canvas.SetPen(bPdf ? Pt(1.0) : 1.0, kBlack);
    canvas.Rectangle(x - 10, top + 260, width / 2 + 20 - (bPdf ? 8 : 0), 360);
    // The frame has already been drawn, so with interpretation switched off an empty box remains
    // on the page.
    if (m_params.printInterpretation == 0) {
        return;
    }
    double y = top + 270;
    for (const vexacore::statement_field& s : m_source.scp->statements.statements) {
        for (const std::string& part : SplitStatement(s.text)) {
            // Lines start at 270 and step by 18, so the nineteenth stands at 594 and the next, at
            // 612, is no longer printed. A statement in two parts can therefore lose its second
            // one.
            if (y > top + 600) {
                return;  // the box is full
            }
            canvas.Text(x, y, CodePageToUtf8(part, m_source.language), 10, false, kTextColour);
            y += 18;
        }
    }
}

// Labels and values are paired by index. The four lines are 30 units apart and the last one stands
// at top + 110, inside the box of 150.
void CPrintManager::PrintHospitalData(CPageCanvas& canvas, double left, double top,
                                      double width) const {
    canvas.SetPen(canvas.IsPdf() ? Pt(1.0) : 1.0, kBlack);
    canvas.Rectangle(left, top, width, 150);
    const char* labels[] = {"Name:", "Street:", "City:", "Postal code:"};
    const std::u16string* values[] = {&m_source.hospital.name, &m_source.hospital.street,
                                      &m_source.hospital.city, &m_source.hospital.postalCode};
    for (int i = 0; i < 4; ++i) {
        const double y = top + 20 + 30 * i;
        canvas.Text(left + 20, y, labels[i], 11, false, kTextColour);
        canvas.Text(left + 120, y, Utf16ToUtf8(*values[i]), 11, false, kTextColour);
    }
}

// Draws the box and up to 25 lines of the description, and returns false if there were more. A
// missing description leaves an empty box and counts as fitting.
bool CPrintManager::PrintExamDesc(CPageCanvas& canvas, double left, double top,
                                  double width) const {
    canvas.SetPen(canvas.IsPdf() ? Pt(1.0) : 1.0, kBlack);
    canvas.Rectangle(left, top, width, 610);
    if (m_source.description == nullptr) {
        return true;
    }
    const std::string text = FieldUtf8(m_source.description->szDescription);
    // The measuring size of 11 must equal the one used for drawing below, otherwise lines would
    // run over the box or break too early.
    const std::vector<std::string> lines =
        WrapDescription(text, width - 10,
                        [&canvas](const std::string& s) { return canvas.TextWidth(s, 11, false); });
    // With a step of 24 the twenty-fifth line stands at top + 586, which is the last one to fit
    // into the height of 610.
    const size_t shown = std::min<size_t>(lines.size(), 25);
    for (size_t i = 0; i < shown; ++i) {
        canvas.Text(left + 10, top + 10 + 24 * i, lines[i], 11, false, kTextColour);
    }
    return lines.size() <= 25;
}

// Prints the description page from fixed blocks: hospital, patient and exam data side by side,
// then the text. A text that is too long is still printed as far as it fits; the message in
// m_errors and the result false, which PrintPages passes on, tell the caller.
bool CPrintManager::PrintExamDescription(CPageCanvas& canvas) {
    canvas.BeginPage(false);
    double left = 40;
    const double top = 60;
    const double width = 711;
    if (!canvas.IsPdf()) {
        left = std::min(canvas.Frame().left, 45.0);
    }
    canvas.Text(left + width / 2 - 100, 34, "Examination description", 14, false, kTextColour);
    PrintHospitalData(canvas, left, top + 20, width);
    PrintPatientData(canvas, left, top + 200, width, 1);
    PrintExamData(canvas, left, top + 200, width, 4);
    const bool bFits = PrintExamDesc(canvas, left, top + 400, width);
    canvas.Text(
        left + 160, top + 1035,
        m_source.maker + " " + m_source.makerWeb + "       Quorvi PC Base  ver:" + m_source.version,
        8, false, kTextColour);
    if (!bFits) {
        m_errors.push_back("Description is too long. Not all data has been printed.");
    }
    canvas.EndPage();
    return bFits;
}
