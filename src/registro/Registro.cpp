// Records, chain and settings: filled in next.
#include "registro/Registro.h"
