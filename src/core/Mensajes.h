#pragma once
// The five message boxes. Every message to the user goes through them; they
// route to a replaceable sink (QMessageBox in the program, a recorder in tests,
// a file when PROVENDA_MENSAJES names one).
#include <QString>

// No: a Yes/No question like Si whose default button is No.
// Cancelar: an Aceptar/Cancelar question like OK whose default button is Cancelar.
enum class TipoMensaje { Error, Info, Atencion, Si, OK, No, Cancelar };

// Name of the kind as the scripted-run file writes it: error, info, atencion, si, ok, no, cancelar.
QString nombreTipoMensaje(TipoMensaje tipo);

class SumideroMensajes {
public:
    virtual ~SumideroMensajes() = default;
    // Shows one box and answers true for Yes/OK, false for No/Cancel/Escape.
    // Error, Info and Atencion have one button; their answer is ignored.
    virtual bool mostrar(TipoMensaje tipo, const QString& texto, const QString& titulo) = 0;
};

// The sink in force. With none set: the PROVENDA_MENSAJES file sink when that
// variable names a file, otherwise a sink that prints to stderr and answers the
// default (first) button.
SumideroMensajes* sumideroMensajes();
// Replaces the sink (nullptr puts back the default); returns the previous one.
// The caller keeps ownership.
SumideroMensajes* ponerSumideroMensajes(SumideroMensajes* sumidero);
// True while PROVENDA_MENSAJES is set: the program's own QMessageBox sink must
// not replace the file sink.
bool mensajesGuionados();

void msError(const QString& texto, const QString& titulo);
void msInfo(const QString& texto, const QString& titulo);
void msAtencion(const QString& texto, const QString& titulo);
bool msSi(const QString& texto, const QString& titulo);
bool msOK(const QString& texto, const QString& titulo);
// A question where the safe answer is No: No is the default; true when Yes was chosen.
bool msNo(const QString& texto, const QString& titulo);
// msOK for a step that destroys data: Cancelar is the default; true when Aceptar was chosen.
bool msCancelar(const QString& texto, const QString& titulo);
