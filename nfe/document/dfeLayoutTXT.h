#pragma once
// Layout table of the invoice's TXT form: one row per record, each row the
// ID of the XML group under which the record is written (between angle
// brackets), the record's name and its fields. A field is written "|" + its
// tag name + "¨" (a marker the field writer fills with the field's text), a
// fixed value "|" + value, or "|^ID^" (replaced by the access key at the
// end). The field writer (TGerador: gtNivel, gtCampo, gtAjustarRegistros)
// turns the rows into the TXT form while the invoice writer writes the XML.
#include <string>

namespace nfe {

// The rows of the layout of version "1.10", "2.00" or "3.10", in table order,
// each upper-cased as a whole and followed by LF CR; the empty text for any
// other version (there is no TXT form of layouts 3.00 and 4.00). UTF-8, so
// the field marker "¨" takes two bytes.
std::string CarregarLayoutTXT(const std::string& Versao);

} // namespace nfe
