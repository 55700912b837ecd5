// The program's side of the HES format: the header of a recording or of the analysis input,
// and the 10-second analysis input made from the open examination.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "records/analysis_converters.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"

class EcgHesFile {
  public:
    static constexpr int kRefBeatValues = 24000;
    static constexpr int kSectionCount = 20;

    EcgHesFile();

    // Fills a 1024-byte header for a recording (full 1: with the patient's address) or for the
    // analysis input (full 0). Returns 1.
    int SetHesHeader(vexacore::PatientData* patient, uint8_t* header, int full,
                     vexacore::ExamData* exam, vexacore::ecg_scp_data* scp);
    // Makes the analysis input in memory: the header (not full) and 10 seconds (5000 samples at
    // 500 per second, in microvolts) of the first eight leads of the group from `start`
    // milliseconds on; where the signal ends before, the rest is 0. 1 when at least one sample
    // was taken, else 0 (and `input` is empty).
    int MakeAnalysisInput(vexacore::sig_lead_group* group, vexacore::PatientData* patient,
                          vexacore::ExamData* exam, int start, vexacore::ecg_scp_data* scp,
                          std::vector<uint8_t>* input);
    // The file form of the same input: written as pstdana.sav into the analysis folder. 1 when
    // at least one sample was written, else 0 (and no file).
    int ConvertScpFileToHes(vexacore::sig_lead_group* group, vexacore::PatientData* patient,
                            vexacore::ExamData* exam, int start, vexacore::ecg_scp_data* scp);

    // The language of the 8-bit texts (the program's current language).
    void SetLanguage(int language) { m_nLanguage = language; }
    // The folder of the analysis input ("./temp_ana" unless set); the file is pstdana.sav.
    void SetAnalysisFolder(const std::filesystem::path& folder) { m_analysisFolder = folder; }
    std::filesystem::path AnalysisInputPath() const { return m_analysisFolder / "pstdana.sav"; }
    // Fixes the date used for the age (tests); by default the current local date.
    void SetToday(const std::optional<vexacore::DateTimeParts>& today) { m_today = today; }

    uint8_t* HeaderBuffer() { return m_header; }
    int16_t* RefBeatBuffer() { return m_refBeats; }
    hes_section_data* Sections() { return m_sections; }

  private:
    vexacore::DateTimeParts Today() const;

    uint8_t m_header[1024] = {};
    int16_t m_refBeats[kRefBeatValues] = {};
    hes_section_data m_sections[kSectionCount];
    int m_nLanguage = 0;
    std::filesystem::path m_analysisFolder = "./temp_ana";
    std::optional<vexacore::DateTimeParts> m_today;
};
