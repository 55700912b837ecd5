// What a page layout draws on: a printer page or a PDF page, both in layout units with y growing
// downwards. 39.504 layout units are one centimetre on both axes; the Qt canvas maps them to the
// device so that the millimetre grid is exact on paper and in PDF.
#pragma once

#include <string>

constexpr double kUnitsPerCm = 39.504;
constexpr double kUnitsPerMm = kUnitsPerCm / 10.0;
// PDF points (1/72 inch) per layout unit.
constexpr double kPointsPerUnit = 72.0 / 2.54 / kUnitsPerCm;

struct PageRgb {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const PageRgb&) const = default;
};

// The printable frame a printer page offers (its margin rectangle), in layout units.
struct PageFrame {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

class CPageCanvas {
  public:
    virtual ~CPageCanvas() = default;

    // true for a PDF document, false for a printer page.
    virtual bool IsPdf() const = 0;
    // Starts an A4 page (PDF: a new page in the given orientation; printer: the next sheet).
    virtual void BeginPage(bool bLandscape) = 0;
    virtual void EndPage() = 0;
    // The printer's margin rectangle of the current page (PDF: the whole page).
    virtual PageFrame Frame() const = 0;

    // The pen of the following strokes: width in layout units.
    virtual void SetPen(double width, PageRgb colour) = 0;
    // Path building; Stroke draws the path with the current pen and clears it.
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void Stroke() = 0;
    // A rectangle stroked at once with the current pen.
    virtual void Rectangle(double x, double y, double w, double h) = 0;
    // A text line (UTF-8) whose top lies at y: its baseline is `sizePt` points below y.
    virtual void Text(double x, double y, const std::string& text, double sizePt, bool bBold,
                      PageRgb colour) = 0;
    // The advance width of a text in layout units.
    virtual double TextWidth(const std::string& text, double sizePt, bool bBold) = 0;

    // A single stroked segment.
    void Line(double x1, double y1, double x2, double y2) {
        MoveTo(x1, y1);
        LineTo(x2, y2);
        Stroke();
    }
};
