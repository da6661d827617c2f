#include "core/Ini.h"

#include "core/Errores.h"
#include "core/Regional.h"
#include "platform/Plataforma.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool mismoNombre(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// UTF-8, line by line: a line that is not valid UTF-8 was written by an
// 8-bit code page and reads as Latin-1, without touching the other lines (a
// stray byte must not turn every accented path of the file into mojibake).
// The next write stores the whole file as UTF-8.
QString decodifica(const QByteArray& datos)
{
    // A byte-order mark is dropped so the first section name does not start with it.
    QByteArray d = datos;
    if (d.startsWith("\xEF\xBB\xBF"))
        d.remove(0, 3);
    QString texto;
    texto.reserve(d.size());
    qsizetype ini = 0;
    // The bound is `<=` so a file ending in '\n' still produces its empty last line; empty data
    // runs once and yields an empty string.
    while (ini <= d.size()) {
        qsizetype fin = d.indexOf('\n', ini);
        if (fin < 0)
            fin = d.size();
        const QByteArrayView linea(d.constData() + ini, fin - ini);
        // A new decoder per line keeps an error on one line from affecting the state used for the
        // next line.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString l = utf8.decode(linea);
        // A line holding a lone accented Latin-1 byte fails as UTF-8 and is taken whole as
        // Latin-1, while its neighbours stay UTF-8.
        texto += utf8.hasError() ? QString::fromLatin1(linea) : l;
        if (fin < d.size())
            texto += QLatin1Char('\n');
        ini = fin + 1;
    }
    return texto;
}

// A value must stay on its line.
QString unaLinea(QString s)
{
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

ArchivoIni::ArchivoIni(QString ruta) : m_ruta(std::move(ruta))
{
    QFile f(m_ruta);
    // On a missing file m_ilegible stays false, so reads give defaults and guardar() creates the
    // file.
    if (!f.open(QIODevice::ReadOnly)) {
        // Present but unreadable: reads give the defaults, and a write must
        // not replace the file with only the new key.
        m_ilegible = f.exists();
        return;
    }
    const QString texto = decodifica(f.readAll());
    f.close();
    Seccion* actual = nullptr;
    const QStringList lineas = texto.split(QLatin1Char('\n'));
    for (QString linea : lineas) {
        linea = linea.trimmed();
        // Blank and ';' lines are not stored, so a later guardar() writes the file without them.
        if (linea.isEmpty() || linea.startsWith(QLatin1Char(';')))
            continue;
        if (linea.startsWith(QLatin1Char('['))) {
            const qsizetype fin = linea.indexOf(QLatin1Char(']'));
            // For "[Red] x" fin is 4 and mid(1, 3) gives "Red"; for "[Red" with no ']' the rest of
            // the line is taken.
            const QString nombre = (fin < 0 ? linea.mid(1) : linea.mid(1, fin - 1)).trimmed();
            actual = &buscaOCrea(nombre);
            continue;
        }
        const qsizetype igual = linea.indexOf(QLatin1Char('='));
        // A line with no '=' or an empty key ("=x") is skipped, and so is any pair that appears
        // before the first section header.
        if (igual <= 0 || !actual)
            continue;
        const QString clave = linea.left(igual).trimmed();
        const QString valor = linea.mid(igual + 1).trimmed();
        bool hecho = false;
        for (auto& par : actual->valores) {
            if (mismoNombre(par.first, clave)) { // the first one wins, as the system's reader did
                hecho = true;
                break;
            }
        }
        if (!hecho)
            actual->valores.append({clave, valor});
    }
}

const ArchivoIni::Seccion* ArchivoIni::busca(const QString& seccion) const
{
    for (const Seccion& s : m_secciones)
        if (mismoNombre(s.nombre, seccion))
            return &s;
    return nullptr;
}

ArchivoIni::Seccion& ArchivoIni::buscaOCrea(const QString& seccion)
{
    for (Seccion& s : m_secciones)
        if (mismoNombre(s.nombre, seccion))
            return s;
    // The new section goes last, so sections created by writes appear after those read from the
    // file.
    m_secciones.append({seccion, {}});
    return m_secciones.last();
}

bool ArchivoIni::existeSeccion(const QString& seccion) const
{
    return busca(seccion) != nullptr;
}

bool ArchivoIni::existe(const QString& seccion, const QString& clave) const
{
    const Seccion* s = busca(seccion);
    if (!s)
        return false;
    for (const auto& par : s->valores)
        if (mismoNombre(par.first, clave))
            return true;
    return false;
}

QStringList ArchivoIni::claves(const QString& seccion) const
{
    QStringList r;
    if (const Seccion* s = busca(seccion))
        for (const auto& par : s->valores)
            r << par.first;
    return r;
}

QString ArchivoIni::leeCadena(const QString& seccion, const QString& clave, const QString& defecto) const
{
    if (const Seccion* s = busca(seccion))
        for (const auto& par : s->valores)
            if (mismoNombre(par.first, clave))
                return par.second;
    return defecto;
}

int ArchivoIni::leeEntero(const QString& seccion, const QString& clave, int defecto) const
{
    // An absent key gives an empty string, which fails toInt and falls back to the default.
    const QString v = leeCadena(seccion, clave, QString());
    bool ok = false;
    // Base 10 only: "12" gives 12, while "0x10", "1.5" and "abc" give the default.
    const int n = v.toInt(&ok, 10);
    return ok ? n : defecto;
}

bool ArchivoIni::leeBooleano(const QString& seccion, const QString& clave, bool defecto) const
{
    // Any integer other than zero reads as true ("2" is true); text that is not an integer gives
    // the default.
    return leeEntero(seccion, clave, defecto ? 1 : 0) != 0;
}

QDate ArchivoIni::leeFecha(const QString& seccion, const QString& clave, const QDate& defecto) const
{
    const QString texto = leeCadena(seccion, clave, QString());
    if (const auto f = regional::leeFecha(texto))
        return *f;
    // A date written with its time reads as its date.
    const auto fh = regional::leeFechaHora(texto);
    return fh ? fh->date() : defecto;
}

QTime ArchivoIni::leeHora(const QString& seccion, const QString& clave, const QTime& defecto) const
{
    const auto h = regional::leeHora(leeCadena(seccion, clave, QString()));
    return h ? *h : defecto;
}

QDateTime ArchivoIni::leeFechaHora(const QString& seccion, const QString& clave, const QDateTime& defecto) const
{
    const auto fh = regional::leeFechaHora(leeCadena(seccion, clave, QString()));
    return fh ? *fh : defecto;
}

double ArchivoIni::leeReal(const QString& seccion, const QString& clave, double defecto) const
{
    const auto r = regional::leeReal(leeCadena(seccion, clave, QString()));
    return r ? *r : defecto;
}

void ArchivoIni::escribeCadena(const QString& seccion, const QString& clave, const QString& valor)
{
    Seccion& s = buscaOCrea(seccion);
    // Line breaks become spaces, so "a\r\nb" is stored as "a b" and cannot start a new key or
    // section when read back.
    const QString v = unaLinea(valor).trimmed();
    for (auto& par : s.valores) {
        if (mismoNombre(par.first, clave)) {
            par.second = v; // keeps the spelling already in the file
            return;
        }
    }
    // A new key goes after the existing keys of its section, with the caller's spelling.
    s.valores.append({clave, v});
}

void ArchivoIni::escribeEntero(const QString& seccion, const QString& clave, int valor)
{
    escribeCadena(seccion, clave, QString::number(valor));
}

void ArchivoIni::escribeBooleano(const QString& seccion, const QString& clave, bool valor)
{
    escribeCadena(seccion, clave, valor ? QStringLiteral("1") : QStringLiteral("0"));
}

void ArchivoIni::escribeFecha(const QString& seccion, const QString& clave, const QDate& valor)
{
    escribeCadena(seccion, clave, regional::fechaCorta(valor));
}

void ArchivoIni::escribeFechaHora(const QString& seccion, const QString& clave, const QDateTime& valor)
{
    escribeCadena(seccion, clave, regional::fechaHora(valor));
}

void ArchivoIni::escribeHora(const QString& seccion, const QString& clave, const QTime& valor)
{
    escribeCadena(seccion, clave, regional::hora(valor));
}

void ArchivoIni::escribeReal(const QString& seccion, const QString& clave, double valor)
{
    escribeCadena(seccion, clave, regional::real(valor));
}

void ArchivoIni::borraClave(const QString& seccion, const QString& clave)
{
    for (Seccion& s : m_secciones) {
        if (!mismoNombre(s.nombre, seccion))
            continue;
        for (qsizetype i = 0; i < s.valores.size(); ++i) {
            if (mismoNombre(s.valores[i].first, clave)) {
                // Only the first matching key is removed; the parser never stores duplicates, so
                // that is the only one.
                s.valores.removeAt(i);
                return;
            }
        }
    }
}

void ArchivoIni::guardar() const
{
    QString texto;
    for (const Seccion& s : m_secciones) {
        // A blank line separates sections, and each section is written as "[name]" followed by its
        // key=value lines.
        if (!texto.isEmpty())
            texto += QLatin1Char('\n');
        texto += QLatin1Char('[') + s.nombre + QStringLiteral("]\n");
        for (const auto& par : s.valores)
            texto += par.first + QLatin1Char('=') + par.second + QLatin1Char('\n');
    }
    // Writing is refused for a file that exists but could not be read, since the memory copy holds
    // only the new keys and would overwrite its contents.
    if (m_ilegible)
        throw EInOutError(QStringLiteral("No se puede leer el archivo de configuración %1.")
                              .arg(QDir::toNativeSeparators(m_ruta)));
    QSaveFile f(m_ruta);
    // QSaveFile writes to a temporary file and renames it on commit, so any failure leaves the old
    // file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(texto.toUtf8()) < 0 || !f.commit()) {
        // The reason is taken before cancelWriting(), which may reset the error string.
        const QString motivo = f.errorString();
        f.cancelWriting();
        throw EInOutError(QStringLiteral("No se puede escribir el archivo de configuración %1: %2")
                              .arg(QDir::toNativeSeparators(m_ruta), motivo));
    }
}

// ---------------------------------------------------------------------------

QString rutaIniPrograma()
{
    return plataforma::rutaConExtension(QStringLiteral(".INI"));
}

QString trasladarIniAntiguo(const QString& destino, const QStringList& antiguos)
{
    // An existing destination file is never overwritten; only the first old file that exists is
    // moved.
    if (QFileInfo::exists(destino))
        return {};
    for (const QString& antiguo : antiguos) {
        if (!QFileInfo(antiguo).isFile())
            continue;
        ArchivoIni a(antiguo);
        const QString carpeta = QFileInfo(antiguo).absolutePath() + QLatin1Char('/');
        // A missing key reads as DefServidor (1000), which counts as undecided: with Empresa.db
        // beside the old file it is converted, without it the value is kept.
        const int servidor = a.leeEntero(ini::Red, ini::Servidor, ini::DefServidor);
        const bool hayMaestra = !QDir(carpeta).entryList({QStringLiteral("Empresa.db")}, QDir::Files).isEmpty();
        // Servidor=0 is kept as it is, and so is any undecided value with no master table in that
        // folder.
        if (servidor == 1 || (servidor != 0 && hayMaestra)) {
            a.escribeEntero(ini::Red, ini::Servidor, 0);
            a.escribeCadena(ini::Red, ini::RutaServidor, carpeta);
        }
        // The config folder may not exist on first run; guardar() then writes the copy there,
        // leaving the old file untouched.
        QDir().mkpath(QFileInfo(destino).absolutePath());
        a.ponerRuta(destino);
        a.guardar();
        return antiguo;
    }
    return {};
}

QString trasladarIniAntiguo()
{
    const plataforma::Ubicaciones u = plataforma::ubicaciones();
    if (u.modo != plataforma::Instalacion::Instalada)
        return {};
    return trasladarIniAntiguo(u.configuracion + plataforma::nombrePrograma() + QStringLiteral(".INI"),
                               u.inisAntiguos);
}

bool leBoolINI(const QString& s, const QString& c, bool d) { return ArchivoIni(rutaIniPrograma()).leeBooleano(s, c, d); }
int leEntINI(const QString& s, const QString& c, int d) { return ArchivoIni(rutaIniPrograma()).leeEntero(s, c, d); }
QString leCadINI(const QString& s, const QString& c, const QString& d) { return ArchivoIni(rutaIniPrograma()).leeCadena(s, c, d); }
QDate leFechaINI(const QString& s, const QString& c, const QDate& d) { return ArchivoIni(rutaIniPrograma()).leeFecha(s, c, d); }
double leFloatINI(const QString& s, const QString& c, double d) { return ArchivoIni(rutaIniPrograma()).leeReal(s, c, d); }

void esBoolINI(const QString& s, const QString& c, bool v)
{
    ArchivoIni a(rutaIniPrograma());
    a.escribeBooleano(s, c, v);
    a.guardar();
}

void esEntINI(const QString& s, const QString& c, int v)
{
    ArchivoIni a(rutaIniPrograma());
    a.escribeEntero(s, c, v);
    a.guardar();
}

void esCadINI(const QString& s, const QString& c, const QString& v)
{
    ArchivoIni a(rutaIniPrograma());
    a.escribeCadena(s, c, v);
    a.guardar();
}

void esFechaINI(const QString& s, const QString& c, const QDate& v)
{
    ArchivoIni a(rutaIniPrograma());
    a.escribeFecha(s, c, v);
    a.guardar();
}

void esFloatINI(const QString& s, const QString& c, double v)
{
    ArchivoIni a(rutaIniPrograma());
    a.escribeReal(s, c, v);
    a.guardar();
}
