#pragma once
// Raw-data texts compiled into the program (the built-in services INI).
#include <string>

namespace nfe {

// The whole text of the built-in resource with that name (names are matched
// without regard to case). Raises EFscDFeException "Recurso não encontrado:
// " + the name when the program carries no such resource.
std::string LerRecurso(const std::string& Nome);

} // namespace nfe
