// The demo's store: a handful of patients with examinations made by the simulated unit's signal
// generator and written through the program's own writers (the patient and examination tables,
// the SCP-ECG writer, the HES writer), so that a new user can review, measure, compare and
// analyse at once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// One simulated examination of the demo.
struct DemoExamination {
    const char* what;  // for the log
    double dHeartRate;
    int nRhythm;  // 0 sinus, 1 atrial fibrillation, 2 atrial flutter
    int nPvcEvery;
    int nFlutterConduction;
    int nSeconds;
    bool bLong;  // a HES long record
};

struct DemoPatient {
    std::u16string first;
    std::u16string last;
    std::u16string id;
    int birthYear;
    int sex;  // 1 man, 2 woman
    std::vector<DemoExamination> exams;
};

// The demo's patients; longSeconds is the length of the long recording.
std::vector<DemoPatient> DemoStoreContents(int longSeconds);
// Writes the patients and their examinations into the folder store at `location` (made when
// missing) unless it already holds a patient table. Returns the number of examinations
// written, 0 when the store was already there, -1 on failure with the reason in *error.
int WriteDemoStore(const std::filesystem::path& location, const std::vector<DemoPatient>& people,
                   std::string* error);

// Fills the folder store at `location` (made when missing) unless it already holds a patient
// table. longSeconds: the length of the long recording (about 20 minutes in the demo; tests
// make it shorter). Returns the number of examinations written, 0 when the store was already
// there, -1 on failure with the reason in *error.
int FillDemoStore(const std::filesystem::path& location, int longSeconds, std::string* error);
