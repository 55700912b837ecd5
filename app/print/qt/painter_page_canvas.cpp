/*
 * Draws report pages given in layout units onto a QPainter, whose world transform scales units to
 * device pixels. Each page starts in BeginPage, which lets the owner's callback prepare the device
 * before the scale is set. Lines gather in a path until Stroke() or EndPage() draws them, while
 * rectangles and texts are drawn at once.
 */
#include "print/qt/painter_page_canvas.h"

#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

CPainterPageCanvas::CPainterPageCanvas(QPainter* painter, double dpi, bool bPdf)
    : m_pPainter(painter), m_dDevicePerUnit(dpi / 72.0 * kPointsPerUnit), m_bPdf(bPdf) {
    m_pen = QPen(QColor(0, 0, 0), 1.0, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin);
}

QFont CPainterPageCanvas::ReportFont(double pointSize, bool bBold) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman")});
    font.setPointSizeF(pointSize);
    font.setBold(bBold);
    // Drawing and measuring both take their font from here, so TextWidth() matches what Text()
    // draws.
    font.setKerning(false);
    return font;
}

void CPainterPageCanvas::ApplyTransform() {
    m_pPainter->setWorldTransform(QTransform::fromScale(m_dDevicePerUnit, m_dDevicePerUnit));
    m_pPainter->setRenderHint(QPainter::Antialiasing, true);
}

void CPainterPageCanvas::BeginPage(bool bLandscape) {
    if (m_newPage) {
        m_newPage(bLandscape, m_nPages == 0);
    }
    ++m_nPages;
    // This follows the callback because QPainter::begin() resets the painter's state, which would
    // drop a transform set earlier.
    ApplyTransform();
    m_path.clear();
}

void CPainterPageCanvas::EndPage() {
    if (!m_path.isEmpty()) {
        Stroke();
    }
}

void CPainterPageCanvas::SetPen(double width, PageRgb colour) {
    m_pen.setColor(QColor::fromRgbF(static_cast<float>(colour.r), static_cast<float>(colour.g),
                                    static_cast<float>(colour.b)));
    m_pen.setWidthF(width);
}

void CPainterPageCanvas::MoveTo(double x, double y) {
    m_path.moveTo(x, y);
}

void CPainterPageCanvas::LineTo(double x, double y) {
    m_path.lineTo(x, y);
}

void CPainterPageCanvas::Stroke() {
    m_pPainter->strokePath(m_path, m_pen);
    m_path.clear();
}

void CPainterPageCanvas::Rectangle(double x, double y, double w, double h) {
    m_pPainter->save();
    m_pPainter->setPen(m_pen);
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->drawRect(QRectF(x, y, w, h));
    m_pPainter->restore();
}

void CPainterPageCanvas::Text(double x, double y, const std::string& text, double sizePt,
                              bool bBold, PageRgb colour) {
    if (text.empty()) {
        return;
    }
    // Under the world transform a font of f points is f x dpi / 72 device pixels times the
    // scale; dividing by the scale gives sizePt points on the page.
    m_pPainter->save();
    m_pPainter->setFont(ReportFont(sizePt / m_dDevicePerUnit, bBold));
    m_pPainter->setPen(QColor::fromRgbF(static_cast<float>(colour.r), static_cast<float>(colour.g),
                                        static_cast<float>(colour.b)));
    // drawText() places the baseline, so y is moved down by one font size: 10 pt is about 13.9
    // units.
    m_pPainter->drawText(QPointF(x, y + sizePt / kPointsPerUnit), QString::fromStdString(text));
    m_pPainter->restore();
}

double CPainterPageCanvas::TextWidth(const std::string& text, double sizePt, bool bBold) {
    // Measured at a large size and scaled: the metrics of small sizes are rounded.
    QPaintDevice* device = m_pPainter->device();
    const double dpi = device != nullptr ? device->logicalDpiX() : 96.0;
    const QFontMetricsF metrics(ReportFont(100, bBold), device);
    // For example, an advance of 600 pixels at 96 dpi is 450 points at size 100, hence 45 points
    // at size 10.
    const double points =
        metrics.horizontalAdvance(QString::fromStdString(text)) * 72.0 / dpi * sizePt / 100;
    return points / kPointsPerUnit;
}
