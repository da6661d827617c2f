#include "reports/Exportar.h"

#include "core/Dinero.h"
#include "core/Regional.h"
#include "engine/Motor.h"
#include "report/Pintor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <dlfcn.h>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace exportar {
namespace {

QString rutaVisible(const QString& fichero)
{
    return QDir::toNativeSeparators(QFileInfo(fichero).absoluteFilePath());
}

[[noreturn]] void noSePuedeEscribir(const QString& fichero)
{
    throw EInOutError(QStringLiteral("No se puede escribir el fichero '%1'.").arg(rutaVisible(fichero)));
}

// One value of a column as it is exported. A value that does not read as its
// column's kind is kept as text rather than lost.
struct Celda {
    enum Tipo { Vacia, Texto, Numero, Fecha } tipo = Vacia;
    QString texto;
    double numero = 0;
    QDate fecha;
};

std::optional<QDate> leeFechaDato(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().isValid() ? std::optional(v.toDate()) : std::nullopt;
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    const QDate iso = QDate::fromString(s.left(10), Qt::ISODate);
    if (iso.isValid())
        return iso;
    return regional::leeFecha(s);
}

double potencia10(int n)
{
    static constexpr double tabla[] = {1, 10, 100, 1000, 10000};
    return n >= 0 && n < 5 ? tabla[n] : std::pow(10.0, n);
}

Celda celda(const QVariant& v, const Columna& c)
{
    Celda r;
    if (v.isNull() || !v.isValid())
        return r;
    bool ok = false;
    switch (c.clase) {
    case Clase::Entero: {
        const qlonglong n = v.toLongLong(&ok);
        if (ok) {
            r.tipo = Celda::Numero;
            r.numero = double(n);
            return r;
        }
        break;
    }
    case Clase::Importe: {
        double x = v.toDouble(&ok);
        if (!ok && v.typeId() == QMetaType::QString) {
            const auto leido = regional::leeReal(v.toString());
            ok = leido.has_value();
            x = leido.value_or(0);
        }
        if (ok && std::isfinite(x) && std::fabs(x) < 1e13) {
            // Rounded as shown and as money is rounded (core/Dinero), so the
            // cells, the listing and the totals agree to the unit.
            r.tipo = Celda::Numero;
            r.numero = double(Dinero::redondea(x, c.decimales)) / potencia10(c.decimales);
            return r;
        }
        break;
    }
    case Clase::Fecha:
        if (const auto f = leeFechaDato(v)) {
            r.tipo = Celda::Fecha;
            r.fecha = *f;
            return r;
        }
        break;
    case Clase::Logico:
        r.tipo = Celda::Texto;
        r.texto = v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
        return r;
    case Clase::Texto:
        if (c.digitos > 0 && !v.isNull()) {
            bool ok = false;
            const double n = v.toDouble(&ok);
            if (ok && n >= 0 && n == std::floor(n)) {
                r.tipo = Celda::Texto;
                r.texto = QStringLiteral("%1").arg(qint64(n), c.digitos, 10, QLatin1Char('0'));
                return r;
            }
        }
        break;
    }
    r.texto = v.typeId() == QMetaType::QDate ? regional::fechaCorta(v.toDate()) : v.toString();
    r.tipo = r.texto.isEmpty() ? Celda::Vacia : Celda::Texto;
    return r;
}

QString numeroCsv(double x, const Columna& c)
{
    const int decimales = c.clase == Clase::Importe ? c.decimales : 0;
    QString s = QString::number(x == 0 ? 0.0 : x, 'f', decimales);
    s.replace(u'.', regional::separadorDecimal());
    return s;
}

// A spreadsheet runs a cell that starts with = + - @ as a formula, and a
// formula can call out to other programs: such a text gets a leading
// apostrophe. Plain numbers and phone numbers ("+34 600 000 000") cannot
// run anything and are left alone.
bool pareceFormula(const QString& s)
{
    if (s.isEmpty())
        return false;
    const QChar p = s.front();
    if (p != u'=' && p != u'+' && p != u'-' && p != u'@' && p != u'\t' && p != u'\r')
        return false;
    for (const QChar ch : s)
        if (!ch.isDigit() && !QStringView(u" .,()/+-").contains(ch))
            return true;
    return false;
}

QString textoCsv(QString s)
{
    if (pareceFormula(s))
        s.prepend(u'\'');
    if (s.contains(u';') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r')) {
        s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        s = u'"' + s + u'"';
    }
    return s;
}

QString celdaCsv(const Celda& x, const Columna& c)
{
    switch (x.tipo) {
    case Celda::Vacia: return {};
    case Celda::Numero: return numeroCsv(x.numero, c);
    case Celda::Fecha: return x.fecha.toString(QStringLiteral("dd/MM/yyyy"));
    case Celda::Texto: return textoCsv(x.texto);
    }
    return {};
}

struct Lectura {
    std::vector<int> indices;   // field index of each column
};

Lectura compruebaColumnas(const motor::Dataset& datos, const Exportacion& e)
{
    Lectura l;
    for (const Columna& c : e.columnas) {
        int i = datos.fieldIndex(c.campo);
        if (i < 0)
            datos.fieldByName(c.campo);   // throws the missing-field error
        l.indices.push_back(i);
    }
    return l;
}

bool sumable(const Columna& c)
{
    return c.totalizar && (c.clase == Clase::Entero || c.clase == Clase::Importe);
}

// Where the totals row puts its caption: the first column that is not summed.
int columnaRotulo(const Exportacion& e)
{
    for (int i = 0; i < e.columnas.size(); ++i)
        if (!sumable(e.columnas[i]))
            return i;
    return -1;
}

// Sums as the cells hold them. Each cell holds whole units of its decimals,
// so the sum, back in those units, is their exact total.
double redondeaTotal(double suma, const Columna& c)
{
    if (c.clase != Clase::Importe || !std::isfinite(suma) || std::fabs(suma) >= 1e13)
        return suma;
    const double r = double(Dinero::redondea(suma, c.decimales)) / std::pow(10.0, c.decimales);
    return r == 0 ? 0 : r;
}

// --- XLSX -------------------------------------------------------------------

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

QString letraColumna(int col)
{
    QString s;
    for (++col; col > 0; col = (col - 1) / 26)
        s.prepend(QChar(u'A' + (col - 1) % 26));
    return s;
}

QString nombreHoja(QString s)
{
    for (const QChar ch : QStringView(u"[]:*?/\\"))
        s.replace(ch, u' ');
    s = s.simplified().left(31);
    while (s.startsWith(u'\''))
        s.remove(0, 1);
    while (s.endsWith(u'\''))
        s.chop(1);
    return s.isEmpty() ? QStringLiteral("Listado") : s;
}

QString formatoNumero(const Columna& c)
{
    if (c.clase == Clase::Entero)
        return QStringLiteral("0");
    return c.decimales > 0 ? QStringLiteral("#,##0.") + QString(c.decimales, u'0') : QStringLiteral("#,##0");
}

// Characters a number takes in its format: sign, digits, group and decimal separators.
int anchoNumero(double x, const Columna& c)
{
    const int decimales = c.clase == Clase::Importe ? c.decimales : 0;
    const double parte = std::floor(std::fabs(x));
    int digitos = 1;
    if (parte < 1e15) {   // whole and exact: counted, not written
        for (quint64 n = quint64(parte); n >= 10; n /= 10)
            ++digitos;
    } else {
        digitos = int(QString::number(parte, 'f', 0).size());
    }
    const int grupos = c.clase == Clase::Importe ? (digitos - 1) / 3 : 0;
    return digitos + grupos + (decimales > 0 ? decimales + 1 : 0) + (x < 0 ? 1 : 0);
}

// The longest line's length; lineas, when given, says whether there are several.
int anchoTexto(const QString& s, bool* lineas = nullptr)
{
    int mayor = 0, actual = 0;
    bool varias = false;
    for (const QChar ch : s) {
        if (ch == u'\n') {
            mayor = std::max(mayor, actual);
            actual = 0;
            varias = true;
        } else {
            ++actual;
        }
    }
    if (lineas)
        *lineas = varias;
    return std::max(mayor, actual);
}

// Excel keeps at most this many characters in a cell.
constexpr int MaxTextoCelda = 32767;

// A text that a spreadsheet cell cannot hold as it is (over the cell's
// length, a NUL that ends the library's C string, half a surrogate pair) is
// refused with the column and row rather than written cut or changed.
void compruebaTextoCelda(const QString& s, const QString& columna, int fila)
{
    QString motivo;
    if (s.size() > MaxTextoCelda)
        motivo = QStringLiteral("tiene %1 caracteres y una celda admite %2").arg(s.size()).arg(MaxTextoCelda);
    else if (s.contains(QChar(u'\0')))
        motivo = QStringLiteral("contiene un carácter nulo");
    else if (!s.isValidUtf16())
        motivo = QStringLiteral("contiene un carácter no válido");
    if (!motivo.isEmpty())
        throw EInOutError(QStringLiteral("El texto de la columna '%1' (fila %2) %3, y la hoja de cálculo no lo "
                                         "guardaría entero. Corríjalo o exporte a CSV.")
                              .arg(columna).arg(fila).arg(motivo));
}

// libxlsxwriter, and the compression and cryptography libraries it brings
// with it, are loaded the first time a spreadsheet is written rather than
// when a program starts: most runs never write one, and each library linked
// is symbols to bind before the first window shows.
#define PROVENDA_LXW_FUNCIONES \
    PROVENDA_LXW(workbook_new_opt) \
    PROVENDA_LXW(workbook_add_worksheet) \
    PROVENDA_LXW(workbook_close) \
    PROVENDA_LXW(workbook_add_format) \
    PROVENDA_LXW(format_set_num_format) \
    PROVENDA_LXW(format_set_bold) \
    PROVENDA_LXW(format_set_text_wrap) \
    PROVENDA_LXW(format_set_align) \
    PROVENDA_LXW(worksheet_write_string) \
    PROVENDA_LXW(worksheet_freeze_panes) \
    PROVENDA_LXW(worksheet_write_number) \
    PROVENDA_LXW(worksheet_write_datetime) \
    PROVENDA_LXW(worksheet_set_column) \
    PROVENDA_LXW(worksheet_write_formula_num)

struct BibliotecaXlsx {
#define PROVENDA_LXW(f) decltype(&::f) f = nullptr;
    PROVENDA_LXW_FUNCIONES
#undef PROVENDA_LXW
    bool cargada = false;
};

const BibliotecaXlsx& lxw()
{
    static const BibliotecaXlsx b = [] {
        BibliotecaXlsx r;
        void* h = dlopen("libxlsxwriter.so." LXW_SOVERSION, RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return r;
        r.cargada = true;
#define PROVENDA_LXW(f) r.f = reinterpret_cast<decltype(&::f)>(dlsym(h, #f)); r.cargada = r.cargada && r.f;
        PROVENDA_LXW_FUNCIONES
#undef PROVENDA_LXW
        return r;
    }();
    return b;
}

class Libro {
public:
    Libro(const QString& temporal, const QString& hoja)
    {
        lxw_workbook_options opciones{};
        // Rows are streamed to a temporary file: a 100,000-row listing is not
        // held twice in memory.
        opciones.constant_memory = LXW_TRUE;
        m_tmpdir = QFile::encodeName(QDir::tempPath());
        opciones.tmpdir = m_tmpdir.data();
        m_libro = lxw().workbook_new_opt(QFile::encodeName(temporal).constData(), &opciones);
        if (m_libro)
            m_hoja = lxw().workbook_add_worksheet(m_libro, utf8(nombreHoja(hoja)).constData());
        if (!m_hoja)
            m_error = LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    ~Libro()
    {
        if (m_libro)
            lxw().workbook_close(m_libro);   // frees it; the file is discarded by the caller
    }
    lxw_worksheet* hoja() const { return m_hoja; }
    bool bien() const { return m_error == LXW_NO_ERROR; }
    void anota(lxw_error e)
    {
        if (m_error == LXW_NO_ERROR)
            m_error = e;
    }
    lxw_format* formato(const QString& numero, bool negrita, bool ajuste = false)
    {
        const QString clave = numero + (negrita ? u'N' : u'n') + (ajuste ? u'A' : u'a');
        auto it = m_formatos.find(clave);
        if (it != m_formatos.end())
            return it->second;
        lxw_format* f = lxw().workbook_add_format(m_libro);
        if (!numero.isEmpty())
            lxw().format_set_num_format(f, utf8(numero).constData());
        if (negrita)
            lxw().format_set_bold(f);
        if (ajuste)
            lxw().format_set_text_wrap(f);
        lxw().format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        m_formatos.emplace(clave, f);
        return f;
    }
    bool cierra()
    {
        const lxw_error e = lxw().workbook_close(m_libro);
        m_libro = nullptr;
        anota(e);
        return bien();
    }

private:
    QByteArray m_tmpdir;
    lxw_workbook* m_libro = nullptr;
    lxw_worksheet* m_hoja = nullptr;
    lxw_error m_error = LXW_NO_ERROR;
    std::map<QString, lxw_format*> m_formatos;
};

// Where a writer reads a column: the current record's field, or a row by index.
class Lector {
public:
    Lector(const motor::Dataset& datos, const Exportacion& e) : m_datos(datos)
    {
        m_indices = compruebaColumnas(datos, e).indices;
        for (int i : m_indices)
            m_campos.push_back(datos.field(i));
    }
    QVariant valor(int fila, size_t columna) const
    {
        return fila < 0 ? m_campos[columna]->value() : m_datos.valueAt(fila, m_indices[columna]);
    }

private:
    const motor::Dataset& m_datos;
    std::vector<int> m_indices;
    std::vector<const motor::Field*> m_campos;
};

} // namespace

struct EscritorCsv::Impl {
    Impl(const motor::Dataset& datos, const Exportacion& e, const QString& f)
        : lector(datos, e), exp(e), fichero(f), salida(f), sumas(size_t(e.columnas.size()), 0.0)
    {
    }
    Lector lector;
    Exportacion exp;
    QString fichero;
    QSaveFile salida;
    QString linea;
    std::vector<double> sumas;
    int filas = 0;

    void escribe()
    {
        linea += QStringLiteral("\r\n");
        salida.write(linea.toUtf8());
        linea.clear();
    }
};

EscritorCsv::EscritorCsv(const motor::Dataset& datos, const Exportacion& e, const QString& fichero)
    : d(std::make_unique<Impl>(datos, e, fichero))
{
    if (!d->salida.open(QIODevice::WriteOnly))
        noSePuedeEscribir(fichero);
    d->salida.write("\xEF\xBB\xBF");   // so a spreadsheet reads the file as UTF-8
    for (int c = 0; c < e.columnas.size(); ++c)
        d->linea += (c ? QStringLiteral(";") : QString()) + textoCsv(e.columnas[c].titulo);
    d->escribe();
}

EscritorCsv::~EscritorCsv()
{
    d->salida.cancelWriting();
}

void EscritorCsv::fila(int fila)
{
    const int columnas = int(d->exp.columnas.size());
    const int numero = ++d->filas;
    for (int c = 0; c < columnas; ++c) {
        const Columna& col = d->exp.columnas[c];
        const Celda x = celda(d->lector.valor(fila, size_t(c)), col);
        if (x.tipo == Celda::Numero)
            d->sumas[size_t(c)] += x.numero;
        // UTF-8 has no form for half a surrogate pair: refused, not written as another character.
        if (x.tipo == Celda::Texto && !x.texto.isValidUtf16())
            throw EInOutError(QStringLiteral("El texto de la columna '%1' (fila %2) contiene un carácter no "
                                             "válido, y el fichero no lo guardaría igual. Corríjalo y vuelva a "
                                             "exportar.").arg(col.titulo).arg(numero));
        if (c)
            d->linea += u';';
        d->linea += celdaCsv(x, col);
    }
    d->escribe();
}

void EscritorCsv::termina()
{
    const Exportacion& e = d->exp;
    if (e.filaTotales) {
        const int rotulo = columnaRotulo(e);
        for (int c = 0; c < e.columnas.size(); ++c) {
            const Columna& col = e.columnas[c];
            if (c)
                d->linea += u';';
            if (c == rotulo)
                d->linea += textoCsv(e.rotuloTotales);
            else if (sumable(col))
                d->linea += numeroCsv(redondeaTotal(d->sumas[size_t(c)], col), col);
        }
        d->escribe();
    }
    if (!d->salida.commit())
        noSePuedeEscribir(d->fichero);
}

void exportaCsv(const motor::Dataset& datos, const Exportacion& e, const QString& fichero)
{
    EscritorCsv csv(datos, e, fichero);
    const int filas = datos.recordCount();
    for (int f = 0; f < filas; ++f)
        csv.fila(f);
    csv.termina();
}

struct EscritorXlsx::Impl {
    Impl(const motor::Dataset& datos, const Exportacion& e, const QString& f)
        : lector(datos, e), exp(e), fichero(f),
          temporal(QDir::tempPath() + QStringLiteral("/provenda-XXXXXX.xlsx")),
          sumas(size_t(e.columnas.size()), 0.0), anchos(size_t(e.columnas.size()), 0),
          numeros(size_t(e.columnas.size()), nullptr)
    {
    }
    Lector lector;
    Exportacion exp;
    QString fichero;
    QTemporaryFile temporal;
    std::unique_ptr<Libro> libro;
    lxw_worksheet* hoja = nullptr;
    lxw_format* cabecera = nullptr;
    lxw_format* fecha = nullptr;
    lxw_format* texto = nullptr;
    lxw_format* textoAjustado = nullptr;
    // What the totals hold and how wide each column must be, as the rows go by.
    std::vector<double> sumas;
    std::vector<int> anchos;
    std::vector<lxw_format*> numeros;   // each column's number format, made at its first number
    int filas = 0;
    QByteArray texto8;                  // a cell's text in UTF-8, when bytes() cannot tell
    std::vector<char> bytes8;           // a cell's bytes, reused from cell to cell

    // A cell's text in UTF-8 (valid until the next call), its longest line
    // and whether it breaks lines, in one pass. Null for a text a cell cannot
    // hold as it is (too long, a NUL, half a surrogate pair), which
    // compruebaTextoCelda then refuses with its reason.
    const char* bytes(const QString& s, int* ancho, bool* ajuste)
    {
        const qsizetype n = s.size();
        if (n > MaxTextoCelda)
            return nullptr;
        if (bytes8.size() < size_t(n) * 3 + 1)
            bytes8.resize(size_t(n) * 3 + 1);
        unsigned char* out = reinterpret_cast<unsigned char*>(bytes8.data());
        const char16_t* in = reinterpret_cast<const char16_t*>(s.constData());
        int mayor = 0, actual = 0;
        bool varias = false;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = in[i];
            if (c < 0x80) {
                if (c == 0)
                    return nullptr;
                *out++ = (unsigned char)c;
                if (c == u'\n') {
                    mayor = std::max(mayor, actual);
                    actual = 0;
                    varias = true;
                    continue;
                }
            } else if (c < 0x800) {
                *out++ = (unsigned char)(0xC0 | (c >> 6));
                *out++ = (unsigned char)(0x80 | (c & 0x3F));
            } else if (c < 0xD800 || c > 0xDFFF) {
                *out++ = (unsigned char)(0xE0 | (c >> 12));
                *out++ = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
                *out++ = (unsigned char)(0x80 | (c & 0x3F));
            } else {
                // A pair: a high half followed by a low one, four bytes.
                if (c > 0xDBFF || i + 1 >= n || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                    return nullptr;
                const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00);
                *out++ = (unsigned char)(0xF0 | (u >> 18));
                *out++ = (unsigned char)(0x80 | ((u >> 12) & 0x3F));
                *out++ = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
                *out++ = (unsigned char)(0x80 | (u & 0x3F));
                ++i;
                actual += 2;   // widths count UTF-16 units, as anchoTexto does
                continue;
            }
            ++actual;
        }
        *out = 0;
        *ancho = std::max(mayor, actual);
        *ajuste = varias;
        return bytes8.data();
    }
};

EscritorXlsx::EscritorXlsx(const motor::Dataset& datos, const Exportacion& e, const QString& fichero)
    : d(std::make_unique<Impl>(datos, e, fichero))
{
    const int columnas = int(e.columnas.size());
    if (columnas > LXW_COL_MAX)
        throw EInOutError(QStringLiteral("El listado tiene demasiadas columnas para el fichero '%1'.")
                              .arg(rutaVisible(fichero)));
    if (!lxw().cargada)
        throw EInOutError(QStringLiteral("No se puede escribir el fichero '%1': falta la biblioteca de hojas de "
                                         "cálculo (libxlsxwriter.so.%2). Instálela o exporte a CSV.")
                              .arg(rutaVisible(fichero), QStringLiteral(LXW_SOVERSION)));
    for (int c = 0; c < columnas; ++c)
        d->anchos[size_t(c)] = anchoTexto(e.columnas[c].titulo) + 1;   // bold

    // The library writes a whole file by name: it writes into the temporary
    // folder, and the bytes go to the destination through QSaveFile, which
    // renames them into place and keeps a replaced file's permissions.
    if (!d->temporal.open())
        noSePuedeEscribir(fichero);
    d->temporal.close();
    d->libro = std::make_unique<Libro>(d->temporal.fileName(), e.hoja);
    d->hoja = d->libro->hoja();
    if (!d->hoja)
        noSePuedeEscribir(fichero);
    d->cabecera = d->libro->formato({}, true);
    d->fecha = d->libro->formato(QStringLiteral("dd/mm/yyyy"), false);
    for (int c = 0; c < columnas; ++c)
        d->libro->anota(lxw().worksheet_write_string(d->hoja, 0, lxw_col_t(c),
                                                     utf8(e.columnas[c].titulo).constData(), d->cabecera));
    lxw().worksheet_freeze_panes(d->hoja, 1, 0);
}

EscritorXlsx::~EscritorXlsx() = default;

void EscritorXlsx::fila(int fila)
{
    Impl& x = *d;
    if (qint64(x.filas) + 3 > qint64(LXW_ROW_MAX))
        throw EInOutError(QStringLiteral("El listado tiene demasiadas filas (más de %1) para el fichero '%2'.")
                              .arg(x.filas)
                              .arg(rutaVisible(x.fichero)));
    const int numero = ++x.filas;
    const lxw_row_t hojaFila = lxw_row_t(numero);
    Libro& libro = *x.libro;
    for (int c = 0; c < x.exp.columnas.size(); ++c) {
        const Columna& col = x.exp.columnas[c];
        const Celda v = celda(x.lector.valor(fila, size_t(c)), col);
        const lxw_col_t columna = lxw_col_t(c);
        int ancho = 0;
        switch (v.tipo) {
        case Celda::Vacia:
            break;
        case Celda::Numero: {
            x.sumas[size_t(c)] += v.numero;
            ancho = anchoNumero(v.numero, col);
            lxw_format*& f = x.numeros[size_t(c)];
            if (!f)
                f = libro.formato(formatoNumero(col), false);
            libro.anota(lxw().worksheet_write_number(x.hoja, hojaFila, columna, v.numero, f));
            break;
        }
        case Celda::Fecha: {
            ancho = 10;
            int a = 0, m = 0, dia = 0;
            v.fecha.getDate(&a, &m, &dia);
            if (a >= 1900) {
                lxw_datetime dt{a, m, dia, 0, 0, 0};
                libro.anota(lxw().worksheet_write_datetime(x.hoja, hojaFila, columna, &dt, x.fecha));
            } else {   // before the spreadsheet's calendar: kept as text
                libro.anota(lxw().worksheet_write_string(
                    x.hoja, hojaFila, columna, utf8(v.fecha.toString(QStringLiteral("dd/MM/yyyy"))).constData(),
                    nullptr));
            }
            break;
        }
        case Celda::Texto: {
            bool ajuste = false;
            const char* bytes = x.bytes(v.texto, &ancho, &ajuste);
            if (!bytes) {
                ancho = anchoTexto(v.texto, &ajuste);
                compruebaTextoCelda(v.texto, col.titulo, numero);
                x.texto8 = v.texto.toUtf8();
                bytes = x.texto8.constData();
            }
            lxw_format*& f = ajuste ? x.textoAjustado : x.texto;
            if (!f)
                f = libro.formato({}, false, ajuste);
            libro.anota(lxw().worksheet_write_string(x.hoja, hojaFila, columna, bytes, f));
            break;
        }
        }
        x.anchos[size_t(c)] = std::max(x.anchos[size_t(c)], ancho);
    }
}

void EscritorXlsx::termina()
{
    Impl& x = *d;
    const Exportacion& e = x.exp;
    const int columnas = int(e.columnas.size());
    Libro& libro = *x.libro;
    const int rotulo = columnaRotulo(e);
    if (e.filaTotales) {
        for (int c = 0; c < columnas; ++c) {
            const Columna& col = e.columnas[c];
            if (sumable(col))
                x.anchos[size_t(c)] = std::max(x.anchos[size_t(c)],
                                               anchoNumero(redondeaTotal(x.sumas[size_t(c)], col), col) + 1);
        }
        if (rotulo >= 0)
            x.anchos[size_t(rotulo)] = std::max(x.anchos[size_t(rotulo)], anchoTexto(e.rotuloTotales) + 1);
    }
    // The widths go in the sheet's head, which the library writes when it
    // closes: known only now that every row has gone by.
    for (int c = 0; c < columnas; ++c)
        libro.anota(lxw().worksheet_set_column(x.hoja, lxw_col_t(c), lxw_col_t(c),
                                         std::min(std::max(x.anchos[size_t(c)] + 2, 6), 80), nullptr));
    if (e.filaTotales) {
        const lxw_row_t fila = lxw_row_t(x.filas + 1);
        for (int c = 0; c < columnas; ++c) {
            const Columna& col = e.columnas[c];
            if (c == rotulo) {
                libro.anota(lxw().worksheet_write_string(x.hoja, fila, lxw_col_t(c),
                                                         utf8(e.rotuloTotales).constData(), x.cabecera));
            } else if (sumable(col)) {
                lxw_format* formato = libro.formato(formatoNumero(col), true);
                const double total = redondeaTotal(x.sumas[size_t(c)], col);
                if (x.filas == 0) {
                    libro.anota(lxw().worksheet_write_number(x.hoja, fila, lxw_col_t(c), 0, formato));
                } else {
                    const QString letra = letraColumna(c);
                    const QString formula = QStringLiteral("=SUM(%1%2:%1%3)").arg(letra).arg(2).arg(x.filas + 1);
                    libro.anota(lxw().worksheet_write_formula_num(x.hoja, fila, lxw_col_t(c),
                                                                  utf8(formula).constData(), formato, total));
                }
            }
        }
    }
    if (!libro.cierra())
        noSePuedeEscribir(x.fichero);

    QSaveFile salida(x.fichero);
    if (!x.temporal.open() || !salida.open(QIODevice::WriteOnly))
        noSePuedeEscribir(x.fichero);
    while (!x.temporal.atEnd()) {
        const QByteArray trozo = x.temporal.read(1 << 20);
        if (trozo.isEmpty() || salida.write(trozo) != trozo.size())
            break;
    }
    if (!x.temporal.atEnd() || !salida.commit())
        noSePuedeEscribir(x.fichero);
}

void exportaXlsx(const motor::Dataset& datos, const Exportacion& e, const QString& fichero)
{
    compruebaColumnas(datos, e);
    const int filas = datos.recordCount();
    if (qint64(filas) + 2 > qint64(LXW_ROW_MAX))
        throw EInOutError(QStringLiteral("El listado tiene demasiadas filas (%1) para el fichero '%2'.")
                              .arg(filas)
                              .arg(rutaVisible(fichero)));
    EscritorXlsx xlsx(datos, e, fichero);
    for (int f = 0; f < filas; ++f)
        xlsx.fila(f);
    xlsx.termina();
}

void exportaPdf(const informe::InformePreparado& informe, const QString& fichero)
{
    QString error;
    if (!informe::escribePdf(informe, fichero, &error))
        throw EInOutError(error);
}

} // namespace exportar
