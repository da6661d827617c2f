// provenda-datos: the data-folder tool (master folder, demo companies,
// backups, listings).
#include "cli/Comisiones.h"
#include "cli/HerramientaDatos.h"
#include "cli/Listado.h"
#include "cli/Registro.h"
#include "cli/Servidor.h"
#include "liquidacion/InformeLiquidacion.h"
#include "core/Errores.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "reports/ConsultasListado.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

#ifndef PROVENDA_VERSION
// Version text used when the build does not define PROVENDA_VERSION.
#define PROVENDA_VERSION "0"
#endif

namespace {

// One stderr stream for the whole tool, created on first use; salida() also returns it while
// stdout carries an exported file.
QTextStream& errores()
{
    static QTextStream s(stderr);
    return s;
}

// An export named "-" goes to standard output: it is written to a private
// temporary file by the usual writers and copied out once complete, and the
// tool's own report moves to stderr so stdout holds the file's bytes alone.
class SalidaEstandar {
public:
    // A single instance per process, so ruta, nombre, vuelca and salida() all see the same
    // temporary path.
    static SalidaEstandar& la()
    {
        static SalidaEstandar s;
        return s;
    }
    // Becomes true the first time ruta hands out a temporary path for "-", and stays true for the
    // rest of the run.
    bool activa() const { return !temporal_.isEmpty(); }
    // The path to write for an option's value: the value itself, or for "-"
    // a temporary file with the extension the writer expects.
    QString ruta(const QString& valor, const QString& extension)
    {
        // Anything other than "-" passes through unchanged, including an empty value, which means
        // that file is not written.
        if (valor != QLatin1String("-"))
            return valor;
        // The temporary directory is made once, on the first "-", and is owned by dir_ until the
        // program ends.
        if (!dir_)
            dir_ = std::make_unique<QTemporaryDir>();
        // Extension "xlsx" gives "salida.xlsx" inside the temporary directory; a second "-" would
        // overwrite temporal_, which is why callers allow only one.
        temporal_ = dir_->filePath(QStringLiteral("salida.") + extension);
        return temporal_;
    }
    // The name to show for a written file.
    QString nombre(const QString& fichero) const
    {
        // Absolute paths are compared, so a relative or differently written path to the temporary
        // file is still shown as standard output.
        return activa() && QFileInfo(fichero).absoluteFilePath() == QFileInfo(temporal_).absoluteFilePath()
            ? QStringLiteral("(salida estándar)")
            : QDir::toNativeSeparators(fichero);
    }
    // Copies the finished file to stdout; false, with a message, when it fails.
    bool vuelca()
    {
        if (!activa())
            return true;
        // Reached only after the writers have finished, so the temporary file is complete when it
        // is read.
        QFile f(temporal_);
        if (!f.open(QIODevice::ReadOnly)) {
            errores() << "No se ha podido leer el fichero temporal de la salida: " << f.errorString() << "\n";
            return false;
        }
        // Anything already buffered on stdout is flushed first so it comes before the file's
        // bytes.
        std::fflush(stdout);
        while (!f.atEnd()) {
            // Copies in 65,536-byte chunks (1 << 16); an empty read or a short write stops the
            // loop early.
            const QByteArray trozo = f.read(1 << 16);
            if (trozo.isEmpty() || std::fwrite(trozo.constData(), 1, size_t(trozo.size()), stdout) != size_t(trozo.size()))
                break;
        }
        // The copy failed if the file was not read to its end, or if the final flush or the
        // stream's error flag reports a write error.
        if (!f.atEnd() || std::fflush(stdout) != 0 || std::ferror(stdout)) {
            errores() << "No se ha podido escribir en la salida estándar (¿se ha cerrado la tubería o está lleno el disco?).\n";
            return false;
        }
        return true;
    }

private:
    // Owns the temporary directory; it is null until ruta first sees "-".
    std::unique_ptr<QTemporaryDir> dir_;
    QString temporal_;
};

// The tool's report: stdout, or stderr while stdout carries an export.
QTextStream& salida()
{
    static QTextStream s(stdout);
    // Chosen on every call, so it switches to stderr as soon as ruta has handed out a temporary
    // path; callers must call salida() again afterwards rather than keep the returned reference.
    return SalidaEstandar::la().activa() ? errores() : s;
}

// Scheduled jobs run with no display and no session: Qt's notice that it made
// up a runtime folder says nothing about the job and would be mailed by cron.
QtMessageHandler manejadorQt = nullptr;
// Drops only warnings that start with "QStandardPaths: " and mention XDG_RUNTIME_DIR; every other
// message goes on unchanged.
void filtraAvisosQt(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto)
{
    if (tipo == QtWarningMsg && texto.startsWith(QLatin1String("QStandardPaths: ")) && texto.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    // Forwards to the handler that was installed before this one, when there was one.
    if (manejadorQt)
        manejadorQt(tipo, contexto, texto);
}

// Full help text; textoUso appends the generated list of listing modes and orders to it.
const char* const Uso =
    "Uso:\n"
    "  provenda-datos crear CARPETA [--codigo C] [--nombre N] [--clave K]\n"
    "      Crea la carpeta maestra: Empresa.db, Usuario.DB, la carpeta «tablas» con las\n"
    "      tablas de empresa vacías y el primer usuario, de tipo Administrador\n"
    "      (código ADM y nombre Administrador si no se indican; sin contraseña si no se\n"
    "      indica). No modifica una carpeta que ya tenga tablas maestras.\n"
    "  provenda-datos crear --servidor CONEXION\n"
    "      Crea en el servidor PostgreSQL de la cadena de conexión (o servicio) las tablas\n"
    "      maestras, o pone al día las de un servidor que ya las tiene.\n"
    "  provenda-datos migra ORIGEN DESTINO [--reemplazar]\n"
    "      Copia una carpeta maestra con todas sus empresas a un servidor, o un servidor\n"
    "      a una carpeta, y comprueba filas y sumas de importes. Un destino con datos\n"
    "      solo se reemplaza con --reemplazar.\n"
    "  provenda-datos demo CARPETA [--escala N] [--hasta AAAA-MM-DD | --pesetas]\n"
    "      Añade una empresa de demostración con el siguiente código libre (Emp1, Emp2, ...)\n"
    "      (y los usuarios de demostración, solo si la carpeta no tiene ningún usuario).\n"
    "      La escala multiplica el número de registros (1: unas 500 ventas; 200: 100.000\n"
    "      ventas). La empresa es en euros, con datos de los 15 meses que acaban hoy (o\n"
    "      el día --hasta); con --pesetas, la empresa en pesetas con los datos de 2004.\n"
    "  provenda-datos copia CARPETA|CONEXION --empresa N DESTINO\n"
    "      Hace la copia de seguridad de la empresa N en la carpeta DESTINO. La copia\n"
    "      de un servidor es la misma carpeta de tablas que la de una carpeta\n"
    "      maestra: se restaura en cualquiera de los dos.\n"
    "  provenda-datos restaura CARPETA|CONEXION ORIGEN [--sin-manifiesto]\n"
    "                 [--reemplaza NOMBRE]\n"
    "      Restaura la copia de seguridad de la carpeta ORIGEN en su empresa, una vez\n"
    "      comprobada. --sin-manifiesto acepta una copia de una versión anterior;\n"
    "      --reemplaza NOMBRE, una copia de otra empresa del mismo código, que\n"
    "      reemplaza a la empresa NOMBRE. En un servidor, los datos de la empresa se\n"
    "      reemplazan en una sola transacción.\n"
    "  provenda-datos listado CARPETA|CONEXION --empresa N --modo M [--orden K]\n"
    "                 [filtros] (--pdf FICHERO | --csv FICHERO | --xlsx FICHERO)...\n"
    "      Prepara un listado de la empresa N como la ventana de impresión y lo\n"
    "      escribe en PDF, en CSV (UTF-8, separado por «;») o en XLSX; muestra el\n"
    "      número de páginas. Filtros (los que ofrece la ventana para ese listado):\n"
    "        --desde X --hasta Y                       códigos (o números de factura)\n"
    "        --desde-comercial X --hasta-comercial Y   códigos de comercial\n"
    "        --desde-cliente X --hasta-cliente Y       códigos de cliente\n"
    "        --desde-fecha dd/mm/aa --hasta-fecha dd/mm/aa\n"
    "                                                  (por omisión, el ejercicio de la empresa)\n"
    "        --desde-aparato X --hasta-aparato Y       códigos de aparato\n"
    "        --solo-cobradas | --solo-pendientes       ventas cobradas o pendientes de cobro\n"
    "      Los rangos que no se indican van de 0 a ZZZZ, o del 0 al mayor código\n"
    "      cuando los códigos son números.\n"
    "      Un listado sin datos no escribe ningún fichero y termina con error.\n"
    "  provenda-datos liquidacion CARPETA|CONEXION --empresa N --desde dd/mm/aaaa\n"
    "                 --hasta dd/mm/aaaa [--comercial C] [--pdf FICHERO] [--xlsx FICHERO]\n"
    "      Calcula la liquidación de comisiones del periodo de cada comercial (o del\n"
    "      comercial C) como la ventana «Comisiones por comercial» y muestra el resumen\n"
    "      con una fila por comercial y la de totales. No confirma nada. Con --pdf\n"
    "      guarda la liquidación impresa de cada comercial; con --xlsx, sus líneas.\n"
    "  provenda-datos grafico CARPETA|CONEXION --empresa N\n"
    "                 --tipo ventas|cobros|comisiones|aparatos\n"
    "                 --desde dd/mm/aaaa --hasta dd/mm/aaaa [--comercial C]\n"
    "                 [--moneda pesetas|euros] (--png FICHERO | --pdf FICHERO)...\n"
    "      Dibuja un gráfico de la empresa N como la ventana «Gráficos» y lo guarda\n"
    "      como imagen PNG o como una página de PDF, con la empresa, el periodo y la\n"
    "      fecha en el título. Las comisiones son las de las liquidaciones\n"
    "      confirmadas. Importes en la moneda de la empresa si no se indica otra.\n"
    "  provenda-datos registro comprobar CARPETA|CONEXION --empresa N\n"
    "      Recalcula la huella de cada registro de facturación de la empresa N y\n"
    "      comprueba su encadenamiento; termina con 1 si la cadena está rota o se ha\n"
    "      modificado algún registro.\n"
    "  provenda-datos registro enviar CARPETA|CONEXION --empresa N\n"
    "      Envía a la Agencia Tributaria los registros pendientes (y reenvía como\n"
    "      subsanación los rechazados) con el certificado de la sección [Registro] de\n"
    "      provenda.INI; pide su contraseña en el terminal, o la lee de la entrada\n"
    "      estándar. Termina con 1 si algún registro queda pendiente o rechazado.\n"
    "  provenda-datos registro exportar CARPETA|CONEXION --empresa N --desde dd/mm/aaaa\n"
    "                 --hasta dd/mm/aaaa --salida DESTINO\n"
    "      Guarda en la carpeta DESTINO los registros de las facturas del periodo en\n"
    "      el XML de la Agencia Tributaria (un fichero por emisor).\n"
    "  provenda-datos --help | --version\n"
    "      Muestra esta ayuda o la versión.\n"
    "  CONEXION es la cadena de conexión (o el servicio) de un servidor PostgreSQL con\n"
    "  los datos, en lugar de la carpeta maestra: «postgresql://equipo/provenda»,\n"
    "  «service=provenda». La contraseña va en ~/.pgpass o en el fichero de servicios.\n"
    "  Un FICHERO «-» es la salida estándar (una sola salida por orden); los mensajes\n"
    "  de la orden van entonces a la salida de errores.\n"
    "  Termina con 0 si la orden se ha hecho, con 1 si no se ha podido hacer y con 2\n"
    "  si los argumentos no son válidos.\n";

// The listing modes with their orders, for the help text.
QString ayudaModos()
{
    // Generated from the listing tables so the help always matches the orders the code accepts.
    QString r = QStringLiteral("      Modos (--modo, por código o nombre) y órdenes (--orden, 1 por omisión):\n");
    // Steps through mode codes 10 apart from Comerciales to Facturas, which relies on the modes
    // being numbered that way.
    for (int modo = informes::Comerciales; modo <= informes::Facturas; modo += 10) {
        QStringList ops;
        int i = 0;
        for (const informes::OpcionOrden& op : informes::ordenes(modo))
            ops << QStringLiteral("%1 %2").arg(++i).arg(op.etiqueta);
        // The code is right-aligned in three characters, so mode 80 prints as " 80 ventas:"
        // followed by its numbered orders joined with "; ".
        r += QStringLiteral("        %1 %2: %3\n").arg(modo, 3).arg(herramienta::nombreModo(modo), ops.join(QStringLiteral("; ")));
    }
    return r;
}

QString textoUso() { return QString::fromUtf8(Uso) + ayudaModos(); }

QString textoVersion()
{
    return QStringLiteral("provenda-datos (Provenda) %1\n").arg(QStringLiteral(PROVENDA_VERSION));
}

// Prints the optional reason and then the full help on stderr, and gives exit code 2.
int uso(const QString& motivo = {})
{
    if (!motivo.isEmpty())
        errores() << motivo << "\n";
    errores() << textoUso();
    errores().flush();
    return 2;
}

// Flags that take no value: main's option parser stores them without consuming the next word, and
// listado counts them as known options.
const QStringList OpcionesSinValor{QStringLiteral("solo-cobradas"), QStringLiteral("solo-pendientes")};

// provenda-datos listado: bad arguments (a bound that does not convert among
// them) exit with 2, a listing that cannot be made (no such company, no data,
// a file that cannot be written) with 1.
int listado(const QString& carpeta, const QMap<QString, QString>& opciones)
{
    using namespace herramienta;
    // Short usage for listado, pointing to --help for the filters and modes; gives exit code 2.
    auto mal = [](const QString& motivo) {
        errores() << motivo << "\n"
                  << "Uso: provenda-datos listado CARPETA|CONEXION --empresa N --modo M [--orden K] [filtros] "
                     "(--pdf FICHERO | --csv FICHERO | --xlsx FICHERO)...\n"
                  << "Vea «provenda-datos --help» para los filtros, los modos y sus órdenes.\n";
        errores().flush();
        return 2;
    };
    OpcionesListado o;
    o.carpeta = carpeta;
    bool ok = false;
    if (!opciones.contains(QStringLiteral("empresa")))
        return mal(QStringLiteral("Falta el código de empresa (--empresa N)."));
    // The company code may have surrounding spaces; anything that is not an integer exits with 2.
    o.empresa = opciones.value(QStringLiteral("empresa")).trimmed().toInt(&ok);
    if (!ok)
        return mal(QStringLiteral("El código de empresa debe ser un número entero: %1").arg(opciones.value(QStringLiteral("empresa"))));
    if (!opciones.contains(QStringLiteral("modo")))
        return mal(QStringLiteral("Falta el listado (--modo M)."));
    // Accepts the code or the case-insensitive name, so "80" and "Ventas" select the same listing;
    // 0 means neither matched.
    o.modo = modoListado(opciones.value(QStringLiteral("modo")));
    if (o.modo == 0)
        return mal(QStringLiteral("Listado desconocido: %1. Los listados son 10 (comerciales), 20 (usuarios), "
                                  "30 (aparatos), 40 (empresas), 50 (clientes), 60 (cobros), 70 (plus), "
                                  "80 (ventas), 90 (gastos), 100 (extras) y 110 (facturas).")
                       .arg(opciones.value(QStringLiteral("modo"))));
    const QList<informes::OpcionOrden> ordenes = informes::ordenes(o.modo);
    if (opciones.contains(QStringLiteral("orden"))) {
        // The order must lie between 1 and the number of orders the mode has; for a mode with
        // three orders, "4" is refused with the list "1 (...), 2 (...), 3 (...)".
        o.orden = opciones.value(QStringLiteral("orden")).trimmed().toInt(&ok);
        if (!ok || o.orden < 1 || o.orden > ordenes.size()) {
            QStringList lista;
            for (int i = 0; i < ordenes.size(); ++i)
                lista << QStringLiteral("%1 (%2)").arg(i + 1).arg(ordenes[i].etiqueta);
            return mal(QStringLiteral("Orden no válido para el listado de %1: %2. Puede ser %3.")
                           .arg(nombreModo(o.modo), opciones.value(QStringLiteral("orden")),
                                lista.join(QStringLiteral(", "))));
        }
    }

    // Each filter only where the listing's window offers it.
    struct Opcion { const char* nombre; Filtro filtro; QString informes::Rangos::*rango; };
    // Each range option with the filter bit that must be in the mode's mask and the Rangos member
    // it fills, written through a pointer to member.
    static const Opcion Rangos[] = {
        {"desde", FiltroCodigo, &informes::Rangos::desde},
        {"hasta", FiltroCodigo, &informes::Rangos::hasta},
        {"desde-comercial", FiltroComercial, &informes::Rangos::desdeComercial},
        {"hasta-comercial", FiltroComercial, &informes::Rangos::hastaComercial},
        {"desde-cliente", FiltroCliente, &informes::Rangos::desdeCliente},
        {"hasta-cliente", FiltroCliente, &informes::Rangos::hastaCliente},
        {"desde-fecha", FiltroFecha, &informes::Rangos::desdeFecha},
        {"hasta-fecha", FiltroFecha, &informes::Rangos::hastaFecha},
        {"desde-aparato", FiltroAparato, &informes::Rangos::desdeAparato},
        {"hasta-aparato", FiltroAparato, &informes::Rangos::hastaAparato},
    };
    const unsigned filtros = filtrosListado(o.modo);
    QStringList conocidas{QStringLiteral("empresa"), QStringLiteral("modo"), QStringLiteral("orden"),
                          QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("xlsx")};
    // Every range name is added to the known names even when the mode lacks that filter, so such
    // an option gets the specific "no tiene el filtro" message rather than the generic one.
    for (const Opcion& r : Rangos) {
        const QString n = QString::fromLatin1(r.nombre);
        conocidas << n;
        if (!opciones.contains(n))
            continue;
        if (!(filtros & r.filtro))
            return mal(QStringLiteral("El listado de %1 no tiene el filtro --%2.").arg(nombreModo(o.modo), n));
        // The bound is stored as typed; options left out stay null, and herramienta::listado fills
        // those with the window's initial values.
        o.rangos.*r.rango = opciones.value(n);
    }
    // The paid/pending flags are accepted only by modes whose mask has FiltroCobradas.
    for (const QString& n : OpcionesSinValor) {
        conocidas << n;
        if (opciones.contains(n) && !(filtros & FiltroCobradas))
            return mal(QStringLiteral("El listado de %1 no tiene el filtro --%2.").arg(nombreModo(o.modo), n));
    }
    // Checked after the range loop, so by now conocidas holds every name this command accepts.
    for (auto it = opciones.cbegin(); it != opciones.cend(); ++it)
        if (!conocidas.contains(it.key()))
            return mal(QStringLiteral("Opción no válida para listado: --%1").arg(it.key()));
    const bool soloCobradas = opciones.contains(QStringLiteral("solo-cobradas"));
    const bool soloPendientes = opciones.contains(QStringLiteral("solo-pendientes"));
    // Both flags would leave nothing to list, so they exclude each other; with neither, both kinds
    // are listed.
    if (soloCobradas && soloPendientes)
        return mal(QStringLiteral("Indique --solo-cobradas o --solo-pendientes, no las dos."));
    o.cobradas = !soloPendientes;
    o.noCobradas = !soloCobradas;

    o.pdf = opciones.value(QStringLiteral("pdf"));
    o.csv = opciones.value(QStringLiteral("csv"));
    o.xlsx = opciones.value(QStringLiteral("xlsx"));
    if (o.pdf.isEmpty() && o.csv.isEmpty() && o.xlsx.isEmpty())
        return mal(QStringLiteral("Indique al menos un fichero de salida (--pdf, --csv o --xlsx)."));
    // Only one output may go to stdout, because SalidaEstandar keeps a single temporary path.
    if (QStringList{o.pdf, o.csv, o.xlsx}.count(QStringLiteral("-")) > 1)
        return mal(QStringLiteral("Solo una salida puede ir a la salida estándar («-»)."));
    // Two outputs naming the same file, even written differently ("a.pdf" and "./a.pdf"), are
    // refused by absolute path; "-" is left out of this check.
    QStringList salidas;
    for (const QString& f : {o.pdf, o.csv, o.xlsx})
        if (!f.isEmpty() && f != QLatin1String("-")) {
            const QString absoluta = QFileInfo(f).absoluteFilePath();
            if (salidas.contains(absoluta))
                return mal(QStringLiteral("Cada salida necesita su propio fichero: %1").arg(QDir::toNativeSeparators(absoluta)));
            salidas << absoluta;
        }
    SalidaEstandar& estandar = SalidaEstandar::la();
    // From here on "-" stands for a temporary file, and salida() writes the report to stderr.
    o.pdf = estandar.ruta(o.pdf, QStringLiteral("pdf"));
    o.csv = estandar.ruta(o.csv, QStringLiteral("csv"));
    o.xlsx = estandar.ruta(o.xlsx, QStringLiteral("xlsx"));

    try {
        QElapsedTimer reloj;
        reloj.start();
        // Errors other than a bad bound propagate to main, which prints them and exits with 1.
        const ResultadoListado r = herramienta::listado(o);
        salida() << r.titulo << "\n"
                 << "  " << r.registros << (r.registros == 1 ? " registro, " : " registros, ") << r.paginas
                 << (r.paginas == 1 ? " página" : " páginas") << " (" << reloj.elapsed() << " ms).\n";
        for (const QString& f : r.ficheros)
            salida() << "  " << estandar.nombre(f) << "\n";
        salida().flush();
        // Exit code 0 needs the temporary file, when there is one, to be copied whole to stdout.
        return estandar.vuelca() ? 0 : 1;
    } catch (const informes::EFiltroListado& e) {
        // caji() indexes these four options in this order: code bounds first, then date bounds.
        static const char* const Caja[] = {"--desde", "--hasta", "--desde-fecha", "--hasta-fecha"};
        errores() << Caja[e.caja()] << ": " << e.mensaje() << "\n";
        return 2;
    }
}

// provenda-datos liquidacion: bad arguments exit with 2, a settlement that
// cannot be calculated (no such company or representative) with 1.
int comisiones(const QString& carpeta, const QMap<QString, QString>& opciones)
{
    auto mal = [](const QString& motivo) {
        errores() << motivo << "\n"
                  << "Uso: provenda-datos liquidacion CARPETA|CONEXION --empresa N --desde dd/mm/aaaa --hasta dd/mm/aaaa "
                     "[--comercial C] [--pdf FICHERO] [--xlsx FICHERO]\n";
        errores().flush();
        return 2;
    };
    // Any option outside this list exits with 2 before the company or dates are read.
    const QStringList validas{QStringLiteral("empresa"), QStringLiteral("desde"), QStringLiteral("hasta"),
                              QStringLiteral("comercial"), QStringLiteral("pdf"), QStringLiteral("xlsx")};
    for (auto it = opciones.cbegin(); it != opciones.cend(); ++it)
        if (!validas.contains(it.key()))
            return mal(QStringLiteral("Opción no válida para liquidacion: --%1").arg(it.key()));
    herramienta::OpcionesComisiones o;
    o.carpeta = carpeta;
    bool ok = false;
    if (!opciones.contains(QStringLiteral("empresa")))
        return mal(QStringLiteral("Falta el código de empresa (--empresa N)."));
    o.empresa = opciones.value(QStringLiteral("empresa")).trimmed().toInt(&ok);
    if (!ok)
        return mal(QStringLiteral("El código de empresa debe ser un número entero: %1").arg(opciones.value(QStringLiteral("empresa"))));
    // Both dates must be present and valid in the regional short form, as in the register export.
    for (const char* n : {"desde", "hasta"}) {
        const QString nombre = QString::fromLatin1(n);
        if (!opciones.contains(nombre))
            return mal(QStringLiteral("Falta la fecha --%1 dd/mm/aaaa.").arg(nombre));
        const std::optional<QDate> f = regional::leeFecha(opciones.value(nombre).trimmed());
        if (!f || !f->isValid())
            return mal(QStringLiteral("La fecha de --%1 no es válida: %2").arg(nombre, opciones.value(nombre)));
        (nombre == QLatin1String("desde") ? o.desde : o.hasta) = *f;
    }
    o.comercial = opciones.value(QStringLiteral("comercial"));
    const QString pdf = opciones.value(QStringLiteral("pdf")), xlsx = opciones.value(QStringLiteral("xlsx"));
    // One of the two files may go to stdout and the other to a real file; both to stdout is
    // refused.
    if (pdf == QLatin1String("-") && xlsx == QLatin1String("-"))
        return mal(QStringLiteral("Solo una salida puede ir a la salida estándar («-»)."));
    SalidaEstandar& estandar = SalidaEstandar::la();
    const QString rutaPdf = estandar.ruta(pdf, QStringLiteral("pdf"));
    const QString rutaXlsx = estandar.ruta(xlsx, QStringLiteral("xlsx"));
    // Fails by exception (no such company or representative) before anything is written; main then
    // exits with 1.
    const herramienta::ResultadoComisiones r = herramienta::comisiones(o);
    // The summary is printed before any file is written, so it appears even when writing a file
    // fails afterwards.
    salida() << herramienta::tablaComisiones(r);
    salida().flush();
    // The files after the summary: a period with nothing to settle writes none and fails.
    if (!pdf.isEmpty()) {
        // The PDF writer gets the master folder, company and session of the same origin the
        // calculation used.
        liquidacion::escribirPdfLiquidacion({r.origen.maestra, o.empresa, r.origen.sesion}, r.calculo, rutaPdf);
        salida() << "Liquidación guardada en " << estandar.nombre(rutaPdf) << ".\n";
    }
    if (!xlsx.isEmpty()) {
        liquidacion::escribirXlsxLiquidacion(r.calculo, rutaXlsx);
        salida() << "Líneas de la liquidación guardadas en " << estandar.nombre(rutaXlsx) << ".\n";
    }
    salida().flush();
    // As in listado, exit code 0 needs the copy to stdout to succeed when "-" was used.
    return estandar.vuelca() ? 0 : 1;
}

// provenda-datos grafico: Qt Charts needs widgets, which this tool does not
// link, so the chart is drawn by provenda-grafico (beside this program, or in
// the package's private folder) with the same arguments; its messages and
// exit code are this command's.
int grafico(const QStringList& args)
{
    // Looks for the helper beside this executable first and then under ../libexec/provenda; the
    // first executable found is used.
    const QString aqui = QCoreApplication::applicationDirPath();
    QString programa;
    for (const QString& c : {aqui + QStringLiteral("/provenda-grafico"),
                             aqui + QStringLiteral("/../libexec/provenda/provenda-grafico")})
        if (QFileInfo(c).isExecutable()) {
            programa = c;
            break;
        }
    // With no helper found the command fails with 1 and never reaches the drawing step.
    if (programa.isEmpty()) {
        errores() << "No se encuentra el programa provenda-grafico junto a provenda-datos: "
                     "vuelva a instalar Provenda.\n";
        return 1;
    }
    // Flushed first because the child writes to the same stdout and stderr, and pending text would
    // otherwise come after its output.
    salida().flush();
    QProcess p;
    // The child's output goes straight to this process's streams; nothing is captured here.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(programa, args);
    // -1 waits with no time limit, both for the start and for the finish.
    if (!p.waitForStarted(-1)) {
        errores() << "No se ha podido ejecutar " << QDir::toNativeSeparators(programa) << ": " << p.errorString() << "\n";
        return 1;
    }
    p.waitForFinished(-1);
    // A crash gives exit code 1; a normal exit passes the child's own exit code through unchanged.
    if (p.exitStatus() != QProcess::NormalExit) {
        errores() << "El programa provenda-grafico ha terminado de forma anormal; no se ha guardado el gráfico.\n";
        return 1;
    }
    return p.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before Qt starts: no display, folder or data is needed.
    for (int i = 1; i < argc && i <= 2; ++i) {
        // Help is recognized as the first or second word, so "provenda-datos listado --help"
        // works; version only as the first word. Both are answered before any Qt object exists.
        const bool ayuda = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        if (ayuda || (i == 1 && (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0))) {
            QTextStream s(stdout);
            s << (ayuda ? textoUso() : textoVersion());
            return 0;
        }
    }
    // Installed before the application object is created, so warnings raised while the platform
    // starts up are already filtered.
    manejadorQt = qInstallMessageHandler(filtraAvisosQt);
    // Listings and statements measure their texts with fonts: a graphical application,
    // offscreen when no display is set (scheduled jobs have none).
    bool grafica = argc > 1 && std::strcmp(argv[1], "listado") == 0;
    // liquidacion needs fonts only when it writes the PDF statement, so every word after the
    // command is scanned for --pdf.
    for (int i = 2; argc > 1 && std::strcmp(argv[1], "liquidacion") == 0 && i < argc; ++i)
        grafica = grafica || std::strcmp(argv[i], "--pdf") == 0;   // the statement's pages
    // Offscreen is used only when the user has not chosen a platform.
    if (grafica && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object lives until main returns and is created as either type through one
    // base-class pointer.
    std::unique_ptr<QCoreApplication> app(grafica ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return uso(QStringLiteral("Falta la orden."));
    const QString orden = args.takeFirst();
    // grafico passes its remaining words unchanged to the helper program, before any parsing here.
    if (orden == QLatin1String("grafico"))
        return grafico(args);
    // Server commands are routed before a folder is taken, since "crear --servidor X" and "migra A
    // B" have no folder argument.
    if (herramienta::esOrdenServidor(orden, args))
        return herramienta::ordenServidor(orden, args);
    QString ordenRegistro;   // registro comprobar|enviar|exportar CARPETA
    // registro takes its subcommand word before the folder; a missing one, or an option in its
    // place, gives the help text and 2.
    if (orden == QLatin1String("registro")) {
        if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
            return uso(QStringLiteral("Falta la orden de registro: comprobar, enviar o exportar."));
        ordenRegistro = args.takeFirst();
    }
    // Every remaining command needs a folder or connection string as its next word, and it cannot
    // start with "--".
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return uso(QStringLiteral("Falta la carpeta de datos."));
    const QString carpeta = args.takeFirst();

    // Options as "--name value" pairs; other words are the command's own arguments.
    QMap<QString, QString> opciones;
    QStringList posicionales;
    // Words starting with "--" are option names whose next word is the value, even "-"; other
    // words are kept as positional arguments.
    while (!args.isEmpty()) {
        const QString o = args.takeFirst();
        if (!o.startsWith(QLatin1String("--"))) {
            posicionales << o;
            continue;
        }
        // An option given twice exits with 2 instead of silently keeping one value.
        if (opciones.contains(o.mid(2)))
            return uso(QStringLiteral("Opción repetida: %1").arg(o));
        // Value-less flags are stored with a null value, only for the command that defines them;
        // elsewhere the same name would take the next word as its value.
        if ((orden == QLatin1String("listado") && OpcionesSinValor.contains(o.mid(2)))
            || (orden == QLatin1String("restaura") && o == QLatin1String("--sin-manifiesto"))
            || (orden == QLatin1String("demo") && o == QLatin1String("--pesetas"))) {
            opciones.insert(o.mid(2), QString());
            continue;
        }
        // An option at the very end, with no word after it, is treated as invalid.
        if (args.isEmpty())
            return uso(QStringLiteral("Opción no válida: %1").arg(o));
        opciones.insert(o.mid(2), args.takeFirst());
    }
    // Only copia and restaura take an extra positional word (the destination or the backup
    // folder); each of them checks that there is exactly one.
    const bool conPosicionales = orden == QLatin1String("copia") || orden == QLatin1String("restaura");
    if (!conPosicionales && !posicionales.isEmpty())
        return uso(QStringLiteral("Opción no válida: %1").arg(posicionales.first()));
    // True when every option given is in the command's list; it does not check that required
    // options are present.
    auto permitidas = [&](const QStringList& validas) {
        for (auto it = opciones.cbegin(); it != opciones.cend(); ++it)
            if (!validas.contains(it.key()))
                return false;
        return true;
    };

    try {
        if (orden == QLatin1String("crear")) {
            if (!permitidas({QStringLiteral("codigo"), QStringLiteral("nombre"), QStringLiteral("clave")}))
                return uso(QStringLiteral("Opción no válida para crear."));
            herramienta::OpcionesCrear o;
            o.carpeta = carpeta;
            // Options left out keep OpcionesCrear's defaults; the message shows the user code
            // trimmed and upper-cased.
            o.codigo = opciones.value(QStringLiteral("codigo"), o.codigo);
            o.nombre = opciones.value(QStringLiteral("nombre"), o.nombre);
            o.clave = opciones.value(QStringLiteral("clave"));
            herramienta::crear(o);
            salida() << "Carpeta maestra creada en " << QDir::toNativeSeparators(QDir(carpeta).absolutePath())
                     << ": Empresa.db, Usuario.DB y " << esquema::tablasEmpresa().size() << " tablas en «tablas».\n"
                     << "Usuario " << o.codigo.trimmed().toUpper() << " (Administrador) "
                     << (o.clave.isEmpty() ? "sin contraseña" : "con contraseña") << ".\n";
            return 0;
        }
        if (orden == QLatin1String("demo")) {
            if (!permitidas({QStringLiteral("escala"), QStringLiteral("hasta"), QStringLiteral("pesetas")}))
                return uso(QStringLiteral("Opción no válida para demo."));
            herramienta::OpcionesDemo o;
            bool ok = true;
            // The scale defaults to "1" and is not trimmed; a value that is not an integer exits
            // with 2.
            o.escala = opciones.value(QStringLiteral("escala"), QStringLiteral("1")).toInt(&ok);
            if (!ok)
                return uso(QStringLiteral("La escala debe ser un número entero."));
            o.pesetas = opciones.contains(QStringLiteral("pesetas"));
            if (opciones.contains(QStringLiteral("hasta"))) {
                if (o.pesetas)
                    return uso(QStringLiteral("--hasta no se usa con --pesetas: los datos en pesetas son de 2004."));
                const QString t = opciones.value(QStringLiteral("hasta"));
                // The date is read only in the ISO form YYYY-MM-DD, and years before 2002 are
                // refused.
                o.hasta = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
                if (!o.hasta.isValid() || o.hasta.year() < 2002)
                    return uso(QStringLiteral("La fecha de --hasta \"%1\" no es correcta: escríbala como AAAA-MM-DD "
                                              "(por ejemplo 2026-03-31), a partir de 2002.").arg(t));
            }
            QElapsedTimer reloj;
            reloj.start();
            const herramienta::ResultadoDemo r = herramienta::demo(carpeta, o);
            salida() << "Empresa " << r.codigo << " - " << r.nombre << " creada en "
                     << QDir::toNativeSeparators(r.carpeta) << " (" << reloj.elapsed() << " ms):\n"
                     << "  " << r.comerciales << " comerciales, " << r.clientes << " clientes, " << r.aparatos
                     << " aparatos, " << r.plus << " plus,\n"
                     << "  " << r.ventas << " ventas, " << r.cobros << " cobros, " << r.gastos << " gastos, "
                     << r.extras << " extras, " << r.facturas << " facturas.\n";
            salida() << "  Importes en " << (o.pesetas ? "pesetas" : "euros") << ", del "
                     << r.desde.toString(QStringLiteral("dd/MM/yyyy")) << " al "
                     << r.hasta.toString(QStringLiteral("dd/MM/yyyy")) << ".\n";
            if (r.usuariosNuevos > 0)
                salida() << "  " << r.usuariosNuevos << " usuarios de demostración añadidos.\n";
            return 0;
        }
        if (orden == QLatin1String("copia")) {
            if (!permitidas({QStringLiteral("empresa")}) || posicionales.size() != 1)
                return uso(QStringLiteral("Uso: provenda-datos copia CARPETA|CONEXION --empresa N DESTINO"));
            bool ok = false;
            // A missing --empresa gives an empty value, which fails toInt and produces the "falta"
            // message.
            const int codigo = opciones.value(QStringLiteral("empresa")).toInt(&ok);
            if (!ok)
                return uso(QStringLiteral("Falta el código de empresa (--empresa N)."));
            QElapsedTimer reloj;
            reloj.start();
            const herramienta::ResultadoCopia r = herramienta::copia(carpeta, codigo, posicionales.first());
            salida() << "Copia de seguridad de " << QDir::toNativeSeparators(r.origen) << " en "
                     << QDir::toNativeSeparators(r.destino) << ": " << r.copiados.size() << " ficheros, "
                     << r.bytes / 1024 << " KB (" << reloj.elapsed() << " ms).\n";
            // Files that could not be copied are listed on stderr, and the run exits with 1 even
            // though the summary was already printed.
            if (!r.fallidos.isEmpty()) {
                errores() << "No se han podido copiar estos ficheros:\n";
                for (const QString& f : r.fallidos)
                    errores() << "  " << f << "\n";
                return 1;
            }
            return 0;
        }
        if (orden == QLatin1String("restaura")) {
            if (!permitidas({QStringLiteral("sin-manifiesto"), QStringLiteral("reemplaza")}) || posicionales.size() != 1)
                return uso(QStringLiteral("Uso: provenda-datos restaura CARPETA|CONEXION ORIGEN [--sin-manifiesto] "
                                          "[--reemplaza NOMBRE]"));
            herramienta::ConfirmacionesRestaura c;
            // The two confirmations are passed to restaura, which decides whether an older or
            // foreign backup may be restored.
            c.sinManifiesto = opciones.contains(QStringLiteral("sin-manifiesto"));
            c.reemplaza = opciones.value(QStringLiteral("reemplaza"));
            QElapsedTimer reloj;
            reloj.start();
            const herramienta::ResultadoRestauracion r = herramienta::restaura(carpeta, posicionales.first(), c);
            salida() << "Copia de seguridad de la empresa " << r.codigo << " - " << r.nombre << " restaurada en "
                     << QDir::toNativeSeparators(r.carpeta) << " (" << reloj.elapsed() << " ms).\n";
            if (r.empresaCreada)
                salida() << "Se ha dado de alta la empresa " << r.codigo << ", que no existía.\n";
            return 0;
        }
        if (orden == QLatin1String("listado"))
            return listado(carpeta, opciones);
        if (orden == QLatin1String("liquidacion"))
            return comisiones(carpeta, opciones);
        // registro gets the shared report and error streams; it never uses "-", so its report goes
        // to stdout.
        if (orden == QLatin1String("registro"))
            return herramienta::registro(ordenRegistro, carpeta, opciones, salida(), errores());
        // Any other word reaches here only after a folder was given; it exits with 2 and the help
        // text.
        return uso(QStringLiteral("Orden desconocida: %1").arg(orden));
    } catch (const Excepcion& e) {
        errores() << e.mensaje() << "\n";
        return 1;
    } catch (const std::exception& e) {
        errores() << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
}
