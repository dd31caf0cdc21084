#pragma once
// What a document read carries that the model has no place for.
//
// The reader fills the model group by group; whatever the model cannot hold
// (fields of later technical notes, groups outside the layouts it knows)
// would vanish when the invoice is generated again and signed. This unit
// finds it by comparing the elements of the infNFe read with those of the
// infNFe the writer generates from the model just read: an element path
// (below infNFe, "det/imposto/IBSCBS") that the text read holds more times
// than the text generated, or with more values other than zero, is left out
// by the generation (values are not compared otherwise). Only the topmost
// element of a loss is named ("retirada/xNome", "det/imposto/IS"), each path
// once, in the order of the text read.
//
// The writer leaves out some optional values by its documented rules, and
// those are no loss: an optional amount, rate or quantity of zero
// ("0.00"), and an NFC-e's PIS and COFINS groups whose values are all zero
// (a CST with zeros).
//
// The reader keeps the result in the model (TInfNFe::NaoGuardados), so one
// list serves every later step: the writer names each path in its alert
// lines whenever it generates that model, and the invoice component signs no
// invoice that has any. Both scans walk each text once.
#include <string>
#include <string_view>
#include <vector>

namespace nfe {

class TNFe;

// The element paths of the infNFe of `lido` that the infNFe of `gerado`
// lacks (see above). Either text may be a whole document (NFe, nfeProc) or
// the infNFe element alone; comments, processing instructions and CDATA
// sections are never taken for elements.
std::vector<std::string> ElementosDeixadosDeFora(std::string_view lido, std::string_view gerado);

// The element paths of `infNFeLido` (the text the model was just read from)
// that the writer leaves out when it generates the model: the model is
// generated on a copy, so it stays as read.
std::vector<std::string> ElementosQueOModeloNaoGuarda(const TNFe& NFe, std::string_view infNFeLido);

// The alert line of the writer for one path.
std::string AlertaElementoNaoGuardado(const std::string& caminho);

} // namespace nfe
