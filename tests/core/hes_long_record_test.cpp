// Long records through their 300-second window: real files written by the HES writer, read
// back window by window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "hes_test_files.h"
#include "vexacore/atomic_file.h"
#include "vexacore/long_record.h"

namespace {

using quorvi_test::HesPattern;
using quorvi_test::HesTempFolder;
using quorvi_test::WriteHesTestFile;

// An examination of a store: number and duration known from the table.
vexacore::ExamData StoredExam(int32_t duration) {
    vexacore::ExamData exam;
    // An examination number makes OpenHesFile treat the record as one of a store; a default
    // ExamData counts as a file from outside. A duration of 0 makes it take the length from the
    // header.
    exam.nExamID = 4;
    exam.nPatientID = 2;
    exam.nDuration = duration;
    return exam;
}

// The lead group holds samples [first, first + count) of the file, all twelve leads.
void ExpectSamples(vexacore::CLongMData& data, int64_t first, int count) {
    vexacore::sig_lead_group* g = data.Group();
    // Looks at about a thousand evenly spread rows: 150,000 samples give a step of 150. The max
    // keeps the step at 1 for counts below 997, where the division gives 0 and the loop would not
    // advance.
    for (int i = 0; i < count; i += std::max(1, count / 997)) {
        for (int lead = 0; lead < 8; ++lead) {
            // Row i of the answer is compared with sample first + i of the file, so an answer
            // shifted by even one row fails.
            ASSERT_EQ(g->leads[lead]->samples[i], HesPattern(first + i, lead))
                << "sample " << i << " lead " << lead;
        }
        const vexacore::DerivedLeads d =
            vexacore::DeriveLeads(HesPattern(first + i, 0), HesPattern(first + i, 1));
        ASSERT_EQ(g->leads[vexacore::kChannelIII]->samples[i], d.III);
        ASSERT_EQ(g->leads[vexacore::kChannelaVR]->samples[i], d.aVR);
        ASSERT_EQ(g->leads[vexacore::kChannelaVL]->samples[i], d.aVL);
        ASSERT_EQ(g->leads[vexacore::kChannelaVF]->samples[i], d.aVF);
    }
}

TEST(HesLongRecord, ConstructionGivesTwelveLeadsOfThreeHundredSeconds) {
    vexacore::CLongMData data;
    for (int channel = 0; channel < 12; ++channel) {
        EXPECT_EQ(data.Group()->leads[channel]->leadCode, channel + 1);
        // 300 seconds at 500 samples per second.
        EXPECT_EQ(data.Group()->leads[channel]->capacity, 150000);
    }
    EXPECT_EQ(data.TotalLength(), 0);
    EXPECT_EQ(data.WindowStart(), 0);
    // Window bounds are milliseconds and the end is inclusive, so 300,000 ms end at 299999.
    EXPECT_EQ(data.WindowEnd(), 299999);
    vexacore::ExamData exam;
    EXPECT_EQ(data.SetScreenData(0, 10000, &exam, nullptr), 0) << "nothing open";
}

TEST(HesLongRecord, NinetySecondRecordIsOneWindow) {
    HesTempFolder dir;
    const auto path = dir.Path() / "ecgdata.hes";
    // 45,000 samples at 2 ms each are 90 seconds.
    ASSERT_TRUE(WriteHesTestFile(path, 45000));
    vexacore::CLongMData data;
    vexacore::ExamData exam = StoredExam(0);  // no duration in the table: taken from the header
    vexacore::ecg_scp_data scp;
    ASSERT_EQ(data.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr), 1);
    EXPECT_EQ(data.TotalLength(), 90000);
    EXPECT_EQ(exam.nDuration, 90000);
    EXPECT_EQ(data.WindowStart(), 0);
    EXPECT_EQ(data.WindowEnd(), 89999);
    // A frame is 16 bytes: eight leads of two bytes.
    EXPECT_EQ(data.WindowBytes(), 45000 * 16);
    EXPECT_EQ(exam.nSamplingRate, 500);
    EXPECT_EQ(exam.nAmplitudeMultiplier, 500);
    // The interval is in microseconds: 1/500 s is 2000.
    EXPECT_EQ(exam.nSampleInterval, 2000);
    EXPECT_EQ(exam.filters.highPass, 25);
    EXPECT_EQ(exam.filters.lowPass, 35);
    EXPECT_EQ(exam.filters.mains, 50);
    EXPECT_EQ(data.Group()->leadCount, 8);

    ASSERT_EQ(data.SetScreenData(0, 10000, &exam, nullptr), 1);
    // The answer runs from the requested position to the end of the window, not just over the 10
    // seconds asked for.
    EXPECT_EQ(exam.nSamplesPerLead, 45000);
    ExpectSamples(data, 0, 45000);
    EXPECT_STREQ(data.Group()->leads[vexacore::kChannelaVF]->name, "aVF");
    EXPECT_STREQ(data.Group()->leads[vexacore::kChannelV6]->name, "V6");

    ASSERT_EQ(data.SetScreenData(80001, 10000, &exam, nullptr), 1);
    EXPECT_EQ(data.WindowStart(), 0) << "the whole record stays in the window";
    // Position 80001 falls into sample 80001 / 2 = 40000, the odd millisecond being dropped, and
    // 5,000 samples remain from there.
    EXPECT_EQ(exam.nSamplesPerLead, 45000 - 40000);
    ExpectSamples(data, 40000, 5000);
    EXPECT_EQ(data.CloseHesFile(), 1);
}

TEST(HesLongRecord, TwentyMinuteRecordMovesItsWindow) {
    HesTempFolder dir;
    const auto path = dir.Path() / "ecgdata.hes";
    ASSERT_TRUE(WriteHesTestFile(path, 600000));
    vexacore::CLongMData data;
    vexacore::ExamData exam = StoredExam(1200000);
    vexacore::ecg_scp_data scp;
    ASSERT_EQ(data.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr), 1);
    EXPECT_EQ(data.TotalLength(), 1200000);
    // For a stored examination, opening loads the first window but leaves this count at 0 until
    // SetScreenData fills the lead group.
    EXPECT_EQ(exam.nSamplesPerLead, 0);
    EXPECT_EQ(data.WindowStart(), 0);
    EXPECT_EQ(data.WindowEnd(), 299999);

    // One request, in milliseconds, and what must hold after it: the window bounds, the file's
    // sample in row 0 and the number of rows.
    struct Step {
        int position, length;
        int32_t windowStart, windowEnd;
        int64_t firstSample;
        int samples;
    };
    // The order matters, since each step starts from the window the one before it left. A new
    // window starts at P + L / 2 - 100000, but no later than 300 s before the record's end: for P
    // = 1190000 that is 1095000, held back to 900000. The row count is what lies between P and the
    // window's end: (804999 + 1) / 2 - 300000 = 102500.
    const Step steps[] = {
        {0, 10000, 0, 299999, 0, 150000},
        {280000, 10000, 0, 299999, 140000, 10000},        // still inside
        {600000, 10000, 505000, 804999, 300000, 102500},  // W0 = 500000 + L / 2
        {610000, 20000, 505000, 804999, 305000, 97500},   // inside: no reload
        {790000, 20000, 700000, 999999, 395000, 105000},  // P + L beyond W1: reload
        {1190000, 10000, 900000, 1199999, 595000, 5000},  // the last window
        {1199998, 10000, 900000, 1199999, 599999, 1},     // at the end, W1 is the last
        {100001, 0, 1, 300000, 50000, 100000},            // an odd W0
    };
    for (const auto& s : steps) {
        ASSERT_EQ(data.SetScreenData(s.position, s.length, &exam, nullptr), 1) << s.position;
        EXPECT_EQ(data.WindowStart(), s.windowStart) << s.position;
        EXPECT_EQ(data.WindowEnd(), s.windowEnd) << s.position;
        EXPECT_EQ(exam.nSamplesPerLead, s.samples) << s.position;
        ExpectSamples(data, s.firstSample, s.samples);
    }
}

// Leads I and II carry the sample number (I = k mod 20000, II = k / 20000), the others
// something else, so that an answer read from the wrong place cannot pass.
int64_t SampleNumberAt(const vexacore::sig_lead_group* g, int64_t i) {
    // Undoes the split: sample 43,199,999, the last of a 24-hour record, is stored as I = 19999
    // and II = 2159, and 2159 * 20000 + 19999 gives it back. The 64-bit factor keeps the product
    // from being computed in int.
    return int64_t{g->leads[vexacore::kChannelII]->samples[i]} * 20000 +
           g->leads[vexacore::kChannelI]->samples[i];
}

// A record of `samples` frames whose leads carry the sample number. Only the frames of
// `ranges` are written (the rest of the file is a hole that reads as zeros): a 24-hour record
// costs no more than the windows a test reads.
bool WriteSampleNumberRecord(const std::filesystem::path& path, int64_t samples,
                             const std::vector<std::pair<int64_t, int64_t>>& ranges) {
    // O_TRUNC matters because the test reuses one file name for records of different lengths;
    // samples of the previous record would otherwise remain in the holes.
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) {
        return false;
    }
    const auto header = quorvi_test::HesTestHeader(static_cast<int32_t>(samples));
    // The header is written first, then ftruncate stretches the file to its full length without
    // writing frames. For 24 hours that is 1024 + 43,200,000 * 16 bytes.
    bool ok =
        ::pwrite(fd, header.data(), header.size(), 0) == static_cast<ssize_t>(header.size()) &&
        ::ftruncate(fd, 1024 + samples * 16) == 0;
    std::vector<int16_t> frames;
    for (const auto& [from, to] : ranges) {
        // Ranges are made around positions and may reach past both ends of the record, so they are
        // clipped to it here.
        const int64_t a = std::max<int64_t>(from, 0), b = std::min(to, samples);
        // After a failure the remaining ranges are skipped rather than returning at once, so that
        // the descriptor still gets closed below.
        if (!ok || a >= b) {
            continue;
        }
        frames.assign(static_cast<std::size_t>(b - a) * 8, 0);
        for (int64_t k = a; k < b; ++k) {
            int16_t* f = &frames[static_cast<std::size_t>(k - a) * 8];
            f[0] = static_cast<int16_t>(k % 20000);
            f[1] = static_cast<int16_t>(k / 20000);
            for (int lead = 2; lead < 8; ++lead) {
                // The values run from -15000 to 15010 and so fit into int16_t. The factor differs
                // for each lead, which tells the leads apart.
                f[lead] = static_cast<int16_t>((k * lead) % 30011 - 15000);
            }
        }
        const auto bytes = static_cast<ssize_t>(frames.size() * 2);
        // Writing at an explicit offset lets ranges overlap in whatever order: a frame written
        // twice gets the same bytes, as they depend on k alone.
        ok = ::pwrite(fd, frames.data(), static_cast<std::size_t>(bytes), 1024 + a * 16) == bytes;
    }
    // close comes first in the condition, so it runs even when an earlier write failed.
    return ::close(fd) == 0 && ok;
}

TEST(HesLongRecord, EveryAnswerStartsAtThePositionAskedFor) {
    HesTempFolder dir;
    const int64_t kRecords[] = {45000, 150000, 160000, 600000, 43200000};  // 90 s ... 24 h
    // The spans crowd around two limits. Above 200,000 ms the usual start P + L / 2 - 100000 would
    // lie after P, for 200002 by one millisecond. At 300,000 ms the window is full.
    const int kSpans[] = {10000, 100000, 199998, 200000, 200002, 250000, 299998, 300000};
    for (const int64_t n : kRecords) {
        const int64_t t = 2 * n;
        std::vector<int64_t> positions = {
            0, 1, 2000, 99999, 150000, t / 2 + 1, t - 300000, t - 200000, t - 10000, t - 2, t - 1};
        // Drops positions a short record does not have: with 90 seconds, t - 300000 is negative
        // and 150000 lies past the end.
        std::erase_if(positions, [t](int64_t p) { return p < 0 || p >= t; });
        // Every window a request may load lies within 100 s before P and 300 s after it.
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const int64_t p : positions) {
            // Positions are milliseconds and ranges are samples, hence the halves: 100 s before P
            // are 50,000 samples and 300 s after it 150,000, with one more on each side for
            // rounding.
            ranges.emplace_back(p / 2 - 50001, p / 2 + 150001);
        }
        const auto path = dir.Path() / "numbers.hes";
        ASSERT_TRUE(WriteSampleNumberRecord(path, n, ranges)) << n;
        vexacore::CLongMData data;
        vexacore::ExamData exam = StoredExam(0);
        vexacore::ecg_scp_data scp;
        ASSERT_EQ(data.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr), 1) << n;
        for (const int64_t p : positions) {
            for (const int span : kSpans) {
                // From an odd P a span of 300 s touches 150,001 samples: one too many.
                const bool holdable = (p + span - 1) / 2 - p / 2 + 1 <= 150000;
                // For P = 1 and a span of 300000 the samples 0 to 150000 are touched, which is
                // 150,001; from P = 0 it is 150,000 and fits. A span that runs past the end of the
                // record is still answered.
                ASSERT_EQ(data.SetScreenData(static_cast<int>(p), span, &exam, nullptr),
                          holdable ? 1 : 0)
                    << "record of " << n << " samples, P " << p << ", L " << span;
                if (!holdable) {
                    continue;
                }
                // A window that started after P could not hold the first sample asked for.
                EXPECT_LE(data.WindowStart(), p);
                const int64_t last = std::min((p + span - 1) / 2, n - 1);  // the last asked for
                const int64_t asked = last - p / 2 + 1;
                // The answer may be longer than the request, as it goes on to the window's end,
                // but it must not be shorter than the part the record has.
                ASSERT_GE(exam.nSamplesPerLead, asked) << n << " P " << p << " L " << span;
                const vexacore::sig_lead_group* g = data.Group();
                for (int64_t i = 0; i < exam.nSamplesPerLead; ++i) {
                    // Each row is checked here, not a selection, up to 150,000 for each request.
                    // The plain comparison builds a message only when a row is wrong.
                    if (SampleNumberAt(g, i) != p / 2 + i) {
                        FAIL() << "record of " << n << " samples, P " << p << ", L " << span
                               << ": answer row " << i << " holds sample " << SampleNumberAt(g, i)
                               << ", not " << p / 2 + i;
                    }
                }
                EXPECT_EQ(g->leads[vexacore::kChannelV6]->samples[asked - 1],
                          static_cast<int16_t>((last * 7) % 30011 - 15000));
            }
        }
        // Requests without an answer that starts at P are refused, not answered from elsewhere.
        const int64_t refused[][2] = {{0, 300001},  {0, 400000}, {t / 2, 300002}, {-2, 10000},
                                      {-500, 1000}, {t, 10000},  {t + 5000, 0},   {0, -1}};
        // The table covers spans that need more than 150,000 samples, a negative position, a
        // position at or past the end, and a negative length. 300001 ms from 0 already touch
        // 150,001 samples.
        for (const auto& r : refused) {
            EXPECT_EQ(
                data.SetScreenData(static_cast<int>(r[0]), static_cast<int>(r[1]), &exam, nullptr),
                0)
                << "record of " << n << " samples, P " << r[0] << ", L " << r[1];
        }
    }
}

// Every pair of extreme and ordinary values of I and II, in every place of a block of frames:
// the derived leads are those of DeriveLeads, whatever path the reader takes them through.
TEST(HesLongRecord, DerivedLeadsHoldForExtremeSamples) {
    HesTempFolder dir;
    // Holds both ends of the 16-bit range, the neighbourhood of zero, and values about half the
    // range, where sums and differences of two leads come close to the limits.
    const int16_t values[] = {-32768, -32767, -16385, -2, -1, 0, 1, 2, 16383, 32766, 32767};
    std::vector<int16_t> frames;
    for (const int16_t a : values) {
        for (const int16_t b : values) {
            // For a = -32768 the negation is done in int and gives 32768, which the cast turns
            // back into -32768.
            const int16_t frame[8] = {a, b, a, b, static_cast<int16_t>(-a), 7, -7, b};
            frames.insert(frames.end(), frame, frame + 8);
        }
    }
    const int count = static_cast<int>(frames.size() / 8);  // 121: not a multiple of 8
    const auto path = dir.Path() / "extremes.hes";
    const auto header = quorvi_test::HesTestHeader(0);
    vexacore::CHesFileWriter writer;
    ASSERT_EQ(writer.Create(path, header.data()), 1);
    ASSERT_EQ(writer.AppendFrames(frames.data(), count), 1);
    // Needed before opening: Finish puts the count into the header, which says 0 until then, and
    // with no duration in the examination the reader relies on that count.
    ASSERT_EQ(writer.Finish(), 1);
    vexacore::CLongMData data;
    vexacore::ExamData exam = StoredExam(0);
    vexacore::ecg_scp_data scp;
    ASSERT_EQ(data.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr), 1);
    // Milliseconds 0, 2 and 14 are samples 0, 1 and 7, so the answers have 121, 120 and 114 rows.
    for (const int from : {0, 2, 14}) {  // answers that start off the blocks of eight
        ASSERT_EQ(data.SetScreenData(from, 1000, &exam, nullptr), 1);
        ASSERT_EQ(exam.nSamplesPerLead, count - from / 2);
        const vexacore::sig_lead_group* g = data.Group();
        for (int i = 0; i < exam.nSamplesPerLead; ++i) {
            // Row i of the answer is frame i + from / 2 of what was written.
            const int16_t* f = &frames[static_cast<std::size_t>(i + from / 2) * 8];
            for (int lead = 0; lead < 8; ++lead) {
                ASSERT_EQ(g->leads[lead]->samples[i], f[lead]) << i << " lead " << lead;
            }
            const vexacore::DerivedLeads d = vexacore::DeriveLeads(f[0], f[1]);
            ASSERT_EQ(g->leads[vexacore::kChannelIII]->samples[i], d.III) << f[0] << ", " << f[1];
            ASSERT_EQ(g->leads[vexacore::kChannelaVR]->samples[i], d.aVR) << f[0] << ", " << f[1];
            ASSERT_EQ(g->leads[vexacore::kChannelaVL]->samples[i], d.aVL) << f[0] << ", " << f[1];
            ASSERT_EQ(g->leads[vexacore::kChannelaVF]->samples[i], d.aVF) << f[0] << ", " << f[1];
        }
    }
}

TEST(HesLongRecord, AFileFromOutsideTheStoresDescribesItself) {
    HesTempFolder dir;
    const auto path = dir.Path() / "outside.hes";
    ASSERT_TRUE(WriteHesTestFile(path, 5000));
    // Fill identification and dates into the header as another program would.
    {
        // Opening for both reading and writing keeps the existing contents; output mode alone
        // would empty the file.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // Writes exactly the characters given, without a terminator. Texts that end before their
        // field does therefore carry their own zero.
        auto put = [&](int offset, const std::string& text) {
            f.seekp(offset);
            f.write(text.data(), static_cast<std::streamsize>(text.size()));
        };
        put(0, std::string("PAT-0001") + '\0');
        put(40, "2412202313");  // 24.12.2023, 13 h
        // One character that is not a digit makes the whole minute 0, not 7.
        put(50, "7:");          // minute: not digits
        put(52, "30");
        put(56, "31121949");
        put(66, std::string("Nowak") + '\0');
        put(105, "F");
        // Follows directly on the sex at byte 105. The reader keeps "Anna-Maria-Katar".
        put(106, "Anna-Maria-Katarzyna-Zofia");  // 26 characters, 16 are read
    }
    vexacore::CLongMData data;
    vexacore::ExamData exam;  // examination number -1
    exam.nDuration = 777;     // not used for a file from outside
    vexacore::ecg_scp_data scp;
    ASSERT_EQ(data.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr), 1);
    EXPECT_STREQ(scp.idNumber, "PAT-0001");
    EXPECT_STREQ(scp.lastName, "Nowak");
    EXPECT_STREQ(scp.firstName, "Anna-Maria-Katar");
    EXPECT_EQ(scp.sex, 2);
    EXPECT_EQ(scp.BirthYear(), 1949);
    // Bytes 2 and 3 of the stored birth date are month and day; the year is read through
    // BirthYear.
    EXPECT_EQ(scp.birthDate[2], 12);
    EXPECT_EQ(scp.birthDate[3], 31);
    EXPECT_TRUE(data.BirthDateValid());
    EXPECT_EQ(exam.examDate.day, 24);
    EXPECT_EQ(exam.examDate.month, 12);
    EXPECT_EQ(exam.examDate.year, 2023);
    EXPECT_EQ(exam.examTime.hour, 13);
    EXPECT_EQ(exam.examTime.minute, 0);
    EXPECT_EQ(exam.examTime.second, 30);
    // Unlike a stored examination, a file from outside has its sample count set by the opening
    // itself.
    EXPECT_EQ(exam.nSamplesPerLead, 5000);
    EXPECT_EQ(data.TotalLength(), 10000);
    // The length comes from the file, 5,000 samples or 10,000 ms, while the caller's duration is
    // neither used nor overwritten.
    EXPECT_EQ(exam.nDuration, 777);

    // A sex other than "F" reads as a man; an impossible birth date is reported.
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(105);
        f.write("x", 1);
        // Bytes 58-59 are the birth month, between the day at 56 and the year at 60.
        f.seekp(58);
        f.write("13", 2);
    }
    vexacore::ExamData again;
    // The same object opens again without a CloseHesFile in between, and its birth date flag must
    // reflect the new reading.
    ASSERT_EQ(data.OpenHesFile(path, &again, &scp, nullptr, 0, nullptr), 1);
    EXPECT_EQ(scp.sex, 1);
    EXPECT_FALSE(data.BirthDateValid());
    EXPECT_EQ(scp.birthDate[2], 13) << "the record keeps what was read";
}

TEST(HesLongRecord, ShortFilesFailBeyondEightThousandMissingBytes) {
    HesTempFolder dir;
    struct Case {
        // The frames really in the file against the count its header claims.
        int64_t written;
        int32_t header;
        int result;
    };
    const Case cases[] = {
        {44600, 45000, 1},             // 400 samples = 6,400 bytes short: tolerated
        {44500, 45000, 1},             // exactly 8,000 bytes short
        {44499, 45000, 0},             // 8,016 bytes short
        {0, 45000, 0},     {0, 0, 1},  // an empty record is an empty window
    };
    for (const auto& c : cases) {
        const auto path = dir.Path() / "short.hes";
        ASSERT_TRUE(WriteHesTestFile(path, c.written, c.header));
        vexacore::CLongMData data;
        vexacore::ExamData exam = StoredExam(0);
        vexacore::ecg_scp_data scp;
        EXPECT_EQ(data.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr), c.result)
            << c.written << " of " << c.header;
        if (c.result == 1 && c.written == 0) {
            // Opening an empty record succeeds, but no position lies inside it, so each request is
            // refused.
            EXPECT_EQ(data.SetScreenData(0, 1000, &exam, nullptr), 0) << "nothing to show";
        } else if (c.result == 1) {
            ASSERT_EQ(data.SetScreenData(0, 1000, &exam, nullptr), 1);
            // Within the tolerance the rows are those the file really has, 44600 for the first
            // case, not the 45000 of the header.
            EXPECT_EQ(exam.nSamplesPerLead, c.written);
            ExpectSamples(data, 0, static_cast<int>(c.written));
        }
    }
    // The table's duration beyond the file: the first window loads short and fails.
    const auto path = dir.Path() / "long.hes";
    ASSERT_TRUE(WriteHesTestFile(path, 1000));
    vexacore::CLongMData data;
    // 60,000 ms call for 30,000 samples, or 480,000 bytes, while the file has 16,000 bytes of
    // samples: far beyond the tolerated 8,000.
    vexacore::ExamData exam = StoredExam(60000);
    vexacore::ecg_scp_data scp;
    EXPECT_EQ(data.OpenHesFile(path, &exam, &scp, nullptr, 0, nullptr), 0);
}

TEST(HesLongRecord, UnreadableFilesAndImpossibleCountsDoNotOpen) {
    HesTempFolder dir;
    vexacore::CLongMData data;
    vexacore::ExamData exam = StoredExam(0);
    vexacore::ecg_scp_data scp;
    EXPECT_EQ(data.OpenHesFile(dir.Path() / "missing.hes", &exam, &scp, nullptr, 0, nullptr), 0);
    const auto tiny = dir.Path() / "tiny.hes";
    // The temporary stream is destroyed at the end of this statement, so the 1023 bytes, one fewer
    // than a header, are on file before the next open.
    std::ofstream(tiny, std::ios::binary) << std::string(1023, 'x');
    EXPECT_EQ(data.OpenHesFile(tiny, &exam, &scp, nullptr, 0, nullptr), 0);
    const auto huge = dir.Path() / "huge.hes";
    // 0x7FFFFFFF samples of 2 ms would be 4,294,967,294 ms, more than a 32-bit signed duration can
    // hold.
    ASSERT_TRUE(WriteHesTestFile(huge, 10, 0x7FFFFFFF));
    EXPECT_EQ(data.OpenHesFile(huge, &exam, &scp, nullptr, 0, nullptr), 0);
    EXPECT_EQ(data.SetScreenData(0, 1000, &exam, nullptr), 0) << "a failed open holds no file";
    vexacore::ExamData outside;
    EXPECT_EQ(data.OpenHesFile(huge, &outside, &scp, nullptr, 0, nullptr), 0);
    // 20 ms are exactly the 10 samples the file has, so it opens despite the impossible count in
    // its header.
    vexacore::ExamData known = StoredExam(20);  // the table's duration: the count is not needed
    EXPECT_EQ(data.OpenHesFile(huge, &known, &scp, nullptr, 0, nullptr), 1);
    ASSERT_TRUE(WriteHesTestFile(huge, 10, -5));  // a negative count is no samples
    vexacore::ExamData stored = StoredExam(0);
    EXPECT_EQ(data.OpenHesFile(huge, &stored, &scp, nullptr, 0, nullptr), 1);
    EXPECT_EQ(data.TotalLength(), 0);
}

TEST(HesLongRecord, WriterHoldsTheFileAndWritesTheCountLast) {
    HesTempFolder dir;
    const auto path = dir.Path() / "ecgdata.hes";
    const auto header = quorvi_test::HesTestHeader(0);
    vexacore::CHesFileWriter writer;
    ASSERT_EQ(writer.Create(path, header.data()), 1);
    vexacore::CHesFileWriter second;
    std::string error;
    // The first writer is still open, so the second must fail and say why, leaving the first able
    // to go on writing.
    EXPECT_EQ(second.Create(path, header.data(), &error), 0) << "held exclusively";
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    const int16_t frames[16] = {1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4, -5, -6, -7, -8};
    ASSERT_EQ(writer.AppendFrames(frames, 2), 1);
    // While recording the header still says 0 samples.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vexacore::ReadFileBytes(path, bytes));
    // The header and two frames of 16 bytes are already readable while the writer holds the file.
    ASSERT_EQ(bytes.size(), 1024u + 32u);
    EXPECT_EQ(bytes[1002], 0);
    ASSERT_EQ(writer.Finish(), 1);
    ASSERT_TRUE(vexacore::ReadFileBytes(path, bytes));
    // Byte 1002 is the low byte of the sample count; Finish has changed it from 0 to 2.
    EXPECT_EQ(bytes[1002], 2);
    // The second frame starts 16 bytes after the first, and its first sample is -1, or 0xFFFF.
    EXPECT_EQ(bytes[1024 + 16], 0xFF);  // -1, little-endian
    EXPECT_EQ(bytes[1024 + 17], 0xFF);
    EXPECT_EQ(bytes[1024 + 2], 2);
    EXPECT_EQ(writer.Finish(), 0) << "already finished";
}

// A network store's answers held in memory: the seam the network patient base fills in.
class CMemoryRemote : public vexacore::CHesRemoteSource {
  public:
    // HeaderBytes and WindowBytes hand out pointers into these two vectors, so a pointer is good
    // only until the vector is next changed, as Hold does with the window.
    std::vector<uint8_t> header;
    std::vector<uint8_t> window;
    // -1 stands for no window held, and no real request has these bounds.
    int32_t heldStart = -1, heldEnd = -1;
    int fileRequests = 0;
    std::vector<std::pair<int32_t, int32_t>> windowRequests;

    // Only counts the request and accepts it. The answer comes later, when the test fills in the
    // header and calls Hold, as with a real network.
    int RequestHesFile(const vexacore::ExamData*) override {
        ++fileRequests;
        return 1;
    }
    const uint8_t* HeaderBytes(std::size_t* length) override {
        *length = header.size();
        // A null pointer says that the header has not arrived yet.
        return header.empty() ? nullptr : header.data();
    }
    const uint8_t* WindowBytes(std::size_t* length) override {
        *length = window.size();
        return window.data();
    }
    bool HoldsWindow(int32_t start, int32_t end) override {
        // Both bounds must match exactly; a held window that merely contains the requested one
        // does not count.
        return start == heldStart && end == heldEnd;
    }
    int RequestWindow(const vexacore::ExamData*, int32_t start, int32_t end) override {
        windowRequests.emplace_back(start, end);
        return 1;
    }
    // Plays the arrival of a window. Bounds and total are milliseconds, while the loop counts
    // samples: 505000 starts at sample 252500 and gives up to 150,000 frames, fewer if the record
    // ends first.
    void Hold(int32_t start, int32_t end, int64_t total) {
        heldStart = start;
        heldEnd = end;
        window.clear();
        for (int64_t i = start / 2; i < std::min<int64_t>(total / 2, start / 2 + 150000); ++i) {
            for (int lead = 0; lead < 8; ++lead) {
                // Going through an unsigned value makes the mask and the shift give the two bytes
                // of a negative sample, low byte first as in the file.
                const auto v = static_cast<uint16_t>(HesPattern(i, lead));
                window.push_back(static_cast<uint8_t>(v & 0xFF));
                window.push_back(static_cast<uint8_t>(v >> 8));
            }
        }
    }
};

TEST(HesLongRecord, NetworkWindowsArriveThroughTheStore) {
    CMemoryRemote remote;
    vexacore::CLongMData data;
    vexacore::ExamData exam = StoredExam(1200000);
    vexacore::ecg_scp_data scp;
    // Store kind 0 is refused before the remote is asked, since the request count below is 1 after
    // both calls.
    EXPECT_EQ(data.OpenHesFileTCP(&exam, &scp, nullptr, 0, &remote), 0) << "network stores only";
    ASSERT_EQ(data.OpenHesFileTCP(&exam, &scp, nullptr, vexacore::kStoreKindNetwork, &remote), 1);
    EXPECT_EQ(exam.nExamType, 11);
    EXPECT_EQ(remote.fileRequests, 1);
    EXPECT_EQ(data.FinishOpenHesFile(&exam, &scp, nullptr), 0) << "no answer yet";

    remote.header = quorvi_test::HesTestHeader(600000);
    // Header and first window must both be there before FinishOpenHesFile can succeed.
    remote.Hold(0, 299999, 1200000);
    ASSERT_EQ(data.FinishOpenHesFile(&exam, &scp, nullptr), 1);
    ASSERT_EQ(data.SetScreenData(2000, 10000, &exam, nullptr), 1);
    ExpectSamples(data, 1000, 1000);

    // A window the store does not hold yet is asked for; the old window stays.
    EXPECT_EQ(data.SetScreenData(600000, 10000, &exam, nullptr),
              vexacore::CLongMData::kFetchPending);
    // Exactly one request goes out, with the bounds a local file would get for this position:
    // 600000 + 5000 - 100000 = 505000.
    ASSERT_EQ(remote.windowRequests.size(), 1u);
    EXPECT_EQ(remote.windowRequests[0], std::make_pair(505000, 804999));
    EXPECT_EQ(data.WindowStart(), 0);
    EXPECT_EQ(data.WindowEnd(), 299999);
    remote.Hold(505000, 804999, 1200000);
    // The same call is repeated once the window has arrived; only now do the bounds move.
    ASSERT_EQ(data.SetScreenData(600000, 10000, &exam, nullptr), 1);
    EXPECT_EQ(data.WindowStart(), 505000);
    ExpectSamples(data, 300000, 102500);
}

}  // namespace
