#pragma once
// The print preview of a prepared report: page navigation, zoom, print and
// save as PDF. Modal; exec() returns when the user closes it. The only part
// of the report engine that uses widgets (target provenda_report_vista).
// A long listing is shown from pages kept as they are laid out
// (PaginasGuardadas): the first page is on screen while the rest come.
#include "report/Preparacion.h"

#include <QDialog>
#include <QTemporaryFile>
#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QPrinter;
class QToolButton;

namespace informe {

// The pages of a report laid out by a streamed pass (given one by one to
// agrega() from OpcionesPreparacion::porPagina), kept compactly in a scratch
// file of the temporary folder: memory holds the page being shown, never the
// listing's rows nor all its pages.
class PaginasGuardadas {
public:
    PaginasGuardadas();
    ~PaginasGuardadas();
    PaginasGuardadas(const PaginasGuardadas&) = delete;
    PaginasGuardadas& operator=(const PaginasGuardadas&) = delete;

    // Keeps page `indice` of r. Throws EInOutError when the scratch file
    // cannot be written.
    void agrega(const InformePreparado& r, int indice);
    int numeroPaginas() const { return int(m_paginas.size()); }
    // The report with that page alone, as its page 0 (paper, title, styles as
    // the whole report's). Valid until the next call.
    const InformePreparado& pagina(int indice) const;
    // Paper, title, copies and date of the report; no pages.
    const InformePreparado& comun() const { return m_comun; }
    // Every page to a PDF file or a printer, as escribePdf() and imprime().
    bool escribePdf(const QString& fichero, QString* error = nullptr) const;
    bool imprime(QPrinter& impresora, QString* error = nullptr) const;
    // Memory held: the page cached and the index of the file.
    qint64 bytes() const;

private:
    struct Guardada {
        qint64 desde = 0;
        qint32 largo = 0;
    };
    // A page in the file: Cabecera, its boxes, its items, its texts, its pictures.
    struct Cabecera {
        quint32 formas = 0, items = 0, caracteres = 0, bytesImagenes = 0;
        bool latin1 = true;
    };
    struct Forma {
        float x, ancho, alto;
        quint16 banda, elemento, estilo;
        quint8 tipo, relleno;   // no padding: boxes are compared byte by byte
    };
    static_assert(sizeof(Forma) == 20);
    struct Guardado {
        quint32 forma;
        float y;
        qint32 dato;   // a text's length, a picture's index
    };
    InformePreparado m_comun;
    std::vector<Guardada> m_paginas;
    mutable QTemporaryFile m_fichero;
    mutable InformePreparado m_actual;
    mutable int m_indiceActual = -1;
};

class TFormVistaPrevia : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool preparando READ preparando)
public:
    // The report is shared, not copied: it must outlive the window.
    explicit TFormVistaPrevia(const InformePreparado& informe, QWidget* parent = nullptr);
    // Pages that may still be coming: ponPreparando(true) before the first,
    // paginasNuevas() after each, ponPreparando(false) after the last. The
    // title is the report's (the pages may not have come yet).
    TFormVistaPrevia(const PaginasGuardadas& paginas, const QString& titulo, QWidget* parent = nullptr);

    int numeroPaginas() const;
    // While pages are coming, printing and saving wait; closing the window
    // marks the pass as abandoned (abandonada()) for its producer to stop.
    void ponPreparando(bool si);
    bool preparando() const { return m_preparando; }
    void paginasNuevas();
    bool abandonada() const { return m_abandonada; }

    int pagina() const { return actual; }   // from 0
    void irAPagina(int indice);
    // Percent of the page's real size; 0: whole page, -1: page width.
    void ponZoom(int porcentaje);
    int zoom() const { return porcentaje; }

    // Print: the print dialog on the current printer, or, with no printer
    // installed, a PDF file the user names. Save: a PDF file the user names.
    void imprimir();
    void guardarPdf(const QString& titulo = {});

    // Captions and texts used by the window and its tests.
    static const QString TituloGuardar;
    static const QString TituloSinImpresora;

signals:
    void preparada();   // the last page has come

protected:
    void done(int r) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void construye(const QString& titulo);
    // The report holding page `indice` and its index there.
    std::pair<const InformePreparado*, int> hoja(int indice) const;
    const InformePreparado& comun() const { return guardadas ? guardadas->comun() : *informe; }
    void ponBotones();
    void pinta();
    double dpiActual() const;

    const InformePreparado* informe = nullptr;
    const PaginasGuardadas* guardadas = nullptr;
    bool m_preparando = false;
    bool m_abandonada = false;
    int pintada = -1;   // page on the sheet (-1: none yet)
    int actual = 0;
    int porcentaje = -1;
    QToolButton* BPrimera;
    QToolButton* BAnterior;
    QSpinBox* TxtPagina;
    QLabel* LPaginas;
    QToolButton* BSiguiente;
    QToolButton* BUltima;
    QComboBox* CZoom;
    QToolButton* BImprimir;
    QToolButton* BGuardar;
    QToolButton* BCerrar;
    QScrollArea* Area;
    QLabel* Hoja;
    QLabel* LEstado;
};

} // namespace informe
