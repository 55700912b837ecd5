// The seam between the examination database and the SCP-ECG writer: AddExam hands a recorded
// examination's ring to WriteExamSignal, which writes ecgdata.scp. Until the writer is joined
// here, no file is written and AddExam reports the failure (-1) as it does for a failed save.
#include "vexacore/exam_base.h"
#include "vexacore/messages.h"

int CExamDataBase::WriteExamSignal(ExamData* /*pExam*/, const PatientData* /*pPatient*/,
                                   ecg_scp_data* /*pScp*/, const int16_t* /*pRing*/,
                                   int /*firstIndex*/, int* /*pDuration*/, int /*interpretation*/,
                                   int /*year*/, int /*month*/, int /*language*/,
                                   sig_lead_group* /*pLeads*/, const std::filesystem::path& path) {
    vexacore::Trace("no SCP-ECG writer for " + path.string());
    return 0;
}
