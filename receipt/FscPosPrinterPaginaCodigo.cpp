#include "receipt/FscPosPrinter.h"

// Code pages of the receipt printers: core's conversions, with the
// printers' fallback for characters a page lacks.

#include "core/CodePage.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"

namespace receipt {

namespace {

// The letter without its accent (the ordinal indicators give their letter);
// 0 when the character is no accented Latin letter.
char LetraBase(char32_t c) {
    if (c == U'\u00AA') return 'a';
    if (c == U'\u00BA') return 'o';
    if (c < 0xC0 || c > 0xFF) return 0;
    char sem = nfe::LetraSemAcento(static_cast<char>(c));
    return static_cast<unsigned char>(sem) < 0x80 ? sem : 0;
}

} // namespace

std::string TextoParaPaginaCodigo(std::string_view texto, TFscPosPaginaCodigo pagina) {
    if (pagina == TFscPosPaginaCodigo::pcUTF8) return std::string(texto);
    if (pagina == TFscPosPaginaCodigo::pcNone) return nfe::RemoverAcentos(texto);
    const int numero = TFscPosPrinter::NumeroDaPaginaCodigo(pagina);
    std::string saida;
    saida.reserve(texto.size());
    for (size_t i = 0; i < texto.size();) {
        unsigned char b = static_cast<unsigned char>(texto[i]);
        if (b < 0x80) {
            saida.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        size_t n = std::max<size_t>(1, core::CharByteLength(texto, i));
        const std::string_view caractere = texto.substr(i, n);
        i += n;
        // A character the page lacks comes back as "?".
        const std::string noPagina = core::Utf8ToCodePage(caractere, numero);
        if (noPagina != "?") {
            saida += noPagina;
        } else if (char letra = LetraBase(core::CharAt(caractere, 1))) {
            saida.push_back(letra);
        } else {
            saida.push_back('?');
        }
    }
    return saida;
}

int TFscPosPrinter::NumeroDaPaginaCodigo(TFscPosPaginaCodigo pagina) {
    switch (pagina) {
        case TFscPosPaginaCodigo::pc437: return 437;
        case TFscPosPaginaCodigo::pc850: return 850;
        case TFscPosPaginaCodigo::pc852: return 852;
        case TFscPosPaginaCodigo::pc860: return 860;
        case TFscPosPaginaCodigo::pcUTF8: return 65001;
        case TFscPosPaginaCodigo::pc1252: return 1252;
        case TFscPosPaginaCodigo::pcNone: break;
    }
    return 0;
}

std::string TFscPosPrinter::ConverterParaPaginaCodigo(std::string_view texto) const {
    return TextoParaPaginaCodigo(texto, PaginaDeCodigo);
}

} // namespace receipt
