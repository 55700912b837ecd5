// The seam between the examination database and the SCP-ECG writer: AddExam hands a recorded
// examination's ring to WriteExamSignal, which writes ecgdata.scp through the writer's
// recording sequence (scan of the recording, sections 0, 1, 3, [5], 6, [7], [8], [10]).
#include "vexacore/exam_base.h"
#include "vexacore/messages.h"
#include "vexacore/scp_writer.h"

namespace vexacore {

int CExamDataBase::WriteExamSignal(ExamData* pExam, const PatientData* pPatient, ecg_scp_data* pScp,
                                   const int16_t* pRing, int firstIndex, int* pDuration,
                                   int interpretation, int year, int month, int language,
                                   sig_lead_group* pLeads, const std::filesystem::path& path) {
    if (pExam == nullptr || pRing == nullptr || pDuration == nullptr) {
        return 0;
    }
    // Callers without a patient or an SCP record get empty ones: the file is still complete.
    const PatientData noPatient;
    ecg_scp_data scratch;
    ScpRecordingInput in;
    in.exam = pExam;
    in.patient = pPatient != nullptr ? pPatient : &noPatient;
    in.scp = pScp != nullptr ? pScp : &scratch;
    in.ring = pRing;
    in.firstIndex = firstIndex;
    in.durationMs = *pDuration;
    in.interpretation = interpretation;
    in.language = language;
    in.currentYear = year;
    in.currentMonth = month;
    in.refBeats = pLeads;
    const int saved = WriteRecordingScpFile(path, in);
    *pDuration = in.durationMs;
    if (saved != 1) {
        vexacore::Trace("WriteExamSignal: " + path.string() + " not written");
    }
    return saved;
}

}  // namespace vexacore
