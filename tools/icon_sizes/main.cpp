// zorviftp-icon-sizes SOURCE.png OUTPUT_DIR SIZE...: writes OUTPUT_DIR/SIZExSIZE/zorviftp.png for each
// size, scaled smoothly from the large application icon, for the desktop's icon theme folders.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

// Reads the source image once, then creates a folder and saves a scaled copy for each size in
// turn. The first bad size or failed write ends the run, so icons written before it stay on disk.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: zorviftp-icon-sizes SOURCE.png OUTPUT_DIR SIZE...\n", stderr);
        return 2;
    }
    const QImage source(QString::fromLocal8Bit(argv[1]));
    if (source.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi gives 0 for text that does not start with a number, so such arguments are rejected
        // together with zero and negative sizes.
        if (size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1").arg(size);
        if (!output.mkpath(folder)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(output.filePath(folder)));
            return 1;
        }
        // The aspect ratio is kept: a 1024 x 512 source at size 64 becomes 64 x 32.
        const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString target = output.filePath(folder + QStringLiteral("/zorviftp.png"));
        if (!scaled.save(target, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
