// quorvi-make-pictures OUT_DIR: draws every picture the program shows into OUT_DIR/bmp and the
// desktop icon into OUT_DIR/desktop. Run under the offscreen platform (scripts/make-pictures).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

// Paints a fixed set of PNG pictures with QPainter and writes them below one output folder. Most
// drawing functions take a file name relative to that folder, paint on an image from Blank and
// pass it to Save; Paper and Icon return the image, and main saves it. main must create the
// application object before text is drawn and set this folder before the first Save, since Save
// puts it in front of each name. A picture that cannot be written is counted and the run goes on,
// so one run reports all such failures and the exit status tells of them at the end.
QString g_szOut;
// Raised by Save alone and read once, at the end of main, to choose the exit status.
int g_nFailures = 0;

// Makes the folders of the path first, so names may contain subfolders that do not exist yet. If
// that fails, the save below fails too and is counted there. PNG loses no pixels whatever the
// quality number; a low one asks for tighter compression.
void Save(const QImage& image, const QString& name) {
    const QString path = g_szOut + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, "PNG", 9)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++g_nFailures;
    }
}

// The fill is needed because a new QImage holds undefined pixels. The transparent default leaves
// the corners outside a rounded shape see-through.
QImage Blank(int w, int h, const QColor& fill = Qt::transparent) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// The size is in pixels, not points, so the text keeps its proportion to the fixed coordinates
// whatever resolution the platform reports. Without this font family Qt picks another one, and
// text widths change.
QFont Font(int pixelSize, bool bBold = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bBold);
    return font;
}

// One heartbeat of a lead II-like trace, x in 0..1 of a beat, result in -1..1 (up positive).
double Beat(double x) {
    // A bell curve of height a centred on c; w sets how fast it falls off, to about 0.61 * a at a
    // distance of w.
    const auto bump = [](double x, double c, double w, double a) {
        return a * std::exp(-((x - c) * (x - c)) / (2 * w * w));
    };
    // The sum is almost 0 at x = 0 and x = 1, so beats drawn in a row join without a step. At x =
    // 0.35 the tall curve gives 1.0 and its two neighbours take away about 0.005 and 0.021, so the
    // peak is about 0.97 and stays inside the stated range.
    return bump(x, 0.18, 0.025, 0.12) - bump(x, 0.33, 0.008, 0.12) + bump(x, 0.35, 0.009, 1.0) -
           bump(x, 0.37, 0.009, 0.25) + bump(x, 0.60, 0.045, 0.28);
}

// Plots one point per unit of width, and the fraction of t picks the place within a beat. With a
// width of 600 and 4 beats, a beat takes 150 units, and i = 75 gives t = 0.5, the middle of the
// first beat. The width must be at least 1, because steps is a divisor. The painter keeps the
// trace's pen and an empty brush afterwards, so callers set their own again before drawing on.
void DrawTrace(QPainter& p, const QRectF& area, int beats, const QPen& pen) {
    QPainterPath path;
    const int steps = static_cast<int>(area.width());
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps * beats;
        // Qt's y axis points down, so the value is subtracted to make a positive one rise. The
        // full range of -1 to 1 fills the height of the area.
        const double y = area.center().y() - Beat(t - std::floor(t)) * area.height() / 2;
        const double x = area.left() + i;
        if (i == 0) {
            path.moveTo(x, y);
        } else {
            path.lineTo(x, y);
        }
    }
    p.setPen(pen);
    // drawPath also fills with the current brush, even when the path is open, so a brush left by
    // the caller would colour the space under the curve.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// ECG paper at 4 pixels per millimetre: a thin line every 1 mm, a strong one every 5 mm.
QImage Paper(int w, int h, const QColor& paper, const QColor& fine, const QColor& strong) {
    QImage image = Blank(w, h, paper);
    QPainter p(&image);
    // The strong lines come second because they fall on every fifth fine line and have to cover
    // it. Antialiasing stays off, which keeps the lines one pixel wide and sharp.
    for (int pass = 0; pass < 2; ++pass) {
        const int step = pass == 0 ? 4 : 20;
        p.setPen(QPen(pass == 0 ? fine : strong, 1));
        for (int x = 0; x < w; x += step) {
            p.drawLine(x, 0, x, h - 1);
        }
        for (int y = 0; y < h; y += step) {
            p.drawLine(0, y, w - 1, y);
        }
    }
    return image;
}

// Paints from back to front on a fixed 600 x 360 image. The trace keeps to the strip from y = 190
// to 310, below the subtitle, which ends at 142, and above the bottom row, which starts at 312.
void Splash(const QString& name, const QString& subtitle, const QString& note) {
    QImage image = Blank(600, 360);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(12, 40, 84));
    sky.setColorAt(1, QColor(30, 92, 150));
    p.fillRect(image.rect(), sky);
    DrawTrace(p, QRectF(0, 190, 600, 120), 4, QPen(QColor(120, 230, 160, 200), 3));
    p.setPen(Qt::white);
    p.setFont(Font(44, true));
    p.drawText(QRect(0, 50, 600, 60), Qt::AlignCenter, QStringLiteral("Quorvi PC Base"));
    p.setFont(Font(18));
    p.drawText(QRect(0, 112, 600, 30), Qt::AlignCenter, subtitle);
    p.setFont(Font(14));
    p.setPen(QColor(200, 220, 240));
    // The version is drawn by the splash window itself, left of the maker's name, so that the
    // picture never carries a stale one.
    p.drawText(QRect(0, 312, 590, 24), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Kestrovia"));
    // This text shares its row with the one aligned to the right, so a translation has to be short
    // enough not to run into it.
    p.drawText(QRect(12, 312, 400, 24), Qt::AlignLeft | Qt::AlignVCenter, note);
    // Ends the painting before the image is saved; the painter's own destructor would run only
    // after Save.
    p.end();
    Save(image, name);
}

// The first string becomes the heading and the others become wrapped paragraphs below it. The card
// does not grow with its text and nothing checks the fit, so a longer translation has to be tried
// against the height of 250 pixels.
void SearchHelp(const QString& name, const QStringList& lines) {
    QImage image = Blank(440, 250, QColor(255, 255, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 120, 90), 2));
    // The pen is centred on the rectangle's edge, so the rectangle is pulled inwards to keep the 2
    // pixel frame whole within the image.
    p.drawRect(image.rect().adjusted(1, 1, -2, -2));
    p.setPen(QColor(20, 40, 90));
    p.setFont(Font(20, true));
    // value(0) gives an empty string for an empty list, where at(0) would be out of range.
    p.drawText(QRect(16, 12, 408, 30), Qt::AlignLeft | Qt::AlignVCenter, lines.value(0));
    p.setFont(Font(14));
    p.setPen(Qt::black);
    int y = 52;
    for (int i = 1; i < lines.size(); ++i) {
        const QRect box(16, y, 408, 200);
        // The text is measured with the same font, box and wrap flag as it is drawn with, so y
        // moves on by its true height plus a gap of 10. A paragraph 34 pixels high takes y from 52
        // to 96.
        const QRect used = p.boundingRect(box, Qt::TextWordWrap, lines.at(i));
        p.drawText(box, Qt::TextWordWrap, lines.at(i));
        y += used.height() + 10;
    }
    p.end();
    Save(image, name);
}

// A round button face with a symbol drawn by the given function.
template <typename Draw>
void Button(const QString& name, const QColor& colour, Draw draw) {
    QImage image = Blank(48, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The centre lies up and to the left of the middle at (24, 24), which puts the light spot
    // there. Beyond the radius of 30 the plain colour goes on.
    QRadialGradient face(18, 16, 30);
    face.setColorAt(0, colour.lighter(150));
    face.setColorAt(1, colour);
    p.setBrush(face);
    p.setPen(QPen(colour.darker(160), 1.5));
    p.drawRoundedRect(QRectF(2, 2, 44, 44), 10, 10);
    // The symbol functions start from this white pen and white brush, so closed shapes come out
    // filled. A symbol that needs outlines has to switch the brush off itself.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    draw(p);
    p.end();
    Save(image, name);
}

void LabelButton(const QString& name, const QString& text, const QColor& colour) {
    QImage image = Blank(140, 48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 48);
    face.setColorAt(0, colour.lighter(140));
    face.setColorAt(1, colour);
    p.setBrush(face);
    p.setPen(QPen(colour.darker(160), 1.5));
    p.drawRoundedRect(QRectF(1, 1, 138, 46), 10, 10);
    p.setPen(Qt::white);
    QFont font = Font(15, true);
    p.setFont(font);
    // The limit of 126 leaves 7 pixels free on each side of the 140 pixel button. The font shrinks
    // by one pixel at a time: a text 140 wide at size 15 is about 131 at 14 and 121 at 13, where
    // the loop stops. It also stops at size 8, even if the text is still too wide.
    while (QFontMetrics(font).horizontalAdvance(text) > 126 && font.pixelSize() > 8) {
        font.setPixelSize(font.pixelSize() - 1);
        // The painter holds its own copy of the font, so each new size has to be set on it again.
        p.setFont(font);
    }
    p.drawText(QRect(0, 0, 140, 48), Qt::AlignCenter, text);
    p.end();
    Save(image, name);
}

// Paints in layers: the body, a dark screen on it, then a trace two pixels inside the screen's
// left and right edges. The label has 68 pixels of width and is not shrunk to fit, so it has to be
// short.
void Recorder(const QString& name, const QColor& body, const QString& label) {
    QImage image = Blank(96, 96);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(body);
    p.setPen(QPen(body.darker(170), 2));
    p.drawRoundedRect(QRectF(14, 8, 68, 80), 12, 12);
    p.setBrush(QColor(20, 30, 40));
    p.drawRoundedRect(QRectF(22, 16, 52, 30), 4, 4);
    DrawTrace(p, QRectF(24, 20, 48, 22), 2, QPen(QColor(90, 230, 120), 1.5));
    // DrawTrace has left its green pen in the painter, and the label would be written in that
    // colour.
    p.setPen(QPen(body.darker(200), 1));
    p.setFont(Font(11, true));
    p.drawText(QRect(14, 50, 68, 16), Qt::AlignCenter, label);
    // The lead cable.
    p.setPen(QPen(QColor(60, 60, 60), 3));
    p.drawLine(48, 88, 48, 95);
    p.setBrush(QColor(230, 80, 60));
    // Without this the thick pen of the cable would also outline the two small discs.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(36, 74), 4, 4);
    p.setBrush(QColor(80, 180, 90));
    p.drawEllipse(QPointF(60, 74), 4, 4);
    p.end();
    Save(image, name);
}

// Everything sits at fixed coordinates, and the later parts are placed by the earlier ones: the
// dashed link runs from 110 to 274, which leaves 6 pixels to the screen's edge at 104 and to the
// server's at 280.
void NetworkExample() {
    QImage image = Blank(380, 150, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The PC.
    p.setBrush(QColor(210, 225, 240));
    p.setPen(QPen(QColor(40, 60, 90), 2));
    p.drawRoundedRect(QRectF(14, 30, 90, 62), 6, 6);
    p.drawRect(QRectF(44, 92, 30, 8));
    p.drawRect(QRectF(30, 100, 58, 6));
    DrawTrace(p, QRectF(20, 40, 78, 40), 2, QPen(QColor(0, 120, 60), 1.5));
    // The server.
    p.setPen(QPen(QColor(40, 60, 90), 2));
    p.setBrush(QColor(225, 225, 225));
    p.drawRoundedRect(QRectF(280, 18, 70, 100), 6, 6);
    for (int i = 0; i < 3; ++i) {
        p.drawLine(290, 40 + 22 * i, 340, 40 + 22 * i);
    }
    p.setBrush(QColor(60, 200, 90));
    p.drawEllipse(QPointF(332, 106), 4, 4);
    // The link.
    p.setPen(QPen(QColor(40, 60, 90), 2, Qt::DashLine));
    p.drawLine(110, 62, 274, 62);
    p.setPen(QColor(20, 20, 20));
    p.setFont(Font(13, true));
    p.drawText(QRect(110, 34, 164, 22), Qt::AlignCenter, QStringLiteral("192.168.2.22 : 4050"));
    p.setFont(Font(12));
    p.drawText(QRect(110, 66, 164, 20), Qt::AlignCenter, QStringLiteral("TCP/IP"));
    p.drawText(QRect(0, 122, 120, 20), Qt::AlignCenter, QStringLiteral("Quorvi PC Base"));
    p.drawText(QRect(250, 122, 130, 20), Qt::AlignCenter, QStringLiteral("Server"));
    p.end();
    Save(image, "bmp/network_example1.png");
}

QImage Icon(int size) {
    QImage image = Blank(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All later coordinates are on a grid of 256 units, whatever the size asked for. At size 48
    // the factor is 0.1875, so the trace's pen of 10 units becomes just under 2 pixels wide.
    p.scale(size / 256.0, size / 256.0);
    QLinearGradient face(0, 0, 0, 256);
    face.setColorAt(0, QColor(30, 100, 170));
    face.setColorAt(1, QColor(12, 44, 92));
    p.setBrush(face);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    // A heart outline behind the trace.
    QPainterPath heart;
    heart.moveTo(128, 214);
    // The two curves mirror each other about x = 128: the control points 20 and 236, and 40 and
    // 216, each add up to 256. The second ends where the first began, which closes the outline.
    heart.cubicTo(20, 140, 40, 40, 128, 84);
    heart.cubicTo(216, 40, 236, 140, 128, 214);
    p.setBrush(QColor(230, 70, 80, 200));
    p.drawPath(heart);
    DrawTrace(p, QRectF(16, 70, 224, 140), 2, QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap));
    p.end();
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Fonts and text need this object, so it comes before any drawing. It also takes Qt's own
    // options, such as the platform, out of argc and argv, which is why the count is tested only
    // afterwards.
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorvi-make-pictures OUT_DIR\n");
        return 2;
    }
    // Save joins its names to this path, so it has to be set before the first picture.
    g_szOut = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

    Splash("bmp/splash_en.png", QStringLiteral("12-lead resting electrocardiography"),
           QStringLiteral("Starting…"));
    Splash("bmp/splash_fr.png", QStringLiteral("Électrocardiographie de repos 12 dérivations"),
           QStringLiteral("Démarrage…"));

    // The viewer's backgrounds: 480 x 300 mm of paper.
    Save(Paper(1920, 1200, QColor(255, 251, 222), QColor(246, 222, 160), QColor(226, 178, 96)),
         "bmp/background_yellow.png");
    // The coloured papers differ only in their three colours, given as ground, fine line and
    // strong line.
    Save(Paper(1920, 1200, QColor(236, 244, 255), QColor(196, 214, 242), QColor(128, 160, 214)),
         "bmp/background_blue.png");
    Save(Paper(1920, 1200, QColor(255, 240, 242), QColor(248, 200, 208), QColor(230, 134, 150)),
         "bmp/background_pink.png");
    // The analysis window's reference-beat panel: the same paper, 200 x 175 mm.
    Save(Paper(800, 700, QColor(255, 240, 242), QColor(248, 200, 208), QColor(230, 134, 150)),
         "bmp/background_ana.png");

    SearchHelp("bmp/search_help_en.png",
               {QStringLiteral("Quick find"),
                QStringLiteral("Tick a field and type the first letters or digits of the "
                               "number, first name, surname or birth date (YYYY.MM.DD)."),
                QStringLiteral("Case does not matter. Several fields can be used together: the "
                               "patient who matches the most fields is selected."),
                QStringLiteral("Unticking a field clears it.")});
    SearchHelp("bmp/search_help_pl.png",
               {QStringLiteral("Szybkie wyszukiwanie"),
                QStringLiteral("Zaznacz pole i wpisz początkowe litery lub cyfry numeru, imienia, "
                               "nazwiska albo daty urodzenia (RRRR.MM.DD)."),
                QStringLiteral("Wielkość liter nie ma znaczenia. Można użyć kilku pól naraz: "
                               "wybrany zostaje pacjent zgodny z największą liczbą pól."),
                QStringLiteral("Odznaczenie pola czyści jego zawartość.")});
    SearchHelp("bmp/search_help_fr.png",
               {QStringLiteral("Recherche rapide"),
                QStringLiteral("Cochez un champ et tapez les premières lettres ou chiffres du "
                               "numéro, du prénom, du nom ou de la date de naissance "
                               "(AAAA.MM.JJ)."),
                QStringLiteral("Majuscules et minuscules sont équivalentes. Plusieurs champs "
                               "peuvent être combinés : le patient qui correspond au plus grand "
                               "nombre de champs est sélectionné."),
                QStringLiteral("Décocher un champ l'efface.")});
    SearchHelp("bmp/search_help_it.png",
               {QStringLiteral("Ricerca rapida"),
                QStringLiteral("Spuntare un campo e digitare le prime lettere o cifre del numero, "
                               "del nome, del cognome o della data di nascita (AAAA.MM.GG)."),
                QStringLiteral("Maiuscole e minuscole sono equivalenti. Si possono usare più "
                               "campi insieme: viene selezionato il paziente che corrisponde al "
                               "maggior numero di campi."),
                QStringLiteral("Togliendo la spunta il campo viene svuotato.")});

    const QColor green(40, 150, 70);
    const QColor red(190, 50, 45);
    const QColor blue(40, 90, 170);
    const QColor grey(110, 115, 125);
    const QColor amber(215, 140, 20);
    Button("bmp/start_button.png", green, [](QPainter& p) {
        // The mean of the three x values, (18 + 36 + 18) / 3, is 24, so the triangle looks centred
        // on the 48 pixel face although its box is not.
        p.drawPolygon(QPolygonF({QPointF(18, 13), QPointF(36, 24), QPointF(18, 35)}));
    });
    Button("bmp/stop_button.png", red, [](QPainter& p) { p.drawRect(QRectF(15, 15, 18, 18)); });
    Button("bmp/wait_button.png", amber, [](QPainter& p) {
        // With the white brush the circle would be a full disc, and the white hands could not be
        // seen on it.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(24, 24), 12, 12);
        p.drawLine(24, 24, 24, 15);
        p.drawLine(24, 24, 31, 27);
    });
    Button("bmp/close_button.png", grey, [](QPainter& p) {
        p.drawLine(16, 16, 32, 32);
        p.drawLine(32, 16, 16, 32);
    });
    Button("bmp/begin_button.png", blue, [](QPainter& p) {
        p.drawLine(14, 14, 14, 34);
        p.drawPolygon(QPolygonF({QPointF(34, 14), QPointF(18, 24), QPointF(34, 34)}));
    });
    // The mirror image of the begin button about x = 24: 14 and 34 change places, and so do 18 and
    // 30. A change to one symbol should be made to both.
    Button("bmp/end_button.png", blue, [](QPainter& p) {
        p.drawLine(34, 14, 34, 34);
        p.drawPolygon(QPolygonF({QPointF(14, 14), QPointF(30, 24), QPointF(14, 34)}));
    });
    Button("bmp/prev_button.png", blue, [](QPainter& p) {
        p.drawPolygon(QPolygonF({QPointF(30, 13), QPointF(16, 24), QPointF(30, 35)}));
    });
    Button("bmp/next_button.png", blue, [](QPainter& p) {
        p.drawPolygon(QPolygonF({QPointF(18, 13), QPointF(32, 24), QPointF(18, 35)}));
    });
    Button("bmp/nextpage_button.png", blue, [](QPainter& p) {
        p.drawPolygon(QPolygonF({QPointF(12, 14), QPointF(24, 24), QPointF(12, 34)}));
        p.drawPolygon(QPolygonF({QPointF(24, 14), QPointF(36, 24), QPointF(24, 34)}));
    });
    Button("bmp/desc_button.png", grey, [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(15, 11, 18, 26));
        // The thinner pen leaves clear gaps of 3 pixels between text lines that are 5 apart.
        p.setPen(QPen(Qt::white, 2));
        for (int i = 0; i < 4; ++i) {
            p.drawLine(19, 17 + 5 * i, 29, 17 + 5 * i);
        }
    });
    Button("bmp/patie_button.png", blue, [](QPainter& p) {
        p.drawEllipse(QPointF(24, 17), 6, 6);
        // Qt counts these angles in sixteenths of a degree, so 180 * 16 is half a turn. Starting
        // from 0 it gives the upper half of the ellipse, from y = 26 to a flat edge at 37.
        p.drawChord(QRectF(12, 26, 24, 22), 0, 180 * 16);
    });
    Button("bmp/email_button.png", amber, [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(12, 15, 24, 18));
        p.drawPolyline(QPolygonF({QPointF(12, 15), QPointF(24, 25), QPointF(36, 15)}));
    });
    Button("bmp/pdf_button.png", red, [](QPainter& p) {
        p.setPen(Qt::white);
        p.setFont(Font(15, true));
        p.drawText(QRect(0, 0, 48, 48), Qt::AlignCenter, QStringLiteral("PDF"));
    });
    // Kept in a variable because two buttons show the same symbol on different colours.
    const auto printer = [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(12, 20, 24, 12));
        p.drawRect(QRectF(17, 12, 14, 8));
        p.drawRect(QRectF(17, 30, 14, 8));
    };
    Button("bmp/printer_button.png", grey, printer);
    Button("bmp/printer_button2.png", blue, printer);

    LabelButton("bmp/review_en.png", QStringLiteral("Review"), blue);
    LabelButton("bmp/review_pl.png", QStringLiteral("Przegląd"), blue);
    LabelButton("bmp/review_fr.png", QStringLiteral("Consultation"), blue);
    LabelButton("bmp/review_it.png", QStringLiteral("Revisione"), blue);
    LabelButton("bmp/data_base_en.png", QStringLiteral("Data base"), grey);
    LabelButton("bmp/data_base_pl.png", QStringLiteral("Baza danych"), grey);
    LabelButton("bmp/data_base_fr.png", QStringLiteral("Base de données"), grey);
    LabelButton("bmp/data_base_it.png", QStringLiteral("Archivio"), grey);
    LabelButton("bmp/analysis_en.png", QStringLiteral("Analysis"), green);

    Recorder("bmp/micro4.png", QColor(235, 238, 242), QStringLiteral("QUORVI"));
    Recorder("bmp/micro2.png", QColor(220, 232, 245), QStringLiteral("S/N"));
    Recorder("bmp/micro3.png", QColor(200, 200, 200), QStringLiteral("?"));
    NetworkExample();

    Save(Icon(256), "bmp/quorvi_icon.png");
    Save(Icon(256), "desktop/quorvi-pc.png");
    // Drawn anew at 48 pixels through the scale in Icon, not shrunk from the large image.
    Save(Icon(48), "desktop/quorvi-pc-48.png");
    // Pictures that were written stay in place even when another one failed; the status only tells
    // a calling script that the set is incomplete.
    return g_nFailures == 0 ? 0 : 1;
}
