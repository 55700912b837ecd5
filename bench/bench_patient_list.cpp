// The patient list of the main window with 10,000 patients in a folder store: filling the list
// (the window's UpdatePatientList, rows built from the store and shown through the list model)
// and one quick-find keystroke, beside a plain walk of the same list through the store's cursor.
// Runs offscreen; prints milliseconds (median of the runs) and the ratios to the walk.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "shell/field_text.h"
#include "store/db_form.h"
#include "store/store_tab_page.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"

namespace {
constexpr int kPatients = 10000;
// The count is odd so that the median is a real middle value: of 15 sorted times, index 7 has
// seven on each side.
constexpr int kRuns = 15;

// Calls the work kRuns times in a row and times each call on its own. Nothing is reset between
// calls, so the work must leave the store and the window fit for its next run. Taking the median
// keeps one slow run, such as the first with cold caches, from shifting the figure.
double MedianMs(const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Derives every field from the index alone, with no random numbers, so each start of the benchmark
// measures the same list.
void WriteStore(const QString& folder) {
    const char16_t* aszFirst[] = {u"Anna", u"Jan", u"Katarzyna", u"Piotr", u"Maria", u"Tomasz"};
    const char16_t* aszLast[] = {u"Nowak",       u"Kowalski",  u"Wiśniewska",
                                 u"Wójcik",      u"Kowalczyk", u"Kamiński",
                                 u"Lewandowska", u"Zieliński", u"Szymańska"};
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    patients.OpenDB(ToU16(folder), 0);
    exams.OpenDB(ToU16(folder), 0);
    for (int i = 0; i < kPatients; ++i) {
        vexacore::PatientData patient;
        // The product peaks at 9999 * 7919 = 79,184,081, which fits an int. 7919 shares no factor
        // with 9,000,000, so no two patients get the same number, and adding 10,000,000 keeps all
        // of them at eight digits: index 1 gives 10007919.
        SetFieldText(patient.szIdNumber, QString::number(10000000 + i * 7919 % 9000000));
        vexacore::SetField(patient.szFirstName, aszFirst[i % 6]);
        // The cycles of 9 and 97 share no factor, so there are 873 different surnames. The numeric
        // suffix matters to the keystroke measurement too: index 96 gives Lewandowska96 and index
        // 591 gives Lewandowska9.
        SetFieldText(patient.szLastName,
                     ToQString(aszLast[i % 9]) + QString::number(i % 97));  // many distinct names
        // Days stop at 28 so that each month and year combination is a real date.
        patient.birthDate = {1930 + i % 70,
                             static_cast<int8_t>(1 + i % 12),
                             static_cast<int8_t>(1 + i % 28),
                             {0, 0}};
        // The exam below takes nPatientID from this same record after the add, so the two steps
        // must keep their order.
        patients.AddPatient(&patient);
        if (i % 5 == 0) {
            vexacore::ExamData exam;
            exam.nPatientID = patient.nPatientID;
            exam.nDuration = 10000;
            exams.CopyExam(&exam, 0);
        }
    }
    patients.UpdateDBFile();
    exams.UpdateDBFile();
}
}  // namespace

int main(int argc, char* argv[]) {
    // Qt picks its platform plugin while QApplication is constructed, so this has to be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared ahead of the application and the window so that it is destroyed after them: the
    // folder is removed only once the window that uses it is gone.
    QTemporaryDir dir;
    // The window reads its store list from a profile of the benchmark's own.
    qputenv("QUORVI_PROFILE", (dir.path() + QStringLiteral("/profile")).toUtf8());
    qputenv("QUORVI_APP_MESSAGE_PORT", "0");
    qputenv("QUORVI_MESSAGE_TIMEOUT_MS", "500");
    QApplication application(argc, argv);
    QDir::setCurrent(dir.path());
    const QString folder = dir.path() + QStringLiteral("/store");
    QDir().mkpath(folder);
    WriteStore(folder);

    // The settings and the store files have to be in place before the window is constructed; index
    // 0 of PatientBase and Tab below refers to this entry.
    AppSettingsStore().WriteValue(u"DBPaths", u"P0", ToU16(folder));
    AppSettingsStore().WriteValue(u"DBPaths", u"N0", u"Main store");
    DBForm window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::printf("the window was not shown\n");
        return 1;
    }
    vexacore::CPatientDataBase* pBase = window.PatientBase(0);
    CStoreTabPage* pTab = window.Tab(0);
    // Printed so that a reader can see that the store and the list hold the same number of
    // patients before trusting the times.
    std::printf("patients in the store: %d, listed: %d\n", pBase->GetSize(),
                pTab->m_pPatientModel->rowCount());

    // Baseline: the store's own walk, a copy of every record.
    long long nChecksum = 0;
    const double dWalk = MedianMs([&] {
        vexacore::PatientData patient;
        pBase->MoveFirst();
        while (pBase->IsLast() == 0) {
            pBase->GetCurrent(&patient, -1);
            nChecksum += patient.nPatientID;
            pBase->MoveNext();
        }
    });
    const double dRows = MedianMs([&] {
        std::vector<CPatientRow> rows;
        // Reserving first keeps the regrowth of the vector out of the time. Freeing the rows is
        // still inside it, as the vector dies with each run.
        rows.reserve(static_cast<std::size_t>(pBase->GetSize()));
        for (const vexacore::PatientData& patient : pBase->Records()) {
            rows.push_back(MakePatientRow(patient));
        }
        nChecksum += static_cast<long long>(rows.size());
    });
    const double dFill = MedianMs([&] {
        window.UpdatePatientList();
        // Handles the events the update has queued, repaints among them, inside the timed run.
        QApplication::processEvents();
    });
    // One keystroke: the last letter of a surname prefix (the rest typed before, not timed).
    QLineEdit* pSurname = pTab->m_apFindEdit[kColSurname];
    std::vector<double> keyTimes;
    for (int i = 0; i < kRuns; ++i) {
        // Puts the text back to the prefix, since the run before left a 9 at its end. Events are
        // then drained before the timer starts, so this reset is not charged to the keystroke.
        pSurname->setText(QStringLiteral("lewandowska"));
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        // The digit continues into the surname suffix, so the text becomes lewandowska9, which
        // still has matches in the store.
        QTest::keyClick(pSurname, Qt::Key_9);
        QApplication::processEvents();
        keyTimes.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(keyTimes.begin(), keyTimes.end());
    const double dKey = keyTimes[keyTimes.size() / 2];
    const double dSearch = MedianMs([&] {
        // Runs the search directly on the model's rows, without the edit field, events or
        // painting, so its distance from the keystroke time shows what the window adds.
        const int nRow = QuickFindRow(pTab->m_pPatientModel->Rows(),
                                      {QString(), QString(), QStringLiteral("wój"), QString()});
        nChecksum += nRow;
    });
    std::printf("plain walk of the store's list (baseline):  %8.2f ms\n", dWalk);
    std::printf("list rows built from the store:             %8.2f ms  (%.1f x walk)\n", dRows,
                dRows / dWalk);
    std::printf("UpdatePatientList, shown (fill + select):    %8.2f ms  (%.1f x walk)\n", dFill,
                dFill / dWalk);
    std::printf("quick-find keystroke in the window:          %8.2f ms  (%.1f x walk)\n", dKey,
                dKey / dWalk);
    std::printf("quick-find search alone (10,000 rows):       %8.2f ms  (%.1f x walk)\n", dSearch,
                dSearch / dWalk);
    std::printf("(checksum %lld)\n", nChecksum);
    return 0;
}
