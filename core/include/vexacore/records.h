// The plain records that the program and the library exchange by pointer.
//
// PatientData and ExamData (with the date, time and filter records inside them) are byte
// images: little-endian, at fixed offsets, with no padding but the spare bytes named below.
// They are stored in the table files and sent whole over the network store protocol, so their
// layouts are frozen; the static_asserts at the end of this header pin every offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vexacore {

// A fixed UTF-16 text field: zero-terminated unless it fills the whole array. Every reader
// stops at the array's end.
template <std::size_t N>
using WideField = char16_t[N];

// Length of a fixed text field: units up to the first zero or the array's end.
std::size_t FieldLength(const char16_t* field, std::size_t capacity);
template <std::size_t N>
std::size_t FieldLength(const char16_t (&field)[N]) {
    return FieldLength(field, N);
}
// The field's text as a string (at most N units).
template <std::size_t N>
std::u16string FieldText(const char16_t (&field)[N]) {
    return std::u16string(field, FieldLength(field, N));
}
// Clears the whole field and copies at most N units of text into it.
void SetField(char16_t* field, std::size_t capacity, std::u16string_view text);
template <std::size_t N>
void SetField(char16_t (&field)[N], std::u16string_view text) {
    SetField(field, N, text);
}

// The records keep the system's own names: they cross every layer.

#pragma pack(push, 1)

// A calendar date; -1 in a field means unknown.
struct ARBaseDate {
    int32_t year = -1;
    int8_t month = -1;
    int8_t day = -1;
    uint8_t spare[2] = {0, 0};
};

// A time of day.
struct ARBaseTime {
    int8_t hour = 0;
    int8_t minute = 0;
    int8_t second = 0;
};

// The signal filters in force.
struct online_sig_filters {
    uint16_t highPass = 0;  // baseline filter corner in hundredths of a hertz
    uint16_t lowPass = 0;   // low-pass corner in hertz; 0 = off
    uint16_t mains = 0;     // notch frequency in hertz: 0 = off, 50 or 60
};

// One patient (2,320 bytes). A new record is all zero.
struct PatientData {
    int32_t nPatientID;       // assigned by the store; 0 or -1 = not yet stored
    char16_t szIdNumber[50];  // the patient's identifier text ("Number" in the lists)
    char16_t szFirstName[50];
    char16_t szLastName[50];
    char16_t szSecondLastName[50];
    char16_t szSpare1[50];  // stored and carried, not shown
    ARBaseDate birthDate;
    char16_t szSpare2[50];  // stored and carried, not shown
    char16_t szCity[50];
    char16_t szPostalCode[50];
    char16_t szStreet[50];
    char16_t szHouseNumber[50];
    char16_t szCountry[50];
    char16_t szPhone[50];
    char16_t szInsuranceNumber[50];
    char16_t szAdditionalInfo[500];  // free comment
    int16_t nHeight;                 // centimetres; 0 = not given
    int16_t nWeight;                 // kilograms; 0 = not given
    int8_t nSex;                     // 0 not given, 1 man, 2 woman
    uint8_t spareByte;
    int16_t nSpareNumber;  // stored and carried, not shown

    PatientData();
};

// One examination (60 bytes). Only offsets 0-31 are kept in the examination table; the rest is
// filled when the signal file is read.
struct ExamData {
    int32_t nExamID = -1;     // assigned by the store; -1 = none
    int32_t nPatientID = -1;  // owner; -1 = none
    ARBaseTime examTime;
    uint8_t spare1 = 0;
    ARBaseDate examDate{0, 0, 0, {0, 0}};
    int16_t nExamType = -1;            // 1 resting examination, 11 long record; -1 unknown
    int16_t nAnalysisState = 0;        // 0 not analysed, 1 analysed, 110 / 300 refused, 13 (list)
    int32_t nAnalysisStart = -1;       // start of the analysed window in ms; -1 = none
    int32_t nDuration = 0;             // ms
    int32_t nAmplitudeMultiplier = 0;  // nV per sample unit
    int32_t nSampleInterval = 0;       // microseconds
    int32_t nSamplingRate = 0;         // samples per second
    int32_t nLongRecord = 0;           // 1 held as a HES long record, 0 as an SCP-ECG file
    int32_t nSamplesPerLead = 0;
    online_sig_filters filters;
    uint8_t spare2[2] = {0, 0};
};

#pragma pack(pop)

static_assert(sizeof(ARBaseDate) == 8);
static_assert(offsetof(ARBaseDate, month) == 4 && offsetof(ARBaseDate, day) == 5);
static_assert(sizeof(ARBaseTime) == 3);
static_assert(sizeof(online_sig_filters) == 6);
static_assert(offsetof(online_sig_filters, lowPass) == 2 &&
              offsetof(online_sig_filters, mains) == 4);
static_assert(sizeof(PatientData) == 2320);
static_assert(offsetof(PatientData, szIdNumber) == 4);
static_assert(offsetof(PatientData, szFirstName) == 104);
static_assert(offsetof(PatientData, szLastName) == 204);
static_assert(offsetof(PatientData, szSecondLastName) == 304);
static_assert(offsetof(PatientData, szSpare1) == 404);
static_assert(offsetof(PatientData, birthDate) == 504);
static_assert(offsetof(PatientData, szSpare2) == 512);
static_assert(offsetof(PatientData, szCity) == 612);
static_assert(offsetof(PatientData, szPostalCode) == 712);
static_assert(offsetof(PatientData, szStreet) == 812);
static_assert(offsetof(PatientData, szHouseNumber) == 912);
static_assert(offsetof(PatientData, szCountry) == 1012);
static_assert(offsetof(PatientData, szPhone) == 1112);
static_assert(offsetof(PatientData, szInsuranceNumber) == 1212);
static_assert(offsetof(PatientData, szAdditionalInfo) == 1312);
static_assert(offsetof(PatientData, nHeight) == 2312);
static_assert(offsetof(PatientData, nWeight) == 2314);
static_assert(offsetof(PatientData, nSex) == 2316);
static_assert(offsetof(PatientData, spareByte) == 2317);
static_assert(offsetof(PatientData, nSpareNumber) == 2318);
static_assert(sizeof(ExamData) == 60);
static_assert(offsetof(ExamData, examTime) == 8);
static_assert(offsetof(ExamData, spare1) == 11);
static_assert(offsetof(ExamData, examDate) == 12);
static_assert(offsetof(ExamData, nExamType) == 20);
static_assert(offsetof(ExamData, nAnalysisState) == 22);
static_assert(offsetof(ExamData, nAnalysisStart) == 24);
static_assert(offsetof(ExamData, nDuration) == 28);
static_assert(offsetof(ExamData, nAmplitudeMultiplier) == 32);
static_assert(offsetof(ExamData, nSampleInterval) == 36);
static_assert(offsetof(ExamData, nSamplingRate) == 40);
static_assert(offsetof(ExamData, nLongRecord) == 44);
static_assert(offsetof(ExamData, nSamplesPerLead) == 48);
static_assert(offsetof(ExamData, filters) == 52);
static_assert(offsetof(ExamData, spare2) == 58);

// Writers that meet an implausible multiplier or interval use these instead.
constexpr int32_t kDefaultAmplitudeMultiplier = 500;  // nV per unit
constexpr int32_t kDefaultSampleInterval = 2000;      // us (500 samples per second)
// The multiplier if it lies in 20..1,000,000, else the default.
int32_t SaneAmplitudeMultiplier(int32_t value);
// The interval if it lies in 50..1,000,000, else the default.
int32_t SaneSampleInterval(int32_t value);

// The free description of one examination (examdesc.dat). Lives in memory only; the file form
// is written by the table-file code.
struct ExamDescription {
    int32_t nPatientID = 0;
    int32_t nExamID = 0;
    char16_t szSpare1[5000];
    char16_t szSpare2[5000];
    char16_t szDescription[10000];  // the physician's comment

    ExamDescription();
    void Clear();
};

// One of the eight store slots. Never leaves the process.
struct StoreDescription {
    int32_t nSlot = 0;        // 0-7
    std::u16string location;  // folder, or a.b.c.d:port for a network store
    std::u16string name;      // tab caption
    int32_t nKind = 0;        // 0 folder, 1 folder on a read-only medium, 8 network store
    int32_t nDefault = 0;     // 1 for the default store
    std::u16string login;     // network store user
    std::u16string password;  // network store password (kept protected in the settings)
};
constexpr int32_t kStoreKindFolder = 0;
constexpr int32_t kStoreKindReadOnly = 1;
constexpr int32_t kStoreKindNetwork = 8;

// The practice's own address, printed on reports.
struct UserAddressData {
    std::u16string name;
    std::u16string street;
    std::u16string postalCode;
    std::u16string city;
};

// --- The SCP-side record of the open examination --------------------------------------------

// The value in a rate, QTc or QTr field that was not computed.
constexpr int16_t kNotComputed = 29999;
// The in-memory mark of a lead measurement that was not measured.
constexpr int16_t kNotMeasured = 19999;

// One QRS measurement block of section 7. New blocks hold -1 in the first nine values.
struct qrsMeasurement {
    int16_t pDuration = -1;
    int16_t prInterval = -1;  // QRS onset - P onset
    int16_t qrsDuration = -1;
    int16_t qtInterval = -1;  // T offset - QRS onset
    int16_t pOnset = -1;
    int16_t pOffset = -1;
    int16_t qrsOnset = -1;
    int16_t qrsOffset = -1;
    int16_t tOffset = -1;
    int16_t pAxis = 0;
    int16_t qrsAxis = 0;
    int16_t tAxis = 0;
};

// One pacemaker spike of section 7. New ones are all zero.
struct spikeMeasurement {
    uint16_t time = 0;      // ms
    int16_t amplitude = 0;  // uV
    uint8_t type = 0;
    uint8_t source = 0;
    uint16_t triggerIndex = 0;
    uint16_t pulseWidth = 0;  // us
};

// Global measurements (section 7).
struct section7 {
    uint8_t qrsCount = 0;
    uint8_t spikeCount = 0;
    uint16_t averageRR = 0;  // ms
    uint16_t averagePP = 0;  // ms
    uint16_t ventricularRate = kNotComputed;
    uint16_t atrialRate = kNotComputed;
    uint16_t QTc = kNotComputed;      // ms
    uint16_t QTr = kNotComputed;      // percent
    std::vector<qrsMeasurement> qrs;  // the QRS measurement blocks, in file order
    std::vector<spikeMeasurement> spikes;

    void Clear();
};

// One lead record of section 10.
struct measurement_field {
    static constexpr int kValueCount = 53;
    uint16_t leadId = 0;
    char leadName[20] = {};
    uint16_t byteLength = 0;
    int16_t values[kValueCount];

    // Lead codes 1-8 and 61-64 are lead IDs; 0, -1 ... -11 are the display positions I, II, III,
    // aVR, aVL, aVF, V1 ... V6, turned into their lead IDs. All values start as not measured.
    explicit measurement_field(int leadCode = 0);
};

// Lead measurements (section 10).
struct lead_measurement_table {
    uint8_t count = 0;
    std::vector<measurement_field> fields;

    void Clear();
};

// One interpretive statement (section 8 or 11).
struct statement_field {
    uint8_t sequence = 0;
    std::string text;  // 8-bit text in the language's code page; its length is the L of the file
};

// Interpretive statements with their date and time.
struct textual_diagnostic {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t count = 0;
    // Section 8's report type: 0 the computer's unconfirmed interpretation, 1 confirmed by a
    // physician (what the physician saved), 2 overread but not confirmed.
    uint8_t reportType = 0;
    std::vector<statement_field> statements;

    void Clear();
};

// One section of the file last read, as the reader keeps it.
struct section_data {
    uint16_t id = 0;
    uint32_t capacity = 0;      // data size + 16
    std::vector<uint8_t> data;  // the whole section, header included
};

// The SCP content of one examination: identification in the file's 8-bit form, and the
// interpretation results.
struct ecg_scp_data {
    int32_t fileLength = 0;
    char lastName[50] = {};
    char firstName[50] = {};
    char idNumber[50] = {};
    char secondLastName[50] = {};
    uint8_t birthDate[10] = {};  // year (int16, little-endian), month, day are used
    uint16_t height = 0;
    uint8_t heightUnit = 0;
    uint16_t weight = 0;
    uint8_t weightUnit = 0;
    uint8_t sex = 0;
    std::vector<section_data>* sections = nullptr;  // sections of the file last read; not owned
    section7 globalMeasurements;
    lead_measurement_table leadMeasurements;
    textual_diagnostic statements;
    uint16_t refBeatMultiplier = 0;  // nV per unit
    uint16_t refBeatInterval = 0;    // us
    int32_t refBeatRate = 0;
    int32_t refBeatLength = 0;  // samples per lead
    // The revision of the analysing program that made the interpretation (section 1, tag 14),
    // at most 4 characters; empty when the file names none.
    char analysisRevision[8] = {};

    // Birth date helpers over the 10-byte field.
    int16_t BirthYear() const;
    void SetBirthDate(int16_t year, uint8_t month, uint8_t day);

    // Zeroes every member: texts, numbers and the three sub-records.
    void Clear();
};

// --- Copy helpers ---------------------------------------------------------------------------

// Clears the whole destination and copies min(source length, destination length) units.
int CopyArrayToBuff(const char16_t* source, int sourceLength, char16_t* destination,
                    int destinationLength);
// The same for bytes.
int CopyArrayToUCharBuff(const uint8_t* source, int length, uint8_t* destination,
                         int destinationLength);
// Copies min(length, destination length) bytes into destination from the given start.
// The copy never runs past the destination's end.
int CopyUCharBuffToArray(const uint8_t* source, int length, uint8_t* destination,
                         int destinationLength, int destinationStart);

// A date-time value of the platform: seconds since the epoch in local time.
struct DateTimeParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
void ConvertTime1(const DateTimeParts& value, ARBaseTime* time);
void ConvertDate1(const DateTimeParts& value, ARBaseDate* date);

// Fills the identification part of an SCP record from a patient (names converted to the
// language's 8-bit code page, cut to 49 bytes plus terminator).
void CopyPatientDataToScp(const PatientData* patient, ecg_scp_data* scp, int language);

}  // namespace vexacore
