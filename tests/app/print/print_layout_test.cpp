// The print configurations as the settings store them, the page flow of print jobs (groups,
// spans, page counts, the report page), the blocks' texts and the file names made from patient
// data. No Qt: the pages are drawn on a recording canvas.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hes_test_files.h"
#include "print/layout/pdf_file_name.h"
#include "print/layout/print_manager.h"
#include "print/layout/print_params.h"
#include "print_test_exam.h"
#include "recording_canvas.h"
#include "vexacore/long_record.h"
#include "vexacore/settings.h"

namespace {

// Widens byte by byte, which is right for ASCII alone: a letter that takes two bytes in UTF-8
// would become two characters.
std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// --- Stored configurations -------------------------------------------------------------------

TEST(PrintConfiguration, NeverStoredLeavesTheDefaults) {
    vexacore::CMemorySettingsStore store;
    // Configuration 1 lives in the "Printing" branch and 2 in "Printing2".
    for (int configuration : {1, 2}) {
        PrintSignalParams p = DefaultPrintParams();
        EXPECT_EQ(ReadPrintParams(store, &p, configuration), 0);
        EXPECT_EQ(p, DefaultPrintParams());
        // The speed is kept in tenths of mm/s: 250 is printed as "25 mm/s" in the page header. The
        // amplitude is in whole mm/mV.
        EXPECT_EQ(p.speed, 250);
        EXPECT_EQ(p.amplitude, 10);
        EXPECT_EQ(p.channelCount, 3);
        EXPECT_EQ(p.pages, 1);
        EXPECT_EQ(p.landscape, 1);
        EXPECT_EQ(p.autoChannels, 1);
        EXPECT_EQ(p.printReport, 0);
        EXPECT_EQ(p.gridThickness, 10);
        EXPECT_EQ(p.anaWithSignal, 1);
        EXPECT_EQ(p.pdfGrid, 1);
        EXPECT_EQ(p.pdfGridLines, 0);
        EXPECT_EQ(p.printInterpretation, 1);
        EXPECT_EQ(p.twoColumns, 0);
        EXPECT_EQ(p.rhythmStrip, 0);
    }
    // Values without "speed" do not make a stored configuration.
    store.WriteValue(u"Printing2", u"amplitude", u"20");
    PrintSignalParams p = DefaultPrintParams();
    // 0 tells the caller that nothing was stored, and the stored amplitude of 20 must not slip
    // through.
    EXPECT_EQ(ReadPrintParams(store, &p, 2), 0);
    EXPECT_EQ(p.amplitude, 10);
}

struct ReadRule {
    const char16_t* name;
    const char16_t* stored;
    // A pointer to a member lets one loop check a different field in each row of the table.
    int PrintSignalParams::*field;
    int expected;  // what the field holds after reading over the defaults
};

TEST(PrintConfiguration, EachValueFollowsItsReadRule) {
    // The fields treat bad values differently: a speed of 0 or below gives the default 250, a
    // channel count of 5 gives 3, a grid thickness of 900 is cut to 100, and an unreadable page
    // count gives 0 rather than the default 1.
    const ReadRule rules[] = {
        {u"speed", u"0", &PrintSignalParams::speed, 250},
        {u"speed", u"-50", &PrintSignalParams::speed, 250},
        {u"speed", u"500", &PrintSignalParams::speed, 500},
        {u"amplitude", u"0", &PrintSignalParams::amplitude, 10},
        {u"amplitude", u"20", &PrintSignalParams::amplitude, 20},
        {u"canalNo", u"0", &PrintSignalParams::channelCount, 3},
        {u"canalNo", u"12", &PrintSignalParams::channelCount, 12},
        {u"canalNo", u"5", &PrintSignalParams::channelCount, 3},
        {u"2columns", u"-1", &PrintSignalParams::twoColumns, 0},
        {u"2columns", u"1", &PrintSignalParams::twoColumns, 1},
        {u"downIIchannel", u"1", &PrintSignalParams::rhythmStrip, 1},
        {u"anaWithSignal", u"0", &PrintSignalParams::anaWithSignal, 0},
        {u"anaWithSignal", u"-3", &PrintSignalParams::anaWithSignal, 1},
        {u"mm_grid_pdf", u"2", &PrintSignalParams::pdfGrid, 2},
        {u"mm_grid_pdf", u"-1", &PrintSignalParams::pdfGrid, 1},
        {u"pdf_grid_lines", u"1", &PrintSignalParams::pdfGridLines, 1},
        {u"onePage", u"7", &PrintSignalParams::pages, 7},
        {u"onePage", u"abc", &PrintSignalParams::pages, 0},  // unreadable: 0, prints one page
        {u"startTime", u"0", &PrintSignalParams::startTime, 0},
        {u"startTime", u"-1", &PrintSignalParams::startTime, -1},
        {u"timeSpan", u"0", &PrintSignalParams::timeSpan, 10000},
        {u"timeSpan", u"20000", &PrintSignalParams::timeSpan, 20000},
        {u"landscape", u"0", &PrintSignalParams::landscape, 0},
        {u"autoCanals", u"0", &PrintSignalParams::autoChannels, 0},
        {u"gridThickness", u"35", &PrintSignalParams::gridThickness, 35},
        {u"gridThickness", u"900", &PrintSignalParams::gridThickness, 100},
    };
    for (const ReadRule& rule : rules) {
        vexacore::CMemorySettingsStore store;
        // The speed makes the branch count as stored; without it the value under test would not be
        // read. A row that tests the speed itself overwrites this one on the next line.
        store.WriteValue(u"Printing", u"speed", u"250");
        store.WriteValue(u"Printing", rule.name, rule.stored);
        PrintSignalParams p = DefaultPrintParams();
        EXPECT_EQ(ReadPrintParams(store, &p, 1), 1);
        EXPECT_EQ(p.*rule.field, rule.expected)
            << std::string(rule.name, rule.name + std::char_traits<char16_t>::length(rule.name))
            << " stored as "
            << std::string(rule.stored,
                           rule.stored + std::char_traits<char16_t>::length(rule.stored));
    }
}

TEST(PrintConfiguration, InterpretationOnlyWithTheReport) {
    vexacore::CMemorySettingsStore store;
    store.WriteValue(u"Printing", u"speed", u"250");
    store.WriteValue(u"Printing", u"printAnaInterpret", u"1");
    store.WriteValue(u"Printing", u"printReport", u"0");
    PrintSignalParams p = DefaultPrintParams();
    ReadPrintParams(store, &p, 1);
    // The stored 1 for the interpretation does not change in this test; the report being off is
    // what turns it into 0 while reading.
    EXPECT_EQ(p.printInterpretation, 0);
    store.WriteValue(u"Printing", u"printReport", u"1");
    // Starts from the defaults again, so the 0 from the first reading cannot carry over.
    p = DefaultPrintParams();
    ReadPrintParams(store, &p, 1);
    EXPECT_EQ(p.printReport, 1);
    EXPECT_EQ(p.printInterpretation, 1);
}

TEST(PrintConfiguration, ManualSelectionReadsUpToTwelveFlags) {
    struct Case {
        const char16_t* stored;
        const char* flags;
    };
    // Shorter texts leave the remaining leads off: "101" switches on the first and third and gives
    // nine more zeros.
    const Case cases[] = {
        {u"101", "101000000000"},
        {u"0000000000011", "000000000001"},  // the 13th character is not a lead
        {u"x0 000000001", "101000000001"},   // any character but '0' is on
        {u"", "000000000000"},
    };
    for (const Case& c : cases) {
        vexacore::CMemorySettingsStore store;
        store.WriteValue(u"Printing2", u"speed", u"250");
        store.WriteValue(u"Printing2", u"manualSet", c.stored);
        PrintSignalParams p = DefaultPrintParams();
        p.manualSet[5] = 1;  // a stored selection replaces every flag
        ReadPrintParams(store, &p, 2);
        std::string flags;
        for (uint8_t f : p.manualSet) {
            flags += f != 0 ? '1' : '0';
        }
        EXPECT_EQ(flags, c.flags);
    }
}

TEST(PrintConfiguration, SavedConfigurationReadsBackAndPdfValuesLiveInTheFirst) {
    vexacore::CMemorySettingsStore store;
    PrintSignalParams p = DefaultPrintParams();
    p.speed = 500;
    p.amplitude = 20;
    p.channelCount = 12;
    p.twoColumns = 1;
    p.rhythmStrip = 1;
    p.pages = 4;
    p.startTime = 0;
    p.landscape = 0;
    p.printReport = 1;
    p.printInterpretation = 1;
    p.autoChannels = 0;
    p.gridThickness = 45;
    // The first and the last lead, so that the stored text shows both ends: a 1, ten zeros, a 1.
    p.manualSet[0] = p.manualSet[11] = 1;
    p.pdfGrid = 2;
    p.pdfGridLines = 1;
    SavePrintParams(store, p, 2);
    // The configuration dialog leaves the PDF values alone.
    EXPECT_FALSE(store.ReadValue(u"Printing2", u"mm_grid_pdf"));
    EXPECT_FALSE(store.ReadValue(u"Printing2", u"pdf_grid_lines"));
    // All twelve flags are written, whether set or not.
    EXPECT_EQ(*store.ReadValue(u"Printing2", u"manualSet"), u"100000000001");
    PrintSignalParams back = DefaultPrintParams();
    EXPECT_EQ(ReadPrintParams(store, &back, 2), 1);
    PrintSignalParams expected = p;
    expected.pdfGrid = 1;  // not stored there
    expected.pdfGridLines = 0;
    EXPECT_EQ(back, expected);

    // The PDF dialog writes the first branch only; each branch reads its own values.
    SavePdfGridSettings(store, p);
    EXPECT_EQ(*store.ReadValue(u"Printing", u"mm_grid_pdf"), u"2");
    EXPECT_EQ(*store.ReadValue(u"Printing", u"pdf_grid_lines"), u"1");
    EXPECT_FALSE(store.ReadValue(u"Printing2", u"mm_grid_pdf"));
    // SavePdfGridSettings stores no speed, and without one the first branch would not count as a
    // stored configuration, so its PDF values would not be read.
    store.WriteValue(u"Printing", u"speed", u"250");
    PrintSignalParams first = DefaultPrintParams();
    ReadPrintParams(store, &first, 1);
    EXPECT_EQ(first.pdfGrid, 2);
    EXPECT_EQ(first.pdfGridLines, 1);
    store.WriteValue(u"Printing2", u"mm_grid_pdf", u"0");
    store.WriteValue(u"Printing2", u"pdf_grid_lines", u"1");
    PrintSignalParams second = DefaultPrintParams();
    ReadPrintParams(store, &second, 2);
    // The first branch still holds 2, so the 0 here can only come from the second branch.
    EXPECT_EQ(second.pdfGrid, 0);
    EXPECT_EQ(second.pdfGridLines, 1);
}

// --- Page flow -------------------------------------------------------------------------------

std::vector<std::string> RowNames(const PrintedPage& page) {
    static const char* names[] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                  "V1", "V2", "V3",  "V4",  "V5",  "V6"};
    std::vector<std::string> out;
    for (int p : page.positions) {
        out.push_back(names[p]);
    }
    return out;
}

TEST(PrintJob, AutomaticGroupsTurnOverEverySpan) {
    CPrintTestExam exam(60);
    PrintSignalParams p = DefaultPrintParams();
    // Six rows for twelve leads make two groups. Each of the three spans is printed once per
    // group, which gives 3 * 2 = 6 sheets.
    p.channelCount = 6;
    p.pages = 3;
    p.startTime = 0;
    p.landscape = 1;
    p.examLength = 60000;
    CPrintManager pm;
    pm.BeginJob(p, exam.Source());
    CRecordingCanvas canvas(true);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    ASSERT_EQ(pm.Pages().size(), 6u);
    const std::vector<std::string> limbs = {"I", "II", "III", "aVR", "aVL", "aVF"};
    const std::vector<std::string> chest = {"V1", "V2", "V3", "V4", "V5", "V6"};
    // The groups alternate within a span, so i / 2 is the span: sheets 4 and 5 both start at 2 *
    // 10100 = 20200 ms and both carry page number 3.
    for (size_t i = 0; i < 6; ++i) {
        const PrintedPage& page = pm.Pages()[i];
        EXPECT_EQ(RowNames(page), i % 2 == 0 ? limbs : chest) << "sheet " << i;
        EXPECT_EQ(page.positionMs, static_cast<int32_t>(i / 2) * 10100) << "sheet " << i;
        EXPECT_EQ(page.pageNumber, static_cast<int>(i / 2) + 1) << "sheet " << i;
        EXPECT_GT(page.segments, 0);
    }
    EXPECT_EQ(canvas.pages, 6);
    // HasText counts sheets from 1, so this is the limb sheet of the third span.
    EXPECT_TRUE(canvas.HasText("Page 3", 5));
}

TEST(PrintJob, ShorterExaminationThanTheSpanGivesOnePage) {
    CPrintTestExam exam(5);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    // Ten pages are asked for, but the first span of 10100 ms already covers all 5000 ms of the
    // examination.
    p.pages = 10;
    p.startTime = 0;
    p.examLength = 5000;
    CPrintManager pm;
    pm.BeginJob(p, exam.Source());
    CRecordingCanvas canvas(true);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    ASSERT_EQ(pm.Pages().size(), 1u);
    EXPECT_EQ(pm.Pages()[0].positions.size(), 12u);
}

TEST(PrintJob, ManualSelectionCountsPagesAndSpans) {
    CPrintTestExam exam(60);
    PrintSignalParams p = DefaultPrintParams();
    p.autoChannels = 0;
    p.manualSet[1] = p.manualSet[7] = 1;  // II, V2
    p.twoColumns = 1;                     // ignored with manual leads
    p.pages = 4;
    // -1 starts the job at the source's current position, where 0 starts at the beginning of the
    // examination.
    p.startTime = -1;
    p.landscape = 0;
    p.examLength = 60000;
    PrintSource source = exam.Source();
    source.currentPositionMs = 20000;
    CPrintManager pm;
    pm.BeginJob(p, source);
    CRecordingCanvas canvas(true);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    // 6900 ms a portrait page from 20 s: 20.0, 26.9, 33.8, 40.7 s.
    ASSERT_EQ(pm.Pages().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pm.Pages()[i].positionMs, 20000 + static_cast<int32_t>(i) * 6900);
        // Just the chosen leads are printed, on one sheet per span, so there are no groups to turn
        // over.
        EXPECT_EQ(RowNames(pm.Pages()[i]), (std::vector<std::string>{"II", "V2"}));
    }
    // The last span would run past the end: 3 pages from 40 s.
    source.currentPositionMs = 40000;
    // The pages start at 40.0, 46.9 and 53.8 s; a fourth would start at 60.7 s, after the end at
    // 60 s. BeginJob also clears the pages of the first job, or seven would be counted below.
    pm.BeginJob(p, source);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    EXPECT_EQ(pm.Pages().size(), 3u);
}

TEST(PrintJob, TwoColumnsHalveTheSpanOnlyInLandscape) {
    CPrintTestExam exam(12);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.twoColumns = 1;
    p.rhythmStrip = 1;
    p.landscape = 1;
    CPrintManager pm;
    pm.BeginJob(p, exam.Source());
    // A landscape page spans 10100 ms. Two columns show the same leads' time side by side in half
    // the width, so each covers 5050 ms.
    EXPECT_EQ(pm.PageSpanMs(), 5050);
    // The right column's clock text goes on from the left column's end.
    CRecordingCanvas canvas(true);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    EXPECT_TRUE(canvas.HasText("09:41:07"));
    // The left column starts at 09:41:07 and lasts 5.05 s, which brings the right one to 09:41:12.
    EXPECT_TRUE(canvas.HasText("09:41:12"));
    ASSERT_EQ(pm.Pages().size(), 1u);
    EXPECT_EQ(pm.Pages()[0].baselines.size(), 13u);  // twelve rows and the strip
    p.landscape = 0;
    pm.BeginJob(p, exam.Source());
    // In portrait the two columns are not applied, and the full 6900 ms remain although the option
    // is still set.
    EXPECT_EQ(pm.PageSpanMs(), 6900);
    p.speed = 500;
    p.landscape = 1;
    p.twoColumns = 0;
    pm.BeginJob(p, exam.Source());
    // Twice the paper speed fits half the time on the same width: 10100 * 250 / 500 = 5050.
    EXPECT_EQ(pm.PageSpanMs(), 5050);
}

TEST(PrintJob, ReportFollowsTheSignalPages) {
    CPrintTestExam exam(10, true);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.printReport = 1;
    p.examLength = 10000;
    p.startTime = 0;
    // PDF: the report after the signal pages, whatever the orientation.
    for (int landscape : {0, 1}) {
        p.landscape = landscape;
        CPrintManager pm;
        pm.BeginJob(p, exam.Source());
        CRecordingCanvas canvas(true);
        pm.PrintPages(CPrintManager::kSignal, canvas);
        ASSERT_EQ(pm.Pages().size(), 2u);
        EXPECT_TRUE(pm.Pages()[1].bReport);
        // This index counts from 0, so it is the second sheet: the report is upright even when the
        // signal page before it is not.
        EXPECT_FALSE(canvas.landscape[1]);
    }
    // Printer: the same job in portrait, a second job after a landscape one.
    p.landscape = 0;
    CPrintManager pm;
    pm.BeginJob(p, exam.Source());
    // The argument tells a PDF canvas (true) from a printer (false), and the print manager treats
    // the report differently for the two.
    CRecordingCanvas printer(false);
    pm.PrintPages(CPrintManager::kSignal, printer);
    ASSERT_EQ(pm.Pages().size(), 2u);
    EXPECT_TRUE(pm.Pages()[1].bReport);
    EXPECT_FALSE(pm.SecondReportJob());
    p.landscape = 1;
    pm.BeginJob(p, exam.Source());
    CRecordingCanvas landscape(false);
    pm.PrintPages(CPrintManager::kSignal, landscape);
    EXPECT_EQ(pm.Pages().size(), 1u);
    // On a printer the landscape job ends without the report, and this flag is how the caller
    // learns that a second job is due.
    EXPECT_TRUE(pm.SecondReportJob());
    // Only the report, no signal.
    pm.BeginJob(p, exam.Source());
    CRecordingCanvas only(true);
    // The last argument leaves out the signal pages, so the report becomes the first and only
    // page.
    pm.PrintPages(CPrintManager::kSignal, only, false);
    ASSERT_EQ(pm.Pages().size(), 1u);
    EXPECT_TRUE(pm.Pages()[0].bReport);
}

TEST(PrintJob, ShortAnalysisLineOnlyForShortExaminationsOrAtTheAnalysisStart) {
    struct Case {
        int seconds;
        int32_t current;
        int32_t analysisStart;
        bool bShown;
    };
    // In the 20 s examination the line appears when the page starts at the analysis start, 5000,
    // and not when it starts at 0. At 15 s it appears even from 2000 with an analysis start of 0,
    // while 8 s is too short for it in any case tried here.
    const Case cases[] = {{10, 0, 0, true},
                          {8, 0, 0, false},
                          {20, 0, 5000, false},
                          {20, 5000, 5000, true},
                          {15, 2000, 0, true}};
    for (const Case& c : cases) {
        CPrintTestExam exam(c.seconds, true);
        PrintSignalParams p = DefaultPrintParams();
        p.examLength = c.seconds * 1000;
        p.analysisStart = c.analysisStart;
        p.channelCount = 12;
        // Makes the first page start at c.current, the position that is compared with the analysis
        // start.
        p.startTime = -1;
        PrintSource source = exam.Source();
        source.currentPositionMs = c.current;
        CPrintManager pm;
        pm.BeginJob(p, source);
        CRecordingCanvas canvas(true);
        pm.PrintPages(CPrintManager::kSignal, canvas);
        ASSERT_FALSE(pm.Pages().empty());
        EXPECT_EQ(pm.Pages()[0].bShortAnalysis, c.bShown) << c.seconds << " s from " << c.current;
        // The text on the canvas must agree with the flag in both directions, shown and not shown.
        EXPECT_EQ(canvas.HasText("HR=75/min"), c.bShown);
    }
}

TEST(PrintJob, NoPdfGridDrawsNoGridLineButThePulseAndTraces) {
    CPrintTestExam exam(10);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 1;
    p.pdfGrid = 0;
    p.startTime = 0;
    p.examLength = 10000;
    CPrintManager pm;
    pm.BeginJob(p, exam.Source());
    CRecordingCanvas canvas(true);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    // One channel, automatic: each lead on a sheet of its own.
    EXPECT_EQ(canvas.pages, 12);
    int red = 0;
    for (const RecordedSegment& s : canvas.segments) {
        // Only black and the red of the pulse may occur, so a grid line in any other colour fails
        // here.
        EXPECT_TRUE(s.colour == (PageRgb{0, 0, 0}) || s.colour == (PageRgb{0.96, 0, 0}))
            << s.colour.r << " " << s.colour.g << " " << s.colour.b;
        red += s.colour == PageRgb{0.96, 0, 0} ? 1 : 0;
    }
    EXPECT_EQ(red, 5 * 12);  // the calibration pulse of each sheet
    // One channel: the pulse's baseline lies h + 45 below the grid top (landscape: top 75).
    double lowest = 0;
    // The page's y axis points down, so the lowest point is the one with the largest y.
    for (const RecordedSegment& s : canvas.segments) {
        if (s.colour == PageRgb{0.96, 0, 0}) {
            lowest = std::max(lowest, s.y1);
        }
    }
    // In numbers 75 + 39.504 + 45 = 159.504, where 39.504 is the h of the comment above.
    EXPECT_NEAR(lowest, 75 + 39.504 + 45, 1e-6);
}

TEST(PrintJob, HeaderAndFooterTexts) {
    CPrintTestExam exam(12);
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.landscape = 0;
    p.pages = 2;
    p.startTime = 0;
    // 12 s need two portrait pages: the first ends at 6.9 s and the second would reach 13.8 s.
    p.examLength = 12000;
    CPrintManager pm;
    pm.BeginJob(p, exam.Source());
    CRecordingCanvas canvas(true);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    // Several texts are derived rather than copied: birth on 1960.05.17 and the examination on
    // 2026.12.21 make 66 years, and a stored speed of 250 becomes 25 mm/s.
    for (const char* text :
         {"ECG examination", "2026.12.21", "09:41:07", "12 s", "Zażółć Gęślą-Jaźń",
          "Born date:  1960.05.17", "Age:  66", "Time scale: 25 mm/s", "Amplitude: 10 mm/mV",
          "Filters:0.05/35/50 Hz", "Quorvi PC Base  ver:1.7.0", "Page 1"}) {
        EXPECT_TRUE(canvas.HasText(text, 1)) << text;
    }
    EXPECT_TRUE(canvas.HasText("Page 2", 2));
    // The position text of the second page: 6.9 s after 09:41:07.
    EXPECT_TRUE(canvas.HasText("09:41:14", 2));
}

TEST(PrintJob, ReportPageTexts) {
    CPrintTestExam exam(10, true);
    CPrintManager pm;
    pm.BeginJob(AnalysisReportParams(10000, 0), exam.Source());
    CRecordingCanvas canvas(true);
    pm.PrintPages(CPrintManager::kReport, canvas);
    // A T axis without a value leaves its place blank between the label and the degree sign, which
    // is written here as its two UTF-8 bytes.
    for (const char* text : {"Analisis and interpretation result", "Patient data", "Zażółć",
                             "HR   75  /min", "PR 160 ms", "*QRS 92  ms", "QTc 412 ms", "QTr 98 %",
                             "Frontal vector:", "QRS  60\xC2\xB0", "T   \xC2\xB0", "Sinus rhythm",
                             "R amplitude", "1234", "1245", "0.12", "durations in ms"}) {
        EXPECT_TRUE(canvas.HasText(text)) << text;
    }
    // Five marks on each of the twelve beats.
    int marks = 0;
    // The marks are recognised by their colour, which must stay different from that of the traces
    // and the grid for this count to hold: 5 * 12 = 60.
    for (const RecordedSegment& s : canvas.segments) {
        marks += s.colour == PageRgb{0.68, 0, 0.34} ? 1 : 0;
    }
    EXPECT_EQ(marks, 60);
}

TEST(PrintJob, DescriptionPageWrapsAndTellsWhenTooLong) {
    CPrintTestExam exam(10);
    vexacore::ExamDescription description;
    vexacore::SetField(description.szDescription, u"Short line\nSecond paragraph");
    PrintSource source = exam.Source();
    // The source holds a pointer, so the description must outlive the job, and the longer text set
    // further down reaches the next job without a new assignment.
    source.description = &description;
    source.hospital.name = u"Przychodnia Łąkowa";
    CPrintManager pm;
    pm.BeginJob(DefaultPrintParams(), source);
    CRecordingCanvas canvas(false);
    EXPECT_TRUE(pm.PrintPages(CPrintManager::kDescription, canvas));
    EXPECT_TRUE(canvas.HasText("Second paragraph"));
    EXPECT_TRUE(canvas.HasText("Przychodnia Łąkowa"));
    std::u16string longText;
    for (int i = 0; i < 40; ++i) {
        longText += u"line\n";
    }
    vexacore::SetField(description.szDescription, longText);
    pm.BeginJob(DefaultPrintParams(), source);
    // The 40 lines do not fit on the page: what fits is printed, and false together with the error
    // text reports the rest.
    EXPECT_FALSE(pm.PrintPages(CPrintManager::kDescription, canvas));
    EXPECT_EQ(pm.Errors().back(), "Description is too long. Not all data has been printed.");
}

TEST(PrintText, WrapAndSplit) {
    // Every byte counts as one unit wide, so the limits below can be read as numbers of
    // characters.
    auto width = [](const std::string& s) { return static_cast<double>(s.size()); };
    // "aa bb" fills the 5 units exactly; with " cc" it would need 8, so the last word moves to the
    // next line and the blank is dropped.
    EXPECT_EQ(WrapDescription("aa bb cc", 5, width), (std::vector<std::string>{"aa bb", "cc"}));
    // A word wider than the line has no blank to break at and is cut wherever the width ends.
    EXPECT_EQ(WrapDescription("abcdefgh", 3, width),
              (std::vector<std::string>{"abc", "def", "gh"}));
    // An empty line in the text survives as an empty string, so paragraphs stay apart.
    EXPECT_EQ(WrapDescription("a\n\nb", 10, width), (std::vector<std::string>{"a", "", "b"}));
    const std::string word(100, 'x');
    // The width of 1000 would hold the whole word; the limit of 90 characters still breaks it into
    // 90 and 10.
    EXPECT_EQ(WrapDescription(word, 1000, width).size(), 2u);  // 90 characters a line

    EXPECT_EQ(SplitStatement("short"), (std::vector<std::string>{"short"}));
    // 40 + 1 + 30 = 71 characters are too long for one line. The break falls on the blank, which
    // belongs to neither part.
    const std::string s = std::string(40, 'a') + " " + std::string(30, 'b');
    EXPECT_EQ(SplitStatement(s),
              (std::vector<std::string>{std::string(40, 'a'), std::string(30, 'b')}));
    const std::string noBlank(60, 'c');
    // Without a blank the text is cut at 36 characters, while a part that ends at a blank may be
    // longer, as the 40 above show.
    EXPECT_EQ(SplitStatement(noBlank)[0].size(), 36u);
}

TEST(PrintJob, DayLongRecordPrintsTheChosenPagesFromTheView) {
    quorvi_test::HesTempFolder folder;
    const std::filesystem::path path = folder.Path() / "ecgdata.hes";
    // A day at 500 frames a second: 24 * 3600 * 500 = 43200000.
    const int64_t day = 24LL * 3600 * 500;
    ASSERT_TRUE(quorvi_test::WriteHesTestFile(path, 1000, static_cast<int32_t>(day)));
    // The rest of the day as a sparse file: zeros where nothing was written.
    std::filesystem::resize_file(path, vexacore::kHesHeaderSize + day * vexacore::kHesFrameBytes);
    vexacore::CLongMData record;
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    exam.nLongRecord = 1;
    ASSERT_EQ(record.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr), 1);
    // 86400000 ms, which still fits the 32-bit positions used by the print job.
    ASSERT_EQ(record.TotalLength(), 24 * 3600 * 1000);
    vexacore::PatientData patient;
    PrintSource source;
    source.exam = &exam;
    source.patient = &patient;
    source.longRecord = &record;
    // Noon lies far inside the part that was never written, so the pages have to be taken from the
    // middle of the record and not from its start.
    source.currentPositionMs = 12 * 3600 * 1000;
    PrintSignalParams p = DefaultPrintParams();
    p.channelCount = 12;
    p.pages = 5;
    p.startTime = -1;
    p.longExam = 1;
    p.examLength = record.TotalLength();
    CPrintManager pm;
    pm.BeginJob(p, source);
    CRecordingCanvas canvas(true);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    ASSERT_EQ(pm.Pages().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pm.Pages()[i].positionMs, 12 * 3600 * 1000 + static_cast<int32_t>(i) * 10100);
        // Zeros are a signal too: a flat trace is drawn, so segments must be there.
        EXPECT_GT(pm.Pages()[i].segments, 0);
    }
    EXPECT_TRUE(pm.Errors().empty());
    // Near the end another page follows while the next one starts a second before the end:
    // from 25 s before the end, pages at -25, -14.9 and -4.8 s.
    source.currentPositionMs = 24 * 3600 * 1000 - 25000;
    pm.BeginJob(p, source);
    pm.PrintPages(CPrintManager::kSignal, canvas);
    ASSERT_EQ(pm.Pages().size(), 3u);
    // 25000 - 2 * 10100 = 4800 ms before the end. A fourth page would start 5300 ms after it.
    EXPECT_EQ(pm.Pages()[2].positionMs, 24 * 3600 * 1000 - 4800);
    EXPECT_TRUE(pm.Errors().empty());
}

// --- File names ------------------------------------------------------------------------------

TEST(PdfFileName, NamesFromPatientDataStayInTheFolder) {
    const vexacore::ARBaseDate date{2026, 3, 7, {0, 0}};
    // A year this early is treated as no date at all: the two cases that use it expect names
    // without a date part.
    const vexacore::ARBaseDate old{1890, 1, 1, {0, 0}};
    struct Case {
        std::u16string id;
        std::u16string last;
        vexacore::ARBaseDate date;
        std::string expected;
    };
    // Every forbidden character becomes one underscore and the parts are joined by another, so
    // "id" with two control characters gives "id__", then "_" and the date. Leading dots are
    // replaced as well, while ".." inside a name stays, harmless without a slash. Polish letters
    // lose their accents, and when no part is left the name is "ecg".
    const Case cases[] = {
        {u"12345", u"Kowalski", date, "12345_Kowalski_20260307.pdf"},
        {u"", u"Gęślą", date, "Gesla_20260307.pdf"},
        {u"../../etc/passwd", u"A:B", date, "___.._etc_passwd_A_B_20260307.pdf"},
        {u"..", u"x\\y|z*?\"<>", old, "___x_y_z_____.pdf"},
        {u"", u"", old, "ecg.pdf"},
        {u"id\x01\x1f", u"", date, "id___20260307.pdf"},
    };
    for (const Case& c : cases) {
        const std::string name = DefaultPdfFileName(c.id, c.last, c.date, 1);
        EXPECT_EQ(name, c.expected);
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
    const std::filesystem::path folder = "/tmp/reports";
    // Whatever was typed, the parent must be exactly the folder, so separators may not survive in
    // the name. A first character other than a dot rules out ".." as well as a hidden file.
    for (const char16_t* typed : {u"../outside.pdf", u"/etc/x", u"..", u"a/b/c", u"rapport"}) {
        const std::filesystem::path path = PdfPathInFolder(folder, typed, 1);
        EXPECT_EQ(path.parent_path(), folder) << path;
        EXPECT_NE(path.filename().string()[0], '.') << path;
        EXPECT_FALSE(path.extension().empty());
    }
    // The extension is added when the user did not type one.
    EXPECT_EQ(PdfPathInFolder(folder, u"raport", 1).filename(), "raport.pdf");
    // 300 characters are cut to 200, which leaves room for the other parts under the 255 bytes
    // that common file systems allow for a name.
    EXPECT_EQ(SafeFileNameComponent(U16(std::string(300, 'a')), 0).size(), 200u);
}

}  // namespace
