#pragma once
// What generating a document read again would not give back as it was read.
//
// The reader fills the model group by group; whatever the model cannot hold
// (fields of later technical notes, groups outside the layouts it knows)
// would vanish when the invoice is generated again and signed, and a value
// the writer writes otherwise (a rate rounded, a check digit recomputed, a
// CPF of the wrong size written as a CNPJ) would change a signed document.
// This unit finds both by comparing the infNFe read with the infNFe the
// writer generates from the model just read, element by element:
//
//  - the children of two matching elements are matched by name, those of
//    one name in their order (when the counts differ, those that carry
//    nothing, see below, are left aside first); the attributes by name,
//    namespace declarations aside;
//  - an element read without a match is left out (TNaoGuardado::
//    DeixadoDeFora), named by its path, not what lies below it; when the
//    generation writes an element of another name in its place, that is
//    named with it;
//  - a field or attribute read with a match is compared by value as the
//    schema reads it: entities and CDATA sections decoded, blanks at the
//    ends dropped, amounts, rates and quantities (NomeDeValorNumerico) as
//    numbers ("0" is "0.00", "37.9652" is not "37.97"); a different value
//    is changed (TNaoGuardado::ValorMudado), unless it is one the writer's
//    documented rules wrote (the ValoresAjustados of that generation: the
//    recipient's name in the homologation environment, the address
//    abroad).
//
// What carries nothing is no loss: an element with no attribute and no
// text in it or in anything below it (<vol></vol>, <infAdic/>,
// <cobr><fat/></cobr>); an amount, rate or quantity of zero in any spelling
// ("0", "0.00"); a group all of whose fields are such zeros or empty (an
// item's II, a fuel's CIDE); and an NFC-e's PIS and COFINS groups whose
// values are all zero (a CST with zeros). The writer leaves these out by
// its own rules.
//
// Each path is named once, in the order of the text read. The reader keeps
// the result in the model (TInfNFe::NaoGuardados), so one list serves every
// later step: the writer names each in its alert lines whenever it
// generates that model, and the invoice component signs no invoice that
// has any. Time and memory are linear in the size of both texts whatever
// the names and the nesting: elements keep their names as views of the
// text, and a path is spelled out only for what is named.
#include <string>
#include <string_view>
#include <vector>

#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeNFe.h"

namespace nfe {

// What the infNFe of `lido` holds that the infNFe of `gerado` leaves out or
// holds otherwise (see above). Either text may be a whole document (NFe,
// nfeProc) or the infNFe element alone; comments, processing instructions
// and CDATA sections are never taken for elements. ajustes: the values the
// generation wrote otherwise by its documented rules (paths as
// TGerador::ValoresAjustados gives them).
std::vector<TNaoGuardado> ElementosDeixadosDeFora(std::string_view lido, std::string_view gerado,
                                                  const std::vector<TValorAjustado>& ajustes = {});

// What `infNFeLido` (the text the model was just read from) holds that the
// writer leaves out or writes otherwise when it generates the model. The
// model is generated on a copy, so it stays as read, and without the
// writer's text options (RetirarAcentos, RetirarEspacos, AjustarTagNro,
// NormatizarMunicipios): what they change is the user's choice, named by
// each generation that makes it (see TGerador::ValoresAjustados).
std::vector<TNaoGuardado> ElementosQueOModeloNaoGuarda(const TNFe& NFe, std::string_view infNFeLido);

// Whether an element of this name holds an amount, rate or quantity (a
// decimal of the layout): "vProd", "pICMS", "qCom", "pesoL", "adRemICMS",
// "qtde". Codes and identifiers ("indPag", "CST", "nItem") are none.
bool NomeDeValorNumerico(std::string_view nome);

// One difference in words: "ide/cDV lido 7, gerado 3";
// "dest/CPF deixado de fora (lido 123456789012), gerado em seu lugar
// dest/CNPJ 00123456789012"; "infRespTec deixado de fora".
std::string DescreverNaoGuardado(const TNaoGuardado& n);

// The alert line of the writer for one difference: "Elemento do documento
// lido que o modelo não guarda, deixado de fora: retirada/xNome" when
// nothing is written in its place, else "Valor do documento lido que a
// geração muda: " and the description.
std::string AlertaElementoNaoGuardado(const TNaoGuardado& n);

// The alert line for a value read that a documented transformation of the
// writer changed: "Valor do documento lido mudado por RetirarAcentos:
// emit/xNome lido \"JOSÉ\", gerado \"JOSE\"".
std::string AlertaValorAjustado(const TValorAjustado& a);

} // namespace nfe
