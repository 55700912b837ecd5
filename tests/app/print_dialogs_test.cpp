// The print dialogs (offscreen): the configuration dialog's rules between its controls, the grid
// thickness, the PDF dialog and the file name dialog, and the viewer's print commands driving
// them: printing into Qt's PDF printer output and writing PDF files into the chosen folder.
// With QUORVI_SCREENSHOT_DIR set, the dialogs' pictures are written there.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/app_paths.h"
#include "print/layout/print_params.h"
#include "print/print_commands.h"
#include "print/print_forms.h"
#include "vexacore/leads.h"
#include "vexacore/settings.h"

// Drives the print dialogs through their own widgets and checks both what the controls show and
// what reaches the settings store. The first three tests work on the dialogs directly. The last
// runs the print commands with their callbacks replaced, so that lambdas answer the dialogs, the
// printer choice, the messages and the opening of files. Each test makes its own memory store,
// while the temporary folder and the picture folder prepared in initTestCase are shared by all of
// them.
class PrintDialogsTest : public QObject {
    Q_OBJECT
  private:
    QTemporaryDir m_dir;
    QString m_szOut;

    // A failed QVERIFY here marks the test as failed but returns only from this helper, so the
    // calling test carries on with its next line.
    void Keep(QWidget* widget, const QString& name) {
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        const QImage image = widget->grab().toImage();
        QVERIFY(!image.isNull() && image.width() > 50);
        QVERIFY(image.save(m_szOut + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // A 10 s examination of 1 mV steps with a patient.
    struct Exam {
        // The leads are made for 5000 samples on 12 channels, the same bounds the loops below use;
        // the exam fields must agree with them.
        Exam() : leads(5000, 12) {
            for (int c = 0; c < 12; ++c) {
                for (int n = 0; n < 5000; ++n) {
                    // A square wave: n / 500 changes once a second at 500 Hz, so samples 0-499 are
                    // 0, 500-999 are 1000, and so on. With the multiplier of 1000 the step is 1
                    // mV.
                    leads.Group()->leads[c]->samples[n] = (n / 500) % 2 ? 1000 : 0;
                }
            }
            leads.Group()->leadCount = 12;
            vexacore::SetLeadNames(leads.Group());
            exam.examDate = {2026, 12, 21, {0, 0}};
            exam.examTime = {9, 41, 7};
            exam.nDuration = 10000;
            exam.nAmplitudeMultiplier = 1000;
            exam.nSamplingRate = 500;
            exam.nSamplesPerLead = 5000;
            // Letters with marks, slashes and dots here, and a colon in the number below, are
            // chosen to exercise the file name built in printCommands.
            vexacore::SetField(patient.szLastName, u"Gęślą/../Jaźń");
            vexacore::SetField(patient.szIdNumber, u"PL:42");
            // The source points into this same object, so an Exam must outlive each use of its
            // source, and a copy would still point at the first one.
            source.exam = &exam;
            source.patient = &patient;
            source.leads = leads.Group();
            source.language = 1;
        }
        vexacore::CLeadStorage leads;
        vexacore::ExamData exam;
        vexacore::PatientData patient;
        PrintSource source;
    };

  private Q_SLOTS:
    // Qt Test runs this once before the other slots. The application paths are set to a profile
    // inside the temporary folder, before any dialog or command is created.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QCOMPARE(InitAppPaths(m_dir.filePath(QStringLiteral("profile")), false), 1);
        m_szOut = qEnvironmentVariable("QUORVI_SCREENSHOT_DIR");
        if (m_szOut.isEmpty()) {
            m_szOut = m_dir.filePath(QStringLiteral("shots"));
        }
        QVERIFY(QDir().mkpath(m_szOut));
    }

    void configurationControls() {
        vexacore::CMemorySettingsStore store;
        PrintConfigure dialog(store, 2, DefaultPrintParams(), false);
        // The store is empty, so the read returns 0 and the controls show the defaults checked
        // next.
        QCOMPARE(dialog.ReadAndSetPrintParams(false), 0);
        // Never stored: landscape, one page, automatic, 3 channels, 25 mm/s, 10 mm/mV.
        QVERIFY(dialog.LandscapeButton()->isChecked());
        QVERIFY(dialog.OnePageButton()->isChecked());
        QVERIFY(dialog.AutomaticButton()->isChecked());
        QCOMPARE(dialog.ChannelBox()->currentText(), QStringLiteral("3"));
        QCOMPARE(dialog.Params().speed, 250);
        QCOMPARE(dialog.Params().amplitude, 10);
        QCOMPARE(dialog.windowTitle(), PrintText("Second printing configuration"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Two columns only with 12 channels in landscape; portrait hides them and switching
        // back brings the stored choice again.
        QVERIFY(!dialog.TwoColumnsButton()->isVisible());
        // Index 3 is the 12 channel entry, the one that makes the two column choice appear.
        dialog.ChannelBox()->setCurrentIndex(3);
        QVERIFY(dialog.TwoColumnsButton()->isVisible());
        dialog.TwoColumnsButton()->setChecked(true);
        QVERIFY(dialog.RhythmBox()->isEnabled());
        dialog.RhythmBox()->setChecked(true);
        QCOMPARE(dialog.Params().twoColumns, 1);
        dialog.PortraitButton()->setChecked(true);
        QVERIFY(!dialog.TwoColumnsButton()->isVisible());
        // Params reports what applies to the present layout: in portrait both values read 0
        // although the boxes were ticked in landscape.
        QCOMPARE(dialog.Params().twoColumns, 0);
        QCOMPARE(dialog.Params().rhythmStrip, 0);
        dialog.LandscapeButton()->setChecked(true);
        QVERIFY(dialog.TwoColumnsButton()->isChecked());
        Keep(&dialog, QStringLiteral("print_configuration"));

        // Manual channels: the selector off, the leads on, no lead means no printing.
        dialog.ManualButton()->setChecked(true);
        QVERIFY(!dialog.ChannelBox()->isEnabled());
        QVERIFY(dialog.LeadBox(0)->isEnabled());
        QVERIFY(!dialog.SaveAndPrintButton()->isVisible());
        QVERIFY(dialog.NoLeadButton()->isVisible());
        // Leads 0 and 2 are ticked and 1 is skipped, so the saved set must read back as 1, 0, 1 at
        // the end of the test.
        dialog.LeadBox(0)->setChecked(true);
        dialog.LeadBox(2)->setChecked(true);
        QVERIFY(dialog.SaveAndPrintButton()->isVisible());

        // The report gates the interpretation.
        dialog.ReportBox()->setChecked(true);
        QVERIFY(dialog.InterpretationBox()->isEnabled());
        dialog.InterpretationBox()->setChecked(true);
        // Taking the report away must also clear the interpretation, not just grey it out;
        // otherwise a hidden tick would be saved.
        dialog.ReportBox()->setChecked(false);
        QVERIFY(!dialog.InterpretationBox()->isChecked());
        QVERIFY(!dialog.InterpretationBox()->isEnabled());

        // More pages: 2 when nothing usable is typed; an empty box disables saving.
        dialog.MorePagesButton()->setChecked(true);
        QCOMPARE(dialog.PagesEdit()->text(), QStringLiteral("2"));
        dialog.PagesEdit()->setText(QString());
        QVERIFY(!dialog.SaveButton()->isEnabled());
        dialog.PagesEdit()->setText(QStringLiteral("7"));
        QVERIFY(dialog.SaveButton()->isEnabled());
        dialog.BeginningButton()->setChecked(true);
        QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
        QCOMPARE(dialog.result(), PrintConfigure::kSaved);

        // What was saved reads back.
        PrintSignalParams back = DefaultPrintParams();
        QCOMPARE(ReadPrintParams(store, &back, 2), 1);
        QCOMPARE(back.pages, 7);
        QCOMPARE(back.startTime, 0);
        QCOMPARE(back.autoChannels, 0);
        QCOMPARE(back.manualSet[0], 1);
        QCOMPARE(back.manualSet[1], 0);
        QCOMPARE(back.manualSet[2], 1);
        QCOMPARE(back.printReport, 0);
        QCOMPARE(back.printInterpretation, 0);

        // Save-only mode hides both print buttons.
        PrintConfigure saveOnly(store, 1, DefaultPrintParams(), true);
        saveOnly.show();
        QVERIFY(QTest::qWaitForWindowExposed(&saveOnly));
        QVERIFY(!saveOnly.SaveAndPrintButton()->isVisible());
        QVERIFY(!saveOnly.NoLeadButton()->isVisible());
    }

    void gridThickness() {
        PrintedGrid grid(35);
        // One slider step is 5 units of thickness: 35 shows as 7, and 13 below gives 65.
        QCOMPARE(grid.Slider()->value(), 7);
        grid.Slider()->setValue(20);
        Keep(&grid, QStringLiteral("print_grid_thickness"));
        // Moving the slider to 20 and then rejecting must leave the thickness passed in, not 100.
        grid.reject();
        QCOMPARE(grid.Thickness(), 35);
        PrintedGrid chosen(10);
        chosen.Slider()->setValue(13);
        // The button is looked up by its translated caption; without a match nothing is clicked
        // and the final comparison fails.
        const auto buttons = chosen.findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            if (b->text() == PrintText("Ok")) {
                b->click();
            }
        }
        QCOMPARE(chosen.Thickness(), 65);
    }

    void pdfDialog() {
        vexacore::CMemorySettingsStore store;
        PrintSignalParams p = DefaultPrintParams();
        // The report is asked for in the parameters, but the last argument says there is no
        // analysis, and that wins: the box is off and disabled.
        p.printReport = 1;
        p.pdfGrid = 0;
        p.pdfGridLines = 1;
        PdfInfoForm noAnalysis(store, p, false);
        QVERIFY(!noAnalysis.ReportBox()->isEnabled());
        QVERIFY(!noAnalysis.ReportBox()->isChecked());
        QVERIFY(noAnalysis.ReportBox()->text().contains(
            PrintText("No analisis and interpretation data.")));
        // Lines is preselected only with a grid on.
        QVERIFY(noAnalysis.PointsButton()->isChecked());
        QVERIFY(!noAnalysis.LinesButton()->isEnabled());
        noAnalysis.SignalBox()->setChecked(false);
        QVERIFY(!noAnalysis.SaveButton()->isEnabled());
        QVERIFY(!noAnalysis.EmailButton()->isEnabled());
        QVERIFY(!noAnalysis.GridButton(1)->isEnabled());

        // The same parameters with a grid switched on; pdfGridLines is still 1, so now the lines
        // choice takes effect.
        p.pdfGrid = 2;
        PdfInfoForm form(store, p, true);
        QVERIFY(form.ReportBox()->isChecked());
        QVERIFY(form.LinesButton()->isChecked());
        Keep(&form, QStringLiteral("print_pdf_dialog"));
        form.GridButton(1)->setChecked(true);
        form.PointsButton()->setChecked(true);
        form.SaveButton()->click();
        QCOMPARE(form.Chosen(), PdfInfoForm::kSaveToFolder);
        // Stored in the first branch only.
        QCOMPARE(*store.ReadValue(u"Printing", u"mm_grid_pdf"), std::u16string(u"1"));
        QCOMPARE(*store.ReadValue(u"Printing", u"pdf_grid_lines"), std::u16string(u"0"));
        QVERIFY(!store.ReadValue(u"Printing2", u"mm_grid_pdf"));
    }

    void printCommands() {
        vexacore::CMemorySettingsStore store;
        Exam exam;
        CPrintCommands commands(nullptr, store);
        QStringList messages;
        // The replaced callbacks keep the test from waiting on a modal window; they capture locals
        // by reference, so those must live as long as commands are run.
        commands.showMessage = [&](const QString& text) { messages << text; };
        QString printed = m_dir.filePath(QStringLiteral("printed.pdf"));
        commands.choosePrinter = [&](QPrinter* printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printed);
            return true;
        };
        // Nothing stored: the dialog appears; "Save and Print" prints.
        int dialogs = 0;
        commands.runDialog = [&](QDialog* dialog) {
            ++dialogs;
            // The cast tells which dialog was opened. The click closes it with a result, which is
            // handed back as if the dialog had been executed; an unexpected dialog is rejected.
            auto* configure = qobject_cast<PrintConfigure*>(dialog);
            if (configure != nullptr) {
                configure->ChannelBox()->setCurrentIndex(3);
                configure->PortraitButton()->setChecked(true);
                configure->SaveAndPrintButton()->click();
                return configure->result();
            }
            return static_cast<int>(QDialog::Rejected);
        };
        QVERIFY(commands.PrintSignalCommand(exam.source, false, 1));
        QCOMPARE(dialogs, 1);
        QVERIFY(QFile(printed).size() > 1000);
        QCOMPARE(commands.Manager().Pages().size(), size_t(1));
        // Twelve positions follow from channel index 3 picked in the dialog, all on the single
        // portrait page.
        QCOMPARE(commands.Manager().Pages()[0].positions.size(), size_t(12));
        // Stored now: the toolbar button only reads it.
        QVERIFY(commands.PrintSignalCommand(exam.source, false, 1));
        QCOMPARE(dialogs, 1);
        // From the menu, a cancelled dialog prints nothing.
        commands.runDialog = [&](QDialog*) { return static_cast<int>(QDialog::Rejected); };
        QVERIFY(!commands.PrintSignalCommand(exam.source, true, 1));

        // No samples: the message and nothing else.
        PrintSource empty;
        QVERIFY(!commands.PrintSignalCommand(empty, false, 1));
        QCOMPARE(messages.last(), PrintText("Open the examination file or read it from ecg unit."));

        // The PDF command: the folder dialog's folder, a safe name from the patient.
        const QString folder = m_dir.filePath(QStringLiteral("reports"));
        QVERIFY(QDir().mkpath(folder));
        QString opened;
        commands.openFile = [&](const QString& path) {
            opened = path;
            return true;
        };
        // One PDF command asks twice: first what to save, then the folder and name. The same
        // callback answers both, and the second is accepted without a click.
        commands.runDialog = [&](QDialog* dialog) {
            if (auto* info = qobject_cast<PdfInfoForm*>(dialog)) {
                info->SaveButton()->click();
                return info->result();
            }
            if (auto* names = qobject_cast<PdfFileName*>(dialog)) {
                names->ChooseFolder(folder);
                return static_cast<int>(QDialog::Accepted);
            }
            return static_cast<int>(QDialog::Rejected);
        };
        const QString written = commands.PdfCommand(exam.source);
        QCOMPARE(QFileInfo(written).absolutePath(), QFileInfo(folder).absoluteFilePath());
        // The colon and slashes become underscores and the Polish letters lose their marks, so the
        // name holds no separator and the file stays in the chosen folder. The exam date
        // 2026-12-21 ends it as 20261221.
        QCOMPARE(QFileInfo(written).fileName(), QStringLiteral("PL_42_Gesla_.._Jazn_20261221.pdf"));
        QCOMPARE(opened, written);
        QCOMPARE(*store.ReadValue(u"Settings", u"pdf_folder"), folder.toStdU16String());
        // The file name dialog shows the default name and the stored folder.
        PdfFileName names(store, PdfDefaultFileName(exam.source));
        QCOMPARE(names.Folder(), folder);
        Keep(&names, QStringLiteral("print_pdf_file_name"));

        // For e-mail the file goes to temp_ana.
        commands.runDialog = [&](QDialog* dialog) {
            if (auto* info = qobject_cast<PdfInfoForm*>(dialog)) {
                info->EmailButton()->click();
                return info->result();
            }
            return static_cast<int>(QDialog::Rejected);
        };
        // Starts false, so the check below proves that the command set it.
        bool bEmail = false;
        const QString attachment = commands.PdfCommand(exam.source, &bEmail);
        QVERIFY(bEmail);
        QCOMPARE(QFileInfo(attachment).absolutePath(),
                 QFileInfo(ProgramFolder() + QStringLiteral("/temp_ana")).absoluteFilePath());
        QVERIFY(QFile::exists(attachment));
    }
};

// Supplies main and runs the private slots in the order declared. The moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(PrintDialogsTest)
#include "print_dialogs_test.moc"
