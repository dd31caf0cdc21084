#pragma once
// Content checks of the Sintegra declaration and their code tables. Each
// answers true or false and reports nothing; the register writers turn a
// false answer into a message. Texts are compared exactly: case and blanks
// count. CSTValido and SitTributariaValida are operations of
// TSintegraObject (SintegraObjeto.h).
#include <cstdint>
#include <string_view>

namespace sintegra {

// One of the 27 state codes, in upper case ("EX" is not a state).
bool UFExiste(std::string_view uf);
// The CFOP's decimal text is one of the codes of the table.
bool CFOPExiste(int16_t cfop);
// The first three digits of the CEP lie in the state's range and the CEP
// has at least three characters from its sixth on. An empty CEP is invalid.
// Raises core::EConvertError when the first three characters are not an
// integer.
bool CEPValidoParaUF(std::string_view cep, std::string_view uf);
// State registration valid for the state ("CNPJ" and "CPF" in place of the
// state check a CNPJ or a CPF). "ISENTO" (also with blanks around), an empty
// registration and one beginning with "PR" are valid for any state. Never
// raises.
bool InscEstadualValida(std::string_view inscricao, std::string_view uf);
// Modulo-11 check digits of an 11-character CPF or a 14-character CNPJ;
// any other length is invalid. Raises core::EConvertError for a non-digit
// among the characters read.
bool CPFCNPJValido(std::string_view documento);

} // namespace sintegra
