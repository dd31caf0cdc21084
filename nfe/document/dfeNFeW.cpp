// Frame of the invoice writer: access key, NFe/infNFe, ide with the
// referenced documents, the parties and places, infNFeSupl, the signature
// and the authorised wrapper.
#include "nfe/document/dfeNFeW.h"

#include <cstdint>
#include <string_view>

#include "core/CodePage.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeLayoutTXT.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeNFeNaoGuardados.h"

namespace nfe {

namespace {

using TC = TdfeTipoCampo;

constexpr const char* kMsgConteudoInvalido = "Conteúdo inválido";
constexpr const char* kMsgNenhumValor = "Nenhum valor informado";
// Municipality code of an address abroad.
constexpr int kCodigoMunicipioExterior = 9999999;
// NormatizarLocalidade sends any other value, 0 for an unset country included, down the "abroad"
// path. GerarGrupoDest is milder when it picks the recipient's identification: there 0 does not
// count as foreign. Keep the two readings in mind when changing either test.
constexpr int kCodigoPaisBrasil = 1058;

// Date and time with the offset read with it, else the state's UTC offset
// ("2017-11-19T10:15:00-02:00"); empty for an unset date, so that a
// required field reports it.
std::string DataHoraComFuso(core::TDateTime data, int cUF, const std::string& fusoLido) {
    // The result has 25 characters, 19 of date and time plus 6 of offset, which is the exact size
    // the 3.00 date fields ask for. The date is passed to FusoHorarioUF along with the state,
    // since summer time can make the offset of one state differ between two dates.
    if (data.IsZero()) return {};
    return DataHoraParaISO(data) + (fusoLido.empty() ? FusoHorarioUF(CodigoParaSiglaUF(cUF), data) : fusoLido);
}

// Decodes a municipality file: UTF-8 or UTF-16 by its byte-order mark,
// otherwise Windows-1252.
std::string DecodificarArquivoTexto(const std::string& bytes) {
    // The length is tested before the bytes are indexed, so a file of one or two bytes falls
    // through to the checks below. The mark itself is cut off, otherwise it would stick to the
    // text of the first line.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return bytes.substr(3);
    // FF FE announces the low byte first, FE FF the high byte first. With neither mark the text is
    // taken as single bytes and converted just below.
    const bool le = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                    static_cast<unsigned char>(bytes[1]) == 0xFE;
    const bool be = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
                    static_cast<unsigned char>(bytes[1]) == 0xFF;
    if (!le && !be) return core::AnsiToUtf8(bytes);
    std::u32string cps;
    // Starts at 2 to step over the mark and takes two bytes at a time. A single odd byte at the
    // end has no partner and is dropped by the loop condition.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes E7 00 in low-first order and 00 E7 in high-first order both give 0x00E7, the
        // letter "ç". The casts to unsigned char above matter: a signed char of E7 would be
        // negative and spoil the shift.
        char32_t u = le ? static_cast<char32_t>(b0 | (b1 << 8)) : static_cast<char32_t>((b0 << 8) | b1);
        // A high surrogate is joined with the unit after it, provided one more whole unit is left.
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const auto c0 = static_cast<unsigned char>(bytes[i + 2]);
            const auto c1 = static_cast<unsigned char>(bytes[i + 3]);
            char32_t lo = le ? static_cast<char32_t>(c0 | (c1 << 8)) : static_cast<char32_t>((c0 << 8) | c1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                // The low half has been used up, so it is skipped here on top of the loop's own
                // step. Without this it would be read again as a lone surrogate and add a "?".
                i += 2;
            }
        }
        // A surrogate still present at this point had no matching half. It is no character by
        // itself and has no UTF-8 form, so a question mark takes its place and the rest of the
        // file stays readable.
        if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) u = U'?';
        cps.push_back(u);
    }
    return core::FromCodePoints(cps);
}

// Compares plain character values, so the bytes of accented UTF-8 letters are simply not digits.
// The standard isdigit would need a cast first, because a negative char is outside its domain.
bool EhDigitoAscii(char c) { return c >= '0' && c <= '9'; }

} // namespace

// ===========================================================================
// Construction and the frame.

TNFeW::TNFeW(TNFe& AOwner) : NFe(AOwner) {
    Gerador.IgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
}

// The name follows infNFe.ID, which GerarXml replaces with the key it built; asked for earlier,
// the name comes from whatever Id the model held. With an empty Id only "-nfe.xml" is left.
std::string TNFeW::ObterNomeArquivo() const { return SomenteDigitos(NFe.infNFe.ID) + "-nfe.xml"; }

// Only reports. The callers write every item of the list first and call this afterwards, so a list
// that is too long still appears whole in the XML.
void TNFeW::AlertaOcorrencias(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                              int maximo) {
    Gerador.wAlerta(ID, TAG, Descricao,
                    "Número de ocorrências maior que o máximo permitido - Máximo " + std::to_string(maximo));
}

// Returns true only when the list of alerts ends up empty; the XML itself stays in Gerador in both
// cases. The call also changes the model: the Id, cDV and cNF follow the key built here, the
// signature's URI follows the Id when a signature is written, and below 3.10 the recipient's
// indIEDest is overwritten.
bool TNFeW::GerarXml() {
    const double V = VersaoDF();

    // 1-2. A model read notes every value the writer's own rules change.
    Gerador.ListaDeAlertas.clear();
    Gerador.LimparAjustes();
    Gerador.RegistrarAjustes = !NFe.infNFe.IDLido.empty();
    Usar_tcDe4 = V >= 3.1;
    // Takes the bare number out of the version attribute, counting characters from 1: in
    // versao="4.00" the ninth character is the 4, and four characters give "4.00". That text then
    // selects the TXT layout, so a change in the attribute's form would break the selection.
    Versao = core::Copy(NFe.infNFe.GetVersaoStr(), 9, 4);

    // 3. The access key. The builders never raise; a failed build leaves
    // the key empty and is reported.
    std::string chave;
    bool chaveGerada = false;
    if (V >= 2) {
        // A filled Avulsa.CNPJ takes the place of the issuer's document in the key.
        // GerarGrupoInfNFe uses the same test to decide whether the avulsa group is written, so
        // both must change together.
        std::string cnpj = NFe.Emit.CNPJCPF;
        if (!core::Trim(NFe.Avulsa.CNPJ).empty()) cnpj = NFe.Avulsa.CNPJ;
        // The key needs the emission type as a number while the model holds an enumeration; its
        // layout text is the bridge. A text that is no number becomes -1.
        const int tipoEmissao = core::StrToIntDef(TdfeTipoEmissaoToStr(NFe.Ide.tpEmis), -1);
        chaveGerada = GerarChaveNFe(chave, NFe.Ide.cUF, NFe.Ide.cNF, NFe.Ide.modelo, NFe.Ide.serie, NFe.Ide.nNF,
                                    tipoEmissao, NFe.Ide.dEmi, cnpj);
    } else {
        // Before version 2.00 the key has no place for the emission type. This branch also takes
        // the issuer's document as it is, whether or not Avulsa is filled.
        chaveGerada = GerarChaveNFeSemTipoEmissao(chave, NFe.Ide.cUF, NFe.Ide.cNF, NFe.Ide.modelo,
                                                  NFe.Ide.serie, NFe.Ide.nNF, NFe.Ide.dEmi, NFe.Emit.CNPJCPF);
    }
    // Generation is not abandoned here: the document is written with an empty Id, and the alert
    // makes the method return false.
    if (!chaveGerada) {
        chave.clear();
        Gerador.wAlerta("A01", "infNFe", "Chave do DFe", "Erro ao gerar a chave da NFe!");
    }
    // A document read keeps its Id only while its fields give the same key:
    // a signed Id never changes without a word.
    if (!NFe.infNFe.IDLido.empty() && chave != NFe.infNFe.IDLido)
        Gerador.wAlerta("A03", "Id", "Chave de acesso",
                        "A chave gerada (" + chave + ") difere do Id lido do documento (" + NFe.infNFe.IDLido + ")");

    // 4. The model keeps the key, its check digit and the numeric code
    // actually used. Without a key the numeric code and check digit stay.
    NFe.infNFe.ID = chave;
    // This must happen before GerarGrupoInfNFe runs, because GerarGrupoIde writes cDV from the
    // model and both cNF fields have to agree with the Id. If no code can be read out of the key,
    // the model's cNF is left as it was.
    if (chaveGerada) {
        NFe.Ide.cDV = DigitoDaChave(chave);
        int codigo = 0;
        if (TentarCodigoNumericoDaChave(chave, V, codigo)) NFe.Ide.cNF = codigo;
    }

    // 5-6. The TXT form is filled from the layout table of the version
    // while the XML is written; a version without one gives no TXT form.
    Gerador.LayoutArquivoTXT.clear();
    if (Opcoes.GerarTXTSimultaneamente) Gerador.LayoutArquivoTXT = core::SplitLines(CarregarLayoutTXT(Versao));
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ArquivoFormatoTXT.clear();
    // The TXT form takes some 220 bytes per item.
    Gerador.gtIniciar(Gerador.LayoutArquivoTXT.empty() ? 0 : 240 * (static_cast<size_t>(NFe.Det.Count()) + 4));

    // Decided once, so that the opening nfeProc, the protocol and the closing /nfeProc either all
    // appear or are all left out. The protocol number alone decides; other protocol fields without
    // it are not written.
    const bool comProtocolo = !NFe.procNFe.nProt.empty();
    const std::string xmlns = std::string(" xmlns=\"") + NameSpaceNFe + "\"";

    // 7-9.
    if (comProtocolo) Gerador.wGrupo("nfeProc " + NFe.infNFe.GetVersaoStr() + xmlns, "");
    // The namespace is declared on NFe even inside nfeProc, which declares it too. The inner
    // element can then be cut out of the wrapper and still carry its own namespace.
    Gerador.wGrupo("NFe" + xmlns);
    // Uses the Id assigned above, not the one read with the document, so the key step has to come
    // first.
    Gerador.wGrupo("infNFe " + NFe.infNFe.GetVersaoStr() + " Id=\"" + NFe.infNFe.ID + "\"");

    // 10. The group writers report problems as alerts and do not raise;
    // should one fail all the same, the failure becomes an alert and the
    // caller gets false instead of an exception. Every value of the
    // invoice's groups finds its record in the TXT form, or is named.
    Gerador.AlertarForaDoTXT = !Gerador.LayoutArquivoTXT.empty();
    // Only the groups inside infNFe are covered. After a failure the closing tags below are still
    // written around whatever had been produced, so a false result can come with an incomplete
    // document.
    try {
        GerarGrupoInfNFe();
    } catch (const std::exception& e) {
        Gerador.wAlerta("A01", "infNFe", "Geração do XML", std::string("Erro inesperado ao gerar o XML: ") + e.what());
    }
    // Switched off again before the supplement, the signature and the protocol, which are not part
    // of the invoice's groups that the TXT form is checked against.
    Gerador.AlertarForaDoTXT = false;

    // 11.
    Gerador.wGrupo("/infNFe");
    // What the document this model was read from held and the generation
    // leaves out or writes otherwise is named, never dropped without a
    // word; so is each value read that a transformation of the writer
    // changed.
    for (const TNaoGuardado& n : NFe.infNFe.NaoGuardados)
        Gerador.ListaDeAlertas.push_back(AlertaElementoNaoGuardado(n));
    // Read only now because the group writers fill this list while they run, for instance through
    // AnotarLocalidade and Nro. Moving the loop above GerarGrupoInfNFe would miss their entries.
    for (const TValorAjustado& a : Gerador.ValoresAjustados)
        Gerador.ListaDeAlertas.push_back(AlertaValorAjustado(a));
    // infNFeSupl is a sibling of infNFe and stands between it and the signature, which is why it
    // is written after /infNFe. An empty QR code leaves the whole group out, even when urlChave is
    // filled.
    if (!NFe.infNFeSupl.qrCode.empty()) GerarGrupoInfNFeSupl();

    // 12.
    const TSignature& s = NFe.signature;
    // The two conditional options are not opposites. taSomenteSeAssinada wants digest, value and
    // certificate all filled, taSomenteParaNaoAssinada wants all three empty. A signature with
    // only its digest filled therefore gets no group under either of them.
    bool assinar = false;
    switch (Opcoes.GerarTagAssinatura) {
    case TdfeTagAssinatura::taSempre: assinar = true; break;
    case TdfeTagAssinatura::taNunca: assinar = false; break;
    case TdfeTagAssinatura::taSomenteSeAssinada:
        assinar = !s.DigestValue.empty() && !s.SignatureValue.empty() && !s.X509Certificate.empty();
        break;
    case TdfeTagAssinatura::taSomenteParaNaoAssinada:
        assinar = s.DigestValue.empty() && s.SignatureValue.empty() && s.X509Certificate.empty();
        break;
    }
    if (assinar) GerarGrupoSignature();

    // 13-14.
    Gerador.wGrupo("/NFe");
    if (comProtocolo) {
        GerarGrupoProtNFe();
        Gerador.wGrupo("/nfeProc");
    }

    // 15-16.
    Gerador.gtAjustarRegistros(NFe.infNFe.ID);
    // Every kind of alert counts here, also the notes about values left out or adjusted. False
    // thus means "something to look at", not that no XML was written.
    return Gerador.ListaDeAlertas.empty();
}

// The calls follow the order in which the layout lists the children of infNFe. The schema checks
// that sequence, so a group moved up or down makes the document invalid even when its content is
// right. GerarXml opens and closes infNFe around this call.
void TNFeW::GerarGrupoInfNFe() {
    const double V = VersaoDF();
    GerarGrupoIde();
    GerarGrupoEmit();
    if (!core::Trim(NFe.Avulsa.CNPJ).empty()) GerarGrupoAvulsa();

    if (!NFCeSemDestinatario(NFe)) GerarGrupoDest();

    GerarGrupoRetirada();
    GerarGrupoEntrega();
    GerarGrupoAutXML();
    GerarGrupoDet();
    GerarGrupoTotal();
    GerarGrupoTransp();
    GerarGrupoCobr();
    // The payment group exists from 4.00, and from 3.00 in the NFC-e.
    if (V >= 4 || (V >= 3 && NFe.Ide.modelo != 55)) GerarGrupoPag();
    GerarGrupoInfAdic();
    GerarGrupoExporta();
    GerarGrupoCompra();
    GerarGrupoCana();
}

// Both values are put into their final XML form here, before wCampo receives them: the QR code
// inside CDATA, the URL with its entities encoded. Escaping them once more would turn the CDATA
// markers into plain text and "&amp;" into "&amp;amp;".
void TNFeW::GerarGrupoInfNFeSupl() {
    const double V = VersaoDF();
    Gerador.wGrupo("infNFeSupl", "");
    // A "]]>" inside the text would end the CDATA section early; it is split
    // over two sections so the text stays intact.
    const std::string qr = core::StringReplaceAll(NFe.infNFeSupl.qrCode, "]]>", "]]]]><![CDATA[>");
    // The text itself must hold 100 to 600 characters: the sizes below add
    // the 12 characters of the CDATA markers.
    Gerador.wCampo(TC::tcStr, "ZX02", "qrCode", 112, 612, 1, "<![CDATA[" + qr + "]]>",
                   "Texto com o QR-Code impresso no DANFE NFC-e.", false);
    // The limits apply to the encoded text, so each "&" of the address uses five characters of the
    // 85.
    if (V >= 4)
        // A URL carries "&" between its parameters: it is written as XML text.
        Gerador.wCampo(TC::tcStr, "ZX03", "urlChave", 21, 85, 1, CodificarEntidadesXML(NFe.infNFeSupl.urlChave),
                       "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false);
    Gerador.wGrupo("/infNFeSupl");
}

// The signature writes itself through a Gerador of its own, so the indentation option is handed
// over first and the finished text is then copied into the document. The URI is overwritten from
// infNFe.ID, which means the key must be settled before this runs.
void TNFeW::GerarGrupoSignature() {
    TSignature& s = NFe.signature;
    s.URI = SomenteDigitos(NFe.infNFe.ID);
    s.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
    s.GerarXML();
    Gerador.wTexto(s.Gerador.ArquivoFormatoXML);
}

void TNFeW::GerarGrupoProtNFe() {
    const TProcNFe& p = NFe.procNFe;
    // The authority's protocol read with the document is written back as it
    // was received (its infProt Id, a Signature of the authority) while it
    // is the protocol the fields name: the same key and number.
    if (!p.XML_prot.empty()) {
        // Both sides are trimmed before they are compared, so blanks around a value do not cause a
        // rebuild. Once the key or the number in the fields has been changed, the received text no
        // longer describes them and the protocol is built anew below, without the authority's Id
        // and Signature.
        TLeitor leitor;
        leitor.Grupo = p.XML_prot;
        if (core::Trim(leitor.rCampo(TC::tcStr, "chNFe").AsString()) == core::Trim(p.chNFe) &&
            core::Trim(leitor.rCampo(TC::tcStr, "nProt").AsString()) == core::Trim(p.nProt)) {
            Gerador.wTexto(p.XML_prot);
            return;
        }
    }
    // Builds one element by hand, with its entities encoded: a value "A&B" under xMotivo gives
    // <xMotivo>A&amp;B</xMotivo>. Unlike wCampo it takes no sizes and raises no alert, and an
    // empty value still gives its pair of tags.
    auto elemento = [](const std::string& nome, const std::string& valor) {
        return "<" + nome + ">" + CodificarEntidadesXML(valor) + "</" + nome + ">";
    };
    std::string dhRecbto = p.dhRecbto.IsZero() ? std::string() : DataHoraParaISO(p.dhRecbto);
    // An unset time stays an empty text and must not get an offset appended, hence the first test.
    // The offset read with the protocol goes before the one worked out from the issuer's state and
    // the date.
    if (!dhRecbto.empty() && VersaoDF() >= 3.1)
        dhRecbto += p.dhRecbtoFuso.empty() ? FusoHorarioUF(CodigoParaSiglaUF(NFe.Ide.cUF), p.dhRecbto)
                                           : p.dhRecbtoFuso;

    std::string texto = "<protNFe " + NFe.infNFe.GetVersaoStr() + ">" + "<infProt>";
    texto += elemento("tpAmb", TdfeTipoAmbienteToStr(p.tpAmb));
    texto += elemento("verAplic", p.verAplic);
    texto += elemento("chNFe", p.chNFe);
    texto += elemento("dhRecbto", dhRecbto);
    texto += elemento("nProt", p.nProt);
    texto += elemento("digVal", p.digVal);
    texto += elemento("cStat", std::to_string(p.cStat));
    texto += elemento("xMotivo", p.xMotivo);
    texto += "</infProt></protNFe>";
    Gerador.wTexto(texto);
}

// ===========================================================================
// ide and the referenced documents.

void TNFeW::GerarGrupoIde() {
    const double V = VersaoDF();
    const TIde& ide = NFe.Ide;

    Gerador.wGrupo("ide", "B01");
    Gerador.wCampo(TC::tcInt, "B02", "cUF", 2, 2, 1, ide.cUF, "Código do UF (Unidade da Federação)");
    // The field call only knows sizes and occurrences, so whether the number is a real state code
    // is asked separately and reported under the same id and tag. The same pair of steps returns
    // for municipalities, states, countries and keys below. The alert does not take the value back
    // out of the XML.
    if (!CodigoUFValido(ide.cUF))
        Gerador.wAlerta("B02", "cUF", "Código do UF (Unidade da Federação)", kMsgConteudoInvalido);

    // The code is taken from the key whenever there is one, so that cNF and the Id agree; the
    // model's own value serves only when the Id is empty or yields no code.
    int codigo = ide.cNF;
    if (!NFe.infNFe.ID.empty()) TentarCodigoNumericoDaChave(NFe.infNFe.ID, V, codigo);
    // From 2.00 the emission type takes one digit of the key and leaves eight for the code; before
    // that it had nine. A code of 1234 is written as "00001234" or as "000001234".
    if (V >= 2)
        Gerador.wCampo(TC::tcStr, "B03", "cNF", 8, 8, 1, InteiroComZerosAEsquerda(codigo, 8),
                       "Número da Nota Fiscal Eletrônica");
    else
        Gerador.wCampo(TC::tcStr, "B03", "cNF", 9, 9, 1, InteiroComZerosAEsquerda(codigo, 9),
                       "Número da Nota Fiscal Eletrônica");

    Gerador.wCampo(TC::tcStr, "B04", "natOp", 1, 60, 1, ide.natOp, "Descrição da Natureza da Operação");
    // Layout 4.00 no longer has this field in ide, so the value is written for earlier versions
    // only.
    if (V < 4)
        Gerador.wCampo(TC::tcStr, "B05", "indPag", 1, 1, 1, TdfeIndicadorPagamentoToStr(ide.indPag),
                       "Indicador da forma de pagamento");
    Gerador.wCampo(TC::tcInt, "B06", "mod", 2, 2, 1, ide.modelo, "Modelo");
    Gerador.wCampo(TC::tcInt, "B07", "serie", 1, 3, 1, ide.serie, "Série do Documento Fiscal");
    Gerador.wCampo(TC::tcInt, "B08", "nNF", 1, 9, 1, ide.nNF, "Número do Documento Fiscal");

    if (V >= 3) {
        // An unset date is reported instead of being written as 1899-12-30.
        Gerador.wCampo(TC::tcStr, "B09", "dhEmi", 25, 25, 1, DataHoraComFuso(ide.dEmi, ide.cUF, ide.dEmiFuso), "Data de emissão");
        // Only model 55 gets an exit time from 3.00 on. For other models a filled dSaiEnt is left
        // out.
        if (ide.modelo == 55 && !ide.dSaiEnt.IsZero())
            Gerador.wCampo(TC::tcStr, "B10", "dhSaiEnt", 25, 25, 0, DataHoraComFuso(ide.dSaiEnt, ide.cUF, ide.dSaiEntFuso),
                           "Data de saída ou entrada da mercadoria/produto");
    } else {
        Gerador.wCampo(TC::tcDat, "B09", "dEmi", 10, 10, 1, ide.dEmi, "Data de emissão");
        Gerador.wCampo(TC::tcDat, "B10", "dSaiEnt", 10, 10, 0, ide.dSaiEnt,
                       "Data de saída ou entrada da mercadoria/produto");
        // The hour says nothing without its day, so an hSaiEnt without a dSaiEnt is not written.
        if (ide.dSaiEnt.Value > 0)
            Gerador.wCampo(TC::tcHor, "B10a", "hSaiEnt", 8, 8, 0, ide.hSaiEnt,
                           "Hora de saída ou entrada da mercadoria/produto");
    }

    Gerador.wCampo(TC::tcStr, "B11", "tpNF", 1, 1, 1, TdfeTipoNFeToStr(ide.tpNF), "Tipo do Documento Fiscal");
    if (V >= 3)
        Gerador.wCampo(TC::tcStr, "B11a", "idDest", 1, 1, 1, TdfeDestinoOperacaoToStr(ide.idDest),
                       "Destino da Operação");
    Gerador.wCampo(TC::tcInt, "B12", "cMunFG", 7, 7, 1, ide.cMunFG, "Código do Município FG");
    if (!CodigoMunicipioValido(ide.cMunFG))
        Gerador.wAlerta("B12", "cMunFG", "Código do Município FG", kMsgConteudoInvalido);

    // The referenced documents stand here, between cMunFG and tpImp, in layouts before 3.00, and
    // at the end of ide from 3.00 on. The two opposite conditions make sure they are written once.
    if (V < 3) GerarGrupoNFref();
    // The NFref groups were opened under an id of their own, B12a. The level is set back to that
    // of ide for the fields that follow; GerarGrupoEmit and GerarGrupoDest do the same after their
    // address groups.
    Gerador.IDNivel = "B01";

    Gerador.wCampo(TC::tcStr, "B21", "tpImp", 1, 1, 1, TdfeTipoImpressaoToStr(ide.tpImp),
                   "Formato de Impressão do Documento Auxiliar");
    Gerador.wCampo(TC::tcStr, "B22", "tpEmis", 1, 1, 1, TdfeTipoEmissaoToStr(ide.tpEmis), "Forma de Emissão do DF-e");
    Gerador.wCampo(TC::tcInt, "B23", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador");
    Gerador.wCampo(TC::tcStr, "B24", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(ide.tpAmb), "Identificação do Ambiente");
    Gerador.wCampo(TC::tcStr, "B25", "finNFe", 1, 1, 1, TdfeFinalidadeNFeToStr(ide.finNFe),
                   "Finalidade de emissão da NFe");
    if (V >= 3) {
        Gerador.wCampo(TC::tcStr, "B25a", "indFinal", 1, 1, 1, TdfeConsumidorFinalToStr(ide.indFinal),
                       "Indicador de Operação com Consumidor Final");
        Gerador.wCampo(TC::tcStr, "B25b", "indPres", 1, 1, 1, TdfePresencaCompradorToStr(ide.indPres),
                       "Indicador de Presença do Consumidor Final");
    }
    Gerador.wCampo(TC::tcStr, "B26", "procEmi", 1, 1, 1, TdfeProcessoEmissaoToStr(ide.procEmi),
                   "Processo de emissão do DF-e");
    Gerador.wCampo(TC::tcStr, "B27", "verProc", 1, 20, 1, ide.verProc, "Versão do Processo de emissão do DF-e");

    // Either value alone opens the contingency fields, and inside both are required. A
    // justification without a time therefore produces an alert for dhCont, and a time without a
    // justification one for xJust.
    if (ide.dhCont.Value > 0 || !ide.xJust.empty()) {
        // An unset contingency time is reported, never written as 1899-12-30.
        if (V >= 3)
            Gerador.wCampo(TC::tcStr, "B28", "dhCont", 25, 25, 1, DataHoraComFuso(ide.dhCont, ide.cUF, ide.dhContFuso),
                           "Data e Hora de entrada em contingencia");
        else
            Gerador.wCampo(TC::tcStr, "B28", "dhCont", 19, 19, 1,
                           ide.dhCont.IsZero() ? std::string() : DataHoraParaISO(ide.dhCont),
                           "Data e Hora de entrada em contingencia");
        // The layout asks at least 15 characters of justification.
        Gerador.wCampo(TC::tcStr, "B29", "xJust", 15, 256, 1, ide.xJust, "Justificativa de entrada em contingencia");
    }

    if (V >= 3) GerarGrupoNFref();
    Gerador.wGrupo("/ide");
}

// Each entry of the list gets its own NFref group, even when nothing in it is filled. Access keys
// and the ECF count as present when their text is not empty, the paper invoices when nNF is above
// zero: a RefNF with state and CNPJ but number 0 is treated as absent.
void TNFeW::GerarGrupoNFref() {
    const TNFrefCollection& lista = NFe.Ide.NFref;
    for (int i = 0; i < lista.Count(); ++i) {
        const TNFrefCollectionItem& r = lista[i];
        Gerador.wGrupo("NFref", "B12a");
        // Counts the references instead of stopping at the first. An entry with both refNFe and
        // RefNF filled has both written and reported, so no data disappears because the writer
        // chose one.
        int referencias = 0;
        if (!r.refNFe.empty()) {
            GerarGrupoRefNFe(i);
            ++referencias;
        }
        if (r.RefNF.nNF > 0) {
            GerarGrupoRefNF(i);
            ++referencias;
        }
        if (r.RefNFP.nNF > 0) {
            GerarGrupoRefNFP(i);
            ++referencias;
        }
        if (!r.refCTe.empty()) {
            GerarGrupoRefCTe(i);
            ++referencias;
        }
        if (!r.RefECF.nCOO.empty()) {
            GerarGrupoRefECF(i);
            ++referencias;
        }
        // The layout holds exactly one document per NFref group.
        if (referencias == 0)
            Gerador.wAlerta("B12a", "NFref", "Documento Fiscal referenciado", kMsgNenhumValor);
        else if (referencias > 1)
            Gerador.wAlerta("B12a", "NFref", "Documento Fiscal referenciado",
                            "Somente um documento referenciado por grupo NFref");
        Gerador.wGrupo("/NFref");
    }
    if (lista.Count() > 500) AlertaOcorrencias("B12a", "NFref", "Quantidade de Documento Fiscal", 500);
}

// The field receives only the digits, so a key typed with blanks can still fill its 44 places. The
// validity check is given the text as the model holds it.
void TNFeW::GerarGrupoRefNFe(int i) {
    const std::string& ref = NFe.Ide.NFref[i].refNFe;
    Gerador.wCampo(TC::tcEsp, "B13", "refNFe", 44, 44, 1, SomenteDigitos(ref),
                   "Chave de acesso das NF-e referenciadas");
    if (!ValidarChaveAcesso(ref))
        Gerador.wAlerta("B13", "refNFe", "Chave de acesso das NF-e referenciadas", kMsgConteudoInvalido);
}

void TNFeW::GerarGrupoRefNF(int i) {
    const TRefNF& r = NFe.Ide.NFref[i].RefNF;
    Gerador.wGrupo("refNF", "B14");
    Gerador.wCampo(TC::tcInt, "B15", "cUF", 2, 2, 1, r.cUF, "Código do UF (Unidade da Federação)");
    if (!CodigoUFValido(r.cUF))
        Gerador.wAlerta("B15", "cUF", "Código do UF (Unidade da Federação)", kMsgConteudoInvalido);
    // Two digits of year, then two of month: November 2017 is "1711". The size check would accept
    // "1713", so AnoMesValido looks at the period itself.
    Gerador.wCampo(TC::tcEsp, "B16", "AAMM", 4, 4, 1, r.AAMM, "Ano e Mês");
    if (!AnoMesValido(r.AAMM)) Gerador.wAlerta("B16", "AAMM", "Ano e Mês", "Periodo inválido");
    Gerador.wCampoCNPJCPF("B17", "B17", r.CNPJ);
    Gerador.wCampo(TC::tcInt, "B18", "mod", 2, 2, 1, r.modelo, "Modelo");
    // The version goes along because the set of models that may be referenced here depends on the
    // layout.
    if (!ModeloRefNFValido(r.modelo, VersaoDF()))
        Gerador.wAlerta("B18", "mod", "Modelo", "Modelo de documento inválido");
    Gerador.wCampo(TC::tcInt, "B19", "serie", 1, 3, 1, r.serie, "Série do Documento Fiscal");
    Gerador.wCampo(TC::tcInt, "B20", "nNF", 1, 9, 1, r.nNF, "Número do Documento Fiscal");
    Gerador.wGrupo("/refNF");
}

void TNFeW::GerarGrupoRefNFP(int i) {
    const TRefNFP& r = NFe.Ide.NFref[i].RefNFP;
    Gerador.wGrupo("refNFP", "B20a");
    Gerador.wCampo(TC::tcInt, "B20b", "cUF", 2, 2, 1, r.cUF, "Código do UF (Unidade da Federação)");
    if (!CodigoUFValido(r.cUF))
        Gerador.wAlerta("B20b", "cUF", "Código do UF (Unidade da Federação)", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcEsp, "B20c", "AAMM", 4, 4, 1, r.AAMM, "Ano e Mês");
    if (!AnoMesValido(r.AAMM)) Gerador.wAlerta("B20c", "AAMM", "Ano e Mês", "Periodo inválido");
    Gerador.wCampoCNPJCPF("B20d", "B20e", r.CNPJCPF);
    Gerador.wCampo(TC::tcStr, "B20f", "IE", 1, 14, 1, r.IE, "Inscrição Estadual");
    // The model is held as text in this group, while refNF holds a number. Blanks around it are
    // removed, and a text that is no number becomes 0.
    Gerador.wCampo(TC::tcInt, "B20f", "mod", 2, 2, 1, core::StrToIntDef(core::Trim(r.modelo), 0), "Modelo");
    Gerador.wCampo(TC::tcInt, "B20g", "serie", 1, 3, 1, r.serie, "Série do Documento Fiscal");
    Gerador.wCampo(TC::tcInt, "B20h", "nNF", 1, 9, 1, r.nNF, "Número do Documento Fiscal");
    Gerador.wGrupo("/refNFP");
}

void TNFeW::GerarGrupoRefCTe(int i) {
    const std::string& ref = NFe.Ide.NFref[i].refCTe;
    Gerador.wCampo(TC::tcEsp, "B20i", "refCTe", 44, 44, 1, SomenteDigitos(ref), "Chave de acesso do CT-e referenciado");
    if (!ValidarChaveAcesso(ref))
        Gerador.wAlerta("B20i", "refCTe", "Chave de acesso do CT-e referenciado", kMsgConteudoInvalido);
}

void TNFeW::GerarGrupoRefECF(int i) {
    const TRefECF& r = NFe.Ide.NFref[i].RefECF;
    Gerador.wGrupo("refECF", "B20j");
    Gerador.wCampo(TC::tcStr, "B20k", "mod", 2, 2, 1, TdfeECFModRefToStr(r.modelo), "Modelo");
    // Both counters are texts in the model and are written as numbers, with 0 for anything
    // unreadable. GerarGrupoNFref calls this method for any non-empty nCOO, so a text that is no
    // number does get this far.
    Gerador.wCampo(TC::tcInt, "B20l", "nECF", 3, 3, 1, core::StrToIntDef(core::Trim(r.nECF), 0),
                   "Número de ordem seqüencial do ECF");
    Gerador.wCampo(TC::tcInt, "B20m", "nCOO", 6, 6, 1, core::StrToIntDef(core::Trim(r.nCOO), 0),
                   "Número do Contador de Ordem de Operação - COO");
    Gerador.wGrupo("/refECF");
}

// ===========================================================================
// Issuer, recipient and places.

void TNFeW::GerarGrupoEmit() {
    const double V = VersaoDF();
    const TEmit& e = NFe.Emit;
    Gerador.wGrupo("emit", "C01");
    Gerador.wCampoCNPJCPF("C02", "C02a", e.CNPJCPF);
    Gerador.wCampo(TC::tcStr, "C03", "xNome", 2, 60, 1, e.xNome, "Razão Social ou Nome");
    Gerador.wCampo(TC::tcStr, "C04", "xFant", 1, 60, 0, e.xFant, "Nome de Fantasia");
    GerarGrupoEnderEmit();
    Gerador.IDNivel = "C01";

    // The layout requires the issuer's registration (digits or "ISENTO"):
    // an empty one is reported whatever the options say.
    const std::string ie = e.IE == "ISENTO" ? e.IE : SomenteDigitos(e.IE);
    // "ISENTO" is passed through whole because keeping only its digits would leave nothing. A
    // formatted number such as "12.345.678-9" becomes "123456789". The optional check after this
    // takes the unstripped text and the state of Ide.cUF, not the state of the issuer's address.
    Gerador.wCampo(TC::tcStr, "C17", "IE", 2, 14, 1, ie, "Inscrição Estadual");
    // (An empty IE has just been reported by the field itself.)
    if (Opcoes.ValidarInscricoes && NFe.Ide.procEmi != TdfeProcessoEmissao::peAvulsaFisco && !e.IE.empty() &&
        !InscricaoEstadualValida(e.IE, CodigoParaSiglaUF(NFe.Ide.cUF)))
        Gerador.wAlerta("C17", "IE", "Inscrição Estadual", kMsgConteudoInvalido);

    // The substitute's registration is digits only, as the issuer's.
    Gerador.wCampo(TC::tcStr, "C18", "IEST", 2, 14, 0, SomenteDigitos(e.IEST),
                   "Inscrição Estadual do Substituto tributário");
    Gerador.wCampo(TC::tcStr, "C19", "IM", 1, 15, 0, e.IM, "Inscrição Municipal");
    // CNAE is tied to the municipal registration: with an empty IM it is left out, even when the
    // model holds one.
    if (!e.IM.empty())
        Gerador.wCampo(TC::tcStr, "C20", "CNAE", 7, 7, 0, e.CNAE, "Classificação Nacional de Atividades Econômicas");
    if (V >= 2) Gerador.wCampo(TC::tcStr, "C21", "CRT", 1, 1, 1, TdfeCRTToStr(e.CRT), "Código de Regime Tributário");
    Gerador.wGrupo("/emit");
}

void TNFeW::GerarGrupoEnderEmit() {
    const TenderEmit& ender = NFe.Emit.EnderEmit;
    std::string UF, xMun;
    int cMun = 0;
    // The country steers the outcome. An issuer whose cPais is unset or not Brazil comes back as
    // "EX", "EXTERIOR" and 9999999, and the state check further down then raises an alert.
    NormatizarLocalidade(ender.cPais, ender.UF, ender.xMun, ender.cMun, UF, xMun, cMun);

    Gerador.wGrupo("enderEmit", "C05");
    AnotarLocalidade(ender.cPais, ender.UF, ender.xMun, ender.cMun, UF, xMun, cMun);
    Gerador.wCampo(TC::tcStr, "C06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
    Gerador.wCampo(TC::tcStr, "C07", "nro", 1, 60, 1, Nro(ender.nro), "Número");
    Gerador.wCampo(TC::tcStr, "C08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
    Gerador.wCampo(TC::tcStr, "C09", "xBairro", 2, 60, 1, ender.xBairro, "Bairro");
    Gerador.wCampo(TC::tcInt, "C10", "cMun", 1, 7, 1, cMun, "Código do Município");
    if (!CodigoMunicipioValido(cMun)) Gerador.wAlerta("C10", "cMun", "Código do Município", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcStr, "C11", "xMun", 2, 60, 1, xMun, "Nome do Município");
    Gerador.wCampo(TC::tcStr, "C12", "UF", 2, 2, 1, UF, "Sigla da UF");
    // The issuer is always in Brazil: "EX" (an address abroad) is refused too.
    if (!SiglaUFValida(UF) || SiglaUFParaCodigo(UF) == 0)
        Gerador.wAlerta("C12", "UF", "Sigla da UF", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcInt, "C13", "CEP", 8, 8, 1, ender.CEP, "CEP");
    // The constant is written whatever ender.cPais holds; the model's value only influences the
    // normalisation above.
    Gerador.wCampo(TC::tcInt, "C14", "cPais", 4, 4, 0, kCodigoPaisBrasil, "Código do País");
    Gerador.wCampo(TC::tcStr, "C15", "xPais", 1, 60, 0, ender.xPais, "Nome do País");
    Gerador.wCampo(TC::tcStr, "C16", "fone", 6, 14, 0, SomenteDigitos(ender.fone), "Telefone");
    Gerador.wGrupo("/enderEmit");
}

void TNFeW::GerarGrupoAvulsa() {
    const TAvulsa& a = NFe.Avulsa;
    Gerador.wGrupo("avulsa", "D01");
    // The CNPJ is written only if the check accepts it. That differs from the UF further down,
    // which is written first and reported afterwards.
    if (Gerador.ConferirCNPJCPF("D02", "CNPJ", "CNPJ(MF)", a.CNPJ))
        Gerador.wCampo(TC::tcStr, "D02", "CNPJ", 14, 14, 1, a.CNPJ, "CNPJ(MF)");
    Gerador.wCampo(TC::tcStr, "D03", "xOrgao", 1, 60, 1, a.xOrgao, "Orgão emitente");
    Gerador.wCampo(TC::tcStr, "D04", "matr", 1, 60, 1, a.matr, "Matrícula do agente");
    Gerador.wCampo(TC::tcStr, "D05", "xAgente", 1, 60, 1, a.xAgente, "Nome do agente");
    Gerador.wCampo(TC::tcStr, "D06", "fone", 6, 14, 0, SomenteDigitos(a.fone), "Telefone");
    Gerador.wCampo(TC::tcStr, "D07", "UF", 2, 2, 1, a.UF, "Sigla da UF");
    if (!SiglaUFValida(a.UF)) Gerador.wAlerta("D07", "UF", "Sigla da UF", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcStr, "D08", "nDAR", 1, 60, 0, a.nDAR, "Número do Documento Arrecadação de Receita");
    Gerador.wCampo(TC::tcDat, "D09", "dEmi", 10, 10, 0, a.dEmi, "Data de emissão");
    Gerador.wCampo(TC::tcDe2, "D10", "vDAR", 1, 15, 0, a.vDAR,
                   "Valor total constante no Documento de arrecadação de Receita");
    Gerador.wCampo(TC::tcStr, "D11", "repEmi", 1, 60, 1, a.repEmi, "Repartição Fiscal emitente");
    Gerador.wCampo(TC::tcDat, "D12", "dPag", 10, 10, 0, a.dPag, "Data de pagamento do Documento de Arrecadação");
    Gerador.wGrupo("/avulsa");
}

void TNFeW::GerarGrupoDest() {
    const double V = VersaoDF();
    // Not const, unlike the parties in the other group writers: for layouts below 3.10 this method
    // sets indIEDest in the model.
    TDest& d = NFe.Dest;
    const bool nfe55 = NFe.Ide.modelo == 55;
    // The minimum number of occurrences for the name: a missing xNome is an error in model 55,
    // while the other model may go without one.
    const int obrigatorio = nfe55 ? 1 : 0;

    Gerador.wGrupo("dest", "E01");
    // Abroad means an explicit foreign document or a known country other than Brazil. The field is
    // required but may have size 0, so a foreign recipient without any document can still be told
    // apart from a Brazilian one.
    if (V >= 3 && (!d.idEstrangeiro.empty() ||
                   (d.EnderDest.cPais != 0 && d.EnderDest.cPais != kCodigoPaisBrasil)))
        Gerador.wCampo(TC::tcStr, "E03a", "idEstrangeiro", 0, 20, 1, d.idEstrangeiro,
                       "Documento de Identificação do Estrangeiro");
    else {
        Gerador.wCampoCNPJCPF("E02", "E03", d.CNPJCPF, nfe55);
        // An NFC-e recipient abroad (UF "EX") without any identification
        // would leave the group without the CNPJ, CPF or idEstrangeiro the
        // layout requires.
        if (!nfe55 && SomenteDigitos(d.CNPJCPF).empty())
            Gerador.wAlerta("E02", "CNPJ", "Identificação do destinatário", kMsgNenhumValor);
    }

    // In the test environment the fixed text replaces the name, also when the model has none. The
    // model's xNome is left untouched; the replacement is only noted for the alerts.
    if (NFe.Ide.tpAmb == TdfeTipoAmbiente::taHomologacao) {
        static const std::string kNomeHomologacao = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
        Gerador.RegistrarAjuste("xNome", d.xNome, kNomeHomologacao, MotivoHomologacao);
        Gerador.wCampo(TC::tcStr, "E04", "xNome", 2, 60, obrigatorio, kNomeHomologacao, "Razão Social ou Nome");
    } else
        Gerador.wCampo(TC::tcStr, "E04", "xNome", 2, 60, obrigatorio, d.xNome, "Razão Social ou Nome");

    // GerarGrupoEnderDest fills this with the normalised state, and the check of the IE below
    // relies on it. It stays empty when no address is written, as for an NFC-e whose xLgr is
    // empty.
    std::string UF;
    if (nfe55 || !d.EnderDest.xLgr.empty()) {
        GerarGrupoEnderDest(UF);
        Gerador.IDNivel = "E01";
    }

    // Layouts before 3.10 have no such field. Setting inContribuinte there keeps an inIsento left
    // in the model from suppressing the IE in the next step.
    if (V >= 3.1)
        Gerador.wCampo(TC::tcStr, "E16a", "indIEDest", 1, 1, 1, TdfeindIEDestToStr(d.indIEDest),
                       "Indicador da IE do Destinatário");
    else
        d.indIEDest = TdfeindIEDest::inContribuinte;

    // An exempt recipient gets no IE. Otherwise a filled one is written, and before 3.00 the field
    // is passed on even when empty, which its minimum size of 0 allows.
    if (d.indIEDest != TdfeindIEDest::inIsento && (!d.IE.empty() || V < 3)) {
        // An IE made of blanks only is a special case. For model 65 the field is skipped; for
        // model 55 the blanks are stripped and the field goes out with an empty value.
        const bool ieEmBranco = core::Trim(d.IE).empty() && !d.IE.empty();
        if (!(ieEmBranco && NFe.Ide.modelo == 65)) {
            const std::string ie = d.IE == "ISENTO" ? d.IE : SomenteDigitos(d.IE);
            Gerador.wCampo(TC::tcStr, "E17", "IE", 0, 14, 1, ie, "Inscrição Estadual");
            // From 3.10 an exempt recipient is told by indIEDest: the text
            // "ISENTO" is no registration there.
            if (V >= 3.1 && d.IE == "ISENTO")
                Gerador.wAlerta("E17", "IE", "Inscrição Estadual", kMsgConteudoInvalido);
        }
        if (Opcoes.ValidarInscricoes && !d.IE.empty() && d.IE != "ISENTO" && !InscricaoEstadualValida(d.IE, UF))
            Gerador.wAlerta("E17", "IE", "Inscrição Estadual", kMsgConteudoInvalido);
    }

    Gerador.wCampo(TC::tcStr, "E18", "ISUF", 8, 9, 0, d.ISUF, "Inscrição na SUFRAMA");
    if (Opcoes.ValidarInscricoes && !d.ISUF.empty() && !InscricaoSuframaValida(d.ISUF))
        Gerador.wAlerta("E18", "ISUF", "Inscrição na SUFRAMA", kMsgConteudoInvalido);
    // The recipient's municipal registration came with the 3.00 layouts.
    if (V >= 3) Gerador.wCampo(TC::tcStr, "E18a", "IM", 1, 15, 0, d.IM, "Inscrição Municipal");
    Gerador.wCampo(TC::tcStr, "E19", "email", 1, 60, 0, d.Email, "Endereço de Email");
    Gerador.wGrupo("/dest");
}

// UF is an output: the caller gets the state as written, "EX" for an address abroad, and not the
// one held in the model.
void TNFeW::GerarGrupoEnderDest(std::string& UF) {
    const TenderDest& ender = NFe.Dest.EnderDest;
    std::string xMun;
    int cMun = 0;
    NormatizarLocalidade(ender.cPais, ender.UF, ender.xMun, ender.cMun, UF, xMun, cMun);

    Gerador.wGrupo("enderDest", "E05");
    AnotarLocalidade(ender.cPais, ender.UF, ender.xMun, ender.cMun, UF, xMun, cMun);
    Gerador.wCampo(TC::tcStr, "E06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
    Gerador.wCampo(TC::tcStr, "E07", "nro", 1, 60, 1, Nro(ender.nro), "Número");
    Gerador.wCampo(TC::tcStr, "E08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
    Gerador.wCampo(TC::tcStr, "E09", "xBairro", 1, 60, 1, ender.xBairro, "Bairro");
    Gerador.wCampo(TC::tcInt, "E10", "cMun", 1, 7, 1, cMun, "Código do Município");
    if (!CodigoMunicipioValido(cMun)) Gerador.wAlerta("E10", "cMun", "Código do Município", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcStr, "E11", "xMun", 2, 60, 1, xMun, "Nome do Município");
    Gerador.wCampo(TC::tcStr, "E12", "UF", 2, 2, 1, UF, "Sigla da UF");
    // "EX" is accepted here, unlike in the issuer's address, since a recipient may live abroad.
    if (!SiglaUFValida(UF)) Gerador.wAlerta("E12", "UF", "Sigla da UF", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcInt, "E13", "CEP", 8, 8, 0, ender.CEP, "CEP");
    // The 2.00 layout lists the country codes without leading zeros.
    std::string cPais;
    // Country 132 is written as "0132" from 3.00 on and as "132" before. An unset country stays an
    // empty text instead of "0000", so the optional field has no value to write.
    if (ender.cPais != 0)
        cPais = VersaoDF() >= 3 ? InteiroComZerosAEsquerda(ender.cPais, 4) : std::to_string(ender.cPais);
    Gerador.wCampo(TC::tcStr, "E14", "cPais", 1, 4, 0, cPais, "Código do País");
    if (!CodigoPaisValido(ender.cPais)) Gerador.wAlerta("E14", "cPais", "Código do País", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcStr, "E15", "xPais", 2, 60, 0, ender.xPais, "Nome do País");
    Gerador.wCampo(TC::tcStr, "E16", "fone", 6, 14, 0, SomenteDigitos(ender.fone), "Telefone");
    Gerador.wGrupo("/enderDest");
}

void TNFeW::GerarGrupoRetirada() {
    const TRetirada& r = NFe.Retirada;
    // The street decides whether there is a pick-up place at all. With a blank one the group is
    // left out, whatever else is filled.
    if (core::Trim(r.xLgr).empty()) return;
    std::string UF, xMun;
    int cMun = 0;
    // The country is taken from the issuer's address. If that is not Brazil, the pick-up place is
    // written as abroad too, whatever state and municipality it holds.
    NormatizarLocalidade(NFe.Emit.EnderEmit.cPais, r.UF, r.xMun, r.cMun, UF, xMun, cMun);

    Gerador.wGrupo("retirada", "F01");
    AnotarLocalidade(NFe.Emit.EnderEmit.cPais, r.UF, r.xMun, r.cMun, UF, xMun, cMun);
    Gerador.wCampoCNPJCPF("F02", "F02a", r.CNPJCPF, true, false);
    Gerador.wCampo(TC::tcStr, "F03", "xLgr", 2, 60, 1, r.xLgr, "Logradouro");
    Gerador.wCampo(TC::tcStr, "F04", "nro", 1, 60, 1, Nro(r.nro), "Número");
    Gerador.wCampo(TC::tcStr, "F05", "xCpl", 1, 60, 0, r.xCpl, "Complemento (Endereço)");
    Gerador.wCampo(TC::tcStr, "F06", "xBairro", 1, 60, 1, r.xBairro, "Bairro");
    Gerador.wCampo(TC::tcInt, "F07", "cMun", 1, 7, 1, cMun, "Código do Município");
    if (!CodigoMunicipioValido(cMun)) Gerador.wAlerta("F07", "cMun", "Código do Município", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcStr, "F08", "xMun", 2, 60, 1, xMun, "Nome do Município");
    Gerador.wCampo(TC::tcStr, "F09", "UF", 2, 2, 1, UF, "Sigla da UF");
    if (!SiglaUFValida(UF)) Gerador.wAlerta("F09", "UF", "Sigla da UF", kMsgConteudoInvalido);
    Gerador.wGrupo("/retirada");
}

// Writes state, name and municipality code as the model holds them, without NormatizarLocalidade.
// A delivery abroad must therefore already carry "EX" and 9999999, and the name is not looked up
// in the municipality file.
void TNFeW::GerarGrupoEntrega() {
    const TEntrega& e = NFe.Entrega;
    if (core::Trim(e.xLgr).empty()) return;
    Gerador.wGrupo("entrega", "G01");
    Gerador.wCampoCNPJCPF("G02", "G02a", e.CNPJCPF, true, false);
    Gerador.wCampo(TC::tcStr, "G03", "xLgr", 2, 60, 1, e.xLgr, "Logradouro");
    Gerador.wCampo(TC::tcStr, "G04", "nro", 1, 60, 1, Nro(e.nro), "Número");
    Gerador.wCampo(TC::tcStr, "G05", "xCpl", 1, 60, 0, e.xCpl, "Complemento (Endereço)");
    Gerador.wCampo(TC::tcStr, "G06", "xBairro", 1, 60, 1, e.xBairro, "Bairro");
    Gerador.wCampo(TC::tcInt, "G07", "cMun", 1, 7, 1, e.cMun, "Código do Município");
    if (!CodigoMunicipioValido(e.cMun)) Gerador.wAlerta("G07", "cMun", "Código do Município", kMsgConteudoInvalido);
    Gerador.wCampo(TC::tcStr, "G08", "xMun", 2, 60, 1, e.xMun, "Nome do Município");
    Gerador.wCampo(TC::tcStr, "G09", "UF", 2, 2, 1, e.UF, "Sigla da UF");
    if (!SiglaUFValida(e.UF)) Gerador.wAlerta("G09", "UF", "Sigla da UF", kMsgConteudoInvalido);
    Gerador.wGrupo("/entrega");
}

void TNFeW::GerarGrupoAutXML() {
    // The group came with layout 3.10; older layouts have no place for it.
    if (VersaoDF() < 3.1) return;
    const TautXMLCollection& lista = NFe.autXML;
    for (int i = 0; i < lista.Count(); ++i) {
        Gerador.wGrupo("autXML", "G50");
        Gerador.wCampoCNPJCPF("G51", "G52", lista[i].CNPJCPF);
        Gerador.wGrupo("/autXML");
    }
    // With eleven entries all eleven are written and one alert is added.
    if (lista.Count() > 10) AlertaOcorrencias("G50", "autXML", "", 10);
}

// ===========================================================================
// Municipality names.

void TNFeW::NormatizarLocalidade(int cPais, const std::string& UF, const std::string& xMun, int cMun,
                                 std::string& UFOut, std::string& xMunOut, int& cMunOut) {
    // Only the exact code of Brazil keeps the given values; everything else is replaced by the
    // three fixed values for abroad. The name then goes through BuscarNomeMunicipio in both cases,
    // which hands "EXTERIOR" straight back because of its code.
    if (cPais == kCodigoPaisBrasil) {
        UFOut = UF;
        xMunOut = xMun;
        cMunOut = cMun;
    } else {
        UFOut = "EX";
        xMunOut = "EXTERIOR";
        cMunOut = kCodigoMunicipioExterior;
    }
    xMunOut = BuscarNomeMunicipio(xMunOut, UFOut, cMunOut);
}

void TNFeW::AnotarLocalidade(int cPais, const std::string& UF, const std::string& xMun, int cMun,
                             const std::string& UFOut, const std::string& xMunOut, int cMunOut) {
    // Takes the values before and after NormatizarLocalidade and writes nothing to the XML. It
    // does work only for a model read from a document, as GerarXml sets the flag from IDLido.
    if (!Gerador.RegistrarAjustes) return;
    const char* motivo = cPais == kCodigoPaisBrasil ? "NormatizarMunicipios" : MotivoExterior;
    // A code of 0 means none was given, so filling it in does not count as changing a value that
    // was read.
    if (cMun != 0) Gerador.RegistrarAjuste("cMun", std::to_string(cMun), std::to_string(cMunOut), motivo);
    Gerador.RegistrarAjuste("xMun", xMun, xMunOut, motivo);
    Gerador.RegistrarAjuste("UF", UF, UFOut, motivo);
}

std::string TNFeW::Nro(const std::string& nro) {
    std::string r = AjustarNro(Opcoes.AjustarTagNro, nro);
    // Compares with the result of AjustarNro with the option off, not with the raw text. Whatever
    // the function does regardless of the option is thus not blamed on AjustarTagNro.
    if (Gerador.RegistrarAjustes) Gerador.RegistrarAjuste("nro", AjustarNro(false, nro), r, "AjustarTagNro");
    return r;
}

std::string TNFeW::BuscarNomeMunicipio(const std::string& xMun, const std::string& UF, int cMun) {
    if (!Opcoes.NormatizarMunicipios || cMun == kCodigoMunicipioExterior) return xMun;

    // For "SP", whose code is 35, the name ends in "MunIBGE-UF35.txt". The path is joined without
    // a separator, so the option has to end with one. The file is read and decoded anew on each
    // call.
    const std::string arquivo =
        Opcoes.PathArquivoMunicipios + "MunIBGE-UF" + std::to_string(SiglaUFParaCodigo(UF)) + ".txt";
    std::string bytes;
    // A missing or unreadable file leaves the given name: writing goes on.
    if (!core::TryReadFileBytes(arquivo, bytes)) return xMun;

    const std::string codigo = std::to_string(cMun);
    for (const std::string& linha : core::SplitLines(DecodificarArquivoTexto(bytes))) {
        // The code must stand as a whole number in the line: a shorter or
        // wrong code never takes the name of another municipality whose
        // code merely contains it.
        size_t p = linha.find(codigo);
        // Goes through every hit of the code in the line. Looking for 123 in "1234 123 Abc", the
        // hit at 0 fails because a 4 follows; the search resumes one character later and stops at
        // 5, where blanks stand on both sides.
        while (p != std::string::npos) {
            const bool antesOk = p == 0 || !EhDigitoAscii(linha[p - 1]);
            const size_t fim = p + codigo.size();
            const bool depoisOk = fim >= linha.size() || !EhDigitoAscii(linha[fim]);
            if (antesOk && depoisOk) break;
            p = linha.find(codigo, p + 1);
        }
        if (p == std::string::npos) continue;
        // What remains after cutting the code out is taken as the name, so the code may stand
        // before or after it. Any other column or separator in the line would end up in the name
        // as well.
        std::string candidato = core::Trim(linha.substr(0, p) + linha.substr(p + codigo.size()));
        // A line holding nothing but the code gives no name, and the search goes on with the next
        // line.
        if (!candidato.empty()) return candidato;
    }
    return xMun;
}

} // namespace nfe
