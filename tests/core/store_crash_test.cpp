// A program that is killed at a random moment while it adds patients must leave a patient table
// that opens and holds either the state before the last add or the state after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>

#include "store_test_support.h"
#include "vexacore/patient_base.h"

namespace {

using quorvi_test::TempFolder;

// The patient that gets number n: its names follow from the number, so that what is read back
// can be checked record by record.
vexacore::PatientData PatientNumbered(int n) {
    const std::u16string digits = vexacore::FromUtf8(std::to_string(n));
    vexacore::PatientData p =
        quorvi_test::MakePatient(u"Last" + digits, u"First" + digits, u"ID" + digits,
                                 1900 + n % 100, 1 + n % 12, 1 + n % 28);
    vexacore::SetField(p.szAdditionalInfo, std::u16string(static_cast<std::size_t>(n % 450), u'i'));
    return p;
}

// The child: adds patients and writes the table after each, reporting every size it stored.
[[noreturn]] void AddPatientsUntilKilled(const std::u16string& location, int reportFd) {
    vexacore::CPatientBaseLocal base(nullptr, false);
    if (base.OpenDB(location, 0) != 1) {
        ::_exit(3);
    }
    for (;;) {
        vexacore::PatientData p = PatientNumbered(base.GetLastNumber() + 1);
        base.AddPatient(&p);
        if (base.UpdateDBFile() != 1) {
            ::_exit(4);
        }
        const int32_t size = base.GetSize();
        if (::write(reportFd, &size, sizeof(size)) != sizeof(size)) {
            ::_exit(5);
        }
    }
}

TEST(StoreCrash, KilledWhileAddingPatientsLeavesAWholeTable) {
    TempFolder folder("crash");
    {
        vexacore::CPatientBaseLocal empty(nullptr, false);
        empty.m_szLocation = folder.Location();
        ASSERT_EQ(empty.UpdateDBFile(), 1);
    }
    const auto seed = static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() & 0xFFFFFFFF);
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    int stored = 0;  // patients in the table after the previous round
    for (int round = 0; round < 30; ++round) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            AddPatientsUntilKilled(folder.Location(), pipeFds[1]);
        }
        ::close(pipeFds[1]);
        ::usleep(std::uniform_int_distribution<unsigned>(0, 40000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << WEXITSTATUS(status);

        int reported = stored;
        int32_t size = 0;
        while (::read(pipeFds[0], &size, sizeof(size)) == sizeof(size)) {
            reported = size;
        }
        ::close(pipeFds[0]);

        vexacore::CPatientBaseLocal base(nullptr, false);
        ASSERT_EQ(base.OpenDB(folder.Location(), 0), 1) << "round " << round;
        const int now = base.GetSize();
        EXPECT_TRUE(now == reported || now == reported + 1)
            << "round " << round << ": " << now << " patients, " << reported << " reported";
        EXPECT_EQ(base.GetLastNumber(), now);
        for (int n = 1; n <= now; ++n) {
            ASSERT_EQ(base.SetCurrent(n), 1) << "patient " << n;
            vexacore::PatientData p;
            base.GetCurrent(&p, n);
            const vexacore::PatientData expected = PatientNumbered(n);
            EXPECT_EQ(vexacore::FieldText(p.szLastName), vexacore::FieldText(expected.szLastName));
            EXPECT_EQ(vexacore::FieldText(p.szAdditionalInfo),
                      vexacore::FieldText(expected.szAdditionalInfo));
        }
        stored = now;
    }
    EXPECT_GT(stored, 0) << "no add ever finished: the kills came too early";
}

}  // namespace
