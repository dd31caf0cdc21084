#include "receipt/FscNFeDANFeESCPOS.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscValidador.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "receipt/FscPosPrinter.h"

namespace receipt {

namespace {

// The text of the invoice, the event or the settings as the receipt prints
// it: every control character a blank. Every such text is read through here
// before the layout measures and wraps it, so no byte of it reaches the
// printer as a command (a cut, the drawer), breaks its line or shifts the
// columns after it; the layout's own line breaks come later.
std::string Texto(std::string_view campo) { return core::ControlsToBlanks(campo); }

// Laid-out text for the markup: its "<" print as characters, never as tags.
std::string Dados(std::string_view texto) { return TFscPosPrinter::EscaparTags(texto); }

std::string Dinheiro(core::Currency valor, std::string_view mascara = "") {
    return nfe::FormatarFloatBR(valor.ToDouble(), mascara);
}

std::string DataHora(core::TDateTime dataHora) { return nfe::FormatarDataHoraBR(dataHora, "DD/MM/YYYY hh:nn:ss"); }

// Every ";" of an information text starts a new line.
std::string QuebrasNosPontoEVirgula(const std::string& texto) { return core::StringReplaceAll(texto, ";", "\r\n"); }

// Word wrap in which every part stays whole (a date with its time, a number
// with its label): the parts are joined by blanks and lines break only
// between them. A part wider than the line is cut. Parts hold no "|".
std::string QuebrarEntrePartes(const std::vector<std::string>& partes, int largura) {
    std::string texto;
    for (const std::string& parte : partes) texto += (texto.empty() ? "" : "|") + parte;
    return core::StringReplaceAll(nfe::QuebrarLinhas(texto, largura, U'|'), "|", " ");
}

// The text without the blanks at its end.
std::string SemBrancosNoFim(std::string texto) {
    while (!texto.empty() && texto.back() == ' ') texto.pop_back();
    return texto;
}

std::string JuntarLinhas(const std::vector<std::string>& linhas) {
    std::string texto;
    for (size_t i = 0; i < linhas.size(); ++i) texto += (i ? "\r\n" : "") + linhas[i];
    return texto;
}

std::string Brancos(int n) { return std::string(static_cast<size_t>(std::max(n, 0)), ' '); }

// The text cut to at most `colunas` characters. A cut between words drops
// the blank; a cut inside a word puts a period in the word's last column, as
// an abbreviation ("Transferência/Carteira Dig."), or leaves the word out
// when it would keep no letter.
std::string Abreviar(const std::string& texto, int colunas) {
    if (nfe::TamanhoTexto(texto) <= colunas) return texto;
    if (colunas <= 0) return {};
    std::string corte = core::Copy(texto, 1, colunas);
    if (core::CharAt(texto, colunas + 1) == U' ' || corte.back() == ' ') return SemBrancosNoFim(corte);
    corte = core::Copy(texto, 1, colunas - 1);
    if (corte.empty() || corte.back() == ' ') return SemBrancosNoFim(corte);
    return corte.back() == '.' ? corte : corte + ".";
}

// Greedy word wrap (blanks between words collapse to one): the first line
// takes `primeira` columns, the others `demais`; a word wider than its line
// is cut.
std::vector<std::string> QuebrarPalavras(const std::string& texto, int primeira, int demais) {
    std::vector<std::u32string> linhas(1);
    const auto largura = [&] { return static_cast<size_t>(std::max(linhas.size() == 1 ? primeira : demais, 1)); };
    std::u32string palavra;
    const auto acrescentar = [&] {
        while (!palavra.empty()) {
            std::u32string& atual = linhas.back();
            const size_t junto = atual.empty() ? palavra.size() : atual.size() + 1 + palavra.size();
            if (junto <= largura()) {
                atual += (atual.empty() ? U"" : U" ") + palavra;
                palavra.clear();
            } else if (atual.empty()) {
                atual = palavra.substr(0, largura());
                palavra.erase(0, largura());
                linhas.emplace_back();
            } else {
                linhas.emplace_back();
            }
        }
    };
    for (char32_t c : core::ToCodePoints(texto)) {
        if (c == U' ') acrescentar();
        else palavra += c;
    }
    acrescentar();
    if (linhas.size() > 1 && linhas.back().empty()) linhas.pop_back();
    std::vector<std::string> r;
    for (const auto& l : linhas) r.push_back(core::FromCodePoints(l));
    return r;
}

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
    Montar(&NFE, nullptr, [&] {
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
    });
}

void TFscNFeDANFeESCPOS::Montar(const nfe::TNFe* NFE, const nfe::TInfEventoCollectionItem* Evento,
                                const std::function<void()>& Secoes) {
    FpNFe = NFE;
    FpEvento = Evento;
    FLinhas.clear();
    try {
        Secoes();
    } catch (...) {
        FLinhas.clear();
        FpNFe = nullptr;
        FpEvento = nullptr;
        FPosPrinter->Buffer().Clear();
        throw;
    }
    std::vector<std::string> linhas;
    linhas.swap(FLinhas);
    FpNFe = nullptr;
    FpEvento = nullptr;
    // Only now may the buffer start sending (LinhasBuffer): the receipt is whole.
    for (const std::string& l : linhas) FPosPrinter->Buffer().Add(l);
}

// ---- Helpers.

void TFscNFeDANFeESCPOS::Linha(const std::string& ALinha) { FLinhas.push_back(ALinha); }

int TFscNFeDANFeESCPOS::Largura() const { return FPosPrinter->ColunasFonteCondensada(); }

std::string TFscNFeDANFeESCPOS::Ajustar(const std::string& ATexto) const {
    return nfe::PreencherNosSeparadores(ATexto, Largura(), "|");
}

std::string TFscNFeDANFeESCPOS::Quebrar(const std::string& ATexto) const {
    return nfe::QuebrarLinhas(ATexto, Largura());
}

std::string TFscNFeDANFeESCPOS::TextoEValor(const std::string& ATexto, const std::string& AValor,
                                            int ALargura) const {
    const int largura = ALargura > 0 ? ALargura : Largura();
    const std::string texto = core::Trim(ATexto);
    if (nfe::TamanhoTexto(texto) + 1 + nfe::TamanhoTexto(AValor) <= largura)
        return nfe::PreencherNosSeparadores(texto + "|" + AValor, largura, "|");
    std::vector<std::string> linhas = core::SplitLines(nfe::QuebrarLinhas(texto, largura));
    if (linhas.empty()) linhas.emplace_back();
    const std::string ultima = SemBrancosNoFim(linhas.back());
    if (nfe::TamanhoTexto(ultima) + 1 + nfe::TamanhoTexto(AValor) <= largura)
        linhas.back() = ultima + Brancos(largura - nfe::TamanhoTexto(ultima) - nfe::TamanhoTexto(AValor)) + AValor;
    else
        linhas.push_back(nfe::PreencherAEsquerda(AValor, largura));
    return JuntarLinhas(linhas);
}

std::string TFscNFeDANFeESCPOS::TextoEValorNumaLinha(const std::string& ATexto, const std::string& AValor) const {
    const int largura = Largura();
    const int colunasTexto = largura - 1 - nfe::TamanhoTexto(AValor);
    // A value that leaves no room for any text keeps the general layout.
    if (colunasTexto < 1) return TextoEValor(ATexto, AValor);
    return nfe::PreencherNosSeparadores(Abreviar(core::Trim(ATexto), colunasTexto) + "|" + AValor, largura, "|");
}

std::string TFscNFeDANFeESCPOS::TextoQuantidade(core::Currency AQuantidade) const {
    if (CasasDecimais.Formato == nfe::TDetFormato::tdetMascara) return FormatQuantidade(AQuantidade.ToDouble(), false);
    int casas = 4;   // the value keeps ten-thousandths, as the layout does
    for (int64_t resto = AQuantidade.Raw(); casas > 0 && resto % 10 == 0; resto /= 10) --casas;
    if (casas == 0) return FormatQuantidade(AQuantidade.ToDouble(), false);
    return nfe::FormatarFloatBR(AQuantidade.ToDouble(),
                                nfe::MascaraDecimal(std::max(casas, CasasDecimais.Get_qCom()), true));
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
    const std::string fantasia = Texto(emit.xFant);
    if (!core::Trim(fantasia).empty()) Linha("</ce><c><n>" + Dados(Quebrar(fantasia)) + "</n>");
    // The name in bold after the CNPJ, both wrapped at blanks.
    const std::string cnpj = nfe::FormatarCNPJ(emit.CNPJCPF) + " ";
    const std::string nome = Quebrar(cnpj + Texto(emit.xNome));
    if (nome.compare(0, cnpj.size(), cnpj) == 0)
        Linha("</ce><c>" + Dados(cnpj) + "<n>" + Dados(nome.substr(cnpj.size())) + "</n>");
    else
        Linha("</ce><c>" + Dados(nome));
    Linha("<c>" + Dados(Quebrar(Texto(core::Trim(end.xLgr) + ", " + core::Trim(end.nro) + "  " +
                                      core::Trim(end.xCpl) + "  " + core::Trim(end.xBairro) + " " +
                                      core::Trim(end.xMun) + "-" + core::Trim(end.UF)))));
    if (!end.fone.empty()) Linha("</ce></fn>Fone: <n>" + Dados(nfe::FormatarFone(end.fone)) + "</n>");
}

void TFscNFeDANFeESCPOS::MontarTituloDocumento() {
    Linha("</ce><c><n>" + Quebrar("Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica") + "</n>");
    MontarAvisosAmbiente();
}

void TFscNFeDANFeESCPOS::MontarAvisosAmbiente() {
    if (FpNFe->Ide.tpAmb == nfe::TdfeTipoAmbiente::taHomologacao)
        Linha("</ce><c><n>" + Quebrar("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL") + "</n>");
    if (FpNFe->Ide.tpEmis != nfe::TdfeTipoEmissao::teNormal && core::Trim(FpNFe->procNFe.nProt).empty()) {
        // Expanded print: half as many columns.
        Linha("</ce><e>" + nfe::QuebrarLinhas("EMITIDA EM CONTINGÊNCIA", Largura() / 2) + "</e>");
        Linha("<c>Pendente de autorização");
    }
}

// The item list is a table. Each column is as wide as its widest text, the
// heading's included, and the heading is laid out with the same widths, so
// every column lines up with its heading at any width. With
// ImprimeEmUmaLinha an item takes one line when the description keeps at
// least the room of its heading; otherwise every item takes two: number,
// code and description (wrapped under the description's heading), then
// quantity, unit, unit value and total. When the two value headings do not
// fit whole, they go on two lines ("Valor" over "unit." and "total").
void TFscNFeDANFeESCPOS::MontarListaItens() {
    if (!ImprimirItens) return;
    struct TItem {
        std::string N, C, D, Q, U, V, T;
    };
    const auto tam = [](const std::string& t) { return nfe::TamanhoTexto(t); };
    const int largura = Largura();
    int cw = tam("Código"), qw = tam("Qtde"), uw = tam("Un"), vw = 0, tw = 0;
    std::vector<TItem> itens;
    for (int i = 0; i < FpNFe->Det.Count(); ++i) {
        const nfe::TProd& p = FpNFe->Det[i].Prod;
        TItem it{nfe::ZerosAEsquerda(p.nItem, 3), core::Trim(Texto(ManterCodigo(p.cEAN, p.cProd))),
                 core::Trim(Texto(p.xProd)), TextoQuantidade(p.qCom), core::Trim(Texto(p.uCom)),
                 FormatValorUnitario(p.vUnCom), Dinheiro(p.vProd)};
        cw = std::max(cw, tam(it.C));
        qw = std::max(qw, tam(it.Q));
        uw = std::max(uw, tam(it.U));
        vw = std::max(vw, tam(it.V));
        tw = std::max(tw, tam(it.T));
        itens.push_back(std::move(it));
    }
    const int rotulo = tam("Valor unit.");   // as wide as "Valor total"
    const int meioRotulo = tam("Valor");     // "unit." and "total" as well
    const int recuo = 3 + 1 + cw + 1;        // where the description starts
    const auto valores = [&](const std::string& q, const std::string& u, const char* x, const std::string& v,
                             const std::string& t, int vLarg, int tLarg) {
        return nfe::PreencherAEsquerda(q, qw) + " " + nfe::PreencherADireita(u, uw) + x +
               nfe::PreencherAEsquerda(v, vLarg) + " " + nfe::PreencherAEsquerda(t, tLarg);
    };
    const auto inicio = [&](const std::string& n, const std::string& c) {
        return nfe::PreencherADireita(n, 3) + " " + nfe::PreencherADireita(c, cw) + " ";
    };

    const int vUma = std::max(vw, rotulo), tUma = std::max(tw, rotulo);
    const int dw = largura - (recuo + 1 + qw + 1 + uw + 3 + vUma + 1 + tUma);
    const bool umaLinha = ImprimeEmUmaLinha && dw >= tam("Descrição");

    const int resto = largura - (qw + 1 + uw + 3 + 1);
    const bool rotulosInteiros = resto >= std::max(vw, rotulo) + std::max(tw, rotulo);
    const int tDuas = std::max(tw, rotulosInteiros ? rotulo : meioRotulo);
    const int vDuas = resto - tDuas;
    const bool colunasCabem = vDuas >= std::max(vw, rotulosInteiros ? rotulo : meioRotulo);
    const bool descricaoAlinhada = recuo + tam("Descrição") <= largura;

    if (umaLinha) {
        Linha("</ae><c>" + inicio("#", "Código") + nfe::PreencherADireita("Descrição", dw) + " " +
              valores("Qtde", "Un", "   ", "Valor unit.", "Valor total", vUma, tUma));
    } else {
        Linha("</ae><c>" + (descricaoAlinhada ? inicio("#", "Código") + "Descrição" : Quebrar("# Código Descrição")));
        if (!colunasCabem)
            Linha("</ae><c>" + TextoEValor("Qtde Un Valor unit.", "Valor total"));
        else if (rotulosInteiros)
            Linha("</ae><c>" + valores("Qtde", "Un", "   ", "Valor unit.", "Valor total", vDuas, tDuas));
        else
            Linha("</ae><c>" + valores("Qtde", "Un", "   ", "Valor", "Valor", vDuas, tDuas) + "\r\n" +
                  valores("", "", "   ", "unit.", "total", vDuas, tDuas));
    }

    for (int i = 0; i < FpNFe->Det.Count(); ++i) {
        const auto& det = FpNFe->Det[i];
        const nfe::TProd& p = det.Prod;
        const TItem& it = itens[static_cast<size_t>(i)];
        if (umaLinha) {
            Linha("</ae><c>" + Dados(inicio(it.N, it.C) + nfe::PreencherADireita(it.D, dw) + " " +
                                     valores(it.Q, it.U, " X ", it.V, it.T, vUma, tUma)));
        } else {
            std::string descricao;
            if (descricaoAlinhada) {
                // The lines after the first stay under the heading while
                // that leaves them half the width; else they take it whole.
                const int recuoSeguintes = largura - recuo >= largura / 2 ? recuo : 0;
                std::vector<std::string> linhas = QuebrarPalavras(it.D, largura - recuo, largura - recuoSeguintes);
                for (size_t k = 0; k < linhas.size(); ++k)
                    linhas[k] = (k == 0 ? inicio(it.N, it.C) : Brancos(recuoSeguintes)) + linhas[k];
                descricao = JuntarLinhas(linhas);
            } else {
                descricao = Quebrar(it.N + " " + it.C + " " + it.D);
            }
            Linha("</ae><c>" + Dados(descricao));
            Linha("</ae><c>" + Dados(colunasCabem ? valores(it.Q, it.U, " X ", it.V, it.T, vDuas, tDuas)
                                                  : TextoEValor(it.Q + " " + it.U + " X " + it.V, it.T)));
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
        if (!det.infAdProd.empty()) Linha("<c>" + Dados(Quebrar(QuebrasNosPontoEVirgula(Texto(det.infAdProd)))));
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
    // Expanded print: half as many columns.
    if (desconto || acrescimos > zero)
        Linha("</ae><e>" + TextoEValor("Valor a Pagar R$", Dinheiro(tot.vNF), Largura() / 2) + "</e>");
}

void TFscNFeDANFeESCPOS::MontarBlocoPagamentos() {
    Linha("<c>" + Ajustar("FORMA DE PAGAMENTO | Valor Pago"));
    for (int i = 0; i < FpNFe->pag.Count(); ++i) {
        const auto& pg = FpNFe->pag[i];
        Linha("<c>" + TextoEValorNumaLinha(nfe::TdfeFormaPagamentoToDescricao(pg.tPag), Dinheiro(pg.vPag)));
    }
    // The printer's change when it is set, else the invoice's own.
    const core::Currency zero;
    const core::Currency troco = vTroco > zero ? vTroco : FpNFe->pag.vTroco;
    if (troco > zero) Linha("<c>" + Ajustar("Troco R$|" + Dinheiro(troco)));
}

void TFscNFeDANFeESCPOS::MontarBlocoConsultaChave() {
    Linha("</ce><c>" + Quebrar("Consulte pela Chave de Acesso em "));
    // An address has no blanks: cut at the width, as the printer would.
    Linha("</ce><c>" + Dados(JuntarLinhas(QuebrarPalavras(Texto(TextoConsultaChave()), Largura(), Largura()))));
    // Blanks only between the groups of four: a group never splits.
    Linha("</ce><c>" + Quebrar(nfe::FormatarChaveAcesso(nfe::SomenteDigitos(FpNFe->infNFe.ID))));
}

std::string TFscNFeDANFeESCPOS::TextoConsultaChave() const {
    const std::string& guardado = FpNFe->infNFeSupl.urlChave;
    if (!core::Trim(guardado).empty()) return guardado;
    nfe::TFscNFe* comp = GetFscNFe();
    if (!comp) throw core::Exception("Componente FscNFe não atribuído");
    const double versao = FpNFe->infNFe.GetVersao();
    // Layouts before 4.00 have no urlChave. The authority's consultation
    // page does not depend on the layout, so for such an invoice, when the
    // settings hold no address for its own layout, the 4.00 one serves.
    if (versao < 4.00) {
        const std::string uf = nfe::CodigoUFParaSiglaTabela(FpNFe->Ide.cUF);
        for (double v : {versao, 4.00}) {
            const std::string url = comp->LerURLDeParams("NFCe", uf, FpNFe->Ide.tpAmb, "URL-ConsultaNFCe", v);
            if (!url.empty()) return url;
        }
    }
    return comp->GetURLConsultaNFCe(FpNFe->Ide.cUF, FpNFe->Ide.tpAmb, versao);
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
    Linha("</ce><c>" + Dados(Quebrar(Texto(id + " " + core::Trim(dest.xNome)))));

    const auto& e = dest.EnderDest;
    std::string endereco = core::Trim(e.xLgr);
    if (!core::Trim(e.xLgr).empty()) endereco += " " + core::Trim(e.nro);
    for (const std::string* parte : {&e.xCpl, &e.xBairro, &e.xMun, &e.UF}) endereco += " " + core::Trim(*parte);
    endereco = Texto(endereco);
    // Empty parts leave runs of blanks; they collapse to one.
    while (endereco.find("  ") != std::string::npos) endereco = core::StringReplaceAll(endereco, "  ", " ");
    endereco = core::Trim(endereco);
    if (!endereco.empty()) Linha("<c>" + Dados(Quebrar(endereco)));
}

void TFscNFeDANFeESCPOS::MontarIdentificacaoNFCe() {
    const auto& ide = FpNFe->Ide;
    // Lines break only between these parts: the date keeps its time, the
    // number its label, and the copy moves to a line of its own only when
    // the whole does not fit.
    Linha("</n></ce><c>" + QuebrarEntrePartes({"NFC-e", "nº " + nfe::ZerosAEsquerda(ide.nNF, 9),
                                                 "Série " + nfe::ZerosAEsquerda(ide.serie, 3), DataHora(ide.dEmi),
                                                 ViaConsumidor ? "Via Consumidor" : "Via Empresa"},
                                                Largura()));
    const std::string nProt = core::Trim(FpNFe->procNFe.nProt);
    if (ide.tpEmis != nfe::TdfeTipoEmissao::teOffLine || !nProt.empty()) {
        Linha("<c>" + Dados(Quebrar("Protocolo de Autorização: " + Texto(nProt))));
        if (FpNFe->procNFe.dhRecbto.Value != 0)
            Linha("<c>" +
                  QuebrarEntrePartes({"Data", "de", "Autorização", DataHora(FpNFe->procNFe.dhRecbto)}, Largura()) +
                  "</fn>");
    }
}

void TFscNFeDANFeESCPOS::MontarObservacoesFisco() {
    const std::string t = Texto(FpNFe->InfAdic.infAdFisco);
    if (!core::Trim(t).empty()) Linha("<c>" + Dados(Quebrar(QuebrasNosPontoEVirgula(t))));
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
        Linha("<c>" + Dados(core::Trim(Texto(proc.nProt))) + " " +
              (proc.dhRecbto.Value != 0 ? DataHora(proc.dhRecbto) : "") + "</fn>");
        Linha("</linha_simples>");
    }
}

void TFscNFeDANFeESCPOS::MontarObservacoesContribuinte() {
    const std::string t = Texto(FpNFe->InfAdic.infCpl);
    if (!core::Trim(t).empty()) Linha("<c>" + Dados(Quebrar(QuebrasNosPontoEVirgula(t))));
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
    if (!Sistema.empty()) Linha("</ce><c>" + Dados(Quebrar(Texto(Sistema))));
    if (!Site.empty()) Linha("</ce><c>" + Dados(Quebrar(Texto(Site))));
    Linha(FPosPrinter->CortaPapel ? "</corte_total>" : "</pular_linhas>");
}

// ---- Free report.

void TFscNFeDANFeESCPOS::ImprimirRelatorio(const std::vector<std::string>& ATexto, int AVias, bool ACortaPapel,
                                           bool ALogo) {
    if (!FPosPrinter) throw core::Exception("Componente PosPrinter não associado");
    Montar(nullptr, nullptr, [&] {
        Linha(std::string("</zera>") + (ALogo ? "</ce></logo>" : "") + "</ae>");
        for (const std::string& l : ATexto) Linha(l);
        Linha(ACortaPapel ? "</corte_parcial>" : "</pular_linhas>");
    });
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
    Montar(&nfe, evento, [&] {
        MontarCabecalhoEmitente();
        MontarIdentificacaoEvento();
        MontarBlocoConsumidor();
        MontarDetalhesEvento();
        MontarBlocoQRCode(true);
        MontarRodape();
    });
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
    Linha(Quebrar(nfe::FormatarChaveAcesso(nfe::SomenteDigitos(FpNFe->infNFe.ID))));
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
    Linha(rotulo("Status:") + Dados(Texto(ret.xMotivo)));
    Linha(rotulo("Protocolo:") + Dados(Texto(ret.nProt)));
    // Without the authority's reply the event has no registration yet: the
    // label stands empty, as the status and the protocol above it.
    Linha(rotulo("Registro:") + (ret.dhRegEvento.Value != 0 ? DataHora(ret.dhRegEvento) : ""));
    Linha("</linha_simples>");
}

void TFscNFeDANFeESCPOS::MontarDetalhesEvento() {
    const nfe::TDetEvento& det = FpEvento->InfEvento.detEvento;
    if (!det.xJust.empty()) {
        Linha("</linha_simples>");
        Linha("</fn></ce><n>JUSTIFICATIVA</n>");
        Linha("</fn></ae>" + Dados(Texto(det.xJust)));
    } else if (!det.xCorrecao.empty()) {
        Linha("</linha_simples>");
        Linha("</fn></ce><n>CORREÇÃO</n>");
        Linha("</fn></ae>" + Dados(Texto(det.xCorrecao)));
    }
}

void TFscNFeDANFeESCPOS::ImprimirEVENTO(const nfe::TNFe* NFE) { ImprimirDANFECancelado(NFE); }

} // namespace receipt
