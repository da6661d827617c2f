// Qt's own texts in Spanish: the file dialog and the text boxes' context menu.
#include "app/Traducciones.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {
QStringList textos(const QList<QLabel*>& etiquetas)
{
    QStringList r;
    for (QLabel* l : etiquetas)
        r << l->text();
    return r;
}
} // namespace

class TstTraducciones : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(cargarTraduccionesQt(), "qtbase_es.qm not found (qt6-translations-l10n)"); }
    void dialogoDeArchivos();
    void menuDeCajaDeTexto();
};

void TstTraducciones::dialogoDeArchivos()
{
    QFileDialog d(nullptr, QStringLiteral("Imagen para logotipo..."));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setFileMode(QFileDialog::ExistingFile);
    d.show();
    const QStringList etiquetas = textos(d.findChildren<QLabel*>());
    QVERIFY2(etiquetas.contains(QStringLiteral("Ver en:")), qPrintable(etiquetas.join(" | ")));
    QVERIFY(etiquetas.contains(QStringLiteral("&Nombre de fichero:")));
    QVERIFY(etiquetas.contains(QStringLiteral("Ficheros de tipo:")));
    auto* botones = d.findChild<QDialogButtonBox*>();
    QVERIFY(botones);
    QCOMPARE(botones->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Abrir"));
    QCOMPARE(botones->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
}

void TstTraducciones::menuDeCajaDeTexto()
{
    QLineEdit caja(QStringLiteral("texto"));
    std::unique_ptr<QMenu> menu(caja.createStandardContextMenu());
    QStringList acciones;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            acciones << a->text().section(QLatin1Char('\t'), 0, 0);   // without the shortcut
    QCOMPARE(acciones, (QStringList{"&Deshacer", "&Rehacer", "Cor&tar", "&Copiar", "&Pegar", "Borrar",
                                    "Seleccionar todo"}));
}

QTEST_MAIN(TstTraducciones)
#include "tst_traducciones.moc"
