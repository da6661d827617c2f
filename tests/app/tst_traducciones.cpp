// Qt's own texts in Spanish: the file dialog and the text boxes' context menu.
#include "app/Traducciones.h"
#include "core/Regional.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {
// Collects the label texts in the order given, so a failed check can print every label the dialog
// holds.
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
    // Runs once before the tests. If cargarTraduccionesQt returns false, initTestCase fails with
    // the package hint and Qt Test runs none of the tests, all of which compare Spanish strings.
    void initTestCase()
    {
        // As the program starts.
        regional::inicializar();
        QVERIFY2(cargarTraduccionesQt(), "qtbase_es.qm not found (qt6-translations-l10n)");
    }
    void dialogoDeArchivos();
    void listaDelDialogoDeArchivos();
    void menuDeCajaDeTexto();
};

void TstTraducciones::dialogoDeArchivos()
{
    QFileDialog d(nullptr, QStringLiteral("Imagen para logotipo..."));
    // Forces Qt's own widget dialog, whose labels and buttons carry the Qt texts under test. A
    // native dialog would have no QLabel children to find.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setFileMode(QFileDialog::ExistingFile);
    d.show();
    const QStringList etiquetas = textos(d.findChildren<QLabel*>());
    // The labels joined with " | " form the failure message, so a wrong translation shows the text
    // that appeared instead.
    QVERIFY2(etiquetas.contains(QStringLiteral("Ver en:")), qPrintable(etiquetas.join(" | ")));
    QVERIFY(etiquetas.contains(QStringLiteral("&Nombre de fichero:")));
    QVERIFY(etiquetas.contains(QStringLiteral("Ficheros de tipo:")));
    auto* botones = d.findChild<QDialogButtonBox*>();
    QVERIFY(botones);
    QCOMPARE(botones->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Abrir"));
    QCOMPARE(botones->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
}

// The folder listing as shown: column titles, a folder's kind, the dates.
void TstTraducciones::listaDelDialogoDeArchivos()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Copias")));
    // The third argument opens the dialog in the temporary folder, whose only entry is the
    // "Copias" folder made above.
    QFileDialog d(nullptr, QStringLiteral("Ruta de la copia..."), dir.path());
    d.setViewMode(QFileDialog::Detail);
    d.show();
    auto* vista = d.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(vista);
    QAbstractItemModel* m = vista->model();
    QModelIndex carpeta;
    // The file system model fills rows asynchronously, so QTRY_VERIFY polls until row 0 exists and
    // its column 3, the modification date, has text. The index stays in carpeta for the checks
    // below.
    QTRY_VERIFY((carpeta = m->index(0, 3, vista->rootIndex())).isValid() && !m->data(carpeta).toString().isEmpty());
    QStringList titulos;
    for (int c = 0; c < 4; ++c)
        titulos << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(titulos, (QStringList{"Nombre", "Tamaño", "Tipo", "Última modificación"}));
    QCOMPARE(m->data(carpeta.siblingAtColumn(0)).toString(), QStringLiteral("Copias"));
    QCOMPARE(m->data(carpeta.siblingAtColumn(2)).toString(), QStringLiteral("Carpeta"));
    const QString fecha = m->data(carpeta).toString();
    // Only the start of the date is compared. The folder was created today, so the text begins
    // with today's date in Spain's short format.
    QVERIFY2(fecha.startsWith(QLocale(QLocale::Spanish, QLocale::Spain).toString(QDate::currentDate(), QLocale::ShortFormat)),
             qPrintable(fecha));
}

void TstTraducciones::menuDeCajaDeTexto()
{
    QLineEdit caja(QStringLiteral("texto"));
    // createStandardContextMenu returns a new menu owned by the caller, and the unique_ptr deletes
    // it when the test ends.
    std::unique_ptr<QMenu> menu(caja.createStandardContextMenu());
    QStringList acciones;
    // Separators are skipped, and each text is cut at its first tab. For example, "&Copiar"
    // followed by a tab and its shortcut becomes "&Copiar", while a text with no tab is kept
    // whole.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            acciones << a->text().section(QLatin1Char('\t'), 0, 0);   // without the shortcut
    // The seven expected entries are compared in the menu's own order.
    QCOMPARE(acciones, (QStringList{"&Deshacer", "&Rehacer", "Cor&tar", "&Copiar", "&Pegar", "Borrar",
                                    "Seleccionar todo"}));
}

QTEST_MAIN(TstTraducciones)
#include "tst_traducciones.moc"
