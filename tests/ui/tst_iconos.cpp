// The pictures of the commands: one distinct, readable picture per command of
// the list family's bar and of the main window's own ones.
#include "ui/Iconos.h"

#include <QImage>
#include <QTest>

class TstIconos : public QObject {
    Q_OBJECT
private slots:
    void distintosYLegibles();
    void comoUnIconoDePixmaps();
};

void TstIconos::distintosYLegibles()
{
    // The list bar (Añadir ... Cerrar, Pesetas/Euros, companies' Seleccionar)
    // and the main window's pictured commands.
    const QStringList nombres = {"ActNuevo", "ActModificar", "ActEliminar", "ActZoom", "ActBuscar",
                                 "ActRefrescar", "ActImprimir", "ActCerrar", "ActPts", "ActEuros",
                                 "ActSeleccionar", "ActEmpresas", "ActCopiaSeguridad"};
    QList<QImage> imagenes;
    for (const QString& n : nombres) {
        const QIcon icono = iconos::accion(n);
        QVERIFY2(!icono.isNull(), qPrintable(n));
        const QImage img = icono.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(img.size(), QSize(16, 16));
        // Readable at 16 pixels: a good part of the square is drawn.
        int tinta = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                tinta += qAlpha(img.pixel(x, y)) > 128;
        QVERIFY2(tinta >= 16 * 16 / 8, qPrintable(n));
        for (int i = 0; i < imagenes.size(); ++i)
            QVERIFY2(imagenes[i] != img, qPrintable(nombres[i] + QStringLiteral(" = ") + n));
        imagenes << img;
    }
    // The main window's Salir leaves as the lists' Cerrar does; a name
    // without a picture has none (the main window then draws its letters).
    QCOMPARE(iconos::accion("ActSalir").pixmap(16, 16).toImage(), iconos::accion("ActCerrar").pixmap(16, 16).toImage());
    QVERIFY(iconos::accion("ActComerciales").isNull());
    QVERIFY(iconos::letras("C", Qt::blue).pixmap(16, 16).toImage() != iconos::letras("Cl", Qt::blue).pixmap(16, 16).toImage());
}

// The pictures are drawn when first shown, at 16, 24 and 32 pixels: at any
// size, in any mode, an icon answers as a plain icon holding those three
// pixmaps would (a toolbar's 18 pixels, a disabled command's grey), also
// when copied before it was ever drawn.
void TstIconos::comoUnIconoDePixmaps()
{
    for (const QIcon& icono : {iconos::accion("ActNuevo"), iconos::letras("Cl", Qt::blue)}) {
        const QIcon copia = icono;   // shares the undrawn picture
        QIcon plano;
        for (int lado : {16, 24, 32})
            plano.addPixmap(icono.pixmap(lado, lado));
        QCOMPARE(copia.availableSizes(), plano.availableSizes());
        for (const QIcon::Mode modo : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            for (int lado : {16, 18, 22, 24, 32, 48}) {
                const QString caso = QStringLiteral("modo %1, %2 px").arg(int(modo)).arg(lado);
                QCOMPARE(copia.actualSize(QSize(lado, lado), modo), plano.actualSize(QSize(lado, lado), modo));
                QVERIFY2(copia.pixmap(lado, lado, modo).toImage() == plano.pixmap(lado, lado, modo).toImage(),
                         qPrintable(caso));
            }
        QVERIFY(icono.pixmap(16, 16, QIcon::Disabled).toImage() != icono.pixmap(16, 16).toImage());
    }
}

QTEST_MAIN(TstIconos)
#include "tst_iconos.moc"
