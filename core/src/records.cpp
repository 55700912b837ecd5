/*
 * Fills, clears and converts the fixed-size records for patients, exams and measurements. Text
 * sits in arrays padded with zeros that may be full to the last element, so code reading them must
 * go by capacity and not rely on a terminator. The copy helpers limit themselves to the
 * destination's size and return 1 even when nothing was copied. Patient data passes into the SCP
 * record through a character conversion that does end each text with a zero.
 */
#include "vexacore/records.h"

#include <algorithm>
#include <cstring>

#include "vexacore/byte_io.h"
#include "vexacore/conversions.h"

namespace vexacore {

std::size_t FieldLength(const char16_t* field, std::size_t capacity) {
    std::size_t n = 0;
    while (n < capacity && field[n] != 0) {
        ++n;
    }
    return n;
}

// Longer text is cut at capacity, which leaves no terminator. text must not point into field,
// because the field is wiped before the copy.
void SetField(char16_t* field, std::size_t capacity, std::u16string_view text) {
    std::fill(field, field + capacity, u'\0');
    std::copy_n(text.data(), std::min(capacity, text.size()), field);
}

PatientData::PatientData() {
    // Zeroes the padding between members as well, so two fresh records are equal byte for byte.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Values from 20 to 1000000 are kept; one outside is replaced by the default and not moved to the
// nearest limit, so 19 gives the default and not 20.
int32_t SaneAmplitudeMultiplier(int32_t value) {
    return (value < 20 || value > 1000000) ? kDefaultAmplitudeMultiplier : value;
}

int32_t SaneSampleInterval(int32_t value) {
    return (value < 50 || value > 1000000) ? kDefaultSampleInterval : value;
}

ExamDescription::ExamDescription() {
    Clear();
}

void ExamDescription::Clear() {
    std::fill(std::begin(szSpare1), std::end(szSpare1), u'\0');
    std::fill(std::begin(szSpare2), std::end(szSpare2), u'\0');
    std::fill(std::begin(szDescription), std::end(szDescription), u'\0');
}

void section7::Clear() {
    *this = section7{};
}

// Zero and negative codes are display positions, positive codes are lead ids. Code -2 picks entry
// 2 of the table, id 61, which is named III; code 61 gives the same lead directly. An id without a
// case below gets an empty name.
measurement_field::measurement_field(int leadCode) {
    static constexpr uint16_t kDisplayToLeadId[12] = {1, 2, 61, 62, 63, 64, 3, 4, 5, 6, 7, 8};
    if (leadCode <= 0 && leadCode >= -11) {
        leadId = kDisplayToLeadId[-leadCode];
    } else if (leadCode > 0) {
        leadId = static_cast<uint16_t>(leadCode);
    }
    const char* name = "";
    switch (leadId) {
        case 1:
            name = "I";
            break;
        case 2:
            name = "II";
            break;
        case 3:
            name = "V1";
            break;
        case 4:
            name = "V2";
            break;
        case 5:
            name = "V3";
            break;
        case 6:
            name = "V4";
            break;
        case 7:
            name = "V5";
            break;
        case 8:
            name = "V6";
            break;
        case 61:
            name = "III";
            break;
        case 62:
            name = "aVR";
            break;
        case 63:
            name = "aVL";
            break;
        case 64:
            name = "aVF";
            break;
        default:
            break;
    }
    std::strncpy(leadName, name, sizeof(leadName) - 1);
    std::fill(std::begin(values), std::end(values), kNotMeasured);
}

void lead_measurement_table::Clear() {
    *this = lead_measurement_table{};
}

void textual_diagnostic::Clear() {
    *this = textual_diagnostic{};
}

int16_t ecg_scp_data::BirthYear() const {
    return vexacore::LoadI16(birthDate);
}

// Bytes 0 and 1 hold the year in the form BirthYear reads back, byte 2 the month and byte 3 the
// day. Nothing is checked for range.
void ecg_scp_data::SetBirthDate(int16_t year, uint8_t month, uint8_t day) {
    std::fill(std::begin(birthDate), std::end(birthDate), uint8_t{0});
    vexacore::StoreI16(birthDate, year);
    birthDate[2] = month;
    birthDate[3] = day;
}

void ecg_scp_data::Clear() {
    *this = ecg_scp_data{};
}

// A null source or a negative length leaves the destination all zeros. Copying 60 characters into
// 50 keeps the first 50, with no terminator.
int CopyArrayToBuff(const char16_t* source, int sourceLength, char16_t* destination,
                    int destinationLength) {
    if (destination == nullptr || destinationLength <= 0) {
        return 1;
    }
    std::fill(destination, destination + destinationLength, u'\0');
    const int n = std::max(0, std::min(sourceLength, destinationLength));
    if (source != nullptr) {
        std::copy_n(source, n, destination);
    }
    return 1;
}

int CopyArrayToUCharBuff(const uint8_t* source, int length, uint8_t* destination,
                         int destinationLength) {
    if (destination == nullptr || destinationLength <= 0) {
        return 1;
    }
    std::fill(destination, destination + destinationLength, uint8_t{0});
    const int n = std::max(0, std::min(length, destinationLength));
    if (source != nullptr) {
        std::copy_n(source, n, destination);
    }
    return 1;
}

// Unlike the two functions above, this does not clear the destination, so bytes outside the copied
// range survive.
int CopyUCharBuffToArray(const uint8_t* source, int length, uint8_t* destination,
                         int destinationLength, int destinationStart) {
    if (source == nullptr || destination == nullptr || destinationStart < 0 ||
        destinationStart >= destinationLength) {
        return 1;
    }
    // The copy is bounded by the room left after the start, so it never runs past the end.
    const int n = std::max(0, std::min(length, destinationLength - destinationStart));
    std::copy_n(source, n, destination + destinationStart);
    return 1;
}

void ConvertTime1(const DateTimeParts& value, ARBaseTime* time) {
    time->hour = static_cast<int8_t>(value.hour);
    time->minute = static_cast<int8_t>(value.minute);
    time->second = static_cast<int8_t>(value.second);
}

void ConvertDate1(const DateTimeParts& value, ARBaseDate* date) {
    date->year = value.year;
    date->month = static_cast<int8_t>(value.month);
    date->day = static_cast<int8_t>(value.day);
}

namespace {

// out must have room for 50 bytes. At most 49 are copied after the wipe, so the last stays zero as
// terminator; a name of 50 single-byte characters loses its final one.
void CopyName(const char16_t* field, std::size_t capacity, char* out, int language) {
    // The field may fill its whole array without a terminator: convert a terminated copy.
    std::u16string text(field, vexacore::FieldLength(field, capacity));
    const char* converted = ConvertToChar(text.c_str(), language);
    std::memset(out, 0, 50);
    std::strncpy(out, converted, 49);
}

}  // namespace

// Overwrites the names, id number, birth date and sex and leaves the rest of scp as it was.
// Neither pointer may be null.
void CopyPatientDataToScp(const PatientData* patient, ecg_scp_data* scp, int language) {
    CopyName(patient->szLastName, 50, scp->lastName, language);
    CopyName(patient->szFirstName, 50, scp->firstName, language);
    CopyName(patient->szSecondLastName, 50, scp->secondLastName, language);
    CopyName(patient->szIdNumber, 50, scp->idNumber, language);
    scp->SetBirthDate(static_cast<int16_t>(patient->birthDate.year & 0xFFFF),
                      static_cast<uint8_t>(patient->birthDate.month),
                      static_cast<uint8_t>(patient->birthDate.day));
    scp->sex = static_cast<uint8_t>(patient->nSex);
}

}  // namespace vexacore
