// Captures of the selection window: clients by name, sales by representative.
#include "Capturas.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "picking/UnidadSeleccion.h"

#include <QDir>
#include <QLineEdit>
#include <QRadioButton>

namespace capturas_picking {

// A company with a few representatives, clients, devices and sales, open.
void empresaPicking()
{
    // Creates the tables straight from the esquema definitions with motor::Database::createTable:
    // master tables in the capture folder, company tables in its Emp1 subfolder. It lives in
    // capturas_picking rather than an anonymous namespace so that captura_picking_localizar can
    // call it.
    regional::inicializar();
    Estado().Servidor = 1;
    const QString base = carpetaCaptura();
    for (const QString& n : esquema::tablasMaestras())
        motor::Database::createTable(base, esquema::tabla(n).definicion());
    const QString carpeta = base + QStringLiteral("Emp1");
    // The company folder is made before its tables are created in it.
    QDir().mkpath(carpeta);
    for (const QString& n : esquema::tablasEmpresa())
        motor::Database::createTable(carpeta, esquema::tabla(n).definicion());
    crearDatos();
    // Datos() is pointed at the company folder after crearDatos, and the company is then described
    // in Estado.
    Datos()->apuntarEmpresa(carpeta);
    Estado().CodigoEmpresa = 1;
    Estado().NombreEmpresa = QStringLiteral("Ventas Norte");
    Estado().TipoUsuario = QStringLiteral("Administrador");
    Estado().MostrarBotonesVentanas = true;
    Estado().BotonesPlanos = true;

    // Opens the table on its first row only, then inserts, sets each field by name and posts.
    auto fila = [](motor::Table* t, const QList<QPair<QString, QVariant>>& v) {
        if (!t->isOpen())
            t->open();
        t->insert();
        for (const auto& [campo, valor] : v)
            t->fieldByName(campo)->setValue(valor);
        t->post();
    };
    // All four representatives share the same NIF. Only code and name differ.
    const char* comerciales[][2] = {{"C01", "Álvarez Ruiz, María"}, {"C02", "Zurita Gómez, Ángel"},
                                    {"C03", "Peña Núñez, José"}, {"T01", "Íñiguez Sáez, Lucía"}};
    for (const auto& c : comerciales)
        fila(Datos()->TComercial, {{"Codigo", QString::fromUtf8(c[0])}, {"Nombre", QString::fromUtf8(c[1])},
                                   {"NIF", QStringLiteral("11111111-H")}});
    const char* clientes[][2] = {
        {"L001", "Abad Torres, Carmen"},   {"L002", "Benítez Gil, Ramón"},     {"L003", "Castaño Ruiz, Elena"},
        {"L004", "Domínguez Paz, Luis"},   {"L005", "Echevarría Sol, Ana"},    {"L006", "Fernández Olmo, Pilar"},
        {"L007", "García Núñez, Tomás"},   {"L008", "Hernández Rey, Sofía"},   {"L009", "Ibáñez Cano, Jorge"},
        {"L010", "Jiménez Vera, Lucía"},   {"L011", "López Arias, Marta"},     {"L012", "Muñoz Prieto, Andrés"},
        {"L013", "Navarro Gil, Beatriz"},  {"L014", "Ortega Sanz, Pablo"},     {"L015", "Peña Molina, Rosa"},
    };
    for (const auto& c : clientes)
        fila(Datos()->TCliente, {{"Codigo", QString::fromUtf8(c[0])}, {"Nombre", QString::fromUtf8(c[1])}});
    fila(Datos()->TAparato, {{"Codigo", QStringLiteral("A1")}, {"Nombre", QStringLiteral("Purificador de agua")}});
    fila(Datos()->TAparato, {{"Codigo", QStringLiteral("A2")}, {"Nombre", QStringLiteral("Descalcificador")}});
    // Twelve sales. The representative cycles with i % 4, giving three sales each. The client
    // index is (i*7) % 15, for example 0, 7, 14, 6 for i = 0 to 3, and it hits twelve different
    // clients because 7 and 15 share no factor. A2 goes to i = 0, 3, 6 and 9. The dates run every
    // 3 days from 1 March to 3 April.
    for (int i = 0; i < 12; ++i)
        fila(Datos()->TVenta, {{"Codigo", i + 1},
                               {"CodigoComercial", QString::fromUtf8(comerciales[i % 4][0])},
                               {"CodigoCliente", QString::fromUtf8(clientes[(i * 7) % 15][0])},
                               {"CodigoAparato", i % 3 ? QStringLiteral("A1") : QStringLiteral("A2")},
                               {"Fecha", QDate(2026, 3, 1).addDays(i * 3)}});
}

} // namespace capturas_picking

namespace {
// Tag 50 opens the clients list and Tag 80 the sales list, the same values the locate captures
// use. For sales, Op2 is also checked.
RegistroCaptura r1("seleccion-clientes", [] {
    capturas_picking::empresaPicking();
    auto* w = new TFormSeleccion;
    w->Tag = 50;
    return w;
}, {542, 376});
RegistroCaptura r2("seleccion-ventas", [] {
    capturas_picking::empresaPicking();
    auto* w = new TFormSeleccion;
    w->Tag = 80;
    w->Op2->setChecked(true);
    return w;
}, {542, 376});
} // namespace
