#pragma once
// The program's message-box sink: a QMessageBox per kind, Spanish buttons,
// first button the default, Escape on msOK counts as Cancel.
#include "core/Mensajes.h"

#include <QFont>

class QMessageBox;

class CajasMensaje : public SumideroMensajes {
public:
    bool mostrar(TipoMensaje tipo, const QString& texto, const QString& titulo) override;
    // Builds the box without showing it (the caller owns it); used by mostrar()
    // and by tests that inspect icons and buttons.
    static QMessageBox* crearCaja(TipoMensaje tipo, const QString& texto, const QString& titulo);
    // Room for the title bar's icon and buttons beside the caption (pixels).
    static constexpr int MargenTitulo = 120;
    // The width a window needs for the window system to show its caption whole.
    static int anchoParaTitulo(const QString& titulo);
    // Texts holding a path (a word with "/" or "\\"): laid out at spaces only,
    // in lines no wider than `ancho` (a longer word alone on its line), so
    // no path is ever broken inside. The box is then as wide as its longest
    // path, within anchoMaximoTexto().
    static QString textoEnEspacios(const QString& texto, const QFont& letra, int ancho);
    static int anchoRutaMasLarga(const QString& texto, const QFont& letra);   // 0: no path
    static int anchoMaximoTexto();
    static constexpr int AnchoTextoNormal = 420;
};

// Installs one CajasMensaje as the sink unless a scripted run (PROVENDA_MENSAJES)
// is on or another sink is already installed; and, always, the filter below.
void instalarCajasMensaje();

// Every dialog that does not choose its title-bar buttons itself (no
// Qt::CustomizeWindowHint) gets caption, system menu and close only: a dialog
// is neither minimised nor maximised. One that chose a caption and no button
// gets close too (X11 window managers offer every button otherwise).
// Installed once for the application.
void instalarDialogosSinMinimizar();
