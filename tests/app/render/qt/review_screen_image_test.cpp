// The screen's millimetres on a rendered image: a 1 mV step every second drawn through the
// review screen has its edges 4 px per mm apart and 4 px per mm high.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <vector>

#include "render/qt/review_screen.h"
#include "render/screen_layout.h"
#include "services/signal/signal_view.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"

namespace {

class CGuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "render_qt_tests";
        static char* argv[] = {name, nullptr};
        m_app = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

  private:
    QGuiApplication* m_app = nullptr;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CGuiEnvironment);

struct Edge {
    int x;
    int height;
};

// Columns where the black trace runs vertically over more than `minimum` pixels, one per edge.
std::vector<Edge> VerticalEdges(const QImage& image, int minimum) {
    std::vector<Edge> edges;
    for (int x = 0; x < image.width(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 80) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        const int height = top < 0 ? 0 : bottom - top;
        if (height > minimum && (edges.empty() || x - edges.back().x > 3)) {
            edges.push_back({x, height});
        }
    }
    return edges;
}

TEST(ReviewScreenImageTest, OneMillivoltStepsOneSecondApart) {
    struct Case {
        int speed, amplitude, spacing, height;
    } cases[] = {{250, 10, 100, 40}, {500, 20, 200, 80}};
    // Six seconds, 0 and 1 mV (2,000 units of 500 nV) alternating every second.
    vexacore::CLeadStorage storage(3000);
    for (int ch = 0; ch < 12; ++ch) {
        for (int i = 0; i < 3000; ++i) {
            storage.Group()->leads[ch]->samples[i] = (i / 500) % 2 ? 2000 : 0;
        }
    }
    vexacore::SetLeadNames(storage.Group());
    CLeadGroupView view(storage.Group(), 3000, 500, 500);
    view.Select(DisplaySelection(1, 0));
    for (const Case& c : cases) {
        const int width = 1400;
        const int height = 500;
        CScreenTraces traces;
        traces.Prepare(ScreenDrawParams(width, height, c.speed, c.amplitude, 1, false, false),
                       &view, nullptr);
        ReviewScreenState state;
        state.width = width;
        state.height = height;
        state.speed = c.speed;
        state.amplitude = c.amplitude;
        state.channelCount = 1;
        state.bHasSamples = true;
        QImage image(width + 20, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            PaintReviewScreen(painter, state, traces);
        }
        // The texts and the calibration pulse are not black; the background is light.
        const std::vector<Edge> edges = VerticalEdges(image, c.height / 2);
        ASSERT_GE(edges.size(), 3u) << c.speed;
        for (std::size_t k = 1; k < edges.size(); ++k) {
            EXPECT_NEAR(edges[k].x - edges[k - 1].x, c.spacing, 1) << c.speed << " edge " << k;
        }
        for (const Edge& e : edges) {
            EXPECT_NEAR(e.height, c.height, 1) << c.speed << " at x " << e.x;
        }
    }
}

TEST(ReviewScreenImageTest, ClockTextsOfAPosition) {
    vexacore::ExamData exam;
    exam.examDate = {2024, 3, 9, {0, 0}};
    exam.examTime = {10, 59, 50};
    // (position + 200) div 1000 seconds after the start: 12,300 ms is 12 s later.
    const QString clock = CreateSignalPosStr(12300, exam);
    EXPECT_TRUE(clock.contains(QStringLiteral("11:00:02"))) << clock.toStdString();
    EXPECT_FALSE(CreateTimeStr(12300, exam).isEmpty());
    // 12,800 ms rounds up to 13 s.
    EXPECT_TRUE(CreateSignalPosStr(12800, exam).contains(QStringLiteral("11:00:03")));
    // A start year outside 1901-2199: seconds only; the date stays empty outside 1801-2199.
    exam.examDate.year = 1900;
    EXPECT_EQ(CreateSignalPosStr(12300, exam), QStringLiteral("12 s"));
    EXPECT_FALSE(CreateTimeStr(12300, exam).isEmpty());
    exam.examDate.year = 1800;
    EXPECT_TRUE(CreateTimeStr(12300, exam).isEmpty());
    exam.examDate = {2024, 13, 9, {0, 0}};
    EXPECT_TRUE(CreateTimeStr(0, exam).isEmpty());
}

}  // namespace
