// Captures of the representatives list and edit windows over a small company.
#include "EmpresaCaptura.h"
#include "maintenance/UnidadComerciales.h"
#include "maintenance/UnidadGComerial.h"


namespace {
// Builds the shared capture company and appends four representatives to TComercial. The list
// capture and the three edit captures all start from this same data.
void empresaConComerciales()
{
    crearEmpresaCaptura();

    // One entry per representative. The character pointers hold UTF-8 text that fromUtf8 converts,
    // so the accented names survive. iva goes to the boolean IVA column.
    struct C { const char *codigo, *nombre, *nif, *tipo, *tel, *pob, *prov; bool iva; };
    const C filas[] = {
        {"C01", "Álvarez Ruiz, María", "22222222-J", "Comercial", "915550101", "Madrid", "Madrid", true},
        {"C02", "Zurita Gómez, Ángel", "11111111-H", "Jefe", "944550202", "Bilbao", "Vizcaya", true},
        {"C03", "Peña Núñez, José", "33333333-P", "Comercial", "954550303", "Sevilla", "Sevilla", false},
        {"T01", "Íñiguez Sáez, Lucía", "44444444-A", "Técnico", "976550404", "Zaragoza", "Zaragoza", true},
    };
    motor::Table* t = Datos()->TComercial;
    // The table is opened once, before the first row. After that, every row goes through the same
    // steps: insert, assign its fields, then post.
    t->open();
    for (const C& c : filas) {
        t->insert();
        t->fieldByName(QStringLiteral("Codigo"))->setValue(QString::fromUtf8(c.codigo));
        t->fieldByName(QStringLiteral("Nombre"))->setValue(QString::fromUtf8(c.nombre));
        t->fieldByName(QStringLiteral("NIF"))->setValue(QString::fromUtf8(c.nif));
        t->fieldByName(QStringLiteral("Tipo"))->setValue(QString::fromUtf8(c.tipo));
        t->fieldByName(QStringLiteral("Telefono"))->setValue(QString::fromUtf8(c.tel));
        t->fieldByName(QStringLiteral("Poblacion"))->setValue(QString::fromUtf8(c.pob));
        t->fieldByName(QStringLiteral("Provincia"))->setValue(QString::fromUtf8(c.prov));
        // Address and postal code are the same for every row. CP is written as a double, not as
        // text.
        t->fieldByName(QStringLiteral("Direccion"))->setValue(QStringLiteral("Calle Mayor, 12"));
        t->fieldByName(QStringLiteral("CP"))->setValue(28001.0);
        t->fieldByName(QStringLiteral("IVA"))->setValue(c.iva);
        t->post();
    }
}

QWidget* edicion(const QString& modo)
{
    empresaConComerciales();
    motor::Table* t = Datos()->TComercial;
    // Positions on C03 so the edit window created afterwards has that row current. In Modificar
    // mode the record is also put into edit, and Observacion gets a two-line note so that a
    // multi-line value shows.
    t->locate(QStringLiteral("Codigo"), QStringLiteral("C03"));
    if (modo == modo::Modificar) {
        t->edit();
        t->fieldByName(QStringLiteral("Observacion"))->setValue(QStringLiteral("Visita los martes.\nZona sur."));
    }
    // Mode and current code go into the shared Estado before the window is constructed, which is
    // the last step.
    Estado().Modo = modo;
    Estado().CodigoActual = QStringLiteral("C03");
    return new TFormComercialG;
}

// Each RegistroCaptura pairs a capture name with a function that returns the window. None of these
// four passes a size.
RegistroCaptura r1("comerciales", [] { empresaConComerciales(); return new TFormComercial; });   // its own client size
RegistroCaptura r2("comercial-nuevo", [] { return edicion(modo::Nuevo); });
RegistroCaptura r3("comercial-modificar", [] { return edicion(modo::Modificar); });
RegistroCaptura r4("comercial-zoom", [] { return edicion(modo::Zoom); });
} // namespace
