// The PDF document layer: A4 pages in portrait or landscape drawn through the page canvas onto
// QPdfWriter (vector paths, embedded subset fonts, selectable text). The file is written beside
// its destination and put in place only once it is complete, so an existing file is replaced
// only by a whole new one.
#pragma once

#include <memory>

#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>

#include "print/layout/print_manager.h"
#include "print/qt/painter_page_canvas.h"

class CPdfDocument {
  public:
    // Points per inch of the writer's device space.
    static constexpr int kResolution = 1200;

    CPdfDocument();
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    // Opens the document for `path`; false with the reason when it cannot be created.
    bool Begin(const QString& path, QString* error);
    // The canvas whose BeginPage starts each new A4 page.
    CPainterPageCanvas& Canvas() { return *m_pCanvas; }
    // Finishes the document and puts it in place; false with the reason (then nothing is
    // replaced). A document without a page is not written.
    bool End(QString* error);

  private:
    void NewPage(bool bLandscape, bool bFirst);

    QSaveFile m_file;
    std::unique_ptr<QPdfWriter> m_pWriter;
    QPainter m_painter;
    std::unique_ptr<CPainterPageCanvas> m_pCanvas;
    bool m_bFailed = false;
};

// Writes the job's pages as a PDF file: the signal pages when bSignal, then the analysis report
// when the parameters ask for it and an analysis is present. 1 written, 2 failed (error says
// why). The manager (optional) keeps what was printed.
int PrintToPdfFile(bool bSignal, const PrintSignalParams& params, const PrintSource& source,
                   const QString& path, QString* error, CPrintManager* manager = nullptr);
