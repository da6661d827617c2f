#pragma once
// The QR symbol of a registered invoice's check address: libqrencode at
// error correction M, drawn as a black-on-white image with its quiet zone.
#include <QImage>
#include <QString>

namespace registro {

// The symbol of texto (8-bit mode), modulo pixels per module, with a quiet
// zone of four modules on every side. A null image when it cannot be encoded.
QImage imagenQr(const QString& texto, int modulo = 8);

} // namespace registro
