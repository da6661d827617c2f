#pragma once
// The print preview of a prepared report: page navigation, zoom, print and
// save as PDF. Modal; exec() returns when the user closes it. The only part
// of the report engine that uses widgets (target provenda_report_vista).
#include "report/Preparacion.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace informe {

class TFormVistaPrevia : public QDialog {
    Q_OBJECT
public:
    // The report is shared, not copied: it must outlive the window.
    explicit TFormVistaPrevia(const InformePreparado& informe, QWidget* parent = nullptr);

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

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void pinta();
    double dpiActual() const;

    const InformePreparado& informe;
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
