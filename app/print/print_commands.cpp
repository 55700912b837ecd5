/*
 * Runs the print and PDF commands from the first check to the finished output. The signal and
 * report commands check for samples, prepare parameters from the stored settings or a fixed
 * record, and pass them to one routine that chooses a printer and runs the job. The PDF command
 * shares the check and the settings but writes a file and returns its path. Length, analysis start
 * and the long-record flag do not come from the settings; they are filled in from the examination.
 */
#include "print/print_commands.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>

#include "platform/app_paths.h"
#include "print/layout/pdf_file_name.h"
#include "print/print_forms.h"
#include "print/printer/printer_job.h"
#include "print/qt/pdf_document.h"
#include "vexacore/conversions.h"
#include "vexacore/settings.h"

// The hooks that use m_pParent capture this, so they hold only while the object lives at the same
// address; a copy's hooks would still point at the original.
CPrintCommands::CPrintCommands(QWidget* parent, vexacore::CSettingsStore& store)
    : m_pParent(parent), m_store(store) {
    choosePrinter = [this](QPrinter* printer) {
        QPrintDialog dialog(printer, m_pParent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        return dialog.exec() == QDialog::Accepted;
    };
    showMessage = [this](const QString& text) {
        QMessageBox::information(m_pParent, QStringLiteral("Quorvi PC Base"), text);
    };
    openFile = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    runDialog = [](QDialog* dialog) { return dialog->exec(); };
}

bool CPrintCommands::CheckPrintRights(const PrintSource& source) {
    // A long record counts only when the examination is marked as one; otherwise stored leads with
    // at least one sample each are needed.
    const bool bSamples = source.exam != nullptr &&
                          ((source.longRecord != nullptr && source.exam->nLongRecord != 0) ||
                           (source.leads != nullptr && source.exam->nSamplesPerLead > 0));
    if (!bSamples) {
        showMessage(PrintText("Open the examination file or read it from ecg unit."));
    }
    return bSamples;
}

// Fills params from the stored configuration and shows the dialog when asked to or when nothing
// was stored. Returns 1 only for save and print; a silent read also returns 0, so 0 alone does not
// mean cancelled.
int CPrintCommands::PrintSignalConfiguration(bool bShowDialog, PrintSignalParams* params,
                                             bool bSaveOnly, bool bOnlyRead, int configuration) {
    // Of the caller's values only length and analysis start survive. The long-record flag is
    // reset, which is why callers apply WithExamination again afterwards.
    PrintSignalParams defaults = DefaultPrintParams();
    defaults.examLength = params->examLength;
    defaults.analysisStart = params->analysisStart;
    *params = defaults;
    PrintConfigure dialog(m_store, configuration, *params, bSaveOnly, m_pParent);
    const int found = dialog.ReadAndSetPrintParams(bOnlyRead && !bShowDialog);
    // Nothing was stored, so the dialog will appear after all; the read is repeated with the
    // argument used for a visible dialog.
    if (found == 0 && bOnlyRead && !bShowDialog) {
        dialog.ReadAndSetPrintParams(false);
    }
    int result = 0;
    if (found == 0 || bShowDialog) {
        result = runDialog(&dialog) == PrintConfigure::kSaveAndPrint ? 1 : 0;
    }
    *params = dialog.Params();
    params->examLength = defaults.examLength;
    params->analysisStart = defaults.analysisStart;
    return result;
}

PrintSignalParams CPrintCommands::WithExamination(PrintSignalParams params,
                                                  const PrintSource& source) const {
    if (source.exam != nullptr) {
        params.longExam = source.exam->nLongRecord != 0 ? 1 : 0;
        params.examLength = source.exam->nDuration;
        params.analysisStart = source.exam->nAnalysisStart > 0 ? source.exam->nAnalysisStart : 0;
    }
    return params;
}

bool CPrintCommands::PrintJob(CPrintManager::Kind kind, const PrintSignalParams& params,
                              const PrintSource& source) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Only signal pages follow the landscape setting; the report and the description are portrait
    // whatever it says.
    printer.setPageOrientation(kind == CPrintManager::kSignal && params.landscape != 0
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    if (!choosePrinter(&printer)) {
        return false;
    }
    // Has to come before printing and the SecondReportJob question, since both work from the
    // parameters and source handed over here.
    m_manager.BeginJob(params, source);
    QString error;
    if (!PrintJobOnPrinter(&printer, m_manager, kind, &error)) {
        showMessage(error);
        return false;
    }
    for (const std::string& message : m_manager.Errors()) {
        showMessage(QString::fromStdString(message));
    }
    // In landscape the report is a job of its own, in portrait.
    if (kind == CPrintManager::kSignal && m_manager.SecondReportJob()) {
        QPrinter second(QPrinter::HighResolution);
        second.setPageSize(QPageSize(QPageSize::A4));
        second.setPageOrientation(QPageLayout::Portrait);
        // Declining this second printer still ends in true, because the signal pages are already
        // printed.
        if (choosePrinter(&second)) {
            // A separate manager leaves the signal job's pages and errors in m_manager.
            CPrintManager report;
            report.BeginJob(params, source);
            PrintJobOnPrinter(&second, report, CPrintManager::kReport, &error);
        }
    }
    return true;
}

bool CPrintCommands::PrintSignalCommand(const PrintSource& source, bool bFromMenu,
                                        int configuration) {
    if (!CheckPrintRights(source)) {
        return false;
    }
    PrintSignalParams params = WithExamination(DefaultPrintParams(), source);
    // From the menu, only save and print goes on to the job. Otherwise the settings are read
    // silently where stored, and the result is not consulted.
    const int chosen =
        PrintSignalConfiguration(bFromMenu, &params, false, !bFromMenu, configuration);
    if (bFromMenu && chosen != 1) {
        return false;
    }
    return PrintJob(CPrintManager::kSignal, WithExamination(params, source), source);
}

bool CPrintCommands::PrintAnalysisReportCommand(const PrintSource& source) {
    if (!CheckPrintRights(source)) {
        return false;
    }
    const PrintSignalParams base = WithExamination(DefaultPrintParams(), source);
    return PrintJob(CPrintManager::kReport,
                    AnalysisReportParams(base.examLength, base.analysisStart), source);
}

bool CPrintCommands::PrintDescriptionCommand(const PrintSource& source) {
    // No sample check here, so a description also prints for an examination without a signal.
    const bool bPrinted = PrintJob(CPrintManager::kDescription, DefaultPrintParams(), source);
    return bPrinted;
}

QString PdfDefaultFileName(const PrintSource& source) {
    std::u16string id;
    std::u16string last;
    if (source.scp != nullptr) {
        // Each result is copied before the next conversion, so id does not depend on what the
        // second call does with its buffer.
        const char16_t* wide = vexacore::ConvertToWChar(source.scp->idNumber, source.language);
        id = wide != nullptr ? wide : u"";
        wide = vexacore::ConvertToWChar(source.scp->lastName, source.language);
        last = wide != nullptr ? wide : u"";
    }
    // The patient record steps in only when both SCP fields are empty; an SCP last name alone
    // leaves the number blank instead of mixing two sources.
    if (id.empty() && last.empty() && source.patient != nullptr) {
        id = vexacore::FieldText(source.patient->szIdNumber);
        last = vexacore::FieldText(source.patient->szLastName);
    }
    const vexacore::ARBaseDate date =
        source.exam != nullptr ? source.exam->examDate : vexacore::ARBaseDate{};
    return QString::fromStdString(DefaultPdfFileName(id, last, date, source.language));
}

QString CPrintCommands::WritePdf(const PrintSource& source, const PrintSignalParams& params,
                                 const QString& path, bool bSignal) {
    QString error;
    if (PrintToPdfFile(bSignal, WithExamination(params, source), source, path, &error,
                       &m_manager) != 1) {
        showMessage(PrintText("Error: Cannot create destination pdf file!"));
        return QString();
    }
    return path;
}

QString CPrintCommands::PdfCommand(const PrintSource& source, bool* pEmail) {
    // Cleared first so that each early return leaves it false; it turns true only once the file is
    // written.
    if (pEmail != nullptr) {
        *pEmail = false;
    }
    if (!CheckPrintRights(source)) {
        return QString();
    }
    PrintSignalParams params = WithExamination(DefaultPrintParams(), source);
    // Shows the dialog only when configuration 1 was never stored. The result is not needed, as
    // the PDF form below has its own cancel.
    PrintSignalConfiguration(false, &params, false, true, 1);
    params = WithExamination(params, source);
    // A temporary manager tells the form whether an analysis is present before any page is
    // produced, leaving m_manager untouched.
    CPrintManager probe;
    probe.BeginJob(params, source);
    PdfInfoForm info(m_store, params, probe.AnalysisPresent(), m_pParent);
    if (runDialog(&info) != QDialog::Accepted || info.Chosen() == PdfInfoForm::kCancel) {
        return QString();
    }
    params = info.Params();
    const QString defaultName = PdfDefaultFileName(source);
    QString path;
    bool bOpen = false;
    if (info.Chosen() == PdfInfoForm::kSendByEmail) {
        // For e-mail no name is asked for: the file takes the default name in this folder, which
        // mkpath creates when needed.
        const QString folder = ProgramFolder() + QStringLiteral("/temp_ana");
        QDir().mkpath(folder);
        path = QString::fromStdString(
            PdfPathInFolder(folder.toStdString(), defaultName.toStdU16String(), source.language)
                .string());
    } else {
        PdfFileName names(m_store, defaultName, m_pParent);
        if (runDialog(&names) != QDialog::Accepted) {
            return QString();
        }
        // The typed name never leaves the chosen folder.
        path = QString::fromStdString(PdfPathInFolder(names.Folder().toStdString(),
                                                      names.FileName().toStdU16String(),
                                                      source.language)
                                          .string());
        bOpen = names.OpenAfterwards();
    }
    const QString written = WritePdf(source, params, path, info.PrintSignal());
    if (written.isEmpty()) {
        return QString();
    }
    if (info.Chosen() == PdfInfoForm::kSendByEmail) {
        if (pEmail != nullptr) {
            *pEmail = true;
        }
    } else if (bOpen && !openFile(written)) {
        // A failed open only brings a message; the file exists, so its path is still returned.
        showMessage(QStringLiteral("Pdf open error"));
    }
    return written;
}
