// Draws the application icon: a dark rounded tile holding a blue folder with an upload and a download
// arrow. The same list of shapes is painted into the 1024 x 1024 PNG and written out as SVG, so the
// two files always show the same picture.
//
//   draw_app_icon OUT.png OUT.svg
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Builds one list of vector shapes and renders it twice: through QPainter into a PNG image, and as
// SVG text. Both renderers walk the list from the start, so its order is the stacking order and
// later shapes cover earlier ones. Coordinates are literal units on a 1024 grid, so changing this
// constant resizes the canvas without scaling the drawing.
constexpr int kSide = 1024;

struct Gradient {
    QPointF from;
    QPointF to;
    QColor start;
    QColor end;
};

// iconShapes fills these fields by position, so their order matters. When a gradient is present
// both renderers ignore fill, which is why those entries leave it empty.
struct Shape {
    QPainterPath path;
    std::optional<Gradient> gradient; // else the solid fill
    QColor fill;
    QColor stroke; // invalid: no outline
    double strokeWidth = 0;
};

QPainterPath roundedRect(double x, double y, double w, double h, double r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& p : points) {
        if (first) {
            path.moveTo(p);
            first = false;
        } else {
            path.lineTo(p);
        }
    }
    path.closeSubpath();
    return path;
}

// A thick arrow along x = cx from the tail's y to the tip's y (upwards when tip < tail).
QPainterPath arrow(double cx, double tail, double tip) {
    const double direction = tip < tail ? -1.0 : 1.0;
    const double headLength = 128;
    const double headHalf = 96;
    const double shaftHalf = 36;
    // The neck, where shaft and head meet, lies 128 units back from the tip. For arrow(404, 716,
    // 432) the direction is -1, so it is 432 + 128 = 560; for arrow(620, 440, 724) it is 724 - 128
    // = 596. Tail and tip must be more than 128 apart, or the shaft vanishes or folds back into
    // the head.
    const double neck = tip - direction * headLength;
    return polygon({{cx - shaftHalf, tail},
                    {cx - shaftHalf, neck},
                    {cx - headHalf, neck},
                    {cx, tip},
                    {cx + headHalf, neck},
                    {cx + shaftHalf, neck},
                    {cx + shaftHalf, tail}});
}

std::vector<Shape> iconShapes() {
    std::vector<Shape> shapes;
    // The tile.
    shapes.push_back({roundedRect(100, 100, 824, 824, 186),
                      Gradient{{512, 100}, {512, 924}, QColor(0x2a, 0x38, 0x5a), QColor(0x0c, 0x12, 0x22)},
                      {},
                      QColor(255, 255, 255, 30),
                      6});
    // Shadow under the folder.
    shapes.push_back({roundedRect(204, 392, 616, 420, 56), std::nullopt, QColor(0, 0, 0, 90), {}, 0});
    // Folder back with its tab.
    QPainterPath back = roundedRect(212, 300, 600, 460, 48).united(roundedRect(212, 250, 262, 120, 40));
    // united() has merged body and tab into one outline without overlap. QPainterPath fills
    // odd-even by default while the SVG asks for nonzero, so overlapping subpaths would leave a
    // hole in the PNG but not in the SVG.
    shapes.push_back({back,
                      Gradient{{512, 250}, {512, 760}, QColor(0x2c, 0x6e, 0xd8), QColor(0x1a, 0x45, 0x9a)},
                      {},
                      {},
                      0});
    // Folder front.
    shapes.push_back({roundedRect(212, 372, 600, 412, 48),
                      Gradient{{512, 372}, {512, 784}, QColor(0x5a, 0xaf, 0xff), QColor(0x2b, 0x74, 0xe6)},
                      {},
                      QColor(255, 255, 255, 70),
                      4});
    // Upload (green) and download (white) arrows on the front.
    shapes.push_back(
        {arrow(404, 716, 432), std::nullopt, QColor(0x30, 0xd1, 0x58), QColor(0x30, 0xd1, 0x58), 22});
    // The outline has the fill's colour and is centred on the edge, so it adds 11 units on each
    // side: the 72-unit shaft appears 94 wide. Its round joins soften the corners.
    shapes.push_back(
        {arrow(620, 440, 724), std::nullopt, QColor(0xf4, 0xf8, 0xff), QColor(0xf4, 0xf8, 0xff), 22});
    return shapes;
}

QBrush brushFor(const Shape& shape) {
    if (!shape.gradient) {
        return shape.fill;
    }
    QLinearGradient gradient(shape.gradient->from, shape.gradient->to);
    gradient.setColorAt(0, shape.gradient->start);
    gradient.setColorAt(1, shape.gradient->end);
    return gradient;
}

QImage paint(const std::vector<Shape>& shapes) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the area outside the tile must be cleared first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Shape& shape : shapes) {
        if (shape.stroke.isValid()) {
            painter.setPen(QPen(shape.stroke, shape.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        } else {
            // The painter keeps its pen between shapes; without this the shape would inherit the
            // previous outline.
            painter.setPen(Qt::NoPen);
        }
        painter.setBrush(brushFor(shape));
        painter.drawPath(shape.path);
    }
    return image;
}

QString number(double value) {
    // QString::number ignores the locale, so the decimal separator is the point that SVG requires.
    // An alpha of 30 / 255 becomes 0.12.
    return QString::number(value, 'f', 2);
}

QString svgColor(const QColor& color) {
    // HexRgb drops the alpha, so svg() writes opacity separately for solid fills and strokes.
    // Gradient stops get none, so gradient colours must be opaque for the two files to match.
    return color.name(QColor::HexRgb);
}

QString svgPathData(const QPainterPath& path) {
    QString data;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            data += QStringLiteral("M%1 %2 ").arg(number(e.x), number(e.y));
        } else if (e.isLineTo()) {
            data += QStringLiteral("L%1 %2 ").arg(number(e.x), number(e.y));
        } else if (e.isCurveTo()) {
            // Qt stores a cubic curve as three consecutive elements: first control point, second
            // control point, end point. Reading the last two here and advancing i past them keeps
            // the loop from meeting them on their own.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            data +=
                QStringLiteral("C%1 %2 %3 %4 %5 %6 ")
                    .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x), number(end.y));
            i += 2;
        }
    }
    return data.trimmed() + QStringLiteral(" Z");
}

QString svg(const std::vector<Shape>& shapes) {
    QString out;
    QTextStream text(&out);
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<!-- ZorviFtp application icon; drawn by tools/app-icon/draw_app_icon.cpp -->\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kSide << "\" height=\"" << kSide
         << "\" viewBox=\"0 0 " << kSide << ' ' << kSide << "\">\n  <defs>\n";
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (const auto& g = shapes[i].gradient) {
            // The id is the shape's index in the list, so the second loop can rebuild it. Solid
            // shapes leave gaps: the current list yields g0, g2 and g3.
            text << "    <linearGradient id=\"g" << i << "\" gradientUnits=\"userSpaceOnUse\" x1=\""
                 << number(g->from.x()) << "\" y1=\"" << number(g->from.y()) << "\" x2=\""
                 << number(g->to.x()) << "\" y2=\"" << number(g->to.y()) << "\">\n"
                 << "      <stop offset=\"0\" stop-color=\"" << svgColor(g->start) << "\"/>\n"
                 << "      <stop offset=\"1\" stop-color=\"" << svgColor(g->end) << "\"/>\n"
                 << "    </linearGradient>\n";
        }
    }
    text << "  </defs>\n";
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& s = shapes[i];
        text << "  <path d=\"" << svgPathData(s.path) << "\" fill-rule=\"nonzero\"";
        if (s.gradient) {
            text << " fill=\"url(#g" << i << ")\"";
        } else {
            text << " fill=\"" << svgColor(s.fill) << "\" fill-opacity=\"" << number(s.fill.alphaF()) << "\"";
        }
        if (s.stroke.isValid()) {
            text << " stroke=\"" << svgColor(s.stroke) << "\" stroke-opacity=\"" << number(s.stroke.alphaF())
                 << "\" stroke-width=\"" << number(s.strokeWidth) << "\" stroke-linejoin=\"round\"";
        }
        text << "/>\n";
    }
    text << "</svg>\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    // Qt removes the options it recognises from argc and argv, so the argument count is checked
    // after this.
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT.png OUT.svg\n", argv[0]);
        return 2;
    }
    const std::vector<Shape> shapes = iconShapes();
    if (!paint(shapes).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(svg(shapes).toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
