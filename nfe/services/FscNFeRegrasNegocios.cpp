/*
 * Tests an electronic invoice against a series of conditions and gathers the message of each
 * broken one into a single text, whose emptiness is the verdict. ValidarRegrasdeNegocios builds a
 * TRegras on the stack, runs its tables in a fixed order and turns the collected text into the
 * result. The tables share the document, the settings and four instants converted in the
 * constructor, and they write to Erro through Regra alone. A broken rule does not stop the run, so
 * later conditions meet bad data and must guard themselves. ItensETotais goes last: it sums the
 * items in one pass and then compares the sums with the totals.
 */
#include "nfe/services/FscNFeRegrasNegocios.h"

#include <array>
#include <string_view>

#include "core/Currency.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFeConfiguracoes.h"

namespace nfe {

namespace {

using core::Currency;
using enum TdfeTipoEmissao;

// The listed CFOP codes an NFC-e item may carry.
constexpr std::array<std::string_view, 12> kCFOPNFCe = {"5101", "5102", "5103", "5104", "5115", "5401",
                                                        "5403", "5405", "5653", "5656", "5667", "5933"};

// States without off-line contingency and without home delivery of an
// NFC-e, as the authorities publish them.
constexpr std::array<std::string_view, 1> kUFSemContingenciaOffLine = {"SP"};
// While this list is empty NaLista finds nothing in it, so rule 785 is silent for every state. The
// array's size is part of its type, so adding a state means raising the 0 as well.
constexpr std::array<std::string_view, 0> kUFSemEntregaDomicilio = {};

// Lista is a template parameter because arrays of different lengths are different types. The match
// is on the whole text and is case-sensitive, so "sp" is not found in a list holding "SP".
template <class Lista>
bool NaLista(const Lista& lista, std::string_view valor) {
    for (std::string_view v : lista)
        if (v == valor) return true;
    return false;
}

// Text made of blanks counts as not informed, which is stricter than the plain empty() used by
// some of the rules below.
bool Vazio(std::string_view texto) { return core::Trim(texto).empty(); }
// Counts digits, so the punctuation of a formatted document does not change its length: a CNPJ
// with dots, slash and dash still gives 14. The rules use this count to tell a CPF (up to 11) from
// a CNPJ.
int TamanhoDigitos(std::string_view texto) { return TamanhoTexto(core::Trim(SomenteDigitos(texto))); }

// The number of the first two characters of the code's decimal text; 0 when
// they are not a number.
int PrefixoUF(int codigoMunicipio) {
    // 3550308 becomes "35". A code of 0 gives the one character "0", and substr from position 0
    // accepts text shorter than two characters.
    const std::string s = std::to_string(codigoMunicipio).substr(0, 2);
    // A negative code leaves a minus sign among the two characters, and the function then answers
    // 0 instead of a negative number.
    for (char c : s)
        if (c < '0' || c > '9') return 0;
    // The text here holds one or two digits, so stoi can neither throw nor overflow.
    return std::stoi(s);
}

// The two processes of a stand-alone invoice. TabelaA gives them their own range of series and
// requires normal emission of them.
bool Avulsa(TdfeProcessoEmissao p) {
    return p == TdfeProcessoEmissao::peAvulsaFisco || p == TdfeProcessoEmissao::peAvulsaContribuinte;
}

// The instant of a time of the document, in days on the UTC clock: its own
// offset when it was read with one, else the offset the writer gives it.
double Instante(core::TDateTime momento, const std::string& fuso, int cUF) {
    // The fallback offset is asked for this state at this moment, not for the computer running the
    // check, which may stand in another time zone.
    const std::string f = fuso.empty() ? FusoHorarioUF(CodigoParaSiglaUF(cUF), momento) : fuso;
    // West of Greenwich the offset is negative, so subtracting it moves the time forward: 09:00 at
    // -03:00 is -180 minutes, or -0.125 day, and gives 12:00 UTC. The divisor is a floating-point
    // number so that the fraction of a day survives.
    return momento.Value - MinutosDoFuso(f) / 1440.0;
}

// A negative value does not count as informed here, while NaoZero below accepts it. The choice
// between the two decides whether a negative amount breaks a rule.
bool Positivo(Currency v) { return v > Currency(); }
bool NaoZero(Currency v) { return v != Currency(); }

// The run's error text: one message and CR LF per broken rule.
class TRegras {
public:
    // The document and the parameters are kept by reference, so both must outlive this object.
    // Every time is converted here, once, so all rules of a run use the same reference moment. An
    // empty AgoraFuso falls back to the computer's offset.
    TRegras(const TNFe& NFe, const TParametrosRegrasNegocios& P)
        : N(NFe),
          P(P),
          Agora(P.Agora.Value - MinutosDoFuso(P.AgoraFuso.empty() ? FusoHorarioSistema() : P.AgoraFuso) / 1440.0),
          Emissao(Instante(NFe.Ide.dEmi, NFe.Ide.dEmiFuso, NFe.Ide.cUF)),
          SaidaEntrada(Instante(NFe.Ide.dSaiEnt, NFe.Ide.dSaiEntFuso, NFe.Ide.cUF)),
          Contingencia(Instante(NFe.Ide.dhCont, NFe.Ide.dhContFuso, NFe.Ide.cUF)) {}

    // The condition states the fault, not the requirement: true means broken. Since the caller
    // evaluates the whole condition before this call, each one must carry its own guards with &&.
    // Messages stay in the order of the calls.
    void Regra(bool quebrada, std::string_view mensagem) {
        if (quebrada) (Erro += mensagem) += "\r\n";
    }

    void TabelaA();
    void TabelaB();
    void TabelaC();
    void TabelaD();
    void ItensETotais();

    const TNFe& N;
    const TParametrosRegrasNegocios& P;
    // The reference time and the document's times as instants (days on the
    // UTC clock): a time stamped -04:00 and a station on -03:00 compare by
    // the real moments, not by the figures on their clocks.
    const double Agora;
    const double Emissao;
    // An unset time is converted too and yields an instant close to day zero, not a marker. A rule
    // must therefore test the document's own field before it trusts this value or Contingencia.
    const double SaidaEntrada;
    const double Contingencia;
    // Grows during the run and is read by ValidarRegrasdeNegocios at the end; empty means that no
    // rule was broken.
    std::string Erro;
};

// The rules common to every model: version, key, dates, emission form against the settings,
// issuer, pickup and delivery places, carrier. The recipient gets just the CNPJ test here.
void TRegras::TabelaA() {
    const TIde& ide = N.Ide;
    const TEmit& emit = N.Emit;
    const bool contingenciaSVC = ide.tpEmis == teSVCAN || ide.tpEmis == teSVCRS;
    // The version is a floating-point number, so the small margin keeps a 3.10 that is stored a
    // hair lower from being refused.
    Regra(N.infNFe.GetVersao() < 3.10 - 1e-9, "701-Rejeição: Versão inválida");
    Regra(!ConferirChaveAcesso(N),
          "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes");
    // Compared as text: municipality 3550308 gives "35", which must equal the decimal text of
    // UFCodigo. This checks the issuer against the configured authority, whereas rule 273 checks
    // the issuer's municipality against its own UF.
    Regra(std::to_string(emit.EnderEmit.cMun).substr(0, 2) != std::to_string(P.UFCodigo),
          "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora");
    Regra(ide.serie > 899 && ide.tpEmis != teSCAN,
          "503-Rejeição: Série utilizada fora da faixa permitida no SCAN (900-999)");
    // There is no tolerance: an emission even one second ahead of the reference time breaks the
    // rule, so a station whose clock runs late can cause it.
    Regra(Emissao > Agora, "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento");
    // The difference is in days with fractions. Exactly 30 days passes, and 30 days and one minute
    // does not.
    Regra(Agora - Emissao > 30, "228-Rejeição: Data de Emissão muito atrasada");
    // The check digit of the key, and the cDV field that must repeat it.
    Regra(!ValidarChaveAcesso(N.infNFe.ID) || ide.cDV != DigitoDaChave(N.infNFe.ID),
          "253-Rejeição: Digito Verificador da chave de acesso composta inválida");
    Regra(!CodigoMunicipioValido(ide.cMunFG), "270-Rejeição: Código Município do Fato Gerador: dígito inválido");
    // Both sides are numeric state codes: the first two digits of the municipality and the code
    // found for the issuer's UF.
    Regra(PrefixoUF(ide.cMunFG) != SiglaUFParaCodigo(emit.EnderEmit.UF),
          "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente");
    // This rule and the next two tie the document's emission type to the form in the settings. A
    // contingency type is refused under normal settings, and SCAN or SVC settings refuse a
    // document that was not issued for them.
    Regra((ide.tpEmis == teSCAN || contingenciaSVC) && P.FormaEmissao == teNormal,
          "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC");
    Regra(ide.tpEmis != teSCAN && P.FormaEmissao == teSCAN,
          "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN");
    // Either SVC type satisfies either SVC setting; the rule does not ask that the two be the same
    // one.
    Regra((P.FormaEmissao == teSVCAN || P.FormaEmissao == teSVCRS) && !contingenciaSVC,
          "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada");
    Regra(P.Ambiente != ide.tpAmb,
          "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do "
          "ambiente do Web Service)");
    Regra(!Avulsa(ide.procEmi) && ide.serie > 889,
          "266-Rejeição: Série utilizada fora da faixa permitida no Web Service (0-889)");
    // Both ends of the range belong to it: series 890 and 899 pass, 889 and 900 do not.
    Regra(Avulsa(ide.procEmi) && (ide.serie < 890 || ide.serie > 899),
          "451-Rejeição: Processo de emissão informado inválido");
    Regra(Avulsa(ide.procEmi) && ide.tpEmis != teNormal, "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido");
    // Either field is enough to break the rule, so an invoice put back to normal emission must
    // lose both the justification and the contingency time.
    Regra(ide.tpEmis == teNormal && (!ide.xJust.empty() || !ide.dhCont.IsZero()),
          "556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal");
    Regra((ide.tpEmis == teContingencia || ide.tpEmis == teFSDA || ide.tpEmis == teOffLine) && ide.xJust.empty(),
          "557-A Justificativa de entrada em contingência deve ser informada");
    // Without the guard on the field, this test and the next would run on an unset time. Rule 559
    // would then be broken by every invoice outside contingency, since day zero lies far more than
    // 30 days back.
    Regra(ide.dhCont.Value > 0 && Contingencia > Agora,
          "558-Rejeição: Data de entrada em contingência posterior a data de recebimento");
    Regra(ide.dhCont.Value > 0 && Agora - Contingencia > 30,
          "559-Rejeição: Data de entrada em contingência muito atrasada");
    // An issuer may be a person (a rural producer): eleven digits are a CPF.
    const int digitosEmitente = TamanhoDigitos(emit.CNPJCPF);
    // Zero digits is not taken as a CPF, so an issuer without a document falls to the CNPJ test of
    // rule 207. Twelve or more digits go there as well.
    const bool emitenteCPF = digitosEmitente > 0 && digitosEmitente <= 11;
    Regra(!emitenteCPF && !CNPJValido(emit.CNPJCPF), "207-Rejeição: CNPJ do emitente inválido");
    Regra(emitenteCPF && !CPFValido(emit.CNPJCPF), "407-Rejeição: CPF do emitente inválido");
    Regra(!CodigoMunicipioValido(emit.EnderEmit.cMun), "272-Rejeição: Código Município do Emitente: dígito inválido");
    Regra(PrefixoUF(emit.EnderEmit.cMun) != SiglaUFParaCodigo(emit.EnderEmit.UF),
          "273-Rejeição: Código Município do Emitente: difere da UF do emitente");
    Regra(emit.IE.empty(), "229-Rejeição: IE do emitente não informada");
    Regra(!InscricaoEstadualValida(emit.IE, emit.EnderEmit.UF), "209-Rejeição: IE do emitente inválida ");
    // Shorter documents are passed over here; TabelaC tests the recipient's CPF, for the NF-e.
    Regra(TamanhoDigitos(N.Dest.CNPJCPF) >= 14 && !CNPJValido(N.Dest.CNPJCPF),
          "208-Rejeição: CNPJ do destinatário inválido");

    const TRetirada& ret = N.Retirada;
    // With no pickup place informed, the three rules of this group stay silent: the UF is not
    // "EX", xMun is empty and cMun is not above 0. The delivery place below follows the same
    // pattern.
    Regra(ret.UF == "EX" && ret.cMun != 9999999,
          "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\"");
    Regra(ret.UF != "EX" && !ret.xMun.empty() && !CodigoMunicipioValido(ret.cMun),
          "276-Rejeição: Código Município do Local de Retirada: dígito inválido");
    Regra(!ret.UF.empty() && ret.cMun > 0 && PrefixoUF(ret.cMun) != SiglaUFParaCodigo(ret.UF),
          "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada");
    const TEntrega& ent = N.Entrega;
    Regra(ent.UF == "EX" && ent.cMun != 9999999,
          "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\"");
    Regra(ent.UF != "EX" && !ent.xMun.empty() && !CodigoMunicipioValido(ent.cMun),
          "278-Rejeição: Código Município do Local de Entrega: dígito inválido");
    Regra(!ent.UF.empty() && ent.cMun > 0 && PrefixoUF(ent.cMun) != SiglaUFParaCodigo(ent.UF),
          "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega");

    const TTransporta& t = N.Transp.Transporta;
    // Needed because a missing document has zero digits, which would otherwise satisfy the "up to
    // 11" test of rule 543 and be checked as a CPF.
    const bool comDocumento = !Vazio(t.CNPJCPF);
    Regra(comDocumento && TamanhoDigitos(t.CNPJCPF) >= 14 && !CNPJValido(t.CNPJCPF),
          "542-Rejeição: CNPJ do Transportador inválido");
    Regra(comDocumento && TamanhoDigitos(t.CNPJCPF) <= 11 && !CPFValido(t.CNPJCPF),
          "543-Rejeição: CPF do Transportador inválido");
    Regra(!Vazio(t.IE) && Vazio(t.UF), "559-Rejeição: UF do Transportador não informada");
    Regra(!Vazio(t.IE) && !InscricaoEstadualValida(t.IE, t.UF), "544-Rejeição: IE do Transportador inválida");
}

// The rules for model 65. Home delivery is the exception that runs through them: it permits
// freight, and it turns the carrier's data from forbidden into required.
void TRegras::TabelaB() {
    const TIde& ide = N.Ide;
    const TTransp& tr = N.Transp;
    const bool entrega = ide.indPres == TdfePresencaComprador::pcEntregaDomicilio;
    // Five minutes as a fraction of a day, 5/1440 or about 0.00347, the unit of the instants it is
    // subtracted from.
    const core::TDateTime cincoMinutos = core::EncodeTime(0, 5, 0);
    // An invoice issued at 10:00 breaks this at 10:06 and passes at 10:04. Forms outside the list,
    // such as teOffLine, are not held to the five minutes.
    Regra(Emissao < Agora - cincoMinutos.Value &&
              (ide.tpEmis == teNormal || ide.tpEmis == teSCAN || ide.tpEmis == teSVCAN || ide.tpEmis == teSVCRS),
          "704-Rejeição: NFC-e com Data-Hora de emissão atrasada");
    Regra(!ide.dSaiEnt.IsZero(), "705-Rejeição: NFC-e com data de entrada/saída");
    Regra(ide.tpNF == TdfeTipoNFe::tnEntrada, "706-Rejeição: NFC-e para operação de entrada");
    Regra(ide.idDest != TdfeDestinoOperacao::doInterna, "707-NFC-e para operação interestadual ou com o exterior");
    Regra(ide.tpImp != TdfeTipoImpressao::tiNFCe && ide.tpImp != TdfeTipoImpressao::tiMsgEletronica,
          "709-Rejeição: NFC-e com formato de DANFE inválido");
    Regra(ide.tpEmis == teOffLine && NaLista(kUFSemContingenciaOffLine, N.Emit.EnderEmit.UF),
          "712-Rejeição: NF-e com contingência off-line");
    Regra(ide.tpEmis == teSCAN, "782-Rejeição: NFC-e não é autorizada pelo SCAN");
    Regra(ide.tpEmis == teSVCAN || ide.tpEmis == teSVCRS, "783-Rejeição: NFC-e não é autorizada pela SVC");
    Regra(ide.finNFe != TdfeFinalidadeNFe::fnNormal, "715-Rejeição: Rejeição: NFC-e com finalidade inválida");
    Regra(ide.indFinal == TdfeConsumidorFinal::cfNao,
          "716-Rejeição: NFC-e em operação não destinada a consumidor final");
    Regra(ide.indPres != TdfePresencaComprador::pcPresencial && !entrega,
          "717-Rejeição: NFC-e em operação não presencial");
    Regra(entrega && NaLista(kUFSemEntregaDomicilio, N.Emit.EnderEmit.UF),
          "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF");
    Regra(ide.NFref.Count() > 0, "708-Rejeição: NFC-e não pode referenciar documento fiscal");
    Regra(!Vazio(N.Emit.IEST), "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário");
    // One street is enough, from the delivery place or from the recipient's address; the rule is
    // broken when both are blank.
    Regra(entrega && Vazio(N.Entrega.xLgr) && Vazio(N.Dest.EnderDest.xLgr),
          "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário");
    // Without a recipient the writer leaves dest out and a reader takes the
    // consumer as a non-contributor: the same here, before any writing.
    Regra(!NFCeSemDestinatario(N) && N.Dest.indIEDest != TdfeindIEDest::inNaoContribuinte,
          "789-Rejeição: NFC-e para destinatário contribuinte de ICMS");
    Regra(!Vazio(N.Dest.IE), "729-Rejeição: NFC-e com informação da IE do destinatário");
    Regra(!Vazio(N.Dest.ISUF), "730-Rejeição: NFC-e com Inscrição Suframa");
    Regra(tr.modFrete != TdfeModalidadeFrete::mfSemFrete && !entrega, "753-Rejeição: NFC-e com Frete");
    const TTransporta& t = tr.Transporta;
    // Outside home delivery a single filled field is a fault. The next rule is the reverse: with
    // home delivery, both the document and the name must be there.
    Regra(!entrega && (!Vazio(t.CNPJCPF) || !Vazio(t.xNome) || !Vazio(t.IE) || !Vazio(t.xEnder) ||
                       !Vazio(t.xMun) || !Vazio(t.UF)),
          "754-Rejeição: NFC-e com dados do Transportador");
    Regra(entrega && (Vazio(t.CNPJCPF) || Vazio(t.xNome)),
          "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador");
    const TretTransp& rt = tr.retTransp;
    Regra(Positivo(rt.vServ) || Positivo(rt.vBCRet) || Positivo(rt.pICMSRet) || Positivo(rt.vICMSRet) ||
              !Vazio(rt.CFOP) || rt.cMunFG > 0,
          "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte");
    Regra(!Vazio(tr.veicTransp.placa) || !Vazio(tr.veicTransp.UF) || !Vazio(tr.veicTransp.RNTC),
          "756-Rejeição: NFC-e com dados do veículo de Transporte");
    Regra(tr.Reboque.Count() > 0, "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte");
    Regra(!Vazio(tr.vagao), "758-Rejeição: NFC-e com dados do Vagão de Transporte");
    Regra(!Vazio(tr.balsa), "759-Rejeição: NFC-e com dados da Balsa de Transporte");
    const TCobr& c = N.Cobr;
    Regra(!Vazio(c.Fat.nFat) || Positivo(c.Fat.vOrig) || Positivo(c.Fat.vDesc) || Positivo(c.Fat.vLiq) ||
              c.Dup.Count() > 0,
          "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)");
    Regra(N.pag.Count() == 0, "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento");
    // The three trimmed texts are joined so that one test covers them: the result is empty only
    // when all three are.
    Regra(!(core::Trim(N.compra.xNEmp) + core::Trim(N.compra.xPed) + core::Trim(N.compra.xCont)).empty(),
          "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)");
    Regra(!Vazio(N.cana.safra) || !Vazio(N.cana.ref) || N.cana.fordia.Count() > 0 || N.cana.deduc.Count() > 0,
          "763-Rejeição: NFC-e com dados de aquisição de Cana");
}

// The rules for model 55: dates of departure or entry, referenced invoices, and the recipient
// against the kind of operation.
void TRegras::TabelaC() {
    const TIde& ide = N.Ide;
    const TDest& dest = N.Dest;
    const bool complementar = ide.finNFe == TdfeFinalidadeNFe::fnComplementar;
    // Guards the three date rules below. An unset time lies near day zero and would break both 505
    // and 506.
    const bool comSaida = !ide.dSaiEnt.IsZero();
    Regra(comSaida && SaidaEntrada - Agora > 30, "504-Rejeição: Data de Entrada/Saída posterior ao permitido");
    Regra(comSaida && Agora - SaidaEntrada > 30, "505-Rejeição: Data de Entrada/Saída anterior ao permitido");
    // The instants settle times with different offsets: a departure at 10:00 -04:00 is 14:00 UTC,
    // so it follows an emission at 10:30 -03:00, which is 13:30 UTC, although its clock shows
    // less.
    Regra(comSaida && SaidaEntrada < Emissao, "506-Rejeição: Data de Saída menor que a Data de Emissão");
    Regra(ide.tpImp == TdfeTipoImpressao::tiNFCe || ide.tpImp == TdfeTipoImpressao::tiMsgEletronica,
          "710-Rejeição: NF-e com formato de DANFE inválido");
    Regra(ide.tpEmis == teOffLine, "711-Rejeição: NF-e com contingência off-line");
    Regra(complementar && ide.NFref.Count() == 0, "254-Rejeição: NF-e complementar não possui NF referenciada");
    Regra(complementar && ide.NFref.Count() > 1,
          "255-Rejeição: NF-e complementar possui mais de uma NF referenciada");
    // The count is tested again because Regra does not leave the method: item 0 exists here only
    // if this condition holds.
    if (complementar && ide.NFref.Count() == 1) {
        const TNFrefCollectionItem& ref = ide.NFref.GetItem(0);
        const std::string& cnpj = N.Emit.CNPJCPF;
        // Empty reference fields are skipped, so a reference that fills neither of them passes.
        // The comparison is of exact text, so a formatted number differs from the same number in
        // plain digits.
        Regra((!ref.RefNF.CNPJ.empty() && ref.RefNF.CNPJ != cnpj) ||
                  (!ref.RefNFP.CNPJCPF.empty() && ref.RefNFP.CNPJCPF != cnpj),
              "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada");
        const int uf = SiglaUFParaCodigo(N.Emit.EnderEmit.UF);
        // An invoice number above 0 tells that the group was filled; otherwise its unset state
        // code would differ from the issuer's and break the rule.
        Regra((ref.RefNF.nNF > 0 && ref.RefNF.cUF != uf) || (ref.RefNFP.nNF > 0 && ref.RefNFP.cUF != uf),
              "678-Rejeição: NF referenciada com UF diferente da NF-e complementar");
    }
    Regra(ide.finNFe == TdfeFinalidadeNFe::fnDevolucao && ide.NFref.Count() == 0,
          "321-Rejeição: NF-e devolução não possui NF referenciada");
    Regra(ide.indPres == TdfePresencaComprador::pcEntregaDomicilio,
          "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio");
    const int digitosDest = TamanhoDigitos(dest.CNPJCPF);
    // A recipient with no digits at all is left alone here; rule 721 demands a document for
    // interstate operations. A CNPJ was already tested in TabelaA.
    Regra(digitosDest > 0 && digitosDest <= 11 && !CPFValido(dest.CNPJCPF), "237-Rejeição: CPF do destinatário inválido");
    Regra(ide.idDest == TdfeDestinoOperacao::doInterestadual && Vazio(dest.CNPJCPF),
          "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF");
    Regra(ide.idDest == TdfeDestinoOperacao::doInterna && !Vazio(dest.idEstrangeiro) &&
              ide.indFinal != TdfeConsumidorFinal::cfConsumidorFinal,
          "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final");
    Regra(Vazio(dest.xNome), "724-Rejeição: NF-e sem o nome do destinatário");
    Regra(Vazio(dest.EnderDest.xLgr), "726-Rejeição: NF-e sem a informação de endereço do destinatário");
    Regra(dest.EnderDest.UF == "EX" && dest.EnderDest.cMun != 9999999,
          "509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior");
    Regra(ide.idDest == TdfeDestinoOperacao::doExterior && dest.EnderDest.UF != "EX",
          "727-Rejeição: Operação com Exterior e UF diferente de EX");
    Regra(ide.idDest == TdfeDestinoOperacao::doInterestadual && dest.EnderDest.UF == "EX",
          "771-Rejeição: Operação Interestadual e UF de destino com EX");
    Regra(ide.idDest == TdfeDestinoOperacao::doInterestadual && dest.EnderDest.UF == N.Emit.EnderEmit.UF,
          "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente");
    // Buying in person is exempt: a customer from another state at the counter is still an
    // internal operation.
    Regra(ide.idDest == TdfeDestinoOperacao::doInterna && dest.EnderDest.UF != N.Emit.EnderEmit.UF &&
              ide.indPres != TdfePresencaComprador::pcPresencial,
          "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial");
    Regra(ide.idDest == TdfeDestinoOperacao::doExterior && dest.indIEDest != TdfeindIEDest::inNaoContribuinte,
          "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS");
    // From 4.00 the layout makes the payment group mandatory in the NF-e too.
    Regra(N.infNFe.GetVersao() < 4.0 - 1e-9 && N.pag.Count() > 0,
          "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento");
}

// Each entry falls under exactly one of the two tests, split at 11 digits. A blank entry has zero
// digits and is tested as a CPF, with no exemption like the one the carrier and the recipient
// have.
void TRegras::TabelaD() {
    for (int i = 0; i < N.autXML.Count(); ++i) {
        const std::string& doc = N.autXML.GetItem(i).CNPJCPF;
        const int digitos = TamanhoDigitos(doc);
        Regra(digitos <= 11 && !CPFValido(doc), "325-Rejeição: CPF autorizado para download inválido");
        Regra(digitos > 11 && !CNPJValido(doc), "323-Rejeição: CNPJ autorizado para download inválido");
    }
}

// ICMS value against base × rate / 100, exactly: a difference of up to 0.01
// passes. The product is taken in units of 1e-10 so no rounding happens.
bool ICMSConfere(Currency vBC, Currency pICMS, Currency vICMS) {
    // Raw() counts ten-thousandths, so base 100.00 is 1000000, rate 18 is 180000 and their product
    // is 180000000000. The 128-bit type is there because the product of two large 64-bit values
    // would not fit in 64 bits.
    const __int128 esperado = static_cast<__int128>(vBC.Raw()) * pICMS.Raw();   // 1e-8 × percent
    // Ten-thousandths times 1000000 gives units of 1e-10: 18.00 becomes 180000 and then
    // 180000000000, equal to the product above.
    const __int128 informado = static_cast<__int128>(vICMS.Raw()) * 1000000;    // 1e-10
    __int128 diferenca = informado - esperado;
    if (diferenca < 0) diferenca = -diferenca;
    // The limit is included. For an expected 18.00, a value of 18.01 differs by 100000000 and
    // passes, while 18.02 differs by twice that and fails.
    return diferenca <= static_cast<__int128>(100000000);   // 0.01 in 1e-10
}

// Rules on an item and the sums share one loop; the totals are compared after it. A message does
// not carry the item number, so a fault in three items appears as three equal lines.
void TRegras::ItensETotais() {
    const TIde& ide = N.Ide;
    const bool nfce = ide.modelo == 65;
    // Sums in fixed point, starting at zero. They hold no rounding error, which is what lets the
    // totals below be compared with a plain !=.
    struct {
        Currency vTotTrib, vBC, vICMS, vICMSDeson, vBCST, vST, vProd, vFrete, vSeg, vDesc, vII, vIPI, vPIS, vCOFINS,
            vOutro, vServ, vFCPST, vIPIDevol;
    } s;
    bool faturamentoDireto = false;
    bool importacao = false;

    for (int i = 0; i < N.Det.Count(); ++i) {
        const TDetCollectionItem& det = N.Det.GetItem(i);
        const TProd& prod = det.Prod;
        const TImposto& imp = det.Imposto;
        const std::string ncm = core::Trim(prod.NCM);
        // "00" is the one short code accepted. An empty NCM has length 0 and breaks the rule.
        Regra(ncm != "00" && TamanhoTexto(ncm) < 8, "777-Rejeição: Obrigatória a informação do NCM completo");

        if (nfce) {
            // The CFOP is reduced to its digits first, so "5.102" is looked up as "5102".
            Regra(!NaLista(kCFOPNFCe, SomenteDigitos(prod.CFOP)), "725-Rejeição: NFC-e com CFOP inválido");
            Regra(prod.IndTot == TdfeIndicadorTotal::itNaoSomaTotalNFe,
                  "774-Rejeição: NFC-e com indicador de item não participante do total");
            Regra(!prod.veicProd.chassi.empty(), "736-Rejeição: NFC-e com grupo de Veículos novos");
            Regra(prod.med.Count() > 0, "737-Rejeição: NFC-e com grupo de Medicamentos");
            Regra(prod.arma.Count() > 0, "738-Rejeição: NFC-e com grupo de Armamentos");
            Regra(!prod.nRECOPI.empty(), "348-Rejeição: NFC-e com grupo RECOPI");
            Regra(imp.ICMS.CST == TdfeCSTIcms::cst50, "766-Rejeição: NFC-e com CST 50-Suspensão");
            Regra(imp.ICMS.CST == TdfeCSTIcms::cst51, "740-Rejeição: NFC-e com CST 51-Diferimento");
            Regra(imp.ICMS.CST == TdfeCSTIcms::cstPart10 || imp.ICMS.CST == TdfeCSTIcms::cstPart90,
                  "741-Rejeição: NFC-e com Partilha de ICMS entre UF");
            const TIPI& ipi = imp.IPI;
            // Any value other than zero counts here, negative ones included, while the II, PIS-ST
            // and COFINS-ST groups below look for values above zero.
            Regra(!ipi.cEnq.empty() || NaoZero(ipi.vBC) || NaoZero(ipi.qUnid) || NaoZero(ipi.vUnid) ||
                      NaoZero(ipi.pIPI) || NaoZero(ipi.vIPI),
                  "742-Rejeição: NFC-e com grupo do IPI");
            const TII& ii = imp.II;
            // A CFOP beginning with 3 breaks the rule by itself, even when all the import values
            // are zero.
            Regra(Positivo(ii.vBc) || Positivo(ii.vDespAdu) || Positivo(ii.vII) || Positivo(ii.vIOF) ||
                      prod.CFOP.starts_with('3'),
                  "743-Rejeição: NFC-e com grupo do II");
            const TPISST& pst = imp.PISST;
            Regra(Positivo(pst.vBc) || Positivo(pst.pPis) || Positivo(pst.qBCProd) || Positivo(pst.vAliqProd) ||
                      Positivo(pst.vPIS),
                  "746-Rejeição: NFC-e com grupo do PIS-ST");
            const TCOFINSST& cst = imp.COFINSST;
            Regra(Positivo(cst.vBC) || Positivo(cst.pCOFINS) || Positivo(cst.qBCProd) || Positivo(cst.vAliqProd) ||
                      Positivo(cst.vCOFINS),
                  "749-Rejeição: NFC-e com grupo da COFINS-ST");
        }

        const TICMS& icms = imp.ICMS;
        // The product test of rule 528 is limited to these four codes. Items with another CST are
        // not checked against base and rate, though their values still enter the sums.
        const bool cstTributada = icms.CST == TdfeCSTIcms::cst00 || icms.CST == TdfeCSTIcms::cst10 ||
                                  icms.CST == TdfeCSTIcms::cst20 || icms.CST == TdfeCSTIcms::cst70;
        // Example: base 200.00 at 12 percent expects 24.00, and values from 23.99 to 24.01 pass.
        // Complementary, adjustment and return invoices are exempt.
        Regra(cstTributada && ide.finNFe == TdfeFinalidadeNFe::fnNormal && !ICMSConfere(icms.vBC, icms.pICMS, icms.vICMS),
              "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota");
        Regra(icms.motDesICMS == TdfeMotivoDesoneracaoICMS::mdiSuframa && N.Dest.ISUF.empty(),
              "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM");
        const TISSQN& iss = imp.ISSQN;
        // Any sign of service tax on the item, be it a value, a municipality or a service code,
        // makes the issuer's municipal registration necessary.
        Regra(N.Emit.IM.empty() && (Positivo(iss.vBC) || Positivo(iss.vAliq) || Positivo(iss.vISSQN) ||
                                    iss.cMunFG > 0 || !iss.cListServ.empty()),
              "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal");
        Regra(iss.cMunFG > 0 && !CodigoMunicipioValido(iss.cMunFG),
              "287-Rejeição: Código Município do FG - ISSQN: dígito inválido");

        // An item marked as outside the total adds nothing to any sum, yet it has gone through all
        // the rules above and can still set the two flags below.
        if (prod.IndTot == TdfeIndicadorTotal::itSomaTotalNFe) {
            s.vTotTrib += imp.vTotTrib;
            s.vBC += icms.vBC;
            s.vICMS += icms.vICMS;
            s.vICMSDeson += icms.vICMSDeson;
            s.vBCST += icms.vBCST;
            s.vST += icms.vICMSST;
            // An item with NCM "00" stays out of the product sum unless the invoice is an
            // adjustment. A service reaches the invoice total through its ISSQN base in vServ, so
            // adding vProd too would count it twice.
            if (prod.NCM != "00" || ide.finNFe == TdfeFinalidadeNFe::fnAjuste) s.vProd += prod.vProd;
            s.vFrete += prod.vFrete;
            s.vSeg += prod.vSeg;
            s.vDesc += prod.vDesc;
            s.vII += imp.II.vII;
            s.vIPI += imp.IPI.vIPI;
            s.vPIS += imp.PIS.vPIS;
            s.vCOFINS += imp.COFINS.vCOFINS;
            s.vOutro += prod.vOutro;
            s.vServ += iss.vBC;
            s.vFCPST += icms.vFCPST;
            s.vIPIDevol += det.vIPIDevol;
        }
        // This flag and the next hold for the whole invoice once a single item sets them. The
        // first removes the tax by substitution from the total, the second switches rule 610 off.
        if (prod.veicProd.tpOP == TdfeTipoOperacao::toFaturamentoDireto) faturamentoDireto = true;
        if (prod.CFOP.starts_with('3')) importacao = true;
    }

    const TICMSTot& t = N.Total.ICMSTot;
    // Each comparison is exact: a difference of one ten-thousandth breaks it. The sums vServ,
    // vFCPST and vIPIDevol have no rule of their own here and act only through the total of rule
    // 610.
    Regra(s.vBC != t.vBC, "531-Rejeição: Total da BC ICMS difere do somatório dos itens");
    Regra(s.vICMS != t.vICMS, "532-Rejeição: Total do ICMS difere do somatório dos itens");
    Regra(s.vICMSDeson != t.vICMSDeson, "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens");
    Regra(s.vBCST != t.vBCST, "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens");
    Regra(s.vST != t.vST, "534-Rejeição: Total do ICMS-ST difere do somatório dos itens");
    Regra(s.vProd != t.vProd, "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens");
    Regra(s.vFrete != t.vFrete, "535-Rejeição: Total do Frete difere do somatório dos itens");
    Regra(s.vSeg != t.vSeg, "536-Rejeição: Total do Seguro difere do somatório dos itens");
    Regra(s.vDesc != t.vDesc, "537-Rejeição: Total do Desconto difere do somatório dos itens");
    Regra(s.vII != t.vII, "601-Rejeição: Total do II difere do somatório dos itens");
    Regra(s.vIPI != t.vIPI, "538-Rejeição: Total do IPI difere do somatório dos itens");
    Regra(s.vPIS != t.vPIS, "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS");
    Regra(s.vCOFINS != t.vCOFINS, "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS");
    Regra(s.vOutro != t.vOutro, "604-Rejeição: Total do vOutro difere do somatório dos itens");
    // The layout's formula of vNF. From 4.00 it also adds the FCP retained by
    // substitution (left out with vST in direct billing) and the IPI
    // returned.
    const bool desde400 = N.infNFe.GetVersao() >= 4.0 - 1e-9;
    // With vST 10 and vFCPST 2 this gives 12 from layout 4.00 on, 10 before it, and 0 in direct
    // billing under either layout.
    const Currency st = faturamentoDireto ? Currency() : s.vST + (desde400 ? s.vFCPST : Currency());
    // Example: goods 100, substitution tax 10 with FCP 2, freight 5, IPI 3, returned IPI 1 and
    // discount 7 give 114 under 4.00. Under 3.10 the 2 and the 1 drop out and the result is 111.
    const Currency total = s.vProd + st + s.vFrete + s.vSeg + s.vOutro + s.vII + s.vIPI +
                           (desde400 ? s.vIPIDevol : Currency()) + s.vServ - (s.vDesc + s.vICMSDeson);
    // Two totals are accepted, with the relieved ICMS deducted or not: goods of 100 with 18
    // relieved allow a vNF of 82 or of 100.
    Regra(!importacao && total != t.vNF && total + s.vICMSDeson != t.vNF,
          "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.");
    Regra(s.vTotTrib != t.vTotTrib,
          "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens");

    if (nfce) {
        Currency pago;
        // A sale of 80 paid with 100 and change of 20 gives 80 and passes. With no payments the
        // sum is 0, so an NFC-e with a non-zero total breaks rule 767 as well as 769.
        for (int i = 0; i < N.pag.Count(); ++i) pago += N.pag.GetItem(i).vPag;
        // What was paid beyond the total came back as change.
        Regra(pago - N.pag.vTroco != t.vNF,
              "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal");
    }
}

} // namespace

TParametrosRegrasNegocios ParametrosRegrasNegocios(TConfiguracoesNFe& Configuracoes) {
    TParametrosRegrasNegocios p;
    p.UFCodigo = Configuracoes.WebServices().GetUFCodigo();
    p.Ambiente = Configuracoes.WebServices().GetAmbiente();
    p.FormaEmissao = Configuracoes.Geral().GetFormaEmissao();
    // A reading of the local clock, meaningful only together with the offset on the next line. A
    // caller that sets another reference time must set the offset that belongs to it.
    p.Agora = core::Now();
    p.AgoraFuso = FusoHorarioSistema();
    return p;
}

// Rebuilds the first 43 digits from the fields, with widths 2, 2, 2, 14, 2, 3, 9, 1 and 8, and
// compares them as text. Changing a field such as the number or the series after the key was made
// is therefore enough to break rule 502.
bool ConferirChaveAcesso(const TNFe& NFe) {
    const std::string chave = SomenteDigitos(NFe.infNFe.ID);
    const TIde& ide = NFe.Ide;
    // The time is taken as written in the document and not as an instant: an invoice of 22:30
    // -03:00 on the last day of a month is already in the next month in UTC, but its key holds the
    // issuer's month.
    const core::DateParts emissao = core::DecodeDateTime(ide.dEmi);
    // Every part is padded with zeros to its fixed width: series 1 becomes "001" and number 123
    // becomes "000000123". An issuer's CPF of 11 digits gets three zeros in front to fill the 14
    // places.
    const std::string esperado = InteiroComZerosAEsquerda(ide.cUF, 2) +
                                 InteiroComZerosAEsquerda(emissao.Year % 100, 2) +
                                 InteiroComZerosAEsquerda(emissao.Month, 2) +
                                 PreencherAEsquerda(SomenteDigitos(NFe.Emit.CNPJCPF), 14, U'0') +
                                 InteiroComZerosAEsquerda(ide.modelo, 2) + InteiroComZerosAEsquerda(ide.serie, 3) +
                                 InteiroComZerosAEsquerda(ide.nNF, 9) + TdfeTipoEmissaoToStr(ide.tpEmis) +
                                 InteiroComZerosAEsquerda(ide.cNF, 8);
    // A short key has short slices: the comparison of the first 43 digits fails.
    return chave.size() >= 43 && chave.compare(0, 43, esperado) == 0;
}

bool ValidarRegrasdeNegocios(const TNFe& NFe, const TParametrosRegrasNegocios& Parametros, std::string& Erro) {
    TRegras r(NFe, Parametros);
    r.TabelaA();
    // A model other than 65 or 55 gets neither set of rules, only the common ones, the download
    // parties, the items and the totals.
    if (NFe.Ide.modelo == 65) r.TabelaB();
    if (NFe.Ide.modelo == 55) r.TabelaC();
    r.TabelaD();
    r.ItensETotais();
    if (r.Erro.empty()) {
        // Clears what an earlier run may have left in the caller's text, so that true always comes
        // with an empty Erro.
        Erro.clear();
        return true;
    }
    // The text replaces the caller's and is not appended to it. TextoNativo is applied once to the
    // whole text, heading and messages together.
    Erro = TextoNativo("Erro(s) nas Regras de negócios da nota: " + std::to_string(NFe.Ide.nNF) + "\r\n" + r.Erro);
    return false;
}

} // namespace nfe
