/*
 * Lets the user set the working date held in Estado().FechaTrabajo. Each opening puts today's date
 * in the box. The calendar button, or the TeclaSelector on the box, replaces the text only when
 * the calendar returns a date. Aceptar reads the box: on an unreadable date it reports the text
 * and keeps the window open, otherwise it stores the date and closes. Plain Enter on the box or on
 * either button moves the focus on instead of pressing anything.
 */
#include "picking/UnidadFechaTrabajo.h"
#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "picking/Comun.h"
#include "picking/UnidadCalendario.h"
#include "ui/CajasMensaje.h"
#include "ui/ControlesDatos.h"
#include "ui/ManejoErrores.h"
#include "ui/Selectores.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
// The small calendar picture of the date buttons.
QIcon iconoCalendario()
{
    // Draws on a transparent 16-pixel square: an outlined page with a filled band across its top,
    // and below it three rows of four short dashes (y = 8, 10, 12; x = 3, 6, 9, 12).
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(0x30, 0x30, 0x30));
    g.setBrush(Qt::white);
    g.drawRect(1, 2, 13, 12);
    g.fillRect(2, 3, 12, 3, QColor(0xC6, 0x28, 0x28));
    for (int y = 8; y <= 12; y += 2)
        for (int x = 3; x <= 12; x += 3)
            g.fillRect(x, y, 2, 1, QColor(0x30, 0x30, 0x30));
    return QIcon(p);
}
} // namespace

TFormFechaTrabajo::TFormFechaTrabajo(QWidget* parent) : DialogoPicking(parent)
{
    // The window deletes itself once closed, so no caller may use it after it shuts.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Fecha de trabajo..."));
    setProperty("ayuda", 1080);   // help topic
    // The window was laid out for an 8-point face with Arial's metrics.
    QFont letra = font();
    // Liberation Sans comes first, with the current family as the fallback where it is missing.
    letra.setFamilies({QStringLiteral("Liberation Sans"), letra.family()});
    letra.setPointSizeF(8);
    setFont(letra);

    auto* lay = new QGridLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->setHorizontalSpacing(4);
    lay->setVerticalSpacing(6);

    LFecha = new QLabel(QStringLiteral("&Fecha de trabajo:"), this);
    TxtFecha = new QLineEdit(this);
    TxtFecha->setObjectName(QStringLiteral("TxtFecha"));
    prepararCajaFecha(TxtFecha);
    // The box is as wide as "00/00/0000" in its own font plus 12 pixels of frame and padding, so a
    // full date shows without scrolling.
    TxtFecha->setFixedWidth(TxtFecha->fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000")) + 12);
    TxtFecha->installEventFilter(this);
    (new TeclaSelector(this))->poner(TxtFecha, [this] { BSeleccionarFechaClick(); });
    LFecha->setBuddy(TxtFecha);
    BSeleccionarFecha = new QToolButton(this);
    BSeleccionarFecha->setObjectName(QStringLiteral("BSeleccionarFecha"));
    BSeleccionarFecha->setIcon(iconoCalendario());
    BSeleccionarFecha->setAutoRaise(true);
    BSeleccionarFecha->setToolTip(QStringLiteral("Muestra un calendario"));
    // The button never takes the focus, so Tab goes straight from the box to Aceptar.
    BSeleccionarFecha->setFocusPolicy(Qt::NoFocus);
    auto* fila = new QHBoxLayout;
    fila->setSpacing(2);
    fila->addWidget(LFecha);
    fila->addWidget(TxtFecha);
    fila->addWidget(BSeleccionarFecha);
    fila->addStretch();
    lay->addLayout(fila, 0, 0, 1, 2);

    LNota = new QLabel(
        QStringLiteral("Esta fecha será la que aparecerá por defecto al añadir nuevos registros con fechas."), this);
    LNota->setObjectName(QStringLiteral("LNota"));
    LNota->setWordWrap(true);
    LNota->setAutoFillBackground(true);
    LNota->setMargin(3);
    QPalette pn = LNota->palette();
    // The note uses the application's tooltip colours, so its text stays legible on the active
    // palette.
    pn.setColor(QPalette::Window, QApplication::palette().color(QPalette::ToolTipBase));
    pn.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ToolTipText));
    LNota->setPalette(pn);
    LNota->setFrameShape(QFrame::Box);
    lay->addWidget(LNota, 1, 0, 1, 2);

    BAceptar = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("&Aceptar"), this);
    BAceptar->setObjectName(QStringLiteral("BAceptar"));
    BAceptar->setToolTip(QStringLiteral("Valida las modiciaciones"));
    BCancelar = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancelar"), this);
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    BCancelar->setToolTip(QStringLiteral("Cancela la modificación"));
    for (QPushButton* b : {BAceptar, BCancelar}) {
        // Without auto-default a focused button is not pressed by Enter; the filter then moves the
        // focus on instead.
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }
    lay->addWidget(BAceptar, 2, 0);
    lay->addWidget(BCancelar, 2, 1);

    connect(BSeleccionarFecha, &QToolButton::clicked, this,
            [this] { ejecutarProtegido([this] { BSeleccionarFechaClick(); }); });
    // Aceptar runs through ejecutarProtegido, so an exception is handled there and does not escape
    // the slot; Cancelar only rejects and leaves the working date as it was.
    connect(BAceptar, &QPushButton::clicked, this, [this] { ejecutarProtegido([this] { BAceptarClick(); }); });
    connect(BCancelar, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(TxtFecha, BAceptar);
    setTabOrder(BAceptar, BCancelar);
    // Wide enough for the title bar to show the caption whole.
    setFixedSize(qMax(196, CajasMensaje::anchoParaTitulo(windowTitle())), 134);
}

void TFormFechaTrabajo::FormShow()
{
    // Today, not the working date in force: each opening starts afresh.
    ponerFechaCaja(TxtFecha, hoy());
    TxtFecha->setFocus();
    TxtFecha->selectAll();
}

void TFormFechaTrabajo::BSeleccionarFechaClick()
{
    // seleccionarFecha returns empty text when the calendar closes without a choice, and the box
    // then keeps its text.
    const QString f = seleccionarFecha(this);
    if (!f.isEmpty())
        ponerTextoFecha(TxtFecha, f);
}

void TFormFechaTrabajo::BAceptarClick()
{
    // The date the box shows, or nothing: never a date read from part of it.
    const std::optional<QDate> f = fechaCaja(TxtFecha);
    // The window stays open with the box focused and its text selected for retyping; displayText
    // quotes exactly what the user sees.
    if (!f) {
        msError(QStringLiteral("La fecha introducida \"%1\" no es correcta.").arg(TxtFecha->displayText()),
                QStringLiteral("Fecha incorrecta..."));
        TxtFecha->setFocus();
        TxtFecha->selectAll();
        return;
    }
    // accept then closes the window, which deletes itself.
    Estado().FechaTrabajo = *f;
    accept();
}

bool TFormFechaTrabajo::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Only Return or keypad Enter with no modifier is taken; with Shift, Ctrl or any other
        // modifier the key passes on untouched.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            // Enter moves on, as Tab does, instead of pressing a button.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}
