/*
 * Looks up a text embedded in the program by its name, in a small table of name, data and size,
 * and returns a copy of it; an unknown name raises an exception.
 */
#include "nfe/services/FscRecursos.h"

#include <cstddef>
#include <string_view>

#include "core/Text.h"
#include "nfe/document/FscDFeException.h"

// Generated at build time from ServicosNFe.ini (EmbutirRecurso.cmake).
extern "C" const unsigned char pdv_recurso_ServicosNFe[];
extern "C" const std::size_t pdv_recurso_ServicosNFe_tamanho;

namespace nfe {

namespace {

struct TRecurso {
    std::string_view Nome;
    const unsigned char* Dados;
    // A pointer, since the size is defined in another object and its value isn't known when this
    // one is compiled.
    const std::size_t* Tamanho;
};

const TRecurso kRecursos[] = {
    {"ServicosNFe", pdv_recurso_ServicosNFe, &pdv_recurso_ServicosNFe_tamanho},
};

} // namespace

std::string LerRecurso(const std::string& Nome) {
    for (const TRecurso& r : kRecursos)
        if (core::SameText(r.Nome, Nome)) return std::string(reinterpret_cast<const char*>(r.Dados), *r.Tamanho);
    throw EFscDFeException("Recurso não encontrado: " + Nome);
}

} // namespace nfe
