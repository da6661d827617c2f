/*
 * Finds the folder that holds the help pages and shows them in one reusable dialog. carpetaAyuda
 * picks the folder, mostrarTema turns a topic into a page path under it and hands that to the
 * viewer, and mostrarAyuda keeps a single window through a static guarded pointer. The dialog's
 * buttons jump to the general or index page, or step back through the viewer's own history.
 */
#include "app/Ayuda.h"

#include "core/EstadoAplicacion.h"
#include "platform/Plataforma.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QHBoxLayout>

QString carpetaAyuda()
{
    // Pages beside the program are tried first, so they take precedence over the installed and the
    // built-in ones.
    const QString local = plataforma::carpetaPrograma() + QStringLiteral("ayuda/");
    if (QFileInfo::exists(local + QStringLiteral("index.html")))
        return local;
    // Installed (bin/provenda, share/provenda/ayuda): the pages as packaged.
    const QString instalada = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/provenda/ayuda/");
    if (QFileInfo::exists(instalada + QStringLiteral("index.html")))
        return QDir::cleanPath(instalada) + QLatin1Char('/');
    // The leading ':' of this resource prefix is what mostrarTema checks to build a qrc URL
    // instead of a file URL.
    return QStringLiteral(":/ayuda/");
}

TFormAyuda::TFormAyuda(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formayuda"));
    setWindowTitle(QStringLiteral("Ayuda de %1...").arg(app::Titulo));
    resize(720, 560);
    auto* capa = new QVBoxLayout(this);
    auto* botones = new QHBoxLayout;
    auto* inicio = new QPushButton(QStringLiteral("&General"), this);
    auto* indice = new QPushButton(QStringLiteral("Í&ndice"), this);
    auto* atras = new QPushButton(QStringLiteral("&Atrás"), this);
    auto* cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    botones->addWidget(inicio);
    botones->addWidget(indice);
    botones->addWidget(atras);
    botones->addStretch();
    botones->addWidget(cerrar);
    capa->addLayout(botones);
    Visor = new QTextBrowser(this);
    Visor->setObjectName(QStringLiteral("Visor"));
    Visor->setOpenLinks(true);
    Visor->setOpenExternalLinks(false);
    capa->addWidget(Visor);
    connect(inicio, &QPushButton::clicked, this, [this] { mostrarTema(QStringLiteral("index")); });
    connect(indice, &QPushButton::clicked, this, [this] { mostrarTema(QStringLiteral("indice")); });
    connect(atras, &QPushButton::clicked, Visor, &QTextBrowser::backward);
    // Atrás follows the viewer's history: it stays disabled until a second page has been opened.
    connect(Visor, &QTextBrowser::backwardAvailable, atras, &QPushButton::setEnabled);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::close);
    atras->setEnabled(false);
}

void TFormAyuda::mostrarTema(const QString& tema)
{
    const QString carpeta = carpetaAyuda();
    QString archivo = carpeta + tema + QStringLiteral(".html");
    // An unknown topic falls back to the general page instead of an empty viewer; for example,
    // topic "9999" with no 9999.html shows index.html.
    if (!QFileInfo::exists(archivo))
        archivo = carpeta + QStringLiteral("index.html");
    // Built-in pages need the qrc scheme: ":/ayuda/index.html" becomes "qrc:/ayuda/index.html",
    // which fromLocalFile could not reach.
    Visor->setSource(carpeta.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + archivo)
                                                           : QUrl::fromLocalFile(archivo));
}

TFormAyuda* mostrarAyuda(const QString& tema, QWidget* parent)
{
    // The pointer turns null when the window deletes itself on close, so the next call builds a
    // fresh one; while it lives, later calls reuse it and their parent argument is ignored.
    static QPointer<TFormAyuda> ventana;
    if (!ventana) {
        ventana = new TFormAyuda(parent);
        ventana->setAttribute(Qt::WA_DeleteOnClose);
    }
    ventana->mostrarTema(tema);
    ventana->show();
    // Raising and activating bring back a window that is already open behind others.
    ventana->raise();
    ventana->activateWindow();
    return ventana.data();
}
