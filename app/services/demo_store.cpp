/*
 * Builds a folder store of simulated patients and examinations. WriteDemoStore takes each person
 * through the same steps: the patient is added first, since its nPatientID goes into the
 * examinations and their file paths; each examination is then added to get its number, its signal
 * is generated and its samples are written. A short one becomes a single SCP-ECG file, a long one
 * a HES file with an SCP-ECG file of its beginning. The tables are updated last.
 */
#include "services/demo_store.h"

#include <ctime>
#include <system_error>
#include <vector>

#include "recorder_sim/recorder_sim.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/filters.h"
#include "vexacore/hes_file.h"
#include "vexacore/leads.h"
#include "vexacore/patient_base.h"
#include "vexacore/scp_writer.h"
#include "vexacore/store_paths.h"

namespace {

// Cuts the text to size - 1 characters and always ends it with 0, so size must be at least 1: with
// size 4, Anna becomes Ann.
void Copy(char16_t* out, std::size_t size, const char16_t* text) {
    std::size_t i = 0;
    for (; text[i] != 0 && i + 1 < size; ++i) {
        out[i] = text[i];
    }
    out[i] = 0;
}

// The generator's eight leads for n samples, into a 12-lead group (III, aVR, aVL, aVF
// derived).
void Generate(recsim::CSyntheticEcg& ecg, int32_t n, vexacore::sig_lead_group* group) {
    // ecg is taken by reference, so successive calls carry the signal on from block to block; the
    // group must have room for n samples.
    for (int32_t i = 0; i < n; ++i) {
        const recsim::Sample s = ecg.Next();
        for (int lead = 0; lead < recsim::kLeads; ++lead) {
            group->leads[lead]->samples[i] = s.anLeads[lead];
        }
    }
    vexacore::CountRestLeads(group, n, 0);
}

recsim::SignalOptions Options(const DemoExamination& e, uint32_t seed) {
    recsim::SignalOptions o;
    o.dHeartRate = e.dHeartRate;
    // Rhythm numbers other than 1 and 2 fall back to sinus.
    o.rhythm = e.nRhythm == 1   ? recsim::Rhythm::kAtrialFibrillation
               : e.nRhythm == 2 ? recsim::Rhythm::kAtrialFlutter
                                : recsim::Rhythm::kSinus;
    o.nPvcEvery = e.nPvcEvery;
    // Entries that give no conduction (0) get 2.
    o.nFlutterConduction = e.nFlutterConduction > 0 ? e.nFlutterConduction : 2;
    o.dMuscleMv = 0.01;
    o.dWanderMv = 0.03;
    o.nSeed = seed;
    return o;
}

}  // namespace

// The examinations are filled by position: text, rate, rhythm, nPvcEvery, flutter conduction,
// seconds, long. So 72, 0, 4, 0, 10, false is sinus rhythm at 72 with nPvcEvery 4 for ten seconds,
// and a field added or moved in DemoExamination shifts the values here.
std::vector<DemoPatient> DemoStoreContents(int longSeconds) {
    return {
        {u"Anna",
         u"Kowalska",
         u"DEMO-001",
         1961,
         2,
         {{"sinus rhythm 60/min", 60, 0, 0, 0, 10, false},
          {"sinus tachycardia 110/min", 110, 0, 0, 0, 10, false}}},
        {u"Jan", u"Nowak", u"DEMO-002", 1948, 1, {{"atrial fibrillation", 95, 1, 0, 0, 10, false}}},
        {u"Marie",
         u"Dubois",
         u"DEMO-003",
         1955,
         2,
         {{"premature ventricular beats", 72, 0, 4, 0, 10, false}}},
        {u"Luca",
         u"Bianchi",
         u"DEMO-004",
         1970,
         1,
         {{"atrial flutter 2:1", 150, 2, 0, 2, 10, false}}},
        {u"Peter",
         u"Smith",
         u"DEMO-005",
         1966,
         1,
         {{"sinus rhythm 75/min", 75, 0, 0, 0, 10, false},
          {"long recording", 70, 0, 12, 0, longSeconds, true}}},
    };
}

int FillDemoStore(const std::filesystem::path& location, int longSeconds, std::string* error) {
    return WriteDemoStore(location, DemoStoreContents(longSeconds), error);
}

// error must point at a string, as failures write to it without a check.
int WriteDemoStore(const std::filesystem::path& location, const std::vector<DemoPatient>& people,
                   std::string* error) {
    std::error_code ec;
    // A store that has this table is left untouched, even if its contents differ from people.
    if (std::filesystem::exists(location / "dbfile2.dat", ec)) {
        return 0;
    }
    std::filesystem::create_directories(location, ec);
    const std::u16string where = location.u16string();
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    patients.OpenDB(where, 0);  // a new store: no table yet
    exams.OpenDB(where, 0);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int written = 0;
    // Raised before each use: the first examination gets 12, the next 13. The seeds do not depend
    // on the clock, so every run uses the same ones.
    uint32_t seed = 11;
    for (const DemoPatient& person : people) {
        vexacore::PatientData patient;
        Copy(patient.szFirstName, std::size(patient.szFirstName), person.first.c_str());
        Copy(patient.szLastName, std::size(patient.szLastName), person.last.c_str());
        Copy(patient.szIdNumber, std::size(patient.szIdNumber), person.id.c_str());
        patient.birthDate.year = person.birthYear;
        patient.birthDate.month = 5;
        patient.birthDate.day = 14;
        patient.nSex = static_cast<int8_t>(person.sex);
        patient.nHeight = 172;
        patient.nWeight = 74;
        if (patients.AddPatient(&patient) != 1) {
            *error = "the demo patient could not be added";
            return -1;
        }
        // Starts again for each person: 9:00, 9:07 and so on. The ninth examination is at 9:56; a
        // tenth would pass minute 59.
        int minute = 0;
        for (const DemoExamination& e : person.exams) {
            ++seed;
            vexacore::ExamData exam;
            exam.nPatientID = patient.nPatientID;
            exam.examDate.year = local.tm_year + 1900;
            exam.examDate.month = static_cast<int8_t>(local.tm_mon + 1);
            exam.examDate.day = static_cast<int8_t>(local.tm_mday);
            exam.examTime.hour = 9;
            exam.examTime.minute = static_cast<int8_t>(minute);
            exam.examTime.second = 0;
            minute += 7;
            exam.nExamType = e.bLong ? 11 : 1;
            exam.nAmplitudeMultiplier = 500;
            // 500 samples a second are 2000 microseconds apart; this, the rate and the factors 500
            // and 2 below must change together.
            exam.nSampleInterval = 2000;
            exam.nSamplingRate = 500;
            exam.nLongRecord = e.bLong ? 1 : 0;
            exam.filters = vexacore::DefaultFilterSettings();
            // Ten seconds give 5000 samples per lead, and at 2 ms each a duration of 10000 ms.
            const int32_t samples = e.nSeconds * 500;
            const int32_t durationMs = samples * 2;
            const int fileType = e.bLong ? vexacore::kFileTypeHes : vexacore::kFileTypeScp;
            const int number =
                exams.AddExam(&exam, &patient, nullptr, nullptr, 0, durationMs, 0, 0, fileType,
                              exam.examDate.year, exam.examDate.month, 0, nullptr);
            if (number <= 0) {
                *error = "the demo examination could not be added";
                return -1;
            }
            recsim::CSyntheticEcg ecg(Options(e, seed));
            vexacore::ecg_scp_data scp;
            vexacore::CopyPatientDataToScp(&patient, &scp, 0);
            if (!e.bLong) {
                vexacore::CLeadStorage leads(samples);
                Generate(ecg, samples, leads.Group());
                exam.nSamplesPerLead = samples;
                const std::filesystem::path path = vexacore::DBFilePath(
                    patient.nPatientID, number, where, vexacore::kFileTypeScp, 0);
                if (vexacore::WriteExamScpFile(path, &exam, &patient, leads.Group(), 0, &scp,
                                               nullptr, 0, exam.examDate.year,
                                               exam.examDate.month) != 1) {
                    *error = "cannot write " + path.string();
                    return -1;
                }
            } else {
                // The HES file in blocks of one minute; the first ten seconds also as the
                // examination's SCP-ECG file.
                uint8_t header[vexacore::kHesHeaderSize];
                vexacore::DateTimeParts today;
                today.year = local.tm_year + 1900;
                today.month = local.tm_mon + 1;
                today.day = local.tm_mday;
                vexacore::BuildHesHeader(&patient, header, 1, &exam, &scp, today, 0);
                const std::filesystem::path hes = vexacore::DBFilePath(
                    patient.nPatientID, number, where, vexacore::kFileTypeHes, 0);
                vexacore::CHesFileWriter writer;
                std::string why;
                if (writer.Create(hes, header, &why) != 1) {
                    *error = why;
                    return -1;
                }
                // The block memory stays the same however long the recording is: twenty minutes
                // are 600000 samples, written as twenty blocks.
                constexpr int32_t kBlock = 30000;
                vexacore::CLeadStorage block(kBlock);
                std::vector<int16_t> frames(static_cast<std::size_t>(kBlock) * 8);
                for (int32_t done = 0; done < samples; done += kBlock) {
                    // The last block may be shorter: 90 seconds are 45000 samples, so 30000 and
                    // then 15000.
                    const int32_t n = std::min(kBlock, samples - done);
                    Generate(ecg, n, block.Group());
                    for (int32_t i = 0; i < n; ++i) {
                        for (int lead = 0; lead < 8; ++lead) {
                            // The writer takes the samples interleaved, eight to a frame: counted
                            // from 0, lead 3 of sample 2 goes to index 19. The four derived leads
                            // are left out.
                            frames[static_cast<std::size_t>(i) * 8 + lead] =
                                block.Group()->leads[lead]->samples[i];
                        }
                    }
                    // Must happen in the first pass, as the next one overwrites the block.
                    if (done == 0) {
                        // A copy, so that the sample count of the short file does not get into
                        // exam; 5000 samples are ten seconds.
                        vexacore::ExamData first = exam;
                        first.nSamplesPerLead = std::min<int32_t>(n, 5000);
                        const std::filesystem::path scp2 = vexacore::DBFilePath(
                            patient.nPatientID, number, where, vexacore::kFileTypeScp2, 0);
                        vexacore::WriteExamScpFile(scp2, &first, &patient, block.Group(), 0, &scp,
                                                   nullptr, 0, exam.examDate.year,
                                                   exam.examDate.month);
                    }
                    if (writer.AppendFrames(frames.data(), n) != 1) {
                        *error = "cannot write " + hes.string();
                        return -1;
                    }
                }
                if (writer.Finish(&why) != 1) {
                    *error = why;
                    return -1;
                }
            }
            ++written;
        }
    }
    if (patients.UpdateDBFile() != 1 || exams.UpdateDBFile() != 1) {
        *error = "the demo store's tables could not be written";
        return -1;
    }
    // The demo's own list gives 7.
    return written;
}
