// The examination a report is written from: an SCP-ECG file or a HES long record, and, when the
// report page is wanted but the file holds no analysis, the program's analysis of its first
// 10 seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexacore/leads.h"
#include "vexacore/long_record.h"
#include "vexacore/records.h"
#include "vexacore/scp_reader.h"

namespace cli {

struct CReportExam {
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    std::unique_ptr<vexacore::CLeadStorage> leads;
    std::unique_ptr<vexacore::CEcgScpData> reader;
    std::unique_ptr<vexacore::CLongMData> record;
    vexacore::sig_lead_group* group = nullptr;
    const vexacore::sig_lead_group* beats = nullptr;  // the representative beats, when analysed
    std::unique_ptr<vexacore::CLeadStorage> beatLeads;
    std::vector<int16_t> beatBuffer;
    int64_t durationMs = 0;
};

bool LoadReportExam(const std::string& path, CReportExam& e, std::string& error);
bool AnalysisPresentIn(const vexacore::ecg_scp_data& scp);
// Runs the analysis on the window at the examination's analysis start (0 when none).
bool AnalyseReportExam(CReportExam& e, int language, std::string& error);

}  // namespace cli
