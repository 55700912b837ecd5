// The examination-level analysis procedure.
#include "records/analysis_run.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "quorvi_analysis/analysis.h"
#include "records/analysis_converters.h"
#include "records/analysis_interface.h"
#include "records/exam_records.h"

namespace qa = quorvi_analysis;

namespace {

// The C library counts tm_year from 1900, so a value of 125 means 2025.
int ClockYear() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t.tm_year + 1900;
}

}  // namespace

// Resets the result to -1 and the representative pointer to null before anything else, because
// FinishAnalysis takes a result of 0 together with a non-null pointer as success and would
// otherwise accept what an earlier run left behind.
int PrepareAnalysis(CHesAnalysis& analysis, vexacore::PatientData* patient, int startMs,
                    int longRecord, vexacore::ExamData* exam, vexacore::ecg_scp_data* scp,
                    const CAnalysisHooks& hooks) {
    analysis.m_nHesAnalysisResult = -1;
    analysis.m_pRepresentative = nullptr;
    if (exam == nullptr || scp == nullptr) {
        analysis.m_nHesAnalysisResult = 10;
        return 0;
    }
    // A long record is analysed from its beginning whatever startMs says, and a negative start is
    // raised to 0.
    const int start = longRecord != 0 ? 0 : std::max(startMs, 0);
    const int year = hooks.nCurrentYear > 0 ? hooks.nCurrentYear : ClockYear();

    // The birth date: the record's, or the known patient's.
    const bool knownPatient = patient != nullptr && patient->nPatientID > 0;
    const int birthYear = knownPatient ? patient->birthDate.year : scp->BirthYear();
    // With a current year of 2025, stored years 1880 to 2025 pass without a question. An answer is
    // taken when its year is 1881 to 2024; otherwise both records keep their date and the
    // preparation goes on. An accepted date goes into the SCP record, and into the patient as well
    // when that patient has a positive ID.
    if ((birthYear < 1880 || birthYear > year) && hooks.askBirthDate) {
        vexacore::ARBaseDate date;
        if (hooks.askBirthDate(&date) && date.year > 1880 && date.year < year) {
            scp->SetBirthDate(static_cast<int16_t>(date.year), static_cast<uint8_t>(date.month),
                              static_cast<uint8_t>(date.day));
            if (knownPatient) {
                patient->birthDate = date;
                if (hooks.updatePatient) {
                    hooks.updatePatient(*patient);
                }
            }
        }
    }

    std::vector<uint8_t> input;
    const int made = hooks.makeInput ? hooks.makeInput(start, &input) : 0;

    // The spikes, with times from the start of the analysed window.
    vexacore::section7& spikes = analysis.m_Section7Data;
    // Works on a copy of the section, so the record keeps its spike times from the start of the
    // recording while the analysis gets shifted ones.
    spikes = scp->globalMeasurements;
    spikes.spikes.clear();
    for (const vexacore::spikeMeasurement& s : scp->globalMeasurements.spikes) {
        // The signed difference lets a spike before the window come out negative and be dropped.
        // With start 4000, a spike at 4500 becomes 500, and one at 3900 gives -100 and is left
        // out.
        const long t = static_cast<long>(s.time) - start;
        if (t >= 0 && t < qa::kInputSamples * qa::kSampleMs) {
            vexacore::spikeMeasurement shifted = s;
            shifted.time = static_cast<uint16_t>(t);
            spikes.spikes.push_back(shifted);
        }
    }
    // The record's count stands when every listed spike lies in the window (a count above the
    // listed ones then passes unchanged); otherwise it is the number of spikes in the window.
    const bool allInWindow = spikes.spikes.size() == scp->globalMeasurements.spikes.size();
    spikes.spikeCount = allInWindow ? scp->globalMeasurements.spikeCount
                                    : static_cast<uint8_t>(spikes.spikes.size());

    // SetInput is reached only when the input maker returned 1; a missing makeInput hook counts as
    // a failure too.
    if (made != 1 || analysis.SetInput(input.data(), input.size()) != 1) {
        // Without an input the run would analyse a stale one.
        analysis.m_nHesAnalysisResult = 10;
        return 0;
    }
    return 1;
}

int FinishAnalysis(CHesAnalysis& analysis, int showError, int showErrorAlso,
                   vexacore::ExamData* exam, vexacore::ecg_scp_data* scp,
                   const CAnalysisHooks& hooks) {
    if (exam == nullptr || scp == nullptr) {
        return 0;
    }
    const int result = analysis.m_nHesAnalysisResult;
    // A result of 0 without representative cycles is not a success and takes the error path below.
    if (result == 0 && analysis.m_pRepresentative != nullptr) {
        if (hooks.clearInterpretation) {
            hooks.clearInterpretation(scp);
        } else {
            // Clearing has to come before the two setters, or it would remove the statements and
            // measurements they have just stored.
            ClearScpAnaData(scp, 0, nullptr);
        }
        SetAnalysisText(analysis, scp);
        SetMeasurementTable(analysis, scp);
        if (hooks.setRepresentative) {
            hooks.setRepresentative(analysis, scp);
        }
        exam->nAnalysisState = 1;
        return 1;
    }
    if ((showError == 1 || showErrorAlso == 1) && hooks.showError) {
        hooks.showError(result);
    }
    // A result of 95 gives state 110 and 200 gives 300. The 10 that PrepareAnalysis sets gives -1,
    // so the examination keeps its state.
    const int state = AnalysisStateForResult(result);
    if (state >= 0) {
        exam->nAnalysisState = static_cast<int16_t>(state);
    }
    return 0;
}

// FinishAnalysis is called even when the preparation failed, so that its result of 10 still
// reaches the showError hook. Null records return earlier, without a message.
int MakeAnalysis(CHesAnalysis& analysis, vexacore::PatientData* patient, int showError,
                 int showErrorAlso, int startMs, int longRecord, vexacore::ExamData* exam,
                 vexacore::ecg_scp_data* scp, const CAnalysisHooks& hooks) {
    if (exam == nullptr || scp == nullptr) {
        return 0;
    }
    if (PrepareAnalysis(analysis, patient, startMs, longRecord, exam, scp, hooks) == 1) {
        if (hooks.runAnalysis) {
            // The hook must have finished the run when it returns, since the result is read
            // straight afterwards.
            hooks.runAnalysis(analysis, hooks.nUiLanguage);
        } else {
            analysis.RunHesAnalysis(hooks.nUiLanguage);
        }
    }
    return FinishAnalysis(analysis, showError, showErrorAlso, exam, scp, hooks);
}

// A stored start takes precedence over the dialog, and the dialog is asked only when the recording
// is longer than the window. At exactly 10000 ms there is one possible window, so the start is 0
// without a question.
int ChooseAnalysisStart(int durationMs, int storedStart, int currentMs,
                        const std::function<int()>& askStart,
                        const std::function<void(const char* text)>& showMessage) {
    if (durationMs < kAnalysisWindowMs) {
        if (showMessage) {
            showMessage(kAnalysisTooShortText);
        }
        return -1;
    }
    int start = 0;
    if (storedStart >= 0) {
        start = storedStart < durationMs ? storedStart : 0;
    } else if (durationMs > kAnalysisWindowMs) {
        // Without a dialog the current review position is used.
        const int choice = askStart ? askStart() : 0;
        if (choice == 0) {
            // Moves the start back so that a full window still fits: with 30000 ms and a position
            // of 27000 the start is 20000.
            start = currentMs > durationMs - kAnalysisWindowMs ? durationMs - kAnalysisWindowMs
                                                               : currentMs;
        } else if (choice == 1) {
            start = 0;
        } else {
            return -1;
        }
    }
    // Reached with a negative value only when currentMs itself was negative, as the other branches
    // give 0 or more.
    if (start < 0) {
        if (showMessage) {
            showMessage("error 63322");
        }
        start = 0;
    }
    return start;
}
