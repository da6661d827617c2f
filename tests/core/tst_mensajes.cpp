/*
 * Checks the message functions in their two test modes. With PROVENDA_MENSAJES naming a file, each
 * call appends one tab-separated line (kind, title, text) and is answered with its default. With a
 * GrabadorMensajes alive, calls are recorded and answered from its queued replies. The first test
 * turns scripted mode on and off through the variable and then compares the whole file. The second
 * shows that only questions use the queued answers, that an empty queue falls back to each
 * question's default, and that a nested recorder takes over the sink and gives it back when it
 * goes.
 */
#include "Soporte.h"
#include "core/Mensajes.h"

#include <QFile>
#include <QTest>

class TstMensajes : public QObject {
    Q_OBJECT
private slots:
    void archivoGuionado();
    void grabador();
};

void TstMensajes::archivoGuionado()
{
    CarpetaPrograma carpeta;
    const QString archivo = carpeta.archivo(QStringLiteral("mensajes.txt"));
    qputenv("PROVENDA_MENSAJES", QFile::encodeName(archivo));
    QVERIFY(mensajesGuionados());
    msError(QStringLiteral("Se ha producido el siguiente error:\n\nNo hay sitio."), QStringLiteral("Error..."));
    QVERIFY(msSi(QStringLiteral("¿Está seguro que desea cerrar la aplicación?"), QStringLiteral("Cerrar aplicación...")));
    // A CR-LF pair and a lone CR each become one escaped \n in the file, as the expected
    // "a\\nb\\nc" line shows.
    QVERIFY(msOK(QStringLiteral("a\r\nb\rc"), QStringLiteral("X...")));
    msInfo(QStringLiteral("i"), QStringLiteral("I..."));
    msAtencion(QStringLiteral("w"), QStringLiteral("W..."));
    // A question whose default is No answers No in a scripted run.
    QVERIFY(!msNo(QStringLiteral("n"), QStringLiteral("N...")));
    // The variable is cleared before the file is read, and mensajesGuionados must then report
    // scripted mode as off.
    qputenv("PROVENDA_MENSAJES", QByteArray());
    QVERIFY(!mensajesGuionados());
    QFile f(archivo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()),
             QStringLiteral("error\tError...\tSe ha producido el siguiente error:\\n\\nNo hay sitio.\n"
                            "si\tCerrar aplicación...\t¿Está seguro que desea cerrar la aplicación?\n"
                            "ok\tX...\ta\\nb\\nc\n"
                            "info\tI...\ti\n"
                            "atencion\tW...\tw\n"
                            "no\tN...\tn\n"));
}

void TstMensajes::grabador()
{
    GrabadorMensajes g;
    // The queue is consumed in order by questions alone: msError takes nothing, so false answers
    // msSi and true answers msOK.
    g.responder({false, true});
    msError(QStringLiteral("e"), QStringLiteral("E..."));      // uses no answer
    QVERIFY(!msSi(QStringLiteral("s"), QStringLiteral("S...")));
    QVERIFY(msOK(QStringLiteral("o"), QStringLiteral("O...")));
    QVERIFY(msOK(QStringLiteral("o"), QStringLiteral("O..."))); // script empty: first button
    QVERIFY(!msNo(QStringLiteral("n"), QStringLiteral("N...")));  // script empty: No, its default
    g.responder(true);
    QVERIFY(msNo(QStringLiteral("n"), QStringLiteral("N...")));
    // Each entry is recorded as kind|title|text. Even when a question's answer came from the
    // queue, its entry keeps the question's own kind.
    QCOMPARE(g.resumen(), (QStringList{mensaje(TipoMensaje::Error, "E...", "e"), "si|S...|s", "ok|O...|o",
                                       "ok|O...|o", "no|N...|n", "no|N...|n"}));
    {
        GrabadorMensajes interior; // nests and gives the sink back
        msInfo(QStringLiteral("i"), QStringLiteral("I..."));
        QCOMPARE(interior.mensajes.size(), 1);
    }
    msInfo(QStringLiteral("i"), QStringLiteral("I..."));
    // Once the inner recorder is gone, messages reach g again: its six earlier entries plus this
    // info make 7, and the inner recorder's message is not among them.
    QCOMPARE(g.mensajes.size(), 7);
}

QTEST_GUILESS_MAIN(TstMensajes)
#include "tst_mensajes.moc"
