// A page canvas that keeps what a page drew: texts with their places, strokes and their
// segments, rectangles. Pages are counted as they begin.
#pragma once

#include <string>
#include <vector>

#include "print/layout/page_canvas.h"

// Stands in for a real page so a test can inspect what was drawn. Drawing calls append to public
// lists, and each entry carries the number of the page current at that moment. Pen and position
// set by SetPen and MoveTo are kept until a LineTo turns them into a segment.
struct RecordedText {
    int page;
    double x, y;
    std::string text;
    double size;
};

struct RecordedSegment {
    int page;
    double x1, y1, x2, y2;
    double width;
    PageRgb colour;
};

class CRecordingCanvas : public CPageCanvas {
  public:
    explicit CRecordingCanvas(bool bPdf) : m_bPdf(bPdf) {}
    bool IsPdf() const override { return m_bPdf; }
    // The counter goes up before anything is drawn, so the first page is 1; calls made earlier are
    // recorded under page 0.
    void BeginPage(bool bLandscape) override {
        ++pages;
        landscape.push_back(bLandscape);
    }
    void EndPage() override {}
    PageFrame Frame() const override { return PageFrame{30, 30, 760, 1100}; }
    void SetPen(double width, PageRgb colour) override {
        m_width = width;
        m_colour = colour;
    }
    void MoveTo(double x, double y) override {
        m_x = x;
        m_y = y;
    }
    void LineTo(double x, double y) override {
        segments.push_back({pages, m_x, m_y, x, y, m_width, m_colour});
        // The end becomes the next start, so one MoveTo followed by several LineTo calls records a
        // connected path.
        m_x = x;
        m_y = y;
    }
    void Stroke() override { ++strokes; }
    void Rectangle(double x, double y, double w, double h) override {
        (void)w;
        (void)h;
        rectangles.push_back({pages, x, y, ""});
    }
    void Text(double x, double y, const std::string& text, double sizePt, bool /*bBold*/,
              PageRgb /*colour*/) override {
        texts.push_back({pages, x, y, text, sizePt});
    }
    double TextWidth(const std::string& text, double sizePt, bool /*bBold*/) override {
        // Width grows with bytes, not letters: 4 bytes at 10 pt give 20 / kPointsPerUnit, whatever
        // the glyphs or weight.
        return static_cast<double>(text.size()) * sizePt * 0.5 / kPointsPerUnit;
    }

    // Finds part anywhere inside a single recorded text; page 0 searches all pages.
    bool HasText(const std::string& part, int page = 0) const {
        for (const RecordedText& t : texts) {
            if ((page == 0 || t.page == page) && t.text.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    int pages = 0;
    int strokes = 0;
    std::vector<bool> landscape;
    std::vector<RecordedText> texts;
    std::vector<RecordedSegment> segments;
    struct Rect {
        int page;
        double x, y;
        std::string unused;
    };
    std::vector<Rect> rectangles;

  private:
    bool m_bPdf;
    double m_x = 0, m_y = 0, m_width = 1;
    PageRgb m_colour;
};
