/*
 * Prints one job by giving the print manager a canvas whose new-page callback drives the printer.
 * The callback opens the painter on the first page, asks for a new sheet on later ones and notes
 * failures, which decide the result after the last page.
 */
#include "print/printer/printer_job.h"

#include <QPageLayout>
#include <QPainter>
#include <QRectF>

#include "print/qt/painter_page_canvas.h"

bool PrintJobOnPrinter(QPrinter* printer, CPrintManager& manager, CPrintManager::Kind kind,
                       QString* error, bool bSignal) {
    // The painter's origin is the sheet's corner; the margins are the page frame.
    printer->setFullPage(true);
    QPainter painter;
    CPainterPageCanvas canvas(&painter, printer->resolution(), false);
    bool bFailed = false;
    canvas.SetNewPage([&](bool bLandscape, bool bFirst) {
        // The orientation must be set before begin() or newPage(), since it takes effect with the
        // page they start.
        printer->setPageOrientation(bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        if (bFirst) {
            bFailed = !painter.begin(printer);
        } else if (!printer->newPage()) {
            bFailed = true;
        }
        const QRectF paint = printer->pageLayout().paintRect(QPageLayout::Millimeter);
        canvas.SetFrame(PageFrame{paint.left() * kUnitsPerMm, paint.top() * kUnitsPerMm,
                                  paint.width() * kUnitsPerMm, paint.height() * kUnitsPerMm});
    });
    manager.PrintPages(kind, canvas, bSignal);
    if (painter.isActive()) {
        painter.end();
    }
    // An empty job never opens the painter, so it counts as failed.
    if (canvas.Pages() == 0) {
        bFailed = true;
    }
    if (bFailed && error != nullptr) {
        *error = QStringLiteral("the printer could not print the pages");
    }
    return !bFailed;
}
