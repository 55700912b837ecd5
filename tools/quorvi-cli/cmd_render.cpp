// quorvi-cli render: one screen of an examination (SCP-ECG or HES file) drawn into a PNG through
// the viewer's trace renderer and screen layout, for scripts and for checking the drawing
// without a display. Built only with the GUI: it is the one command that links Qt (Gui).
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_common.h"
#include "json.h"
#include "render/qt/review_screen.h"
#include "render/screen_layout.h"
#include "services/signal/review_exam.h"
#include "services/signal/signal_view.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: quorvi-cli render EXAM --png OUT [--speed MM_S] [--gain MM_MV] [--leads 1|3|6|12]\n"
    "                 [--group N] [--start MS] [--width PX] [--height PX] [--background 0|1|2]\n"
    "  One viewer screen of an SCP-ECG or HES file as a PNG; prints a summary (JSON).\n";

// Passes kUsage along with the problem, so a wrong option and a missing EXAM or OUT end the same
// way. ParseArgs returns this value, and RunRender stops on it when it is not 0.
int Usage(const std::string& problem = "render needs EXAM and --png OUT") {
    return UsageError("render", problem, kUsage);
}

// Takes the text only when strtod consumes it to the end and the value lies in low to high, both
// ends included. On failure *out keeps its old value.
bool ParseNumber(const std::string& text, double low, double high, double* out) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An end pointer short of the terminator means trailing characters, so "25mm" is refused. The
    // range test is written as a negation because NaN fails both comparisons and is thereby
    // refused too.
    if (text.empty() || end == nullptr || *end != '\0' || !(value >= low && value <= high)) {
        return false;
    }
    *out = value;
    return true;
}

// The defaults give a 1600 by 900 picture of all twelve leads from the start, at 25 mm/s and 10
// mm/mV. Only exam and png have no usable default, and ParseArgs insists on both.
struct CRenderArgs {
    std::string exam;
    std::string png;
    int speed = 250;  // tenths of mm/s
    int gain = 10;
    int leads = 12;
    int group = 0;
    int start = 0;
    int width = 1600;
    int height = 900;
    int background = 0;
};

// Fills the struct from left to right and returns 0 on success or the usage exit code at the first
// problem. Each option that takes a value steps k past it, so the loop does not see that value as
// an argument of its own.
int ParseArgs(const std::vector<std::string>& args, CRenderArgs* a) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // An option standing last has no value, so it matches none of the named branches and ends
        // as an unexpected argument.
        const bool hasValue = k + 1 < args.size();
        double v = 0;
        if (arg == "--png" && hasValue) {
            a->png = args[++k];
        } else if (arg == "--speed" && hasValue) {
            if (!ParseNumber(args[++k], 2.5, 100, &v)) {
                return Usage("--speed takes mm/s: 2.5, 5, 10, 25, 50 or 100");
            }
            // Speed is held in tenths so that 2.5 mm/s fits an integer: 2.5 * 10 + 0.5 = 25.5, cut
            // to 25. The result must then be one of kTimeScaleValues, as the range check alone
            // would let 30 mm/s through.
            a->speed = static_cast<int>(v * 10 + 0.5);
            bool known = false;
            for (const int s : kTimeScaleValues) {
                known = known || s == a->speed;
            }
            if (!known) {
                return Usage("--speed takes mm/s: 2.5, 5, 10, 25, 50 or 100");
            }
        } else if (arg == "--gain" && hasValue) {
            if (!ParseNumber(args[++k], 5, 50, &v)) {
                return Usage("--gain takes mm/mV: 5, 10, 20, 40 or 50");
            }
            a->gain = static_cast<int>(v);
            bool known = false;
            for (const int g : kAmplitudeValues) {
                known = known || g == a->gain;
            }
            // The cast cuts fractions, so 10.5 would become the listed gain 10; comparing v with
            // the cut value refuses it.
            if (!known || v != a->gain) {
                return Usage("--gain takes mm/mV: 5, 10, 20, 40 or 50");
            }
        } else if (arg == "--leads" && hasValue) {
            if (!ParseNumber(args[++k], 1, 12, &v) || (v != 1 && v != 3 && v != 6 && v != 12)) {
                return Usage("--leads takes 1, 3, 6 or 12");
            }
            a->leads = static_cast<int>(v);
        } else if (arg == "--group" && hasValue) {
            // The limit of 11 is only a first bound, the highest index twelve groups could have.
            // The exact limit depends on the lead count and is tested after the loop.
            if (!ParseNumber(args[++k], 0, 11, &v) || v != static_cast<int>(v)) {
                return Usage("--group takes a group index");
            }
            a->group = static_cast<int>(v);
        } else if (arg == "--start" && hasValue) {
            if (!ParseNumber(args[++k], 0, 86400000, &v)) {
                return Usage("--start takes milliseconds from the start");
            }
            a->start = static_cast<int>(v);
        } else if (arg == "--width" && hasValue) {
            if (!ParseNumber(args[++k], 200, 8000, &v)) {
                return Usage("--width takes 200 to 8000 pixels");
            }
            a->width = static_cast<int>(v);
        } else if (arg == "--height" && hasValue) {
            if (!ParseNumber(args[++k], 200, 8000, &v)) {
                return Usage("--height takes 200 to 8000 pixels");
            }
            a->height = static_cast<int>(v);
        } else if (arg == "--background" && hasValue) {
            if (!ParseNumber(args[++k], 0, 2, &v) || v != static_cast<int>(v)) {
                return Usage("--background takes 0, 1 or 2");
            }
            a->background = static_cast<int>(v);
        } else if (!arg.empty() && arg[0] != '-' && a->exam.empty()) {
            // The first word without a leading hyphen becomes the examination. A second one finds
            // exam filled and is reported as unexpected.
            a->exam = arg;
        } else {
            return Usage("unexpected argument '" + arg + "'");
        }
    }
    if (a->exam.empty() || a->png.empty()) {
        return Usage();
    }
    // Tested here and not in the --group branch because --leads may come later on the command
    // line, as in "--group 1 --leads 6".
    if (a->group >= CanalGroupSize(a->leads)) {
        return Usage("--group lies outside the groups of " + std::to_string(a->leads) + " leads");
    }
    return 0;
}

}  // namespace

int RunRender(const std::vector<std::string>& args) {
    CRenderArgs a;
    // Arguments are settled before the file is opened or Qt is started, so a usage error costs
    // nothing and leaves no output.
    if (const int usage = ParseArgs(args, &a); usage != 0) {
        return usage;
    }
    CReviewExamination exam;
    if (exam.OpenFile(a.exam, nullptr) != 1) {
        return Fail("render", a.exam + ": not a readable SCP-ECG or HES file");
    }
    // The text and pictures need Qt Gui; no display is used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QGuiApplication takes argc by reference and keeps using argv, so both must live at least as
    // long as the application object; static storage ensures that.
    static int argc = 1;
    static char name[] = "quorvi-cli";
    static char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);

    // The viewer's screen: drawing width = window width - 20.
    const int drawingWidth = a.width - 20;
    // Two columns are used just for the full twelve-lead screen; smaller lead counts get one
    // column.
    const bool bTwoColumns = a.leads == 12 && a.group == 0;
    const int32_t length = exam.LengthMs();
    // Limits the start to the last millisecond of the recording: a start of 20000 in a 10000 ms
    // file becomes 9999. The inner max keeps the position at 0 when the length is 0.
    int32_t position = std::min(a.start, std::max(length - 1, 0));
    position = review_paging::Recentre(position, length, drawingWidth, a.speed, exam.IsLong());
    // The screen has four pixels to the millimetre, and speed is in tenths of mm/s. With the
    // defaults 1580 / 4 = 395 mm, and 395 * 10000 / 250 = 15800 ms. The division by 4 comes first
    // and drops a partial millimetre.
    const int32_t windowMs = ((drawingWidth / 4) * 10000) / a.speed;
    if (exam.SetScreen(position, windowMs, nullptr) != 1) {
        return Fail("render",
                    a.exam + ": the window at " + std::to_string(position) + " ms cannot be read");
    }
    DrawSignalParams p =
        ScreenDrawParams(drawingWidth, a.height, a.speed, a.gain, a.leads, bTwoColumns, false);
    // A long record is drawn from offset 0 of its view, a short one from the position itself.
    // Spike times are paired with the position in both cases.
    p.startMs = exam.IsLong() ? 0 : position;
    p.spikes = &exam.SpikeTimes();
    p.spikeStartMs = position;
    CScreenTraces traces;
    const DrawSignalLayout layout = traces.Prepare(p, exam.View(a.leads, a.group), nullptr);

    static const char* const kNames[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                           "V1", "V2", "V3",  "V4",  "V5",  "V6"};
    ReviewScreenState state;
    state.width = drawingWidth;
    state.height = a.height;
    state.speed = a.speed;
    state.amplitude = a.gain;
    state.channelCount = a.leads;
    state.bTwoColumns = bTwoColumns;
    state.bHasSamples = exam.HasSamples();
    // DisplaySelection yields indices into kNames, so that array must stay in display order or the
    // traces get the wrong labels.
    for (const int position2 : DisplaySelection(a.leads, a.group)) {
        state.leadNames << QString::fromLatin1(kNames[position2]);
    }
    state.positionText = CreateSignalPosStr(position, exam.Exam());
    state.spikes = &exam.SpikeTimes();
    state.position = position;
    const QString picture = QString::fromStdString(
        (ShareFolder("bmp") / BackgroundFileName(a.background).toStdString()).string());
    // A missing or unreadable picture leaves a null image, which does not stop the command; the
    // summary reports it as background_found false. The state keeps a pointer, so the image must
    // outlive the painting.
    const QImage background(picture);
    state.background = &background;

    QImage image(a.width, a.height, QImage::Format_RGB32);
    // QImage does not initialise its pixels, and the drawing is 20 pixels narrower than the image,
    // so the strip left over needs this fill.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved, since its destructor
        // finishes the painting.
        QPainter painter(&image);
        PaintReviewScreen(painter, state, traces);
    }
    if (!image.save(QString::fromStdString(a.png), "PNG")) {
        return Fail("render", a.png + ": cannot be written");
    }
    // Written only after the PNG is saved. start_ms is the position after limiting and Recentre,
    // so it can differ from the --start given.
    CJsonWriter json = BeginRecord();
    json.Field("file", a.exam)
        .Field("png", a.png)
        .Field("width", a.width)
        .Field("height", a.height)
        .Field("long_record", exam.IsLong())
        .Field("length_ms", static_cast<int64_t>(length))
        .Field("start_ms", static_cast<int64_t>(position))
        .Field("screen_ms", static_cast<int64_t>(ScreenSpanMs(drawingWidth, a.speed, bTwoColumns)))
        .Field("rows", layout.rowsDrawn)
        .Field("background_found", !background.isNull())
        .EndObject();
    PrintRecord(json);
    return kExitOk;
}

const char* RenderHelp() {
    return kUsage;
}

}  // namespace cli
