// The entry point of provenda-graficos.so (see CargaGraficos.h). Everything
// else the window uses comes from the program that loads the module.
#include "graficos/UnidadGraficos.h"

extern "C" Q_DECL_EXPORT QWidget* provenda_crear_ventana_graficos()
{
    return new TFormGraficos;
}
