/*
 * Converts between an examination's data and the fixed-size header of a HES recording.
 * BuildHesHeader zeroes the header, then fills it from the SCP record, the examination and, where
 * there is one, the patient; ReadHesHeader takes such bytes apart into HesHeaderFields. Both go by
 * the same hes:: offsets, so a change to a field's place or form has to suit both. Dates and times
 * are decimal text, written by PutDigits and read back by HesDigits, while counts, rates and
 * filter settings are binary.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "vexacore/byte_io.h"
#include "vexacore/conversions.h"
#include "vexacore/hes_file.h"

namespace vexacore {

// Six characters and the terminator; only the six are written and compared.
const char kHesHeaderMark[7] = "zHYeWs";

uint16_t HesMainsCode(uint16_t mainsHz) {
    if (mainsHz == 50) {
        return 2;
    }
    if (mainsHz == 60) {
        return 1;
    }
    return 0;
}

// Bits are tested rather than whole values, the 50 Hz bit first, so code 3 reads as 50.
uint16_t HesMainsFromCode(uint16_t code) {
    if ((code & 0x02) != 0) {
        return 50;
    }
    if ((code & 0x01) != 0) {
        return 60;
    }
    return 0;
}

namespace {

// `width` decimal digits with leading zeros; a negative value writes zeros, a value too wide
// for the field keeps its low digits.
void PutDigits(uint8_t* field, int width, int value) {
    int limit = 1;
    for (int i = 0; i < width; ++i) {
        limit *= 10;
    }
    // The remainder keeps the text at exactly `width` characters: for width 2 the limit is 100,
    // and 123 is written as "23".
    const int v = value < 0 ? 0 : value % limit;
    char text[16];
    std::snprintf(text, sizeof(text), "%0*d", width, v);
    std::memcpy(field, text, static_cast<std::size_t>(width));
}

// Writes no terminator and checks no bounds: the caller limits the length, and the zeros after a
// shorter text come from the cleared header.
void PutText(uint8_t* field, const char* text, std::size_t length) {
    std::memcpy(field, text, length);
}

// The 8-bit form of a patient text, cut to its field (zero-terminated when shorter).
template <std::size_t N>
void PutAddressText(uint8_t* field, int fieldSize, const char16_t (&text)[N], int language) {
    const std::u16string value = FieldText(text);
    if (value.empty()) {
        return;
    }
    const char* converted = ConvertToChar(value.c_str(), language);
    if (converted == nullptr) {
        return;
    }
    // A text that fills the whole field is stored without a terminating zero.
    const std::size_t length =
        std::min(std::strlen(converted), static_cast<std::size_t>(fieldSize));
    PutText(field, converted, length);
}

}  // namespace

// The examination's date if its parts are in range, otherwise today. The day is not checked
// against the month, so 31 February passes.
DateTimeParts AgeReferenceDate(const ExamData* exam, const DateTimeParts& today) {
    if (exam == nullptr) {
        return today;
    }
    const ARBaseDate& d = exam->examDate;
    if (d.year < 1900 || d.year > 2200 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) {
        return today;
    }
    DateTimeParts at;
    at.year = d.year;
    at.month = d.month;
    at.day = d.day;
    return at;
}

// Returns 0 and leaves the header untouched when the header, examination or SCP record is null,
// otherwise 1. The patient may be null: the birth date then comes from the SCP record and the
// address fields stay zero.
int BuildHesHeader(const PatientData* patient, uint8_t* header, int full, const ExamData* exam,
                   const ecg_scp_data* scp, const DateTimeParts& today, int language) {
    if (header == nullptr || exam == nullptr || scp == nullptr) {
        return 0;
    }
    // Must come before any field is written: later steps skip absent values and rely on the zeros
    // left here.
    std::memset(header, 0, kHesHeaderSize);

    // Identification from the SCP record. The cuts of long texts are those of the format.
    const std::size_t idLength = strnlen(scp->idNumber, sizeof(scp->idNumber));
    // An id of 39 characters is copied whole, one of 40 or more leaves just its first 2. So at
    // least one zero remains in the 40 bytes that ReadHesHeader copies.
    PutText(header + hes::kIdNumber, scp->idNumber, idLength >= 40 ? 2 : idLength);
    const std::size_t lastLength = strnlen(scp->lastName, sizeof(scp->lastName));
    PutText(header + hes::kLastName, scp->lastName, lastLength >= 30 ? 5 : lastLength);
    const std::size_t firstLength = strnlen(scp->firstName, sizeof(scp->firstName));
    // A first name of 30 characters or more is left out altogether.
    if (firstLength < 30) {
        PutText(header + hes::kFirstName, scp->firstName, firstLength);
    }

    PutDigits(header + hes::kExamDay, 2, exam->examDate.day);
    PutDigits(header + hes::kExamMonth, 2, exam->examDate.month);
    PutDigits(header + hes::kExamYear, 4, exam->examDate.year);
    PutDigits(header + hes::kExamHour, 2, exam->examTime.hour > 24 ? 0 : exam->examTime.hour);
    // PutDigits would write 75 as it stands, since it fits two digits, so minutes and seconds from
    // 60 up become 0 first.
    PutDigits(header + hes::kExamMinute, 2,
              exam->examTime.minute >= 60 ? 0 : exam->examTime.minute);
    PutDigits(header + hes::kExamSecond, 2,
              exam->examTime.second >= 60 ? 0 : exam->examTime.second);

    // Birth date and age.
    int birthYear = 0;
    int birthMonth = 0;
    int birthDay = 0;
    // A patient with a positive id takes precedence over the SCP record.
    if (patient != nullptr && patient->nPatientID > 0) {
        birthYear = patient->birthDate.year;
        birthMonth = patient->birthDate.month;
        birthDay = patient->birthDate.day;
    } else {
        birthYear = scp->BirthYear();
        birthMonth = scp->birthDate[2];
        birthDay = scp->birthDate[3];
    }
    // The age at the examination's date (the current date for an examination without one).
    const DateTimeParts at = AgeReferenceDate(exam, today);
    int age = 35;
    // An unusable birth year is replaced by a date that agrees with the default age: an
    // examination in 2020 gives 1 January 1985 and age 35.
    if (birthYear <= 1880 || birthYear > at.year) {
        birthYear = at.year - 35;
        birthMonth = 1;
        birthDay = 1;
    } else {
        age = at.year - birthYear;
        // Months decide, not days: born in June 1980, examined in May 2020, gives 39; examined on
        // any day of June 2020, 40.
        if (at.month < birthMonth) {
            --age;
        }
        // A birth date later in the same year is not a negative age.
        age = std::max(age, 0);
    }
    PutDigits(header + hes::kBirthDay, 2, birthDay);
    PutDigits(header + hes::kBirthMonth, 2, birthMonth);
    PutDigits(header + hes::kBirthYear, 4, birthYear);
    char ageText[8];
    // Right-aligned with spaces, " 35" for 35; the cap at 999 keeps the text to the three
    // characters copied.
    std::snprintf(ageText, sizeof(ageText), "%3d", std::min(age, 999));
    PutText(header + hes::kAge, ageText, 3);

    StoreU16(header + hes::kWeight, scp->weight);
    header[hes::kWeight + 2] = scp->weightUnit;
    StoreU16(header + hes::kHeight, scp->height);
    header[hes::kHeight + 2] = scp->heightUnit;
    header[hes::kSex] = scp->sex == 2 ? 'F' : 'M';

    const bool spikes = scp->globalMeasurements.spikeCount > 0;
    // The case of the letter carries the answer: ReadHesHeader takes only the capital as a
    // pacemaker.
    header[hes::kPacemaker] = spikes ? 'P' : 'p';
    if (spikes) {
        header[hes::kPacemakerQuery] = '?';
    }
    PutText(header + hes::kFixedR00, "R00", 3);
    header[hes::kFixedOne1] = '1';
    header[hes::kFixedOne2] = '1';
    header[hes::kAgeUnit] = '1';

    if (full != 0 && patient != nullptr && patient->nPatientID > 0) {
        PutAddressText(header + hes::kStreet, hes::kStreetSize, patient->szStreet, language);
        PutAddressText(header + hes::kHouse, hes::kHouseSize, patient->szHouseNumber, language);
        PutAddressText(header + hes::kCity, hes::kCitySize, patient->szCity, language);
        PutAddressText(header + hes::kPostalCode, hes::kPostalCodeSize, patient->szPostalCode,
                       language);
        PutAddressText(header + hes::kCountry, hes::kCountrySize, patient->szCountry, language);
        PutAddressText(header + hes::kPhone, hes::kPhoneSize, patient->szPhone, language);
        PutAddressText(header + hes::kInsurance, hes::kInsuranceSize, patient->szInsuranceNumber,
                       language);
    }

    PutText(header + hes::kMark, kHesHeaderMark, 6);
    header[hes::kLeadCount] = kHesLeads;
    for (int i = 0; i < kHesLeads; ++i) {
        header[hes::kLeadNumbers + i] = static_cast<uint8_t>(i + 1);
    }
    // Only the low 16 bits are kept, and the same value goes into both fields.
    const auto multiplier = static_cast<uint16_t>(exam->nAmplitudeMultiplier & 0xFFFF);
    StoreU16(header + hes::kMultiplier, multiplier);
    StoreU16(header + hes::kMultiplier2, multiplier);
    StoreU16(header + hes::kSampleCount, kHesAnalysisSamples);  // 1004-1005 stay 0
    StoreU16(header + hes::kRate, kHesSamplingRate);
    StoreU16(header + hes::kHighPass, exam->filters.highPass);
    StoreU16(header + hes::kLowPass, exam->filters.lowPass);
    StoreU16(header + hes::kMains, HesMainsCode(exam->filters.mains));
    return 1;
}

// One character that is not a digit makes the whole field 0, so "1x" and an empty field read the
// same as "00".
int HesDigits(const uint8_t* field, int width) {
    int value = 0;
    for (int i = 0; i < width; ++i) {
        if (field[i] < '0' || field[i] > '9') {
            return 0;
        }
        value = value * 10 + (field[i] - '0');
    }
    return value;
}

// Returns 1 for any header that is long enough, whatever it contains. A missing mark shows only in
// hasMark and a bad birth date only in birthDateValid, so the caller has to look at them.
int ReadHesHeader(const uint8_t* header, std::size_t length, HesHeaderFields* fields) {
    if (header == nullptr || fields == nullptr || length < kHesHeaderSize) {
        return kHesShortHeader;
    }
    *fields = HesHeaderFields();
    std::memcpy(fields->idNumber, header + hes::kIdNumber, 40);
    std::memcpy(fields->lastName, header + hes::kLastName, 30);
    std::memcpy(fields->firstName, header + hes::kFirstName, 30);
    fields->examDay = HesDigits(header + hes::kExamDay, 2);
    fields->examMonth = HesDigits(header + hes::kExamMonth, 2);
    fields->examYear = HesDigits(header + hes::kExamYear, 4);
    fields->examHour = HesDigits(header + hes::kExamHour, 2);
    fields->examMinute = HesDigits(header + hes::kExamMinute, 2);
    fields->examSecond = HesDigits(header + hes::kExamSecond, 2);
    fields->birthDay = HesDigits(header + hes::kBirthDay, 2);
    fields->birthMonth = HesDigits(header + hes::kBirthMonth, 2);
    fields->birthYear = HesDigits(header + hes::kBirthYear, 4);
    fields->birthDateValid = fields->birthDay >= 1 && fields->birthDay <= 31 &&
                             fields->birthMonth >= 1 && fields->birthMonth <= 12 &&
                             fields->birthYear >= 1800 && fields->birthYear <= 2200;
    fields->sex = static_cast<char>(header[hes::kSex]);
    fields->weight = LoadU16(header + hes::kWeight);
    fields->weightUnit = header[hes::kWeight + 2];
    fields->height = LoadU16(header + hes::kHeight);
    fields->heightUnit = header[hes::kHeight + 2];
    std::memcpy(fields->age, header + hes::kAge, 3);
    fields->pacemaker = header[hes::kPacemaker] == 'P';
    fields->hasMark = std::memcmp(header + hes::kMark, kHesHeaderMark, 6) == 0;
    fields->leadCount = header[hes::kLeadCount];
    fields->multiplier = LoadU16(header + hes::kMultiplier);
    // Read as 32 bits, though BuildHesHeader stores only 16 and leaves the two bytes above them
    // zero.
    fields->sampleCount = LoadI32(header + hes::kSampleCount);
    fields->samplingRate = LoadU16(header + hes::kRate);
    fields->filters.highPass = LoadU16(header + hes::kHighPass);
    fields->filters.lowPass = LoadU16(header + hes::kLowPass);
    // One byte is enough, as the codes from HesMainsCode go no higher than 2.
    fields->filters.mains = HesMainsFromCode(header[hes::kMains]);
    return 1;
}

}  // namespace vexacore
