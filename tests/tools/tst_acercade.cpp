// The about and information window driven offscreen: both modes, the
// information tree with and without other companies, its text form, the
// fields of a table, the identity-number letter, the viewer, INI and log.
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "tools/UnidadAcercaDe.h"
#include "ui/Permisos.h"
#include "../support/FixturaMaestra.h"
#include "../support/Soporte.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

// Searches only the direct children of padre, by column 0. It returns nullptr when none matches,
// so a missing node makes the caller's check fail rather than finding a deeper item with the same
// text.
QTreeWidgetItem* hijo(QTreeWidgetItem* padre, const QString& texto)
{
    for (int i = 0; i < padre->childCount(); ++i)
        if (padre->child(i)->text(0) == texto)
            return padre->child(i);
    return nullptr;
}

// Column-0 texts of the direct children only, in tree order, for one-line comparisons against
// whole branches.
QStringList textos(QTreeWidgetItem* padre)
{
    QStringList r;
    for (int i = 0; i < padre->childCount(); ++i)
        r << padre->child(i)->text(0);
    return r;
}

} // namespace

// Each test starts from a fresh program folder holding company 7, with a date range and currency,
// opened as the current company. Tests may add rows or tables to that folder before showing the
// window.
class TestAcercaDe : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;
    QString home() const { return m_home->ruta(); }

    // Opens in information mode. Delete-on-close is turned off because the unique_ptr owns the
    // window, and closing it from the viewer action must not free it under that pointer.
    std::unique_ptr<TFormAcercaDe> informacion()
    {
        auto w = std::make_unique<TFormAcercaDe>(TFormAcercaDe::Informacion);
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        return w;
    }
    QTreeWidgetItem* raiz(TFormAcercaDe* w, const QString& texto)
    {
        for (int i = 0; i < w->Indices->topLevelItemCount(); ++i)
            if (w->Indices->topLevelItem(i)->text(0) == texto)
                return w->Indices->topLevelItem(i);
        return nullptr;
    }

private slots:
    void init()
    {
        destruirDatos();
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
        {
            // The fixture session lives only in this block and is closed before crearDatos and
            // AbrirEmpresa. The application therefore opens company 7 on its own rather than
            // through the fixture's seat.
            const auto s = abrirSesionFixtura(home());
            crearTablasMaestras(home());
            anadirFila(home(), QStringLiteral("Empresa"),
                       {{"Codigo", 7}, {"Nombre", QStringLiteral("Ventas Norte")}, {"Moneda", QStringLiteral("Euro")},
                        {"FechaAlta", QDate(2024, 1, 1)}, {"FechaBaja", QDate(2024, 12, 31)}});
            // Creates the Emp7 folder that camposDeUnaTabla later writes an extra table into.
            llenarCarpetaEmpresa(home(), 7);
            s->close();
        }
        // Sets the same value in both the INI entry and the in-memory state, so the window sees
        // one consistent setting whichever it reads.
        esEntINI(ini::Red, ini::Servidor, 1);
        Estado().Servidor = 1;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        crearDatos();
        QVERIFY(AbrirEmpresa(7));
    }
    void cleanup()
    {
        // Data is torn down before the folder is reset. Resetting deletes the temporary directory
        // and restores PROVENDA_HOME, which the open data still points into.
        destruirDatos();
        m_home.reset();
    }

    // The default constructor gives the about mode: the panel is shown and the information tabs
    // are hidden.
    void modoAcercaDe()
    {
        TFormAcercaDe w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Acerca de..."));
        QVERIFY(w.Tab->isHidden());
        QVERIFY(w.Panel->isVisible());
        QVERIFY(w.Version->text().startsWith(QStringLiteral("Versión: ")));
        QCOMPARE(w.OKButton->text(), QStringLiteral("&Cerrar"));
        QCOMPARE(w.OKButton->toolTip(), QStringLiteral("Cierra esta ventana"));
        QVERIFY(w.LWEB->text().contains(TFormAcercaDe::direccionWeb()));
    }

    void arbol_data()
    {
        QTest::addColumn<bool>("otra");
        QTest::newRow("una empresa") << false;
        QTest::newRow("dos empresas") << true;
    }
    void arbol()
    {
        QFETCH(bool, otra);
        // Company 8 is added after company 7 is already open. The tree must read the company table
        // when it is shown, or "Demás empresas" would not appear in the second row.
        if (otra)
            anadirFila(home(), QStringLiteral("Empresa"),
                       {{"Codigo", 8}, {"Nombre", QStringLiteral("Sur")}, {"Moneda", QStringLiteral("pta")}});
        auto w = informacion();
        QCOMPARE(w->windowTitle(), QStringLiteral("Información general..."));
        QVERIFY(w->Panel->isHidden());
        QStringList raices;
        for (int i = 0; i < w->Indices->topLevelItemCount(); ++i)
            raices << w->Indices->topLevelItem(i)->text(0);
        QCOMPARE(raices, (QStringList{"Ordenador (PC)", "Usuario/Red", "Sistema Operativo", "Aplicación"}));
        QCOMPARE(textos(raiz(w.get(), "Ordenador (PC)")),
                 (QStringList{"Memoria", "Gráficos", "Impresión", "Procesador", "Unidades de almacenamiento"}));
        QTreeWidgetItem* memoria = hijo(raiz(w.get(), "Ordenador (PC)"), "Memoria");
        // Seven memory lines exactly. The first is in KB and the second is a percentage, so the
        // values can vary by machine while the labels cannot.
        QCOMPARE(memoria->childCount(), 7);
        QVERIFY(memoria->child(0)->text(0).startsWith("RAM Total (KB) -> "));
        QVERIFY(memoria->child(0)->text(0).endsWith(" KB"));
        QVERIFY(memoria->child(1)->text(0).endsWith(" %"));
        QTreeWidgetItem* unidades = hijo(raiz(w.get(), "Ordenador (PC)"), "Unidades de almacenamiento");
        QVERIFY(unidades->childCount() > 0);
        QVERIFY(unidades->child(0)->text(0).startsWith("Unidad -> "));
        QVERIFY(!unidades->child(0)->isExpanded());
        QVERIFY(unidades->child(0)->child(0)->text(0).startsWith("Tipo -> "));
        QCOMPARE(textos(hijo(raiz(w.get(), "Sistema Operativo"), "Localización/Rutas")).size(), 3);

        QTreeWidgetItem* aplicacion = raiz(w.get(), "Aplicación");
        QCOMPARE(textos(hijo(aplicacion, "Empresa abierta")),
                 (QStringList{"Código -> 7", "Nombre -> Ventas Norte", "Fecha inicio -> 01/01/24",
                              "Fecha fin -> 31/12/24", "Moneda -> Euro"}));
        QTreeWidgetItem* demas = hijo(aplicacion, "Demás empresas");
        // With one company, no "Demás empresas" node is built at all, rather than an empty one, so
        // hijo returns nullptr.
        QCOMPARE(demas != nullptr, otra);
        if (otra) {
            QCOMPARE(textos(demas), QStringList{"Empresa -> Sur"});
            // Each other company gets a node named after it, with only its code and currency
            // beneath; no dates are shown, unlike the open company.
            QCOMPARE(textos(demas->child(0)), (QStringList{"Código -> 8", "Moneda -> pta"}));
        }

        // Saved as indented text and read back, the tree is the same.
        const QString texto = w->arbolComoTexto();
        // Each depth is one more leading tab: a root's child gets one tab and its grandchild two.
        QVERIFY(texto.contains("\n\tMemoria\n\t\tRAM Total (KB) -> "));
        // Parsing the text back and printing it again must give identical text. Four roots confirm
        // that the old tree was replaced and not appended to.
        w->arbolDesdeTexto(texto);
        QCOMPARE(w->arbolComoTexto(), texto);
        QCOMPARE(w->Indices->topLevelItemCount(), 4);
    }

    // A table of three fields gives three field lines between "Campos:" and ")".
    void camposDeUnaTabla()
    {
        motor::TableDef def;
        def.name = QStringLiteral("Tres");
        def.fileName = QStringLiteral("Tres.DB");
        def.fields = {{QStringLiteral("Codigo"), motor::FieldType::Integer, 0, true},
                      {QStringLiteral("Nombre"), motor::FieldType::String, 30, false},
                      {QStringLiteral("Alta"), motor::FieldType::Date, 0, false}};
        // Written straight into company 7's folder, so the table list has one entry more than the
        // schema's company tables.
        motor::Database::createTable(home() + QStringLiteral("Emp7"), def);
        auto w = informacion();
        QCOMPARE(w->ListBox1->item(0)->text(), QStringLiteral("Provenda"));
        w->ListBox1->setCurrentRow(0);
        const QList<QListWidgetItem*> tres = w->ListBox2->findItems(QStringLiteral("Tres"), Qt::MatchExactly);
        QCOMPARE(tres.size(), 1);
        QCOMPARE(w->ListBox2->count(), esquema::tablasEmpresa().size() + 1);
        w->ListBox2->setCurrentItem(tres.first());
        w->InfoBtn->click();
        const QStringList lineas = w->Memo1->toPlainText().split('\n');
        QCOMPARE(lineas.mid(0, 2), (QStringList{"***** ALIAS: Provenda *****", "TABLA: Tres.DB"}));
        QVERIFY(lineas.at(2).startsWith("Ruta: "));
        // Only the key field shows "Valor Requerido", and only the string field shows a size. The
        // path line before these varies by machine, so it is checked by prefix only.
        QCOMPARE(lineas.mid(3), (QStringList{"Campos:", "\t  [Codigo]  [Tipo: Entero]  [Valor Requerido]",
                                             "\t  [Nombre]  [Tipo: Texto]  [Tamaño: 30]",
                                             "\t  [Alta]  [Tipo: Fecha]", ")"}));
    }

    void letraDni_data()
    {
        QTest::addColumn<QString>("dni");
        QTest::addColumn<QString>("letra");
        QTest::addColumn<bool>("mensaje");
        QTest::newRow("12345678") << "12345678" << "Z" << false;
        QTest::newRow("0") << "0" << "T" << false;
        // An empty number gives a single space as the letter and no message. The last two rows
        // show that letters, or more than 8 digits, clear the label and raise one error.
        QTest::newRow("vacío") << "" << " " << false;
        QTest::newRow("letras") << "12A45" << "" << true;
        QTest::newRow("demasiado largo") << "9999999999" << "" << true;
    }
    void letraDni()
    {
        QFETCH(QString, dni);
        QFETCH(QString, letra);
        QFETCH(bool, mensaje);
        GrabadorMensajes g;
        auto w = informacion();
        w->Tab->setCurrentIndex(2);
        QCOMPARE(w->Tab->tabText(2), QStringLiteral("   Calcular Letra DNI"));
        w->TxtDNI->setFocus();
        QTest::keyClicks(w->TxtDNI, dni);
        // The default-button check is only required when something was typed.
        QVERIFY(w->BCalcular->isDefault() || dni.isEmpty());
        w->BCalcular->click();
        QCOMPARE(w->L->text(), letra);
        // The leading :: is needed because the QFETCH variable mensaje hides the free function of
        // the same name.
        QCOMPARE(g.resumen(), mensaje ? QStringList{::mensaje(TipoMensaje::Error, QStringLiteral("Calcular letra DNI..."),
                                                              QStringLiteral("El DNI debe ser un número de hasta 8 "
                                                                             "cifras, sin letra."))}
                                      : QStringList{});
    }

    void visualizadorEIniLog()
    {
        // Written before the window is built, so the INI tab must show it on opening.
        esCadINI(ini::Aplicacion, ini::Flat, QStringLiteral("1"));
        QFile log(home() + QStringLiteral("provenda.LOG"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("Error: 12/12/2026 10:00:00 -> EDatabaseError: prueba\n");
        log.close();
        const QString imagen = home() + QStringLiteral("foto.png");
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(imagen));

        auto w = informacion();
        QVERIFY(w->TxtINI->toPlainText().contains(QStringLiteral("Flat=1")));
        QVERIFY(w->TxtLog->toPlainText().contains(QStringLiteral("EDatabaseError: prueba")));
        QVERIFY(w->cargarImagen(imagen));
        QCOMPARE(w->Image1->pixmap().size(), QSize(40, 30));
        // A file that is not an image is refused.
        QVERIFY(!w->cargarImagen(home() + QStringLiteral("provenda.LOG")));
        QAction* cerrar = w->findChild<QAction*>(QStringLiteral("ActCerrarVisualizador"));
        QCOMPARE(cerrar->toolTip(), QStringLiteral("Cerrar ventana"));
        // The close action only hides the window, since delete-on-close is off. It stores the last
        // loaded image's path under the viewer's INI entry.
        cerrar->trigger();
        QVERIFY(!w->isVisible());
        QCOMPARE(leCadINI(ini::Visualizador, ini::Ruta, QString()), imagen);
    }
};

QTEST_MAIN(TestAcercaDe)
#include "tst_acercade.moc"
