// Renders the store dialogs offscreen. With QUORVI_WRITE_SCREENSHOTS=1 the pictures go to
// docs/screenshots (regenerate them that way after a layout change); otherwise to a temporary
// folder, and the test only checks that every window renders with its texts uncut.
#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "shell/born_date_form.h"
#include "shell/field_text.h"
#include "shell/form_messages.h"
#include "shell/patient_data_form.h"
#include "store/compare_form.h"
#include "store/network_store_form.h"
#include "store/store_list_form.h"
#include "store/user_address_form.h"
#include "viewer/exam_desc_form.h"

namespace {
// Picks the folder for the pictures. The caller owns the QTemporaryDir and must keep it alive
// until the last picture is saved, because its destructor deletes the folder.
QString OutputFolder(QTemporaryDir& temporary) {
    // An unset or non-numeric variable reads as 0, so any value other than 1 leaves
    // docs/screenshots untouched.
    if (qEnvironmentVariableIntValue("QUORVI_WRITE_SCREENSHOTS") == 1) {
        const QString folder = QStringLiteral(QUORVI_SOURCE_DIR "/docs/screenshots");
        // The result is not checked here: if the folder cannot be made, the save in Shoot fails
        // and reports it.
        QDir().mkpath(folder);
        return folder;
    }
    return temporary.path();
}

// Every button and label shows its whole text.
void CheckTextsFit(QWidget* pWindow) {
    // QVERIFY2 returns from this function only. The first cut text marks the test as failed and
    // ends this check, but Shoot still goes on to save the picture.
    for (QAbstractButton* pButton : pWindow->findChildren<QAbstractButton*>()) {
        // isVisible is false for children of a window that has not been shown, so the window must
        // be on screen before this runs or every widget is skipped.
        if (!pButton->isVisible() || pButton->text().isEmpty()) {
            continue;
        }
        const int nNeeded = pButton->fontMetrics().horizontalAdvance(pButton->text());
        QVERIFY2(pButton->width() >= nNeeded, qPrintable(pButton->text()));
    }
    for (QLabel* pLabel : pWindow->findChildren<QLabel*>()) {
        // Wrapped and multi-line labels are left out because the advance of their whole text as
        // one line says nothing about the width they need.
        if (!pLabel->isVisible() || pLabel->text().isEmpty() || pLabel->wordWrap() ||
            pLabel->text().contains(QLatin1Char('\n'))) {
            continue;
        }
        const int nNeeded = pLabel->fontMetrics().horizontalAdvance(pLabel->text());
        QVERIFY2(pLabel->width() >= nNeeded, qPrintable(pLabel->text()));
    }
}

// Shows the window, checks its texts and saves its picture, in that order: widths and visibility
// are only meaningful once the window is exposed.
void Shoot(QWidget* pWindow, const QString& folder, const QString& name) {
    pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(pWindow));
    // Runs the event loop a little longer so that pending layout and paint events are handled
    // before measuring and grabbing.
    QTest::qWait(50);
    CheckTextsFit(pWindow);
    QVERIFY(pWindow->grab().save(folder + QLatin1Char('/') + name));
}

// Returns a fresh record on each call, so one form's changes cannot reach another form's patient.
// The ID number starts with 560307, in step with the birth date of 7 March 1956 below.
vexacore::PatientData SamplePatient() {
    vexacore::PatientData patient;
    patient.nPatientID = 4;
    SetFieldText(patient.szIdNumber, QStringLiteral("56030712345"));
    SetFieldText(patient.szFirstName, QStringLiteral("Katarzyna"));
    SetFieldText(patient.szLastName, QStringLiteral("Kowalska"));
    SetFieldText(patient.szStreet, QStringLiteral("Długa"));
    SetFieldText(patient.szHouseNumber, QStringLiteral("12/4"));
    SetFieldText(patient.szPostalCode, QStringLiteral("80-827"));
    SetFieldText(patient.szCity, QStringLiteral("Gdańsk"));
    SetFieldText(patient.szCountry, QStringLiteral("Polska"));
    SetFieldText(patient.szPhone, QStringLiteral("+48 58 123 45 67"));
    SetFieldText(patient.szAdditionalInfo, QStringLiteral("Pacemaker since 2009."));
    patient.birthDate = {1956, 3, 7, {0, 0}};
    patient.nHeight = 164;
    patient.nWeight = 61;
    patient.nSex = 2;
    return patient;
}
}  // namespace

// One slot walks through all the dialogs in turn; the sample patient and the store list are reused
// by several of them, so a change to either alters more than one picture.
class StoreScreenshotsTest : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void dialogs() {
        QTemporaryDir temporary;
        const QString folder = OutputFolder(temporary);

        vexacore::PatientData patient = SamplePatient();
        PatientDataForm edit;
        edit.SetComponentPos(kPatientModeEdit, -1);
        edit.SetTextFields(&patient);
        Shoot(&edit, folder, QStringLiteral("store_patient_dialog.png"));

        // 31 February refused: the message is shown and the day marked.
        QStringList messages;
        // The hook collects message texts in the local list, so the refusal can be counted after
        // the click.
        SetFormMessageHook(
            [&messages](QWidget*, const QString& text, const QString&) { messages << text; });
        // The form gets a pointer to its record, so it has its own copy here; the first patient is
        // used again by the later forms.
        vexacore::PatientData refused = SamplePatient();
        PatientDataForm check;
        check.SetComponentPos(kPatientModeEdit, -1);
        check.SetTextFields(&refused);
        check.show();
        // Only day and month change, so 7 March 1956 becomes 31 February 1956, a date that does
        // not exist even in that leap year.
        check.DayEdit()->setText(QStringLiteral("31"));
        check.MonthEdit()->setText(QStringLiteral("2"));
        QTest::mouseClick(check.OkButton(), Qt::LeftButton);
        // The lambda refers to the local list, so the hook must not stay installed beyond this
        // function.
        SetFormMessageHook({});
        // Exactly one message and a window still open together show that OK was refused and not
        // accepted.
        QCOMPARE(messages.size(), 1);
        QVERIFY(check.isVisible());
        Shoot(&check, folder, QStringLiteral("store_patient_dialog_refused_date.png"));

        PatientDataForm view;
        view.SetComponentPos(kPatientModeView, 0);
        view.SetTextFields(&patient);
        Shoot(&view, folder, QStringLiteral("store_patient_dialog_view_no_rights.png"));

        BornDateForm born(-1, -1, -1);
        Shoot(&born, folder, QStringLiteral("store_born_date_dialog.png"));

        // The values are written before the form is built on them, and the store is declared first
        // so that it outlives the form.
        vexacore::CMemorySettingsStore settings;
        settings.WriteValue(u"Hospital", u"name", u"Cardiology Practice Dr. Nowak");
        settings.WriteValue(u"Hospital", u"street", u"Grunwaldzka 101");
        settings.WriteValue(u"Hospital", u"zip_code", u"80-244");
        settings.WriteValue(u"Hospital", u"city", u"Gdańsk");
        UserAddressForm address(settings);
        Shoot(&address, folder, QStringLiteral("store_user_address_dialog.png"));

        vexacore::ExamData exam;
        exam.nExamID = 3;
        exam.nPatientID = 4;
        vexacore::ExamDescription description;
        SetFieldText(description.szDescription,
                     QStringLiteral("Sinus rhythm, 72/min. No ST changes.\nControl in 6 months."));
        ExamDescForm desc;
        desc.SetFormData(&exam, &description, &patient, nullptr, -1, nullptr);
        Shoot(&desc, folder, QStringLiteral("store_exam_description_dialog.png"));

        CStoreList stores = EmptyStoreList();
        const std::pair<const char16_t*, const char16_t*> slots[] = {
            {u"/home/ecg/.local/share/Kestrovia/QuorviPCBase/DataBase", u"Main store"},
            {u"/srv/ecg/cardiology", u"Cardiology"},
            {u"/media/cdrom/archive2019", u"Archive 2019"},
            {u"192.168.2.22:4050", u"Hospital server"}};
        // The bound must match the number of entries in slots; later entries of the list stay as
        // EmptyStoreList made them.
        for (std::size_t i = 0; i < 4; ++i) {
            stores[i].location = slots[i].first;
            stores[i].name = slots[i].second;
        }
        // Indexes 2 and 3 are the archive and the server in slots, so reordering that table means
        // changing these lines, the selected rows and the network dialog below.
        stores[2].nKind = vexacore::kStoreKindReadOnly;
        stores[3].nKind = vexacore::kStoreKindNetwork;
        StoreListForm list(stores, false, 0);
        list.List()->setCurrentItem(list.List()->topLevelItem(3));
        Shoot(&list, folder, QStringLiteral("store_list_dialog.png"));

        // Same stores as before with the second argument true, so the two pictures differ by mode
        // and by selected row.
        StoreListForm copy(stores, true, 0);
        copy.List()->setCurrentItem(copy.List()->topLevelItem(1));
        Shoot(&copy, folder, QStringLiteral("store_list_dialog_copy_mode.png"));

        std::vector<vexacore::ExamData> exams;
        const int anStates[3] = {1, 0, 110};
        for (int i = 0; i < 3; ++i) {
            vexacore::ExamData item;
            item.nExamID = i + 1;
            item.nPatientID = 4;
            // The cast is needed because braces refuse to narrow a non-constant int. The exams
            // fall on 17, 18 and 19 May 2011, at 9:04:33, 9:05:33 and 9:06:33.
            item.examDate = {2011, 5, static_cast<int8_t>(17 + i), {0, 0}};
            item.examTime = {9, static_cast<int8_t>(4 + i), 33};
            // Only the last exam gets the long duration, so the picture shows both a short and a
            // long one.
            item.nDuration = i == 2 ? 3725000 : 10000;
            item.nAnalysisState = static_cast<int16_t>(anStates[i]);
            exams.push_back(item);
        }
        CompareForm compare(exams, 2);
        Shoot(&compare, folder, QStringLiteral("store_compare_dialog.png"));

        NetworkStoreForm network;
        network.SetStore(stores[3]);
        Shoot(&network, folder, QStringLiteral("store_network_dialog.png"));
    }
};

// Supplies main with an application object, which widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(StoreScreenshotsTest)
#include "store_screenshots_test.moc"
