/*
 * Holds the fixed table of event types and derives the values of one event: its organ code, type
 * code, description, id and the state whose clock dates it. The methods of TInfEvento work these
 * out afresh from the stored fields on each call, so tpEvento, chNFe, nSeqEvento and the stored
 * organ code must be set first. UFDataHora picks a code, and DataHoraEvento turns such a code and
 * a time into the written stamp. A value that cannot be derived raises EventoException, but
 * DescricaoTipoEvento falls back to a fixed title.
 */
#include "nfe/services/dfeEventoNFe.h"

#include <cctype>
#include <cstdio>

#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/dfeAuxiliar.h"

namespace nfe {

namespace {

using enum TdfeTpEvento;
using enum TServicoEvento;

// A row is found by position, the enum value used as an index, and Tipo is not compared. A new
// type therefore needs its row at the same place as in TdfeTpEvento, or the lookups after it
// return the wrong row. Descricao may be null, but Titulo may not: DescricaoTipoEvento builds a
// std::string from it.
const std::vector<TTipoEventoInfo> kTipos = {
    {teCCe, "110110", "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA", seEstado},
    {teCancelamento, "110111", "Cancelamento", "CANCELAMENTO DE NF-e", seEstado},
    {teManifDestConfirmacao, "210200", "Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO", seNacional},
    {teManifDestCiencia, "210210", "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO", seNacional},
    {teManifDestDesconhecimento, "210220", "Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO", seNacional},
    {teManifDestOperNaoRealizada, "210240", "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA", seNacional},
    {teEncerramento, "110112", "Encerramento", "ENCERRAMENTO", seNacional},
    {teEPEC, "110113", "EPEC", "EPEC", seNacional},
    {teInclusaoCondutor, "110114", "Inclusao Condutor", "INCLUSAO CONDUTOR", seNacional},
    {teMultiModal, "110160", "Registro Multimodal", "REGISTRO MULTIMODAL", seNacional},
    {teRegistroPassagem, "310620", "Registro de Passagem", "REGISTRO DE PASSAGEM", seNacional},
    {teRegistroPassagemBRId, "510620", "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId", seNacional},
    {teEPECNFe, "110140", "EPEC", "EPEC", seNacional},
    {teRegistroCTe, "610600", "CT-e Autorizado para NF-e", "CT-e Autorizado para NF-e", seNacional},
    {teRegistroPassagemNFeCancelado, "610501", "Registro de Passagem para NF-e Cancelado",
     "Registro de Passagem para NF-e Cancelado", seNacional},
    {teRegistroPassagemNFeRFID, "610550", "Registro de Passagem para NF-e RFID", "Registro de Passagem para NF-e RFID",
     seNacional},
    {teCTeCancelado, "610601", "CT-e Cancelado", "CT-e Cancelado", seNacional},
    {teMDFeCancelado, "610611", "MDF-e Cancelado", "MDF-e Cancelado", seNacional},
    {teVistoriaSuframa, "990900", "Vistoria SUFRAMA", "Vistoria SUFRAMA", seNacional},
    {tePedProrrog1, "111500", "Pedido de Prorrogacao", "Pedido de Prorrogacao", seEstado},
    {tePedProrrog2, "111501", "Pedido de Prorrogacao", "Pedido de Prorrogacao", seEstado},
    {teCanPedProrrog1, "111502", "Cancelamento de Pedido de Prorrogacao", "Cancelamento de Pedido de Prorrogacao",
     seEstado},
    {teCanPedProrrog2, "111503", "Cancelamento de Pedido de Prorrogacao", "Cancelamento de Pedido de Prorrogacao",
     seEstado},
    {teEventoFiscoPP1, "411500", "Evento Fisco", "Evento Fisco", seNacional},
    {teEventoFiscoPP2, "411501", "Evento Fisco", "Evento Fisco", seNacional},
    {teEventoFiscoCPP1, "411502", "Evento Fisco", "Evento Fisco", seNacional},
    {teEventoFiscoCPP2, "411503", "Evento Fisco", "Evento Fisco", seNacional},
    {teRegistroPassagemNFe, "610500", "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e", seNacional},
    {teConfInternalizacao, "990910", "Confirmacao de Internalizacao da Mercadoria na SUFRAMA",
     "Confirmacao de Internalizacao da Mercadoria na SUFRAMA", seNacional},
    {teCTeAutorizado, "000000", "CT-e Autorizado", "CT-e Autorizado", seNacional},
    {teMDFeAutorizado, "610610", "MDF-e Autorizado", "MDF-e Autorizado", seNacional},
    {tePrestDesacordo, "610110", nullptr, "Não Definido", seNacional},
    {teGTV, "110170", nullptr, "Não Definido", seNacional},
    {teMDFeAutorizado2, "310610", "MDF-e Autorizado", "MDF-e Autorizado", seNacional},
    {teNaoEmbarque, "110115", nullptr, "Não Definido", seNacional},
};

} // namespace

// The literals join into one text, so the space that ends each piece but the last separates two
// words and must stay.
const char* const kCondicaoUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 e "
    "pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
    "esteja relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, "
    "aliquota, diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados "
    "cadastrais que implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

const std::vector<TTipoEventoInfo>& TabelaTiposEvento() { return kTipos; }

// The bounds check comes before the access because operator[] does none; a value past the last row
// raises instead of reading outside the table.
const TTipoEventoInfo& InfoTipoEvento(TdfeTpEvento tipo) {
    const auto i = static_cast<size_t>(tipo);
    if (i >= kTipos.size()) throw EventoException("Tipo do Evento não Implementado!");
    return kTipos[i];
}

std::string DataHoraEvento(core::TDateTime data, int cUF) {
    return DataHoraParaISO(data) + FusoHorarioUF(CodigoParaSiglaUF(cUF), data);
}

bool CStatEventoRegistrado(int cStat) { return cStat == 135 || cStat == 136 || cStat == 155; }

// FxCondUso starts empty, so the standard text appears only after this call, even if the caller
// has nothing of its own to pass.
void TDetEvento::SetxCondUso(const std::string& valor) { FxCondUso = valor.empty() ? kCondicaoUsoCCe : valor; }

int TInfEvento::cOrgao() const {
    if (FcOrgao != 0) return FcOrgao;
    int r = 0;
    // A key starting with "35" gives 3 * 10 + 5 = 35. A key that is too short or does not start
    // with two digits leaves r at 0 and raises below. The cast is needed because isdigit is
    // undefined for negative char values.
    if (chNFe.size() >= 2 && std::isdigit(static_cast<unsigned char>(chNFe[0])) &&
        std::isdigit(static_cast<unsigned char>(chNFe[1])))
        r = (chNFe[0] - '0') * 10 + (chNFe[1] - '0');
    if (r == 0) throw EventoException("Campo cOrgao não informado");
    return r;
}

namespace {

// A state's code: neither the national environment (90, 91) nor unknown.
bool CodigoDeEstado(int codigo) { return codigo != 90 && codigo != 91 && !CodigoParaSiglaUF(codigo).empty(); }

} // namespace

// The organ code is resolved first, so a missing one raises even when UFAutor is given. Example
// for organ 91, a type other than EPEC and a key starting with 31: UFAutor 35 gives 35, UFAutor 0
// gives 31. If no candidate is a state, the organ's own code is returned.
int TInfEvento::UFDataHora(int UFAutor) const {
    const int orgao = cOrgao();
    if (CodigoDeEstado(orgao)) return orgao;
    if ((tpEvento == teEPECNFe || tpEvento == teEPEC) && CodigoDeEstado(detEvento.cOrgaoAutor))
        return detEvento.cOrgaoAutor;
    if (CodigoDeEstado(UFAutor)) return UFAutor;
    const int emitente = CodigoUFDaChave(chNFe);
    return CodigoDeEstado(emitente) ? emitente : orgao;
}

std::string TInfEvento::DescEvento() const {
    const char* d = InfoTipoEvento(tpEvento).Descricao;
    if (!d) throw EventoException("Descrição do Evento não Implementado!");
    return d;
}

// The code comes from TdfeTpEventoToStr, not from Codigo in kTipos, so a new type has to be added
// to both.
std::string TInfEvento::TipoEvento() const {
    const std::string codigo = TdfeTpEventoToStr(tpEvento);
    if (codigo.empty()) throw EventoException("Tipo do Evento não Implementado!");
    return codigo;
}

std::string TInfEvento::DescricaoTipoEvento(TdfeTpEvento TipoEvento) const {
    const auto i = static_cast<size_t>(TipoEvento);
    return i < kTipos.size() ? kTipos[i].Titulo : "Não Definido";
}

// The precision in "%.2d" pads but never cuts: 1 gives "01" and 100 gives "100". With a six-digit
// code, a 44-digit key and sequence 1 the id has 2 + 6 + 44 + 2 = 54 characters.
std::string TInfEvento::MontarId() const {
    char seq[16];
    std::snprintf(seq, sizeof seq, "%.2d", nSeqEvento);
    return "ID" + TipoEvento() + SomenteNumeros(chNFe) + seq;
}

} // namespace nfe
