#include "receipt/FscNFeDANFeESCPOS.h"

#include <cmath>
#include <cstdint>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscValidador.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "receipt/FscPosPrinter.h"

namespace receipt {

namespace {

std::string Dados(std::string_view texto) { return TFscPosPrinter::EscaparTags(texto); }

std::string Dinheiro(core::Currency valor, std::string_view mascara = "") {
    return nfe::FormatarFloatBR(valor.ToDouble(), mascara);
}

std::string DataHora(core::TDateTime dataHora) { return nfe::FormatarDataHoraBR(dataHora, "DD/MM/YYYY hh:nn:ss"); }

// Every ";" of an information text starts a new line.
std::string QuebrasNosPontoEVirgula(const std::string& texto) { return core::StringReplaceAll(texto, ";", "\r\n"); }

// Restores ImprimirItens when the short receipt ends, also on failure.
class TGuardaImprimirItens {
public:
    explicit TGuardaImprimirItens(bool& valor) : FValor(valor), FAntes(valor) {}
    ~TGuardaImprimirItens() { FValor = FAntes; }
    TGuardaImprimirItens(const TGuardaImprimirItens&) = delete;
    TGuardaImprimirItens& operator=(const TGuardaImprimirItens&) = delete;

private:
    bool& FValor;
    bool FAntes;
};

} // namespace

TFscNFeDANFeESCPOS::~TFscNFeDANFeESCPOS() {
    if (FPosPrinter) FPosPrinter->RemoveFreeNotification(this);
}

void TFscNFeDANFeESCPOS::SetPosPrinter(TFscPosPrinter* AValue) {
    if (AValue == FPosPrinter) return;
    if (FPosPrinter) FPosPrinter->RemoveFreeNotification(this);
    FPosPrinter = AValue;
    if (FPosPrinter)
        FPosPrinter->FreeNotification(this, [this](TFscPosPrinter* AComponent) { Notification(AComponent); });
}

void TFscNFeDANFeESCPOS::Notification(TFscPosPrinter* AComponent) {
    if (AComponent && AComponent == FPosPrinter) {
        FPosPrinter->RemoveFreeNotification(this);
        FPosPrinter = nullptr;
    }
}

void TFscNFeDANFeESCPOS::ConectarPosPrinter() {
    if (!FPosPrinter) throw core::Exception("Componente PosPrinter não associado");
    FPosPrinter->Ativar();
}

const nfe::TNFe* TFscNFeDANFeESCPOS::PrimeiraNFeDoComponente() const {
    nfe::TFscNFe* componente = GetFscNFe();
    if (!componente || componente->NotasFiscais().Count() == 0) return nullptr;
    return &componente->NotasFiscais().Items(0).NFe();
}

const nfe::TNFe& TFscNFeDANFeESCPOS::ResolverNFe(const nfe::TNFe* NFE) const {
    if (NFE) return *NFE;
    if (!GetFscNFe()) throw core::Exception("Componente FscNFe não atribuído");
    const nfe::TNFe* primeira = PrimeiraNFeDoComponente();
    if (!primeira) throw core::Exception("XML da NFe não informado, obrigatório para o modelo ESCPOS");
    return *primeira;
}

void TFscNFeDANFeESCPOS::ImprimirDANFE(const nfe::TNFe* NFE) { MontarImprimirCupom(NFE, false); }

void TFscNFeDANFeESCPOS::ImprimirDANFEResumido(const nfe::TNFe* NFE) {
    TGuardaImprimirItens guarda(ImprimirItens);
    ImprimirItens = false;
    MontarImprimirCupom(NFE, true);
}

void TFscNFeDANFeESCPOS::MontarImprimirCupom(const nfe::TNFe* NFE, bool Resumido) {
    const nfe::TNFe& nfe = ResolverNFe(NFE);
    ConectarPosPrinter();
    MontarCupom(nfe, Resumido);
    FPosPrinter->Imprimir("", false, true, true, NumCopias);
}

void TFscNFeDANFeESCPOS::MontarCupom(const nfe::TNFe& NFE, bool Resumido) {
    if (!FPosPrinter) throw core::Exception("Componente PosPrinter não associado");
    FpNFe = &NFE;
    try {
        MontarCabecalhoEmitente();
        MontarTituloDocumento();
        if (!Resumido) MontarListaItens();
        MontarBlocoTotais();
        MontarBlocoPagamentos();
        MontarBlocoConsultaChave();
        MontarBlocoConsumidor();
        MontarIdentificacaoNFCe();
        MontarObservacoesFisco();
        MontarAvisosAmbiente();
        MontarBlocoQRCode(false);
        MontarObservacoesContribuinte();
        MontarBlocoTributos();
        MontarRodape();
    } catch (...) {
        FPosPrinter->Buffer().Clear();
        FpNFe = nullptr;
        throw;
    }
    FpNFe = nullptr;
}

// ---- Helpers.

void TFscNFeDANFeESCPOS::Linha(const std::string& ALinha) { FPosPrinter->Buffer().Add(ALinha); }

int TFscNFeDANFeESCPOS::Largura() const { return FPosPrinter->ColunasFonteCondensada(); }

std::string TFscNFeDANFeESCPOS::Ajustar(const std::string& ATexto) const {
    return nfe::PreencherNosSeparadores(ATexto, Largura(), "|");
}

std::string TFscNFeDANFeESCPOS::Quebrar(const std::string& ATexto) const {
    return nfe::QuebrarLinhas(ATexto, Largura());
}

core::Currency TFscNFeDANFeESCPOS::ValorLiquidoItem(const nfe::TProd& AProd) {
    // qCom has 4 decimals; vUnCom is taken with 10 (the most the layout
    // allows). The product is exact at 14 decimals, the rest is added at
    // that scale, and the sum is rounded once to the cent.
    using i128 = __int128;
    const i128 vUn = static_cast<i128>(std::llroundl(static_cast<long double>(AProd.vUnCom) * 1e10L));
    const core::Currency acrescimos = AProd.vFrete + AProd.vSeg + AProd.vOutro - AProd.vDesc;
    const i128 escala = static_cast<i128>(10000000000LL);   // 1e-4 -> 1e-14
    const i128 total = static_cast<i128>(AProd.qCom.Raw()) * vUn + static_cast<i128>(acrescimos.Raw()) * escala;
    const i128 centavo = static_cast<i128>(1000000000000LL);   // 1e-14 -> 1e-2
    const i128 inteiro = total / centavo, resto = total % centavo;
    i128 centavos = inteiro;
    if (resto * 2 >= centavo) ++centavos;
    else if (resto * 2 <= -centavo) --centavos;
    return core::Currency::FromRaw(static_cast<int64_t>(centavos * 100));
}

// ---- Sections.

void TFscNFeDANFeESCPOS::MontarCabecalhoEmitente() {
    const auto& emit = FpNFe->Emit;
    const auto& end = emit.EnderEmit;
    Linha("</zera></ce></logo>");
    if (!core::Trim(emit.xFant).empty()) Linha("</ce><c><n>" + Dados(emit.xFant) + "</n>");
    Linha("</ce><c>" + Dados(nfe::FormatarCNPJ(emit.CNPJCPF)) + " <n>" + Dados(emit.xNome) + "</n>");
    Linha("<c>" + Dados(Quebrar(core::Trim(end.xLgr) + ", " + core::Trim(end.nro) + "  " + core::Trim(end.xCpl) +
                                "  " + core::Trim(end.xBairro) + " " + core::Trim(end.xMun) + "-" +
                                core::Trim(end.UF))));
    if (!end.fone.empty()) Linha("</ce></fn>Fone: <n>" + Dados(nfe::FormatarFone(end.fone)) + "</n>");
}

void TFscNFeDANFeESCPOS::MontarTituloDocumento() {
    Linha("</ce><c><n>" + Quebrar("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica") + "</n>");
    MontarAvisosAmbiente();
}

void TFscNFeDANFeESCPOS::MontarAvisosAmbiente() {
    if (FpNFe->Ide.tpAmb == nfe::TdfeTipoAmbiente::taHomologacao)
        Linha("</ce><c><n>EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL</n>");
    if (FpNFe->Ide.tpEmis != nfe::TdfeTipoEmissao::teNormal && core::Trim(FpNFe->procNFe.nProt).empty()) {
        Linha("</ce><e>EMITIDA EM CONTINGÊNCIA</e>");
        Linha("<c>Pendente de autorização");
    }
}

void TFscNFeDANFeESCPOS::MontarListaItens() {
    if (!ImprimirItens) return;
    Linha("</ae><c>" + Ajustar("#|Código|Descrição|Qtde|Un|Valor unit.|Valor total"));
    const int largura = Largura();
    for (int i = 0; i < FpNFe->Det.Count(); ++i) {
        const auto& det = FpNFe->Det[i];
        const nfe::TProd& p = det.Prod;
        const std::string N = nfe::ZerosAEsquerda(p.nItem, 3);
        const std::string C = ManterCodigo(p.cEAN, p.cProd);
        const std::string D = core::Trim(p.xProd);
        const std::string Q = FormatQuantidade(p.qCom.ToDouble(), false);
        const std::string U = core::Trim(p.uCom);
        const std::string V = FormatValorUnitario(p.vUnCom);
        const std::string T = Dinheiro(p.vProd);

        bool duasLinhas = !ImprimeEmUmaLinha;
        if (ImprimeEmUmaLinha) {
            // The description takes the room the rest of the line leaves;
            // when nothing is left the item goes on two lines, so it never
            // prints without its description.
            const std::string fixo = N + " " + C + " " + " " + Q + " " + U + " X " + V + " " + T;
            const int W = largura - nfe::TamanhoTexto(fixo);
            if (W > 0) {
                Linha("</ae><c>" + Dados(N + " " + C + " " + nfe::PreencherADireita(D, W) + " " + Q + " " + U +
                                         " X " + V + " " + T));
            } else {
                duasLinhas = true;
            }
        }
        if (duasLinhas) {
            Linha("</ae><c>" + Dados(N + " " + C + " " + D));
            Linha("</ae><c>" + Dados(Ajustar(nfe::PreencherADireita(Q, 15) + " " + nfe::PreencherADireita(U, 6) +
                                             " X " + nfe::PreencherADireita(V, 13) + "|" + T)));
        }

        if (ImprimeDescAcrescItem) {
            const core::Currency A = p.vFrete + p.vSeg + p.vOutro;
            const core::Currency zero;
            const core::Currency L2 = ValorLiquidoItem(p);
            if (p.vDesc > zero)
                Linha("</ae><c>" + Ajustar("desconto " + nfe::PreencherAEsquerda(Dinheiro(p.vDesc, "-,0.00"), 15) +
                                           (A > zero ? std::string() : "|" + Dinheiro(L2))));
            if (A > zero)
                Linha("</ae><c>" +
                      Ajustar("acréscimo " + nfe::PreencherAEsquerda(Dinheiro(A, "+,0.00"), 15) + "|" + Dinheiro(L2)));
        }
        if (!det.infAdProd.empty()) Linha("<c>" + Dados(QuebrasNosPontoEVirgula(det.infAdProd)));
    }
}

void TFscNFeDANFeESCPOS::MontarBlocoTotais() {
    const auto& tot = FpNFe->Total.ICMSTot;
    const core::Currency zero;
    Linha("<c>" + Ajustar("Qtde. Total de Itens|" + nfe::ZerosAEsquerda(FpNFe->Det.Count(), 3)));
    Linha("<c>" + Ajustar("Valor Total R$|" + Dinheiro(tot.vProd + FpNFe->Total.ISSQNtot.vServ)));
    const bool desconto = tot.vDesc > zero;
    const core::Currency acrescimos = tot.vOutro + tot.vFrete + tot.vSeg;
    if (desconto) Linha("<c>" + Ajustar("Descontos|" + Dinheiro(tot.vDesc, "-,0.00")));
    if (acrescimos > zero) Linha("<c>" + Ajustar("Acréscimos|" + Dinheiro(acrescimos, "+,0.00")));
    if (desconto || acrescimos > zero)
        Linha("</ae><e>" +
              nfe::PreencherNosSeparadores("Valor a Pagar R$|" + Dinheiro(tot.vNF), Largura() / 2, "|") + "</e>");
}

void TFscNFeDANFeESCPOS::MontarBlocoPagamentos() {
    Linha("<c>" + Ajustar("FORMA DE PAGAMENTO | Valor Pago"));
    for (int i = 0; i < FpNFe->pag.Count(); ++i) {
        const auto& pg = FpNFe->pag[i];
        Linha("<c>" + Ajustar(nfe::TdfeFormaPagamentoToDescricao(pg.tPag) + "|" + Dinheiro(pg.vPag)));
    }
    // The printer's change when it is set, else the invoice's own.
    const core::Currency zero;
    const core::Currency troco = vTroco > zero ? vTroco : FpNFe->pag.vTroco;
    if (troco > zero) Linha("<c>" + Ajustar("Troco R$|" + Dinheiro(troco)));
}

void TFscNFeDANFeESCPOS::MontarBlocoConsultaChave() {
    Linha("</ce><c>Consulte pela Chave de Acesso em ");
    std::string url;
    if (nfe::TFscNFe* comp = GetFscNFe())
        url = comp->GetURLConsultaNFCe(FpNFe->Ide.cUF, FpNFe->Ide.tpAmb, FpNFe->infNFe.GetVersao());
    else if (!core::Trim(FpNFe->infNFeSupl.urlChave).empty())
        url = core::Trim(FpNFe->infNFeSupl.urlChave);
    else
        throw core::Exception("Componente FscNFe não atribuído");
    Linha("</ce><c>" + Dados(url));
    Linha("</ce><c>" + nfe::FormatarChaveAcesso(nfe::SomenteDigitos(FpNFe->infNFe.ID)));
}

void TFscNFeDANFeESCPOS::MontarBlocoConsumidor() {
    const auto& dest = FpNFe->Dest;
    if (dest.idEstrangeiro.empty() && dest.CNPJCPF.empty()) {
        Linha("<c>CONSUMIDOR NÃO IDENTIFICADO");
        return;
    }
    std::string id;
    if (!dest.idEstrangeiro.empty())
        id = "CONSUMIDOR Id. Estrangeiro: " + dest.idEstrangeiro;
    else if (nfe::TamanhoTexto(core::Trim(dest.CNPJCPF)) < 12)
        id = "CONSUMIDOR CPF: " + nfe::FormatarCPF(dest.CNPJCPF);
    else
        id = "CONSUMIDOR CNPJ: " + nfe::FormatarCNPJ(dest.CNPJCPF);
    Linha("</ce><c>" + Dados(id + " " + core::Trim(dest.xNome)));

    const auto& e = dest.EnderDest;
    std::string endereco = core::Trim(e.xLgr);
    if (!core::Trim(e.xLgr).empty()) endereco += " " + core::Trim(e.nro);
    for (const std::string* parte : {&e.xCpl, &e.xBairro, &e.xMun, &e.UF}) endereco += " " + core::Trim(*parte);
    // Empty parts leave runs of blanks; they collapse to one.
    while (endereco.find("  ") != std::string::npos) endereco = core::StringReplaceAll(endereco, "  ", " ");
    endereco = core::Trim(endereco);
    if (!endereco.empty()) Linha("<c>" + Dados(Quebrar(endereco)));
}

void TFscNFeDANFeESCPOS::MontarIdentificacaoNFCe() {
    const auto& ide = FpNFe->Ide;
    const std::string texto = "NFC-e nº " + nfe::ZerosAEsquerda(ide.nNF, 9) + " Série " +
                              nfe::ZerosAEsquerda(ide.serie, 3) + " " + DataHora(ide.dEmi) +
                              (ViaConsumidor ? "|Via Consumidor" : "|Via Empresa");
    Linha("</n></ce><c>" + core::StringReplaceAll(nfe::QuebrarLinhas(texto, Largura(), U'|'), "|", " "));
    const std::string nProt = core::Trim(FpNFe->procNFe.nProt);
    if (ide.tpEmis != nfe::TdfeTipoEmissao::teOffLine || !nProt.empty()) {
        Linha("<c>Protocolo de Autorização: " + Dados(nProt));
        if (FpNFe->procNFe.dhRecbto.Value != 0)
            Linha("<c>Data de Autorização " + DataHora(FpNFe->procNFe.dhRecbto) + "</fn>");
    }
}

void TFscNFeDANFeESCPOS::MontarObservacoesFisco() {
    const std::string& t = FpNFe->InfAdic.infAdFisco;
    if (!core::Trim(t).empty()) Linha("<c>" + Dados(QuebrasNosPontoEVirgula(t)));
}

std::string TFscNFeDANFeESCPOS::TextoQRCode() const {
    const std::string guardado = core::Trim(FpNFe->infNFeSupl.qrCode);
    if (!guardado.empty()) return FpNFe->infNFeSupl.qrCode;
    nfe::TFscNFe* comp = GetFscNFe();
    if (!comp) throw core::Exception("Componente FscNFe não atribuído");
    const auto& dest = FpNFe->Dest;
    return comp->GetURLQRCode(FpNFe->Ide.cUF, FpNFe->Ide.tpAmb, FpNFe->infNFe.ID,
                              dest.idEstrangeiro.empty() ? dest.CNPJCPF : dest.idEstrangeiro, FpNFe->Ide.dEmi,
                              FpNFe->Total.ICMSTot.vNF, FpNFe->Total.ICMSTot.vICMS, FpNFe->signature.DigestValue,
                              FpNFe->infNFe.GetVersao());
}

void TFscNFeDANFeESCPOS::MontarBlocoQRCode(bool ComLegenda) {
    const std::string qr = TextoQRCode();
    if (ComLegenda) {
        Linha("</fn></linha_simples>");
        Linha("</ce>Consulta via leitor de QR Code");
    }
    Linha("<qrcode_error>0</qrcode_error><qrcode>" + Dados(qr) + "</qrcode><qrcode_error>" +
          std::to_string(FPosPrinter->ConfigQRCode().ErrorLevel()) + "</qrcode_error>");
    if (ComLegenda) {
        Linha("<c>Protocolo de Autorização");
        const auto& proc = FpNFe->procNFe;
        Linha("<c>" + Dados(core::Trim(proc.nProt)) + " " + (proc.dhRecbto.Value != 0 ? DataHora(proc.dhRecbto) : "") +
              "</fn>");
        Linha("</linha_simples>");
    }
}

void TFscNFeDANFeESCPOS::MontarObservacoesContribuinte() {
    const std::string& t = FpNFe->InfAdic.infCpl;
    if (!core::Trim(t).empty()) Linha("<c>" + Dados(QuebrasNosPontoEVirgula(t)));
}

void TFscNFeDANFeESCPOS::MontarBlocoTributos() {
    const core::Currency zero;
    const core::Currency soma = vTribFed + vTribEst + vTribMun;
    if (soma > zero) {
        Linha("<c>" + Quebrar("Tributos Incidentes Lei Federal 12.741/12 - Total R$ " + Dinheiro(soma) +
                              " Federal R$ " + Dinheiro(vTribFed) + " Estadual R$ " + Dinheiro(vTribEst) +
                              " Municipal R$ " + Dinheiro(vTribMun)));
    } else if (FpNFe->Total.ICMSTot.vTotTrib > zero) {
        Linha("<c>" + Quebrar("Tributos Totais Incidentes(Lei Federal 12.741/12): R$ " +
                              Dinheiro(FpNFe->Total.ICMSTot.vTotTrib)));
    }
}

void TFscNFeDANFeESCPOS::MontarRodape() {
    if (!Sistema.empty()) Linha("</ce><c>" + Dados(Sistema));
    if (!Site.empty()) Linha("</ce><c>" + Dados(Site));
    Linha(FPosPrinter->CortaPapel ? "</corte_total>" : "</pular_linhas>");
}

// ---- Free report.

void TFscNFeDANFeESCPOS::ImprimirRelatorio(const std::vector<std::string>& ATexto, int AVias, bool ACortaPapel,
                                           bool ALogo) {
    if (!FPosPrinter) throw core::Exception("Componente PosPrinter não associado");
    Linha(std::string("</zera>") + (ALogo ? "</ce></logo>" : "") + "</ae>");
    for (const std::string& l : ATexto) Linha(l);
    Linha(ACortaPapel ? "</corte_parcial>" : "</pular_linhas>");
    FPosPrinter->Imprimir("", true, true, true, AVias);
}

// ---- Event receipts.

void TFscNFeDANFeESCPOS::ImprimirDANFECancelado(const nfe::TNFe* NFE) {
    const nfe::TNFe& nfe = ResolverNFe(NFE);
    // The event comes from the linked component's event document.
    nfe::TFscNFe* comp = GetFscNFe();
    if (!comp) throw core::Exception("Componente FscNFe não atribuído");
    const nfe::TEventoNFe& eventos = comp->EventoNFe();
    if (eventos.Evento.Count() == 0) throw core::Exception("Arquivo de Evento não informado!");
    // The event printed is the one whose key is the invoice's: never an
    // invoice's header with another invoice's event.
    const std::string chave = nfe::SomenteDigitos(nfe.infNFe.ID);
    const nfe::TInfEventoCollectionItem* evento = nullptr;
    for (size_t i = 0; i < eventos.Evento.Count() && !evento; ++i)
        if (!chave.empty() && nfe::SomenteDigitos(eventos.Evento.Items(i).InfEvento.chNFe) == chave)
            evento = &eventos.Evento.Items(i);
    if (!evento)
        throw core::Exception("Nenhum evento da NF-e de chave " + (chave.empty() ? "(vazia)" : chave) +
                              " no arquivo de eventos");
    ConectarPosPrinter();

    FpNFe = &nfe;
    FpEvento = evento;
    try {
        MontarCabecalhoEmitente();
        MontarIdentificacaoEvento();
        MontarBlocoConsumidor();
        MontarDetalhesEvento();
        MontarBlocoQRCode(true);
        MontarRodape();
    } catch (...) {
        FPosPrinter->Buffer().Clear();
        FpNFe = nullptr;
        FpEvento = nullptr;
        throw;
    }
    FpNFe = nullptr;
    FpEvento = nullptr;
    FPosPrinter->Imprimir("", false, true, true, 1);
}

void TFscNFeDANFeESCPOS::MontarIdentificacaoEvento() {
    const auto rotulo = [](const char* r) { return nfe::PreencherADireita(r, 11); };
    const nfe::TInfEvento& inf = FpEvento->InfEvento;
    const nfe::TRetInfEvento& ret = FpEvento->RetInfEvento;
    Linha("</fn></ce><n>Nota Fiscal para Consumidor Final</n>");
    Linha("Número: " + nfe::ZerosAEsquerda(FpNFe->Ide.nNF, 9) + " Série: " + nfe::ZerosAEsquerda(FpNFe->Ide.serie, 3));
    Linha("Emissão: " + DataHora(FpNFe->Ide.dEmi) + "</n>");
    Linha(" ");
    Linha("<c>CHAVE ACESSO");
    Linha(nfe::FormatarChaveAcesso(nfe::SomenteDigitos(FpNFe->infNFe.ID)));
    Linha("</linha_simples>");
    Linha("</fn><n>EVENTO</n>");
    Linha("</fn></ae>" + rotulo("Evento:") + inf.TipoEvento());
    Linha(rotulo("Descrição:") + Dados(inf.DescEvento()));
    Linha(rotulo("Orgão:") + std::to_string(inf.cOrgao()));
    // An event not yet registered has no reply: its own environment counts.
    const nfe::TdfeTipoAmbiente ambiente = core::Trim(ret.nProt).empty() ? inf.tpAmb : ret.tpAmb;
    Linha(rotulo("Ambiente:") +
          (ambiente == nfe::TdfeTipoAmbiente::taProducao ? "PRODUCAO" : "HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    Linha(rotulo("Emissão:") + DataHora(inf.dhEvento));
    Linha(rotulo("Sequencia:") + std::to_string(inf.nSeqEvento));
    Linha(rotulo("Versão:") + inf.versaoEvento());
    Linha(rotulo("Status:") + Dados(ret.xMotivo));
    Linha(rotulo("Protocolo:") + Dados(ret.nProt));
    Linha(rotulo("Registro:") + DataHora(ret.dhRegEvento));
    Linha("</linha_simples>");
}

void TFscNFeDANFeESCPOS::MontarDetalhesEvento() {
    const nfe::TDetEvento& det = FpEvento->InfEvento.detEvento;
    if (!det.xJust.empty()) {
        Linha("</linha_simples>");
        Linha("</fn></ce><n>JUSTIFICATIVA</n>");
        Linha("</fn></ae>" + Dados(det.xJust));
    } else if (!det.xCorrecao.empty()) {
        Linha("</linha_simples>");
        Linha("</fn></ce><n>CORREÇÃO</n>");
        Linha("</fn></ae>" + Dados(det.xCorrecao));
    }
}

void TFscNFeDANFeESCPOS::ImprimirEVENTO(const nfe::TNFe* NFE) { ImprimirDANFECancelado(NFE); }

} // namespace receipt
