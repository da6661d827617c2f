/*
 * Encodes the text in 8-bit mode at level M and paints each dark module as a modulo-sized black
 * square on white, inside a four-module border. A 21-module symbol at 8 pixels gives a 232-pixel
 * square.
 */
#include "registro/Qr.h"

#include <QPainter>
#include <qrencode.h>

#include <memory>

namespace registro {

QImage imagenQr(const QString& texto, int modulo)
{
    const QByteArray u = texto.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(QRcode_encodeString8bit(u.constData(), 0, QR_ECLEVEL_M),
                                                      &QRcode_free);
    if (!qr)
        return {};
    const int n = qr->width;
    const int borde = 4;
    QImage img((n + 2 * borde) * modulo, (n + 2 * borde) * modulo, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (qr->data[y * n + x] & 1)
                p.fillRect((x + borde) * modulo, (y + borde) * modulo, modulo, modulo, Qt::black);
    return img;
}

} // namespace registro
