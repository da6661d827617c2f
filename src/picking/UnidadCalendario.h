#pragma once
// The calendar window: a month grid (weeks from Monday) that hands the chosen
// date back as short date text through ValorSeleccionado.
#include "picking/Comun.h"
#include <QDate>
#include <QDialog>

class QAction;
class QCalendarWidget;
class QLabel;
class QMenu;
class QToolBar;

class TFormCalendario : public DialogoPicking {
    Q_OBJECT
public:
    explicit TFormCalendario(QWidget* parent = nullptr);

    QCalendarWidget* Calendar1 = nullptr;
    QLabel* LFecha = nullptr;
    QLabel* LFechaSeleccionada = nullptr;
    QWidget* CB = nullptr;
    QToolBar* BB = nullptr;
    QMenu* PopupMenu1 = nullptr;

    QAction* ActMesAnterior = nullptr;
    QAction* ActMesSiguiente = nullptr;
    QAction* ActAnoAnterior = nullptr;
    QAction* ActAnoSiguiente = nullptr;
    QAction* ActSeleccionar = nullptr;
    QAction* ActIrAHoy = nullptr;
    QAction* ActSumarDias = nullptr;
    QAction* ActCerrar = nullptr;

    // The grid's current date.
    QDate fecha() const;
    void ponerFecha(const QDate& fecha);
    // Sets one element of the grid's date (1 year, 2 month, 3 day). The grid
    // ignores a value below 1, a month above 12, a day beyond the month's
    // length and a value equal to the current one.
    void ponerElemento(int indice, int valor);

    void FormShow() override;
    void Calendar1Change();
    void ActSeleccionarExecute();
    void ActCerrarExecute();
    void ActIrAHoyExecute();
    void ActMesSiguienteExecute();
    void ActMesAnteriorExecute();
    void ActAnoSiguienteExecute();
    void ActAnoAnteriorExecute();
    void ActSumarDiasExecute();

protected:
    void done(int r) override;
    void changeEvent(QEvent* e) override;

private:
    // The grid's text colours, legible on the palette's backgrounds.
    void ponerColores();
    void pasoMes(int meses);
    void pasoAno(int anos);
};

// Runs the calendar modally; the chosen date as short date text, empty when
// it was closed without a choice.
QString seleccionarFecha(QWidget* padre);
// The main window's browsing calendar: Seleccionar disabled, nothing read back.
void mostrarCalendario(QWidget* padre);
