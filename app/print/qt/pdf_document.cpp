/*
 * Writes a PDF through a chain in which the canvas draws with the painter, the painter feeds the
 * PDF writer and the writer fills a save file. Begin() sets up the chain, the first page activates
 * the painter, and End() closes it in the reverse order before committing the file. Page failures
 * are remembered and make End() discard the result.
 */
#include "print/qt/pdf_document.h"

#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>

CPdfDocument::CPdfDocument() = default;

CPdfDocument::~CPdfDocument() {
    // The painter ends first, while the writer and file it draws into still exist; a file still
    // open here was not committed and is dropped.
    if (m_painter.isActive()) {
        m_painter.end();
    }
    if (m_file.isOpen()) {
        m_file.cancelWriting();
    }
}

bool CPdfDocument::Begin(const QString& path, QString* error) {
    m_file.setFileName(path);
    // With the fallback off, open() fails where no temporary file can be made instead of writing
    // straight over the destination.
    m_file.setDirectWriteFallback(false);
    if (!m_file.open(QIODevice::WriteOnly)) {
        if (error != nullptr) {
            *error = m_file.errorString();
        }
        return false;
    }
    m_pWriter = std::make_unique<QPdfWriter>(&m_file);
    m_pWriter->setResolution(kResolution);
    m_pWriter->setCreator(QStringLiteral("Quorvi PC Base"));
    m_pWriter->setTitle(QFileInfo(path).completeBaseName());
    m_pWriter->setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    m_pCanvas = std::make_unique<CPainterPageCanvas>(&m_painter, kResolution, true);
    m_pCanvas->SetNewPage([this](bool bLandscape, bool bFirst) { NewPage(bLandscape, bFirst); });
    return true;
}

void CPdfDocument::NewPage(bool bLandscape, bool bFirst) {
    m_pWriter->setPageOrientation(bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (bFirst) {
        if (!m_painter.begin(m_pWriter.get())) {
            m_bFailed = true;
        }
    } else if (!m_pWriter->newPage()) {
        m_bFailed = true;
    }
    const QSizeF size = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    // A4 is 210 x 297 mm, so a landscape frame is 29.7 cm or about 1173.3 units wide and 829.6
    // high.
    const double w = bLandscape ? size.height() : size.width();
    const double h = bLandscape ? size.width() : size.height();
    m_pCanvas->SetFrame(PageFrame{0, 0, w / 10 * kUnitsPerCm, h / 10 * kUnitsPerCm});
}

bool CPdfDocument::End(QString* error) {
    if (m_pCanvas == nullptr || m_pCanvas->Pages() == 0 || !m_painter.isActive()) {
        if (error != nullptr) {
            *error = QStringLiteral("no page to write");
        }
        m_file.cancelWriting();
        return false;
    }
    m_painter.end();
    // The writer goes before commit(), so nothing can still write to the file when it is put in
    // place.
    m_pWriter.reset();
    if (m_bFailed) {
        if (error != nullptr) {
            *error = QStringLiteral("the PDF pages could not be written");
        }
        m_file.cancelWriting();
        return false;
    }
    if (!m_file.commit()) {
        if (error != nullptr) {
            *error = m_file.errorString();
        }
        return false;
    }
    return true;
}

int PrintToPdfFile(bool bSignal, const PrintSignalParams& params, const PrintSource& source,
                   const QString& path, QString* error, CPrintManager* manager) {
    CPrintManager local;
    CPrintManager& pm = manager != nullptr ? *manager : local;
    CPdfDocument document;
    // Canvas() dereferences a pointer that Begin() fills, so a failed Begin() must return here.
    if (!document.Begin(path, error)) {
        return 2;
    }
    pm.BeginJob(params, source);
    pm.PrintPages(CPrintManager::kSignal, document.Canvas(), bSignal);
    return document.End(error) ? 1 : 2;
}
