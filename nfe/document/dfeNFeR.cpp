// Frame of the invoice reader: the infNFe attributes, ide with the
// referenced documents, the parties and places, the signature values,
// infNFeSupl and the authorisation protocol; the field readers the group
// readers share; and the document model's XML-string setter.
#include "nfe/document/dfeNFeR.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeNFeNaoGuardados.h"

namespace nfe {

namespace {

using TC = TdfeTipoCampo;

// Largest amount a Currency property holds (it keeps ten-thousandths in 64
// bits); larger texts are refused rather than wrapped around.
constexpr double kMaiorMoeda = 900000000000000.0;

// The layout versions the writer knows.
bool VersaoConhecida(double v) {
    for (double conhecida : {1.10, 2.00, 3.00, 3.10, 4.00})
        if (std::fabs(v - conhecida) < 1e-9) return true;
    return false;
}

// Digits after the decimal separator, trailing zeros left out.
int CasasDecimais(const std::string& texto) {
    const size_t p = texto.find_first_of(".,");
    if (p == std::string::npos) return 0;
    size_t fim = texto.size();
    while (fim > p + 1 && texto[fim - 1] == '0') --fim;
    return static_cast<int>(fim - p - 1);
}

// "<tag>" or "<tag " present in the text.
bool AbreGrupo(const std::string& texto, const std::string& tag) {
    return TLeitor::Procurar(texto, "<" + tag + ">") != std::string::npos ||
           TLeitor::Procurar(texto, "<" + tag + " ") != std::string::npos;
}

// Where the first start tag of an element of that name (any prefix) begins
// in the text; npos when there is none.
size_t InicioDoElemento(std::string_view texto, std::string_view nome) {
    for (size_t p = 0; p < texto.size();) {
        const TLeitor::TPeca peca = TLeitor::PecaEm(texto, p);
        if (peca.Tipo == TLeitor::TPeca::TTipo::Abertura && TLeitor::NomeLocal(peca.Nome) == nome) return peca.Inicio;
        p = std::max(peca.Fim, p + 1);
    }
    return std::string_view::npos;
}

// Bytes of the first n characters of s (all of s when shorter).
size_t BytesDosPrimeiros(std::string_view s, size_t n) {
    size_t i = 0;
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --n;
    }
    return i;
}

} // namespace

TNFeR::TNFeR(TNFe& AOwner) : NFe(AOwner) {}

// ===========================================================================
// Field readers.

void TNFeR::Alertar(const std::string& mensagem) { ListaDeAlertas.push_back(FContexto + mensagem); }

std::string TNFeR::Texto(const std::string& tag) { return Leitor.rCampo(TC::tcStr, tag).AsString(); }

std::string TNFeR::Literal(const std::string& tag) { return Leitor.rCampo(TC::tcEsp, tag).AsString(); }

void TNFeR::LerIdentificador(const std::string& tag, std::string& destino) {
    std::string texto = Texto(tag);
    if (TextoDeCNPJCPF(texto))
        destino = std::move(texto);
    else   // its digits alone would be another number, a CPF perhaps
        Alertar("Tag <" + tag + "> com valor que não é CNPJ nem CPF: " + texto);
}

void TNFeR::LerCNPJCPF(std::string& destino) {
    LerIdentificador(Texto("CNPJ").empty() ? "CPF" : "CNPJ", destino);
}

bool TNFeR::TextoInteiro(const std::string& tag, const std::string& texto, int64_t& valor, int64_t menor,
                         int64_t maior) {
    int64_t v = 0;
    if (core::TryStrToInt64(core::Trim(texto), v) && v >= menor && v <= maior) {
        valor = v;
        return true;
    }
    Alertar("Tag <" + tag + "> com valor inválido: " + texto);
    return false;
}

void TNFeR::LerDecimal(const std::string& tag, double& destino) {
    const std::string bruto = Literal(tag);
    if (bruto.empty()) {
        destino = 0;
        return;
    }
    const double v = TextoParaFloatPadrao(bruto, std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(v)) {
        Alertar("Tag <" + tag + "> com valor inválido: " + bruto);
        return;
    }
    destino = v;
}

void TNFeR::LerDecimal(const std::string& tag, core::Currency& destino) {
    const std::string bruto = Literal(tag);
    if (bruto.empty()) {
        destino = core::Currency();
        return;
    }
    const double v = TextoParaFloatPadrao(bruto, std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(v)) {
        Alertar("Tag <" + tag + "> com valor inválido: " + bruto);
        return;
    }
    if (std::fabs(v) >= kMaiorMoeda) {
        Alertar("Tag <" + tag + "> com valor fora do limite: " + bruto);
        return;
    }
    // The property keeps four decimals: a longer text is taken rounded, and
    // the loss is reported.
    if (CasasDecimais(bruto) > 4) Alertar("Tag <" + tag + "> com mais de 4 casas decimais: " + bruto);
    destino = core::Currency::FromDouble(v);
}

void TNFeR::LerData(const std::string& tag, core::TDateTime& destino, TdfeTipoCampo tipo) {
    try {
        destino = Leitor.rCampo(tipo, tag).AsDateTime();
    } catch (const core::EConvertError&) {
        throw core::EConvertError(FContexto + "Tag <" + tag + "> com data ou hora inválida: " + Literal(tag));
    }
}

void TNFeR::LerDataHora(const std::string& tag, core::TDateTime& destino, std::string& fuso) {
    LerData(tag, destino, TC::tcDatHor);
    fuso.clear();
    const std::string bruto = Literal(tag);
    // "AAAA-MM-DDThh:mm:ss", fractions of a second, then the offset.
    std::string_view resto = std::string_view(bruto).substr(std::min<size_t>(bruto.size(), 19));
    if (!resto.empty() && resto.front() == '.') {
        resto.remove_prefix(1);
        while (!resto.empty() && resto.front() >= '0' && resto.front() <= '9') resto.remove_prefix(1);
    }
    if (resto.empty()) return;
    if (resto == "Z") {
        fuso = "+00:00";
        return;
    }
    auto digito = [&](size_t i) { return resto[i] >= '0' && resto[i] <= '9'; };
    const bool formato = resto.size() == 6 && (resto[0] == '+' || resto[0] == '-') && digito(1) && digito(2) &&
                         resto[3] == ':' && digito(4) && digito(5);
    const int horas = formato ? (resto[1] - '0') * 10 + (resto[2] - '0') : 99;
    const int minutos = formato ? (resto[4] - '0') * 10 + (resto[5] - '0') : 99;
    if (horas > 14 || minutos > 59) {
        Alertar("Tag <" + tag + "> com fuso horário inválido: " + bruto);
        return;
    }
    fuso = std::string(resto);
}

// ===========================================================================
// Repeated groups.

namespace {

// Where the first group of a tag lies in a text, cut the way
// TNFeR::PrimeiraOcorrencia cuts it: bytes [inicio, fim), inicio npos when
// there is none. posFecha and posPrefixo are the positions of the text's
// first "</tag>" and "</tag:" marks (npos when absent), which a caller
// walking the text keeps up to date without searching the rest again.
struct TLocalGrupo {
    size_t inicio = std::string_view::npos;
    size_t fim = 0;
};

TLocalGrupo LocalizarGrupo(std::string_view texto, const std::string& tag, size_t posFecha, size_t posPrefixo) {
    const std::string fecha = "</" + tag + ">";
    const std::string fechaPrefixo = "</" + tag + ":";
    TLocalGrupo r;
    // The group ends at the first closing mark; its opening is searched only
    // before it.
    std::string_view t = texto;
    const size_t p = posFecha != std::string_view::npos ? posFecha : posPrefixo;
    if (p != std::string_view::npos) {
        const size_t fim = p + fecha.size();
        t = t.substr(0, fim + BytesDosPrimeiros(t.substr(fim), 1));
    } else {
        t = t.substr(0, BytesDosPrimeiros(t, tag.size() + 3));
    }
    size_t s = TLeitor::Procurar(t, "<" + tag + ">");
    if (s == std::string_view::npos) s = TLeitor::Procurar(t, "<" + tag + " ");
    if (s == std::string_view::npos) s = TLeitor::Procurar(t, "<" + tag + ":");
    if (s == std::string_view::npos) return r;
    // The end is searched in the cut text only, which holds the mark found.
    const std::string_view g = t.substr(s);
    size_t e = TLeitor::Procurar(g, fecha);
    if (e == std::string_view::npos) e = TLeitor::Procurar(g, fechaPrefixo);
    r.inicio = s;
    r.fim = s + (e != std::string_view::npos ? e + fecha.size() : BytesDosPrimeiros(g, tag.size() + 2));
    return r;
}

} // namespace

std::string TNFeR::PrimeiraOcorrencia(std::string_view texto, const std::string& tag) {
    const TLocalGrupo g =
        LocalizarGrupo(texto, tag, TLeitor::Procurar(texto, "</" + tag + ">"), TLeitor::Procurar(texto, "</" + tag + ":"));
    if (g.inicio == std::string_view::npos) return {};
    return core::TrimRight(texto.substr(g.inicio, g.fim - g.inicio));
}

std::vector<std::string> TNFeR::Ocorrencias(std::string_view texto, const std::string& tag) {
    std::vector<std::string> r;
    const std::string fecha = "</" + tag + ">";
    const std::string fechaPrefixo = "</" + tag + ":";
    // Positions in the whole text of the next closing marks at or after the
    // cursor; each is searched again only once the cursor has passed it, so
    // the text is walked once whatever marks close the groups.
    size_t posFecha = TLeitor::Procurar(texto, fecha);
    size_t posPrefixo = TLeitor::Procurar(texto, fechaPrefixo);
    auto relativa = [](size_t pos, size_t cursor) { return pos == std::string_view::npos ? pos : pos - cursor; };
    size_t cursor = 0;
    while (cursor < texto.size()) {
        if (posFecha != std::string_view::npos && posFecha < cursor) posFecha = TLeitor::Procurar(texto, fecha, cursor);
        if (posPrefixo != std::string_view::npos && posPrefixo < cursor) posPrefixo = TLeitor::Procurar(texto, fechaPrefixo, cursor);
        const std::string_view resto = texto.substr(cursor);
        const TLocalGrupo g = LocalizarGrupo(resto, tag, relativa(posFecha, cursor), relativa(posPrefixo, cursor));
        if (g.inicio == std::string_view::npos) break;
        r.push_back(core::TrimRight(resto.substr(g.inicio, g.fim - g.inicio)));
        // The next occurrence starts after this one: a group is never found
        // twice, whichever mark closed it.
        cursor += g.fim;
    }
    return r;
}

// ===========================================================================
// The frame.

bool TNFeR::LerXml() {
    ListaDeAlertas.clear();
    FContexto.clear();
    NFe.infNFe.NaoGuardados.clear();
    if (Leitor.Arquivo.size() > TamanhoMaximo)
        throw core::Exception("Documento XML maior que o tamanho máximo de " + std::to_string(TamanhoMaximo) +
                              " bytes");

    // The reader works on the text with its tags written in one form, so
    // that blanks a signature ignores ("<vNF >") never hide an element;
    // the caller's text is given back at the end.
    TRestaurarArquivo original(Leitor, Leitor.Arquivo);
    Leitor.Arquivo = TLeitor::NormalizarMarcacao(original.Texto());

    // The attributes of infNFe's own tag: a wrapper's version in front of
    // it, and text elsewhere that looks like an attribute, are skipped.
    std::string infNFe = Leitor.rExtrai(1, "infNFe");
    if (!infNFe.ends_with("</infNFe>")) {
        // A document cut short: its infNFe runs to the end of the text.
        size_t a = TLeitor::Procurar(Leitor.Arquivo, "<infNFe ");
        if (a == std::string::npos) a = TLeitor::Procurar(Leitor.Arquivo, "<infNFe>");
        infNFe = a == std::string::npos ? std::string() : Leitor.Arquivo.substr(a);
    }
    Leitor.Grupo = infNFe.substr(0, infNFe.find('>') + 1);
    NFe.infNFe.ID = Leitor.rAtributo("Id=").AsString();
    if (NFe.infNFe.ID.empty()) throw core::Exception("Não encontrei o atributo: Id");
    if (SomenteDigitos(NFe.infNFe.ID).empty())
        throw core::Exception("Atributo Id com valor inválido: " + NFe.infNFe.ID);

    const std::string versao = Leitor.rAtributo("versao=").AsString();
    if (versao.empty()) throw core::Exception("Não encontrei o atributo: versao");
    if (TextoParaFloatPadrao(versao, -1) == -1) throw core::Exception("Atributo versao com valor inválido: " + versao);
    FVersao = TextoParaFloat(versao);
    NFe.infNFe.SetVersao(FVersao);
    if (!VersaoConhecida(FVersao)) Alertar("Versão de leiaute desconhecida: " + versao);

    // The model remembers the Id it read: a writer that rebuilds another key
    // from the fields reports it instead of changing a signed Id silently.
    NFe.infNFe.IDLido = NFe.infNFe.ID;

    const size_t alertasAntes = ListaDeAlertas.size();
    VerificarEstrutura();
    // The infNFe is compared with its generation and signed as it stands: a
    // text that is not well-formed there is no document to read (a document
    // cut short has just been reported as such).
    // Where is told in the text given, not in its tags rewritten.
    if (const size_t inicio = InicioDoElemento(original.Texto(), "infNFe");
        inicio != std::string::npos && ListaDeAlertas.size() == alertasAntes)
        if (const std::string falha = TLeitor::FalhaDeFormacaoDoElemento(original.Texto(), inicio); !falha.empty())
            Alertar("Documento XML mal formado, " + falha);

    {
        // The invoice's own groups are read inside infNFe only: what stands
        // beside it is not covered by its signature.
        TRestaurarArquivo guarda(Leitor, Leitor.Arquivo);
        Leitor.Arquivo = infNFe;
        LerIde();
        LerEmit();
        LerAvulsa();
        LerDest();
        LerRetirada();
        LerEntrega();
        LerAutXML();
        LerItens();
        LerTotal();
        LerTransp();
        LerCobr();
        LerPag();
        LerInfAdic();
        LerExporta();
        LerCompra();
        LerCana();
    }
    // What the model could not take from infNFe: the writer and the invoice
    // component name it instead of losing it silently.
    NFe.infNFe.NaoGuardados = ElementosQueOModeloNaoGuarda(NFe, infNFe);
    LerAssinatura();
    LerInfNFeSupl();
    LerProtNFe();
    return ListaDeAlertas.empty();
}

void TNFeR::VerificarEstrutura() {
    const std::string& xml = Leitor.Arquivo;
    if (!core::IsValidUtf8(xml)) Alertar("Documento com texto fora do UTF-8");
    // A document cut short loses what stood after the cut: every frame
    // group that opens must close.
    for (const char* tag : {"nfeProc", "NFe", "infNFe", "Signature", "infNFeSupl", "protNFe"}) {
        if (AbreGrupo(xml, tag) && TLeitor::Procurar(xml, std::string("</") + tag + ">") == std::string::npos)
            Alertar(std::string("Documento incompleto: falta </") + tag + ">");
    }
    if (!AbreGrupo(xml, "NFe")) Alertar("Documento sem o grupo <NFe>");
}

// ===========================================================================
// ide and the referenced documents.

void TNFeR::LerIde() {
    if (Leitor.rExtrai(1, "ide").empty()) return;
    TIde& ide = NFe.Ide;
    const bool v3 = FVersao >= 3;

    LerInteiro("cUF", ide.cUF);
    LerInteiro("cNF", ide.cNF);
    // A code written as zeros is kept as the model's marker for zeros.
    if (ide.cNF == 0) ide.cNF = -2;
    ide.natOp = Texto("natOp");
    LerCodigo("indPag", ide.indPag, StrToTdfeIndicadorPagamento);
    LerInteiro("mod", ide.modelo);
    LerInteiro("serie", ide.serie);
    LerInteiro("nNF", ide.nNF);
    if (v3) {
        // The model keeps the time as written and, beside it, its offset.
        LerDataHora("dhEmi", ide.dEmi, ide.dEmiFuso);
        LerDataHora("dhSaiEnt", ide.dSaiEnt, ide.dSaiEntFuso);
    } else {
        LerData("dEmi", ide.dEmi, TC::tcDat);
        LerData("dSaiEnt", ide.dSaiEnt, TC::tcDat);
        LerData("hSaiEnt", ide.hSaiEnt, TC::tcHor);
    }
    LerCodigo("tpNF", ide.tpNF, StrToTdfeTipoNFe);
    if (v3) LerCodigo("idDest", ide.idDest, StrToTdfeDestinoOperacao);
    LerInteiro("cMunFG", ide.cMunFG);
    LerCodigo("tpImp", ide.tpImp, StrToTdfeTipoImpressao);
    LerCodigo("tpEmis", ide.tpEmis, StrToTdfeTipoEmissao);
    LerInteiro("cDV", ide.cDV);
    LerCodigo("tpAmb", ide.tpAmb, StrToTdfeTipoAmbiente);
    LerCodigo("finNFe", ide.finNFe, StrToTdfeFinalidadeNFe);
    if (v3) {
        LerCodigo("indFinal", ide.indFinal, StrToTdfeConsumidorFinal);
        LerCodigo("indPres", ide.indPres, StrToTdfePresencaComprador);
    }
    LerCodigo("procEmi", ide.procEmi, StrToTdfeProcessoEmissao);
    ide.verProc = Texto("verProc");
    LerDataHora("dhCont", ide.dhCont, ide.dhContFuso);
    ide.xJust = Texto("xJust");

    LerNFref();
}

void TNFeR::LerNFref() {
    const std::string ide = Leitor.rExtrai(1, "ide");
    TNFrefCollection& lista = NFe.Ide.NFref;
    lista.Clear();
    for (const std::string& grupo : Ocorrencias(ide, "NFref")) {
        TNFrefCollectionItem& r = lista.Add();
        Leitor.Grupo = grupo;
        r.refNFe = Literal("refNFe");
        if (!core::Trim(Literal("refNF")).empty()) {
            LerInteiro("cUF", r.RefNF.cUF);
            r.RefNF.AAMM = Literal("AAMM");
            LerIdentificador("CNPJ", r.RefNF.CNPJ);
            LerInteiro("mod", r.RefNF.modelo);
            LerInteiro("serie", r.RefNF.serie);
            LerInteiro("nNF", r.RefNF.nNF);
        }
        if (!core::Trim(Literal("refNFP")).empty()) {
            LerInteiro("cUF", r.RefNFP.cUF);
            r.RefNFP.AAMM = Literal("AAMM");
            LerCNPJCPF(r.RefNFP.CNPJCPF);
            r.RefNFP.IE = Literal("IE");
            // Kept as the number's text: a written 04 reads back as 4.
            int modelo = 0;
            LerInteiro("mod", modelo);
            r.RefNFP.modelo = std::to_string(modelo);
            LerInteiro("serie", r.RefNFP.serie);
            LerInteiro("nNF", r.RefNFP.nNF);
        }
        r.refCTe = Literal("refCTe");
        // The coupon's model is read from the coupon group only: the mod of
        // another kind of reference is no coupon model.
        if (!core::Trim(Literal("refECF")).empty()) {
            LerCodigo("mod", r.RefECF.modelo, StrToTdfeECFModRef);
        } else {
            bool ok = false;
            r.RefECF.modelo = StrToTdfeECFModRef(ok, "");
        }
        r.RefECF.nECF = Texto("nECF");
        r.RefECF.nCOO = Texto("nCOO");
    }
}

// ===========================================================================
// Parties and places.

void TNFeR::LerEmit() {
    if (Leitor.rExtrai(1, "emit").empty()) return;
    TEmit& e = NFe.Emit;
    LerCNPJCPF(e.CNPJCPF);
    e.xNome = Texto("xNome");
    e.xFant = Texto("xFant");
    e.IE = Texto("IE");
    e.IEST = Texto("IEST");
    e.IM = Texto("IM");
    e.CNAE = Texto("CNAE");
    LerCodigo("CRT", e.CRT, StrToTdfeCRT);

    Leitor.rExtrai(1, "emit");
    if (Leitor.rExtrai(2, "enderEmit").empty()) return;
    TenderEmit& ender = e.EnderEmit;
    ender.xLgr = Texto("xLgr");
    ender.nro = Texto("nro");
    ender.xCpl = Texto("xCpl");
    ender.xBairro = Texto("xBairro");
    LerInteiro("cMun", ender.cMun);
    ender.xMun = Texto("xMun");
    ender.UF = Texto("UF");
    LerInteiro("CEP", ender.CEP);
    LerInteiro("cPais", ender.cPais);
    if (ender.cPais == 0) ender.cPais = 1058;
    ender.xPais = Texto("xPais");
    if (ender.xPais.empty()) ender.xPais = "BRASIL";
    ender.fone = Texto("fone");
}

void TNFeR::LerAvulsa() {
    if (Leitor.rExtrai(1, "avulsa").empty()) return;
    TAvulsa& a = NFe.Avulsa;
    LerIdentificador("CNPJ", a.CNPJ);
    a.xOrgao = Texto("xOrgao");
    a.matr = Texto("matr");
    a.xAgente = Texto("xAgente");
    a.fone = Texto("fone");
    a.UF = Texto("UF");
    a.nDAR = Texto("nDAR");
    LerData("dEmi", a.dEmi, TC::tcDat);
    LerDecimal("vDAR", a.vDAR);
    a.repEmi = Texto("repEmi");
    LerData("dPag", a.dPag, TC::tcDat);
}

void TNFeR::LerDest() {
    TDest& d = NFe.Dest;
    if (Leitor.rExtrai(1, "dest").empty()) {
        d.indIEDest = TdfeindIEDest::inNaoContribuinte;
        return;
    }
    const bool v3 = FVersao >= 3;
    LerCNPJCPF(d.CNPJCPF);
    if (v3) d.idEstrangeiro = Texto("idEstrangeiro");
    d.xNome = Texto("xNome");
    if (v3) LerCodigo("indIEDest", d.indIEDest, StrToTdfeindIEDest);
    d.IE = Texto("IE");
    d.ISUF = Texto("ISUF");
    // Read in every layout: what a document holds is never dropped.
    d.IM = Texto("IM");
    d.Email = Texto("email");

    Leitor.rExtrai(1, "dest");
    if (Leitor.rExtrai(2, "enderDest").empty()) return;
    TenderDest& ender = d.EnderDest;
    ender.xLgr = Texto("xLgr");
    ender.nro = Texto("nro");
    ender.xCpl = Texto("xCpl");
    ender.xBairro = Texto("xBairro");
    LerInteiro("cMun", ender.cMun);
    ender.xMun = Texto("xMun");
    ender.UF = Texto("UF");
    LerInteiro("CEP", ender.CEP);
    LerInteiro("cPais", ender.cPais);
    if (ender.cPais == 0) ender.cPais = 1058;
    ender.xPais = Texto("xPais");
    if (ender.xPais.empty()) ender.xPais = "BRASIL";
    ender.fone = Texto("fone");
}

void TNFeR::LerRetirada() {
    if (Leitor.rExtrai(1, "retirada").empty()) return;
    TRetirada& r = NFe.Retirada;
    LerCNPJCPF(r.CNPJCPF);
    r.xLgr = Texto("xLgr");
    r.nro = Texto("nro");
    r.xCpl = Texto("xCpl");
    r.xBairro = Texto("xBairro");
    LerInteiro("cMun", r.cMun);
    r.xMun = Texto("xMun");
    r.UF = Texto("UF");
}

void TNFeR::LerEntrega() {
    if (Leitor.rExtrai(1, "entrega").empty()) return;
    TEntrega& e = NFe.Entrega;
    LerCNPJCPF(e.CNPJCPF);
    e.xLgr = Texto("xLgr");
    e.nro = Texto("nro");
    e.xCpl = Texto("xCpl");
    e.xBairro = Texto("xBairro");
    LerInteiro("cMun", e.cMun);
    e.xMun = Texto("xMun");
    e.UF = Texto("UF");
}

void TNFeR::LerAutXML() {
    NFe.autXML.Clear();
    for (const std::string& grupo : Ocorrencias(Leitor.Arquivo, "autXML")) {
        Leitor.Grupo = grupo;
        LerCNPJCPF(NFe.autXML.Add().CNPJCPF);
    }
}

// ===========================================================================
// Signature, supplementary data and protocol.

void TNFeR::LerAssinatura() {
    // The invoice's own signature: the first Signature element after
    // infNFe and infNFeSupl, which stand beside it (the authority's, in the
    // protocol, comes later; what infNFeSupl holds is no signature),
    // written with or without a namespace prefix.
    TSignature& s = NFe.signature;
    const std::string& xml = Leitor.Arquivo;
    const size_t fimInfNFe = TLeitor::Procurar(xml, "</infNFe>");
    size_t p = fimInfNFe == std::string::npos ? 0 : fimInfNFe;
    if (fimInfNFe != std::string::npos) {
        size_t q = fimInfNFe + 9;
        while (q < xml.size() && std::isspace(static_cast<unsigned char>(xml[q]))) ++q;
        const size_t supl = TLeitor::Procurar(xml, "<infNFeSupl", fimInfNFe);
        const size_t fimSupl = supl == std::string::npos ? supl : TLeitor::Procurar(xml, "</infNFeSupl>", supl);
        // Between infNFe and infNFeSupl there may only be comments.
        if (supl != std::string::npos && fimSupl != std::string::npos &&
            TLeitor::Procurar(xml, "<", q) == supl)
            p = fimSupl;
    }
    std::string prefixo;
    size_t inicio = std::string::npos;
    while ((p = TLeitor::Procurar(xml, "Signature", p)) != std::string::npos) {
        const size_t depois = p + 9;
        const bool fimNome = depois < xml.size() && (xml[depois] == ' ' || xml[depois] == '>');
        size_t a = p;
        if (a > 0 && xml[a - 1] == ':') {
            // A prefix: letters, digits, "_", "-" and "." back to "<".
            size_t b = a - 1;
            while (b > 0 && (std::isalnum(static_cast<unsigned char>(xml[b - 1])) || xml[b - 1] == '_' ||
                             xml[b - 1] == '-' || xml[b - 1] == '.'))
                --b;
            if (b > 0 && b < a - 1 && xml[b - 1] == '<') {
                prefixo = xml.substr(b, a - 1 - b);
                a = b;
            }
        }
        if (fimNome && a > 0 && xml[a - 1] == '<') {
            inicio = a - 1;
            break;
        }
        prefixo.clear();
        p = depois;
    }
    if (inicio == std::string::npos) return;

    const std::string nome = prefixo.empty() ? "" : prefixo + ":";
    const size_t fim = TLeitor::Procurar(xml, "</" + nome + "Signature>", inicio);
    Leitor.Grupo = xml.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
    if (!prefixo.empty()) {
        // The prefix is declared on the element or, failing that, above it.
        std::string ns = Leitor.rAtributo("xmlns:" + prefixo + "=").AsString();
        if (ns.empty()) {
            const std::string grupo = std::move(Leitor.Grupo);
            Leitor.Grupo = xml.substr(0, inicio);
            ns = Leitor.rAtributo("xmlns:" + prefixo + "=").AsString();
            Leitor.Grupo = grupo;
        }
        if (ns != "http://www.w3.org/2000/09/xmldsig#")
            Alertar("Assinatura <" + nome + "Signature> fora do namespace da assinatura digital: " + ns);
    }
    s.Prefixo = prefixo;
    s.URI = Leitor.rAtributo("Reference URI=").AsString();
    s.DigestValue = Texto(nome + "DigestValue");
    s.SignatureValue = Texto(nome + "SignatureValue");
    s.X509Certificate = Texto(nome + "X509Certificate");
}

void TNFeR::LerInfNFeSupl() {
    if (Leitor.rExtrai(1, "infNFeSupl").empty()) return;
    // The QR code travels as CDATA: its text is taken as it is written
    // there, entities decoded only outside the sections.
    NFe.infNFeSupl.qrCode = TLeitor::TextoComCDATA(Literal("qrCode"));
    NFe.infNFeSupl.urlChave = Texto("urlChave");
}

void TNFeR::LerProtNFe() {
    const std::string protocolo = Leitor.rExtrai(1, "protNFe");
    if (protocolo.empty()) return;
    TProcNFe& p = NFe.procNFe;
    // The authority's protocol as received, whole: the Id of infProt and a
    // Signature of the authority go back out with it (see TNFeW).
    p.XML_prot = protocolo;
    LerCodigo("tpAmb", p.tpAmb, StrToTdfeTipoAmbiente);
    p.verAplic = Texto("verAplic");
    p.chNFe = Texto("chNFe");
    LerDataHora("dhRecbto", p.dhRecbto, p.dhRecbtoFuso);
    p.nProt = Texto("nProt");
    p.digVal = Texto("digVal");
    LerInteiro("cStat", p.cStat);
    p.xMotivo = Texto("xMotivo");
}

// ===========================================================================
// The document model's setter.

void TNFe::SetXMLString(const std::string& AValue) {
    TNFeR leitor(*this);
    leitor.Leitor.Arquivo = AValue;
    if (leitor.LerXml()) return;
    // A setter has no result to give: what could not be read is raised.
    throw core::Exception(leitor.MensagemDeFalha());
}

std::string TNFeR::MensagemDeFalha() const {
    std::string mensagem = "XML da NF-e com problemas de leitura:";
    for (const std::string& alerta : ListaDeAlertas) mensagem += "\n" + alerta;
    return mensagem;
}

} // namespace nfe
