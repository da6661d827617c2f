/*
 * Dialog that compacts and reindexes the open company's tables. BAceptarClick first releases the
 * data module's tables and refuses while other seats hold the company. It then opens every table
 * from tablas() exclusively on a database bound to the company folder before rewriting any of
 * them, so a lock conflict stops the run first. Each pass moves its own progress bar. On any
 * exception the cursor is restored, the tables and database are closed, and the error is rethrown
 * to the ejecutarProtegido wrapper around the button.
 */
#include "tools/UnidadReorganizar.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "ui/ManejoErrores.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <memory>
#include <vector>

TFormReorganizar::TFormReorganizar(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formReorganizar"));
    setWindowTitle(QStringLiteral("Reorganizar ficheros..."));
    // accept() and reject() delete the dialog, so no pointer to it is safe to keep once either has
    // run.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* g = new QGridLayout(this);
    OpCompactar = new QCheckBox(QStringLiteral("C&ompactar tablas"));
    OpCompactar->setObjectName(QStringLiteral("OpCompactar"));
    OpCompactar->setChecked(true);
    PCompactar = new QProgressBar;
    PCompactar->setObjectName(QStringLiteral("PCompactar"));
    PCompactar->setTextVisible(false);
    OpReindexar = new QCheckBox(QStringLiteral("&Reindexar tablas"));
    OpReindexar->setObjectName(QStringLiteral("OpReindexar"));
    OpReindexar->setChecked(true);
    PReindexar = new QProgressBar;
    PReindexar->setObjectName(QStringLiteral("PReindexar"));
    PReindexar->setTextVisible(false);
    for (QProgressBar* p : {PCompactar, PReindexar}) {
        p->setFixedHeight(14);
        // Hidden but keeping its place, so the window does not jump when a bar shows.
        QSizePolicy sp = p->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        p->setSizePolicy(sp);
        p->hide();
    }
    g->addWidget(OpCompactar, 0, 0);
    g->addWidget(PCompactar, 1, 0);
    g->addWidget(OpReindexar, 2, 0);
    g->addWidget(PReindexar, 3, 0);
    BAceptar = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("Re&alizar procesos"));
    BAceptar->setObjectName(QStringLiteral("BAceptar"));
    BAceptar->setToolTip(QStringLiteral("Realiza los procesos seleccionados"));
    // Rewriting every table is never one slip of Enter away: Cerrar is the default.
    BAceptar->setAutoDefault(false);
    BCancelar = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Cerrar"));
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    BCancelar->setDefault(true);
    BCancelar->setToolTip(QStringLiteral("Cierra esta ventana"));
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(BAceptar);
    botones->addWidget(BCancelar);
    g->addLayout(botones, 4, 0);
    // Rows 1 and 3 hold the 14-pixel bars; these minimum heights keep their gaps fixed whether the
    // bars show or not.
    g->setRowMinimumHeight(1, 22);
    g->setRowMinimumHeight(3, 22);
    // Whatever BAceptarClick throws, including the rethrow from its catch, is handed to
    // ejecutarProtegido rather than left to the event loop.
    connect(BAceptar, &QPushButton::clicked, this, [this] { ejecutarProtegido([this] { BAceptarClick(); }); });
    connect(BCancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 180);
}

// The order here is the order of opening, packing and reindexing, and the progress bars count in
// it: the nine fixed record tables come first, then whatever esquema::tablasLiquidacion returns.
QStringList TFormReorganizar::tablas()
{
    const QStringList registros{QStringLiteral("Aparato"), QStringLiteral("Comercial"), QStringLiteral("Gasto"),
                                QStringLiteral("Extra"), QStringLiteral("Factura"), QStringLiteral("Cliente"),
                                QStringLiteral("Plus"), QStringLiteral("Cobro"), QStringLiteral("Venta")};
    return registros + esquema::tablasLiquidacion();
}

void TFormReorganizar::BAceptarClick()
{
    // Runs even when no option is checked, so pressing the button always leaves the data module's
    // tables closed.
    TDatos* datos = Datos();
    if (datos)
        datos->cerrarTodo();
    // With both options off, nothing is rewritten, yet success is still reported and the dialog
    // closes.
    if (!OpCompactar->isChecked() && !OpReindexar->isChecked()) {
        msInfo(QStringLiteral("Proceso finalizado correctamente."), QStringLiteral("Información..."));
        accept();
        return;
    }
    // Nothing is rewritten while another seat has the company open, even
    // with only a list: its rows would change under it.
    if (datos) {
        const QStringList otros = datos->Session1->otrosPuestosConEmpresa(carpetaEmpresa(Estado().CodigoEmpresa));
        if (!otros.isEmpty()) {
            msError(QStringLiteral("No se pueden reorganizar los ficheros mientras otros puestos tengan abierta la "
                                   "empresa: %1.\n\nPida a esos usuarios que cierren la empresa e inténtelo de nuevo.")
                        .arg(otros.join(QStringLiteral(", "))),
                    QStringLiteral("Error..."));
            return;
        }
    }
    // Every table is taken for this window alone before anything is
    // rewritten: a table another seat or window holds stops the run with the
    // engine's error and nothing half-done.
    motor::Database db(datos ? datos->Session1 : nullptr, QStringLiteral("AProvenda"));
    db.setPath(carpetaEmpresa(Estado().CodigoEmpresa));
    // On a server the company's schema has every table already; pack and
    // reindex are the server's VACUUM (ANALYZE) and REINDEX of each.
    if (!datos || datos->Session1->server().isEmpty())
        esquema::crearTablasLiquidacion(carpetaEmpresa(Estado().CodigoEmpresa));
    std::vector<std::unique_ptr<motor::Table>> abiertas;
    // Tables are destroyed before the database is closed; cerrar serves both the failure path and
    // the normal end.
    auto cerrar = [&] {
        abiertas.clear();
        db.close();
    };
    try {
        for (const QString& nombre : tablas()) {
            auto t = std::make_unique<motor::Table>();
            t->setDatabase(&db);
            t->setTableName(esquema::tabla(nombre).fichero);
            t->setExclusive(true);
            t->open();
            abiertas.push_back(std::move(t));
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (OpCompactar->isChecked()) {
            // Worked example with 12 tables: the range is 0 to 13, the value is i+1 just before
            // each pack (1 to 12), and 13 only after the last pack, so the bar is never full while
            // work remains.
            PCompactar->setRange(0, int(abiertas.size()) + 1);
            PCompactar->setValue(0);
            PCompactar->show();
            for (size_t i = 0; i < abiertas.size(); ++i) {
                PCompactar->setValue(int(i) + 1);
                PCompactar->repaint();
                abiertas[i]->pack();
            }
            PCompactar->setValue(int(abiertas.size()) + 1);
        }
        if (OpReindexar->isChecked()) {
            PReindexar->setRange(0, int(abiertas.size()) + 1);
            // Starts at 1 and is set to i+2 after each reindex; with 12 tables it ends at 13, the
            // maximum, just as the last reindex finishes.
            PReindexar->setValue(1);
            PReindexar->show();
            for (size_t i = 0; i < abiertas.size(); ++i) {
                abiertas[i]->reindex();
                PReindexar->setValue(int(i) + 2);
                PReindexar->repaint();
            }
        }
        QApplication::restoreOverrideCursor();
    } catch (...) {
        // The wait cursor is set only after every table opened, so a failed open leaves no cursor
        // to restore; this check keeps the restore from running unmatched.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        cerrar();
        throw;
    }
    // Everything is closed before the success message, so the tables are free while it is on
    // screen.
    cerrar();
    msInfo(QStringLiteral("Proceso finalizado correctamente."), QStringLiteral("Información..."));
    accept();
}
