#include "maintenance/CopiarFichero.h"

#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "ui/UnidadI.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

QString rutaSinMayusculas(const QString& carpeta, const QString& relativa)
{
    // A separator is added only when one is missing, so "datos" and "datos/" both give
    // "datos/..."; an empty carpeta stays empty and the built path stays relative.
    QString actual = carpeta;
    if (!actual.isEmpty() && !actual.endsWith(QLatin1Char('/')) && !actual.endsWith(QLatin1Char('\\')))
        actual += QLatin1Char('/');
    QString base = actual;
    // Backslashes become slashes before splitting and empty parts are dropped, so
    // "tablas\\comercial.db" and "tablas//comercial.db" give the same two parts.
    const QStringList partes = QString(relativa).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                   .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < partes.size(); ++i) {
        const QString& parte = partes[i];
        QString elegido = parte;
        // With nothing built yet, the current directory is searched, which matches the relative
        // path that is returned.
        const QDir dir(base.isEmpty() ? QStringLiteral(".") : base);
        // The folder is listed only when the exact spelling is missing. The first case-insensitive
        // match in the listing wins. With no match the part is kept as written, so the later parts
        // are joined under a name that does not exist.
        if (!QFileInfo::exists(dir.filePath(parte))) {
            const QStringList entradas = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& e : entradas)
                if (e.compare(parte, Qt::CaseInsensitive) == 0) {
                    elegido = e;
                    break;
                }
        }
        base += elegido;
        // No slash follows the last part, so the result names the entry itself. For example,
        // carpeta "d" and "Tablas/x.db", with only "TABLAS" on disk and "x.db" inside it, give
        // "d/TABLAS/x.db".
        if (i + 1 < partes.size())
            base += QLatin1Char('/');
    }
    return base;
}

bool existeSinMayusculas(const QString& carpeta, const QString& relativa)
{
    return QFileInfo::exists(rutaSinMayusculas(carpeta, relativa));
}

QStringList ficherosQueCoinciden(const QString& carpeta, const QString& mascara)
{
    QDir dir(carpeta);
    // "*.*" means every file, names without a dot included.
    const QString filtro = mascara == QLatin1String("*.*") ? QStringLiteral("*") : mascara;
    dir.setNameFilters({filtro});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System); // name filters ignore case by default
    // Sorting ignores case, so the copies run in one alphabetical order however the names are
    // spelled.
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

bool esFicheroDeBloqueo(const QString& nombre)
{
    return nombre.compare(QLatin1String("PARADOX.LCK"), Qt::CaseInsensitive) == 0
        || nombre.compare(QLatin1String("PDOXUSRS.LCK"), Qt::CaseInsensitive) == 0;
}

namespace progreso {

static TFormI* ventana()
{
    // The existing progress window is reused; one is created only when none exists.
    return FormI() ? FormI() : crearFormI();
}

void mostrar(const QString& texto)
{
    ventana()->empezar(texto, false);
}

void texto(const QString& texto)
{
    ventana()->paso(texto);
}

void cerrar(bool mostrarBarra)
{
    // Nothing is closed when the window was never created.
    if (FormI())
        FormI()->terminar(mostrarBarra);
}

} // namespace progreso

namespace {

// Files that are never copied: the two lock files, and SQLite's
// rollback journals (a journal copied beside a consistent copy would be
// played back into it on the next open).
bool noSeCopia(const QString& nombre)
{
    // The engine's hidden main database of a folder (and its super-journals)
    // belongs to that folder: never a table to copy.
    return esFicheroDeBloqueo(nombre) || nombre.startsWith(QLatin1String(".Transacciones.db"), Qt::CaseInsensitive)
        || nombre.endsWith(QLatin1String("-journal"), Qt::CaseInsensitive)
        || nombre.endsWith(QLatin1String("-wal"), Qt::CaseInsensitive)
        || nombre.endsWith(QLatin1String("-shm"), Qt::CaseInsensitive);
}

void marcarFicherosIncompletos()
{
    TDatos* d = Datos();
    // Without the data module, or with the company table closed or empty, there is no row to mark.
    if (!d || !d->TEmpresa->isOpen() || d->TEmpresa->isEmpty())
        return;
    motor::Table* t = d->TEmpresa;
    // Edit mode is entered only from browsing; a row already being edited or inserted is posted
    // with the flag set.
    if (t->state() == motor::Dataset::State::Browse)
        t->edit();
    t->fieldByName(QStringLiteral("Ficheros"))->setValue(false);
    t->post();
}

} // namespace

bool CopiarFichero(const QString& origen, const QString& destino, const QString& mascara,
                   const QString& prefijo, bool conservarExistentes, const QString& final)
{
    // Without final, destino is both where files are written and where existing names are read.
    const QString comoQueda = final.isEmpty() ? destino : final;
    const QStringList ficheros = ficherosQueCoinciden(origen, mascara);
    // This is listed once before the loop, so files copied during this call do not count as
    // already present.
    const QStringList yaEstan = ficherosQueCoinciden(comoQueda, QStringLiteral("*"));
    const QDir dirOrigen(origen);
    const QDir dirDestino(destino);
    const QDir dirFinal(comoQueda);
    for (const QString& nombre : ficheros) {
        // Skipped files never appear in the progress window.
        if (noSeCopia(nombre) || (conservarExistentes && yaEstan.contains(nombre, Qt::CaseInsensitive)))
            continue;
        if (Estado().MostrarProgreso)
            progreso::texto(prefijo + nombre);
        const QString de = dirOrigen.filePath(nombre);
        // A file of the same name in another case is the same table: it is
        // replaced, never doubled ("VENTA.DB" beside "Venta.db").
        QString nombreDestino = nombre;
        // The last case-insensitive match in the listing wins; with none, the source spelling is
        // kept.
        for (const QString& e : yaEstan)
            if (e.compare(nombre, Qt::CaseInsensitive) == 0)
                nombreDestino = e;
        // a is the path in the result folder, used for the folder check and the error text; the
        // copy itself writes the same name inside destino.
        const QString a = dirFinal.filePath(nombreDestino);
        QString fallo;
        try {
            // This is checked only with a staging destino. A folder of that name in final is
            // reported here, through the same question as a failed copy.
            if (!final.isEmpty() && QFileInfo(a).isDir())
                throw Excepcion(QStringLiteral("Es una carpeta."));
            motor::Database::copyFile(de, dirDestino.filePath(nombreDestino));
        } catch (const Excepcion& e) {
            fallo = e.mensaje();
        }
        // fallo stays null only when no Excepcion was caught. Exceptions of any other type leave
        // this function uncaught.
        if (fallo.isNull())
            continue;
        const bool seguir = msOK(
            QStringLiteral("No se ha podido realizar la copia de ficheros. Inténtelo en otro momento.\n\n"
                           "Error ->  No se ha podido copiar el fichero: ")
                + QDir::toNativeSeparators(de) + QStringLiteral("\n en la ruta: ")
                + QDir::toNativeSeparators(a)
                + QStringLiteral("\n\n  · Pulse \"Aceptar\" para continuar con el proceso."
                                 "  · Pulse \"Cancelar\" para anular el proceso."),
            QStringLiteral("Error al copiar fichero..."));
        // Answering OK moves on to the next file; the failed one stays uncopied and the result can
        // still be true.
        if (!seguir) {
            progreso::cerrar();
            // Every nested override cursor is popped, not just one, so the pointer returns to
            // normal whatever depth the callers set.
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
            marcarFicherosIncompletos();
            return false;
        }
    }
    return true;
}
