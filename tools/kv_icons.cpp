// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's icon (the shapes of data/kvdokman.svg) as PNG files of the hicolor sizes:
//   kv_icons <output folder> <size>...   writes <output folder>/<size>/kvdokman.png
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

// Draws on a 64-unit grid scaled to the requested size: for size 32 the scale is 0.5, so the page
// corner (52, 60) lands at (26, 30).
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so only the drawn shapes are opaque in the PNG.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    const auto pen = [](const char* colour, qreal width) {
        QPen stroke{QColor(QLatin1String(colour)), width};
        stroke.setJoinStyle(Qt::RoundJoin);
        stroke.setCapStyle(Qt::RoundCap);
        return stroke;
    };
    QPainterPath page;
    page.moveTo(14, 4);
    page.lineTo(40, 4);
    page.lineTo(52, 16);
    page.lineTo(52, 60);
    page.lineTo(14, 60);
    page.closeSubpath();
    p.setPen(pen("#50607a", 2));
    p.setBrush(Qt::white);
    p.drawPath(page);
    // The path is left open, but drawPath still fills it as if closed, shading the folded-corner
    // triangle over the page.
    QPainterPath corner;
    corner.moveTo(40, 4);
    corner.lineTo(40, 16);
    corner.lineTo(52, 16);
    p.setBrush(QColor(QLatin1String("#dfe6f0")));
    p.drawPath(corner);
    p.setPen(pen("#9aa8bc", 2.5));
    p.drawLine(QLineF(20, 24, 44, 24));
    p.drawLine(QLineF(20, 30, 44, 30));
    p.drawLine(QLineF(20, 36, 36, 36));
    // Drawn last so it lies over the page's left edge: it runs from x 4 to 42, and the page starts
    // at 14.
    QPainterPath arrow;
    arrow.moveTo(4, 42);
    arrow.lineTo(26, 42);
    arrow.lineTo(26, 35);
    arrow.lineTo(42, 47);
    arrow.lineTo(26, 59);
    arrow.lineTo(26, 52);
    arrow.lineTo(4, 52);
    arrow.closeSubpath();
    p.setPen(pen("#000080", 1.5));
    p.setBrush(QColor(QLatin1String("#4669dc")));
    p.drawPath(arrow);
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv); // shapes only: no window system needed
    const QStringList args = app.arguments();
    // At least an output folder and one size are needed, else exit code 2.
    if (args.size() < 3)
        return 2;
    for (int i = 2; i < args.size(); ++i) {
        const int size = args.at(i).toInt();
        const QString folder = args.at(1) + u'/' + QString::number(size);
        // A size that is not a positive number stops the run with 1; sizes already written stay on
        // disk.
        if (size <= 0 || !QDir().mkpath(folder) ||
            !drawIcon(size).save(folder + QStringLiteral("/kvdokman.png")))
            return 1;
    }
    return 0;
}
