// quorvi-cli report: writes an examination's PDF report through the program's own page layout
// (the stored print configuration, or the options given), for batch work and for checking the
// pages. Built only with Qt Gui: the PDF document is drawn with QPdfWriter.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QString>

#include "cli_common.h"
#include "commands.h"
#include "json.h"
#include "platform/settings_store.h"
#include "print/layout/print_manager.h"
#include "print/layout/print_params.h"
#include "print/qt/pdf_document.h"
#include "report_analysis.h"
#include "vexacore/conversions.h"
#include "vexacore/leads.h"
#include "vexacore/long_record.h"
#include "vexacore/scp_reader.h"

namespace fs = std::filesystem;

namespace cli {

namespace {

const char* const kUsage =
    "usage: quorvi-cli report EXAM.scp|EXAM.hes --pdf OUT [--config 1|2] [--settings INI]\n"
    "         [--speed TENTHS_MM_S] [--gain MM_MV] [--leads 1|3|6|12|I,II,...]\n"
    "         [--two-columns] [--rhythm] [--landscape|--portrait] [--pages N] [--start MS]\n"
    "         [--report] [--no-signal] [--grid none|colour|bw] [--grid-lines]\n"
    "         [--description TEXTFILE] [--language en|pl|fr|it]\n"
    "  The examination's PDF report through the program's page layout; prints its pages\n"
    "  (JSON).\n";

// The default text covers the missing EXAM or OUT; option errors that have a more exact message
// pass their own.
int ReportUsage(const std::string& problem = "report needs EXAM and --pdf OUT") {
    return UsageError("report", problem, kUsage);
}

// Lead names in display order.
const char* const kLeadNames[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                    "V1", "V2", "V3",  "V4",  "V5",  "V6"};

// Accepts either a lead count, which turns automatic selection on, or a comma list of names, which
// turns it off and sets one flag per lead. Returns false for an unknown name or an empty text; p
// may be partly changed by then, so the caller must give up on false.
bool ParseLeads(const std::string& text, PrintSignalParams& p) {
    if (text == "1" || text == "3" || text == "6" || text == "12") {
        p.autoChannels = 1;
        p.channelCount = std::atoi(text.c_str());
        return true;
    }
    p.autoChannels = 0;
    // Flags from a stored configuration are cleared first, otherwise its leads would be added to
    // the ones named here.
    for (uint8_t& flag : p.manualSet) {
        flag = 0;
    }
    std::stringstream in(text);
    std::string name;
    bool bAny = false;
    while (std::getline(in, name, ',')) {
        bool bFound = false;
        for (int i = 0; i < 12; ++i) {
            // Names must match exactly, including case: "aVR" is found, "AVR" is not. The flag's
            // index is the display position, so "V1,I" and "I,V1" select the same leads, and a
            // repeated name changes nothing.
            if (name == kLeadNames[i]) {
                p.manualSet[i] = 1;
                bFound = bAny = true;
            }
        }
        if (!bFound) {
            return false;
        }
    }
    // False when the list held no name at all, as with an empty text, where the loop body does not
    // run.
    return bAny;
}

// The array reference lets the compiler deduce N, so SetField receives the field with its real
// size. A null conversion result is turned into an empty view, because building a string view from
// a null pointer is not allowed.
template <std::size_t N>
void SetFrom8Bit(char16_t (&field)[N], const char* text, int language) {
    const char16_t* wide = vexacore::ConvertToWChar(text, language);
    vexacore::SetField(field, wide != nullptr ? std::u16string_view(wide) : std::u16string_view());
}

}  // namespace

const char* ReportHelp() {
    return kUsage;
}

// Works in a fixed order: read the options, start Qt, build the print parameters, load the
// examination, print, then report the pages as JSON. Any failure returns before the JSON record is
// begun.
int RunReport(const std::vector<std::string>& args) {
    // EXAM must be the first argument; an option in its place is taken as a missing EXAM.
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        return ReportUsage();
    }
    const std::string exam = args[0];
    std::string out;
    std::string settingsFile;
    std::string descriptionFile;
    // 0 means that no stored configuration is read and the defaults are used; --config sets 1 or
    // 2.
    int configuration = 0;
    // Starts at 1, the Polish code page, unlike the scp command, which starts at 0. It governs the
    // patient's names, the analysis and the printed pages.
    int language = 1;
    bool bSignal = true;
    // A value below 0 means no start was given; the tests further down use startMs >= 0.
    int startMs = -1;
    // Layout options are kept here and applied after the configuration is read. This lets them win
    // over stored values wherever --config stands on the command line. Their order is kept, so of
    // --landscape and --portrait the later one counts.
    std::vector<std::pair<std::string, std::string>> overrides;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Stores the argument after the option and moves i onto it, so the loop skips it next.
        // Returns false, with i and target unchanged, when the option stands last.
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) {
                return false;
            }
            target = args[++i];
            return true;
        };
        std::string v;
        if (a == "--pdf") {
            if (!value(out))
                return ReportUsage();
        } else if (a == "--settings") {
            if (!value(settingsFile))
                return ReportUsage();
        } else if (a == "--description") {
            if (!value(descriptionFile))
                return ReportUsage();
        } else if (a == "--config") {
            if (!value(v))
                return ReportUsage();
            configuration = std::atoi(v.c_str());
            if (configuration != 1 && configuration != 2)
                return ReportUsage();
        } else if (a == "--language") {
            if (!value(v) || !ParseLanguage(v, &language))
                return ReportUsage("--language takes en, pl, fr or it (or 0-3)");
        } else if (a == "--start") {
            if (!value(v))
                return ReportUsage();
            startMs = std::atoi(v.c_str());
        } else if (a == "--no-signal") {
            bSignal = false;
        } else if (a == "--speed" || a == "--gain" || a == "--leads" || a == "--pages" ||
                   a == "--grid") {
            if (!value(v))
                return ReportUsage();
            overrides.emplace_back(a, v);
        } else if (a == "--two-columns" || a == "--rhythm" || a == "--landscape" ||
                   a == "--portrait" || a == "--report" || a == "--grid-lines") {
            overrides.emplace_back(a, "");
        } else {
            return ReportUsage("unknown option " + a);
        }
    }
    if (out.empty()) {
        return ReportUsage();
    }

    // Qt Gui without a display: the PDF writer needs the font database only.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Declared before the application object and so destroyed after it, which keeps argc and argv
    // valid for as long as Qt refers to them.
    int argc = 1;
    char name[] = "quorvi-cli";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    // The stored configuration first, then what the options say.
    PrintSignalParams params = DefaultPrintParams();
    // The settings store is opened only when --config was given; without a --settings file the
    // program's default store is used. ReadPrintParams works on params that already hold the
    // defaults.
    if (configuration != 0) {
        std::unique_ptr<CQtSettingsStore> store =
            settingsFile.empty()
                ? std::make_unique<CQtSettingsStore>()
                : std::make_unique<CQtSettingsStore>(QString::fromStdString(settingsFile));
        ReadPrintParams(*store, &params, configuration);
    }
    // An option that fails here returns before the examination is loaded, so no PDF is started
    // with half-applied parameters.
    for (const auto& [option, v] : overrides) {
        if (option == "--speed") {
            // atoi gives 0 for text without a leading number, so the test for zero or less refuses
            // such text as well as negative speeds.
            params.speed = std::atoi(v.c_str());
            if (params.speed <= 0) {
                return ReportUsage("--speed wants tenths of mm/s (250)");
            }
        } else if (option == "--gain") {
            params.amplitude = std::atoi(v.c_str());
            if (params.amplitude <= 0) {
                return ReportUsage("--gain wants mm/mV (10)");
            }
        } else if (option == "--leads") {
            if (!ParseLeads(v, params)) {
                return ReportUsage("--leads wants 1, 3, 6, 12 or names");
            }
        } else if (option == "--pages") {
            // Anything below one page, including text that atoi reads as 0, becomes a single page.
            params.pages = std::max(1, std::atoi(v.c_str()));
        } else if (option == "--grid") {
            if (v == "none") {
                params.pdfGrid = 0;
            } else if (v == "colour" || v == "color") {
                params.pdfGrid = 1;
            } else if (v == "bw") {
                params.pdfGrid = 2;
            } else {
                return ReportUsage();
            }
        } else if (option == "--two-columns") {
            params.twoColumns = 1;
        } else if (option == "--rhythm") {
            // The rhythm strip belongs to the two-column layout, so this option switches both on
            // and --two-columns need not be given too.
            params.twoColumns = 1;
            params.rhythmStrip = 1;
        } else if (option == "--landscape") {
            params.landscape = 1;
        } else if (option == "--portrait") {
            params.landscape = 0;
        } else if (option == "--report") {
            params.printReport = 1;
            params.printInterpretation = 1;
        } else if (option == "--grid-lines") {
            params.pdfGridLines = 1;
        }
    }

    // The examination.
    CReportExam e;
    std::string error;
    if (!LoadReportExam(exam, e, error)) {
        return Fail("report", exam + ": " + error);
    }
    // An analysis already stored in the file is used as it is; a new one is made only when a
    // report is wanted and none is present. If that fails, the reason goes to stderr and the PDF
    // is still written.
    if (params.printReport != 0 && !AnalysisPresentIn(e.scp)) {
        if (!AnalyseReportExam(e, language, error)) {
            std::fprintf(stderr, "quorvi-cli report: no analysis for the report: %s\n",
                         error.c_str());
        }
    }

    vexacore::PatientData patient;
    SetFrom8Bit(patient.szFirstName, e.scp.firstName, language);
    SetFrom8Bit(patient.szLastName, e.scp.lastName, language);
    SetFrom8Bit(patient.szSecondLastName, e.scp.secondLastName, language);
    SetFrom8Bit(patient.szIdNumber, e.scp.idNumber, language);
    const int16_t birthYear = e.scp.BirthYear();
    // Without a known birth year the month and day are not copied either, so the date keeps its
    // initial value as a whole.
    if (birthYear > 0) {
        patient.birthDate.year = birthYear;
        patient.birthDate.month = static_cast<int8_t>(e.scp.birthDate[2]);
        patient.birthDate.day = static_cast<int8_t>(e.scp.birthDate[3]);
    }
    patient.nSex = static_cast<int8_t>(e.scp.sex);

    vexacore::ExamDescription description;
    if (!descriptionFile.empty()) {
        // Read in binary so the bytes arrive unchanged, then decoded as UTF-8 into the UTF-16
        // field.
        std::ifstream in(descriptionFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        vexacore::SetField(description.szDescription,
                           QString::fromStdString(text.str()).toStdU16String());
    }

    e.exam.nDuration = static_cast<int32_t>(e.durationMs);
    // The presence of a record object is what marks a long examination, both here and in the
    // source below.
    params.longExam = e.record ? 1 : 0;
    params.examLength = static_cast<int32_t>(e.durationMs);
    params.analysisStart = e.exam.nAnalysisStart > 0 ? e.exam.nAnalysisStart : 0;
    // A start from the command line is passed on as startTime -1 together with
    // source.currentPositionMs, which holds the milliseconds. With neither --start nor --config
    // printing begins at 0; with --config alone the stored start time is kept.
    if (startMs >= 0) {
        params.startTime = -1;
    } else if (configuration == 0) {
        params.startTime = 0;
    }

    // Holds plain pointers to locals of this function and owns nothing, so e, patient and
    // description must stay alive until printing is over.
    PrintSource source;
    source.exam = &e.exam;
    source.patient = &patient;
    source.scp = &e.scp;
    source.leads = e.group;
    source.longRecord = e.record.get();
    source.beats = e.beats;
    source.description = descriptionFile.empty() ? nullptr : &description;
    source.currentPositionMs = startMs >= 0 ? startMs : 0;
    source.language = language;

    CPrintManager manager;
    QString failure;
    // 1 is success and 2 failure. Starting at 2 means that a document whose Begin fails is
    // reported as an error without a separate branch.
    int result = 2;
    // A description file selects a different job: only the description pages are printed, and
    // bSignal plays no part in it.
    if (!descriptionFile.empty()) {
        CPdfDocument document;
        if (document.Begin(QString::fromStdString(out), &failure)) {
            manager.BeginJob(params, source);
            manager.PrintPages(CPrintManager::kDescription, document.Canvas());
            // The result depends on End, not on the drawing calls, because the document is
            // completed there and can still fail.
            result = document.End(&failure) ? 1 : 2;
        }
    } else {
        // The manager is handed in so that its pages, span and messages can be read back for the
        // summary.
        result = PrintToPdfFile(bSignal, params, source, QString::fromStdString(out), &failure,
                                &manager);
    }
    if (result != 1) {
        return Fail("report",
                    "Error: Cannot create destination pdf file! (" + failure.toStdString() + ")");
    }
    CJsonWriter json = BeginRecord();
    json.Field("pdf", out).Field("span_ms", manager.PageSpanMs());
    json.Key("pages").BeginArray();
    // Lists what was laid out, page by page; rows is the number of trace positions on the page.
    for (const PrintedPage& page : manager.Pages()) {
        json.BeginObject()
            .Field("page", page.pageNumber)
            .Field("report", page.bReport)
            .Field("position_ms", page.positionMs)
            .Field("rows", static_cast<int>(page.positions.size()))
            .Field("segments", page.segments)
            .EndObject();
    }
    json.EndArray();
    json.Key("messages").BeginArray();
    // Messages collected by the manager do not change the exit code: a job that produced its PDF
    // still returns kExitOk with them listed here.
    for (const std::string& m : manager.Errors()) {
        json.String(m);
    }
    json.EndArray().EndObject();
    PrintRecord(json);
    return kExitOk;
}

}  // namespace cli
