#include "ui/CajasMensaje.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

QMessageBox* CajasMensaje::crearCaja(TipoMensaje tipo, const QString& texto, const QString& titulo)
{
    // No owner window: the box belongs to the application.
    auto* caja = new QMessageBox;
    // A message box is neither minimised nor maximised.
    caja->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowCloseButtonHint);
    caja->setWindowTitle(titulo);
    caja->setTextFormat(Qt::PlainText);
    caja->setText(texto);
    // Qt's own button texts would be English without a translation installed.
    auto boton = [caja](QMessageBox::StandardButton b, const QString& texto) {
        QPushButton* p = caja->addButton(b);
        p->setText(texto);
        return p;
    };
    switch (tipo) {
    case TipoMensaje::Error:
        caja->setIcon(QMessageBox::Critical);
        caja->setDefaultButton(boton(QMessageBox::Ok, QStringLiteral("Aceptar")));
        break;
    case TipoMensaje::Info:
        caja->setIcon(QMessageBox::Information);
        caja->setDefaultButton(boton(QMessageBox::Ok, QStringLiteral("Aceptar")));
        break;
    case TipoMensaje::Atencion:
        caja->setIcon(QMessageBox::Warning);
        caja->setDefaultButton(boton(QMessageBox::Ok, QStringLiteral("Aceptar")));
        break;
    case TipoMensaje::Si: {
        caja->setIcon(QMessageBox::Question);
        caja->setDefaultButton(boton(QMessageBox::Yes, QStringLiteral("&Sí")));
        boton(QMessageBox::No, QStringLiteral("&No"));
        break;
    }
    case TipoMensaje::No: {
        caja->setIcon(QMessageBox::Question);
        boton(QMessageBox::Yes, QStringLiteral("&Sí"));
        caja->setDefaultButton(boton(QMessageBox::No, QStringLiteral("&No")));
        break;
    }
    case TipoMensaje::OK: {
        caja->setIcon(QMessageBox::Warning);
        caja->setDefaultButton(boton(QMessageBox::Ok, QStringLiteral("Aceptar")));
        caja->setEscapeButton(boton(QMessageBox::Cancel, QStringLiteral("Cancelar")));
        break;
    }
    case TipoMensaje::Cancelar: {
        // A step that destroys data: Enter must not take it.
        caja->setIcon(QMessageBox::Warning);
        boton(QMessageBox::Ok, QStringLiteral("Aceptar"));
        QPushButton* cancelar = boton(QMessageBox::Cancel, QStringLiteral("Cancelar"));
        caja->setDefaultButton(cancelar);
        caja->setEscapeButton(cancelar);
        break;
    }
    }
    // A path is read whole: a text holding one is laid out at spaces only,
    // at least as wide as its longest path (within the screen).
    if (auto* etiqueta = caja->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        const int ruta = anchoRutaMasLarga(texto, etiqueta->font());
        if (ruta > 0) {
            const int ancho = qMax(ruta, qMin(AnchoTextoNormal, anchoMaximoTexto()));
            etiqueta->setText(textoEnEspacios(texto, etiqueta->font(), ancho));
            etiqueta->setMinimumWidth(ancho + 2 * etiqueta->margin() + 2 * etiqueta->frameWidth() + 8);
        }
    }
    // The window system shows the caption in the title bar, next to the icon
    // and the title-bar buttons: a box narrower than that cuts it.
    const int ancho = anchoParaTitulo(titulo);
    if (auto* rejilla = qobject_cast<QGridLayout*>(caja->layout())) {
        rejilla->addItem(new QSpacerItem(ancho, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), rejilla->rowCount(), 0,
                         1, rejilla->columnCount());
        // A box of fixed size: window managers offer no maximise for it.
        rejilla->setSizeConstraint(QLayout::SetFixedSize);
    }
    return caja;
}

namespace {
bool esRuta(QStringView palabra)
{
    return palabra.size() > 1 && (palabra.contains(u'/') || palabra.contains(u'\\'));
}
} // namespace

int CajasMensaje::anchoMaximoTexto()
{
    // What a message box's text can take on this screen beside its icon.
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    const int pantallaAncho = pantalla ? pantalla->availableGeometry().width() : 1024;
    const int limite = pantallaAncho <= 1024 ? pantallaAncho : qMin(pantallaAncho - 480, 1000);
    return qMax(200, limite - 160);
}

QString CajasMensaje::textoEnEspacios(const QString& texto, const QFont& letra, int ancho)
{
    // Line breaking would also break after a slash: "/" ending one line and
    // "tmp/copia" starting the next. Broken here at spaces only, no line
    // wider than the box, a path always stays whole on one line.
    const QFontMetrics fm(letra);
    QStringList lineas;
    for (const QString& parrafo : texto.split(QLatin1Char('\n'))) {
        QString linea;
        bool primera = true;   // the line's first word (which may be empty: a leading space)
        for (const QString& palabra : parrafo.split(QLatin1Char(' '))) {
            const QString junta = primera ? palabra : linea + QLatin1Char(' ') + palabra;
            if (!primera && !linea.isEmpty() && fm.horizontalAdvance(junta) > ancho) {
                lineas << linea;
                linea = palabra;
            } else {
                linea = junta;
            }
            primera = false;
        }
        lineas << linea;
    }
    return lineas.join(QLatin1Char('\n'));
}

int CajasMensaje::anchoRutaMasLarga(const QString& texto, const QFont& letra)
{
    const QFontMetrics fm(letra);
    int mayor = 0;
    for (const QString& palabra : texto.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (esRuta(palabra))
            mayor = qMax(mayor, fm.horizontalAdvance(palabra));
    return qMin(mayor, anchoMaximoTexto());
}

int CajasMensaje::anchoParaTitulo(const QString& titulo)
{
    QFont letra = QApplication::font();
    letra.setBold(true);
    return QFontMetrics(letra).horizontalAdvance(titulo) + MargenTitulo;
}

bool CajasMensaje::mostrar(TipoMensaje tipo, const QString& texto, const QString& titulo)
{
    std::unique_ptr<QMessageBox> caja(crearCaja(tipo, texto, titulo));
    caja->exec();
    const auto pulsado = caja->standardButton(caja->clickedButton());
    return pulsado == QMessageBox::Yes || pulsado == QMessageBox::Ok;
}

namespace {

class FiltroDialogos : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Polish comes after the native window exists and before it shows:
        // the flags go to both without re-creating the window.
        if (e->type() == QEvent::Polish) {
            auto* d = qobject_cast<QDialog*>(o);
            if (d && d->isWindow()) {
                const Qt::WindowFlags actuales = d->windowFlags();
                Qt::WindowFlags f = actuales;
                if (!actuales.testFlag(Qt::CustomizeWindowHint))
                    f = (actuales & Qt::WindowType_Mask) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
                else if (actuales.testFlag(Qt::WindowTitleHint)
                         && !(actuales & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                          | Qt::WindowCloseButtonHint)))
                    // A caption with no button at all tells an X11 window
                    // manager nothing, and it then offers every button:
                    // naming close limits it to that one.
                    f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
                if (f != actuales) {
                    d->overrideWindowFlags(f);
                    if (QWindow* w = d->windowHandle())
                        w->setFlags(f);
                }
            }
        }
        return false;
    }
};

} // namespace

void instalarDialogosSinMinimizar()
{
    static FiltroDialogos* filtro = nullptr;
    if (filtro || !qApp)
        return;
    filtro = new FiltroDialogos;
    filtro->setParent(qApp);
    qApp->installEventFilter(filtro);
}

void instalarCajasMensaje()
{
    static CajasMensaje cajas;
    instalarDialogosSinMinimizar();
    if (mensajesGuionados())
        return;
    // A sink already in place (a test's recorder) stays.
    if (SumideroMensajes* previo = ponerSumideroMensajes(&cajas))
        ponerSumideroMensajes(previo);
}
