// The pictures of the commands: one distinct, readable picture per command of
// the list family's bar and of the main window's own ones.
#include "ui/Iconos.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class TstIconos : public QObject {
    Q_OBJECT
private slots:
    void distintosYLegibles();
    void comoUnIconoDePixmaps();
    void temaDelEscritorioPrimero();
};

void TstIconos::distintosYLegibles()
{
    // The list bar (Añadir ... Cerrar, Pesetas/Euros, companies' Seleccionar),
    // every command of the main window and the calendar's own.
    const QStringList nombres = {"ActNuevo", "ActModificar", "ActEliminar", "ActZoom", "ActBuscar",
                                 "ActRefrescar", "ActImprimir", "ActCerrar", "ActPts", "ActEuros",
                                 "ActSeleccionar", "ActEmpresas", "ActCopiaSeguridad", "ActComerciales",
                                 "ActCliente", "ActUsuarios", "ActGastosComerciales", "ActExtras", "ActFacturas",
                                 "ActAparatos", "ActPlus", "ActCobro", "ActVenta", "ActConfiguracion",
                                 "ActReorganizar", "ActFechaTrabajo", "ActCalendario", "ActCalculadora",
                                 "ActBlocNotas", "ActInformacion", "ActAcercaDe", "ActIrAHoy", "ActMesSiguiente",
                                 "ActMesAnterior", "ActAnoSiguiente", "ActAnoAnterior", "ActSumarDias"};
    QList<QImage> imagenes;
    for (const QString& n : nombres) {
        const QIcon icono = iconos::dibujo(n);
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
    // The main window's Salir leaves as the lists' Cerrar does; an unknown
    // name has no picture (the main window then draws its letters).
    QCOMPARE(iconos::dibujo("ActSalir").pixmap(16, 16).toImage(), iconos::dibujo("ActCerrar").pixmap(16, 16).toImage());
    QCOMPARE(iconos::nombreTema("ActSalir"), iconos::nombreTema("ActCerrar"));
    QVERIFY(iconos::dibujo("ActDesconocida").isNull());
    QVERIFY(iconos::accion("ActDesconocida").isNull());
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

// A command with a freedesktop name shows the desktop theme's picture when
// the theme has it, and the program's drawing when it has not (or when the
// command has no such name).
void TstIconos::temaDelEscritorioPrimero()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString tema = dir.filePath(QStringLiteral("prueba"));
    QVERIFY(QDir().mkpath(tema + QStringLiteral("/16x16/actions")));
    QFile indice(tema + QStringLiteral("/index.theme"));
    QVERIFY(indice.open(QIODevice::WriteOnly));
    indice.write("[Icon Theme]\nName=prueba\nDirectories=16x16/actions\n\n"
                 "[16x16/actions]\nSize=16\nContext=Actions\nType=Fixed\n");
    indice.close();
    QImage rojo(16, 16, QImage::Format_ARGB32);
    rojo.fill(Qt::red);
    QVERIFY(rojo.save(tema + QStringLiteral("/16x16/actions/document-print.png")));

    const QStringList rutas = QIcon::themeSearchPaths();
    const QString antes = QIcon::themeName();
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("prueba"));
    const QImage imprimir = iconos::accion("ActImprimir").pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage nuevo = iconos::accion("ActNuevo").pixmap(16, 16).toImage();
    const QImage comerciales = iconos::accion("ActComerciales").pixmap(16, 16).toImage();
    QIcon::setThemeName(antes);
    QIcon::setThemeSearchPaths(rutas);

    QCOMPARE(iconos::nombreTema("ActImprimir"), QStringLiteral("document-print"));
    QCOMPARE(imprimir, rojo);
    QCOMPARE(nuevo, iconos::dibujo("ActNuevo").pixmap(16, 16).toImage());          // not in that theme
    QCOMPARE(comerciales, iconos::dibujo("ActComerciales").pixmap(16, 16).toImage()); // no standard name
}

QTEST_MAIN(TstIconos)
#include "tst_iconos.moc"
