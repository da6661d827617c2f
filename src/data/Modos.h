#pragma once
// The kinds of record (representatives ... invoices) by their mode codes,
// which name them to the list, locate, selection and report windows and are
// kept in INI files: one row per mode with its list query and what each
// window offers for it.
#include "engine/Motor.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace modos {

inline constexpr int Comerciales = 10;
inline constexpr int Usuarios = 20;
inline constexpr int Aparatos = 30;
inline constexpr int Empresas = 40;
inline constexpr int Clientes = 50;
inline constexpr int Cobros = 60;
inline constexpr int Plus = 70;
inline constexpr int Ventas = 80;
inline constexpr int Gastos = 90;
inline constexpr int Extras = 100;
inline constexpr int Facturas = 110;

// One option of the locate window (Op1..Op4 in order; an empty caption
// leaves that option hidden).
struct OpcionLocalizar {
    QString rotulo;          // "&Nombre"
    QString campo;           // field of the list's dataset: "Nombre"
    bool protegida = false;  // a search error finds nothing, silently
};

// One option of the selection window.
struct OpcionSeleccion {
    QString rotulo;          // "Códig&o"
    QStringList orden;       // the list's sort, by result names: {"Comercial", "Fecha"}
    QString etiqueta;        // caption of the search label: "&Buscar por Código"
    QString campo;           // field searched while typing
    bool protegida = false;
};

// A column of the selection grid: width in characters, title ("" = field name).
struct ColumnaSeleccion {
    QString campo;
    QString titulo;
    int caracteres = 10;
};

struct Modo {
    int codigo = 0;
    QString consultaLista;         // the data module's list query: "TCCliente"
    QString tablaEsquema;          // schema table for labels and formats
    bool maestra = false;          // users and companies live in the master folder

    QString tituloLocalizar;
    QList<OpcionLocalizar> localizar;
    // Locate: a text that starts with a digit searches Op2 (the integer code),
    // and anything but a number typed there goes back to Op1 (the name).
    bool cifraBuscaCodigo = false;

    QString tituloSeleccion;
    motor::ListQuery consulta;     // the selection's list, without its order
    QList<OpcionSeleccion> seleccion;
    QList<ColumnaSeleccion> columnas;
};

// The masters a record's list joins by code, each one's name a column:
// Comercial (co.Nombre by CodigoComercial), Cliente (cl), Aparato (ap).
enum Maestro { ConComercial = 1, ConCliente = 2, ConAparato = 4 };
// The list of a record table (alias c) with its masters' names: every column
// of the table, or the columns given.
motor::ListQuery consultaUnida(const QString& tabla, int maestros, const QStringList& columnas = {});

// The mode of a code; nullptr for anything but the eleven codes.
const Modo* modo(int codigo);
QList<int> codigos();

// The data module's list query of a mode (nullptr without one).
motor::Query* consultaLista(int codigo);

// The match rule shared by locate and selection: moves ds to the first row,
// in its current order, whose field matches the text. A text field matches
// when it begins with the text, ignoring case; a numeric field when it equals
// the number the text reads as (a text that reads as no number finds nothing).
// False, with the current record unchanged, when no row matches.
bool buscar(motor::Dataset* ds, const QString& campo, const QString& texto);
// The next record after the current one that matches by the same rule; with
// vuelta, the search goes on from the top when it reaches the end. False (the
// cursor unchanged) when there is none.
bool buscarSiguiente(motor::Dataset* ds, const QString& campo, const QString& texto, bool vuelta);

} // namespace modos
