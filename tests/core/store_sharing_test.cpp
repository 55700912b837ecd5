// One store folder written by two writers at once, as by two workstations on a shared folder or
// by the program and the command-line tool: two threads, then two processes, each adding,
// editing and removing its own patients and examinations through long-lived store objects,
// while a reader reads the tables over and over.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "store_test_support.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/store_paths.h"

namespace {

using quorvi_test::MakeExam;
using quorvi_test::MakePatient;
using quorvi_test::TempFolder;

constexpr int kOperations = 400;

// What one writer was told had succeeded.
struct CWriterLog {
    // The added lists also keep the numbers of records removed later, so that a number given twice
    // is noticed even then.
    std::vector<int> patientsAdded;
    std::vector<int> examsAdded;
    std::map<int, std::u16string> cityOf;  // patients alive at the end, with their last city
    std::map<int, int> examsAlive;         // examination -> patient
    std::set<int> patientsRemoved;
    std::set<int> examsRemoved;
    int failures = 0;

    // Each line is a letter and a number, and the kinds C and A carry a second field: C 12 a17
    // says that patient 12 last got the city a17.
    std::string Text() const {
        std::ostringstream out;
        for (int n : patientsAdded)
            out << "P " << n << "\n";
        for (int n : examsAdded)
            out << "E " << n << "\n";
        for (const auto& [n, city] : cityOf)
            out << "C " << n << " " << vexacore::ToUtf8(city) << "\n";
        for (const auto& [n, p] : examsAlive)
            out << "A " << n << " " << p << "\n";
        for (int n : patientsRemoved)
            out << "R " << n << "\n";
        for (int n : examsRemoved)
            out << "X " << n << "\n";
        out << "F " << failures << "\n";
        return out.str();
    }
    static CWriterLog Parse(const std::string& text) {
        CWriterLog log;
        std::istringstream in(text);
        std::string kind;
        while (in >> kind) {
            int n = 0;
            in >> n;
            if (kind == "P")
                log.patientsAdded.push_back(n);
            if (kind == "E")
                log.examsAdded.push_back(n);
            if (kind == "C") {
                std::string city;
                in >> city;
                log.cityOf[n] = vexacore::FromUtf8(city);
            }
            if (kind == "A")
                in >> log.examsAlive[n];
            if (kind == "R")
                log.patientsRemoved.insert(n);
            if (kind == "X")
                log.examsRemoved.insert(n);
            if (kind == "F")
                log.failures = n;
        }
        return log;
    }
};

// Adds, edits and removes its own patients and examinations, keeping one pair of store objects
// for the whole run as the program does.
CWriterLog RunWriter(const std::u16string& location, char tag, unsigned seed) {
    CWriterLog log;
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    patients.SetExamBasePtr(&exams);
    // A store that does not open counts as if each operation had failed, so the check of the
    // failure sums reports it.
    if (patients.OpenDB(location, 0) != 1 || exams.OpenDB(location, 0) != 1) {
        log.failures = kOperations;
        return log;
    }
    unsigned state = seed;
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % n;
    };
    // The map must not be empty, as next would divide by 0. The callers see to it: without
    // patients op is 0 and adds one, and the removal of an examination checks examsAlive first.
    auto anyOf = [&next](const auto& map) {
        auto it = map.begin();
        std::advance(it, static_cast<long>(next(static_cast<unsigned>(map.size()))));
        return it->first;
    };
    for (int i = 0; i < kOperations; ++i) {
        // 0 to 2 add a patient, 3 and 4 edit one, 5 and 6 add an examination, 7 and 8 remove one,
        // and 9 removes a patient with its examinations. With no examination alive, 7 and 8 also
        // remove a patient.
        const unsigned op = log.cityOf.empty() ? 0 : next(10);
        // The tag and the round make a mark such as a17, which a writer with another tag cannot
        // produce, so a city in the tables shows who wrote it and in which round.
        const std::u16string mark = vexacore::FromUtf8(std::string(1, tag) + std::to_string(i));
        if (op <= 2) {
            vexacore::PatientData p = MakePatient(u"L" + mark, u"F", mark);
            // An addition is logged once both the change and the table write have succeeded, so
            // the log holds just what the store has reported as kept.
            if (patients.AddPatient(&p) == 1 && patients.UpdateDBFile() == 1) {
                log.patientsAdded.push_back(p.nPatientID);
                // The log needs a word for a patient without a city, because Parse splits at
                // blanks and an empty city would shift the fields after it; ExpectBothWritersKept
                // turns none back into an empty text.
                log.cityOf[p.nPatientID] = u"none";
            } else {
                ++log.failures;
            }
        } else if (op <= 4) {
            const int n = anyOf(log.cityOf);
            vexacore::PatientData p;
            // GetCurrent does not search while the cursor stands on another record, so the cursor
            // is moved first. The whole record is read and one field changed, which keeps the
            // others.
            patients.SetCurrent(n);
            patients.GetCurrent(&p, n);
            vexacore::SetField(p.szCity, mark);
            if (patients.UpdatePatient(&p) == 1 && patients.UpdateDBFile() == 1) {
                log.cityOf[n] = mark;
            } else {
                ++log.failures;
            }
        } else if (op <= 6) {
            const int n = anyOf(log.cityOf);
            vexacore::ExamData e = MakeExam(n, 10000);
            const int m = exams.AddExam(&e, nullptr, nullptr, nullptr, 0, 10000, 0, 0, 1, 2026, 12,
                                        0, nullptr);
            // The stream is a temporary object, so the file is closed at the end of this statement
            // and exists before the table with the examination is written.
            std::ofstream(vexacore::DBFilePath(n, m, location, vexacore::kFileTypeScp,
                                               vexacore::kStoreKindFolder))
                << "scp";
            if (m > 0 && exams.UpdateDBFile() == 1) {
                log.examsAdded.push_back(m);
                log.examsAlive[m] = n;
            } else {
                ++log.failures;
            }
        } else if (op <= 8 && !log.examsAlive.empty()) {
            const int m = anyOf(log.examsAlive);
            vexacore::ExamData e;
            exams.SetCurrent(m);
            exams.GetCurrent(&e, m);
            int neighbour = 0;
            if (exams.RemoveExam(&e, &neighbour) == 1 && exams.UpdateDBFile() == 1) {
                log.examsAlive.erase(m);
                log.examsRemoved.insert(m);
            } else {
                ++log.failures;
            }
        } else {
            const int n = anyOf(log.cityOf);
            vexacore::PatientData p;
            patients.SetCurrent(n);
            patients.GetCurrent(&p, n);
            int neighbour = 0;
            // The examinations go first and their table is written before the patient is removed,
            // so this writer leaves no stored examination of a patient who is already gone. The
            // chain stops at the first failure.
            if (exams.DelAllExams(n) == 1 && exams.UpdateDBFile() == 1 &&
                patients.RemovePatient(&p, &neighbour) == 1 && patients.UpdateDBFile() == 1) {
                log.cityOf.erase(n);
                log.patientsRemoved.insert(n);
                for (auto it = log.examsAlive.begin(); it != log.examsAlive.end();) {
                    // Erasing makes the iterator invalid and returns the next one, so the number
                    // is logged beforehand and the loop steps on just in the other branch.
                    if (it->second == n) {
                        log.examsRemoved.insert(it->first);
                        it = log.examsAlive.erase(it);
                    } else {
                        ++it;
                    }
                }
            } else {
                ++log.failures;
            }
        }
    }
    return log;
}

// Reads both tables over and over until told to stop; counts the reads that were not whole.
class CReader {
  public:
    // The thread takes its own copy of the location, because the constructor's argument is gone
    // while the loop still runs.
    explicit CReader(std::u16string location)
        : m_thread([this, location] {
              vexacore::CPatientBaseLocal patients(nullptr, false);
              vexacore::CExamBaseLocal exams(nullptr);
              while (!m_bStop) {
                  ++m_nReads;
                  if (patients.OpenDB(location, 0) != 1 || exams.OpenDB(location, 0) != 1) {
                      ++m_nBroken;
                  }
              }
          }) {}
    ~CReader() { Stop(); }
    void Stop() {
        m_bStop = true;
        // Stop runs twice, from the test and from the destructor, and a thread can be joined just
        // once. The destructor needs it as well, since a test that returns early would otherwise
        // destroy a thread that was not joined, which ends the program.
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    int Reads() const { return m_nReads; }
    int Broken() const { return m_nBroken; }

  private:
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nReads{0};
    std::atomic<int> m_nBroken{0};
    // Members are built in the order of their declaration, so the thread must stay last: it starts
    // at once and uses the three atomics above.
    std::thread m_thread;
};

// Both tables are written empty before the writers and the reader start, as OpenDB answers 0 for a
// folder without a table.
void MakeEmptyStore(const std::u16string& location) {
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    patients.m_szLocation = location;
    exams.m_szLocation = location;
    ASSERT_EQ(patients.UpdateDBFile(), 1);
    ASSERT_EQ(exams.UpdateDBFile(), 1);
}

// Every success that two writers were told of is in the tables, and no number went twice.
void ExpectBothWritersKept(const TempFolder& folder, const CWriterLog& a, const CWriterLog& b) {
    EXPECT_EQ(a.failures + b.failures, 0);
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    ASSERT_EQ(patients.OpenDB(folder.Location(), 0), 1);
    ASSERT_EQ(exams.OpenDB(folder.Location(), 0), 1);

    std::set<int> given;
    for (const CWriterLog* log : {&a, &b}) {
        for (int n : log->patientsAdded) {
            EXPECT_TRUE(given.insert(n).second) << "patient number " << n << " given twice";
        }
    }
    std::set<int> examsGiven;
    for (const CWriterLog* log : {&a, &b}) {
        for (int m : log->examsAdded) {
            EXPECT_TRUE(examsGiven.insert(m).second) << "examination number " << m << " twice";
        }
    }
    std::map<int, vexacore::PatientData> stored;
    for (const vexacore::PatientData& p : patients.Records()) {
        EXPECT_TRUE(stored.emplace(p.nPatientID, p).second) << "patient " << p.nPatientID;
    }
    std::map<int, int> storedExams;
    for (const vexacore::ExamData& e : exams.Records()) {
        EXPECT_TRUE(storedExams.emplace(e.nExamID, e.nPatientID).second) << "exam " << e.nExamID;
    }
    std::size_t alive = 0;
    std::size_t examsAlive = 0;
    for (const CWriterLog* log : {&a, &b}) {
        alive += log->cityOf.size();
        examsAlive += log->examsAlive.size();
        for (const auto& [n, city] : log->cityOf) {
            // This has to stop the function, because stored[n] below would add an empty record for
            // a missing patient and spoil the comparison of sizes at the end.
            ASSERT_EQ(stored.count(n), 1u) << "patient " << n << " was lost";
            EXPECT_EQ(vexacore::FieldText(stored[n].szCity), city == u"none" ? u"" : city)
                << "the last edit of patient " << n;
        }
        for (int n : log->patientsRemoved) {
            EXPECT_EQ(stored.count(n), 0u) << "removed patient " << n << " is back";
            EXPECT_FALSE(std::filesystem::exists(folder.Path() / ("pat" + std::to_string(n))));
        }
        for (const auto& [m, n] : log->examsAlive) {
            ASSERT_EQ(storedExams.count(m), 1u) << "examination " << m << " was lost";
            EXPECT_EQ(storedExams[m], n);
            EXPECT_TRUE(std::filesystem::exists(vexacore::DBFilePath(
                n, m, folder.Location(), vexacore::kFileTypeScp, vexacore::kStoreKindFolder)));
        }
        for (int m : log->examsRemoved) {
            EXPECT_EQ(storedExams.count(m), 0u) << "removed examination " << m << " is back";
        }
    }
    // Each patient logged as alive was found above, so equal sizes also rule out records that
    // neither writer knows of.
    EXPECT_EQ(stored.size(), alive);
    EXPECT_EQ(storedExams.size(), examsAlive);
    EXPECT_GT(alive, 20u);
}

TEST(StoreSharing, TwoThreadsOfTheProgramLoseNothing) {
    TempFolder folder("sharing-threads");
    MakeEmptyStore(folder.Location());
    CReader reader(folder.Location());
    CWriterLog a;
    CWriterLog b;
    // Each thread fills a log of its own, and the logs are read after both joins, so they need no
    // lock.
    std::thread first([&] { a = RunWriter(folder.Location(), 'a', 1); });
    std::thread second([&] { b = RunWriter(folder.Location(), 'b', 2); });
    first.join();
    second.join();
    reader.Stop();
    EXPECT_GT(reader.Reads(), 0);
    EXPECT_EQ(reader.Broken(), 0) << "a reader saw a table that was not whole";
    ExpectBothWritersKept(folder, a, b);
}

TEST(StoreSharing, TwoProcessesLoseNothing) {
    TempFolder folder("sharing-processes");
    MakeEmptyStore(folder.Location());
    const std::filesystem::path childLog = folder.Path() / "child.log";
    // The fork comes before the reader is built, because just the calling thread lives on in a
    // child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const CWriterLog log = RunWriter(folder.Location(), 'c', 3);
        // The child's memory is not shared with the parent, so its log travels as text in a file.
        // The temporary stream writes it out and closes at the end of the statement, which must
        // happen before _exit, as that flushes no streams.
        std::ofstream(childLog) << log.Text();
        ::_exit(0);
    }
    CReader reader(folder.Location());
    const CWriterLog mine = RunWriter(folder.Location(), 'p', 4);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reader.Stop();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(childLog);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(childLog);
    EXPECT_EQ(reader.Broken(), 0) << "a reader saw a table that was not whole";
    ExpectBothWritersKept(folder, mine, CWriterLog::Parse(text));
}

}  // namespace
