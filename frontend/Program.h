#pragma once
// The start of the program pdv: its options, the installation's folders
// and first-start files, the data modules, the login window and the
// toolkit's event loop.
#include <string>

#include "frontend/Settings.h"

namespace frontend {

// Creates the working folders under the mapped root (before any INI file
// is written).
void CreateStartupFolders();

// A first start is one where the program has not written CHAVE.Ini's
// PATH_EXE yet (the file may exist, written ahead with the printer family).
// Then, when DB.ini is missing too, it is written with its connection
// section pointing at the stand-alone database, so that the login window
// can open. True when it wrote DB.ini. Later starts leave a missing DB.ini
// missing (the login window reports it).
bool PrepareFirstStart(const TPdvSettings& settings);

// The folder of the running program, with a trailing separator.
std::string ProgramFolder();

// Runs the program; returns its exit code.
int RunPdv(int argc, char** argv);

} // namespace frontend
