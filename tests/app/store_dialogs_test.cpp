// The patient dialog, the birth-date prompt, the practice address, the examination description
// and the store dialogs, driven as a user would.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <fstream>

#include "shell/born_date_form.h"
#include "shell/field_text.h"
#include "shell/patient_data_form.h"
#include "shell/string_table.h"
#include "store/network_store_form.h"
#include "store/store_error_form.h"
#include "store/store_list.h"
#include "store/store_list_form.h"
#include "store/user_address_form.h"
#include "store/wait_form.h"
#include "store_test_helpers.h"
#include "viewer/exam_desc_form.h"

namespace {
// Builds a filled slot and leaves login and password for the caller to add. Slot 0 becomes the
// default store, the others do not.
vexacore::StoreDescription Store(int nSlot, const QString& location, const QString& name,
                                 int nKind = 0) {
    vexacore::StoreDescription store;
    store.nSlot = nSlot;
    store.location = ToU16(location);
    store.name = ToU16(name);
    store.nKind = nKind;
    store.nDefault = nSlot == 0 ? 1 : 0;
    return store;
}

// The four stores differ in what the tests look for: slot 0 is the default, slot 1 has a login
// only, slot 2 is read-only, and slot 3 has both login and password. Index and nSlot agree, and
// the slots after them stay empty.
CStoreList FourStores() {
    CStoreList stores = EmptyStoreList();
    stores[0] = Store(0, QStringLiteral("/data/main"), QStringLiteral("Main"));
    stores[1] = Store(1, QStringLiteral("/data/two"), QStringLiteral("Two"));
    stores[1].login = u"anna";
    stores[2] =
        Store(2, QStringLiteral("/media/cd"), QStringLiteral("Disc"), vexacore::kStoreKindReadOnly);
    stores[3] = Store(3, QStringLiteral("/data/four"), QStringLiteral("Four"));
    stores[3].login = u"piotr";
    stores[3].password = u"secret";
    return stores;
}

// Writes a table file whose first number is chosen by the test, for FolderHoldsStore() to judge.
// The number is split by shifts, lowest byte first, so the file is the same on each machine: 100
// becomes the bytes 100, 0, 0, 0. The folder has to exist already.
void WriteTableStart(const QString& folder, uint32_t nFirst) {
    std::ofstream file((folder + QStringLiteral("/dbfile2.dat")).toStdString(), std::ios::binary);
    const unsigned char bytes[4] = {static_cast<unsigned char>(nFirst & 0xff),
                                    static_cast<unsigned char>((nFirst >> 8) & 0xff),
                                    static_cast<unsigned char>((nFirst >> 16) & 0xff),
                                    static_cast<unsigned char>((nFirst >> 24) & 0xff)};
    file.write(reinterpret_cast<const char*>(bytes), 4);
    // 17 is the length of the text without its closing zero.
    file.write("rest of the table", 17);
}
}  // namespace

// Each test builds its own records and dialog, so there are no shared members. The folder chooser
// and the print hook are set for the whole process instead, and the tests that set them clear them
// at their end. Clicks and keys are sent straight to the widgets, so a dialog is shown only where
// visibility is tested.
class StoreDialogsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // --- Patient dialog ---------------------------------------------------------------------
    void newPatientNeedsOneOfIdentifierOrNames_data() {
        // nField is the index into the arrays apEdits and written of the test: 0 is the
        // identifier, 1 the first name, 2 the last name. Each row fills one field and leaves the
        // other two empty.
        QTest::addColumn<int>("nField");
        QTest::newRow("identifier") << 0;
        QTest::newRow("first name") << 1;
        QTest::newRow("last name") << 2;
    }
    void newPatientNeedsOneOfIdentifierOrNames() {
        QFETCH(int, nField);
        vexacore::PatientData patient;
        PatientDataForm dialog;
        // The second argument holds the user's rights as bits. -1 has all bits set, so nothing is
        // withheld.
        dialog.SetComponentPos(kPatientModeNew, -1);
        // The dialog writes into this record when OK is pressed, so the record has to outlive it.
        // Declaring patient before dialog ensures that, as locals are destroyed in reverse order.
        dialog.SetTextFields(&patient);
        QVERIFY(!dialog.OkButton()->isEnabled());
        QLineEdit* apEdits[3] = {dialog.IdEdit(), dialog.FirstNameEdit(), dialog.LastNameEdit()};
        QTest::keyClicks(apEdits[nField], QStringLiteral("K1"));
        QVERIFY(dialog.OkButton()->isEnabled());
        // Emptying the field has to disable OK again, so the condition is checked at each change
        // and not only once.
        apEdits[nField]->clear();
        QVERIFY(!dialog.OkButton()->isEnabled());
        QTest::keyClicks(apEdits[nField], QStringLiteral("K1"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QString written[3] = {FieldQString(patient.szIdNumber),
                                    FieldQString(patient.szFirstName),
                                    FieldQString(patient.szLastName)};
        QCOMPARE(written[nField], QStringLiteral("K1"));
        // No sex was chosen, which stays 0 in the record. editShowsAndWritesEveryField() uses 1
        // for male and 2 for female.
        QCOMPARE(patient.nSex, int8_t(0));
    }

    // Each part of the birth date is empty or a number in its range, and the parts make a date
    // that has been; anything else is refused and the record stays as it was.
    void birthDatePartsAreCheckedByRange_data() {
        // An empty part is stored as -1. The zeros in the refused rows are only fillers: the test
        // replaces them with the values of a fresh record.
        QTest::addColumn<QString>("szDay");
        QTest::addColumn<QString>("szMonth");
        QTest::addColumn<QString>("szYear");
        QTest::addColumn<bool>("bAccepted");
        QTest::addColumn<int>("nDay");
        QTest::addColumn<int>("nMonth");
        QTest::addColumn<int>("nYear");
        // clang-format off
        QTest::newRow("plain")        << "7"  << "3"  << "1956" << true  << 7  << 3  << 1956;
        // 1956 can be divided by 4 and is a leap year, so 29 February exists. 1957 further down is
        // not, and the same day and month are refused.
        QTest::newRow("29 February")  << "29" << "2"  << "1956" << true  << 29 << 2  << 1956;
        // 1881 is accepted and 1880 is refused further down, so the two rows mark the lower edge
        // of the year's range.
        QTest::newRow("year 1881")    << "1"  << "1"  << "1881" << true  << 1  << 1  << 1881;
        QTest::newRow("year only")    << ""   << ""   << "1956" << true  << -1 << -1 << 1956;
        QTest::newRow("empty")        << ""   << ""   << ""     << true  << -1 << -1 << -1;
        // Day 31 and month 2 are each within their range, so only the check of the date as a whole
        // can refuse this row.
        QTest::newRow("31 February")  << "31" << "2"  << "1950" << false << 0 << 0 << 0;
        QTest::newRow("29.02.1957")   << "29" << "2"  << "1957" << false << 0 << 0 << 0;
        QTest::newRow("day 32")       << "32" << "3"  << "1956" << false << 0 << 0 << 0;
        QTest::newRow("day 0")        << "0"  << "3"  << "1956" << false << 0 << 0 << 0;
        QTest::newRow("month 13")     << "1"  << "13" << "1956" << false << 0 << 0 << 0;
        QTest::newRow("year 1880")    << "1"  << "1"  << "1880" << false << 0 << 0 << 0;
        QTest::newRow("year 2231")    << "1"  << "1"  << "2231" << false << 0 << 0 << 0;
        QTest::newRow("letters")      << "ab" << "c"  << "19x6" << false << 0 << 0 << 0;
        // clang-format on
    }
    void birthDatePartsAreCheckedByRange() {
        QFETCH(QString, szDay);
        QFETCH(QString, szMonth);
        QFETCH(QString, szYear);
        QFETCH(bool, bAccepted);
        QFETCH(int, nDay);
        QFETCH(int, nMonth);
        QFETCH(int, nYear);
        // The recorder has to exist before OK is clicked, because a refused date reports itself
        // with a message.
        CMessageRecorder recorder;
        vexacore::PatientData patient;
        PatientDataForm dialog;
        dialog.SetComponentPos(kPatientModeNew, -1);
        dialog.SetTextFields(&patient);
        // One of the identifying fields has to be filled, or OK stays disabled and the click does
        // nothing, which would make even the good dates look refused.
        QTest::keyClicks(dialog.LastNameEdit(), QStringLiteral("Kowalski"));
        QTest::keyClicks(dialog.DayEdit(), szDay);
        QTest::keyClicks(dialog.MonthEdit(), szMonth);
        QTest::keyClicks(dialog.YearEdit(), szYear);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // A QDialog starts with the result 0, the same as Rejected, so a dialog that refused the
        // input and stayed open compares as not accepted.
        QCOMPARE(dialog.result() == QDialog::Accepted, bAccepted);
        // A refusal gives exactly one message. In the row "letters" all three parts are wrong, so
        // the checking has to stop at the first bad one.
        QCOMPARE(recorder.messages.size(), bAccepted ? 0 : 1);
        if (!bAccepted) {
            // Refused: the record is as it came.
            const vexacore::PatientData fresh;
            nDay = fresh.birthDate.day;
            nMonth = fresh.birthDate.month;
            nYear = fresh.birthDate.year;
        }
        // QCOMPARE wants the same type on both sides, hence the casts for day and month.
        QCOMPARE(int(patient.birthDate.day), nDay);
        QCOMPARE(int(patient.birthDate.month), nMonth);
        QCOMPARE(patient.birthDate.year, nYear);
    }

    void editShowsAndWritesEveryField() {
        vexacore::PatientData patient;
        patient.nPatientID = 12;
        SetFieldText(patient.szIdNumber, QStringLiteral("P-12"));
        SetFieldText(patient.szFirstName, QString(50, QLatin1Char('A')));  // fills the field
        SetFieldText(patient.szLastName, QStringLiteral("Nowak"));
        SetFieldText(patient.szStreet, QStringLiteral("Long Street"));
        SetFieldText(patient.szCity, QStringLiteral("Gdansk"));
        SetFieldText(patient.szAdditionalInfo, QStringLiteral("allergic"));
        // This field is not touched by any step of the test. It is compared after OK to show that
        // the dialog carries over what the user did not change.
        SetFieldText(patient.szSpare1, QStringLiteral("carried"));
        patient.nHeight = 180;
        patient.nWeight = 80;
        patient.nSex = 2;
        // The year comes first in this structure, so the date is 7 March 1956, and the day box has
        // to show 7 without a leading zero.
        patient.birthDate = {1956, 3, 7, {0, 0}};
        PatientDataForm dialog;
        dialog.SetComponentPos(kPatientModeEdit, -1);
        dialog.SetTextFields(&patient);
        QVERIFY(dialog.OkButton()->isEnabled());
        QVERIFY(dialog.FemaleButton()->isChecked());
        QCOMPARE(dialog.StreetEdit()->text(), QStringLiteral("Long Street"));
        QCOMPARE(dialog.InfoEdit()->toPlainText(), QStringLiteral("allergic"));
        QCOMPARE(dialog.DayEdit()->text(), QStringLiteral("7"));
        // A height that is not a number is refused and writes nothing; a new weight is taken.
        CMessageRecorder recorder;
        dialog.HeightEdit()->setText(QStringLiteral("tall"));
        dialog.WeightEdit()->setText(QStringLiteral("82"));
        dialog.MaleButton()->setChecked(true);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(recorder.messages.size(), 1);
        // 82 was a valid weight, yet the record still holds 80. The dialog has to check its input
        // before it writes any of it, or a refused OK would leave a half-changed record.
        QCOMPARE(patient.nWeight, int16_t(80));
        dialog.HeightEdit()->clear();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // An emptied height box is not an error and does not erase the value: the stored 180 stays
        // while the weight is taken over.
        QCOMPARE(patient.nHeight, int16_t(180));
        QCOMPARE(patient.nWeight, int16_t(82));
        QCOMPARE(patient.nSex, int8_t(1));
        // The patient's number has to survive the edit, because it ties the record to its patient.
        QCOMPARE(patient.nPatientID, 12);
        QCOMPARE(FieldQString(patient.szStreet), QStringLiteral("Long Street"));
        QCOMPARE(FieldQString(patient.szSpare1), QStringLiteral("carried"));
        // The input box holds 49 characters, so a full 50-character name comes back cut to 49.
        QCOMPARE(FieldQString(patient.szFirstName).size(), 49);
    }

    void withoutTheRightNothingIsWritten() {
        vexacore::PatientData patient;
        SetFieldText(patient.szLastName, QStringLiteral("Nowak"));
        // A copy of the whole record, so the comparison at the end also covers the fields that are
        // not named in this test.
        const vexacore::PatientData before = patient;
        PatientDataForm dialog;
        dialog.SetComponentPos(kPatientModeEdit, 0x10);  // descriptions only
        dialog.SetTextFields(&patient);
        // isVisible() is true only when the parents are shown as well, so the dialog has to be
        // shown before the label is checked.
        dialog.show();
        QVERIFY(dialog.NoRightsLabel()->isVisible());
        QVERIFY(!dialog.OkButton()->isEnabled());
        // With full rights a filled name enables OK. Here typing must not do so, since the button
        // would open the way to writing the record.
        QTest::keyClicks(dialog.LastNameEdit(), QStringLiteral("x"));
        QVERIFY(!dialog.OkButton()->isEnabled());
        QCOMPARE(std::memcmp(&before, &patient, sizeof(vexacore::PatientData)), 0);
    }

    void viewModeIsCompact() {
        vexacore::PatientData patient;
        SetFieldText(patient.szLastName, QStringLiteral("Nowak"));
        SetFieldText(patient.szStreet, QStringLiteral("Hidden"));
        patient.birthDate = {1950, 1, 2, {0, 0}};
        PatientDataForm dialog;
        // The view mode is tested with all rights set, so the record is protected by the mode
        // alone and not by missing rights.
        dialog.SetComponentPos(kPatientModeView, -1);
        dialog.SetTextFields(&patient);
        dialog.show();
        QVERIFY(!dialog.AddressGroup()->isVisible());
        QVERIFY(!dialog.YearEdit()->isEnabled());
        QCOMPARE(dialog.YearEdit()->text(), QStringLiteral("1950"));
        // The record does have a street, but its hidden box is left empty. In this mode the boxes
        // are not a full copy of the record, so writing them back would lose data.
        QVERIFY(dialog.StreetEdit()->text().isEmpty());
        // setText() changes the box from code even where a user could not type, which makes sure
        // that it is the OK step that leaves the record alone.
        dialog.LastNameEdit()->setText(QStringLiteral("Changed"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(FieldQString(patient.szLastName), QStringLiteral("Nowak"));
        QCOMPARE(dialog.windowTitle(), Text(8));
    }

    // --- Birth-date prompt ------------------------------------------------------------------
    void bornDatePrompt_data() {
        // The first three columns are typed into the boxes, the last three are expected in the
        // dialog's members after OK. -1 stands for a part that was not given.
        QTest::addColumn<QString>("szDay");
        QTest::addColumn<QString>("szMonth");
        QTest::addColumn<QString>("szYear");
        QTest::addColumn<int>("nDay");
        QTest::addColumn<int>("nMonth");
        QTest::addColumn<int>("nYear");
        QTest::newRow("all") << "9"
                             << "4"
                             << "1970" << 9 << 4 << 1970;
        QTest::newRow("only year") << ""
                                   << ""
                                   << "1970" << -1 << -1 << 1970;
        // The result shows the order of reading: year, month, day. 1970 is taken, "x" ends the
        // reading, and the 9 is not reached although it is a good day.
        QTest::newRow("month not a number ends the reading") << "9"
                                                             << "x"
                                                             << "1970" << -1 << -1 << 1970;
        // The year is read first, so a bad year leaves all three parts at -1, whatever the other
        // two boxes hold.
        QTest::newRow("year not a number") << "9"
                                           << "4"
                                           << "19a0" << -1 << -1 << -1;
    }
    void bornDatePrompt() {
        QFETCH(QString, szDay);
        QFETCH(QString, szMonth);
        QFETCH(QString, szYear);
        QFETCH(int, nDay);
        QFETCH(int, nMonth);
        QFETCH(int, nYear);
        // -1 for a part means that it is not known, and its box has to start empty rather than
        // show the number.
        BornDateForm dialog(-1, -1, -1);
        QVERIFY(dialog.YearEdit()->text().isEmpty());
        QTest::keyClicks(dialog.DayEdit(), szDay);
        QTest::keyClicks(dialog.MonthEdit(), szMonth);
        QTest::keyClicks(dialog.YearEdit(), szYear);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        QCOMPARE(dialog.m_nDay, nDay);
        QCOMPARE(dialog.m_nMonth, nMonth);
        QCOMPARE(dialog.m_nYear, nYear);
    }

    // --- Practice address -------------------------------------------------------------------
    void practiceAddressRoundTrip() {
        // The settings are kept in memory, so the test touches no file. Only name and city are
        // written, and a missing value such as the street has to come up as an empty box.
        vexacore::CMemorySettingsStore settings;
        settings.WriteValue(u"Hospital", u"name", u"Clinic");
        settings.WriteValue(u"Hospital", u"city", u"Krakow");
        {
            // The inner block ends the dialog's life before the settings are read, so the values
            // below can only come from the store.
            UserAddressForm dialog(settings);
            QCOMPARE(dialog.NameEdit()->text(), QStringLiteral("Clinic"));
            QCOMPARE(dialog.CityEdit()->text(), QStringLiteral("Krakow"));
            QVERIFY(dialog.StreetEdit()->text().isEmpty());
            dialog.StreetEdit()->setText(QStringLiteral("Main 1"));
            dialog.PostalEdit()->setText(QStringLiteral("30-001"));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        }
        QCOMPARE(settings.ReadValue(u"Hospital", u"street").value(), std::u16string(u"Main 1"));
        QCOMPARE(settings.ReadValue(u"Hospital", u"zip_code").value(), std::u16string(u"30-001"));
        // Reads the same values back in the other direction: the postal code was typed in the
        // dialog, while the name was there before and has to survive the OK.
        const vexacore::UserAddressData address = UserAddressForm::ReadAddress(settings);
        QCOMPARE(ToQString(address.postalCode), QStringLiteral("30-001"));
        QCOMPARE(ToQString(address.name), QStringLiteral("Clinic"));
    }

    // --- Examination description -------------------------------------------------------------
    void descriptionTakesTheTextOnOk() {
        vexacore::ExamData exam;
        exam.nExamID = 7;
        exam.nPatientID = 3;
        vexacore::ExamDescription description;
        SetFieldText(description.szDescription, QStringLiteral("first"));
        ExamDescForm dialog;
        // The last argument is the lock, null here because nobody else holds the examination; -1
        // again grants all rights.
        dialog.SetFormData(&exam, &description, nullptr, nullptr, -1, nullptr);
        // Filling the box from the record changes its text as typing would, but it must not count
        // as a change made by the user.
        QCOMPARE(dialog.m_nTextChanged, 0);
        QCOMPARE(dialog.TextEdit()->toPlainText(), QStringLiteral("first"));
        // 10050 characters are more than the box may hold. It has to cut the text to
        // kDescriptionLength itself, even when the text is set from code and not typed.
        dialog.TextEdit()->setPlainText(QString(10050, QLatin1Char('z')));
        QCOMPARE(dialog.m_nTextChanged, 1);
        QCOMPARE(dialog.TextEdit()->toPlainText().size(), kDescriptionLength);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // The record takes the full permitted length, so the text is not cut a second time on its
        // way from the box.
        QCOMPARE(FieldQString(description.szDescription).size(), kDescriptionLength);
    }

    void descriptionWithoutRightsIsReadOnly() {
        vexacore::ExamData exam;
        vexacore::ExamDescription description;
        SetFieldText(description.szDescription, QStringLiteral("kept"));
        ExamDescForm dialog;
        // 0x2 does not contain the bit 0x10, which withoutTheRightNothingIsWritten() uses as the
        // right to descriptions.
        dialog.SetFormData(&exam, &description, nullptr, nullptr, 0x2, nullptr);
        dialog.show();
        QVERIFY(dialog.TextEdit()->isReadOnly());
        QVERIFY(!dialog.OkButton()->isEnabled());
        QVERIFY(dialog.NoRightsLabel()->isVisible());
        QCOMPARE(dialog.NoRightsLabel()->text(), Text(370));
    }

    void lockedDescriptionCanBePrintedNotSaved() {
        CMessageRecorder recorder;
        vexacore::ExamData exam;
        exam.nExamID = 5;
        exam.nPatientID = 2;
        vexacore::ExamDescription description;
        description.nExamID = 5;
        SetFieldText(description.szDescription, QStringLiteral("locked text"));
        ExamLockInfo lock;
        // The lock names the same examination and patient as the records above, 5 and 2.
        lock.nExamID = 5;
        lock.nPatientID = 2;
        lock.nHolder = 4;
        lock.userName = u"Dr Lis";
        lock.login = u"lis";
        lock.openTime = {9, 4, 33};
        lock.openDate = {2011, 5, 17, {0, 0}};
        QString printed;
        // The hook stands in for the printing and copies the text out of the record it is given.
        // It writes to a local variable, so it is cleared at the end of the test.
        ExamDescForm::SetPrintHook(
            [&printed](const vexacore::ExamData*, const vexacore::ExamDescription* pDesc,
                       const vexacore::PatientData*,
                       vexacore::ecg_scp_data*) { printed = FieldQString(pDesc->szDescription); });
        ExamDescForm dialog;
        dialog.SetFormData(&exam, &description, nullptr, nullptr, -1, &lock);
        dialog.show();
        // The OK button gives way to another one. It can still be clicked, so the user learns who
        // holds the examination instead of facing a dead button.
        QVERIFY(!dialog.OkButton()->isVisible());
        QVERIFY(dialog.LockedButton()->isVisible());
        QTest::mouseClick(dialog.LockedButton(), Qt::LeftButton);
        QCOMPARE(recorder.messages.size(), 1);
        QVERIFY(recorder.messages[0].startsWith(QStringLiteral(
            "Saving changes is impossible. \nExamination is locked via user:Dr Lis\n")));
        // Time and date are padded to two digits, and the date runs from day to year although the
        // structure starts with the year: {2011, 5, 17} becomes 17:05:2011.
        QVERIFY(recorder.messages[0].endsWith(
            QStringLiteral("This examination is currently review via user: Dr Lis\nLogin:   lis\n"
                           "Open time:   09:04:33   17:05:2011")));
        // The message must not close the dialog, since the text can still be read and printed.
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.PrintButton(), Qt::LeftButton);
        QCOMPARE(printed, QStringLiteral("locked text"));
        // This undoes the lock while the dialog is open: the two buttons change places again
        // without the form being filled anew.
        dialog.EnableOkButton();
        QVERIFY(dialog.OkButton()->isVisible());
        QVERIFY(!dialog.LockedButton()->isVisible());
        ExamDescForm::SetPrintHook({});
    }

    // --- Network store dialog ------------------------------------------------------------------
    void networkStoreDialog() {
        NetworkStoreForm fresh;
        // A dialog that was given no store already offers a complete location, address and port in
        // one text.
        QCOMPARE(fresh.Location(), std::u16string(u"192.168.2.22:4050"));
        vexacore::StoreDescription store;
        store.location = u"10.1.20.3:5000";
        store.login = u"anna";
        store.password = u"old";
        NetworkStoreForm dialog;
        dialog.SetStore(store);
        // The location has to come back exactly as it went in, port included.
        QCOMPARE(dialog.Location(), std::u16string(u"10.1.20.3:5000"));
        QCOMPARE(dialog.LoginEdit()->text(), QStringLiteral("anna"));
        // The stored password is left out of the box on purpose, so an empty box here does not
        // mean that the store has none.
        QVERIFY(dialog.PasswordEdit()->text().isEmpty());
        QCOMPARE(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.windowTitle(), Text(362));
    }

    // --- Store list dialog ---------------------------------------------------------------------
    void storeListShowsTheSlots() {
        // false opens the list for managing the stores; copyModeChoosesAnotherWritableStore()
        // passes true and the slot to copy from.
        StoreListForm dialog(FourStores(), false, 0);
        QTreeWidget* pList = dialog.List();
        QCOMPARE(pList->topLevelItemCount(), 4);
        QCOMPARE(pList->headerItem()->text(1), Text(155));
        QCOMPARE(pList->headerItem()->text(2), Text(197));
        QCOMPARE(pList->headerItem()->text(3), Text(287));
        QCOMPARE(pList->columnWidth(1), 80);
        QCOMPARE(pList->columnWidth(2), 340);
        QCOMPARE(pList->columnWidth(3), 80);
        // Column 3 shows the kind of a store: a star for the default one, CDROM for a read-only
        // one. Column 0 counts from 1, so slot 3 is listed as 4.
        QCOMPARE(pList->topLevelItem(0)->text(3), QStringLiteral("*"));
        QCOMPARE(pList->topLevelItem(2)->text(3), QStringLiteral("CDROM"));
        QCOMPARE(pList->topLevelItem(3)->text(0), QStringLiteral("4"));
        QVERIFY(dialog.OkButton()->isEnabled());
    }

    void removingAStoreMovesTheLaterOnesDown() {
        CMessageRecorder recorder;
        StoreListForm dialog(FourStores(), false, 0);
        // The rows follow the slots, so row 1 is the store in slot 1, and the two stores behind it
        // have to move.
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
        dialog.OnRemove();
        // The question is recorded and taken as agreed to, because the store is gone in the checks
        // below.
        QCOMPARE(recorder.questions, QStringList{Text(340)});
        const CStoreList& stores = dialog.Stores();
        // Slot 2 moves to 1 and slot 3 to 2. The entries have to move whole, with kind and
        // password, and nSlot has to be renumbered so that it still equals the index.
        QCOMPARE(CountStores(stores), 3);
        QCOMPARE(ToQString(stores[1].name), QStringLiteral("Disc"));
        QCOMPARE(stores[1].nKind, vexacore::kStoreKindReadOnly);
        QCOMPARE(ToQString(stores[2].location), QStringLiteral("/data/four"));
        QCOMPARE(ToQString(stores[2].password), QStringLiteral("secret"));
        QCOMPARE(stores[2].nSlot, 2);
        // The place freed at the end has to be emptied, or the last store would be listed twice.
        // Index 7 is the last of the eight slots.
        QVERIFY(stores[3].location.empty() && stores[7].location.empty());
        // Without a selected row: "Choose position please".
        dialog.OnRemove();
        QCOMPARE(recorder.messages, QStringList{Text(319)});
    }

    void copyModeChoosesAnotherWritableStore() {
        // true turns the dialog into a choice of target, and 1 is the slot that is copied from.
        StoreListForm dialog(FourStores(), true, 1);
        QCOMPARE(dialog.size(), QSize(520, 420));
        QVERIFY(!dialog.OkButton()->isEnabled());
        // isHidden() is asked because the dialog is not shown here: isVisible() would be false for
        // each of its buttons and prove nothing.
        QVERIFY(dialog.AddNewButton()->isHidden());
        QVERIFY(dialog.RemoveButton()->isHidden());
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));  // the source
        QVERIFY(!dialog.OkButton()->isEnabled());
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(2));  // read-only
        QVERIFY(!dialog.OkButton()->isEnabled());
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(3));
        QVERIFY(dialog.OkButton()->isEnabled());
        // The caller gets the slot and not the number in the list, which counts from 1.
        QCOMPARE(dialog.CurrentSlot(), 3);
    }

    void aNinthStoreIsRefused() {
        CMessageRecorder recorder;
        CStoreList stores = EmptyStoreList();
        // Fills the list up to its limit, with slots 0 to 7.
        for (int i = 0; i < kMaxStores; ++i) {
            stores[static_cast<std::size_t>(i)] =
                Store(i, QStringLiteral("/data/s%1").arg(i), QStringLiteral("S%1").arg(i));
        }
        bool bChooserAsked = false;
        // The chooser only notes that it was asked. The limit has to be checked before it opens,
        // or the user would pick a folder for nothing.
        SetFolderChooser([&bChooserAsked](QWidget*, const QString&, bool) {
            bChooserAsked = true;
            return QString();
        });
        StoreListForm dialog(stores, false, 0);
        dialog.OnAddNew();
        dialog.OnAddExisting();
        dialog.OnAddNetwork();
        // The three ways to add a store each have to check the limit, so the same message comes
        // three times.
        QCOMPARE(recorder.messages, QStringList({Text(338), Text(338), Text(338)}));
        QVERIFY(!bChooserAsked);
        QCOMPARE(CountStores(dialog.Stores()), 8);
        // Straight through the folder choice, with eight stores the slot is refused too.
        QTemporaryDir folder;
        SetFolderChooser([&folder](QWidget*, const QString&, bool) { return folder.path(); });
        OnNextModal([](QDialog* pDialog) { pDialog->accept(); });
        // New_Store_Folder() takes the list to be changed, so it works on a copy.
        CStoreList full = stores;
        // Slot 8 is one past the last index. The method has to refuse it itself with 0 and must
        // not write there, since the dialog's own check is passed by here.
        QCOMPARE(New_Store_Folder(nullptr, 1, full, 8), 0);
        QVERIFY(recorder.messages.contains(
            QStringLiteral("Adding new store is impossible. DB error 7391")));
        SetFolderChooser({});
    }

    // --- Choosing a store folder ---------------------------------------------------------------
    void folderHoldsStore_data() {
        // The first number of the table decides: 2 and 99 mark a store, while 1 and 100 lie just
        // outside. -1 stands for a folder without the table file, which is no store either.
        QTest::addColumn<int>("nFirst");
        QTest::addColumn<int>("nExpected");
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 1;
        QTest::newRow("99") << 99 << 1;
        QTest::newRow("100") << 100 << 0;
        QTest::newRow("missing") << -1 << 0;
    }
    void folderHoldsStore() {
        QFETCH(int, nFirst);
        QFETCH(int, nExpected);
        QTemporaryDir folder;
        // Checked before the cast, since -1 as an unsigned number would be written as a large
        // value instead of leaving the file out.
        if (nFirst >= 0) {
            WriteTableStart(folder.path(), static_cast<uint32_t>(nFirst));
        }
        QCOMPARE(FolderHoldsStore(folder.path().toStdString()), nExpected);
    }

    void choosingFolders() {
        CMessageRecorder recorder;
        QTemporaryDir empty;
        QTemporaryDir holding;
        // 2 is the lowest number that folderHoldsStore() counts as a store.
        WriteTableStart(holding.path(), 2);
        CStoreList stores = EmptyStoreList();
        stores[0] = Store(0, holding.path(), QStringLiteral("Main"));
        QString chosen;
        // The variable is captured by reference, so each step below picks another folder just by
        // assigning to it.
        SetFolderChooser([&chosen](QWidget*, const QString&, bool) { return chosen; });

        chosen = holding.path();  // already a store of the list
        // The second argument is 1 for a new store and 0 for an existing one, the last is the slot
        // to fill. A refusal returns 0.
        QCOMPARE(New_Store_Folder(nullptr, 1, stores, 1), 0);
        QCOMPARE(recorder.messages.last(), Text(339));

        chosen = empty.path();  // "Add existing store" on a folder without a store
        QCOMPARE(New_Store_Folder(nullptr, 0, stores, 1), 0);
        QCOMPARE(recorder.messages.last(), Text(193));

        // A new store: the name dialog proposes "Store 2"; the slot takes folder and name.
        QString proposal;
        // Set up before the call, because New_Store_Folder() waits inside its name dialog until
        // somebody closes it. The lambda reads the proposal first and then overwrites it.
        OnNextModal([&proposal](QDialog* pDialog) {
            proposal = pDialog->findChild<QLineEdit*>()->text();
            pDialog->findChild<QLineEdit*>()->setText(QStringLiteral("Cardiology"));
            pDialog->accept();
        });
        QCOMPARE(New_Store_Folder(nullptr, 1, stores, 1), 1);
        // Slot 1 is proposed as number 2, matching the list, which counts from 1.
        QCOMPARE(proposal, Text(187) + QStringLiteral(" 2"));
        QCOMPARE(ToQString(stores[1].name), QStringLiteral("Cardiology"));
        // The location is stored in its cleaned form, so the expected path goes through
        // cleanPath() too.
        QCOMPARE(ToQString(stores[1].location), QDir::cleanPath(empty.path()));
        QCOMPARE(stores[1].nKind, vexacore::kStoreKindFolder);
        SetFolderChooser({});
    }

    void readOnlyFolderIsAnOpticalDrive() {
        CMessageRecorder recorder;
        QTemporaryDir parent;
        const QString path = parent.path() + QStringLiteral("/disc");
        QDir().mkpath(path);
        WriteTableStart(path, 2);
        // Has to come after mkpath() and WriteTableStart(), which still need to write there. It is
        // destroyed before parent, so the temporary folder can be removed afterwards.
        CReadOnlyFolder readOnly(path);
        if (!readOnly.reason().isEmpty()) {
            QSKIP(qPrintable(readOnly.reason()));
        }
        // Both sides are checked: the locked folder counts as read-only, while the folder around
        // it stays writable.
        QCOMPARE(IsOnReadOnlyMedium(path.toStdString()), 1);
        QCOMPARE(IsOnReadOnlyMedium(parent.path().toStdString()), 0);
        SetFolderChooser([&path](QWidget*, const QString&, bool) { return path; });
        CStoreList stores = EmptyStoreList();
        OnNextModal([](QDialog* pDialog) { pDialog->reject(); });
        // The first slot needs a store that can be written, so the folder is refused for slot 0
        // although it holds a valid store.
        QCOMPARE(New_Store_Folder(nullptr, 0, stores, 0), 0);
        QCOMPARE(recorder.messages.last(), QStringLiteral("First store cannot be set to CDROM"));
        stores[0] = Store(0, parent.path(), QStringLiteral("Main"));
        OnNextModal([](QDialog* pDialog) { pDialog->reject(); });
        // The same folder is accepted for slot 1 once slot 0 is filled, and it is marked read-only
        // without being asked for.
        QCOMPARE(New_Store_Folder(nullptr, 0, stores, 1), 1);
        QCOMPARE(stores[1].nKind, vexacore::kStoreKindReadOnly);
        QCOMPARE(ToQString(stores[1].name), Text(187));  // Cancel keeps "Store" alone
        SetFolderChooser({});
    }
    // --- Wait and store error windows ----------------------------------------------------------
    void waitWindowMarksTheSlotAndRunsItsMarker() {
        WaitForm wait;
        // The first argument is the slot that waits, the second the procedure it waits for. The
        // procedure decides the mark of the slot and whether OK is offered.
        wait.ShowForProcedure(3, 10101);
        QVERIFY(wait.isVisible());
        QCOMPARE(wait.SlotMark(3), 2);
        QVERIFY(wait.OkButton()->isVisible());
        // Each tick moves the marker by 10, so 28 ticks bring it to 280, the end of its way. The
        // next tick turns it round, to 270.
        for (int i = 0; i < 28; ++i) {
            wait.Tick();
        }
        QCOMPARE(wait.MarkerPosition(), 280);
        wait.Tick();
        QCOMPARE(wait.MarkerPosition(), 270);
        // OK only hides the window; the slot still waits.
        QTest::mouseClick(wait.OkButton(), Qt::LeftButton);
        QVERIFY(!wait.isVisible());
        QCOMPARE(wait.SlotMark(3), 2);
        // Only this call takes the mark from the slot. Clicking OK must not, since the procedure
        // behind it is still running.
        wait.HideWait();
        QCOMPARE(wait.SlotMark(3), 0);

        wait.ShowForProcedure(1, 10122);
        // This procedure gives the mark 1 and no OK button, where the first one gave 2 and a
        // button.
        QCOMPARE(wait.SlotMark(1), 1);
        QVERIFY(!wait.OkButton()->isVisible());
        wait.SetPercent(42);
        QCOMPARE(wait.ProgressLine()->text(), QStringLiteral("42 %"));
        // The same window is used again for another procedure, so the button has to be set at each
        // call and must not stay hidden from the last one.
        wait.ShowForProcedure(1, 10130);
        QVERIFY(wait.OkButton()->isVisible());
    }

    void storeErrorTexts_data() {
        // nEntry is the number of the text in the string table. The comparison goes through
        // Text(), so it holds in whatever language is set.
        QTest::addColumn<int>("nCode");
        QTest::addColumn<int>("nEntry");
        QTest::newRow("version") << -50 << 368;
        QTest::newRow("login") << -60 << 369;
        QTest::newRow("connection") << 1 << 358;
    }
    void storeErrorTexts() {
        QFETCH(int, nCode);
        QFETCH(int, nEntry);
        StoreErrorForm error;
        error.ShowForCode(nCode);
        QCOMPARE(error.TextLabel()->text(), Text(nEntry));
        // The flag keeps the error in front of the other windows, where it might otherwise be
        // covered.
        QVERIFY(error.windowFlags() & Qt::WindowStaysOnTopHint);
    }
};

// The macro builds main() with a QApplication and runs the slots of this class. The .moc include
// has to stay last, after the class it belongs to.
QTEST_MAIN(StoreDialogsTest)
#include "store_dialogs_test.moc"
