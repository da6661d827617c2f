#pragma once
// A small company for the record windows: representatives (one without VAT),
// clients and devices, the picker hooks replaced by scripted answers, and the
// helpers the record tests share.
#include "../ui/EmpresaPrueba.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "records/UnidadGFactura.h"
#include "records/UnidadRegistros.h"
#include "picking/UnidadSeleccion.h"
#include "ui/GrupoMoneda.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

// The pickers answer what the test says and record what was asked.
struct Selectores {
    QList<int> modos;
    int fechas = 0;
    QString codigo, fecha;
    std::function<QString(int, bool, QWidget*)> antesCodigo;
    std::function<QString(QWidget*)> antesFecha;
    Selectores()
    {
        registrarSelectores();   // the real windows, for the tests that put them back
        antesCodigo = selectorCodigo();
        antesFecha = selectorFecha();
        selectorCodigo() = [this](int m, bool, QWidget*) { modos << m; return codigo; };
        selectorFecha() = [this](QWidget*) { ++fechas; return fecha; };
    }
    ~Selectores()
    {
        selectorCodigo() = antesCodigo;
        selectorFecha() = antesFecha;
    }
};

class FixturaRegistros {
public:
    FixturaRegistros()
    {
        Estado().CambioEmpresa = 200;
        Estado().FechaTrabajo = QDate(2026, 3, 15);
        empresa.comercial(QStringLiteral("C1"), QStringLiteral("Ana Ruiz"));
        empresa.fila(QStringLiteral("Comercial"), {{"Codigo", "C2"}, {"Nombre", "Bruno Sanz"}, {"NIF", "2-W"},
                                                   {"Tipo", "Comercial"}, {"IVA", false}});
        empresa.fila(QStringLiteral("Cliente"), {{"Codigo", "K1"}, {"Nombre", "Muñoz Ibáñez, Encarnación"}, {"NIF", "1-R"}});
        empresa.fila(QStringLiteral("Cliente"), {{"Codigo", "K2"}, {"Nombre", "Hostal Peñíscola"}, {"NIF", "3-A"}});
        empresa.fila(QStringLiteral("Aparato"), {{"Codigo", "A1"}, {"Nombre", "Purificador de agua"}});
    }
    ~FixturaRegistros()
    {
        cerrarDialogos();
    }
    void venta(int codigo, const QString& cliente, const QDate& fecha = QDate(2026, 3, 15), double importe = 1000)
    {
        empresa.fila(QStringLiteral("Venta"), {{"Codigo", codigo}, {"Fecha", fecha}, {"CodigoCliente", cliente},
                                               {"CodigoComercial", "C1"}, {"CodigoAparato", "A1"},
                                               {"Importe", importe}, {"ImporteE", importe / 200}, {"Cobrada", false}});
    }
    EmpresaPrueba empresa;
    GrabadorMensajes mensajes;
    Selectores selectores;
};

// Moves a list to the row with that code.
inline bool irA(TFormLista* w, const QString& codigo)
{
    return w->consulta()->locate(QStringLiteral("Codigo"), codigo);
}

// Gives the box the focus as a click would, so leaving it runs its check.
inline void clic(QWidget* w)
{
    w->setFocus(Qt::MouseFocusReason);
}
