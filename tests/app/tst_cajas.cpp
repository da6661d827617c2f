/*
 * Checks the program's message boxes and its shared progress window. The data-driven rows check,
 * for each TipoMensaje, the icon, button texts, button order and default button of the box
 * CajasMensaje::crearCaja builds. Other rows check which answer a key gives when the box is opened
 * through msOK, msSi, msNo or msCancelar with a CajasMensaje installed as the message sink.
 * Further tests check that a long caption widens the box and that instalarDialogosSinMinimizar
 * removes minimise and maximise only from dialogs that leave their buttons to the system. The last
 * test follows the single TFormI from creation through start, step and finish to its destruction.
 */
#include "Soporte.h"
#include "core/Mensajes.h"
#include "ui/CajasMensaje.h"
#include "ui/UnidadI.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {
// Texts are taken in the order buttons() returns them, so each row's expected list also fixes the
// button order.
QStringList botones(QMessageBox* c)
{
    QStringList r;
    for (QAbstractButton* b : c->buttons())
        r << b->text();
    return r;
}
} // namespace

class TstCajas : public QObject {
    Q_OBJECT
private slots:
    void formas_data();
    void formas();
    void respuestas_data();
    void respuestas();
    void tituloEntero();
    void dialogosSinMinimizar();
    void formI();
};

void TstCajas::formas_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("icono");
    QTest::addColumn<QStringList>("textos");
    QTest::addColumn<QString>("defecto");
    // Si and No build the same two buttons and differ only in the default, and OK and Cancelar
    // likewise; the fourth column tells them apart.
    QTest::newRow("msError") << int(TipoMensaje::Error) << int(QMessageBox::Critical) << QStringList{"Aceptar"} << "Aceptar";
    QTest::newRow("msInfo") << int(TipoMensaje::Info) << int(QMessageBox::Information) << QStringList{"Aceptar"} << "Aceptar";
    QTest::newRow("msAtencion") << int(TipoMensaje::Atencion) << int(QMessageBox::Warning) << QStringList{"Aceptar"} << "Aceptar";
    QTest::newRow("msSi") << int(TipoMensaje::Si) << int(QMessageBox::Question) << QStringList{"&Sí", "&No"} << "&Sí";
    QTest::newRow("msNo") << int(TipoMensaje::No) << int(QMessageBox::Question) << QStringList{"&Sí", "&No"} << "&No";
    QTest::newRow("msOK") << int(TipoMensaje::OK) << int(QMessageBox::Warning) << QStringList{"Aceptar", "Cancelar"} << "Aceptar";
    QTest::newRow("msCancelar") << int(TipoMensaje::Cancelar) << int(QMessageBox::Warning)
                                << QStringList{"Aceptar", "Cancelar"} << "Cancelar";
}

void TstCajas::formas()
{
    QFETCH(int, tipo);
    QFETCH(int, icono);
    QFETCH(QStringList, textos);
    QFETCH(QString, defecto);
    // The box has no parent (checked below), so the unique_ptr is the only thing that deletes it.
    std::unique_ptr<QMessageBox> c(CajasMensaje::crearCaja(TipoMensaje(tipo), "Texto\n\nsegundo", "Título..."));
    QCOMPARE(int(c->icon()), icono);
    QCOMPARE(c->windowTitle(), QStringLiteral("Título..."));
    QCOMPARE(c->text(), QStringLiteral("Texto\n\nsegundo"));
    QCOMPARE(botones(c.get()), textos);
    QCOMPARE(c->defaultButton()->text(), defecto);
    QVERIFY(!c->parentWidget());
    // Neither minimise nor maximise, also once shown.
    c->show();
    // The flags are read from the native window, which exists only after show().
    const Qt::WindowFlags f = c->windowHandle()->flags();
    QVERIFY(!(f & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f & Qt::WindowMaximizeButtonHint));
    c->hide();
}

void TstCajas::respuestas_data()
{
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("tecla");
    QTest::addColumn<bool>("respuesta");
    // The bool is what the ms call returns; Escape and Return stand for the box's cancel and
    // default buttons.
    QTest::newRow("msOK Escape is Cancel") << int(TipoMensaje::OK) << int(Qt::Key_Escape) << false;
    QTest::newRow("msOK Enter is OK") << int(TipoMensaje::OK) << int(Qt::Key_Return) << true;
    QTest::newRow("msSi Enter is Yes") << int(TipoMensaje::Si) << int(Qt::Key_Return) << true;
    QTest::newRow("msSi N is No") << int(TipoMensaje::Si) << int(Qt::Key_N) << false;
    QTest::newRow("msNo Enter is No") << int(TipoMensaje::No) << int(Qt::Key_Return) << false;
    QTest::newRow("msNo S is Yes") << int(TipoMensaje::No) << int(Qt::Key_S) << true;
    QTest::newRow("msCancelar Enter is Cancel") << int(TipoMensaje::Cancelar) << int(Qt::Key_Return) << false;
    QTest::newRow("msCancelar Escape is Cancel") << int(TipoMensaje::Cancelar) << int(Qt::Key_Escape) << false;
}

void TstCajas::respuestas()
{
    QFETCH(int, tipo);
    QFETCH(int, tecla);
    QFETCH(bool, respuesta);
    CajasMensaje cajas;
    // The previous sink is kept so it can be put back at the end and later tests keep their own.
    SumideroMensajes* anterior = ponerSumideroMensajes(&cajas);
    QString titulo;
    alAbrirModal([&](QWidget* w) {
        titulo = w->windowTitle();
        // N and S are sent with Alt so they reach the &No and &Sí mnemonics rather than being
        // typed.
        QTest::keyClick(w, Qt::Key(tecla), tecla == Qt::Key_N || tecla == Qt::Key_S ? Qt::AltModifier : Qt::NoModifier);
    });
    // Picks the call from the row's type; Si is the fallback branch.
    const bool r = TipoMensaje(tipo) == TipoMensaje::OK ? msOK(QStringLiteral("¿Seguir?"), QStringLiteral("Copiar..."))
        : TipoMensaje(tipo) == TipoMensaje::No          ? msNo(QStringLiteral("¿Seguir?"), QStringLiteral("Copiar..."))
        : TipoMensaje(tipo) == TipoMensaje::Cancelar    ? msCancelar(QStringLiteral("¿Seguir?"), QStringLiteral("Copiar..."))
                                                          : msSi(QStringLiteral("¿Seguir?"), QStringLiteral("Copiar..."));
    ponerSumideroMensajes(anterior);
    QCOMPARE(titulo, QStringLiteral("Copiar..."));
    QCOMPARE(r, respuesta);
}

void TstCajas::tituloEntero()
{
    // A short text under a long caption: the box is wide enough for the
    // caption and the title bar's icon and buttons.
    const QString titulo = QStringLiteral("Error al copiar fichero de la empresa activa...");
    std::unique_ptr<QMessageBox> c(CajasMensaje::crearCaja(TipoMensaje::Si, QStringLiteral("¿Seguir?"), titulo));
    c->show();
    QCOMPARE(c->windowTitle(), titulo);
    QFont negrita = QApplication::font();
    negrita.setBold(true);
    // The width is measured against the application font in bold plus MargenTitulo, the room the
    // test comment gives to the title bar's icon and buttons.
    QVERIFY(c->width() >= QFontMetrics(negrita).horizontalAdvance(titulo) + CajasMensaje::MargenTitulo);
    c->hide();
}

void TstCajas::dialogosSinMinimizar()
{
    // Installed before either dialog is shown, so both are shown with it in place.
    instalarDialogosSinMinimizar();
    // A dialog that leaves its buttons to the system, and one that chose its own.
    QDialog corriente;
    QDialog propio;
    propio.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    for (QDialog* d : {&corriente, &propio})
        d->show();
    const Qt::WindowFlags c = corriente.windowHandle()->flags();
    QVERIFY(!(c & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(c & Qt::WindowCloseButtonHint);
    QVERIFY(c & Qt::WindowTitleHint);
    QVERIFY(propio.windowHandle()->flags() & Qt::WindowMaximizeButtonHint);
}

void TstCajas::formI()
{
    TFormI* f = crearFormI();
    QCOMPARE(FormI(), f);
    // A second crearFormI returns the same window, and FormI() returns it too, until destruirFormI
    // at the end clears it.
    QCOMPARE(crearFormI(), f); // one for the whole run
    QVERIFY(!f->isVisible());
    QCOMPARE(f->size(), QSize(314, 180));
    QCOMPARE(f->L->text(), QStringLiteral("Realizando proceso, espere por favor..."));
    QCOMPARE(f->B->minimum(), 0);
    QCOMPARE(f->B->maximum(), 100);
    QVERIFY(!f->BCancelar->isVisibleTo(f));
    QCOMPARE(f->BCancelar->text(), QStringLiteral("&Cancelar"));
    QVERIFY(!f->Animacion->active());
    QCOMPARE(f->Animacion->height(), 16);
    QCOMPARE(f->Animacion->toolTip(), QStringLiteral("Realizando proceso"));
    // The wait cursor belongs to the window itself, so it needs no override cursor.
    QCOMPARE(f->cursor().shape(), Qt::WaitCursor);
    QVERIFY(!(f->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f->windowFlags() & Qt::WindowMaximizeButtonHint));

    // With true the progress bar stays hidden and the copy animation clip is chosen.
    f->empezar(QStringLiteral("Realizando copia de seguridad, espere por favor..."), true);
    QVERIFY(f->isVisible());
    QVERIFY(!f->isModal());
    QVERIFY(!f->B->isVisible());
    QVERIFY(f->Animacion->active());
    QCOMPARE(f->Animacion->clip(), AnimacionProceso::CopiarArchivo);
    // Started from a modal dialog, it stays above that dialog.
    QDialog dialogo;
    dialogo.setModal(true);
    dialogo.show();
    // Makes the modal dialog the active window, which is the one empezar is seen to take as
    // transient parent.
    QApplication::setActiveWindow(&dialogo);
    f->empezar(QStringLiteral("Importando datos empresa, espere por favor..."), false);
    QVERIFY(f->windowHandle() && dialogo.windowHandle());
    QCOMPARE(f->windowHandle()->transientParent(), dialogo.windowHandle());
    // paso replaces the label's text with its argument.
    f->paso(QStringLiteral("Comercial.DB"));
    QCOMPARE(f->L->text(), QStringLiteral("Comercial.DB"));
    // terminar hides the window, stops the animation on its rest frame and makes the bar visible
    // again for the next start.
    f->terminar(true);
    QVERIFY(!f->isVisible());
    QVERIFY(!f->Animacion->active());
    QCOMPARE(f->Animacion->fotograma(), AnimacionProceso::FotogramaParada);
    QVERIFY(f->B->isVisibleTo(f));
    destruirFormI();
    QVERIFY(!FormI());
}

QTEST_MAIN(TstCajas)
#include "tst_cajas.moc"
