// The 10-second analysis input made from an examination's lead group, and the header the
// program fills for recordings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "hes_test_files.h"
#include "records/ecg_hes_file.h"
#include "vexacore/atomic_file.h"
#include "vexacore/hes_file.h"

namespace {

using quorvi_test::HesTempFolder;

// Checks the 10-second analysis input by converting leads of known values and reading the bytes
// back. Source gives the values, InputFixture fills twelve leads and the examination with them,
// and Convert writes the input file and returns its content. Sample then picks a value out of a
// frame: a 1024-byte header is followed by 16-byte frames of eight leads, each a little-endian
// 16-bit number. Sample does not check its index, so the file size has to be asserted first. The
// last test fills a recording header directly, without the fixture.
int16_t Sample(const std::vector<uint8_t>& file, int index, int lead) {
    const std::size_t at = 1024 + static_cast<std::size_t>(index) * 16 + lead * 2;
    return static_cast<int16_t>(file[at] | (file[at + 1] << 8));
}

// Lead `lead` at index i of a group sampled at `rate`.
int16_t Source(int i, int lead) {
    // A ramp that climbs 5 units per sample within -2000 to 1999 and repeats after 800 samples.
    // The step of 311 gives all twelve leads different values at the same index, so swapped leads
    // are noticed: Source(0, 3) is 933 - 2000 = -1067.
    return static_cast<int16_t>((i * 5 + lead * 311) % 4000 - 2000);
}

struct InputFixture {
    HesTempFolder dir;
    vexacore::CLeadStorage leads;
    vexacore::PatientData patient;
    vexacore::ExamData exam;
    vexacore::ecg_scp_data scp;
    EcgHesFile hes;

    InputFixture(int32_t capacity, int32_t rate, int32_t multiplier) : leads(capacity, 12) {
        for (int lead = 0; lead < 12; ++lead) {
            for (int i = 0; i < capacity; ++i) {
                leads.Group()->leads[lead]->samples[i] = Source(i, lead);
            }
        }
        exam.nSamplingRate = rate;
        exam.nSampleInterval = 1000000 / rate;
        exam.nAmplitudeMultiplier = multiplier;
        exam.nSamplesPerLead = capacity;
        patient.nPatientID = 9;
        vexacore::SetField(patient.szStreet, u"Dluga");
        std::strcpy(scp.lastName, "Nowak");
        hes.SetAnalysisFolder(dir.Path() / "temp_ana");
        vexacore::DateTimeParts today;
        today.year = 2026;
        today.month = 1;
        hes.SetToday(today);
    }
    // The result is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The outcome of reading is not checked here; bytes starts empty, so a missing file
    // shows up in the caller's size check.
    std::vector<uint8_t> Convert(int start, int expectResult = 1) {
        EXPECT_EQ(hes.ConvertScpFileToHes(leads.Group(), &patient, &exam, start, &scp),
                  expectResult);
        std::vector<uint8_t> bytes;
        vexacore::ReadFileBytes(hes.AnalysisInputPath(), bytes);
        return bytes;
    }
};

TEST(AnalysisInput, At500PerSecondSamplesAreCopiedInMicrovolts) {
    InputFixture f(10000, 500, 500);    // 0.5 uV per unit
    const auto file = f.Convert(4000);  // from 4 s: sample 2000
    ASSERT_EQ(file.size(), 1024u + 5000u * 16u);
    EXPECT_EQ(file[1002] | (file[1003] << 8), 5000);
    EXPECT_EQ(file[992] | (file[993] << 8), 500) << "the examination's multiplier";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 66)), "Nowak");
    // The fixture's patient does have a street, so a zero here means it was left out on purpose.
    EXPECT_EQ(file[740], 0) << "the analysis input has no address";
    for (int i = 0; i < 5000; i += 7) {
        for (int lead = 0; lead < 8; ++lead) {
            const int v = Source(2000 + i, lead);
            // Integer division drops the fraction towards zero, so -5 units give -2 uV, not -3.
            ASSERT_EQ(Sample(file, i, lead), v / 2) << i << " " << lead;  // truncated
        }
    }
}

TEST(AnalysisInput, At1000PerSecondPairsAreAveraged) {
    InputFixture f(20000, 1000, 1000);  // 1 uV per unit
    const auto file = f.Convert(2000);  // 2 s at 1,000 per second: sample 2000
    ASSERT_EQ(file.size(), 1024u + 5000u * 16u);
    for (int i = 0; i < 5000; i += 3) {
        for (int lead = 0; lead < 8; ++lead) {
            const int a = Source(2000 + 2 * i, lead);
            const int b = Source(2000 + 2 * i + 1, lead);
            // Dividing by 2.0 keeps the half until the cast truncates it. Frame 0 of lead 0
            // averages 0 and 5 to 2.5 and stores 2; a pair of -5 and 0 gives -2.5 and stores -2.
            const double mean = (a + b) / 2.0;
            ASSERT_EQ(Sample(file, i, lead), static_cast<int16_t>(mean)) << i << " " << lead;
        }
    }
}

// True when all eight leads are zero from `frame` to the last of the 5000 frames; the file must
// have its full size.
bool ZeroFrom(const std::vector<uint8_t>& file, int frame) {
    for (int i = frame; i < 5000; ++i) {
        for (int lead = 0; lead < 8; ++lead) {
            if (Sample(file, i, lead) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(AnalysisInput, StartsAtZeroAndIsZeroWhereTheSignalEnds) {
    InputFixture f(3000, 500, 1000);
    auto file = f.Convert(-100);
    ASSERT_EQ(file.size(), 1024u + 5000u * 16u) << "always 10 seconds";
    EXPECT_EQ(Sample(file, 0, 3), Source(0, 3));
    EXPECT_EQ(Sample(file, 2999, 7), Source(2999, 7));
    EXPECT_TRUE(ZeroFrom(file, 3000));

    // The examination's sample count limits too, not only the buffers: what the buffers hold
    // beyond it is not part of the examination.
    f.exam.nSamplesPerLead = 100;
    file = f.Convert(0);
    ASSERT_EQ(file.size(), 1024u + 5000u * 16u);
    EXPECT_EQ(Sample(file, 99, 1), Source(99, 1));
    EXPECT_TRUE(ZeroFrom(file, 100));
    // A start past the end writes nothing.
    InputFixture g(3000, 500, 1000);
    // 6000 ms at 500 per second is sample 3000, the first one past the end. A fresh fixture is
    // needed because Convert reads whatever lies at the input path, and f has already written
    // there.
    std::vector<uint8_t> none = g.Convert(6000, 0);
    EXPECT_TRUE(none.empty());
}

TEST(AnalysisInput, AFolderThatCannotBeMadeFails) {
    InputFixture f(10000, 500, 500);
    const auto blocker = f.dir.Path() / "not-a-folder";
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The parent is a regular file, so no folder can be created below it.
    f.hes.SetAnalysisFolder(blocker / "temp_ana");
    EXPECT_EQ(f.hes.ConvertScpFileToHes(f.leads.Group(), &f.patient, &f.exam, 0, &f.scp), 0);
}

TEST(AnalysisInput, LargeValuesSaturateAndMissingLeadsFail) {
    InputFixture f(6000, 500, 20000);  // 20 uV per unit: 2000 units are 40,000 uV
    const auto file = f.Convert(0);
    bool high = false, low = false;
    for (int i = 0; i < 5000; ++i) {
        // Lead 0 reaches the limits between 1635 units (32,700 uV, kept) and 1640 units (32,800
        // uV, held at 32,767). A plain cast would wrap 32,800 to -32,736.
        const int v = Source(i, 0) * 20;
        const int16_t got = Sample(file, i, 0);
        if (v > 32767) {
            ASSERT_EQ(got, 32767);
            high = true;
        } else if (v < -32768) {
            ASSERT_EQ(got, -32768);
            low = true;
        } else {
            ASSERT_EQ(got, v);
        }
    }
    // Makes sure that both limits were really reached in the loop.
    EXPECT_TRUE(high && low);

    f.leads.Group()->leads[5] = nullptr;
    EXPECT_EQ(f.hes.ConvertScpFileToHes(f.leads.Group(), &f.patient, &f.exam, 0, &f.scp), 0);
}

TEST(AnalysisInput, AnUnfilledRateOrMultiplierUsesTheDefaults) {
    InputFixture f(10000, 500, 0);
    // Cleared only after construction, since the fixture's constructor divides by the rate.
    f.exam.nSamplingRate = 0;
    f.exam.nSampleInterval = 0;
    const auto file = f.Convert(0);
    ASSERT_EQ(file.size(), 1024u + 5000u * 16u);
    // The default is 0.5 uV per unit: -1328 units become -664.
    EXPECT_EQ(Sample(file, 10, 2), Source(10, 2) / 2);
}

TEST(RecordingHeader, FullHeaderCarriesTheAddress) {
    EcgHesFile hes;
    vexacore::PatientData patient;
    patient.nPatientID = 4;
    vexacore::SetField(patient.szCity, u"\u0141\u00f3d\u017a");  // Polish letters
    hes.SetLanguage(1);
    vexacore::ExamData exam;
    exam.nAmplitudeMultiplier = 500;
    vexacore::ecg_scp_data scp;
    // Not initialised, so the zero expected after the city must be written by SetHesHeader.
    uint8_t header[1024];
    ASSERT_EQ(hes.SetHesHeader(&patient, header, 1, &exam, &scp), 1);
    EXPECT_EQ(header[765], 0xA3) << "L-stroke in ISO 8859-2";
    EXPECT_EQ(header[766], 0xF3);
    EXPECT_EQ(header[767], 0x64);
    EXPECT_EQ(header[768], 0xBC);
    EXPECT_EQ(header[769], 0);
    EXPECT_EQ(std::memcmp(header + 894, "zHYeWs", 6), 0);
    EXPECT_EQ(hes.Sections()[0].nSection, 1);
    EXPECT_EQ(hes.Sections()[19].nSection, 20);
}

}  // namespace
