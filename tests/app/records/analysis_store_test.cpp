// The analysis kept with an examination: saved into a real SCP-ECG file and read back by the
// program's reader.
#include "records/analysis_store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "vexacore/scp_reader.h"

namespace fs = std::filesystem;

namespace {

// A record that holds a whole analysis of the current version.
vexacore::ecg_scp_data WholeAnalysis() {
    // Fills just the parts that HasCurrentAnalysis asks for, so a test can take one away and see
    // the answer change. The length of 500 matches the beats that the save test stores.
    vexacore::ecg_scp_data scp;
    scp.statements.statements.push_back({0, "Sinus rhythm"});
    scp.statements.count = 1;
    scp.globalMeasurements.qrsCount = 1;
    scp.globalMeasurements.qrs.emplace_back();
    scp.leadMeasurements.fields.emplace_back(1);
    scp.refBeatLength = 500;
    StampAnalysisVersion(&scp);
    return scp;
}

// Every part is spoiled alone, on a record that otherwise passes, so a failing case names the
// check that let it through.
TEST(AnalysisStore, CurrentAnalysisNeedsEveryPartAndTheVersion) {
    EXPECT_TRUE(HasCurrentAnalysis(WholeAnalysis()));
    struct Case {
        const char* name;
        void (*spoil)(vexacore::ecg_scp_data&);
    };
    // The counts stay at 1 when a list is cleared, so the answer has to come from the lists
    // themselves. Appending one character to the revision shows that the whole text must match and
    // that a shared beginning is not enough.
    const Case cases[] = {
        {"older version",
         [](vexacore::ecg_scp_data& s) { std::strcpy(s.analysisRevision, "1.10"); }},
        {"a longer name", [](vexacore::ecg_scp_data& s) { std::strcat(s.analysisRevision, "1"); }},
        {"no version", [](vexacore::ecg_scp_data& s) { s.analysisRevision[0] = 0; }},
        {"no statements", [](vexacore::ecg_scp_data& s) { s.statements.statements.clear(); }},
        {"no QRS block", [](vexacore::ecg_scp_data& s) { s.globalMeasurements.qrs.clear(); }},
        {"no lead records", [](vexacore::ecg_scp_data& s) { s.leadMeasurements.fields.clear(); }},
        {"no reference beats", [](vexacore::ecg_scp_data& s) { s.refBeatLength = 0; }},
    };
    for (const Case& c : cases) {
        // Built anew for each case; otherwise the damage from one case would hide whether the next
        // is detected.
        vexacore::ecg_scp_data scp = WholeAnalysis();
        c.spoil(scp);
        EXPECT_FALSE(HasCurrentAnalysis(scp)) << c.name;
    }
    // An empty statement list is accepted once the report is confirmed. The same list was refused
    // above because WholeAnalysis does not confirm the report.
    vexacore::ecg_scp_data emptied = WholeAnalysis();
    emptied.statements.statements.clear();
    emptied.statements.reportType = kReportConfirmed;
    EXPECT_TRUE(HasCurrentAnalysis(emptied));
}

TEST(AnalysisStore, StatementsRebuiltFromRowsNumberedFromZero) {
    vexacore::ecg_scp_data scp = WholeAnalysis();
    scp.statements.reportType = kReportConfirmed;
    // Blank rows are dropped and the rest numbered without gaps: rows 1 and 3 of the five become
    // sequences 0 and 1. The return value is the number of rows kept.
    EXPECT_EQ(RebuildStatements({"", "Sinus rhythm", "", "Normal ECG", ""}, 0, &scp), 2);
    ASSERT_EQ(scp.statements.statements.size(), 2u);
    EXPECT_EQ(scp.statements.statements[0].sequence, 0);
    EXPECT_EQ(scp.statements.statements[0].text, "Sinus rhythm");
    EXPECT_EQ(scp.statements.statements[1].sequence, 1);
    EXPECT_EQ(scp.statements.statements[1].text, "Normal ECG");
    EXPECT_EQ(scp.statements.count, 2);
    EXPECT_EQ(scp.statements.reportType, kReportConfirmed);
    EXPECT_GE(scp.statements.year, 1970);
    // The file's count is one byte: the rows past 255 are not kept.
    std::vector<std::string> many(300, "x");
    EXPECT_EQ(RebuildStatements(many, 0, &scp), 255);
}

// The result tells whether the text could be converted exactly; in both outcomes the output has
// one byte for each UTF-16 unit of these texts.
TEST(AnalysisStore, StatementConversionToTheLanguagesCharacterSet) {
    struct Case {
        int language;
        std::u16string text;
        bool exact;
        std::string bytes;
    };
    const Case cases[] = {
        {0, u"Sinus rhythm", true, "Sinus rhythm"},
        {0, u"R\u00e9gulier", true, "R\xe9gulier"},
        {0, u"\u0416", false, ""},
        {1, u"\u0105", true, "\xb1"},  // ISO 8859-2
        {1, u"\u20ac", false, ""},
        {0, std::u16string(2000, u'a'), true, std::string(2000, 'a')},  // past 999 units
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(ConvertStatementText(c.text, c.language, &out), c.exact);
        EXPECT_EQ(out.size(), c.text.size());
        // For an inexact case such as U+0416 in language 0 only the length is checked, since its
        // expected bytes are left empty.
        if (c.exact) {
            EXPECT_EQ(out, c.bytes);
        }
    }
}

TEST(AnalysisStore, SavedAnalysisReadsBackWithItsSamples) {
    // The process id keeps test runs going on at the same time from writing to one file.
    const fs::path path = fs::temp_directory_path() /
                          ("quorvi_analysis_store_" + std::to_string(::getpid()) + ".scp");
    vexacore::CLeadStorage leads(5000, 12);
    for (int l = 0; l < 8; ++l) {
        for (int n = 0; n < 5000; ++n) {
            // Gives each lead its own pattern within -2000 to 2000, which fits 16 bits, so swapped
            // leads or shifted samples show up. Lead 1, sample 7 is 28 - 2000 = -1972.
            leads.Group()->leads[l]->samples[n] = static_cast<int16_t>((n * (l + 3)) % 4001 - 2000);
        }
    }
    leads.Group()->leadCount = 8;
    vexacore::CLeadStorage beats(500, 12);
    for (int l = 0; l < 8; ++l) {
        for (int n = 0; n < 500; ++n) {
            // Lead and position can be read from the value: lead 1, sample 7 holds 107, the number
            // looked for after reading.
            beats.Group()->leads[l]->samples[n] = static_cast<int16_t>(l * 100 + n);
        }
    }
    beats.Group()->leadCount = 12;
    vexacore::ExamData exam;
    exam.nSamplesPerLead = 5000;
    exam.nAmplitudeMultiplier = 1000;
    exam.nSampleInterval = 2000;
    vexacore::ecg_scp_data scp = WholeAnalysis();
    scp.SetBirthDate(1950, 3, 15);
    std::strcpy(scp.lastName, "Kowalska");
    scp.sex = 2;
    scp.refBeatMultiplier = 1000;
    scp.refBeatInterval = 2000;
    vexacore::PatientData patient;
    // Has to follow the name, birth date and sex set above, because the patient passed to the save
    // is taken from this record.
    PatientFromScp(scp, 0, &patient);
    // The record is not confirmed before this call, so the confirmed report type read back below
    // is the work of the save.
    ASSERT_EQ(
        SaveAnalysisToScpFile(path, &exam, &patient, leads.Group(), &scp, beats.Group(), 0, true),
        1);

    // The reader puts the samples into this storage, which must therefore outlive it. There is
    // room for 10000 samples per lead, twice what was saved.
    vexacore::CLeadStorage readLeads(10000, 12);
    vexacore::CEcgScpData reader(readLeads.Group());
    vexacore::ExamData readExam;
    vexacore::ecg_scp_data back;
    ASSERT_EQ(reader.ReadScpFile(path, &readExam, &back), vexacore::kScpReadOk);
    // Removed before the checks, so that a failing one leaves no file behind.
    fs::remove(path);
    EXPECT_TRUE(HasCurrentAnalysis(back));
    EXPECT_STREQ(back.analysisRevision, quorvi_analysis::AnalysisVersion());
    EXPECT_EQ(back.statements.reportType, kReportConfirmed);
    EXPECT_STREQ(InterpretationStatusText(back), "Confirmed");
    EXPECT_STREQ(back.lastName, "Kowalska");
    EXPECT_EQ(back.BirthYear(), 1950);
    EXPECT_EQ(back.sex, 2);
    EXPECT_EQ(back.refBeatLength, 500);
    EXPECT_EQ(reader.AnaLeadGroup()->leads[1]->samples[7], 107);
    for (int l = 0; l < 8; ++l) {
        for (int n = 0; n < 5000; ++n) {
            // Stops at the first difference instead of reporting up to 40000 of them.
            ASSERT_EQ(readLeads.Group()->leads[l]->samples[n], leads.Group()->leads[l]->samples[n])
                << "lead " << l << " sample " << n;
        }
    }
    // The computer's own statements are unconfirmed.
    back.statements.reportType = kReportUnconfirmed;
    // Only the report type has changed since "Confirmed" was returned, so the text depends on it.
    EXPECT_STREQ(InterpretationStatusText(back),
                 "Unconfirmed computer interpretation - to be reviewed by a physician");
}

}  // namespace

namespace {

TEST(AnalysisStore, ConfirmingReplacesTheClosingNoteInTheLanguage) {
    const fs::path folder = fs::path(QUORVI_SOURCE_DIR) / "assets/analysis";
    EXPECT_EQ(UnconfirmedNoteText(folder, 0),
              "Unconfirmed computer interpretation - to be reviewed by a physician");
    // French (language 2), ISO 8859-1.
    const std::string french = UnconfirmedNoteText(folder, 2);
    // The literal is split because a hex escape takes in every hex digit that follows: the "e" or
    // "d" after \xe9 would otherwise become part of the number.
    EXPECT_EQ(french,
              "Interpr\xe9tation automatique non confirm\xe9"
              "e - \xe0 valider par un m\xe9"
              "decin");
    // No text file: the English note.
    EXPECT_EQ(UnconfirmedNoteText(folder / "missing", 2),
              "Unconfirmed computer interpretation - to be reviewed by a physician");

    vexacore::ecg_scp_data scp = WholeAnalysis();
    scp.statements.statements.push_back({1, french});
    // The note is found by its text, so the caller passes it in the language in which it was
    // stored. It is replaced in its place: the list keeps two entries and the finding before it is
    // untouched.
    EXPECT_EQ(ConfirmStatements(&scp, french), 1);
    ASSERT_EQ(scp.statements.statements.size(), 2u);
    EXPECT_EQ(scp.statements.statements[0].text, "Sinus rhythm");
    EXPECT_EQ(scp.statements.statements[1].text, "Confirmed");
    EXPECT_EQ(scp.statements.reportType, kReportConfirmed);
}

}  // namespace
