// The main window on real folder stores: patients added, edited and deleted through the patient
// dialog, examinations removed and copied, the quick find, the store tabs and the store menu.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <map>

#include "platform/app_paths.h"
#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "platform/sodium_secret_protector.h"
#include "shell/field_text.h"
#include "shell/patient_data_form.h"
#include "shell/string_table.h"
#include "store/db_form.h"
#include "store/list_models.h"
#include "store/store_list_form.h"
#include "store/store_tab_page.h"
#include "store_test_helpers.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/scp_reader.h"
#include "vexacore/scp_writer.h"
#include "vexacore/store_paths.h"
#include "vexacore/table_file.h"

namespace {
// One patient for WriteStore. The texts are borrowed pointers, so the strings behind them must
// live until WriteStore returns; literals do, built strings need care. nSex goes unchanged into
// the record: the tests use 1 and 2, which check one of the two sex boxes, and 0, which checks
// neither. nExams is the number of examinations to write for the patient.
struct CSamplePatient {
    const char16_t* szId;
    const char16_t* szFirst;
    const char16_t* szLast;
    int nSex;
    int nExams;
};

// Turns a sample into a record without a patient number, which AddPatient gives later. The birth
// date is the same for each sample, and the texts expected in the deletion questions, such as
// "Nowak Anna, 100, 1960.05.04", rest on it.
vexacore::PatientData MakePatient(const CSamplePatient& sample) {
    vexacore::PatientData patient;
    vexacore::SetField(patient.szIdNumber, sample.szId);
    vexacore::SetField(patient.szFirstName, sample.szFirst);
    vexacore::SetField(patient.szLastName, sample.szLast);
    patient.birthDate = {1960, 5, 4, {0, 0}};
    patient.nSex = static_cast<int8_t>(sample.nSex);
    return patient;
}

// Writes a folder store with the given patients, each with its examinations (files included).
void WriteStore(const QString& folder, const std::vector<CSamplePatient>& samples) {
    // Only the folder is made here. The tables come from the two UpdateDBFile calls at the end,
    // when the samples are in memory.
    QDir().mkpath(folder);
    vexacore::CPatientBaseLocal patients(nullptr, false);
    vexacore::CExamBaseLocal exams(nullptr);
    const std::u16string location = ToU16(folder);
    patients.OpenDB(location, 0);
    exams.OpenDB(location, 0);
    for (const CSamplePatient& sample : samples) {
        vexacore::PatientData patient = MakePatient(sample);
        // AddPatient gets a pointer because it writes the new patient number back into the record.
        // The examinations below need that number, so the patient must be added first. In a fresh
        // store the numbers follow the order of the samples: the first is patient 1, the second
        // patient 2.
        patients.AddPatient(&patient);
        for (int i = 0; i < sample.nExams; ++i) {
            vexacore::ExamData exam;
            exam.nPatientID = patient.nPatientID;
            exam.nDuration = 10000;
            // The day tells the examinations of one patient apart: examination 0 falls on 17 May
            // 2011, examination 1 on 18 May, examination 2 on 19 May. Tests look for "2011.05.18
            // 09:04:33" as the second row, so a change of the base day or the time breaks them.
            exam.examDate = {2011, 5, static_cast<int8_t>(17 + i), {0, 0}};
            exam.examTime = {9, 4, 33};
            // CopyExam gives the examination its number, which the path and the file's contents
            // below use. Numbers run through the whole store, not per patient: with samples of 3
            // and 1 examinations the second patient's examination is number 4.
            exams.CopyExam(&exam, 0);
            const std::filesystem::path scp = vexacore::DBFilePath(
                patient.nPatientID, exam.nExamID, location, 1, vexacore::kStoreKindFolder);
            // The contents are a marker such as "SCP 2", not a readable signal file. That is
            // enough for tests that check whether files exist, move or change; a test that reads
            // signals must write real files over these.
            std::ofstream(scp, std::ios::binary) << "SCP " << exam.nExamID;
        }
    }
    // A failing QVERIFY leaves the function it stands in, here WriteStore, and marks the test as
    // failed, but the calling test runs on. The same holds for checks in the other helpers and in
    // the dialog handlers.
    QVERIFY(patients.UpdateDBFile() == 1);
    QVERIFY(exams.UpdateDBFile() == 1);
}

// Counts from the store's own table with a newly opened base, so the result is what has been
// written to disk and not what the window holds in memory. Call it after the action under test has
// saved.
int ExamCountOf(const QString& folder, int nPatientID) {
    vexacore::CExamBaseLocal exams(nullptr);
    exams.OpenDB(ToU16(folder), 0);
    int nCount = 0;
    for (const vexacore::ExamData& exam : exams.Records()) {
        nCount += exam.nPatientID == nPatientID ? 1 : 0;
    }
    return nCount;
}

// Reads the patients on disk through a base of its own, apart from the one in the window. The
// records are copied into the vector because the base that holds them ends with this function.
std::vector<vexacore::PatientData> PatientsOf(const QString& folder) {
    vexacore::CPatientBaseLocal patients(nullptr, false);
    patients.OpenDB(ToU16(folder), 0);
    return {patients.Records().begin(), patients.Records().end()};
}

// Fills one slot of the saved store list: P with the slot number is the location, N the name, so
// slot 1 uses P1 and N1. A slot may also have L for a login and S for a password, which tests
// write themselves. Call it before OpenWindow, as the window takes its list from these settings.
void SetStoreSlot(vexacore::CSettingsStore& settings, int nSlot, const QString& location,
                  const QString& name) {
    settings.WriteValue(u"DBPaths", ToU16(QStringLiteral("P%1").arg(nSlot)), ToU16(location));
    settings.WriteValue(u"DBPaths", ToU16(QStringLiteral("N%1").arg(nSlot)), ToU16(name));
}

// Types into the patient dialog that opens next and presses OK.
void FillNextPatientDialog(const QString& first, const QString& last) {
    // The handler is set before the action that opens the dialog, because that action does not
    // return until the dialog has closed. The two names are captured by value since the handler
    // runs after FillNextPatientDialog has returned and its parameters may be gone. Fields not set
    // here keep what the dialog put in them.
    OnNextModal([first, last](QDialog* pDialog) {
        auto* pForm = qobject_cast<PatientDataForm*>(pDialog);
        QVERIFY(pForm != nullptr);
        pForm->FirstNameEdit()->setText(first);
        pForm->LastNameEdit()->setText(last);
        QTest::mouseClick(pForm->OkButton(), Qt::LeftButton);
    });
}

// Collects one column of the patient list from the model, top row first, so a comparison checks
// the order of the rows as well as their texts. nColumn is one of the kCol constants and must be a
// valid index into aszText, as no bounds check is made here.
QStringList Column(const CStoreTabPage* pTab, int nColumn) {
    QStringList texts;
    for (const CPatientRow& row : pTab->m_pPatientModel->Rows()) {
        texts << row.aszText[static_cast<std::size_t>(nColumn)];
    }
    return texts;
}

// Every file of a store folder with its bytes (the writers' lock file aside).
std::map<std::string, std::vector<char>> FilesOf(const QString& folder) {
    // Keys are paths relative to the store folder, so two snapshots of one folder can be compared
    // with ==, which looks at both names and bytes.
    std::map<std::string, std::vector<char>> files;
    const std::filesystem::path root(folder.toStdString());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        if (name == vexacore::kStoreLockFileName) {
            continue;
        }
        // The entry is made before the test for a regular file, so a subfolder is in the map too,
        // with no bytes. A snapshot therefore also differs when a folder such as pat1 appears or
        // vanishes, even an empty one.
        std::vector<char>& bytes = files[name];
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}
}  // namespace

class StoreMainWindowTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_dir;
    QTemporaryDir m_profile;
    // The settings of the test's profile, where the window reads its store list.
    vexacore::CSettingsStore* m_pSettings = nullptr;

    // Gives a path below m_dir without creating anything. init() empties m_dir, so the same short
    // names can be used again by each test.
    QString Folder(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    // Builds the window from the settings as they stand now, so slots, language and store folders
    // must be ready before the call. The caller owns the window. Tests declare their
    // CMessageRecorder before it, so the window is destroyed first and the recorder is still there
    // while it closes.
    std::unique_ptr<DBForm> OpenWindow() {
        auto pWindow = std::make_unique<DBForm>();
        pWindow->show();
        return pWindow;
    }

  private Q_SLOTS:
    // Runs once before the first test. The environment must be set before AppSettingsStore() is
    // called below, so that the settings come from the test's profile. A message timeout given
    // from outside is kept; otherwise it becomes 500.
    void initTestCase() {
        // Never the user's own settings nor a profile that outlives the test: a profile of the
        // test's own, whose program folder each case may empty.
        qputenv("QUORVI_PROFILE", m_profile.path().toUtf8());
        if (qEnvironmentVariableIsEmpty("QUORVI_MESSAGE_TIMEOUT_MS")) {
            qputenv("QUORVI_MESSAGE_TIMEOUT_MS", "500");
        }
        qputenv("QUORVI_APP_MESSAGE_PORT", "0");
        // Borrowed, not owned: the settings store is the program's shared one, the same that the
        // window uses. What a test writes through this pointer is what the next OpenWindow finds.
        m_pSettings = &AppSettingsStore();
    }

    // Runs before each test and before each row of a data-driven test;
    // damagedStoresAreNeverWritten also calls it directly. It clears what outlives a window: the
    // default store in the program folder, the store list, the test folder and the current
    // examination number.
    void init() {
        QDir(ProgramFolder() + QStringLiteral("/DataBase")).removeRecursively();
        // Eight slots with four values each, so 32 values are removed. A leftover login or
        // password would otherwise attach itself to the next store put in that slot. Other
        // settings, such as the language, are not touched here, so a test that changes them must
        // put them back.
        for (int i = 0; i < 8; ++i) {
            for (const char* szKey : {"P", "N", "L", "S"}) {
                m_pSettings->RemoveValue(
                    u"DBPaths", ToU16(QStringLiteral("%1%2").arg(QLatin1String(szKey)).arg(i)));
            }
        }
        // removeRecursively takes away the folder itself along with its contents, so it has to be
        // made again at once. The current directory is then set anew because it may have been the
        // folder just deleted, and a new folder of the same name is not the same directory.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        QDir::setCurrent(m_dir.path());
        // A global that survives the window. Without the reset, a test that expects 0 for a
        // patient without examinations could see the number left by the test before.
        g_nCurrExamID = 0;
    }

    void addEditAndDeletePatients() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"100", u"Anna", u"Nowak", 2, 2}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        CStoreTabPage* pTab = pWindow->Tab(0);
        QCOMPARE(pTab->m_pPatientModel->rowCount(), 1);

        FillNextPatientDialog(QStringLiteral("Jan"), QStringLiteral("Kowalski"));
        QTest::mouseClick(pTab->m_pNewPatientButton, Qt::LeftButton);
        // The list is ordered by surname, not by time of entry: Kowalski was added after Nowak and
        // still stands in row 0. The next checks show that the new patient is also chosen at once
        // and already written to disk.
        QCOMPARE(Column(pTab, kColSurname), QStringList({"Kowalski", "Nowak"}));
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Kowalski"));
        QCOMPARE(PatientsOf(Folder("main")).size(), std::size_t(2));
        // Kept because the number is the patient's lasting identity. The surname changes to
        // Kowalczyk below and the rows shift, but at the end the same number must be the current
        // patient again.
        const int nKowalski = pWindow->CurrentPatientID();
        QVERIFY(nKowalski > 0);

        FillNextPatientDialog(QStringLiteral("Jan"), QStringLiteral("Kowalczyk"));
        QTest::mouseClick(pTab->m_pEditPatientButton, Qt::LeftButton);
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Kowalczyk"));
        // Searches the records on disk instead of looking at a fixed position, since the order in
        // the table need not be the order of the list.
        bool bRenamed = false;
        for (const vexacore::PatientData& patient : PatientsOf(Folder("main"))) {
            bRenamed = bRenamed || FieldQString(patient.szLastName) == QStringLiteral("Kowalczyk");
        }
        QVERIFY(bRenamed);

        // Nowak has two examinations: No to the second question keeps everything.
        pTab->SelectPatientRow(1);
        // The rename did not change the order: Kowalczyk is row 0 and Nowak row 1, so selecting
        // row 1 chose Nowak.
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Nowak"));
        const int nNowak = pWindow->CurrentPatientID();
        // The answers are used up in the order of the questions. The first confirms the deletion
        // of the patient, the second, asked because there are examinations, is refused here. A
        // refusal at the second step must leave the patient, both examinations and the lists as
        // they were.
        recorder.answers = {true, false};
        QTest::mouseClick(pTab->m_pDeletePatientButton, Qt::LeftButton);
        // The first question names the patient.
        QCOMPARE(recorder.questions.size(), 2);
        QCOMPARE(recorder.questions[0],
                 Text(91) + QStringLiteral("\n\nNowak Anna, 100, 1960.05.04"));
        QCOMPARE(recorder.questions[1], Text(107));
        QCOMPARE(pTab->m_pPatientModel->rowCount(), 2);
        QCOMPARE(ExamCountOf(Folder("main"), nNowak), 2);
        QCOMPARE(pTab->m_pExamModel->rowCount(), 2);

        // New answers for the second attempt, now Yes to both. recorder.questions is not emptied
        // and holds the questions of both attempts from here on, so its size is not checked again.
        recorder.answers = {true, true};
        QTest::mouseClick(pTab->m_pDeletePatientButton, Qt::LeftButton);
        QCOMPARE(pTab->m_pPatientModel->rowCount(), 1);
        // A full deletion covers three places: the record in the patient table, the patient's
        // records in the examination table, and the folder pat with the patient's number, which
        // holds the examination files.
        QCOMPARE(ExamCountOf(Folder("main"), nNowak), 0);
        QVERIFY(!QDir(Folder("main") + QStringLiteral("/pat%1").arg(nNowak)).exists());
        // The neighbour is now the current patient.
        QCOMPARE(pWindow->CurrentPatientID(), nKowalski);
        QCOMPARE(PatientsOf(Folder("main")).size(), std::size_t(1));
        QVERIFY(recorder.messages.isEmpty());
    }

    // Removes the middle one of three examinations and follows the choice to the row above it, in
    // the list, in the global number and in the window's current record. The second half checks
    // how the login state governs the Remove button.
    void removingAnExaminationChoosesTheNeighbour() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 3}, {u"2", u"Olga", u"Zych", 2, 1}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        CStoreTabPage* pTab = pWindow->Tab(0);
        // On opening, the first row of the list is chosen. Lis sorts before Zych, so her three
        // examinations fill the examination list without any selection by the test.
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Lis"));
        QCOMPARE(pTab->m_pExamModel->rowCount(), 3);
        // Row 1 is the second examination written, dated 17 + 1 = 18 May. The two spaces between
        // date and time belong to the format, and the removal question repeats the same text.
        QCOMPARE(pTab->m_pExamModel->Rows()[1].aszText[1], QStringLiteral("2011.05.18  09:04:33"));
        QCOMPARE(pTab->m_pExamModel->Rows()[1].aszText[2], QStringLiteral("ok"));
        // The numbers are taken before the removal, because afterwards row 1 shows what used to be
        // row 2 and the removed examination can no longer be looked up by its row.
        const int nFirst = pTab->m_pExamModel->ExamAt(0);
        const int nSecond = pTab->m_pExamModel->ExamAt(1);
        pTab->SelectExamRow(1);
        // Sets the current row through the list view as well, which is the way a click by the user
        // reaches the window. The shared examination number must follow.
        pWindow->Tab(0)->m_pExamList->setCurrentIndex(pTab->m_pExamModel->index(1, 0));
        QCOMPARE(g_nCurrExamID.load(), nSecond);
        QVERIFY(pTab->m_pRemoveExamButton->isEnabled());
        QTest::mouseClick(pTab->m_pRemoveExamButton, Qt::LeftButton);
        // The question names both the patient and the examination, so the user can see what is
        // about to go. No answers were queued; the removal goes ahead, as the checks below show.
        QCOMPARE(recorder.questions,
                 QStringList{Text(108) +
                             QStringLiteral("\n\nLis Ewa, 1, 1960.05.04\n2011.05.18  09:04:33")});
        // Of rows 0, 1 and 2, row 1 was removed. The choice goes to row 0, the first examination,
        // and not to the one that moved up into row 1. The global number, the check mark in the
        // list and m_currExam must agree, since commands use different ones of them.
        QCOMPARE(pTab->m_pExamModel->rowCount(), 2);
        QCOMPARE(g_nCurrExamID.load(), nFirst);
        QCOMPARE(pTab->m_pExamModel->CheckedRow(), 0);
        QCOMPARE(pWindow->m_currExam.nExamID, nFirst);
        // The examination has a folder of its own below the patient's, ex with its number. It must
        // go together with the record in the table.
        QVERIFY(!QDir(Folder("main") + QStringLiteral("/pat1/ex%1").arg(nSecond)).exists());
        QCOMPARE(ExamCountOf(Folder("main"), 1), 2);
        // A logged-in user without administrator rights may not remove examinations.
        g_nLogins = 1;
        // With someone logged in, user type 0 may review but not remove, and type 1 may do both.
        // The buttons are brought up to date when the current examination changes, so each change
        // of the globals is followed by a move to the other of the two remaining rows.
        g_nUserType = 0;
        pTab->m_pExamList->setCurrentIndex(pTab->m_pExamModel->index(1, 0));
        QVERIFY(pTab->m_pReviewButton->isEnabled());
        QVERIFY(!pTab->m_pRemoveExamButton->isEnabled());
        g_nUserType = 1;
        pTab->m_pExamList->setCurrentIndex(pTab->m_pExamModel->index(0, 0));
        QVERIFY(pTab->m_pRemoveExamButton->isEnabled());
        // The login count is global and would restrict the windows of later tests, so it goes back
        // to 0, which means nobody is logged in and no right is checked.
        g_nLogins = 0;
    }

    void patientWithoutExaminations() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        CStoreTabPage* pTab = pWindow->Tab(0);
        QCOMPARE(pTab->m_pExamModel->rowCount(), 0);
        QCOMPARE(g_nCurrExamID.load(), 0);
        QVERIFY(!pTab->m_pReviewButton->isEnabled());
        // Calls the command directly, as the greyed button would not pass on a click. The command
        // has its own check and answers with a message instead of opening a review without an
        // examination.
        pWindow->OnReview();
        QCOMPARE(recorder.messages, QStringList{Text(109)});
    }

    // Drives the search boxes above the patient list. Each filled box is a prefix that has to
    // match its column, the boxes count together, and the first matching row is chosen after each
    // change.
    void quickFind() {
        WriteStore(Folder("main"), {{u"300", u"Adam", u"Kowal", 1, 0},
                                    {u"210", u"Beata", u"KOWALSKA", 2, 0},
                                    {u"220", u"Cezary", u"Kozak", 1, 0},
                                    {u"400", u"Dorota", u"Nowak", 2, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        CStoreTabPage* pTab = pWindow->Tab(0);
        // At the start just the surname box takes input; the number box becomes usable when its
        // check box is clicked.
        QVERIFY(pTab->m_apFindEdit[kColSurname]->isEnabled());
        QVERIFY(!pTab->m_apFindEdit[kColNumber]->isEnabled());
        // Starts from the last row, the one patient whose surname does not begin with "ko". The
        // search then has to move the choice upwards, which shows that it looks from the top and
        // not from the current row on.
        pTab->SelectPatientRow(3);
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Nowak"));

        // Three surnames match "ko" when case is ignored: Kowal, KOWALSKA and Kozak. The topmost
        // one wins.
        QTest::keyClicks(pTab->m_apFindEdit[kColSurname], QStringLiteral("ko"));
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Kowal"));
        // A number prefix that matches a later patient with the same surname prefix wins.
        QTest::mouseClick(pTab->m_apFindCheck[kColNumber], Qt::LeftButton);
        QVERIFY(pTab->m_apFindEdit[kColNumber]->isEnabled());
        // Both boxes now count. Kowal has number 300 and drops out, so KOWALSKA with 210 is the
        // first row that fits "ko" and "2".
        QTest::keyClicks(pTab->m_apFindEdit[kColNumber], QStringLiteral("2"));
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("KOWALSKA"));
        // keyClicks adds to the text, so the box now holds "22". Number 210 no longer fits and
        // 220, Kozak, is the match.
        QTest::keyClicks(pTab->m_apFindEdit[kColNumber], QStringLiteral("2"));
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Kozak"));
        // No row matches: nothing stays chosen and the quick find says so.
        pTab->m_apFindEdit[kColSurname]->setText(QStringLiteral("zz"));
        pTab->m_apFindEdit[kColNumber]->setText(QStringLiteral("9"));
        // An unsuccessful search must clear the former choice. If Kozak stayed current, an edit or
        // a deletion would hit a patient that the search does not show.
        QVERIFY(pTab->m_pSurnameField->text().isEmpty());
        QCOMPARE(pWindow->CurrentPatientID(), 0);
        QVERIFY(pTab->m_pFindStatus->isVisible());
        // Unchecking empties the box.
        QTest::mouseClick(pTab->m_apFindCheck[kColNumber], Qt::LeftButton);
        QVERIFY(pTab->m_apFindEdit[kColNumber]->text().isEmpty());
    }

    // The born date of the patient list and of the patient's field: blank outside the years,
    // the month and day only when in range (the field's day only with a month).
    void bornDateTexts_data() {
        // The parts are plain ints in the table and are narrowed when the test builds the date.
        // "list" and "field" are the texts expected from two formatters whose rules differ, so a
        // change to one of them must not be carried over to the other.
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("field");
        QTest::newRow("whole") << 1961 << 7 << 30 << "1961.07.30"
                               << "1961.07.30";
        QTest::newRow("first of January") << 2001 << 1 << 1 << "2001.01.01"
                                          << "2001.01.01";
        // The two texts part here. The list leaves out the bad month but keeps the day, giving
        // "1961.30", while the field shows a day only together with a month and stops at "1961".
        QTest::newRow("month out of range") << 1961 << 13 << 30 << "1961.30"
                                            << "1961";
        QTest::newRow("no month") << 1961 << 0 << 5 << "1961.05"
                                  << "1961";
        // A bad day costs just the day: year and month stay in both texts.
        QTest::newRow("day out of range") << 1961 << 12 << 32 << "1961.12"
                                          << "1961.12";
        // The rows 1880, 1881, 2229 and 2230 fix the year limits of the list: 1881 and 2229 are
        // shown, their outer neighbours give an empty text. A year outside blanks the whole text,
        // not just the year.
        QTest::newRow("year 1880") << 1880 << 5 << 5 << ""
                                   << "";
        // The lower limit of the field lies higher than that of the list: 1881 is shown in the
        // list and blank in the field, and from the next row 1891 is shown in both.
        QTest::newRow("year 1881") << 1881 << 5 << 5 << "1881.05.05"
                                   << "";
        QTest::newRow("year 1891") << 1891 << 5 << 5 << "1891.05.05"
                                   << "1891.05.05";
        QTest::newRow("year 2229") << 2229 << 10 << 31 << "2229.10.31"
                                   << "2229.10.31";
        // Upwards the field does not stop where the list does. 2230 and even 123456 appear in the
        // field, while the list leaves both blank.
        QTest::newRow("year 2230") << 2230 << 10 << 31 << ""
                                   << "2230.10.31";
        QTest::newRow("year 123456") << 123456 << 2 << 3 << ""
                                     << "123456.02.03";
    }

    void bornDateTexts() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        const vexacore::ARBaseDate date{
            year, static_cast<int8_t>(month), static_cast<int8_t>(day), {0, 0}};
        // QTEST compares the result with the column of that name in the current data row, so these
        // names must match those given to addColumn.
        QTEST(FormatBornDate(date), "list");
        QTEST(FormatBornDateField(date), "field");
    }

    // The list rows are read from the list's entries without unpacking the records: they must
    // be the rows of the records themselves, for entries made from a record and for entries
    // kept as they stand in a table read back.
    void rowsFromEntriesMatchRowsFromRecords() {
        // Five records for the awkward cases: letters outside Latin-1, full fields, empty fields,
        // a surrogate pair, and a record with only a first name. Their dates add values that the
        // list shows in part or not at all, such as month 13 with day 32 and the year 123456.
        std::vector<vexacore::PatientData> patients(5);
        vexacore::SetField(patients[0].szIdNumber, u"PES123");
        vexacore::SetField(patients[0].szFirstName, u"Ma\u0142gorzata");
        vexacore::SetField(patients[0].szLastName, u"\u015al\u0119zak");
        patients[0].birthDate = {1961, 7, 30, {0, 0}};
        // Every text filling its whole field, without a terminator.
        for (char16_t* pField :
             {patients[1].szIdNumber, patients[1].szFirstName, patients[1].szLastName}) {
            // Fills all 50 characters of the field, so there is no zero to stop at. Both ways of
            // building a row must end at the width of the field instead of reading on into the
            // next one.
            std::fill(pField, pField + 50, u'W');
        }
        patients[1].birthDate = {1961, 13, 32, {0, 0}};
        // Empty texts and a blank date.
        patients[2].birthDate = {-1, -1, -1, {0, 0}};
        // A character beyond the basic plane (a surrogate pair).
        vexacore::SetField(patients[3].szLastName, u"Nowak \U0001F600");
        // A year that does not fit in 16 bits. If packing or unpacking cut it down, a wrong year
        // could fall within the list's limits and appear, while the row from the record stays
        // blank.
        patients[3].birthDate = {123456, 2, 3, {0, 0}};
        vexacore::SetField(patients[4].szFirstName, u"Jan");
        patients[4].birthDate = {1881, 5, 5, {0, 0}};
        // The numbers 1 to 5 are given by hand, since no patient base takes part here. They are
        // part of the comparison below, so a mix-up of two records would show as well.
        std::list<vexacore::PatientData> table;
        for (std::size_t i = 0; i < patients.size(); ++i) {
            patients[i].nPatientID = static_cast<int32_t>(i + 1);
            table.push_back(patients[i]);
        }
        // The table is built in memory, without a file. BuildPatientTable returns the number of
        // bytes it used, and exactly that many are given to the reader, not the whole block.
        std::vector<uint8_t> block(vexacore::kPatientBlockSize);
        const int64_t size = vexacore::BuildPatientTable(table, 5, block.data(), block.size());
        QVERIFY(size > 0);
        std::vector<std::vector<uint8_t>> kept;
        const vexacore::TableReadResult read = vexacore::ReadPatientTable(
            block.data(), static_cast<std::size_t>(size),
            [&kept](std::span<const uint8_t> encoded) {
                // Copies the packed bytes of each record. The span only points at bytes held
                // elsewhere, while the entries are built from the copies after the reading has
                // finished.
                kept.emplace_back(encoded.begin(), encoded.end());
            },
            [](const vexacore::PatientData&) {
                // The reader has two ways to hand over a record: packed as it stands, or unpacked
                // through this second function. Records packed by this same program must take the
                // first way, so a call here fails the test.
                QFAIL("a record of this program was not kept whole");
            });
        QCOMPARE(read.nResult, 1);
        QCOMPARE(kept.size(), patients.size());
        // Compares the patient number and the column texts, the two parts of the row that this
        // test is about.
        const auto same = [](const CPatientRow& a, const CPatientRow& b) {
            return a.nPatientID == b.nPatientID && a.aszText == b.aszText;
        };
        for (std::size_t i = 0; i < patients.size(); ++i) {
            // The row made straight from the record is the reference. It is compared with the row
            // from an entry packed from that record and with the row from the bytes read back, so
            // a difference tells which of the two steps changed something.
            const CPatientRow expected = MakePatientRow(patients[i]);
            QVERIFY2(same(MakePatientRow(vexacore::CPatientEntry(patients[i])), expected),
                     qPrintable(QStringLiteral("made from patient %1").arg(i)));
            QVERIFY2(
                same(MakePatientRow(vexacore::CPatientEntry(std::span<const uint8_t>(kept[i]))),
                     expected),
                qPrintable(QStringLiteral("read back, patient %1").arg(i)));
        }
    }

    // Sex 0 must leave both boxes unchecked on each store's tab, also right after a patient whose
    // sex is set.
    void sexZeroOnEveryTab() {
        WriteStore(Folder("a"), {{u"1", u"Ala", u"Alfa", 2, 0}, {u"2", u"Bob", u"Beta", 0, 0}});
        WriteStore(Folder("b"), {{u"1", u"Cyd", u"Alfa", 1, 0}, {u"2", u"Dan", u"Beta", 0, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("a"), QStringLiteral("Aa"));
        SetStoreSlot(*m_pSettings, 1, Folder("b"), QStringLiteral("Bb"));
        auto pWindow = OpenWindow();
        QCOMPARE(pWindow->StoreCount(), 2);
        QCOMPARE(pWindow->StoreTabs()->count(), 3);  // two stores and the last tab
        // The caption of the current tab is padded with three spaces on each side, the others are
        // bare. Tests that compare captions must therefore know which tab is current.
        QCOMPARE(pWindow->StoreTabs()->tabText(0), QStringLiteral("   Aa   "));
        QCOMPARE(pWindow->StoreTabs()->tabText(1), QStringLiteral("Bb"));
        for (int nSlot = 0; nSlot < 2; ++nSlot) {
            pWindow->StoreTabs()->setCurrentIndex(nSlot);
            QCOMPARE(pWindow->CurrentSlot(), nSlot);
            CStoreTabPage* pTab = pWindow->Tab(nSlot);
            // Row 0, Alfa, has sex 2 in one store and 1 in the other, so one box gets checked
            // first. Going on to Beta then shows that the box is really cleared; starting at Beta
            // would pass even if the old mark stayed.
            pTab->SelectPatientRow(0);
            QVERIFY(pTab->m_pMaleField->isChecked() || pTab->m_pFemaleField->isChecked());
            pTab->SelectPatientRow(1);
            QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Beta"));
            QVERIFY(!pTab->m_pMaleField->isChecked());
            QVERIFY(!pTab->m_pFemaleField->isChecked());
        }
    }

    void storeOnAReadOnlyFolder() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 1}});
        WriteStore(Folder("disc"), {{u"7", u"Jan", u"Kos", 1, 2}});
        // Write protection lasts as long as this object. It comes after WriteStore, which has to
        // write the store, and before the window, which must find the folder protected when it
        // opens. Being declared before the window, it also outlives it. A reason that is not empty
        // means the protection could not be set up, and the test is skipped.
        CReadOnlyFolder readOnly(Folder("disc"));
        if (!readOnly.reason().isEmpty()) {
            QSKIP(qPrintable(readOnly.reason()));
        }
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        SetStoreSlot(*m_pSettings, 1, Folder("disc"), QStringLiteral("Disc"));
        auto pWindow = OpenWindow();
        // The kind is found on opening: the settings name an ordinary folder in both slots. A
        // store that can only be read counts as opened, so FailedStore stays at -1, its value for
        // no failure.
        QCOMPARE(pWindow->Stores()[1].nKind, vexacore::kStoreKindReadOnly);
        QCOMPARE(pWindow->FailedStore(), -1);
        pWindow->StoreTabs()->setCurrentIndex(1);
        CStoreTabPage* pTab = pWindow->Tab(1);
        QCOMPARE(pTab->m_pPatientModel->rowCount(), 1);
        QCOMPARE(pTab->m_pExamModel->rowCount(), 2);
        // What would write is disabled and what only reads stays available. The Refresh button
        // belongs to the read-only store, where the list can be read again from disk.
        QVERIFY(!pTab->m_pNewPatientButton->isEnabled());
        QVERIFY(!pTab->m_pEditPatientButton->isEnabled());
        QVERIFY(!pTab->m_pDeletePatientButton->isEnabled());
        QVERIFY(!pTab->m_pNewExamButton->isEnabled());
        QVERIFY(!pTab->m_pRemoveExamButton->isEnabled());
        QVERIFY(pTab->m_pReviewButton->isEnabled());
        QVERIFY(pTab->m_pRefreshButton->isVisible());
        QVERIFY(!pWindow->Tab(0)->m_pRefreshButton->isVisible());
        // The menu keys do nothing there either.
        pWindow->OnDeletePatient();
        // OnDeletePatient was called directly, past the greyed button. It must stop before its
        // question, since a question would suggest that the deletion can be done.
        QVERIFY(recorder.questions.isEmpty());
        QTest::mouseClick(pTab->m_pRefreshButton, Qt::LeftButton);
        QCOMPARE(pTab->m_pPatientModel->rowCount(), 1);
        // Refreshing loads the list again and must end on a chosen patient, not on an empty form.
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Kos"));
    }

    // A patient who cannot be saved must stay in memory and reach the disk with the next save that
    // works. The folder is protected only after the window has opened, so the store is open as a
    // writable one when the error comes.
    void aWriteErrorLosesNothing() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        CStoreTabPage* pTab = pWindow->Tab(0);
        {
            // The inner block limits the protection: at its closing brace the folder can be
            // written again, while the same window with its unsaved patient lives on.
            CReadOnlyFolder readOnly(Folder("main"));
            if (!readOnly.reason().isEmpty()) {
                QSKIP(qPrintable(readOnly.reason()));
            }
            FillNextPatientDialog(QStringLiteral("Jan"), QStringLiteral("Kowalski"));
            pWindow->OnNewPatient();
            QCOMPARE(recorder.messages, QStringList{Text(366) + QStringLiteral(" 39571")});
            // Still listed and chosen; the table on disk is the old one.
            QCOMPARE(pTab->m_pPatientModel->rowCount(), 2);
            QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Kowalski"));
            // The failed save leaves the former table intact and readable, with Lis alone in it,
            // although the window already lists two patients.
            QCOMPARE(PatientsOf(Folder("main")).size(), std::size_t(1));
        }
        FillNextPatientDialog(QStringLiteral("Olga"), QStringLiteral("Zych"));
        pWindow->OnNewPatient();
        QCOMPARE(recorder.messages.size(), 1);
        // Lis from the start, Kowalski from the failed save and Zych make three. The number of
        // messages has stayed at 1, so this save brought no new error.
        QCOMPARE(PatientsOf(Folder("main")).size(), std::size_t(3));
    }

    void aNinthStoreIsRefused() {
        CMessageRecorder recorder;
        // Eight stores, s0 to s7, fill each slot of the list, which is the most it can hold.
        for (int i = 0; i < 8; ++i) {
            const QString name = QStringLiteral("s%1").arg(i);
            WriteStore(Folder(name), {{u"1", u"Ewa", u"Lis", 2, 0}});
            SetStoreSlot(*m_pSettings, i, Folder(name), name);
        }
        bool bAsked = false;
        // The chooser replaces the folder dialog for the whole program, not just for this window.
        // Here it notes that it was asked and returns an empty text, as if the user had cancelled.
        SetFolderChooser([&bAsked](QWidget*, const QString&, bool) {
            bAsked = true;
            return QString();
        });
        auto pWindow = OpenWindow();
        QCOMPARE(pWindow->StoreCount(), 8);
        // Both ways of adding are tried, 1 and 0 being the argument that selects a new or an
        // existing store. Each must refuse with the same message before the user has to pick a
        // folder, hence the check that the chooser was not asked.
        pWindow->OnAddStore(1);
        pWindow->OnAddStore(0);
        QCOMPARE(recorder.messages, QStringList({Text(338), Text(338)}));
        QVERIFY(!bAsked);
        QCOMPARE(pWindow->StoreCount(), 8);
        // Takes the replacement out again. It holds a reference to the local bAsked and must not
        // be called once this test has returned.
        SetFolderChooser({});
    }

    void addingANewStoreInAnEmptyFolder() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        // The folder exists but has no tables yet; they are made when the store is added.
        QDir().mkpath(Folder("fresh"));
        SetFolderChooser([this](QWidget*, const QString&, bool) { return Folder("fresh"); });
        auto pWindow = OpenWindow();
        // With the folder already supplied by the chooser, the next dialog is the one that asks
        // for the store's name.
        OnNextModal([](QDialog* pDialog) {
            pDialog->findChild<QLineEdit*>()->setText(QStringLiteral("Fresh"));
            pDialog->accept();
        });
        pWindow->OnAddStore(1);
        // The new store goes into the first free slot, here 1, becomes the current tab and is
        // saved in the settings at once, without closing the window.
        QCOMPARE(pWindow->StoreCount(), 2);
        QCOMPARE(pWindow->CurrentSlot(), 1);
        QCOMPARE(pWindow->StoreTabs()->tabText(1), QStringLiteral("Fresh"));
        QCOMPARE(m_pSettings->ReadValue(u"DBPaths", u"N1").value(), std::u16string(u"Fresh"));
        // The new store takes patients at once.
        QVERIFY(pWindow->Tab(1)->m_pNewPatientButton->isEnabled());
        FillNextPatientDialog(QStringLiteral("Jan"), QStringLiteral("Nowy"));
        pWindow->OnNewPatient();
        QCOMPARE(PatientsOf(Folder("fresh")).size(), std::size_t(1));
        QVERIFY(recorder.messages.isEmpty());
        SetFolderChooser({});
    }

    // Takes out the second of four stores and checks that the ones behind it move up as a whole:
    // location, name, login, tab and opened base.
    void disconnectingStoreTwoOfFour() {
        CMessageRecorder recorder;
        const char16_t* aszSurnames[4] = {u"Alfa", u"Beta", u"Gamma", u"Delta"};
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral("s%1").arg(i + 1);
            WriteStore(Folder(name), {{u"1", u"X", aszSurnames[i], 0, 0}});
            SetStoreSlot(*m_pSettings, i, Folder(name), QStringLiteral("Store %1").arg(i + 1));
        }
        // A login for the last slot only. After the move it must be found in slot 2; if just
        // location and name moved, Delta would lose it.
        m_pSettings->WriteValue(u"DBPaths", u"L3", u"delta-login");
        auto pWindow = OpenWindow();
        QCOMPARE(pWindow->StoreCount(), 4);
        pWindow->StoreTabs()->setCurrentIndex(1);
        QCOMPARE(pWindow->CurrentSlot(), 1);
        pWindow->OnDisconnectStore();
        QCOMPARE(recorder.questions, QStringList{Text(340)});
        // One store fewer, while the tab bar has one tab more than there are stores, because the
        // tab with the store menu is always last. The current store is then the first one, as the
        // chosen one no longer exists.
        QCOMPARE(pWindow->StoreCount(), 3);
        QCOMPARE(pWindow->StoreTabs()->count(), 4);
        QCOMPARE(pWindow->CurrentSlot(), 0);
        QCOMPARE(pWindow->StoreTabs()->currentIndex(), 0);
        // "Store 3" went from slot 2 to 1 and "Store 4" from slot 3 to 2. Slot 0 keeps its place
        // because it lies before the gap.
        QCOMPARE(pWindow->StoreTabs()->tabText(1), QStringLiteral("Store 3"));
        QCOMPARE(pWindow->StoreTabs()->tabText(2), QStringLiteral("Store 4"));
        QCOMPARE(ToQString(pWindow->Stores()[2].login), QStringLiteral("delta-login"));
        QCOMPARE(m_pSettings->ReadValue(u"DBPaths", u"P1").value(), ToU16(Folder("s3")));
        QCOMPARE(m_pSettings->ReadValue(u"DBPaths", u"L2").value(), std::u16string(u"delta-login"));
        // The slot left over at the end must be blank, or the next start would open the last store
        // twice. A missing value and an empty one count as the same here.
        QCOMPARE(m_pSettings->ReadValue(u"DBPaths", u"P3").value_or(u""), std::u16string());
        // The moved stores were opened from their new slots.
        pWindow->StoreTabs()->setCurrentIndex(2);
        QCOMPARE(pWindow->Tab(2)->m_pSurnameField->text(), QStringLiteral("Delta"));
        // The base itself knows its slot. Had it kept 3 from before the move, later work through
        // it would refer to a slot that is no longer in use.
        QCOMPARE(pWindow->PatientBase(2)->m_nStoreSlot, 2);
    }

    // Damages first the patient table and then the examination table, and checks that nothing in
    // the store changes as long as the user has not agreed to restore the backup. The second half
    // lets the backup take its place.
    void damagedStoresAreNeverWritten() {
        for (const char* szTable : {"dbfile2.dat", "dbexam2.dat"}) {
            // The test framework calls init() once per test, not per pass of this loop, so the
            // second pass asks for its clean folders and settings itself.
            init();
            CMessageRecorder recorder;
            WriteStore(Folder("a"), {{u"9", u"Ewa", u"Lis", 2, 1}});
            WriteStore(Folder("b"), {{u"1", u"Adam", u"Stary", 1, 1},
                                     {u"2", u"Olga", u"Zych", 2, 2},
                                     {u"3", u"Jan", u"Kot", 1, 0}});
            {
                // The weekly backups, made from the sound tables.
                vexacore::CPatientBaseLocal patients(nullptr, false);
                vexacore::CExamBaseLocal exams(nullptr);
                // Opening with 1 is what makes the backups here, and it must happen while the
                // tables are still sound. The inner block closes both bases again before the file
                // is damaged.
                QCOMPARE(patients.OpenDB(ToU16(Folder("b")), 1), 1);
                QCOMPARE(exams.OpenDB(ToU16(Folder("b")), 1), 1);
            }
            const QString table = Folder("b") + QLatin1Char('/') + QLatin1String(szTable);
            {
                // Opened for reading and writing together, which keeps the existing contents; an
                // output stream alone would empty the file first. A single byte at offset 600 is
                // then set.
                std::fstream file(table.toStdString(),
                                  std::ios::binary | std::ios::in | std::ios::out);
                file.seekp(600);
                file.put('\x5A');
            }
            SetStoreSlot(*m_pSettings, 0, Folder("a"), QStringLiteral("A"));
            SetStoreSlot(*m_pSettings, 1, Folder("b"), QStringLiteral("B"));
            // Taken after the damage and before the window opens, so any file that the window
            // writes, renames or removes in this store shows up as a difference.
            const auto before = FilesOf(Folder("b"));
            recorder.answers = {false, false};  // neither put the backup in place nor show it
            auto pWindow = OpenWindow();
            QCOMPARE(recorder.questions.size(), 2);
            // The question names the damaged file with its path. Two questions come because the
            // first answer is No; the second offers to show the backup.
            QVERIFY2(recorder.questions[0].contains(table), qPrintable(recorder.questions[0]));
            QVERIFY(recorder.questions[0].contains(QStringLiteral("weekly backup")));
            // Which base refuses depends on the pass: the patient base for dbfile2.dat, the
            // examination base for dbexam2.dat.
            QVERIFY(pWindow->PatientBase(1)->TableRefused() ||
                    pWindow->ExamBase(1)->TableRefused());

            // The source examination, chosen in the sound store.
            CStoreTabPage* pSource = pWindow->Tab(0);
            QCOMPARE(pSource->m_pExamModel->rowCount(), 1);
            vexacore::ExamData exam;
            // Picks a valid examination from the sound store for the attempt to copy it into the
            // damaged one. SetCurrent chooses the record and GetCurrent then fills the local copy.
            pWindow->ExamBase(0)->SetCurrent(g_nCurrExamID.load());
            pWindow->ExamBase(0)->GetCurrent(&exam, g_nCurrExamID.load());

            pWindow->StoreTabs()->setCurrentIndex(1);
            CStoreTabPage* pTab = pWindow->Tab(1);
            // In the pass with the damaged patient table the list may be empty, so there is no row
            // to choose. Otherwise a patient is selected, so that the commands below are refused
            // because of the table and not for want of a patient.
            if (pTab->m_pPatientModel->rowCount() > 0) {
                pTab->SelectPatientRow(1);
            }
            // Drops what was reported while opening, so that the counts 0, 2 and 7 below refer to
            // the commands of this test alone.
            recorder.messages.clear();
            QVERIFY(!pTab->m_pNewPatientButton->isEnabled());
            QVERIFY(!pTab->m_pDeletePatientButton->isEnabled());
            QVERIFY(!pTab->m_pRemoveExamButton->isEnabled());
            QTest::mouseClick(pTab->m_pNewPatientButton, Qt::LeftButton);
            QTest::mouseClick(pTab->m_pDeletePatientButton, Qt::LeftButton);
            QTest::mouseClick(pTab->m_pRemoveExamButton, Qt::LeftButton);
            QCOMPARE(recorder.messages.size(), 0);  // greyed buttons do nothing

            // The menu entries behind the keys F1 (New Patient) and F3 (Delete Patient).
            for (const Qt::Key key : {Qt::Key_F1, Qt::Key_F3}) {
                QAction* pEntry = nullptr;
                for (QAction* pAction : pWindow->findChildren<QAction*>()) {
                    // Finds the entry by its key and not by its text, which depends on the
                    // language.
                    pEntry = pAction->shortcut() == QKeySequence(key) ? pAction : pEntry;
                }
                // Unlike the buttons, the menu entries stay enabled. Pressing F1 or F3 therefore
                // gives an explanation, one message per key, instead of nothing.
                QVERIFY(pEntry != nullptr && pEntry->isEnabled());
                pEntry->trigger();
            }
            QCOMPARE(recorder.messages.size(), 2);
            pWindow->OnNewPatient();  // what the New Patient button runs
            pWindow->OnDeletePatient();
            pWindow->OnRemoveExam();
            pWindow->OnNewExam();
            pWindow->StoreTabs()->setCurrentIndex(0);
            // Tries to copy from the first store into slot 1. The result 0 means that nothing was
            // copied. The message count is the 2 from the menu entries plus 5: new patient, delete
            // patient, remove examination, new examination and this copy.
            QCOMPARE(pWindow->FinishExaminationCopy(&exam, 1), 0);
            QCOMPARE(recorder.messages.size(), 7);
            for (const QString& message : recorder.messages) {
                QVERIFY2(message.contains(table), qPrintable(message));
            }
            QVERIFY(FilesOf(Folder("b")) == before);
            // Closing is checked separately, because a window that saved its stores on the way out
            // would write the damaged one only now.
            pWindow.reset();
            QVERIFY(FilesOf(Folder("b")) == before);

            // Yes puts the backup in place; the damaged file is kept beside it.
            recorder.answers = {true};
            // Clears the questions of the first window, so that the count below belongs to the
            // second. A single Yes is enough, as the question about showing the backup comes only
            // after a No.
            recorder.questions.clear();
            pWindow = OpenWindow();
            QCOMPARE(recorder.questions.size(), 1);
            QVERIFY(!pWindow->PatientBase(1)->TableRefused());
            QVERIFY(!pWindow->ExamBase(1)->TableRefused());
            // The backups held the full tables: three patients, and 1 + 2 + 0 = 3 examinations.
            // Both bases accept writing again.
            QCOMPARE(pWindow->PatientBase(1)->GetSize(), 3);
            QCOMPARE(pWindow->ExamBase(1)->GetSize(), 3);
            QVERIFY(pWindow->Tab(1)->m_pNewPatientButton->isEnabled());
            const QStringList kept =
                QDir(Folder("b"))
                    .entryList({QLatin1String(szTable) + QStringLiteral(".damaged-*")},
                               QDir::Files);
            // Exactly one file is set aside, named after the table with ".damaged-" and a varying
            // ending, which is why the search uses a pattern.
            QCOMPARE(kept.size(), 1);
        }
    }

    // Copies an examination to a store that already knows the patient. The patient must be
    // recognised and not added a second time, the examination gets a number of the destination,
    // and both of its files go along.
    void copyingIntoAStoreWithTheSamePatient() {
        CMessageRecorder recorder;
        WriteStore(Folder("a"), {{u"55", u"Ewa", u"Lis", 2, 2}});
        // The destination holds the same patient under another number, and one more patient.
        WriteStore(Folder("b"), {{u"1", u"Olga", u"Aaa", 2, 1}, {u"55", u"Ewa", u"Lis", 2, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("a"), QStringLiteral("A"));
        SetStoreSlot(*m_pSettings, 1, Folder("b"), QStringLiteral("B"));
        auto pWindow = OpenWindow();
        CStoreTabPage* pTab = pWindow->Tab(0);
        QCOMPARE(pTab->m_pExamModel->rowCount(), 2);
        const int nExam = g_nCurrExamID.load();
        QVERIFY(nExam > 0);
        // File type 2 is the description beside the signal file, type 1. WriteStore makes only the
        // signal file, so the description is added here to show that the copy takes both.
        const std::filesystem::path desc =
            vexacore::DBFilePath(1, nExam, ToU16(Folder("a")), 2, vexacore::kStoreKindFolder);
        std::ofstream(desc, std::ios::binary) << "description";
        OnNextModal([](QDialog* pDialog) {
            auto* pList = pDialog->findChild<QTreeWidget*>();
            // The dialog lists the stores, and item 1 is the second one, B, the destination.
            pList->setCurrentItem(pList->topLevelItem(1));
            pDialog->accept();
        });
        QTest::mouseClick(pTab->m_pCopyButton, Qt::LeftButton);
        QVERIFY2(recorder.messages.isEmpty(), qPrintable(recorder.messages.join('|')));
        const std::vector<vexacore::PatientData> patients = PatientsOf(Folder("b"));
        // Still two patients: Lis was found by her data. Her number there is 2, as she was written
        // second, although she is patient 1 in the source. The copy must be stored under the
        // destination's number.
        QCOMPARE(patients.size(), std::size_t(2));
        const int nLisInB = 2;
        QCOMPARE(ExamCountOf(Folder("b"), nLisInB), 1);
        vexacore::CExamBaseLocal exams(nullptr);
        exams.OpenDB(ToU16(Folder("b")), 0);
        // The copy is the last record. The destination had one examination, so the new number is
        // 2, whatever the number was in the source.
        const int nCopy = exams.Records().back().nExamID;
        QCOMPARE(nCopy, 2);  // the destination's own numbering
        const auto copied = vexacore::DBFilePath(nLisInB, nCopy, ToU16(Folder("b")), 1, 0);
        QVERIFY(std::filesystem::exists(copied));
        QVERIFY(std::filesystem::exists(
            vexacore::DBFilePath(nLisInB, nCopy, ToU16(Folder("b")), 2, 0)));
        // Back on the source store, on the same patient and examination.
        QCOMPARE(pWindow->CurrentSlot(), 0);
        QCOMPARE(pWindow->StoreTabs()->currentIndex(), 0);
        QCOMPARE(g_nCurrExamID.load(), nExam);
        // The destination list shows the copy.
        pWindow->StoreTabs()->setCurrentIndex(1);
        QCOMPARE(pWindow->Tab(1)->m_pPatientModel->rowCount(), 2);
    }
    // In each language no list header is cut, nor a long patient number. With
    // QUORVI_WRITE_SCREENSHOTS=1 the window goes to docs/screenshots/store_main_window_<xx>.png.
    void screenshotWithTwoStores_data() {
        QTest::addColumn<int>("nLanguage");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("English") << 0 << "en";
        QTest::newRow("Polish") << 1 << "pl";
        QTest::newRow("French") << 2 << "fr";
        QTest::newRow("Italian") << 3 << "it";
    }
    void screenshotWithTwoStores() {
        QFETCH(int, nLanguage);
        QFETCH(QString, suffix);
        // The language is read from the settings, so it is written before the window is built.
        m_pSettings->WriteValue(u"Settings", u"language", ToU16(QString::number(nLanguage)));
        const char16_t* aszFirst[] = {u"Anna",   u"Jan", u"Katarzyna", u"Piotr",     u"Maria",
                                      u"Tomasz", u"Ewa", u"Krzysztof", u"Agnieszka", u"Paweł"};
        const char16_t* aszLast[] = {u"Nowak",     u"Kowalski", u"Wiśniewska",  u"Wójcik",
                                     u"Kowalczyk", u"Kamiński", u"Lewandowska", u"Zieliński",
                                     u"Szymańska", u"Woźniak",  u"Dąbrowski",   u"Kozłowska"};
        std::vector<std::u16string> ids;
        std::vector<CSamplePatient> samples;
        for (int i = 0; i < 40; ++i) {
            // Every fifth number is as long as a national identification number.
            ids.push_back(ToU16(i % 5 == 0 ? QStringLiteral("850315%1").arg(12345 + i * 7)
                                           : QStringLiteral("%1").arg(56030700 + i * 137)));
        }
        // A second loop on purpose. The samples keep pointers into the strings of ids, and adding
        // to ids can move its strings to a new place, which would leave earlier pointers invalid.
        // They are taken only when the vector is complete.
        for (int i = 0; i < 40; ++i) {
            // Stepping by 7 through 12 surnames reaches each of them before one repeats, as 7 and
            // 12 share no factor: 0, 7, 2, 9 and so on. Odd i gives sex 1, which suits the first
            // names, since their list alternates in the same way. The examinations run from 0 to
            // 3.
            samples.push_back({ids[static_cast<std::size_t>(i)].c_str(), aszFirst[i % 10],
                               aszLast[(i * 7) % 12], i % 2 == 1 ? 1 : 2, i % 4});
        }
        WriteStore(Folder("main"), samples);
        WriteStore(Folder("cardio"), {{u"1", u"Ewa", u"Lis", 2, 1}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main store"));
        SetStoreSlot(*m_pSettings, 1, Folder("cardio"), QStringLiteral("Cardiology"));
        auto pWindow = OpenWindow();
        pWindow->resize(1180, 720);
        CStoreTabPage* pTab = pWindow->Tab(0);
        pTab->SelectPatientRow(5);
        // Sizes are measured once the window is really on the screen, with a short wait for the
        // layout to settle.
        QVERIFY(QTest::qWaitForWindowExposed(pWindow.get()));
        QTest::qWait(50);
        QVERIFY(pTab->m_pPatientList->columnWidth(kColNumber) >= 68);
        QVERIFY(pTab->m_pPatientList->columnWidth(kColSurname) >= 135);
        QVERIFY(pTab->m_pExamList->columnWidth(1) >= 140);
        for (QTableView* pList : {pTab->m_pPatientList, pTab->m_pExamList}) {
            const QFontMetrics header(pList->horizontalHeader()->font());
            for (int nColumn = 0; nColumn < 4; ++nColumn) {
                const QString title =
                    pList->model()->headerData(nColumn, Qt::Horizontal).toString();
                // The width is measured with the header's own font and needs more than 8 pixels to
                // spare. The limits above are fixed numbers; this check follows the translated
                // title and so depends on the language.
                QVERIFY2(pList->columnWidth(nColumn) > header.horizontalAdvance(title) + 8,
                         qPrintable(title));
            }
        }
        // The file-format items of the Examination menu follow the language too.
        if (nLanguage != 0) {
            // Looks through the menu actions for the English words. They may not appear in another
            // language, which catches an entry whose text was never sent through the string table.
            for (QAction* pAction : pWindow->findChildren<QAction*>()) {
                for (const char* szEnglish : {"SCP format", "HES format", "Export"}) {
                    QVERIFY2(pAction->text() != QLatin1String(szEnglish), szEnglish);
                }
            }
            for (QMenu* pMenu : pWindow->findChildren<QMenu*>()) {
                QVERIFY(pMenu->title() != QStringLiteral("Export"));
            }
        }
        const QFontMetrics cells(pTab->m_pPatientList->font());
        for (const QString& number : Column(pTab, kColNumber)) {
            // The cells have their own font, so the numbers are measured apart from the headers.
            // The 11-digit ones decide the result.
            QVERIFY2(
                pTab->m_pPatientList->columnWidth(kColNumber) > cells.horizontalAdvance(number) + 8,
                qPrintable(number));
        }
        for (QPushButton* pButton : pTab->findChildren<QPushButton*>()) {
            // Buttons that are hidden on this tab are left out, as their width says nothing about
            // what the user sees.
            if (pButton->isVisible()) {
                QVERIFY2(
                    pButton->width() >= pButton->fontMetrics().horizontalAdvance(pButton->text()),
                    qPrintable(pButton->text()));
            }
        }
        const QImage image = pWindow->grab().toImage();
        QVERIFY(!image.isNull());
        if (qEnvironmentVariableIntValue("QUORVI_WRITE_SCREENSHOTS") == 1) {
            QVERIFY(image.save(
                QStringLiteral(QUORVI_SOURCE_DIR "/docs/screenshots/store_main_window_") + suffix +
                QStringLiteral(".png")));
        }
        // init() does not touch the language, and the string table is shared by the whole program.
        // Both are set back, or the tests that follow would compare with texts in the last
        // language used.
        m_pSettings->WriteValue(u"Settings", u"language", u"0");
        SetStringTableLanguage(0);
    }
    void comparingTwoExaminations() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 3}, {u"2", u"Jan", u"Zych", 1, 1}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        bool bCompared = false;
        // The hook stands in for the comparison itself, so the test sees that it would start
        // without opening it.
        pWindow->m_hooks.fnCompare = [&bCompared] { bCompared = true; };
        OnNextModal([](QDialog* pDialog) {
            auto* pList = pDialog->findChild<QTreeWidget*>();
            auto* pOk = pDialog->findChild<QPushButton*>();
            QCOMPARE(pList->topLevelItemCount(), 3);
            // The current examination is already checked when the dialog opens. One mark is not
            // enough to compare, so OK stays disabled until a second one is set.
            QCOMPARE(pList->topLevelItem(0)->checkState(0), Qt::Checked);
            QVERIFY(!pOk->isEnabled());
            pList->topLevelItem(2)->setCheckState(0, Qt::Checked);
            QVERIFY(pOk->isEnabled());
            QTest::mouseClick(pOk, Qt::LeftButton);
        });
        pWindow->OnCompare();
        QVERIFY(bCompared);
        // The current examination becomes the first of the pair and the one that was checked
        // becomes the second: row 0 is number 1 and row 2 is number 3.
        QCOMPARE(pWindow->m_currExam.nExamID, 1);
        QCOMPARE(pWindow->m_secondExam.nExamID, 3);
        // A patient with one examination: OK stays disabled.
        pWindow->Tab(0)->SelectPatientRow(1);
        // Starts as true so that the final check passes only if the dialog really opened and its
        // button was found disabled.
        bool bOkEnabled = true;
        OnNextModal([&bOkEnabled](QDialog* pDialog) {
            bOkEnabled = pDialog->findChild<QPushButton*>()->isEnabled();
            pDialog->reject();
        });
        pWindow->OnCompare();
        QVERIFY(!bOkEnabled);
    }
    void theLastTabOpensTheStoreMenu() {
        WriteStore(Folder("a"), {{u"1", u"Ewa", u"Lis", 2, 0}});
        WriteStore(Folder("b"), {{u"1", u"Jan", u"Kos", 1, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("a"), QStringLiteral("Aa"));
        SetStoreSlot(*m_pSettings, 1, Folder("b"), QStringLiteral("Bb"));
        auto pWindow = OpenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(pWindow.get()));
        pWindow->StoreTabs()->setCurrentIndex(1);
        pWindow->StoreTabs()->setCurrentIndex(2);  // the last tab
        // The last tab is a button in the shape of a tab. Choosing it opens the menu and the tab
        // bar goes back to the store that was current, so no page is ever left without a store.
        QCOMPARE(pWindow->StoreTabs()->currentIndex(), 1);
        QCOMPARE(pWindow->CurrentSlot(), 1);
        // Waits for the menu, which need not be open yet when setCurrentIndex returns.
        QTRY_VERIFY(pWindow->StoreMenu()->isVisible());
        const QList<QAction*> actions = pWindow->StoreMenu()->actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0]->text(), Text(190));
        QVERIFY(actions[0]->isEnabled() && actions[1]->isEnabled());
        // On this tab, a folder store in slot 1, two of the four entries are usable and two are
        // not.
        QVERIFY(!actions[2]->isEnabled() && !actions[3]->isEnabled());
        pWindow->StoreMenu()->hide();
    }

    void renamingInTheStoreListOnlyChangesTheCaption() {
        CMessageRecorder recorder;
        WriteStore(Folder("a"), {{u"1", u"Ewa", u"Lis", 2, 0}});
        WriteStore(Folder("b"), {{u"1", u"Jan", u"Kos", 1, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("a"), QStringLiteral("Aa"));
        SetStoreSlot(*m_pSettings, 1, Folder("b"), QStringLiteral("Bb"));
        auto pWindow = OpenWindow();
        OnNextModal([](QDialog* pDialog) {
            auto* pForm = qobject_cast<StoreListForm*>(pDialog);
            QVERIFY(pForm != nullptr);
            pForm->List()->setCurrentItem(pForm->List()->topLevelItem(1));
            // The handler for the name dialog is set inside the handler for the list, right before
            // OnName opens it. Set earlier, it would have been called for the list dialog.
            OnNextModal([](QDialog* pName) {
                pName->findChild<QLineEdit*>()->setText(QStringLiteral("Cardiology"));
                pName->accept();
            });
            pForm->OnName();
            QTest::mouseClick(pForm->OkButton(), Qt::LeftButton);
        });
        pWindow->OnStoreList();
        QCOMPARE(pWindow->StoreTabs()->tabText(1), QStringLiteral("Cardiology"));
        QCOMPARE(m_pSettings->ReadValue(u"DBPaths", u"N1").value(), std::u16string(u"Cardiology"));
        // A new name changes no location, so the window stays open and no message asks for a
        // restart. Compare the test below that removes a store.
        QVERIFY(pWindow->isVisible());
        QVERIFY(recorder.messages.isEmpty());
        QCOMPARE(pWindow->Tab(1)->m_pPatientModel->rowCount(), 1);
    }
    void aNetworkStoreIsShownNotConnected() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 1}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        SetStoreSlot(*m_pSettings, 1, QStringLiteral("192.168.1.20:4050"),
                     QStringLiteral("Server"));
        auto pWindow = OpenWindow();
        QCOMPARE(pWindow->StoreCount(), 2);
        // The form of the location, a host with a port, makes it a network store. The slot keeps
        // its tab and name, while FailedStore gives its number because it could not be opened.
        QCOMPARE(pWindow->Stores()[1].nKind, vexacore::kStoreKindNetwork);
        QCOMPARE(pWindow->FailedStore(), 1);
        QCOMPARE(pWindow->StoreTabs()->tabText(1), QStringLiteral("Server"));
        pWindow->StoreTabs()->setCurrentIndex(1);
        CStoreTabPage* pTab = pWindow->Tab(1);
        QCOMPARE(pTab->m_pPatientModel->rowCount(), 0);
        QVERIFY(!pTab->m_pNewPatientButton->isEnabled());
        QVERIFY(!pTab->m_pNewExamButton->isEnabled());
        QVERIFY(!pTab->m_pRefreshButton->isVisible());
        // Called directly, past the disabled buttons. Without an open store neither command may
        // get as far as a question.
        pWindow->OnNewPatient();
        pWindow->OnDeletePatient();
        QVERIFY(recorder.questions.isEmpty());
        // The folder store beside it works as before.
        pWindow->StoreTabs()->setCurrentIndex(0);
        QCOMPARE(pWindow->Tab(0)->m_pSurnameField->text(), QStringLiteral("Lis"));
        QVERIFY(pWindow->Tab(0)->m_pNewPatientButton->isEnabled());
    }
    void aNetworkStorePasswordIsKeptProtected() {
        // A password written in the clear by an older copy is read, and the next save of the
        // store list keeps it only in its protected form.
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 1}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        SetStoreSlot(*m_pSettings, 1, QStringLiteral("192.168.1.20:4050"),
                     QStringLiteral("Server"));
        m_pSettings->WriteValue(u"DBPaths", u"S1", u"secret");
        auto pWindow = OpenWindow();
        // A value without the protected form is taken as it stands, so passwords saved earlier go
        // on working after the change.
        QCOMPARE(ToQString(pWindow->Stores()[1].password), QStringLiteral("secret"));
        // The unreachable network store is reported in a message box once the window shows;
        // it is dismissed on the way to the store list.
        std::function<void(QDialog*)> editList;
        editList = [&editList](QDialog* pDialog) {
            // A message box may come before the list. It is accepted, and the handler sets itself
            // again for the dialog that follows. It refers to itself by reference, which holds
            // because editList lives until OnStoreList has returned.
            if (qobject_cast<QMessageBox*>(pDialog) != nullptr) {
                pDialog->accept();
                OnNextModal(editList);
                return;
            }
            auto* pForm = qobject_cast<StoreListForm*>(pDialog);
            QVERIFY2(pForm != nullptr, pDialog->metaObject()->className());
            // Renames the first store, not the network one. The change is there to make the list
            // be saved, and that save must protect the password of the other slot too.
            pForm->List()->setCurrentItem(pForm->List()->topLevelItem(0));
            OnNextModal([](QDialog* pName) {
                pName->findChild<QLineEdit*>()->setText(QStringLiteral("Cardiology"));
                pName->accept();
            });
            pForm->OnName();
            QTest::mouseClick(pForm->OkButton(), Qt::LeftButton);
        };
        OnNextModal(editList);
        pWindow->OnStoreList();
        const std::u16string stored = m_pSettings->ReadValue(u"DBPaths", u"S1").value();
        // The saved value begins with the mark of the protected form, and the plain password
        // occurs nowhere in it. The check at the end proves that it can still be recovered and was
        // not merely thrown away.
        QVERIFY(stored.rfind(u"sodium1:", 0) == 0);
        QVERIFY(stored.find(u"secret") == std::u16string::npos);
        CStoreList reread;
        // Uses the key file in the program folder, the one that the window used for saving. With
        // another key the stored password could not be opened.
        CSodiumSecretProtector protector(CSodiumSecretProtector::KeyFileIn(
            std::filesystem::path(ProgramFolder().toStdString())));
        vexacore::ReadDBPaths(reread, *m_pSettings, &protector);
        QCOMPARE(ToQString(reread[1].password), QStringLiteral("secret"));
    }
    void changingALocationInTheStoreListClosesTheProgram() {
        CMessageRecorder recorder;
        WriteStore(Folder("a"), {{u"1", u"Ewa", u"Lis", 2, 0}});
        WriteStore(Folder("b"), {{u"1", u"Jan", u"Kos", 1, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("a"), QStringLiteral("Aa"));
        SetStoreSlot(*m_pSettings, 1, Folder("b"), QStringLiteral("Bb"));
        auto pWindow = OpenWindow();
        OnNextModal([](QDialog* pDialog) {
            auto* pForm = qobject_cast<StoreListForm*>(pDialog);
            QVERIFY(pForm != nullptr);
            pForm->List()->setCurrentItem(pForm->List()->topLevelItem(1));
            // Removing a store changes locations, which, unlike a new name, makes the program ask
            // to be started again.
            pForm->OnRemove();
            QTest::mouseClick(pForm->OkButton(), Qt::LeftButton);
        });
        g_nAppExit = 1;  // the program is ending: no exit question
        pWindow->OnStoreList();
        // Set back at once because the flag is global and would suppress the exit question in
        // later tests, some of which depend on it.
        g_nAppExit = 0;
        QCOMPARE(recorder.messages, QStringList{Text(284)});
        QVERIFY(!pWindow->isVisible());
        // The removed slot is blank in the settings and the first store is untouched, so the next
        // start finds one store.
        QCOMPARE(m_pSettings->ReadValue(u"DBPaths", u"P1").value_or(u""), std::u16string());
        QCOMPARE(m_pSettings->ReadValue(u"DBPaths", u"P0").value(), ToU16(Folder("a")));
    }

    void exportNeedsAPatientAndAnExamination() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 1}, {u"2", u"Jan", u"Zych", 1, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        int nExported = -1;
        // The hook takes the place of the export and notes its argument. The value -1 is never
        // passed by the test, so it stands for "not called".
        pWindow->m_hooks.fnExport = [&nExported](int bWithAnalysis) { nExported = bWithAnalysis; };
        pWindow->OnExport(0);
        QCOMPARE(nExported, 0);
        QCOMPARE(pWindow->m_currExam.nPatientID, 1);
        pWindow->Tab(0)->SelectPatientRow(1);  // no examinations
        nExported = -1;
        pWindow->OnExport(1);
        // The patient has no examinations, so the command stops with its message and the hook must
        // not run, not even with the examination of the patient chosen before.
        QCOMPARE(nExported, -1);
        QCOMPARE(recorder.messages, QStringList{Text(109)});
    }
    void editingANameRewritesTheStandardSignalFiles() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 2}});
        const std::u16string location = ToU16(Folder("main"));
        // Examination 1 is a standard one, examination 2 a long record (its file stays).
        vexacore::PatientData patient = PatientsOf(Folder("main")).front();
        // Real signal files are needed here, because the window reads and rewrites them. They take
        // the place of the markers from WriteStore.
        vexacore::CLeadStorage leads(5000);
        for (int nLead = 0; nLead < 12; ++nLead) {
            for (int i = 0; i < 5000; ++i) {
                // Gives each lead a pattern of its own that can be computed again later: lead 1 at
                // sample 1234 has 2468 % 300 = 68. Values stay between 0 and 299.
                leads.Group()->leads[nLead]->samples[i] =
                    static_cast<int16_t>((i * (nLead + 1)) % 300);
            }
        }
        vexacore::SetLeadNames(leads.Group());
        for (int nExam = 1; nExam <= 2; ++nExam) {
            vexacore::ExamData exam;
            exam.nExamID = nExam;
            exam.nPatientID = patient.nPatientID;
            exam.nDuration = 10000;
            exam.nSamplesPerLead = 5000;
            exam.nAmplitudeMultiplier = 500;
            exam.nSampleInterval = 2000;
            vexacore::ecg_scp_data scp;
            const auto path = vexacore::DBFilePath(patient.nPatientID, nExam, location, 1, 0);
            QCOMPARE(vexacore::WriteExamScpFile(path, &exam, &patient, leads.Group(), 0, &scp,
                                                nullptr, 0, 2026, 12),
                     1);
        }
        {
            vexacore::CExamBaseLocal exams(nullptr);
            exams.OpenDB(location, 0);
            vexacore::ExamData longRecord;
            exams.SetCurrent(2);
            exams.GetCurrent(&longRecord, 2);
            // Only the record in the table becomes a long one; the file was written like the
            // first. The window must therefore go by the table when it decides to leave this file
            // alone. The base is saved and closed before the window opens the store.
            longRecord.nDuration = 120000;
            exams.UpdateExamData(&longRecord);
            QCOMPARE(exams.UpdateDBFile(), 1);
        }
        const auto longPath = vexacore::DBFilePath(patient.nPatientID, 2, location, 1, 0);
        std::ifstream longFile(longPath, std::ios::binary);
        const std::string before((std::istreambuf_iterator<char>(longFile)), {});
        longFile.close();

        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        // The first name stays and the surname goes from Lis to Lisowska, which is what the
        // rewritten file must show.
        FillNextPatientDialog(QStringLiteral("Ewa"), QStringLiteral("Lisowska"));
        pWindow->OnEditPatient();
        QVERIFY2(recorder.messages.isEmpty(), qPrintable(recorder.messages.join('|')));

        // Larger than the 5000 samples in the file, so the number that comes back is that of the
        // file and not the limit of the buffer.
        vexacore::CLeadStorage read(30000);
        vexacore::CEcgScpData reader(read.Group());
        vexacore::ExamData exam;
        vexacore::ecg_scp_data scp;
        QCOMPARE(reader.ReadScpFile(vexacore::DBFilePath(patient.nPatientID, 1, location, 1, 0),
                                    &exam, &scp),
                 1);
        // The new name is in the file, and the sample count and a sample value are the old ones:
        // the rewriting changes the patient's data and leaves the signal as it was.
        QCOMPARE(QString::fromLatin1(scp.lastName), QStringLiteral("Lisowska"));
        QCOMPARE(exam.nSamplesPerLead, 5000);
        QCOMPARE(read.Group()->leads[1]->samples[1234], int16_t((1234 * 2) % 300));
        std::ifstream again(longPath, std::ios::binary);
        const std::string after((std::istreambuf_iterator<char>(again)), {});
        // Both versions are compared byte for byte. Had the long file been rewritten too, the new
        // surname would make them differ.
        QVERIFY(before == after);
    }
    void firstStartMakesTheMainStoreAndEveryCommandAsksForAChoice() {
        CMessageRecorder recorder;
        // No store list: the first store is made in the program's folder.
        auto pWindow = OpenWindow();
        QCOMPARE(pWindow->StoreCount(), 1);
        QCOMPARE(pWindow->FailedStore(), -1);
        QCOMPARE(ToQString(pWindow->Stores()[0].name), Text(224));
        const QString location = ToQString(pWindow->Stores()[0].location);
        // The default store is the folder DataBase below the program folder, the one that init()
        // removes before each test. It is written into slot 0, so the next start finds it like any
        // other store.
        QVERIFY(location.endsWith(QStringLiteral("DataBase")));
        QVERIFY(QFile::exists(location + QStringLiteral("/dbfile2.dat")));
        QCOMPARE(m_pSettings->ReadValue(u"DBPaths", u"P0").value(), ToU16(location));
        CStoreTabPage* pTab = pWindow->Tab(0);
        QCOMPARE(pTab->m_pPatientModel->rowCount(), 0);
        QCOMPARE(pWindow->CurrentPatientID(), 0);
        // None of these has anything to work on. The first three need a patient and give text 90;
        // the last three need an examination and give text 109. The order of the calls is the
        // order of the expected messages.
        pWindow->OnEditPatient();
        pWindow->OnDeletePatient();
        pWindow->OnNewExam();
        pWindow->OnReview();
        pWindow->OnRemoveExam();
        pWindow->OnCopyExam();
        QCOMPARE(recorder.messages,
                 QStringList({Text(90), Text(90), Text(90), Text(109), Text(109), Text(109)}));
        QVERIFY(recorder.questions.isEmpty());
        // The store takes its first patient.
        FillNextPatientDialog(QStringLiteral("Jan"), QStringLiteral("Pierwszy"));
        pWindow->OnNewPatient();
        QCOMPARE(pTab->m_pPatientModel->rowCount(), 1);
        QCOMPARE(PatientsOf(location).size(), std::size_t(1));
    }

    // Quick find without diacritics, and a search that matches nobody.
    void quickFindFoldsLetters_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("surname");  // empty: nothing found
        // clang-format off
        QTest::newRow("sl finds Ślęzak")    << QStringLiteral("sl")  << QStringLiteral("Ślęzak");
        QTest::newRow("kow finds Kowalski") << QStringLiteral("kow") << QStringLiteral("Kowalski");
        // Ł does not break down into a plain letter and an accent in Unicode, as Ś and É do, so
        // taking off accents is not enough and it has to be mapped to L separately.
        QTest::newRow("lo finds Łoś")       << QStringLiteral("lo")  << QStringLiteral("Łoś");
        QTest::newRow("bere finds Béréz")   << QStringLiteral("bere")<< QStringLiteral("Béréz");
        // Here the search text has the diacritics and capitals. It is folded in the same way as
        // the surnames, so both spellings find the patient.
        QTest::newRow("ŚLĘ finds Ślęzak")   << QStringLiteral("ŚLĘ") << QStringLiteral("Ślęzak");
        QTest::newRow("zz finds nothing")   << QStringLiteral("zz")  << QString();
        // clang-format on
    }
    void quickFindFoldsLetters() {
        QFETCH(QString, search);
        QFETCH(QString, surname);
        WriteStore(Folder("main"), {{u"1", u"Adam", u"Nowak", 1, 1},
                                    {u"2", u"Jan", u"Kowalski", 1, 0},
                                    {u"3", u"Anna", u"Ślęzak", 2, 0},
                                    {u"4", u"Piotr", u"Łoś", 1, 0},
                                    {u"5", u"Émile", u"Béréz", 1, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        CStoreTabPage* pTab = pWindow->Tab(0);
        // Nowak, the patient with an examination, is chosen before the search.
        pTab->m_pPatientList->setCurrentIndex(pTab->m_pPatientModel->index(
            static_cast<int>(Column(pTab, kColSurname).indexOf("Nowak")), 0));
        // The row was looked up by surname because the position of Ł and Ś in the sorted list is
        // not something this test wants to rely on. Nowak has an examination, so a failed search
        // has something to clear.
        QCOMPARE(pTab->m_pSurnameField->text(), QStringLiteral("Nowak"));
        QCOMPARE(pTab->m_pExamModel->rowCount(), 1);
        pTab->m_apFindEdit[kColSurname]->setText(search);
        QCOMPARE(pTab->m_pSurnameField->text(), surname);
        QCOMPARE(pTab->m_pFindStatus->isVisible(), surname.isEmpty());
        if (surname.isEmpty()) {
            QCOMPARE(pTab->m_pFindStatus->text(), QStringLiteral("No patient found"));
            if (qEnvironmentVariableIntValue("QUORVI_WRITE_SCREENSHOTS") == 1) {
                pWindow->resize(1180, 520);
                QVERIFY(pWindow->grab().save(QStringLiteral(
                    QUORVI_SOURCE_DIR "/docs/screenshots/store_quick_find_nothing_found.png")));
            }
            // Nothing may remain of Nowak: no selected row, no examination and no current number.
            // A leftover would let a command act on a patient the user did not find.
            QVERIFY(pTab->m_pPatientList->selectionModel()->selectedRows().isEmpty());
            QCOMPARE(pTab->m_pExamModel->rowCount(), 0);
            QCOMPARE(pWindow->CurrentPatientID(), 0);
        } else {
            QCOMPARE(pWindow->m_currPatient.nPatientID, pWindow->CurrentPatientID());
        }
    }

    // The checks of the patient dialog on OK: each refusal shows its message, marks its field
    // and stores nothing; an identifier in use is asked about.
    void patientChecks_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("weight");
        QTest::addColumn<QList<bool>>("answers");  // to the identifier question
        QTest::addColumn<QString>("message");      // empty: no message
        QTest::addColumn<QString>("marked");  // the field marked: day, month, year, height, weight
        QTest::addColumn<int>("added");       // patients added
        // The number of the patient already in the store. Rows that use it test the question about
        // an identifier in use; the others use a number that is free.
        const QString id = QStringLiteral("8503151234");
        const QString impossible = QStringLiteral("The birth date is not a valid date.");
        const QString future = QStringLiteral("The birth date lies in the future.");
        const QString height =
            QStringLiteral("The height must be a whole number from 1 to 300 (cm).");
        const QString weight =
            QStringLiteral("The weight must be a whole number from 1 to 700 (kg).");
        // clang-format off
        QTest::newRow("identifier reused, No")  << id << "" << "" << "" << "" << "" << QList<bool>{false} << "" << "" << 0;
        QTest::newRow("identifier reused, Yes") << id << "" << "" << "" << "" << "" << QList<bool>{true} << "" << "" << 1;
        // The full valid case: 2000 is a leap year, so 29 February exists. It is the one row whose
        // stored values are checked further down.
        QTest::newRow("new identifier")         << "77" << "29" << "2" << "2000" << "180" << "80" << QList<bool>{} << "" << "" << 1;
        QTest::newRow("31.02")                  << "78" << "31" << "2" << "1980" << "" << "" << QList<bool>{} << impossible << "day" << 0;
        // Differs from the row above in the kind of error: the 29th exists in some Februaries, but
        // not in that of 1981, so the year has to be part of the check.
        QTest::newRow("29.02 of 1981")          << "78" << "29" << "2" << "1981" << "" << "" << QList<bool>{} << impossible << "day" << 0;
        QTest::newRow("month 13")               << "78" << "1" << "13" << "1980" << "" << "" << QList<bool>{} << impossible << "month" << 0;
        QTest::newRow("day 32")                 << "78" << "32" << "1" << "1980" << "" << "" << QList<bool>{} << impossible << "day" << 0;
        // Impossible and in the future at once. The message about the impossible date must come
        // first, and it marks the day, not the year.
        QTest::newRow("31.02.2030")             << "78" << "31" << "2" << "2030" << "" << "" << QList<bool>{} << impossible << "day" << 0;
        QTest::newRow("born 2030")              << "78" << "1" << "1" << "2030" << "" << "" << QList<bool>{} << future << "year" << 0;
        QTest::newRow("height 70000")           << "78" << "" << "" << "" << "70000" << "" << QList<bool>{} << height << "height" << 0;
        // Zero is refused, while an empty box is accepted, as the rows without a height show: not
        // given is different from a wrong number.
        QTest::newRow("height 0")               << "78" << "" << "" << "" << "0" << "" << QList<bool>{} << height << "height" << 0;
        QTest::newRow("weight abc")             << "78" << "" << "" << "" << "" << "abc" << QList<bool>{} << weight << "weight" << 0;
        // clang-format on
    }
    void patientChecks() {
        QFETCH(QString, id);
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QString, height);
        QFETCH(QString, weight);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, message);
        QFETCH(QString, marked);
        QFETCH(int, added);
        CMessageRecorder recorder;
        // For rows without a reused identifier the list is empty, as no question is expected
        // there.
        recorder.answers = answers;
        WriteStore(Folder("main"), {{u"8503151234", u"Jan", u"Kowalski", 1, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        auto pWindow = OpenWindow();
        bool bStayedOpen = false;
        QString markedField;
        OnNextModal([&](QDialog* pDialog) {
            auto* pForm = qobject_cast<PatientDataForm*>(pDialog);
            QVERIFY(pForm != nullptr);
            pForm->IdEdit()->setText(id);
            pForm->LastNameEdit()->setText(QStringLiteral("Nowy"));
            pForm->DayEdit()->setText(day);
            pForm->MonthEdit()->setText(month);
            pForm->YearEdit()->setText(year);
            pForm->HeightEdit()->setText(height);
            pForm->WeightEdit()->setText(weight);
            QTest::mouseClick(pForm->OkButton(), Qt::LeftButton);
            // Tells the outcome of OK: an accepted dialog has closed, a refused one is still
            // visible.
            bStayedOpen = pForm->isVisible();
            const std::pair<QString, QLineEdit*> fields[] = {
                {QStringLiteral("day"), pForm->DayEdit()},
                {QStringLiteral("month"), pForm->MonthEdit()},
                {QStringLiteral("year"), pForm->YearEdit()},
                {QStringLiteral("height"), pForm->HeightEdit()},
                {QStringLiteral("weight"), pForm->WeightEdit()}};
            for (const auto& [name, pEdit] : fields) {
                if (pEdit->property("quorviFault").toBool()) {
                    // The names of the marked fields are joined, so two marks would give a text
                    // such as "daymonth" and fail. Exactly the expected field may be marked, or
                    // none.
                    markedField += name;
                }
            }
            // A refused dialog has to be closed by the test, or OnNewPatient below would not
            // return.
            if (bStayedOpen) {
                pForm->reject();
            }
        });
        pWindow->OnNewPatient();
        // A dialog that stayed open has stored nothing. That includes the answer No to the
        // identifier question, which sends the user back to the form without a message.
        QCOMPARE(bStayedOpen, added == 0);
        QCOMPARE(markedField, marked);
        QCOMPARE(recorder.messages, message.isEmpty() ? QStringList() : QStringList{message});
        const bool bReused = id == QStringLiteral("8503151234");
        QCOMPARE(recorder.questions.size(), bReused ? 1 : 0);
        if (bReused) {
            // The question names the patient who already has the identifier, so the user can tell
            // whether it is the same person.
            QVERIFY(recorder.questions[0].contains(QStringLiteral("Kowalski Jan, 8503151234")));
        }
        const std::vector<vexacore::PatientData> stored = PatientsOf(Folder("main"));
        QCOMPARE(static_cast<int>(stored.size()), 1 + added);
        if (added == 1 && !bReused) {
            const vexacore::PatientData& patient =
                FieldQString(stored[0].szIdNumber) == id ? stored[0] : stored[1];
            QCOMPARE(patient.birthDate.year, 2000);
            QCOMPARE(int(patient.birthDate.month), 2);
            QCOMPARE(int(patient.birthDate.day), 29);
            QCOMPARE(int(patient.nHeight), 180);
            QCOMPARE(int(patient.nWeight), 80);
        }
    }

    // Store list > Add new store on an empty folder: a store that works at once and opens as
    // any other at the next start.
    void storeListAddsANewStoreThatOpensAfterRestart() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        QDir().mkpath(Folder("fresh"));
        bool bNewFolderButton = false;
        // Returns the prepared folder and notes the third argument, which says whether the browser
        // should offer a button for new folders.
        SetFolderChooser([this, &bNewFolderButton](QWidget*, const QString&, bool bButton) {
            bNewFolderButton = bButton;
            return Folder("fresh");
        });
        {
            // The block ends the first window before the second is opened, which makes the second
            // stand for the next start of the program.
            auto pWindow = OpenWindow();
            OnNextModal([](QDialog* pDialog) {
                auto* pForm = qobject_cast<StoreListForm*>(pDialog);
                QVERIFY(pForm != nullptr);
                // Set within the list's handler, since OnAddNew opens the dialog for the name
                // while the list is still open.
                OnNextModal([](QDialog* pName) {
                    pName->findChild<QLineEdit*>()->setText(QStringLiteral("Fresh"));
                    pName->accept();
                });
                pForm->OnAddNew();
                QTest::mouseClick(pForm->OkButton(), Qt::LeftButton);
            });
            // The exit question is left to close itself: its escape answer is No.
            pWindow->OnStoreList();
            QVERIFY(bNewFolderButton);
            QCOMPARE(recorder.messages, QStringList{Text(284)});
            QVERIFY(pWindow->isVisible());
            // The tables are made when the list is accepted, before any restart, so the store can
            // be used in the running window and is found by the next one.
            QVERIFY(QFile::exists(Folder("fresh") + QStringLiteral("/dbfile2.dat")));
            // The window already has the store, with its tab.
            QCOMPARE(pWindow->StoreCount(), 2);
            QCOMPARE(pWindow->StoreTabs()->tabText(1), QStringLiteral("Fresh"));
            QVERIFY(pWindow->Tab(1)->m_pNewPatientButton->isEnabled());
        }
        recorder.messages.clear();
        auto pWindow = OpenWindow();
        QCOMPARE(pWindow->StoreCount(), 2);
        QCOMPARE(pWindow->FailedStore(), -1);
        pWindow->StoreTabs()->setCurrentIndex(1);
        QCOMPARE(pWindow->CurrentSlot(), 1);
        QVERIFY(pWindow->Tab(1)->m_pNewPatientButton->isEnabled());
        FillNextPatientDialog(QStringLiteral("Jan"), QStringLiteral("Nowy"));
        pWindow->OnNewPatient();
        // One patient in each store: the new one went to the store on the current tab, and the
        // first store still has just its own.
        QCOMPARE(PatientsOf(Folder("fresh")).size(), std::size_t(1));
        QCOMPARE(PatientsOf(Folder("main")).size(), std::size_t(1));
        QVERIFY(recorder.messages.isEmpty());
        SetFolderChooser({});
        // The browser offers a new-folder button for a new store only.
        for (const bool bNew : {true, false}) {
            std::unique_ptr<QFileDialog> pBrowser(MakeStoreFolderDialog(nullptr, Text(188), bNew));
            auto* pButton =
                pBrowser->findChild<QAbstractButton*>(QStringLiteral("newFolderButton"));
            QVERIFY(pButton != nullptr);
            pBrowser->show();
            // The button is there in both cases. For an existing store it must not be usable,
            // because a newly made folder could not contain a store.
            QCOMPARE(pButton->isVisible() && pButton->isEnabled(), bNew);
            pBrowser->reject();
        }
    }

    // A store removed in the list, then No to the exit question: every tab shows its own store
    // and a change on a tab is written into that tab's store only.
    void removedStoreAndNoKeepsEveryTabOnItsStore() {
        CMessageRecorder recorder;
        const char16_t* aszSurnames[3] = {u"Alfa", u"Beta", u"Gamma"};
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("S%1").arg(i + 1);
            WriteStore(Folder(name), {{u"1", u"X", aszSurnames[i], 0, 0}});
            SetStoreSlot(*m_pSettings, i, Folder(name), name);
        }
        // Reads the raw bytes of a store's patient table, so that even a rewriting with the same
        // contents but different bytes would be noticed. A file that cannot be opened gives an
        // empty array.
        const auto tableBytes = [this](const QString& name) {
            QFile file(Folder(name) + QStringLiteral("/dbfile2.dat"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray s2Before = tableBytes(QStringLiteral("S2"));
        auto pWindow = OpenWindow();
        QCOMPARE(pWindow->StoreCount(), 3);
        OnNextModal([](QDialog* pDialog) {
            auto* pForm = qobject_cast<StoreListForm*>(pDialog);
            QVERIFY(pForm != nullptr);
            // Removes S2 from the middle, so S3 has to move from slot 2 to slot 1 while the window
            // goes on running.
            pForm->List()->setCurrentItem(pForm->List()->topLevelItem(1));
            pForm->OnRemove();
            QTest::mouseClick(pForm->OkButton(), Qt::LeftButton);
        });
        pWindow->OnStoreList();
        QCOMPARE(recorder.messages, QStringList{Text(284)});
        QVERIFY(pWindow->isVisible());
        // No at the exit question keeps the window, which must already work with the new list: two
        // stores and the menu tab.
        QCOMPARE(pWindow->StoreCount(), 2);
        QCOMPARE(pWindow->StoreTabs()->count(), 3);
        QCOMPARE(pWindow->StoreTabs()->tabText(1), QStringLiteral("S3"));
        QCOMPARE(ToQString(pWindow->Stores()[1].location), Folder("S3"));
        pWindow->StoreTabs()->setCurrentIndex(1);
        QCOMPARE(pWindow->CurrentSlot(), 1);
        QCOMPARE(pWindow->Tab(1)->m_pSurnameField->text(), QStringLiteral("Gamma"));
        QCOMPARE(Column(pWindow->Tab(1), kColSurname), QStringList{"Gamma"});
        // Editing the patient on that tab writes S3 and leaves S2 as it was.
        FillNextPatientDialog(QStringLiteral("Y"), QStringLiteral("Gamma-Nowa"));
        pWindow->OnEditPatient();
        // Slot 1 belonged to S2 before. A tab still tied to the old store would write the new
        // surname there, so S3 must have it and the table of S2 must be unchanged byte for byte.
        QCOMPARE(FieldQString(PatientsOf(Folder("S3"))[0].szLastName),
                 QStringLiteral("Gamma-Nowa"));
        QCOMPARE(tableBytes(QStringLiteral("S2")), s2Before);
        pWindow->StoreTabs()->setCurrentIndex(0);
        QCOMPARE(pWindow->Tab(0)->m_pSurnameField->text(), QStringLiteral("Alfa"));
        // The first store cannot be removed, and the dialog says why.
        recorder.messages.clear();
        OnNextModal([](QDialog* pDialog) {
            auto* pForm = qobject_cast<StoreListForm*>(pDialog);
            QVERIFY(pForm != nullptr);
            pForm->List()->setCurrentItem(pForm->List()->topLevelItem(0));
            pForm->OnRemove();
            // The refused removal leaves both entries in the list. The dialog is then cancelled,
            // so nothing is saved.
            QCOMPARE(pForm->List()->topLevelItemCount(), 2);
            pForm->reject();
        });
        pWindow->OnStoreList();
        QCOMPARE(recorder.messages,
                 QStringList{QStringLiteral(
                     "The first store is the default store and cannot be removed.")});
    }

    // A folder store that cannot be opened is reported with the folder text naming its folder,
    // at the start and when the store list brings it in; never with the server text.
    void anUnreadableFolderStoreGetsTheFolderText() {
        CMessageRecorder recorder;
        WriteStore(Folder("main"), {{u"1", u"Ewa", u"Lis", 2, 0}});
        WriteStore(Folder("later"), {{u"1", u"Jan", u"Kos", 1, 0}});
        SetStoreSlot(*m_pSettings, 0, Folder("main"), QStringLiteral("Main"));
        SetStoreSlot(*m_pSettings, 1, Folder("missing"), QStringLiteral("Gone"));
        auto pWindow = OpenWindow();
        QCOMPARE(pWindow->FailedStore(), 1);
        const QString text = StoreOpenFailureText(pWindow->Stores()[1]);
        // The folder "missing" was never made, so the store in slot 1 fails to open. Its text
        // names the folder, while a description of the network kind gets text 289, which is the
        // server's.
        QCOMPARE(text, QStringLiteral("The store folder cannot be opened:\n") + Folder("missing"));
        vexacore::StoreDescription network;
        network.nKind = vexacore::kStoreKindNetwork;
        QCOMPARE(StoreOpenFailureText(network), Text(289));
        // An existing store added in the list whose folder is gone before OK (a window of its
        // own, without the start's report of the missing store).
        pWindow.reset();
        // Takes the missing store out of the settings, both location and name, so the new window
        // starts with one sound store and slot 1 is free again.
        m_pSettings->RemoveValue(u"DBPaths", u"P1");
        m_pSettings->RemoveValue(u"DBPaths", u"N1");
        pWindow = OpenWindow();
        QCOMPARE(pWindow->FailedStore(), -1);
        SetFolderChooser([this](QWidget*, const QString&, bool) { return Folder("later"); });
        OnNextModal([this](QDialog* pDialog) {
            auto* pForm = qobject_cast<StoreListForm*>(pDialog);
            QVERIFY2(pForm != nullptr, pDialog->metaObject()->className());
            // Accepts the name that the dialog suggests; it plays no part in this test.
            OnNextModal([](QDialog* pName) { pName->accept(); });
            pForm->OnAddExisting();
            // The folder disappears between the choice and OK. The store was fine when it was
            // picked, so the failure shows up only when the window tries to open it.
            QDir(Folder("later")).removeRecursively();
            QTest::mouseClick(pForm->OkButton(), Qt::LeftButton);
        });
        pWindow->OnStoreList();
        SetFolderChooser({});
        // The failure to open is reported first, then the message that a changed list brings. The
        // exact comparison also rules out the server text.
        QCOMPARE(
            recorder.messages,
            QStringList({QStringLiteral("The store folder cannot be opened:\n") + Folder("later"),
                         Text(284)}));
    }
};

// Supplies main() with the application object that widgets need and runs the private slots as
// tests. The .moc file has to be included after the class because Q_OBJECT is used in a source
// file and not in a header.
QTEST_MAIN(StoreMainWindowTest)
#include "store_main_window_test.moc"
