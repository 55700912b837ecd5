// The viewer's print and PDF commands: obtaining a print configuration (with or without its
// dialog), printing signal pages, the analysis report and the description page on a printer
// through the platform's print dialog, and writing PDF files (the PDF dialog, the file name
// dialog, the "pdf_folder" setting, opening the file, the e-mail hand-over through temp_ana).
//
// The viewer owns one CPrintCommands and hands each command what it has open: the examination
// as a PrintSource (records, leads or long record, representative beats, description, review
// position). The analysis the report needs is made by the viewer before it calls (the source's
// SCP record then holds statements and measurements).
#pragma once

#include <functional>

#include <QString>

#include "print/layout/print_manager.h"
#include "print/layout/print_params.h"

class QDialog;
class QPrinter;
class QWidget;

namespace vexacore {
class CSettingsStore;
}

class CPrintCommands {
  public:
    CPrintCommands(QWidget* parent, vexacore::CSettingsStore& store);

    // The open examination has samples; otherwise the message "Open the examination file or
    // read it from ecg unit." and false.
    bool CheckPrintRights(const PrintSource& source);

    // Fills *params from the configuration (defaults first). The dialog is shown when asked or
    // when nothing is stored. 1 when the user chose "Save and Print", else 0.
    int PrintSignalConfiguration(bool bShowDialog, PrintSignalParams* params, bool bSaveOnly,
                                 bool bOnlyRead, int configuration);

    // The print command: bFromMenu shows the configuration dialog (a toolbar button or the
    // "Print" entry only reads the stored configuration). true when pages were printed.
    bool PrintSignalCommand(const PrintSource& source, bool bFromMenu, int configuration);
    // "Print analysis report": the report alone, with the fixed record.
    bool PrintAnalysisReportCommand(const PrintSource& source);
    // "Print description".
    bool PrintDescriptionCommand(const PrintSource& source);

    // The PDF command (toolbar PDF button, F4). Returns the file written, or an empty text.
    // For "Send by e-mail" the file is written under temp_ana and *pEmail is set: the e-mail
    // dialog takes it as its attachment.
    QString PdfCommand(const PrintSource& source, bool* pEmail = nullptr);

    // Writes a PDF with configuration 1 (or the params given) without any dialog.
    QString WritePdf(const PrintSource& source, const PrintSignalParams& params,
                     const QString& path, bool bSignal);

    // Where printing and dialogs go; replaced by tests and by callers that print elsewhere.
    // choosePrinter shows the platform's print dialog (true: print).
    std::function<bool(QPrinter* printer)> choosePrinter;
    // Shows a message to the user.
    std::function<void(const QString& text)> showMessage;
    // Opens a written file with the desktop's default program; false when that failed.
    std::function<bool(const QString& path)> openFile;
    // Runs a dialog (exec); tests answer it instead.
    std::function<int(QDialog* dialog)> runDialog;

    const CPrintManager& Manager() const { return m_manager; }

  private:
    bool PrintJob(CPrintManager::Kind kind, const PrintSignalParams& params,
                  const PrintSource& source);
    PrintSignalParams WithExamination(PrintSignalParams params, const PrintSource& source) const;

    QWidget* m_pParent;
    vexacore::CSettingsStore& m_store;
    CPrintManager m_manager;
};

// Text helpers the commands share.
QString PdfDefaultFileName(const PrintSource& source);
