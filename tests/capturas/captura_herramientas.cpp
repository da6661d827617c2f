// Captures of the tool windows: backup and restore, reorganize, configuration,
// about and information.
#include "Capturas.h"
#include "FixturaMaestra.h"
#include "core/EstadoAplicacion.h"
#include "core/Regional.h"
#include "data/UnidadDatos.h"
#include "tools/CopiaSeguridad.h"
#include "tools/UnidadAcercaDe.h"
#include "tools/UnidadConfiguracion.h"
#include "tools/UnidadCopiaSeguridad.h"
#include "tools/UnidadReorganizar.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include "core/Ini.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QProgressBar>
#include <QTabWidget>

namespace {

// A master folder with company 1 open and a backup of it in "Copias/2024_1".
void empresaAbierta()
{
    // Regional settings are initialised before any dates or amounts are set up. The Estado flags
    // then describe a server session run by an administrator.
    regional::inicializar();
    Estado().Servidor = 1;
    Estado().TipoUsuario = QStringLiteral("Administrador");
    Estado().BotonesPlanos = true;
    const QString base = carpetaCaptura();
    {
        // The fixture session lives only inside this block. It creates the master tables, the
        // company row and the folder of company 1, and is closed explicitly before crearDatos
        // runs.
        const auto s = abrirSesionFixtura(base);
        crearTablasMaestras(base);
        anadirFila(base, QStringLiteral("Empresa"),
                   {{"Codigo", 1}, {"Nombre", QStringLiteral("Ventas Norte, S.L.")}, {"Moneda", QStringLiteral("Euro")}});
        llenarCarpetaEmpresa(base, 1);
        s->close();
    }
    crearDatos();
    // Company code, name and year end are set before hacerCopia. This order is needed because the
    // call reads NombreEmpresa and TipoUsuario from Estado as part of its arguments.
    Estado().CodigoEmpresa = 1;
    Estado().NombreEmpresa = QStringLiteral("Ventas Norte, S.L.");
    Estado().FechaFinEjercicio = QDate(2024, 12, 31);
    // Copies the folder Emp1 into Copias/2024_1. The restore capture below picks that same folder
    // as its origin.
    copia::hacerCopia(base + QStringLiteral("Emp1"), base + QStringLiteral("Copias/2024_1"),
                      {base, 1, Estado().NombreEmpresa, Estado().TipoUsuario});
}

RegistroCaptura r1("copia-seguridad", [] {
    empresaAbierta();
    auto* w = new TFormCopiaSeguridad;
    w->elegirDestino(carpetaCaptura() + QStringLiteral("Copias"));
    return w;
});
RegistroCaptura r2("copia-seguridad-restaurar", [] {
    empresaAbierta();
    auto* w = new TFormCopiaSeguridad;
    // Switches to the second tab and chooses the backup made by empresaAbierta, so the restore
    // side has a real copy to show.
    w->Tab->setCurrentIndex(1);
    w->elegirOrigen(carpetaCaptura() + QStringLiteral("Copias/2024_1"));
    return w;
});

RegistroCaptura r3("reorganizar", [] {
    empresaAbierta();
    auto* w = new TFormReorganizar;
    // The progress bar is given a range of 10, set to 6 and made visible explicitly, so the
    // capture shows it partly filled.
    w->PCompactar->setRange(0, 10);
    w->PCompactar->setValue(6);
    w->PCompactar->show();
    return w;
});

// Needs no company. It sets the display flags in Estado, builds the window and opens the tab given
// by pagina. The registrations below use pages 0 to 4.
QWidget* configuracion(int pagina)
{
    regional::inicializar();
    Estado().MostrarProgreso = Estado().BotonesPlanos = Estado().MostrarBarraBotones = true;
    Estado().MostrarBarraEstado = Estado().MostrarBotonesVentanas = true;
    auto* w = new TFormConfiguracion;
    w->Tab->setCurrentIndex(pagina);
    return w;
}
RegistroCaptura r4("configuracion", [] { return configuracion(0); });
RegistroCaptura r5("configuracion-mostrar", [] { return configuracion(1); });
RegistroCaptura r6("configuracion-carga", [] { return configuracion(2); });
RegistroCaptura r7("configuracion-impresora", [] { return configuracion(4); });
RegistroCaptura r7b("configuracion-servidor", [] {
    // The connection string is written to the INI under Red/Conexion before the window for tab 3
    // is built.
    esCadINI(ini::Red, ini::Conexion, QStringLiteral("postgresql://servidor.oficina/provenda?sslmode=verify-full"));
    return configuracion(3);
});

// Starts from empresaAbierta and adds a second company with a different currency. It then writes
// three INI keys and a one-line log file, and opens TFormAcercaDe in Informacion mode on the tab
// given by pagina.
QWidget* informacion(int pagina)
{
    empresaAbierta();
    Estado().FechaInicioEjercicio = QDate(2024, 1, 1);
    Estado().MonedaEmpresa = QStringLiteral("Euro");
    anadirFila(carpetaCaptura(), QStringLiteral("Empresa"),
               {{"Codigo", 2}, {"Nombre", QStringLiteral("Distribuciones Sur, S.A.")}, {"Moneda", QStringLiteral("pta")}});
    esBoolINI(ini::Aplicacion, ini::Progreso, true);
    esCadINI(ini::Red, ini::Servidor, QStringLiteral("1"));
    esCadINI(ini::Usuario, ini::Codigo, QStringLiteral("ADM"));
    QFile log(carpetaCaptura() + QStringLiteral("provenda.LOG"));
    // If the log file cannot be opened, nothing is written and the window is still built.
    if (log.open(QIODevice::WriteOnly))
        log.write("Error: 02/12/2024 10:15:02 -> EDBEngineError: La tabla 'Venta.db' est\xc3\xa1 en uso por otro usuario.\n");
    log.close();
    auto* w = new TFormAcercaDe(TFormAcercaDe::Informacion);
    w->Tab->setCurrentIndex(pagina);
    // For page 3 it draws a 360x200 image with a filled circle, saves it as logo.png in the
    // capture folder and loads it through cargarImagen.
    if (pagina == 3) {
        QImage img(360, 200, QImage::Format_RGB32);
        img.fill(QColor(0xF4, 0xF0, 0xE6));
        QPainter p(&img);
        p.setBrush(QColor(0x1F, 0x4E, 0x9A));
        p.drawEllipse(QRect(20, 20, 160, 160));
        p.end();
        img.save(carpetaCaptura() + QStringLiteral("logo.png"));
        w->cargarImagen(carpetaCaptura() + QStringLiteral("logo.png"));
    }
    // Page 1 selects row 0 of ListBox1 and row 3 of ListBox2, then clicks InfoBtn. Page 2 types a
    // number into TxtDNI and calls BCalcularClick directly.
    if (pagina == 1) {
        w->ListBox1->setCurrentRow(0);
        w->ListBox2->setCurrentRow(3);
        w->InfoBtn->click();
    } else if (pagina == 2) {
        w->TxtDNI->setText(QStringLiteral("12345678"));
        w->BCalcularClick();
    }
    return w;
}
RegistroCaptura r8("acerca-de", [] { return new TFormAcercaDe(TFormAcercaDe::AcercaDe); });
RegistroCaptura r9("informacion", [] { return informacion(0); });
RegistroCaptura r10("informacion-bases", [] { return informacion(1); });
RegistroCaptura r11("informacion-dni", [] { return informacion(2); });
RegistroCaptura r12("informacion-visualizador", [] { return informacion(3); });
RegistroCaptura r13("informacion-ini-log", [] { return informacion(4); });

} // namespace
