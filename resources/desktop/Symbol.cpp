// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the scalable icon into a square PNG, for icon themes and launchers that want fixed sizes.
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Aufruf: %s <svg> <png> <kantenlaenge>\n", argv[0]);
        return 2;
    }
    const int kante = std::atoi(argv[3]);
    QImageReader leser(QString::fromLocal8Bit(argv[1]));
    leser.setScaledSize({kante, kante});
    const QImage bild = leser.read();
    if (bild.isNull() || bild.size() != QSize(kante, kante) || !bild.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(leser.errorString()));
        return 1;
    }
    return 0;
}
