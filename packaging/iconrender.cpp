// SPDX-License-Identifier: MIT
// iconrender: writes the console's window icon (an XPM picture) as the PNG
// files of the desktop's icon theme, so the menu shows the same picture as
// the window. Sizes are whole multiples of the picture, scaled pixel by
// pixel, so the larger icon stays as sharp as the small one.
//
//   iconrender <picture.xpm> <size> <out.png> [<size> <out.png> ...]

#include <QImage>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 4 || (argc - 2) % 2 != 0) {
        std::fputs("usage: iconrender <picture.xpm> <size> <out.png> [<size> <out.png> ...]\n", stderr);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QImage picture;
    if (!picture.load(source, "XPM")) {
        std::fprintf(stderr, "iconrender: cannot read %s as an XPM picture\n", argv[1]);
        return 1;
    }
    if (picture.width() != picture.height()) {
        std::fprintf(stderr, "iconrender: %s is %d x %d, not square\n", argv[1], picture.width(), picture.height());
        return 1;
    }
    picture = picture.convertToFormat(QImage::Format_ARGB32);

    for (int i = 2; i < argc; i += 2) {
        bool isNumber = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&isNumber);
        if (!isNumber || size < picture.width() || size % picture.width() != 0) {
            std::fprintf(stderr, "iconrender: size %s is not a whole multiple of %d\n", argv[i], picture.width());
            return 2;
        }
        const QImage icon = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!icon.save(QString::fromLocal8Bit(argv[i + 1]), "PNG")) {
            std::fprintf(stderr, "iconrender: cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
