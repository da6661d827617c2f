// A message box naming a path shows it whole: its text is broken at spaces
// only, in lines the box holds without wrapping them again, so no path is
// ever split at one of its slashes; the words are the words given.
#include "ui/CajasMensaje.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <memory>

namespace {
QString pregunta(const QString& ruta)
{
    // The backup question's shape: the path on its own line and inside a sentence.
    return QStringLiteral("Se va a realizar una copia de seguridad de la empresa: \n\nVentas Norte [Ruta: ") + ruta
           + QStringLiteral("]\n\nEn la ruta:\n\n") + ruta + QStringLiteral("\n\n\nATENCIÓN: si en la carpeta ") + ruta
           + QStringLiteral(" hay otra copia de seguridad, se sustituirán sus ficheros: las tablas de la empresa "
                            "(.db), CS.ini y el manifiesto. Los demás ficheros de la carpeta no se modifican.");
}
} // namespace

class TstRutasMensaje : public QObject {
    Q_OBJECT
private slots:
    void rutasEnteras_data()
    {
        QTest::addColumn<QString>("ruta");
        QTest::newRow("corta") << "/tmp/copia";
        QTest::newRow("larga") << "/home/usuario/copias/provenda/2026/diciembre/empresa-0001/lunes";
        QTest::newRow("carpeta de red") << "\\\\servidor\\copias\\VentasNorte\\lunes";
        QTest::newRow("sin ruta") << QString();
    }
    void rutasEnteras()
    {
        QFETCH(QString, ruta);
        const QString texto = ruta.isEmpty() ? QStringLiteral("No hay ninguna empresa abierta de la que hacer la copia "
                                                               "de seguridad. Abra una empresa e inténtelo de nuevo.")
                                             : pregunta(ruta);
        std::unique_ptr<QMessageBox> caja(CajasMensaje::crearCaja(TipoMensaje::Cancelar, texto, QStringLiteral("Copia de seguridad...")));
        caja->show();
        QVERIFY(QTest::qWaitForWindowExposed(caja.get()));
        auto* etiqueta = caja->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(etiqueta);
        const QString visto = etiqueta->text();
        if (ruta.isEmpty()) {
            // Nothing to keep whole: the box as it always was.
            QCOMPARE(visto, texto);
            return;
        }
        // Only spaces became line breaks.
        QCOMPARE(visto.size(), texto.size());
        for (qsizetype i = 0; i < texto.size(); ++i)
            QVERIFY2(visto[i] == texto[i] || (texto[i] == u' ' && visto[i] == u'\n'), qPrintable(visto.left(i + 1)));
        // Every line fits the text's room, so none is wrapped again.
        const QFontMetrics fm(etiqueta->font());
        const int sitio = etiqueta->contentsRect().width();
        const QStringList lineas = visto.split(u'\n');
        for (const QString& l : lineas)
            QVERIFY2(fm.horizontalAdvance(l) <= sitio, qPrintable(QStringLiteral("%1 (%2 px)").arg(l).arg(sitio)));
        // The path appears whole, on its own line and inside the sentence.
        int enteras = 0;
        for (const QString& l : lineas)
            enteras += int(l.count(ruta));
        QCOMPARE(enteras, 3);
        QVERIFY(lineas.contains(ruta));
    }
};

QTEST_MAIN(TstRutasMensaje)
#include "tst_rutasmensaje.moc"
