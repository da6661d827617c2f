// The backup window driven offscreen: refused destinations, a backup taken
// while another seat writes and its restore into a fresh master folder, a
// restore that fails half way or meets another seat, failed files reported.
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Interno.h"
#include "engine/Motor.h"
#include "platform/Plataforma.h"
#include "tools/CopiaSeguridad.h"
#include "tools/UnidadCopiaSeguridad.h"
#include "ui/Permisos.h"
#include "ui/UnidadI.h"
#include "../engine/PuestoHijo.h"
#include "../support/FixturaMaestra.h"
#include "../support/Soporte.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

const QString Titulo = QStringLiteral("Copia de seguridad...");
const QString TituloRestaurar = QStringLiteral("Restaurar copia de seguridad...");
const QString SinCambios = QStringLiteral("\n\nLa empresa no se ha modificado.");

void crearMaestra(const QString& carpeta, int ventas)
{
    const auto sesion = abrirSesionFixtura(carpeta);
    crearTablasMaestras(carpeta);
    anadirFila(carpeta, QStringLiteral("Empresa"),
               {{"Codigo", 7}, {"Nombre", QStringLiteral("Ventas Norte")}, {"Moneda", QStringLiteral("Euro")},
                {"Cambio", 166.386}, {"CIF", QStringLiteral("B12345674")}, {"FechaAlta", QDate(2024, 1, 1)}});
    llenarCarpetaEmpresa(carpeta, 7);
    const QString emp = carpeta + QStringLiteral("Emp7");
    // Codes whose Spanish order differs from their byte order: the restore's
    // check must compare them as the engine does.
    for (const char* codigo : {"a1", "B2", "é3", "Á4", "Z5"})
        anadirFila(emp, QStringLiteral("Comercial"), {{"Codigo", QString::fromUtf8(codigo)},
                                                      {"NIF", QStringLiteral("12345678Z")},
                                                      {"Nombre", QString::fromUtf8(codigo)}});
    for (int i = 1; i <= ventas; ++i)
        anadirFila(emp, QStringLiteral("Venta"), {{"Codigo", i}, {"CodigoComercial", QStringLiteral("C1")}});
    sesion->close();
}

int filas(const QString& carpeta, const QString& tabla)
{
    motor::Query q;
    q.setFolder(carpeta);
    q.addLine(QStringLiteral("select count(*) as C from ") + tabla);
    q.open();
    return q.field(0)->asInteger();
}

QByteArray huella(const QString& carpeta)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QDir dir(carpeta);
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(f));
        file.open(QIODevice::ReadOnly);
        h.addData(f.toUtf8());
        h.addData(file.readAll());
    }
    return h.result();
}

} // namespace

class TestCopiaSeguridad : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;
    QTemporaryDir m_copias;
    QString home() const { return m_home->ruta(); }
    QString empresa() const { return home() + QStringLiteral("Emp7"); }

    TFormCopiaSeguridad* ventana()
    {
        auto* w = new TFormCopiaSeguridad;
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    // A backup of company 7 made through the window into `destino`.
    void copiar(const QString& destino)
    {
        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        QDir().mkpath(destino);
        w->elegirDestino(destino);
        w->BCopia->click();
        QCOMPARE(g.mensajes.last().texto, QStringLiteral("La copia de seguridad se ha realizado con éxito."));
    }

private slots:
    void init()
    {
        destruirDatos();
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
        crearMaestra(home(), 20);
        esEntINI(ini::Red, ini::Servidor, 1);
        Estado().Servidor = 1;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        Estado().MostrarProgreso = true;   // the copies run with the progress window
        crearDatos();
        QVERIFY(AbrirEmpresa(7));
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    void cleanup()
    {
        destruirDatos();
        m_home.reset();
    }

    void textoTamano_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("texto");
        QTest::newRow("512 KiB") << qint64(512) * 1024 << "512,00 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1,00 MB";
        QTest::newRow("500 MiB") << qint64(500) * 1048576 << "500,00 MB";
        QTest::newRow("999 MiB") << qint64(999) * 1048576 << "999,00 MB";
        QTest::newRow("2 GiB") << qint64(2) * 1073741824 << "2,00 GB";
        QTest::newRow("1,5 TiB") << qint64(1536) * 1073741824 << "1.536,00 GB";
    }
    void textoTamano()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, texto);
        QCOMPARE(copia::textoTamano(bytes), texto);
    }

    void ventanaCompleta()
    {
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        QCOMPARE(w->windowTitle(), Titulo);
        QCOMPARE(w->L->text(), QStringLiteral("7 - Ventas Norte"));
        QCOMPARE(w->Tab->tabText(0), QStringLiteral("   Hacer Copia de Seguridad   "));
        QCOMPARE(w->Tab->tabText(1), QStringLiteral("   Restaurar Copia de Seguridad"));
        QCOMPARE(w->ActCerrar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QCOMPARE(w->ActHacerCopia->toolTip(),
                 QStringLiteral("Realiza la copia de seguridad de la empresa abierta en la ruta especificada"));
        QVERIFY(w->Unidad->count() > 0);
        QVERIFY(w->LTamano->text().endsWith(QLatin1String("B")));
        QStringList menu;
        for (QAction* a : w->MenuCarpeta->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(menu, (QStringList{"Nueva carpeta", "Eliminar carpeta", "-", "Hacer copia de seguridad"}));

        GrabadorMensajes g;
        w->LDestino->clear();
        w->Tab->setCurrentIndex(1);
        w->ActHacerCopia->trigger();
        QCOMPARE(w->Tab->currentWidget(), w->TabCopia);
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Hacer copia de seguridad..."),
                                                  "Seleccione la unidad y carpeta de destino de la copia de seguridad.")});
        g.limpiar();
        w->BRestaurar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, TituloRestaurar,
                                                  "Seleccione la unidad y carpeta donde se encuentre la empresa a restaurar.")});
    }

    // "Nueva carpeta" proposes the year of the period's end and today's date,
    // creates the folder where the list stands and moves into it; the same
    // name again is refused with its message.
    void nuevaCarpeta()
    {
        Estado().FechaFinEjercicio = QDate(2024, 12, 31);
        const QDate hoy = QDate::currentDate();
        const QString propuesta = QStringLiteral("2024_%1-%2-%3").arg(hoy.day()).arg(hoy.month()).arg(hoy.year());
        const QString base = m_copias.path() + QStringLiteral("/nuevas");
        QDir().mkpath(base);
        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->elegirDestino(base);
        for (int vez = 0; vez < 2; ++vez) {
            QString titulo, texto, valor;
            alAbrirModal([&](QWidget* d) {
                auto* dlg = qobject_cast<QInputDialog*>(d);
                QVERIFY(dlg);
                titulo = dlg->windowTitle();
                texto = dlg->labelText();
                valor = dlg->textValue();
                dlg->accept();
            });
            w->elegirDestino(base);
            w->ActNuevaCarpeta->trigger();
            QCOMPARE(titulo, QStringLiteral("Nueva carpeta..."));
            QCOMPARE(texto, QStringLiteral("Introduzca el nombre de la carpeta."));
            QCOMPARE(valor, propuesta);
        }
        QVERIFY(QFileInfo(base + QLatin1Char('/') + propuesta).isDir());
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Crear nueva carpeta..."),
                                                  "No se ha podido añadir la nueva carpeta. Compruebe que no exista "
                                                  "otra con el mismo nombre y que tenga permisos sobre la unidad.")});
    }

    void destinoRechazado_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::newRow("empresa") << "@H/Emp7";
        QTest::newRow("dentro de la empresa") << "@H/Emp7/copia";
        QTest::newRow("otra empresa") << "@H/Emp9";
        QTest::newRow("programa") << "@H";
        QTest::newRow("plantillas") << "@H/tablas";
        QTest::newRow("raiz") << "/";
        QTest::newRow("sistema") << "/usr";
    }
    void destinoRechazado()
    {
        QFETCH(QString, destino);
        destino.replace(QLatin1String("@H/"), home()).replace(QLatin1String("@H"), home());
        QDir().mkpath(destino);
        const QByteArray antes = huella(empresa());
        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->elegirDestino(destino);
        w->BCopia->click();
        QString d = QDir::toNativeSeparators(QDir::cleanPath(destino));
        if (!d.endsWith(QLatin1Char('/')))
            d += QLatin1Char('/');
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, Titulo,
                                                  QStringLiteral("No se puede realizar la copia de seguridad en la "
                                                                 "ruta especificada: \n\n")
                                                      + d + "\n\n\n\nSeleccione otra carpeta/unidad donde hacer la "
                                                            "copia de seguridad.")});
        QVERIFY(w->isVisible());
        QCOMPARE(huella(empresa()), antes);
    }

    // Another seat posts sales all through the backup: the copy is a
    // consistent snapshot, the record is written into both folders, files
    // already in the destination stay, and a restore into a fresh master
    // folder recreates the company, which then opens with every record.
    void copiaConOtroPuestoYRestauraEnMaestraNueva()
    {
        const QString destino = m_copias.path() + QStringLiteral("/copia");
        QDir().mkpath(destino);
        QFile ajeno(destino + QStringLiteral("/notas.txt"));
        QVERIFY(ajeno.open(QIODevice::WriteOnly));
        ajeno.write("mío");
        ajeno.close();

        std::atomic<bool> parar = false;
        std::atomic<int> escritas = 0;
        const QByteArray ventaDb = (empresa() + QStringLiteral("/Venta.db")).toUtf8();
        std::thread otroPuesto([&] {
            sqlite3* db = nullptr;
            sqlite3_open(ventaDb.constData(), &db);
            // As a seat connects: the Spanish collation the table's indexes use.
            motor::interno::configura(db);
            sqlite3_busy_timeout(db, 5000);
            for (int i = 1000; !parar; ++i) {
                const QByteArray sql = "INSERT INTO Venta (Codigo, CodigoComercial) VALUES (" + QByteArray::number(i)
                                       + ", 'C1')";
                if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++escritas;
            }
            sqlite3_close(db);
        });
        while (escritas < 5)
            QThread::msleep(2);
        copiar(destino);
        parar = true;
        otroPuesto.join();

        QVERIFY(QFile::exists(destino + QStringLiteral("/notas.txt")));
        for (const QString& c : {empresa(), destino}) {
            ArchivoIni cs(c + QStringLiteral("/CS.ini"));
            QCOMPARE(cs.leeFecha(ini::CopiaSeguridad, ini::Fecha, {}), QDate::currentDate());
            QCOMPARE(cs.leeCadena(ini::Empresa, ini::Nombre, {}), QStringLiteral("Ventas Norte"));
            QCOMPARE(cs.leeEntero(ini::Empresa, ini::ID, 0), 7);
            QCOMPARE(cs.leeCadena(ini::Empresa, ini::CIF, {}), QStringLiteral("B12345674"));
            QCOMPARE(cs.leeCadena(ini::CopiaSeguridad, ini::Usuario, {}), QStringLiteral("Administrador"));
        }
        QCOMPARE(copia::comprobarTabla(destino + QStringLiteral("/Venta.db")), QStringLiteral("ok"));
        const int copiadas = filas(destino, QStringLiteral("Venta"));
        QVERIFY(copiadas > 20 && copiadas <= 20 + escritas);

        // A fresh master folder that knows nothing of company 7.
        destruirDatos();
        QTemporaryDir nueva;
        const QString maestra = nueva.path() + QLatin1Char('/');
        {
            const auto s = abrirSesionFixtura(maestra);
            crearTablasMaestras(maestra);
            s->close();
        }
        reiniciarEstado();
        Estado().Servidor = 0;
        Estado().RutaServidor = maestra;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        crearDatos();
        GrabadorMensajes g;
        {
            std::unique_ptr<TFormCopiaSeguridad> w(ventana());
            w->elegirOrigen(destino);
            QCOMPARE(w->L2->text(), QStringLiteral("7 - Ventas Norte"));
            QCOMPARE(w->LRuta->text(), QDir::toNativeSeparators(maestra + QStringLiteral("Emp7")));
            QCOMPARE(w->LUsuario->text(), QStringLiteral("Administrador"));
            QVERIFY(w->NFicheros2->text().startsWith(QStringLiteral("Nº de ficheros: ")));
            g.responder(false);   // the first question answered No: nothing happens
            w->ActRestaurar->trigger();
            QVERIFY(!QFileInfo::exists(maestra + QStringLiteral("Emp7")));
            QCOMPARE(filas(maestra, QStringLiteral("Empresa")), 0);
            g.limpiar();
            w->BRestaurar->click();
        }
        QCOMPARE(g.mensajes.size(), 2);   // the question and the success (no folder to replace)
        QVERIFY(g.mensajes.first().texto.startsWith(
            QStringLiteral("Se va a restaurar una copia de seguridad de la empresa: \n\nVentas Norte\n\nEn la ruta:\n\n")));
        QCOMPARE(g.resumen().last(), mensaje(TipoMensaje::Info, Titulo,
                                             QStringLiteral("La copia de seguridad se ha restaurado con éxito.")));
        QVERIFY(AbrirEmpresa(7));
        QCOMPARE(Estado().NombreEmpresa, QStringLiteral("Ventas Norte"));
        motor::Table* ventas = Datos()->TVenta;
        ventas->open();
        QCOMPARE(ventas->recordCount(), copiadas);
        destruirDatos();
    }

    // The copy of the third file fails: the staging folder goes, the
    // company's folder is as it was, and the user is told so.
    void restauracionFallaAMitad()
    {
        const QString destino = m_copias.path() + QStringLiteral("/mitad");
        copiar(destino);
        anadirFila(empresa(), QStringLiteral("Venta"), {{"Codigo", 500}, {"CodigoComercial", QStringLiteral("C1")}});
        const QByteArray antes = huella(empresa());

        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        int copiados = 0;
        w->copiarFichero = [&](const QString& de, const QString& a) {
            if (++copiados == 3)
                throw EInOutError(QStringLiteral("No queda espacio en el disco."));
            motor::Database::copyFile(de, a);
        };
        w->elegirOrigen(destino);
        w->BRestaurar->click();
        QCOMPARE(g.mensajes.size(), 3);
        QCOMPARE(g.mensajes.at(1).texto.left(51), QStringLiteral("ATENCIÓN: se van a eliminar los datos de la carpeta"));
        const MensajeGrabado& e = g.mensajes.last();
        QCOMPARE(e.tipo, TipoMensaje::Error);
        QCOMPARE(e.titulo, TituloRestaurar);
        QVERIFY2(e.texto.startsWith(QStringLiteral("No se ha podido restaurar la copia de seguridad: no se ha podido "
                                                   "copiar el fichero ")),
                 qPrintable(e.texto));
        QVERIFY(e.texto.endsWith(QStringLiteral("No queda espacio en el disco.") + SinCambios));
        QCOMPARE(huella(empresa()), antes);
        QVERIFY(!QFileInfo::exists(empresa() + QStringLiteral(".restaurando")));
        QVERIFY(w->isVisible());
        QVERIFY(!FormI()->isVisible());
    }

    void restauracionConOtroPuesto()
    {
        const QString destino = m_copias.path() + QStringLiteral("/uso");
        copiar(destino);
        const QByteArray antes = huella(empresa());
        // Another seat, in its own process, with only a list of the company open.
        hijo::Puesto otro(Datos()->Session1->netDir(), empresa(), QStringLiteral("otro"));
        QCOMPARE(otro.orden(QStringLiteral("lista")), QStringLiteral("ok"));

        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->elegirOrigen(destino);
        w->BRestaurar->click();
        QCOMPARE(g.resumen(),
                 QStringList{mensaje(TipoMensaje::Error, TituloRestaurar,
                                     QStringLiteral("No se puede restaurar la copia de seguridad mientras otros "
                                                    "puestos tengan abierta la empresa 7 - Ventas Norte: otro (%1)."
                                                    "\n\nPida a esos usuarios que cierren la empresa e inténtelo de "
                                                    "nuevo.")
                                             .arg(QSysInfo::machineHostName())
                                         + SinCambios)});
        QCOMPARE(huella(empresa()), antes);
    }

    // A file that cannot be copied does not stop the others, and the end
    // message names it instead of announcing success.
    void copiaConFicheroFallido()
    {
        const QString destino = m_copias.path() + QStringLiteral("/fallo");
        QDir().mkpath(destino);
        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->copiarFichero = [](const QString& de, const QString& a) {
            if (de.endsWith(QLatin1String("Cliente.DB"), Qt::CaseInsensitive))
                throw EInOutError(QStringLiteral("Permiso denegado."));
            motor::Database::copyFile(de, a);
        };
        w->elegirDestino(destino);
        w->BCopia->click();
        QCOMPARE(g.resumen().last(),
                 mensaje(TipoMensaje::Error, Titulo,
                         QStringLiteral("La copia de seguridad no se ha completado: no se han podido copiar estos "
                                        "ficheros:\n\nCliente.DB: Permiso denegado.\n\nCompruebe el espacio libre y "
                                        "los permisos del destino y repita la copia.")));
        QVERIFY(QFile::exists(destino + QStringLiteral("/Venta.db")));
        QVERIFY(w->isVisible());
        QVERIFY(!FormI()->isVisible());
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return hijo::ejecutar(argc, argv);
    QApplication app(argc, argv);
    TestCopiaSeguridad t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_copiaseguridad.moc"
