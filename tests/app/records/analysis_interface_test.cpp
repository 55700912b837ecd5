// The program's analysis interface: memory, the driver with its real files, the tables, the
// converters into the SCP-side record and the examination-level procedure. Every analysis is
// an instance of its own and runs in memory: no case changes folder or copies the assets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hes_test_files.h"
#include "quorvi_analysis/analysis.h"
#include "records/analysis_converters.h"
#include "records/analysis_interface.h"
#include "records/analysis_run.h"
#include "records/ecg_hes_file.h"
#include "synthetic_ecg.h"
#include "vexacore/leads.h"

namespace fs = std::filesystem;
namespace qa = quorvi_analysis;

namespace {

// The examination of a synthetic ECG: its eight recorded leads in microvolts at 500 per second
// in a lead group, as an open examination holds them.
struct CSyntheticExam {
    // Storage for twelve leads, although the constructor fills just the recorded ones, at channel
    // indices 0 up to kInputLeads - 1. The derived limb leads are left as the storage made them.
    vexacore::CLeadStorage leads;
    vexacore::ExamData exam;
    std::vector<int16_t> samples;

    explicit CSyntheticExam(const quorvi_test::CSyntheticEcg& ecg)
        : leads(ecg.nSamples, 12), samples(ecg.Make()) {
        // The generator's samples are interleaved: sample n of lead l stands at n * kInputLeads +
        // l. The lead group wants one array per lead, so this loop splits them; sample 2 of lead
        // 1, for example, comes from index 17.
        for (int n = 0; n < ecg.nSamples; ++n) {
            for (int l = 0; l < qa::kInputLeads; ++l) {
                leads.Group()->leads[l]->samples[n] = samples[n * qa::kInputLeads + l];
            }
        }
        // Rate and interval must agree: 1,000,000 us / 500 = 2000 us. The multiplier of 1000 nV
        // makes one unit 1 microvolt, the unit of the generated samples, so no scaling is needed.
        exam.nSamplingRate = 500;
        exam.nSampleInterval = 2000;
        exam.nAmplitudeMultiplier = 1000;
        exam.nSamplesPerLead = ecg.nSamples;
    }
    // The analysis input of the window at startMs, made by the HES file object.
    int MakeInput(vexacore::ecg_scp_data* scp, int startMs, std::vector<uint8_t>* input) {
        // A new file object serves each call, so nothing carries over from one conversion to the
        // next. The start is in milliseconds, not samples, and the result is 1 on success.
        auto hes = std::make_unique<EcgHesFile>();
        return hes->MakeAnalysisInput(leads.Group(), nullptr, &exam, startMs, scp, input);
    }
    // Its file form, pstdana.sav in folder/temp_ana.
    int WriteInputFile(vexacore::ecg_scp_data* scp, const fs::path& folder) {
        // The folder must be set before the conversion, which writes below it. Callers pass the
        // parent folder, and hand that same parent to UseInputFile when the file is to be read
        // back. This form always starts at 0 ms.
        auto hes = std::make_unique<EcgHesFile>();
        hes->SetAnalysisFolder(folder / "temp_ana");
        return hes->ConvertScpFileToHes(leads.Group(), nullptr, &exam, 0, scp);
    }
};

// Built from the source folder given at compile time, so the cases need no particular working
// directory to find the text and norm files.
fs::path AssetFolder() {
    return fs::path(QUORVI_SOURCE_DIR) / "assets/analysis";
}

// An analysis with its memory, reading the project's analysis files where they are.
class AnalysisInterface : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture for each case, so every case starts with its own analysis and
    // memory. The return conventions differ: AllocAnalysisMem gives 0 on success and the number of
    // the failed step otherwise, while SetInput and DeallocAnalysisMem give 1 on success. A failed
    // assertion here skips the case's body.
    void SetUp() override {
        m_analysis.SetAnalysisFileFolder(AssetFolder());
        ASSERT_EQ(m_analysis.AllocAnalysisMem(), 0);
    }
    // Puts a synthetic ECG into the analysis from memory, from its first sample. The byte vector
    // dies when this helper returns and the run comes later, so the cases rely on SetInput having
    // taken the bytes over. An ASSERT that fails here leaves just this helper, not the calling
    // case.
    void SetInput(const quorvi_test::CSyntheticEcg& ecg) {
        vexacore::ecg_scp_data scp;
        std::vector<uint8_t> input;
        ASSERT_EQ(CSyntheticExam(ecg).MakeInput(&scp, 0, &input), 1);
        ASSERT_EQ(input.size(), kAnalysisInputBytes);
        ASSERT_EQ(m_analysis.SetInput(input.data(), input.size()), 1);
    }
    CHesAnalysis m_analysis;
};

// Makes the n-th allocation step fail on purpose. SetUp has already allocated everything, so null
// pointers after the first failing call also show that the earlier memory was given up and not
// merely that new memory was never stored.
TEST_F(AnalysisInterface, AllocationFailuresReportTheirNumberAndFreeEverything) {
    CHesAnalysis& a = m_analysis;
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}) {
        a.SetAllocFailAt(n);
        EXPECT_EQ(a.AllocAnalysisMem(), n);
        EXPECT_EQ(a.In.pHeader, nullptr) << n;
        EXPECT_EQ(a.In.pNormTable, nullptr) << n;
        EXPECT_EQ(a.Out.pRepresentative, nullptr) << n;
        EXPECT_EQ(a.m_pMeasurementVector, nullptr) << n;
    }
    // 0 switches the forced failure off, and the same object can allocate again after all those
    // failures.
    a.SetAllocFailAt(0);
    EXPECT_EQ(a.AllocAnalysisMem(), 0);
    // The measurement vector is a second pointer to the output block, not a copy, so it must
    // become null together with that block.
    EXPECT_EQ(a.m_pMeasurementVector, a.Out.pMeasurements);
    EXPECT_EQ(a.DeallocAnalysisMem(), 1);
    EXPECT_EQ(a.In.pSamples, nullptr);
    // Without its memory an analysis takes no input and runs nothing.
    const std::vector<uint8_t> input(kAnalysisInputBytes, 0);
    EXPECT_EQ(a.SetInput(input.data(), input.size()), 0);
    // Running without memory must end with result 1 instead of touching the null blocks.
    a.RunHesAnalysis(0);
    EXPECT_EQ(a.m_nHesAnalysisResult, 1);
    // Memory is allocated again first, so that the refusal that follows can come from the missing
    // byte alone.
    EXPECT_EQ(a.AllocAnalysisMem(), 0);
    // A short input is not taken.
    EXPECT_EQ(a.SetInput(input.data(), input.size() - 1), 0);
}

// Two lookups feed each other: a language index gives a language code, and the code gives the text
// file. Index 1 gives 48, which gives the Polish file. The last two rows, 7 and -1, lie outside
// the table on either side and fall back to English.
TEST_F(AnalysisInterface, LanguageAndNormTables) {
    const struct {
        int index, code;
        const char* file;
    } languages[] = {
        {0, 1, "./english.bin"},      {1, 48, "./polish.bin"}, {2, 33, "./french.bin"},
        {3, 39, "./italy.bin"},       {4, 34, "./spain.bin"},  {5, 49, "./german.bin"},
        {6, 31, "./netherlands.bin"}, {7, 1, "./english.bin"}, {-1, 1, "./english.bin"}};
    for (const auto& l : languages) {
        // The index is the program's language setting, while the code is what the analysis works
        // with; passing one where the other is expected would pick a wrong file, as index 1 is
        // Polish but code 1 is English.
        EXPECT_EQ(AnalysisLanguageCode(l.index), l.code) << l.index;
        EXPECT_STREQ(AnalysisTextFile(l.code), l.file) << l.index;
        // Every file the table names is there and has the table's length.
        EXPECT_EQ(fs::file_size(AssetFolder() / (l.file + 2)), 34502u) << l.file;
    }
    // Code 341 has a text file although none of the indices tried above leads to it. The unknown
    // code 7 falls back to English.
    EXPECT_STREQ(AnalysisTextFile(341), "./catalan.bin");
    EXPECT_STREQ(AnalysisTextFile(7), "./english.bin");
    // 0 gives a single blank, not an empty string, so code that tests for "no norm file" must
    // compare with that. An unknown number such as 7 gets the same table as 2.
    EXPECT_STREQ(AnalysisNormFile(0), " ");
    EXPECT_STREQ(AnalysisNormFile(5), "./ped05_95.bin");
    EXPECT_STREQ(AnalysisNormFile(25), "./ped25_75.bin");
    EXPECT_STREQ(AnalysisNormFile(2), "./ped02_98.bin");
    EXPECT_STREQ(AnalysisNormFile(7), "./ped02_98.bin");
    for (const char* norm : {"ped02_98.bin", "ped05_95.bin", "ped25_75.bin"}) {
        // As with the text files, one byte less than this length ends a run, here with result 67.
        EXPECT_EQ(fs::file_size(AssetFolder() / norm), 2004u) << norm;
    }
}

// Text and state are looked up separately from the same result, and their ranges do not coincide.
// 398 still has the QRS typing text and 399 has the unknown text, yet both give state 300; 95 has
// an empty text but state 110.
TEST_F(AnalysisInterface, ErrorTextsAndStates) {
    const struct {
        int result;
        const char* text;
        int state;
    } cases[] = {
        {100, "More than 30 spikes found.", 110},
        {110, "Not enough complexes found.", 110},
        {120, "50 Hz noise, too high.", 110},
        {300, "There are problems with QRS typing.", 300},
        {398, "There are problems with QRS typing.", 300},
        {399, "Unknown error occurred", 300},
        {450, "There are problems with checking P- and T- shapes for averaging.", 300},
        {500, "There are problems during averaging.", 300},
        {650, "There are problems finding wave fiducials or ECG is a Pacemaker ECG.", 300},
        {700, "There are problems during measurement.", 300},
        {850, "Unknown error occurred", 300},
        {1000, "There is no entry for patient age.", 300},
        {1001, "Unknown error occurred", -1},
        {0, "Unknown error occurred", -1},
        {-3, "Unknown error occurred", -1},
        {10, "", -1},
        {60, "", -1},
        {95, "", 110},
        {200, "", 300},
    };
    // The rows sit on the edges of the ranges: 1000 is the last result with state 300 and 1001
    // already gives -1. The reader results 10 and 60 also give -1, with an empty text, so they can
    // be told from results of the signal analysis.
    for (const auto& c : cases) {
        EXPECT_EQ(AnalysisErrorText(c.result), c.text) << c.result;
        EXPECT_EQ(AnalysisStateForResult(c.result), c.state) << c.result;
    }
}

// One good input checked twice: first from memory, with the control blocks, file names and listing
// the driver prepares, then from a file through a second analysis, whose measurements must match
// bit for bit.
TEST_F(AnalysisInterface, RunOfAGoodInput) {
    CHesAnalysis& a = m_analysis;
    SetInput(quorvi_test::CSyntheticEcg{});
    EXPECT_EQ(a.RunHesAnalysis(0), 0);
    EXPECT_EQ(a.m_nHesAnalysisResult, 0);
    // Set to the output block after a good run; after a reader error it is null. MakeAnalysis
    // treats a null pointer here as a failure even when the result is 0.
    EXPECT_EQ(a.m_pRepresentative, a.Out.pRepresentative);
    EXPECT_EQ(a.In.pControl[2], 1);
    EXPECT_EQ(a.In.pControl[0], -1);
    EXPECT_EQ(a.In.pControl[7], 2);
    EXPECT_EQ(a.In.pInputOptions[0], 1);  // the input was in memory
    EXPECT_STREQ(a.In.szNormFile, "./ped02_98.bin");
    // The input file name is filled in even though this run took its input from memory; the option
    // checked above, not the name, tells which source was used.
    EXPECT_STREQ(a.In.szInputFile, "./temp_ana/pstdana.sav");
    EXPECT_STREQ(a.Out.szOutputFile[2], "./temp_ana/PSTD01.bec");
    EXPECT_EQ(a.In.pPacemaker[0], 1);
    EXPECT_EQ(a.In.pPacemaker[2], 1);
    // The text result is reachable through two members, which must hold the same bytes. Its first
    // line is the title line of kind 'A'.
    EXPECT_EQ(std::memcmp(a.m_pAnaTextResult, a.Out.pTextResult, qa::kTextResultBytes), 0);
    EXPECT_EQ(a.m_pAnaTextResult[0], 'A');
    const std::string listing = a.Listing();
    EXPECT_NE(listing.find(" Analysis OK"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" <<<"), std::string::npos) << listing;
    // The file form of the input gives the same analysis.
    quorvi_test::HesTempFolder dir;
    vexacore::ecg_scp_data scp;
    ASSERT_EQ(CSyntheticExam(quorvi_test::CSyntheticEcg{}).WriteInputFile(&scp, dir.Path()), 1);
    CHesAnalysis fromFile;
    fromFile.SetAnalysisFileFolder(AssetFolder());
    ASSERT_EQ(fromFile.AllocAnalysisMem(), 0);
    // Takes the folder above temp_ana, the same one WriteInputFile was given, and turns option 0
    // from 1 to 0 so that the run reads the file.
    fromFile.UseInputFile(dir.Path());
    fromFile.RunHesAnalysis(0);
    EXPECT_EQ(fromFile.m_nHesAnalysisResult, 0);
    EXPECT_EQ(fromFile.In.pInputOptions[0], 0);
    // memcmp counts bytes, so the number of values is multiplied by the size of one.
    EXPECT_EQ(std::memcmp(fromFile.Out.pMeasurements, a.Out.pMeasurements,
                          sizeof(int16_t) * qa::kMeasurementValues),
              0);
    EXPECT_EQ(fromFile.WriteListing(dir.Path() / "RUNHES.LST"), 1);
    std::ifstream in(dir.Path() / "RUNHES.LST");
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), fromFile.Listing());
}

// The reader errors, each with the input's file form or the text and norm files broken in a
// folder of the case's own.
TEST_F(AnalysisInterface, ReaderErrorsEndTheRunWithTheirCode) {
    // Results 10 to 12 come from the input, 60 and 61 from the text file, 66 and 67 from the norm
    // file. The listed texts are worded differently in each group, so each row carries its own.
    const struct {
        const char* name;
        int result;
        const char* listed;
    } cases[] = {
        {"no input", 10, " Techn. Error# 10"},
        {"short header", 11, " Techn. Error# 11"},
        {"short samples", 12, " Techn. Error# 12"},
        {"no text file", 60, " Techn. Error 60"},
        {"short text file", 61, " Techn. Error 61"},
        {"no norm file", 66, "InitPedNorm Technical Error 66"},
        {"short norm file", 67, "InitPedNorm Technical Error 67"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorvi_test::HesTempFolder dir;
        const std::string name = c.name;
        // Each row uses its own analysis instead of the fixture's, so no input, folder or result
        // of the row before can hide an error.
        CHesAnalysis a;
        ASSERT_EQ(a.AllocAnalysisMem(), 0);
        a.SetAnalysisFileFolder(AssetFolder());
        vexacore::ecg_scp_data scp;
        CSyntheticExam exam{quorvi_test::CSyntheticEcg{}};
        const fs::path input = dir.Path() / "temp_ana/pstdana.sav";
        // Sorts the rows by name: "no input", "short header" and "short samples" break the input
        // file; the other four, among them "short text file", fall through to the second branch. A
        // new row's name must be chosen with these prefixes in mind.
        if (name.find("input") != std::string::npos || name.find("short h") == 0 ||
            name.find("short s") == 0) {
            ASSERT_EQ(exam.WriteInputFile(&scp, dir.Path()), 1);
            a.UseInputFile(dir.Path());
            if (name == "no input") {
                fs::remove(input);
            } else if (name == "short header") {
                // Cuts inside the 1024-byte header, so that the header read itself fails.
                fs::resize_file(input, 1000);
            } else {
                // Leaves the header whole and the samples one byte short: 5000 samples of 8 leads
                // at 2 bytes are 80,000 bytes.
                fs::resize_file(input, 1024 + 79999);
            }
        } else {
            std::vector<uint8_t> bytes;
            // These rows pass a good input from memory, so the run gets past the input and the
            // broken text or norm file is what stops it.
            ASSERT_EQ(exam.MakeInput(&scp, 0, &bytes), 1);
            ASSERT_EQ(a.SetInput(bytes.data(), bytes.size()), 1);
            const fs::path files = dir.Path() / "files";
            fs::create_directories(files);
            // Both files are copied and just one is then damaged, so the result can be put down to
            // that one.
            for (const char* f : {"english.bin", "ped02_98.bin"}) {
                fs::copy_file(AssetFolder() / f, files / f);
            }
            // Replaces the intact asset folder set above. The files are damaged after this call
            // and before the run, which works because the run is what reads them.
            a.SetAnalysisFileFolder(files);
            if (name == "no text file") {
                fs::remove(files / "english.bin");
            } else if (name == "short text file") {
                fs::resize_file(files / "english.bin", 34501);
            } else if (name == "no norm file") {
                fs::remove(files / "ped02_98.bin");
            } else {
                fs::resize_file(files / "ped02_98.bin", 2003);
            }
        }
        a.RunHesAnalysis(0);
        EXPECT_EQ(a.m_nHesAnalysisResult, c.result);
        // After a reader error there must be no representative data that a caller could take for
        // the result of this run.
        EXPECT_EQ(a.m_pRepresentative, nullptr);
        EXPECT_NE(a.Listing().find(c.listed), std::string::npos) << a.Listing();
    }
}

// The pacemaker block starts with 2 when there are spikes and 1 when there are none, then the
// count. Times begin at index 9 and a second row of forty entries at index 49. The count is passed
// on uncut, 45 here, while the rows stop at forty, so the count must not be used as the length of
// a row.
TEST_F(AnalysisInterface, FortyFiveSpikesPassTheFirstFortyWithTheirCount) {
    CHesAnalysis& a = m_analysis;
    a.m_Section7Data.spikeCount = 45;
    for (int k = 0; k < 45; ++k) {
        vexacore::spikeMeasurement s;
        // The largest time is 100 + 200 * 44 = 8900, which fits both the 16-bit field and a 10 s
        // window.
        s.time = static_cast<uint16_t>(100 + 200 * k);
        a.m_Section7Data.spikes.push_back(s);
    }
    a.SetPaceSpikes();
    EXPECT_EQ(a.In.pPacemaker[0], 2);
    EXPECT_EQ(a.In.pPacemaker[1], 45);
    EXPECT_EQ(a.In.pPacemaker[2], 1);
    EXPECT_EQ(a.In.pPacemaker[9], 100);
    // Last entry of the first row, the fortieth spike: 9 + 39 = 48, with time 100 + 200 * 39 =
    // 7900.
    EXPECT_EQ(a.In.pPacemaker[48], 100 + 200 * 39);
    EXPECT_EQ(a.In.pPacemaker[49], 1);
    EXPECT_EQ(a.In.pPacemaker[88], 1);
    // The first entry after the second row (49 + 40 = 89) must stay 0; a forty-first spike would
    // show up here, and in the first row it would run into index 49.
    EXPECT_EQ(a.In.pPacemaker[89], 0);
    // And the core refuses a record with more than 30 spikes.
    SetInput(quorvi_test::CSyntheticEcg{});
    a.RunHesAnalysis(0);
    EXPECT_EQ(a.m_nHesAnalysisResult, 100);
    // A later run without spikes leaves none of them behind in the block.
    a.m_Section7Data = vexacore::section7{};
    a.RunHesAnalysis(0);
    EXPECT_EQ(a.In.pPacemaker[0], 1);
    EXPECT_EQ(a.In.pPacemaker[9], 0);
    EXPECT_EQ(a.In.pPacemaker[49], 0);
    EXPECT_EQ(a.m_nHesAnalysisResult, 0);
}

// --- Converters -----------------------------------------------------------------------------

void PutLine(uint8_t* text, int line, char kind, const char* body) {
    // Text lines have a fixed width and no line ends: the kind, a blank, then the body. Clearing
    // the whole line first leaves the body ended by a zero, since the copy below leaves out the
    // terminator. The body must therefore be shorter than the line width less 2.
    uint8_t* p = text + line * qa::kTextLineBytes;
    std::memset(p, 0, qa::kTextLineBytes);
    p[0] = static_cast<uint8_t>(kind);
    p[1] = ' ';
    std::memcpy(p + 2, body, std::strlen(body));
}

// Of the seven lines three become statements. The title line 'A', the unknown kind 'X' and the
// empty 'T' line give none, and an 'R' line is dropped when its body starts with dashes but kept
// otherwise.
TEST_F(AnalysisInterface, StatementsFromTheTextLines) {
    std::vector<uint8_t> text(qa::kTextResultBytes, 0);
    PutLine(text.data(), 0, 'A', "header line");
    PutLine(text.data(), 1, 'B', "Sinus rhythm");
    PutLine(text.data(), 2, 'R', "--- separator");
    PutLine(text.data(), 3, 'R', "Rhythm note");
    PutLine(text.data(), 4, 'X', "unknown kind");
    PutLine(text.data(), 5, 'Z', "Last statement");
    PutLine(text.data(), 6, 'T', "");
    vexacore::ecg_scp_data scp;
    EXPECT_EQ(SetAnalysisTextFrom(text.data(), &scp), 1);
    ASSERT_EQ(scp.statements.count, 3);
    ASSERT_EQ(scp.statements.statements.size(), 3u);
    EXPECT_EQ(scp.statements.statements[0].text, "Sinus rhythm");
    EXPECT_EQ(scp.statements.statements[1].text, "Rhythm note");
    EXPECT_EQ(scp.statements.statements[2].text, "Last statement");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(scp.statements.statements[k].sequence, k);
    }
    EXPECT_GE(scp.statements.year, 2024);
}

// A measurement vector with the core's section layout and chosen values.
std::vector<int16_t> Vector() {
    // Everything not set later holds 19999, which the converter must treat as no value: the
    // average PP interval is never set by the case below and is expected as 0.
    std::vector<int16_t> v(qa::kMeasurementValues, 19999);
    int start = 50;
    const int sizes[20] = {80, 10, 30, 10, 144, 10, 10, 10, 10, 10,
                           24, 10, 10, 12, 144, 96, 10, 10, 10, 10};
    // Entries 30 to 49 hold where each of the twenty sections starts. The first starts at 50, the
    // second at 50 + 80 = 130 and the third at 140, so changing one size moves every section after
    // it.
    for (int s = 0; s < 20; ++s) {
        v[30 + s] = static_cast<int16_t>(start);
        start += sizes[s];
    }
    return v;
}

TEST_F(AnalysisInterface, MeasurementTableFromTheVector) {
    // Finds the place through the section starts as the converter has to. Sections count from 1
    // and indices from 0: set(3, 1, 150) reads the start 140 from v[32] and writes v[141].
    std::vector<int16_t> v = Vector();
    auto set = [&](int section, int index, int value) {
        v[v[30 + section - 1] + index] = static_cast<int16_t>(value);
    };
    set(1, 72, 850);
    set(1, 65, 430);
    set(1, 58, 104);
    set(3, 0, 100);
    set(3, 1, 150);
    set(3, 2, 180);
    set(3, 3, 225);
    set(3, 4, 29999);  // no T offset
    set(3, 15, 100);
    set(3, 16, 160);
    set(3, 20, 90);
    set(3, 18, 29999);
    set(14, 0, 181);
    set(14, 3, 180);
    set(14, 9, 29999);
    // Per-lead values lie in rows of twelve, one entry per lead, so 24 + p is the third row of a
    // section. Every value carries the lead number p, so a mixed-up lead or row would show in the
    // checks below.
    for (int p = 0; p < 12; ++p) {
        set(5, 24 + p, 10 + p);    // Q duration
        set(5, 60 + p, 1000 + p);  // R amplitude
        set(11, p, -50 - p);       // ST
        set(16, 12 + p, 29999);    // P+ not available
        set(15, 120 + p, 300 + p);
    }
    vexacore::ecg_scp_data scp;
    ASSERT_EQ(SetMeasurementTableFrom(v.data(), &scp), 1);
    const vexacore::section7& g = scp.globalMeasurements;
    EXPECT_EQ(g.averageRR, 850);
    EXPECT_EQ(g.averagePP, 0);
    EXPECT_EQ(g.QTc, 430);
    EXPECT_EQ(g.QTr, 104);
    ASSERT_EQ(g.qrsCount, 1);
    ASSERT_EQ(g.qrs.size(), 1u);
    const vexacore::qrsMeasurement& q = g.qrs[0];
    // The wave points are stored as sample numbers and become milliseconds by doubling, at 2 ms
    // per sample: 100 gives 200 and 225 gives 450.
    EXPECT_EQ(q.pOnset, 200);
    EXPECT_EQ(q.pOffset, 300);
    EXPECT_EQ(q.qrsOnset, 360);
    EXPECT_EQ(q.qrsOffset, 450);
    EXPECT_EQ(q.tOffset, 29999);  // a mark is not doubled
    // Durations are in milliseconds already and are taken as they are. They agree with the doubled
    // points: 300 - 200 = 100 for P, 360 - 200 = 160 for PR and 450 - 360 = 90 for QRS.
    EXPECT_EQ(q.pDuration, 100);
    EXPECT_EQ(q.prInterval, 160);
    EXPECT_EQ(q.qrsDuration, 90);
    EXPECT_EQ(q.qtInterval, 29999);
    // Axes are brought into the range -179 to 180: 181 becomes 181 - 360 = -179, while 180 itself
    // stays. The mark 29999 must escape this, or it would turn into a plausible angle.
    EXPECT_EQ(q.pAxis, -179);
    EXPECT_EQ(q.qrsAxis, 180);
    EXPECT_EQ(q.tAxis, 29999);
    const vexacore::lead_measurement_table& t = scp.leadMeasurements;
    ASSERT_EQ(t.count, 12);
    // The table follows the order of the vector, limb leads first, and not the order of the codes:
    // III is the third row but has code 61, and V1 with code 3 is the seventh.
    const uint16_t ids[12] = {1, 2, 61, 62, 63, 64, 3, 4, 5, 6, 7, 8};
    const char* names[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                             "V1", "V2", "V3",  "V4",  "V5",  "V6"};
    for (int p = 0; p < 12; ++p) {
        const vexacore::measurement_field& f = t.fields[p];
        EXPECT_EQ(f.leadId, ids[p]);
        EXPECT_STREQ(f.leadName, names[p]);
        EXPECT_EQ(f.byteLength, 106);
        EXPECT_EQ(f.values[4], 10 + p);
        EXPECT_EQ(f.values[10], 1000 + p);
        EXPECT_EQ(f.values[28], -50 - p);
        EXPECT_EQ(f.values[51], 300 + p);
        // Marks are handled differently here than in the global QRS record above, where 29999 is
        // kept for the T offset, the QT interval and the T axis. In the lead table a reader cannot
        // tell a missing value from a measured 0.
        EXPECT_EQ(f.values[15], 0);  // marks become 0
        EXPECT_EQ(f.values[5], 0);
        EXPECT_EQ(f.values[0], 0);  // not filled
    }
}

// Section starts that point before the vector or at its end must not be followed. Section 14,
// which holds the axes, is entry s = 13 and so gets -5; the axis then takes the mark 29999 and the
// conversion still returns 1. A null vector is refused with 0.
TEST_F(AnalysisInterface, MeasurementTableSurvivesABrokenIndexTable) {
    std::vector<int16_t> v(qa::kMeasurementValues, 0);
    for (int s = 0; s < 20; ++s) {
        v[30 + s] = static_cast<int16_t>(s % 2 ? -5 : 1418);  // outside, or at the very end
    }
    vexacore::ecg_scp_data scp;
    EXPECT_EQ(SetMeasurementTableFrom(v.data(), &scp), 1);
    EXPECT_EQ(scp.globalMeasurements.qrs[0].qrsAxis, 29999);
    EXPECT_EQ(SetMeasurementTableFrom(nullptr, &scp), 0);
}

// Builds a representative block by hand: 16-bit fields with the low byte first, the lead codes at
// 282 and the interleaved samples from 3282.
TEST_F(AnalysisInterface, RepresentativeDataGoesToTheChannelsOfItsLeadCodes) {
    std::vector<uint8_t> rep(qa::kRepresentativeBytes, 0);
    rep[264] = 0xE8;  // 1000 nV
    rep[265] = 0x03;
    rep[266] = 0xD0;  // 2000 us
    rep[267] = 0x07;
    rep[268] = 0xF4;  // 500
    rep[269] = 0x01;
    const uint8_t codes[12] = {1, 2, 61, 62, 63, 64, 3, 4, 5, 6, 7, 8};
    std::memcpy(rep.data() + 282, codes, 12);
    for (int k = 0; k < 500; ++k) {
        for (int l = 0; l < 12; ++l) {
            // Lead position times 1000 plus the sample number, so each value tells where it came
            // from: 2007 is sample 7 of position 2. The largest, 11,499, fits 16 bits.
            const int16_t value = static_cast<int16_t>(l * 1000 + k);
            rep[3282 + 2 * (k * 12 + l)] = static_cast<uint8_t>(value & 0xFF);
            rep[3282 + 2 * (k * 12 + l) + 1] = static_cast<uint8_t>(value >> 8);
        }
    }
    CHesAnalysis& a = m_analysis;
    a.m_pRepresentative = rep.data();
    std::vector<int16_t> buffer(24000, 0);
    // A group with leads but no sample room of its own, which is enough as the samples go to the
    // buffer passed in. The plain group declared below lacks the leads and is refused.
    vexacore::CLeadStorage leads(0, 0);
    vexacore::sig_lead_group& group = *leads.Group();
    vexacore::ecg_scp_data scp;
    vexacore::sig_lead_group incomplete;
    EXPECT_EQ(SetRepresentativeData(a, buffer.data(), 24000, &incomplete, &scp), 0);
    ASSERT_EQ(SetRepresentativeData(a, buffer.data(), 24000, &group, &scp), 1);
    EXPECT_EQ(scp.refBeatMultiplier, 1000);
    EXPECT_EQ(scp.refBeatInterval, 2000);
    EXPECT_EQ(scp.refBeatRate, 500);
    EXPECT_EQ(scp.refBeatLength, 500);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[499], 499);
    // The buffer holds one lead after another, 500 samples each, in the order of the block's
    // positions.
    EXPECT_EQ(buffer[500 * 2 + 7], 2007);  // III is lead position 2
    EXPECT_EQ(group.leadCount, 12);
    // Channel order: I, II, V1 ... V6, III, aVR, aVL, aVF.
    ASSERT_NE(group.leads[8], nullptr);
    // The group is ordered by channel, not by position, and the lead code makes the link: III is
    // position 2 but channel 8, V1 is position 6 but channel 2. Copying by position would put
    // III's signal under V1's name.
    EXPECT_EQ(group.leads[8]->leadCode, 61);
    EXPECT_STREQ(group.leads[8]->name, "III");
    EXPECT_EQ(group.leads[8]->samples[7], 2007);
    EXPECT_EQ(group.leads[2]->leadCode, 3);
    EXPECT_STREQ(group.leads[2]->name, "V1");
    EXPECT_EQ(group.leads[2]->samples[0], 6000);
    // The first 3280 bytes are kept apart in the analysis; the samples that follow are not part of
    // this copy.
    EXPECT_EQ(std::memcmp(a.m_repInfo, rep.data(), 3280), 0);
    // Too small a buffer takes nothing.
    EXPECT_EQ(SetRepresentativeData(a, buffer.data(), 5999, &group, &scp), 0);
    a.m_pRepresentative = nullptr;
    EXPECT_EQ(SetRepresentativeData(a, buffer.data(), 24000, &group, &scp), 0);
}

// --- The examination-level procedure ------------------------------------------------------

// One examination with an analysis of its own.
struct CProcedure {
    CHesAnalysis analysis;
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    std::vector<int16_t> buffer = std::vector<int16_t>(24000, 0);
    // Must stay declared before the reference below, because members are initialised in the order
    // of their declaration.
    vexacore::CLeadStorage refLeads{0, 0};
    vexacore::sig_lead_group& group = *refLeads.Group();
    std::vector<int> errors;
    // Start in milliseconds that the input was last made for; -1 until makeInput has been called.
    int nWrittenFrom = -1;
    quorvi_test::CSyntheticEcg ecg;
    CAnalysisHooks hooks;

    // Sets hooks that use this object's own members. They read ecg and buffer when they are
    // called, so a case may still change the signal after construction, or replace a hook, before
    // it calls Run. The hooks hold this object's address, so it must not be copied or moved.
    CProcedure() {
        analysis.SetAnalysisFileFolder(AssetFolder());
        analysis.AllocAnalysisMem();
        // The record gets a birth date from the start; cases about a missing or different one
        // overwrite it.
        scp.SetBirthDate(1970, 5, 1);
        hooks.nCurrentYear = 2026;
        hooks.makeInput = [this](int startMs, std::vector<uint8_t>* input) {
            nWrittenFrom = startMs;
            return CSyntheticExam(ecg).MakeInput(&scp, startMs, input);
        };
        hooks.showError = [this](int result) { errors.push_back(result); };
        // Ties the converter to this object's buffer and group, so a case can look at the
        // representative leads after the run.
        hooks.setRepresentative = [this](CHesAnalysis& done, vexacore::ecg_scp_data* record) {
            return SetRepresentativeData(done, buffer.data(), 24000, &group, record);
        };
    }
    // Runs the whole procedure: make the input, run the analysis, convert its results into the
    // record. Without a patient the record's own birth date is used; show = 0 keeps errors from
    // reaching the showError hook.
    int Run(int start = 0, int longRecord = 0, vexacore::PatientData* patient = nullptr,
            int show = 1) {
        return MakeAnalysis(analysis, patient, show, 0, start, longRecord, &exam, &scp, hooks);
    }
};

// A run replaces measurements, representative beat and statements but must keep the spikes already
// in the record, so the record is filled with one spike and one old statement beforehand.
TEST_F(AnalysisInterface, MakeAnalysisFillsTheRecord) {
    CProcedure p;
    vexacore::spikeMeasurement keep;
    keep.time = 1234;
    p.scp.globalMeasurements.spikes.push_back(keep);  // a spike outside any QRS: kept
    p.scp.globalMeasurements.spikeCount = 1;
    vexacore::statement_field old;
    old.text = "old statement";
    p.scp.statements.statements.push_back(old);
    p.scp.statements.count = 1;
    EXPECT_EQ(p.Run(), 1);
    EXPECT_EQ(p.exam.nAnalysisState, 1);
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.scp.globalMeasurements.qrsCount, 1);
    // 60000 / 72 is an integer division giving 833 ms, the RR interval at 72 beats per minute; 10
    // ms either way are allowed.
    EXPECT_NEAR(p.scp.globalMeasurements.averageRR, 60000 / 72, 10);
    EXPECT_EQ(p.scp.leadMeasurements.count, 12);
    EXPECT_EQ(p.scp.globalMeasurements.spikes.size(), 1u);
    EXPECT_EQ(p.scp.refBeatLength, 500);
    EXPECT_EQ(p.group.leadCount, 12);
    // The old statement is gone; the interpretation's statements follow in order, from 0,
    // without the title line and the rhythm separator, the closing note last.
    const auto& st = p.scp.statements.statements;
    // Three is the least that keeps the checks below on different entries: the rhythm first, the
    // verdict next to last and the closing note last.
    ASSERT_GE(st.size(), 3u);
    EXPECT_EQ(p.scp.statements.count, static_cast<int>(st.size()));
    EXPECT_EQ(st.front().text, "Sinus rhythm");
    EXPECT_NE(st[st.size() - 2].text.find(" ECG"), std::string::npos);  // the verdict
    EXPECT_EQ(st.back().text,
              "Unconfirmed computer interpretation - to be reviewed by a physician");
    for (const vexacore::statement_field& f : st) {
        EXPECT_NE(f.text, "old statement");
        // rfind with position 0 looks at the start of the text alone; it returns 0 for a separator
        // line and npos for the others.
        EXPECT_NE(f.text.rfind("---", 0), 0u);
    }
}

// Four ways to fail, each with a new procedure object. Together they fix what a failure leaves
// behind: the state for the result, at most one error shown, and the record's earlier results.
TEST_F(AnalysisInterface, MakeAnalysisFailures) {
    {
        CProcedure p;
        p.ecg.dMains50 = 500;  // result 120
        // A count no analysis would give, set so that an overwritten table could be noticed.
        p.scp.leadMeasurements.count = 3;
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(p.exam.nAnalysisState, 110);
        ASSERT_EQ(p.errors.size(), 1u);
        EXPECT_EQ(p.errors[0], 120);
        EXPECT_EQ(p.scp.leadMeasurements.count, 3);  // the previous results stay
    }
    {
        // Result 0 but no representative cycles: a failure.
        CProcedure p;
        // Replacing runAnalysis skips the real run, so the case chooses the result by itself and
        // no signal has to provoke it.
        p.hooks.runAnalysis = [](CHesAnalysis& a, int) {
            a.m_nHesAnalysisResult = 0;
            a.m_pRepresentative = nullptr;
        };
        EXPECT_EQ(p.Run(), 0);
        // The state is 0 here, neither the 1 of a good run nor a code taken from the result, and
        // no measurements are stored although the result was 0.
        EXPECT_EQ(p.exam.nAnalysisState, 0);
        EXPECT_EQ(p.scp.globalMeasurements.qrsCount, 0);
        ASSERT_EQ(p.errors.size(), 1u);
    }
    {
        // No error shown without the flags; result 650 gives state 300.
        CProcedure p;
        p.hooks.runAnalysis = [](CHesAnalysis& a, int) { a.m_nHesAnalysisResult = 650; };
        EXPECT_EQ(p.Run(0, 0, nullptr, 0), 0);
        EXPECT_EQ(p.exam.nAnalysisState, 300);
        EXPECT_TRUE(p.errors.empty());
    }
    {
        // The input could not be written: no stale input is analysed.
        CProcedure p;
        // The real run is still in place, so a refused input has to show as result 10, the same as
        // a missing input file.
        p.hooks.makeInput = [](int, std::vector<uint8_t>*) { return 0; };
        EXPECT_EQ(p.Run(), 0);
        EXPECT_EQ(p.analysis.m_nHesAnalysisResult, 10);
    }
}

// Spikes are picked for the analysed window and moved to its start before the run: with start
// 10000, the spike at 14000 becomes 4000, and those at 500 and 3000 are left out.
TEST_F(AnalysisInterface, MakeAnalysisStartsAndSpikes) {
    CProcedure p;
    for (int t : {500, 3000, 14000, 19000}) {
        vexacore::spikeMeasurement s;
        s.time = static_cast<uint16_t>(t);
        p.scp.globalMeasurements.spikes.push_back(s);
    }
    p.scp.globalMeasurements.spikeCount = 4;
    // Result 110 ends the procedure as a failure before any conversion; the case needs just what
    // was prepared for the run.
    p.hooks.runAnalysis = [](CHesAnalysis& a, int) { a.m_nHesAnalysisResult = 110; };
    p.Run(10000);
    // A reference, so the checks after the second run see the new spikes.
    const vexacore::section7& spikes = p.analysis.m_Section7Data;
    EXPECT_EQ(p.nWrittenFrom, 10000);
    // Spikes of the window 10000 ... 19999 ms, with times from the window's start.
    ASSERT_EQ(spikes.spikes.size(), 2u);
    EXPECT_EQ(spikes.spikes[0].time, 4000);
    EXPECT_EQ(spikes.spikes[1].time, 9000);
    EXPECT_EQ(spikes.spikeCount, 2);
    p.Run(10000, 1);  // a long record is analysed from 0
    EXPECT_EQ(p.nWrittenFrom, 0);
    // Still two spikes and not four: the list is made anew for each run. The first one is 500
    // again, so the shift of the first run did not touch the times in the record.
    ASSERT_EQ(spikes.spikes.size(), 2u);
    EXPECT_EQ(spikes.spikes[0].time, 500);
    EXPECT_EQ(spikes.spikeCount, 2);
}

TEST_F(AnalysisInterface, MakeAnalysisAsksForAMissingBirthDate) {
    CProcedure p;
    vexacore::PatientData patient;
    patient.nPatientID = 7;
    // A year of -1 marks the birth date as missing and makes the procedure ask.
    patient.birthDate.year = -1;
    int asked = 0, updated = 0;
    // Returning true accepts the date filled in. It then goes three ways: into the patient, to
    // updatePatient for saving, and into the record, where 1960 replaces the 1970 set by the
    // constructor.
    p.hooks.askBirthDate = [&](vexacore::ARBaseDate* date) {
        ++asked;
        date->year = 1960;
        date->month = 4;
        date->day = 9;
        return true;
    };
    p.hooks.updatePatient = [&](const vexacore::PatientData& changed) {
        ++updated;
        EXPECT_EQ(changed.birthDate.year, 1960);
    };
    p.hooks.runAnalysis = [](CHesAnalysis& a, int) { a.m_nHesAnalysisResult = 110; };
    p.Run(0, 0, &patient);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(patient.birthDate.year, 1960);
    EXPECT_EQ(p.scp.BirthYear(), 1960);
    // A known birth date asks nothing.
    p.Run(0, 0, &patient);
    EXPECT_EQ(asked, 1);
}

// The input the analysis reads is written from the record and the examination's lead group:
// the record's age and sex and its pacemaker mark in the header, the window's samples after it.
TEST_F(AnalysisInterface, TheAnalysisReadsTheRecordsPatientFromItsInput) {
    // The expected age depends on today's date, so the birth year is counted back from the current
    // year; tm_year counts from 1900. A birthday on 1 January makes the age 56 on any day of the
    // year.
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    const struct {
        const char* name;
        int birthYear;
        uint8_t sex;
        bool spike;
        const char* age;
        char sexMark, paceMark;
    } cases[] = {
        {"a woman of 56 with a pacemaker spike", t.tm_year + 1900 - 56, 2, true, " 56", 'F', 'P'},
        {"a man without birth date", 0, 1, false, " 35", 'M', 'p'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CProcedure p;
        // Year 0 stands for no birth date; the header then gets the age 35. No patient is passed
        // to Run, so nothing is asked and the record's own date is what counts.
        p.scp.SetBirthDate(static_cast<int16_t>(c.birthYear), 1, 1);
        p.scp.sex = c.sex;
        if (c.spike) {
            vexacore::spikeMeasurement s;
            s.time = 1234;
            p.scp.globalMeasurements.spikes.push_back(s);
            p.scp.globalMeasurements.spikeCount = 1;
        }
        EXPECT_EQ(p.Run(), 1);
        const uint8_t* header = p.analysis.In.pHeader;
        // The age takes three characters, padded with a blank on the left, and the sex letter
        // follows directly at 105. Sex 2 gives 'F' and 1 gives 'M'; the pacemaker mark is a
        // capital 'P' with a spike and a small 'p' without.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header) + 102, 3), c.age);
        EXPECT_EQ(header[105], c.sexMark);
        EXPECT_EQ(header[138], c.paceMark);
    }
}

TEST_F(AnalysisInterface, TheAnalysisSeesTheExaminationFromTheStart) {
    CProcedure p;
    // Long enough for a full 10 s window from 3 s on; the last sample analysed lies just before 13
    // s.
    p.ecg.nSamples = 7500;  // 15 s
    EXPECT_EQ(p.Run(3000), 1);
    // Makes the signal a second time, which relies on the generator giving the same samples for
    // the same settings.
    const std::vector<int16_t> s = p.ecg.Make();
    const int first = 1500 * qa::kInputLeads;  // 3 s at 500 per second
    for (int k = 0; k < qa::kInputSamples * qa::kInputLeads; ++k) {
        // ASSERT stops at the first difference; a shifted window would otherwise print tens of
        // thousands of failures.
        ASSERT_EQ(p.analysis.In.pSamples[k], s[first + k]) << k;
    }
}

// Two examinations analysed at once on two threads, each with its own analysis, give exactly
// what each gives alone: no state is shared between analyses.
TEST(AnalysisThreads, TwoAnalysesAtOnceGiveWhatEachGivesAlone) {
    // Holds copies of everything compared, because the procedure and its output blocks are gone
    // once the lambda returns.
    struct CRun {
        std::vector<int16_t> measurements;
        std::vector<uint8_t> text, representative;
        std::vector<std::string> statements;
        int made = 0, result = 0;
    };
    auto analyse = [](int rateBpm, double noise) {
        CProcedure p;
        p.ecg.nRateBpm = rateBpm;
        p.ecg.dNoiseMicrovolts = noise;
        p.ecg.nSamples = 7500;
        CRun r;
        // From 2 s on, so the input, window and start handling take part in the comparison too,
        // not just the analysis itself.
        r.made = p.Run(2000);
        r.result = p.analysis.m_nHesAnalysisResult;
        const CHesAnalysis& a = p.analysis;
        r.measurements.assign(a.Out.pMeasurements, a.Out.pMeasurements + qa::kMeasurementValues);
        r.text.assign(a.m_pAnaTextResult, a.m_pAnaTextResult + qa::kTextResultBytes);
        r.representative.assign(a.Out.pRepresentative,
                                a.Out.pRepresentative + qa::kRepresentativeBytes);
        for (const vexacore::statement_field& f : p.scp.statements.statements) {
            r.statements.push_back(f.text);
        }
        return r;
    };
    const CRun aloneSlow = analyse(58, 0);
    const CRun aloneFast = analyse(110, 15);
    ASSERT_EQ(aloneSlow.made, 1);
    ASSERT_EQ(aloneFast.made, 1);
    // The two signals must give different results; if they were equal, results swapped between the
    // threads would pass unnoticed.
    ASSERT_NE(aloneSlow.measurements, aloneFast.measurements);
    // Repeated because two threads need not overlap in the same way every time. Each writes to its
    // own variable, and both are joined before anything is compared.
    for (int round = 0; round < 3; ++round) {
        CRun slow, fast;
        std::thread one([&] { slow = analyse(58, 0); });
        std::thread two([&] { fast = analyse(110, 15); });
        one.join();
        two.join();
        EXPECT_EQ(slow.result, aloneSlow.result);
        EXPECT_EQ(slow.measurements, aloneSlow.measurements);
        EXPECT_EQ(slow.text, aloneSlow.text);
        EXPECT_EQ(slow.representative, aloneSlow.representative);
        EXPECT_EQ(slow.statements, aloneSlow.statements);
        EXPECT_EQ(fast.result, aloneFast.result);
        EXPECT_EQ(fast.measurements, aloneFast.measurements);
        EXPECT_EQ(fast.text, aloneFast.text);
        EXPECT_EQ(fast.representative, aloneFast.representative);
        EXPECT_EQ(fast.statements, aloneFast.statements);
    }
}

}  // namespace

namespace {

// The start is settled in steps: under 10 s there is no analysis, at exactly 10 s it is 0, a
// stored start comes next, and the user is asked last. The result -1 means that nothing is to be
// analysed.
TEST(AnalysisWindow, ChoosingTheStart) {
    const struct {
        const char* name;
        // Times are in milliseconds and a stored start of -1 means none. The choice is the
        // dialog's answer: 0 the current position, 1 the beginning, 2 cancel. A window must fit
        // before the end, so at 60000 the position 55000 is moved back to 60000 - 10000 = 50000,
        // while a stored start of 60000 falls back to 0 without asking.
        int duration, stored, current, choice;
        int start;
        const char* message;
        bool asked;
    } cases[] = {
        {"too short", 9998, -1, 0, 0, -1,
         "Analysis is imposible: Examination is too short. (min 10 s)", false},
        {"exactly 10 s: from 0 without the dialog", 10000, -1, 4000, 0, 0, "", false},
        {"stored start", 60000, 12000, 3000, 0, 12000, "", false},
        {"stored start beyond the end", 60000, 60000, 3000, 0, 0, "", false},
        {"current position", 60000, -1, 20000, 0, 20000, "", true},
        {"current position near the end", 60000, -1, 55000, 0, 50000, "", true},
        {"beginning", 60000, -1, 20000, 1, 0, "", true},
        {"cancel", 60000, -1, 20000, 2, -1, "", true},
        {"negative position", 60000, -1, -40, 0, 0, "error 63322", true},
    };
    for (const auto& c : cases) {
        // Both are reset for each row, so an empty text proves that no message was shown and false
        // that the dialog stayed closed.
        bool asked = false;
        std::string shown;
        const int start = ChooseAnalysisStart(
            c.duration, c.stored, c.current,
            [&] {
                asked = true;
                return c.choice;
            },
            [&](const char* text) { shown = text; });
        EXPECT_EQ(start, c.start) << c.name;
        EXPECT_EQ(shown, c.message) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

}  // namespace
