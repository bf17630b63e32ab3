// The drawn glyphs: strokes with round ends and joins turned into outlines, plus filled shapes, merged
// into one path each.
#include "app/toolkit/glyphs.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>

namespace zorviftp::app::detail {
namespace {

// Builds monochrome vector pictures as painter paths on a square of 24 units, with y growing
// downwards. Small helpers turn point lists into stroked outlines or solid polygons, and the shape
// functions and table entries combine these with boolean operations. glyphPath finds a name in the
// table and runs its maker, so a path is built anew for each call while the table itself is built
// once. The result is meant to be filled, not stroked, which is why lines become outlines here
// first.
constexpr double kLine = 2.0; // stroke width in glyph units

// The stroke is centred on the path, so it adds half the width on each side: the line from (3, 12)
// to (21, 12) at width 2 covers y 11 to 13, and its round caps reach x 2 and 22.
QPainterPath stroked(const QPainterPath& path, double width = kLine) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path).simplified(); // a clean outline, so boolean operations hold
}

QPainterPath polyline(std::initializer_list<QPointF> points, bool closed = false) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& point : points) {
        // The first point must be a moveTo, because a lineTo on an empty path would start from (0,
        // 0) and draw a stray segment.
        first ? path.moveTo(point) : path.lineTo(point);
        first = false;
    }
    // Closing adds the edge back to the first point, so a later stroke rounds that corner as a
    // join instead of leaving two caps there.
    if (closed) {
        path.closeSubpath();
    }
    return path;
}

QPainterPath line(std::initializer_list<QPointF> points) {
    return stroked(polyline(points));
}
QPainterPath outline(std::initializer_list<QPointF> points) {
    return stroked(polyline(points, true));
}
// Without a stroke the corners stay sharp and the shape ends exactly at its points, whereas
// outline() reaches one unit further out.
QPainterPath filled(std::initializer_list<QPointF> points) {
    return polyline(points, true);
}

QPainterPath circle(double cx, double cy, double r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath roundedRect(double x, double y, double w, double h, double r) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Overlapping parts fuse into one area. Appending them as subpaths instead could turn the overlaps
// into holes under the odd-even fill rule.
QPainterPath merged(std::initializer_list<QPainterPath> parts) {
    QPainterPath all;
    for (const QPainterPath& part : parts) {
        all = all.united(part);
    }
    return all;
}

// Small shapes reused by several glyphs.
QPainterPath folderShape() {
    // The tab spans y 4.5 to 8.5 and the body starts at 6.5, so they overlap by two units and fuse
    // without a seam.
    return merged({roundedRect(2.5, 6.5, 19, 13.5, 2), roundedRect(2.5, 4.5, 8, 4, 1.5)});
}
QPainterPath folderOutline() {
    // Stroking the fused shape, not its two rectangles, keeps a line from appearing where the tab
    // meets the body.
    return stroked(folderShape());
}

QPainterPath documentOutline() {
    return outline({{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}});
}
QPainterPath documentFilled() {
    // The sheet's cut corner runs from (14.5, 2) to (20, 7.5), while the removed triangle's long
    // side runs from (14, 2) to (20, 8). The half-unit offset leaves a thin strip between them,
    // which draws the edge of the fold.
    return filled({{5, 2}, {14.5, 2}, {20, 7.5}, {20, 22}, {5, 22}})
        .subtracted(filled({{14, 2}, {14, 8}, {20, 8}}));
}

// The top is the smaller y. With (12, 4, 20, 6.5) the shaft runs from (12, 20) to (12, 4) and the
// head's arms end at (5.5, 10.5) and (18.5, 10.5).
QPainterPath arrowUp(double cx, double top, double bottom, double wing) {
    return merged({line({{cx, bottom}, {cx, top}}),
                   line({{cx - wing, top + wing}, {cx, top}, {cx + wing, top + wing}})});
}
// Rotates about the centre of the square. QTransform applies the last call to the points first, so
// the centre moves to the origin, turns and moves back. Positive angles turn clockwise here: at 90
// degrees a tip at (12, 4) lands on (20, 12).
QPainterPath turned(const QPainterPath& path, double degrees) {
    return QTransform().translate(12, 12).rotate(degrees).translate(-12, -12).map(path);
}

QPainterPath gear(double cx, double cy, double scale) {
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        // A tooth starts 5.5 units from the centre, inside the disc of radius 7.2, so the union
        // below joins it to the disc without a gap.
        tooth.addRect(-1.8, -10.5, 3.6, 5.0);
        teeth.addPath(QTransform().rotate(45.0 * i).map(tooth));
    }
    QPainterPath body = circle(0, 0, 7.2).united(teeth).subtracted(circle(0, 0, 3.0));
    // Scaling happens before the move, so cx and cy are in glyph units whatever the scale.
    return QTransform().translate(cx, cy).scale(scale, scale).map(body);
}

// Drawn upright around the origin as cap, shaft and point with gaps of 0.8 between them, then
// turned. The point at (0, 10.6) ends up at the lower left, near (4.5, 19.5).
QPainterPath pencil() {
    QPainterPath shape;
    shape.addRect(-2.4, -10.0, 4.8, 3.2);
    shape.addRect(-2.4, -6.0, 4.8, 12.0);
    shape.moveTo(-2.4, 6.8);
    shape.lineTo(2.4, 6.8);
    shape.lineTo(0.0, 10.6);
    shape.closeSubpath();
    return QTransform().translate(12, 12).rotate(45.0).map(shape).simplified();
}

QPainterPath trash() {
    return merged({line({{3.5, 6}, {20.5, 6}}), line({{9, 6}, {9, 3.5}, {15, 3.5}, {15, 6}}),
                   outline({{6, 6}, {7, 21}, {17, 21}, {18, 6}}), line({{10, 10}, {10, 17}}),
                   line({{14, 10}, {14, 17}})});
}

QPainterPath infoCircle() {
    return merged({stroked(circle(12, 12, 9)), circle(12, 7.6, 1.4), line({{12, 11}, {12, 17}})});
}

QPainterPath bookmark() {
    return filled({{6, 2.5}, {18, 2.5}, {18, 21.5}, {12, 16.5}, {6, 21.5}});
}

using Maker = std::function<QPainterPath()>;

// The table holds makers instead of finished paths, so the boolean operations are paid for only by
// the names asked for.
const std::map<QString, Maker>& glyphs() {
    static const std::map<QString, Maker> table = {
        {"arrow.up", [] { return arrowUp(12, 4, 20, 6.5); }},
        {"arrow.right", [] { return turned(arrowUp(12, 4, 20, 6.5), 90); }},
        {"arrow.left", [] { return turned(arrowUp(12, 4, 20, 6.5), -90); }},
        {"arrow.up.doc",
         [] {
             return merged({documentOutline(), arrowUp(12.5, 9, 17.5, 3.5)});
         }},
        {"arrow.down.doc",
         [] {
             // The half turn also mirrors x about 12, so the arrow is built at 11.5 to land on
             // 12.5. Its tip moves from y 9 to 15 and its tail from 17.5 to 6.5.
             return merged({documentOutline(), turned(arrowUp(11.5, 9, 17.5, 3.5), 180)});
         }},
        {"arrow.up.doc.fill",
         [] {
             // The arrow is cut out of the solid sheet, since a single-colour shape could not show
             // it drawn on top.
             return documentFilled()
                 .subtracted(stroked(polyline({{12.5, 18}, {12.5, 10}}), 2.2))
                 .subtracted(stroked(polyline({{9, 13.5}, {12.5, 10}, {16, 13.5}}), 2.2));
         }},
        {"arrow.down.doc.fill",
         [] {
             return documentFilled()
                 .subtracted(stroked(polyline({{12.5, 10}, {12.5, 18}}), 2.2))
                 .subtracted(stroked(polyline({{9, 14.5}, {12.5, 18}, {16, 14.5}}), 2.2));
         }},
        {"arrow.clockwise",
         [] {
             QPainterPath arc;
             // Angles count anticlockwise from three o'clock, so 60 starts at the upper right and
             // the sweep of -300 runs clockwise to the upper left, leaving a gap of 60 degrees at
             // the top. Without arcMoveTo, arcTo would add a line from (0, 0).
             arc.arcMoveTo(QRectF(4, 4, 16, 16), 60);
             arc.arcTo(QRectF(4, 4, 16, 16), 60, -300);
             return merged({stroked(arc), filled({{16.2, 2.2}, {21.6, 5.8}, {16.0, 9.6}})});
         }},
        {"arrow.up.right.square",
         [] {
             return merged({stroked(roundedRect(3, 3, 18, 18, 4)), line({{8.5, 15.5}, {15.5, 8.5}}),
                            line({{10, 8.5}, {15.5, 8.5}, {15.5, 14}})});
         }},
        {"network",
         [] {
             QPainterPath meridian;
             meridian.addEllipse(QPointF(12, 12), 3.8, 9);
             return merged({stroked(circle(12, 12, 9)), stroked(meridian), line({{3, 12}, {21, 12}}),
                            line({{5, 7.5}, {19, 7.5}}), line({{5, 16.5}, {19, 16.5}})});
         }},
        {"xmark.octagon",
         [] {
             return merged({outline({{8.3, 3},
                                     {15.7, 3},
                                     {21, 8.3},
                                     {21, 15.7},
                                     {15.7, 21},
                                     {8.3, 21},
                                     {3, 15.7},
                                     {3, 8.3}}),
                            line({{9, 9}, {15, 15}}), line({{15, 9}, {9, 15}})});
         }},
        {"folder", [] { return folderOutline(); }},
        {"folder.fill", [] { return folderShape(); }},
        {"folder.badge.plus",
         [] {
             return merged({folderOutline(), line({{12, 10.5}, {12, 16.5}}), line({{9, 13.5}, {15, 13.5}})});
         }},
        {"folder.badge.gearshape",
         [] {
             // At 0.42 the teeth reach about 4.4 units, so the gear spans y 9.1 to 17.9 and fits
             // inside the outline, whose inner edges lie at 7.5 and 19.
             return merged({folderOutline(), gear(12, 13.5, 0.42)});
         }},
        {"pencil", [] { return pencil(); }},
        {"trash", [] { return trash(); }},
        {"bookmark.fill", [] { return bookmark(); }},
        {"ladybug.fill",
         [] {
             QPainterPath body;
             body.addEllipse(QPointF(12, 14), 6.5, 7.5);
             // The groove is cut before the head is merged. Its round cap reaches up to y 6 and
             // the head down to 8.3, so cutting last would bite into the head.
             return merged({body.subtracted(line({{12, 7}, {12, 22}})), circle(12, 5.5, 2.8),
                            line({{3.5, 11}, {6, 12}}), line({{20.5, 11}, {18, 12}}),
                            line({{3.5, 17.5}, {6, 16.5}}), line({{20.5, 17.5}, {18, 16.5}})});
         }},
        {"info.circle", [] { return infoCircle(); }},
        // The queue controls.
        {"xmark.circle",
         [] {
             return merged({stroked(circle(12, 12, 9)), line({{8.5, 8.5}, {15.5, 15.5}}),
                            line({{15.5, 8.5}, {8.5, 15.5}})});
         }},
        {"pause.circle",
         [] {
             return merged(
                 {stroked(circle(12, 12, 9)), line({{9.5, 8}, {9.5, 16}}), line({{14.5, 8}, {14.5, 16}})});
         }},
        {"play.circle",
         [] {
             return merged({stroked(circle(12, 12, 9)), filled({{9.5, 7.5}, {17, 12}, {9.5, 16.5}})});
         }},
        {"checkmark.circle",
         [] {
             return merged({stroked(circle(12, 12, 9)), line({{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}})});
         }},
        {"doc.fill", [] { return documentFilled(); }},
        // Fallback image names.
        {"action", [] { return gear(12, 12, 1.0); }},
        {"compose", [] { return pencil(); }},
        {"trash-empty", [] { return trash(); }},
        {"folder-smart",
         [] {
             return merged({folderOutline(), gear(12, 13.5, 0.42)});
         }},
        {"bookmarks", [] { return bookmark(); }},
        {"caution",
         [] {
             return merged(
                 {outline({{12, 3}, {21.5, 20}, {2.5, 20}}), line({{12, 9}, {12, 14}}), circle(12, 17, 1.3)});
         }},
        {"triangle-right",
         [] {
             return filled({{7, 4}, {19, 12}, {7, 20}});
         }},
        {"triangle-left",
         [] {
             return filled({{17, 4}, {5, 12}, {17, 20}});
         }},
        {"information", [] { return infoCircle(); }},
        {"documents",
         [] {
             // The rear sheet is an L shape that shares its inner edges with the front sheet, so
             // no line of it shows through the front one.
             return merged({outline({{9, 2.5}, {15.5, 2.5}, {20.5, 7.5}, {20.5, 18}, {9, 18}}),
                            outline({{4, 6.5}, {9, 6.5}, {9, 18}, {15.5, 18}, {15.5, 21.5}, {4, 21.5}})});
         }},
        {"go-right",
         [] {
             // The arrow turns about the centre of the ring: its tip goes from (12, 7) to (17, 12)
             // and its tail to (7, 12), clear of the ring.
             return merged({stroked(circle(12, 12, 9)), turned(arrowUp(12, 7, 17, 4), 90)});
         }},
    };
    return table;
}

} // namespace

// The match is exact and case-sensitive.
std::optional<QPainterPath> glyphPath(const QString& name) {
    const auto found = glyphs().find(name);
    if (found == glyphs().end()) {
        return std::nullopt;
    }
    // The boolean operations that built the path chose its fill rule; holes depend on keeping it.
    return found->second();
}

} // namespace zorviftp::app::detail
