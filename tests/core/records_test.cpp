/*
 * Checks the plain record types and their small helpers: defaults, fixed-width text fields,
 * bounded copies, range checks and conversions. Each test builds its own objects, so nothing is
 * shared and the order of the tests does not matter. The copy tests first fill the target with
 * known values, so that a missed clear or a write past the limit shows up.
 */
#include "vexacore/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexacore/conversions.h"

namespace {

TEST(Records, NewRecordsHoldTheirDefaults) {
    const vexacore::PatientData patient;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&patient);
    // The raw bytes are compared, so padding and any field added later must be zero in a new
    // record too.
    for (std::size_t i = 0; i < sizeof(patient); ++i) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }

    // Ids start at -1 because 0 could pass for a real one, while the duration and the date start
    // at 0.
    const vexacore::ExamData exam;
    EXPECT_EQ(exam.nExamID, -1);
    EXPECT_EQ(exam.nPatientID, -1);
    EXPECT_EQ(exam.nExamType, -1);
    EXPECT_EQ(exam.nAnalysisState, 0);
    EXPECT_EQ(exam.nAnalysisStart, -1);
    EXPECT_EQ(exam.nDuration, 0);
    EXPECT_EQ(exam.examDate.year, 0);

    const vexacore::StoreDescription store;
    EXPECT_EQ(store.nKind, vexacore::kStoreKindFolder);
    EXPECT_EQ(store.nDefault, 0);
    EXPECT_TRUE(store.location.empty());

    vexacore::ecg_scp_data scp;
    EXPECT_EQ(scp.globalMeasurements.ventricularRate, vexacore::kNotComputed);
    EXPECT_EQ(scp.globalMeasurements.QTc, vexacore::kNotComputed);
    EXPECT_EQ(scp.globalMeasurements.averageRR, 0);
    EXPECT_TRUE(scp.statements.statements.empty());
}

TEST(Records, FullWidthTextFieldHasNoTerminator) {
    vexacore::PatientData patient;
    const std::u16string fifty(50, u'N');
    // 58 characters go into a field of 50. All 50 places hold text, so readers must stop at the
    // field's width and not look for a zero.
    vexacore::SetField(patient.szFirstName, fifty + u"overflow");
    EXPECT_EQ(vexacore::FieldText(patient.szFirstName), fifty);
    EXPECT_EQ(patient.szLastName[0], 0) << "the neighbouring field is untouched";

    const std::u16string name = u"Ala";
    // The field still holds fifty N's here, so a copy that did not clear the tail would read back
    // as "Ala" followed by 47 N's.
    vexacore::CopyArrayToBuff(name.data(), 3, patient.szFirstName, 50);
    EXPECT_EQ(vexacore::FieldText(patient.szFirstName), u"Ala");
    for (int i = 3; i < 50; ++i) {
        ASSERT_EQ(patient.szFirstName[i], 0) << "the whole field is cleared";
    }
}

TEST(Records, ByteCopyHelpersStayInsideTheirBuffers) {
    uint8_t destination[8];
    std::memset(destination, 0xEE, sizeof(destination));
    const uint8_t source[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    vexacore::CopyArrayToUCharBuff(source, 3, destination, 6);
    EXPECT_EQ(destination[2], 3);
    EXPECT_EQ(destination[3], 0);
    EXPECT_EQ(destination[6], 0xEE) << "only the given length is cleared";

    std::memset(destination, 0, sizeof(destination));
    // Writing starts at offset 5 of 8, so three of the ten source bytes fit: 1, 2 and 3 land at
    // indexes 5 to 7.
    vexacore::CopyUCharBuffToArray(source, 10, destination, 8, 5);
    EXPECT_EQ(destination[4], 0);
    EXPECT_EQ(destination[5], 1);
    EXPECT_EQ(destination[7], 3);
}

TEST(Records, SaneMultiplierAndInterval) {
    // A multiplier is kept from 20 to 1000000 and otherwise becomes 500; an interval is kept from
    // 50 to 1000000 and otherwise becomes 2000. So 49 is a valid multiplier but not a valid
    // interval.
    const struct {
        int32_t value, multiplier, interval;
    } cases[] = {
        {0, 500, 2000},       {19, 500, 2000}, {20, 20, 2000},
        {49, 49, 2000},       {50, 50, 50},    {1000000, 1000000, 1000000},
        {1000001, 500, 2000}, {-5, 500, 2000}, {2500, 2500, 2500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vexacore::SaneAmplitudeMultiplier(c.value), c.multiplier) << c.value;
        EXPECT_EQ(vexacore::SaneSampleInterval(c.value), c.interval) << c.value;
    }
}

TEST(Records, CopyPatientDataToScpConvertsAndCuts) {
    vexacore::PatientData patient;
    vexacore::SetField(patient.szLastName, u"Łódź");
    vexacore::SetField(patient.szFirstName, std::u16string(50, u'A'));
    vexacore::SetField(patient.szIdNumber, u"1234");
    patient.birthDate = {1956, 3, 7, {0, 0}};
    patient.nSex = 2;

    vexacore::ecg_scp_data scp;
    vexacore::CopyPatientDataToScp(&patient, &scp, 1);
    // 163 is Ł in the single-byte Central European code pages. The cast matters where char is
    // signed, as the byte would then read as -93.
    EXPECT_EQ(static_cast<unsigned char>(scp.lastName[0]), 163);
    EXPECT_EQ(std::strlen(scp.firstName), 49u) << "cut to 49 bytes plus terminator";
    EXPECT_STREQ(scp.idNumber, "1234");
    EXPECT_EQ(scp.BirthYear(), 1956);
    EXPECT_EQ(scp.birthDate[2], 3);
    EXPECT_EQ(scp.birthDate[3], 7);
    EXPECT_EQ(scp.sex, 2);
}

TEST(Records, MeasurementFieldLeadCodes) {
    // Positive codes are lead ids and stay as they are, even 20, which has no name. Zero and
    // negative codes count positions in the twelve-lead order, so -2 is III with id 61 and -6 is
    // V1 with id 3.
    const struct {
        int code;
        uint16_t id;
        const char* name;
    } cases[] = {
        {1, 1, "I"},   {8, 8, "V6"},   {61, 61, "III"}, {64, 64, "aVF"},
        {0, 1, "I"},   {-1, 2, "II"},  {-2, 61, "III"}, {-5, 64, "aVF"},
        {-6, 3, "V1"}, {-11, 8, "V6"}, {20, 20, ""},
    };
    for (const auto& c : cases) {
        const vexacore::measurement_field field(c.code);
        EXPECT_EQ(field.leadId, c.id) << c.code;
        EXPECT_STREQ(field.leadName, c.name) << c.code;
        EXPECT_EQ(field.values[0], vexacore::kNotMeasured);
        EXPECT_EQ(field.values[52], vexacore::kNotMeasured);
    }
}

TEST(Records, DateAndTimeFromParts) {
    // All six parts differ, so two swapped fields cannot go unnoticed.
    const vexacore::DateTimeParts now{2026, 12, 20, 9, 5, 30};
    vexacore::ARBaseTime time;
    vexacore::ARBaseDate date;
    vexacore::ConvertTime1(now, &time);
    vexacore::ConvertDate1(now, &date);
    EXPECT_EQ(time.hour, 9);
    EXPECT_EQ(time.minute, 5);
    EXPECT_EQ(time.second, 30);
    EXPECT_EQ(date.year, 2026);
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.day, 20);
}

}  // namespace
