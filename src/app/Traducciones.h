#pragma once
// Qt's own texts (file and print dialogs, the text boxes' context menus, the
// input box) in Spanish, from Qt's translation catalogues.

// Installs the Spanish catalogue once per run; false when it is not installed
// on this machine (the texts then stay in English).
bool cargarTraduccionesQt();
