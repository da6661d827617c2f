#pragma once
// Preparing a layout over a dataset: pages of positioned items (texts with
// their style and box, pictures, lines, rectangles), ready to be painted on
// any device (Pintor.h) or dumped as text. Preparing measures texts, so it
// needs a QGuiApplication (the fonts); it never paints.
//
// Page order of bands: page header (every page), title (first page), column
// header (every page), one detail per record of the dataset, summary, and the
// page footer at the bottom of every page, the last included. A detail or the
// summary never splits: when it does not fit above the footer it starts a new
// page. A band grows to hold its stretched texts and any element reaching past
// its height. Layouts without a detail band read the dataset's current record
// and leave the cursor where it was; with one, the cursor is put back after.
#include "report/Informe.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <span>
#include <vector>

namespace motor { class Dataset; class Field; }

namespace informe {

enum class TipoItem : quint8 { Texto, Imagen, Linea, Rectangulo };

inline constexpr quint16 SinElemento = 0xFFFF; // a band's own lines

// One positioned thing, in millimetres from the page's top-left corner. Small
// on purpose: a long listing holds millions of them. A line goes from (x, y)
// to (x + ancho, y + alto).
struct Item {
    float x = 0, y = 0, ancho = 0, alto = 0;
    qint32 inicio = 0;     // Texto: first character in InformePreparado::textos; Imagen: picture index
    qint32 largo = 0;      // Texto: its length
    quint16 banda = 0;     // band index in the layout
    quint16 elemento = 0;  // element index in its band, or SinElemento
    quint16 estilo = 0;    // index into InformePreparado::estilos
    TipoItem tipo = TipoItem::Texto;
};

struct Estilo {
    Fuente fuente;
    Alineacion alineacion = Alineacion::Izquierda;
    bool ajuste = false;          // word-wrapped
    bool ajustarImagen = false;
    double grosor = 0.2;
    QColor colorLinea = Qt::black;
    QColor relleno;
    bool operator==(const Estilo&) const = default;
};

struct PaginaPreparada {
    qint32 primero = 0;
    qint32 cuantos = 0;
};

class InformePreparado {
public:
    Pagina pagina;
    QString titulo;
    int copias = 1;
    QDateTime momento;
    std::vector<Item> items;             // every page's, in page order
    std::vector<PaginaPreparada> paginas;
    QString textos;                      // every text, one after another
    QList<Estilo> estilos;
    QList<QImage> imagenes;
    QStringList bandas;                  // band names (the kind when unnamed)
    QList<QStringList> elementos;        // element names per band ("#n" when unnamed)

    int numeroPaginas() const { return int(paginas.size()); }
    std::span<const Item> itemsDePagina(int indice) const;
    QString texto(const Item& item) const { return textos.mid(item.inicio, item.largo); }
    // One line per item: page, band.element, kind, x y width height in mm
    // (one decimal) and the text, for references reviewed by a person.
    QString volcado() const;
    qint64 bytes() const;
};

// The display text of a field: empty when null; dates in the short form,
// currency in the pesetas form, other numbers in the general regional form,
// logicals "Sí"/"No", pictures nothing.
QString textoCampo(const motor::Field& campo);
using FormatoCampo = std::function<QString(const motor::Field&)>;

struct OpcionesPreparacion {
    QDateTime momento;            // date and time printed; invalid: now
    FormatoCampo formatoCampo;    // empty: textoCampo
    // Streaming (a long listing written to a file): each page, once laid out,
    // goes to porPagina and is then dropped, so the result keeps the page
    // count but no items, and memory holds one page whatever the length.
    // The dataset is then read once, forward (a forward-only query will do),
    // and its cursor is left at the end.
    std::function<void(const InformePreparado&, int indice)> porPagina;
    // Only the page count is wanted: streamed as above with nobody drawing,
    // so texts that cannot change a band's height are not even formatted.
    bool soloPaginas = false;
    // Called on each record before its detail is laid out (an export
    // writing the same rows in the same pass).
    std::function<void()> porRegistro;
};

// Throws Excepcion when an expression of the layout does not parse, or when
// there is no QGuiApplication to measure texts with.
InformePreparado preparar(const Informe& informe, motor::Dataset* datos,
                          const OpcionesPreparacion& opciones = {});

} // namespace informe
