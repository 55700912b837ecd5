// The page canvas over a QPainter. The painter's device may be a QPdfWriter, a QPrinter or an
// image; the canvas maps layout units to the device so that 39.504 units are exactly one
// centimetre, whatever the device's resolution.
#pragma once

#include <functional>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "print/layout/page_canvas.h"

class CPainterPageCanvas : public CPageCanvas {
  public:
    // dpi: the device's pixels per inch (QPdfWriter / QPrinter resolution, an image's dots per
    // inch). bPdf: the PDF document's pens and texts (see the page layout).
    CPainterPageCanvas(QPainter* painter, double dpi, bool bPdf);

    bool IsPdf() const override { return m_bPdf; }
    // The canvas only maps the page it is given; documents and printers start new pages
    // through the callback (set by the PDF document or the printer job).
    void BeginPage(bool bLandscape) override;
    void EndPage() override;
    PageFrame Frame() const override { return m_frame; }
    void SetFrame(const PageFrame& frame) { m_frame = frame; }
    void SetNewPage(std::function<void(bool bLandscape, bool bFirst)> newPage) {
        m_newPage = std::move(newPage);
    }

    void SetPen(double width, PageRgb colour) override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void Stroke() override;
    void Rectangle(double x, double y, double w, double h) override;
    void Text(double x, double y, const std::string& text, double sizePt, bool bBold,
              PageRgb colour) override;
    double TextWidth(const std::string& text, double sizePt, bool bBold) override;

    int Pages() const { return m_nPages; }
    // Text fonts: Times New Roman's metrics, Liberation Serif where it is not installed.
    static QFont ReportFont(double pointSize, bool bBold);

  private:
    void ApplyTransform();

    QPainter* m_pPainter;
    double m_dDevicePerUnit;
    bool m_bPdf;
    PageFrame m_frame;
    QPen m_pen;
    QPainterPath m_path;
    std::function<void(bool, bool)> m_newPage;
    int m_nPages = 0;
};
