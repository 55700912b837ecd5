// The HES examination file: a fixed 1024-byte header followed by the eight recorded leads
// I, II, V1 ... V6 as interleaved signed 16-bit little-endian samples at 500 per second.
//
// This header holds the layout, the header builder and reader, and the writer of a file that
// grows while a recording runs. The window reader of long recordings is CLongMData
// (long_record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "vexacore/records.h"

namespace vexacore {

constexpr int kHesHeaderSize = 1024;
constexpr int kHesLeads = 8;
constexpr int kHesFrameBytes = kHesLeads * 2;  // one sampling instant: 16 bytes
constexpr int kHesSamplingRate = 500;
constexpr int kHesAnalysisSamples = 5000;  // the analysis input: 10 seconds
// The largest sample count whose length in milliseconds (2 per sample) fits 32 bits.
constexpr int32_t kHesMaxSamples = 0x3FFFFFFF;

// Offsets of the header fields.
namespace hes {
constexpr int kIdNumber = 0, kIdNumberSize = 40;
constexpr int kExamDay = 40, kExamMonth = 42, kExamYear = 44;
constexpr int kExamHour = 48, kExamMinute = 50, kExamSecond = 52;
constexpr int kBirthDay = 56, kBirthMonth = 58, kBirthYear = 60;
constexpr int kLastName = 66, kLastNameSize = 30;
constexpr int kWeight = 96, kHeight = 99;
constexpr int kAge = 102;
constexpr int kSex = 105;
constexpr int kFirstName = 106, kFirstNameSize = 30;
constexpr int kPacemaker = 138, kPacemakerQuery = 139;
constexpr int kFixedR00 = 140, kFixedOne1 = 152, kFixedOne2 = 153, kAgeUnit = 159;
constexpr int kStreet = 740, kStreetSize = 20;
constexpr int kHouse = 760, kHouseSize = 5;
constexpr int kCity = 765, kCitySize = 20;
constexpr int kPostalCode = 785, kPostalCodeSize = 12;
constexpr int kCountry = 797, kCountrySize = 12;
constexpr int kPhone = 809, kPhoneSize = 15;
constexpr int kInsurance = 824, kInsuranceSize = 20;
constexpr int kMark = 894;  // "zHYeWs"
constexpr int kLeadCount = 900;
constexpr int kLeadNumbers = 902;
constexpr int kMultiplier = 992, kMultiplier2 = 994;
constexpr int kSampleCount = 1002;  // int32
constexpr int kRate = 1006;
constexpr int kHighPass = 1008, kLowPass = 1010, kMains = 1012;
}  // namespace hes

// The header mark at byte 894.
extern const char kHesHeaderMark[7];  // "zHYeWs"

// Mains filter as the header codes it: 50 Hz -> 2, 60 Hz -> 1, otherwise 0; and back (bit 1
// set -> 50, else bit 0 set -> 60, else 0).
uint16_t HesMainsCode(uint16_t mainsHz);
uint16_t HesMainsFromCode(uint16_t code);

// The date a patient's age is counted at: the examination's acquisition date when it is a
// real date (year 1900-2200, month 1-12, day 1-31), else `today`. An old recording is thus
// analysed at the age the patient had when it was taken.
DateTimeParts AgeReferenceDate(const ExamData* exam, const DateTimeParts& today);

// Fills a 1024-byte header. Identification, weight, height and sex come from the SCP record;
// the examination date, time, multiplier and filters from the examination; the birth date from
// the patient when its number is above 0, else from the SCP record. The age is counted at
// AgeReferenceDate(exam, today): the examination's date, or `today` (the current date) when the
// examination has none. With `full` set and a stored patient, the seven address texts
// are added, converted to 8-bit text in `language`. The sample count is 5000. Returns 1, 0
// when header, exam or scp is null.
int BuildHesHeader(const PatientData* patient, uint8_t* header, int full, const ExamData* exam,
                   const ecg_scp_data* scp, const DateTimeParts& today, int language);

// The header's fields as read back.
struct HesHeaderFields {
    char idNumber[41] = {};
    char lastName[31] = {};
    char firstName[31] = {};
    int examDay = 0, examMonth = 0, examYear = 0;
    int examHour = 0, examMinute = 0, examSecond = 0;
    int birthDay = 0, birthMonth = 0, birthYear = 0;
    bool birthDateValid = false;  // day 1-31, month 1-12, year 1800-2200
    char sex = 0;                 // 'F' or what else the file holds
    uint16_t weight = 0;
    uint8_t weightUnit = 0;
    uint16_t height = 0;
    uint8_t heightUnit = 0;
    char age[4] = {};
    bool pacemaker = false;  // "P" at byte 138
    bool hasMark = false;    // "zHYeWs" at byte 894
    int leadCount = 0;
    uint16_t multiplier = 0;
    int32_t sampleCount = 0;  // N, as stored (may be anything in a foreign file)
    uint16_t samplingRate = 0;
    online_sig_filters filters;  // mains decoded to 0, 50 or 60
};

// A header number field: decimal digits, 0 when any character is not a digit.
int HesDigits(const uint8_t* field, int width);

// Reads a header of at least 1024 bytes into fields; 1, or kHesShortHeader when fewer bytes.
constexpr int kHesShortHeader = -2;
int ReadHesHeader(const uint8_t* header, std::size_t length, HesHeaderFields* fields);

// Writes a HES file while it grows: the header first (with a sample count of 0), then frames of
// eight samples; the sample count at byte 1002 is brought up to date (UpdateCount, Finish) only
// after the samples it covers are on disk, so that a crash leaves either the old count or the
// new one and never a count beyond the samples written.
class CHesFileWriter {
  public:
    CHesFileWriter() = default;
    ~CHesFileWriter();  // closes without finishing
    CHesFileWriter(const CHesFileWriter&) = delete;
    CHesFileWriter& operator=(const CHesFileWriter&) = delete;

    // Creates (or overwrites) the file, holds it exclusively and writes the 1024 header bytes.
    // 1, or 0 with the reason in error.
    int Create(const std::filesystem::path& path, const uint8_t* header,
               std::string* error = nullptr);
    // Appends `count` frames of eight values (I, II, V1 ... V6). 1, or 0 when the write failed.
    int AppendFrames(const int16_t* frames, int count);
    // Syncs the samples written so far, then writes their count at byte 1002. 1 or 0.
    int UpdateCount();
    // Syncs the samples, writes the count at byte 1002, syncs again and closes. 1 or 0.
    int Finish(std::string* error = nullptr);
    int32_t SamplesWritten() const { return m_nSamples; }
    bool IsOpen() const { return m_nFd >= 0; }

  private:
    int m_nFd = -1;
    int32_t m_nSamples = 0;
};

}  // namespace vexacore
