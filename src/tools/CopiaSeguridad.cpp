#include "tools/CopiaSeguridad.h"

#include "core/Ini.h"
#include "data/Esquema.h"
#include "data/Formatos.h"
#include "engine/Motor.h"
#include "platform/Plataforma.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>

namespace copia {

namespace {

const QString ExtRestaurando = QStringLiteral(".restaurando");
const QString ExtAnterior = QStringLiteral(".anterior");

// Absolute, resolved where it exists, without a final separator (root: "/").
QString normalizada(const QString& ruta)
{
    if (ruta.isEmpty())
        return {};
    QFileInfo fi(QDir::fromNativeSeparators(ruta));
    QString r = fi.exists() ? fi.canonicalFilePath() : QString();
    if (r.isEmpty())
        r = QDir::cleanPath(fi.absoluteFilePath());
    while (r.size() > 1 && r.endsWith(QLatin1Char('/')))
        r.chop(1);
    return r;
}

bool igual(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

bool dentroDe(const QString& ruta, const QString& carpeta)
{
    if (carpeta.isEmpty())
        return false;
    const QString prefijo = carpeta.endsWith(QLatin1Char('/')) ? carpeta : carpeta + QLatin1Char('/');
#ifdef Q_OS_WIN
    return ruta.startsWith(prefijo, Qt::CaseInsensitive);
#else
    return ruta.startsWith(prefijo);
#endif
}

// Files that are never copied: the old engine's lock files and SQLite's
// journals (a journal beside a consistent copy would be played back into it).
bool noSeCopia(const QString& nombre)
{
    return nombre.compare(QLatin1String("PARADOX.LCK"), Qt::CaseInsensitive) == 0
        || nombre.compare(QLatin1String("PDOXUSRS.LCK"), Qt::CaseInsensitive) == 0
        || nombre.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive)
        || nombre.endsWith(QLatin1String("-wal"), Qt::CaseInsensitive)
        || nombre.endsWith(QLatin1String("-shm"), Qt::CaseInsensitive);
}

QStringList ficherosDe(const QString& carpeta)
{
    QStringList r;
    for (const QString& n : QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!noSeCopia(n) && !n.startsWith(QLatin1Char('.')))
            r << n;
    return r;
}

void copiaMotor(const QString& de, const QString& a)
{
    motor::Database::copyFile(de, a);
}

// A file that starts with SQLite's header.
bool esTabla(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

int compararBytes(void*, int n1, const void* a, int n2, const void* b)
{
    const int r = memcmp(a, b, size_t(qMin(n1, n2)));
    return r != 0 ? r : n1 - n2;
}

std::unique_ptr<motor::Table> tablaEmpresas(const QString& carpetaMaestra, motor::Session* sesion)
{
    auto t = std::make_unique<motor::Table>();
    if (sesion)
        t->setSession(sesion);
    t->setFolder(carpetaMaestra);
    t->setTableName(esquema::tabla(QStringLiteral("Empresa")).fichero);
    t->open();
    return t;
}

QString conBarra(const QString& c)
{
    return c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/');
}

} // namespace

QString textoTamano(qint64 bytes)
{
    const double b = double(bytes);
    if (bytes < 1048576)
        return formatos::euros(b / 1024) + QStringLiteral(" KB");
    if (bytes <= 1047527424)
        return formatos::euros(b / 1048576) + QStringLiteral(" MB");
    return formatos::euros(b / 1073741824) + QStringLiteral(" GB");
}

bool destinoPermitido(const QString& destino, const CarpetasProtegidas& p)
{
    const QString d = normalizada(destino);
    if (d.isEmpty())
        return false;
    const QString empresa = normalizada(p.empresa);
    if (!empresa.isEmpty() && (igual(d, empresa) || dentroDe(d, empresa)))
        return false;
    for (const QString& c : {p.programa, p.maestra}) {
        const QString n = normalizada(c);
        if (n.isEmpty())
            continue;
        if (igual(d, n))
            return false;
        // Another company's folder (or anything inside it): its tables would
        // be replaced by this company's.
        static const QRegularExpression carpetaEmp(QStringLiteral("^Emp\\d+$"), QRegularExpression::CaseInsensitiveOption);
        if (dentroDe(d, n)) {
            const QString primera = d.mid(n.size() + (n.endsWith(QLatin1Char('/')) ? 0 : 1)).section(QLatin1Char('/'), 0, 0);
            if (carpetaEmp.match(primera).hasMatch())
                return false;
        }
        const QString plantillas = normalizada(conBarra(n) + esquema::CarpetaPlantillas);
        if (d.compare(plantillas, Qt::CaseInsensitive) == 0)
            return false;
    }
    for (const QString& s : plataforma::carpetasDelSistema())
        if (igual(d, normalizada(s)))
            return false;
    return true;
}

void escribirRegistro(const QString& archivo, const DatosCopia& datos, motor::Session* sesion)
{
    ArchivoIni f(archivo);
    const QDateTime ahora = QDateTime::currentDateTime();
    f.escribeCadena(ini::Empresa, ini::Nombre, datos.nombreEmpresa);
    f.escribeEntero(ini::Empresa, ini::Ruta, datos.codigoEmpresa);
    f.escribeFecha(ini::CopiaSeguridad, ini::Fecha, ahora.date());
    f.escribeHora(ini::CopiaSeguridad, ini::Hora, ahora.time());
    f.escribeCadena(ini::CopiaSeguridad, ini::Usuario, datos.usuario);

    auto t = tablaEmpresas(datos.carpetaMaestra, sesion);
    if (t->locate(QStringLiteral("Codigo"), datos.codigoEmpresa)) {
        auto campo = [&](const char* n) { return t->fieldByName(QString::fromLatin1(n)); };
        const QString& E = ini::Empresa;
        f.escribeEntero(E, ini::ID, campo("Codigo")->asInteger());
        if (!campo("FechaAlta")->isNull())
            f.escribeFecha(E, ini::FechaAlta, campo("FechaAlta")->asDate());
        if (!campo("FechaBaja")->isNull())
            f.escribeFecha(E, ini::FechaBaja, campo("FechaBaja")->asDate());
        if (!campo("Moneda")->isNull())
            f.escribeCadena(E, ini::Moneda, campo("Moneda")->asString());
        if (!campo("Cambio")->isNull())
            f.escribeReal(E, ini::Cambio, campo("Cambio")->asFloat());
        if (!campo("Nota")->isNull())
            f.escribeCadena(E, ini::Nota, campo("Nota")->asString());
        f.escribeCadena(E, ini::Usuario, QString());
        const std::pair<const char*, QString> textos1[] = {
            {"CIF", ini::CIF}, {"Domicilio", ini::Domicilio}, {"Poblacion", ini::Poblacion}, {"Provincia", ini::Provincia}};
        for (const auto& [n, clave] : textos1)
            if (!campo(n)->isNull())
                f.escribeCadena(E, clave, campo(n)->asString());
        if (!campo("CP")->isNull())
            f.escribeReal(E, ini::CP, campo("CP")->asFloat());
        const std::pair<const char*, QString> textos2[] = {
            {"Telefono", ini::Telefono}, {"Fax", ini::Fax}, {"Email", ini::EMail}, {"RutaLogotipo", ini::Rutalogotipo}};
        for (const auto& [n, clave] : textos2)
            if (!campo(n)->isNull())
                f.escribeCadena(E, clave, campo(n)->asString());
        if (!campo("AjustarTamano")->isNull())
            f.escribeBooleano(E, ini::AjustarTamano, campo("AjustarTamano")->asBoolean());
        f.escribeBooleano(E, ini::Ficheros, true);
    }
    f.guardar();
}

RegistroCopia leerRegistro(const QString& carpetaCopia)
{
    RegistroCopia r;
    const QString archivo = conBarra(carpetaCopia) + ini::ArchivoCopia;
    if (!QFileInfo::exists(archivo))
        return r;
    ArchivoIni f(archivo);
    r.existe = true;
    r.nombre = f.leeCadena(ini::Empresa, ini::Nombre, QString());
    r.id = f.leeEntero(ini::Empresa, ini::ID, 0);
    r.fecha = f.leeFecha(ini::CopiaSeguridad, ini::Fecha, QDate::currentDate());
    r.hora = f.leeHora(ini::CopiaSeguridad, ini::Hora, QTime::currentTime());
    r.usuario = f.leeCadena(ini::CopiaSeguridad, ini::Usuario, QString());
    return r;
}

ResultadoCopia hacerCopia(const QString& origen, const QString& destino, const DatosCopia& datos,
                          const AvisoFichero& aviso, const CopiaFichero& copiar, motor::Session* sesion)
{
    if (!QDir().mkpath(destino))
        throw EInOutError(QStringLiteral("No se puede crear la carpeta '%1'.").arg(QDir::toNativeSeparators(destino)));
    const QString S = conBarra(origen);
    const QString D = conBarra(destino);
    escribirRegistro(S + ini::ArchivoCopia, datos, sesion);
    ResultadoCopia r;
    const CopiaFichero copia = copiar ? copiar : CopiaFichero(copiaMotor);
    for (const QString& nombre : ficherosDe(S)) {
        if (aviso)
            aviso(nombre);
        try {
            copia(S + nombre, D + nombre);
            r.copiados << nombre;
            r.bytes += QFileInfo(D + nombre).size();
        } catch (const Excepcion& e) {
            r.fallidos << nombre + QStringLiteral(": ") + e.mensaje();
        } catch (const std::exception& e) {
            r.fallidos << nombre + QStringLiteral(": ") + QString::fromUtf8(e.what());
        }
    }
    escribirRegistro(D + ini::ArchivoCopia, datos, sesion);
    return r;
}

QString carpetaDestino(const QString& carpetaMaestra, int id)
{
    return conBarra(carpetaMaestra) + QStringLiteral("Emp") + QString::number(id);
}

QStringList otrosPuestos(const QString& carpetaEmpresa, motor::Session* sesion)
{
    if (!sesion || !QFileInfo(carpetaEmpresa).isDir())
        return {};
    return sesion->otrosPuestosConEmpresa(carpetaEmpresa);
}

void exigirEmpresaLibre(const QString& carpetaEmpresa, int id, const QString& nombre, motor::Session* sesion)
{
    if (const QStringList otros = otrosPuestos(carpetaEmpresa, sesion); !otros.isEmpty())
        throw ErrorRestauracion(QStringLiteral("No se puede restaurar la copia de seguridad mientras otros puestos "
                                               "tengan abierta la empresa %1 - %2: %3.\n\nPida a esos usuarios que "
                                               "cierren la empresa e inténtelo de nuevo.\n\nLa empresa no se ha "
                                               "modificado.")
                                    .arg(id)
                                    .arg(nombre, otros.join(QStringLiteral(", "))));
}

bool empresaEnUso(const QString& carpetaEmpresa, motor::Session* sesion)
{
    if (!sesion || !QFileInfo(carpetaEmpresa).isDir())
        return false;
    // Each table opened for itself alone, as the engine refuses (10243) when
    // another seat has it open. A database of its own, closed at the end, so
    // no connection stays on the folder that a restore then replaces.
    motor::Database db(sesion, QStringLiteral("comprobacion-uso"));
    db.setPath(carpetaEmpresa);
    bool enUso = false;
    for (const QString& nombre : esquema::tablasEmpresa()) {
        const esquema::Tabla& t = esquema::tabla(nombre);
        if (!esquema::existeFichero(carpetaEmpresa, t))
            continue;
        motor::Table tabla;
        tabla.setDatabase(&db);
        tabla.setTableName(t.fichero);
        tabla.setExclusive(true);
        try {
            tabla.open();
            tabla.close();
        } catch (const EDBEngineError& e) {
            if (e.codigo() == motor::TablaEnUso) {
                enUso = true;
                break;
            }
            throw;
        }
    }
    db.close();
    return enUso;
}

namespace {

// Every line of a PRAGMA check on a connection, "ok" when sound.
QString pragma(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v2(db, u.constData(), -1, &st, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    QStringList lineas;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        lineas << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    if (rc != SQLITE_DONE)
        lineas << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return lineas.join(QStringLiteral("; "));
}

// The structural check alone (pages, records), on a read-only connection of
// our own. It compares no keys, so a byte-wise stand-in for the collation ES
// is enough to prepare it.
QString comprobacionRapida(const QString& fichero)
{
    sqlite3* db = nullptr;
    const QByteArray ruta = fichero.toUtf8();
    if (sqlite3_open_v2(ruta.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString e = QString::fromUtf8(db ? sqlite3_errmsg(db) : "sin memoria");
        sqlite3_close(db);
        return e;
    }
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, compararBytes);
    const QString r = pragma(db, QStringLiteral("PRAGMA quick_check"));
    sqlite3_close(db);
    return r;
}

} // namespace

QString comprobarTabla(const QString& fichero, motor::Session* sesion)
{
    // The full check compares every index with its table, and the text keys
    // are ordered by the engine's Spanish collation: a byte order would report
    // sound tables as damaged ("B2" sorts before "a1" in bytes). So it runs on
    // the engine's own connection, which knows that collation.
    const QFileInfo fi(fichero);
    QString esquema;
    QString resultado;
    try {
        motor::Database db(sesion, QStringLiteral("comprobacion-copia"));
        db.setPath(fi.absolutePath());
        db.open();
        esquema = db.schemaName(fi.fileName());
        if (!esquema.isEmpty()) {
            QString e = esquema;
            e.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            resultado = pragma(static_cast<sqlite3*>(db.handle()),
                               QStringLiteral("PRAGMA \"%1\".integrity_check").arg(e));
        }
        db.close();
    } catch (const Excepcion&) {
        esquema.clear();
    }
    // A file the engine does not attach gets the structural check.
    return esquema.isEmpty() ? comprobacionRapida(fichero) : resultado;
}

QString restaurar(const QString& origen, const QString& carpetaMaestra, motor::Session* sesion,
                  const AvisoFichero& aviso, const CopiaFichero& copiar)
{
    const QString sinCambios = QStringLiteral("\n\nLa empresa no se ha modificado.");
    const RegistroCopia reg = leerRegistro(origen);
    if (!reg.valido())
        throw ErrorRestauracion(QStringLiteral("La carpeta %1 no contiene una copia de seguridad (falta el fichero "
                                               "CS.ini o no indica la empresa).")
                                    .arg(QDir::toNativeSeparators(origen)) + sinCambios);
    const QString T = carpetaDestino(carpetaMaestra, reg.id);
    if (normalizada(origen) == normalizada(T))
        throw ErrorRestauracion(QStringLiteral("La copia de seguridad ya está en la carpeta de la empresa.") + sinCambios);
    exigirEmpresaLibre(T, reg.id, reg.nombre, sesion);
    const QStringList ficheros = ficherosDe(origen);
    for (const QString& t : esquema::tablasEmpresa()) {
        const QString fichero = esquema::tabla(t).fichero;
        // A backup made before the commission ledger has none of its tables;
        // they are created empty when the company is opened.
        if (esquema::tablasLiquidacion().contains(t))
            continue;
        if (!ficheros.contains(fichero, Qt::CaseInsensitive))
            throw ErrorRestauracion(QStringLiteral("La copia de seguridad está incompleta: falta la tabla %1.")
                                        .arg(fichero)
                                    + sinCambios);
    }

    // Staging beside the company folder, on the same file system, so the swap
    // is a rename. A staging folder left by an interrupted run goes first.
    const QString preparada = T + ExtRestaurando;
    QDir(preparada).removeRecursively();
    if (!QDir().mkpath(preparada))
        throw ErrorRestauracion(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(preparada))
                                + sinCambios);
    auto abandonar = [&](const QString& motivo) {
        QDir(preparada).removeRecursively();
        throw ErrorRestauracion(motivo + sinCambios);
    };
    const CopiaFichero copia = copiar ? copiar : CopiaFichero(copiaMotor);
    const QString B = conBarra(origen);
    const QString P = conBarra(preparada);
    for (const QString& nombre : ficheros) {
        if (aviso)
            aviso(nombre);
        QString fallo;
        try {
            copia(B + nombre, P + nombre);
        } catch (const Excepcion& e) {
            fallo = e.mensaje();
        } catch (const std::exception& e) {
            fallo = QString::fromUtf8(e.what());
        }
        if (!fallo.isNull())
            abandonar(QStringLiteral("No se ha podido restaurar la copia de seguridad: no se ha podido copiar el "
                                     "fichero %1.\n%2")
                          .arg(nombre, fallo));
    }
    for (const QString& nombre : ficheros) {
        if (!esTabla(P + nombre))
            continue;
        const QString r = comprobarTabla(P + nombre, sesion);
        if (r != QLatin1String("ok"))
            abandonar(QStringLiteral("No se ha podido restaurar la copia de seguridad: la tabla %1 de la copia está "
                                     "dañada.\n%2")
                          .arg(nombre, r));
    }

    // The swap: the current folder steps aside, the staged one takes its
    // name, and only then is the old one removed.
    const QString anterior = T + ExtAnterior;
    const bool habia = QFileInfo(T).isDir();
    if (habia) {
        QDir(anterior).removeRecursively();
        if (!QDir().rename(T, anterior))
            abandonar(QStringLiteral("No se ha podido reemplazar la carpeta %1 (puede estar en uso).")
                          .arg(QDir::toNativeSeparators(T)));
    }
    if (!QDir().rename(preparada, T)) {
        if (habia)
            QDir().rename(anterior, T);
        abandonar(QStringLiteral("No se ha podido reemplazar la carpeta %1.").arg(QDir::toNativeSeparators(T)));
    }
    if (habia)
        QDir(anterior).removeRecursively();
    return T;
}

bool recrearEmpresa(const QString& origen, const QString& carpetaMaestra, motor::Session* sesion)
{
    const QString archivo = conBarra(origen) + ini::ArchivoCopia;
    ArchivoIni f(archivo);
    const QString& E = ini::Empresa;
    const int id = f.leeEntero(E, ini::ID, 0);
    auto t = tablaEmpresas(carpetaMaestra, sesion);
    if (t->locate(QStringLiteral("Codigo"), id))
        return false;
    const QDate hoy = QDate::currentDate();
    t->insert();
    auto campo = [&](const char* n) { return t->fieldByName(QString::fromLatin1(n)); };
    auto texto = [&](const char* n, const QString& clave) {
        const QString v = f.leeCadena(E, clave, QString());
        if (!v.isEmpty())
            campo(n)->setValue(v);
    };
    // The company's name goes to its field Nombre (the record's "Nombre").
    campo("Nombre")->setValue(f.leeCadena(E, ini::Nombre, QString()));
    campo("Codigo")->setValue(id);
    campo("Ficheros")->setValue(true);
    campo("FechaAlta")->setValue(f.leeFecha(E, ini::FechaAlta, hoy));
    campo("FechaBaja")->setValue(f.leeFecha(E, ini::FechaBaja, hoy));
    campo("Moneda")->setValue(f.leeCadena(E, ini::Moneda, ini::DefMonedaCopia));
    campo("Cambio")->setValue(f.leeReal(E, ini::Cambio, ini::DefCambioCopia));
    texto("Nota", ini::Nota);
    texto("CIF", ini::CIF);
    texto("Domicilio", ini::Domicilio);
    texto("Poblacion", ini::Poblacion);
    texto("Provincia", ini::Provincia);
    campo("CP")->setValue(f.leeReal(E, ini::CP, ini::DefCPCopia));
    texto("Telefono", ini::Telefono);
    texto("Fax", ini::Fax);
    texto("Email", ini::EMail);
    texto("RutaLogotipo", ini::Rutalogotipo);
    campo("AjustarTamano")->setValue(f.leeBooleano(E, ini::AjustarTamano, ini::DefAjustarTamanoCopia));
    t->post();
    return true;
}

} // namespace copia
