// Receipts of authorised NFC-e files as the authority keeps them: a layout
// 4.00 NFC-e of Bahia and a layout 3.10 one of Paraná (data/SOURCES.md),
// printed with the built-in services INI and without the invoice component,
// at 48, 42 and 32 condensed columns. Golden markup, the rolls read back from
// the Epson bytes (pictures in the build folder, QR code read by zbar), the
// layout of the narrow rolls (whole words, key groups and date-times, item
// columns under their heading, each payment beside its amount) and a failed
// receipt that sends nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFe.h"
#include "receipt/FscNFeDANFeESCPOS.h"
#include "receipt/FscPosPrinter.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/receipt/ReceiptTeste.h"
#include "tests/receipt/escpos/EscPos.h"

using namespace receipt;
using receipttest::ConferirGolden;
using receipttest::ImpressoraGravada;
using receipttest::Juntar;
using receipttest::LerDados;
using receipttest::PastaPng;

namespace {

// The markup without its tags: what the line prints (escaped "<" included).
std::string SemTags(const std::string& linha) {
    static const std::regex tag("</?[a-z_]+>");
    return std::regex_replace(linha, tag, "");
}

std::vector<std::string> Palavras(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream s(core::StringReplaceAll(texto, ";", " "));
    for (std::string p; s >> p;) r.push_back(p);
    return r;
}

// Condensed columns and the normal columns that give them on the Epson
// command set (condensed = normal / 0.75), and the roll they fit.
struct Largura {
    int condensadas;
    int normais;
    escpostest::TBobina bobina;
};
constexpr Largura kLarguras[] = {
    {48, 36, escpostest::TBobina::mm80},
    {42, 32, escpostest::TBobina::mm58},
    {32, 24, escpostest::TBobina::mm58},
};

// The BA invoice's security code (data/SOURCES.md), so that an invoice
// without infNFeSupl can have its QR code built.
const std::string kCSC = "B7F3C2A91D4E6F5A0B8C7D2E1F3A4B5C";

class ReciboNotaAutorizada : public ::testing::Test {
protected:
    void SetUp() override {
        nfe_teste::FixarFusoHorario();
        // No services file: the built-in INI answers.
        comp.Configuracoes().Arquivos().SetIniServicos(pasta.path + "/nao-existe.ini");
        comp.Configuracoes().Geral().SetIdCSC("1");
        comp.Configuracoes().Geral().SetCSC(kCSC);
        danfe.SetFscNFe(&comp);
        danfe.SetPosPrinter(&imp.Printer);
        danfe.Sistema = "PDV Loja - sistema de frente de caixa";
        ba.SetXMLString(LerDados("nfeProc_v400_nfce_ba.xml"));
        pr.SetXMLString(LerDados("nfeProc_v310_nfce_pr.xml"));
    }
    void TearDown() override {
        nfe::ObterTimeZoneConf().SetModoDeteccao(nfe::TTimeZoneModoDeteccao::tzSistema);
    }

    std::vector<std::string> Marcacao(const nfe::TNFe& n, int normais) {
        imp.Printer.ColunasFonteNormal = normais;
        imp.Printer.Buffer().Clear();
        danfe.MontarCupom(n, false);
        return imp.Printer.Buffer().Linhas();
    }

    // The lines printed on the roll for the receipt of n.
    escpostest::TTrilha Rolo(const nfe::TNFe& n, const Largura& l, const std::string& png = "") {
        imp.Printer.ColunasFonteNormal = l.normais;
        imp.Enviado.clear();
        danfe.ImprimirDANFE(&n);
        const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado, l.bobina);
        EXPECT_TRUE(r.Ok()) << r.Erro << " at " << r.PosicaoErro;
        if (!png.empty()) escpostest::SalvarPng(r.Trilha, png);
        return r.Trilha;
    }

    pdvtest::TempDir pasta{"pdv-nfce-real"};
    nfe::TFscNFe comp;
    ImpressoraGravada imp;
    TFscNFeDANFeESCPOS danfe;
    nfe::TNFe ba, pr;
};

TEST_F(ReciboNotaAutorizada, MarcacaoDouradaComESemOComponente) {
    ASSERT_FALSE(ba.infNFeSupl.qrCode.empty());
    for (const Largura& l : kLarguras) {
        SCOPED_TRACE(l.condensadas);
        const std::string nome = "nfce-ba-" + std::to_string(l.condensadas) + ".txt";
        const std::string comComponente = Juntar(Marcacao(ba, l.normais));
        ConferirGolden(nome, comComponente);
        // The invoice carries its QR code and consultation address: the
        // settings are not needed, and not asked.
        danfe.SetFscNFe(nullptr);
        EXPECT_EQ(Juntar(Marcacao(ba, l.normais)), comComponente);
        danfe.SetFscNFe(&comp);
    }
}

// The roll of each width: its QR code as zbar reads it from the picture is
// the invoice's own; no word, key group or date-time is split, and no line
// is wider than the roll's condensed columns.
TEST_F(ReciboNotaAutorizada, RoloLidoDeVolta) {
    const std::string chave = nfe::FormatarChaveAcesso(nfe::SomenteDigitos(ba.infNFe.ID));
    std::vector<std::string> palavras;
    for (const std::string* t : {&ba.Emit.xNome, &ba.Emit.xFant, &ba.Dest.xNome, &ba.InfAdic.infCpl,
                                 &ba.Det[1].infAdProd})
        for (const std::string& p : Palavras(*t)) palavras.push_back(p);
    static const std::regex grupos("^[0-9]{4}( [0-9]{4})* ?$");

    for (const Largura& l : kLarguras) {
        SCOPED_TRACE(l.condensadas);
        const std::string png = PastaPng() + "/nfce-ba-" + std::to_string(l.condensadas) + ".png";
        const escpostest::TTrilha rolo = Rolo(ba, l, png);
        EXPECT_EQ(escpostest::LerSimbolos(png), std::vector<std::string>{"QR-Code:" + ba.infNFeSupl.qrCode});

        const std::vector<std::string> textos = rolo.Textos();
        std::string todos;
        for (const std::string& t : textos) todos += " " + t + " ";
        for (const std::string& p : palavras)
            EXPECT_NE(todos.find(" " + p + " "), std::string::npos) << "word split: " << p;
        // The key: lines of whole groups that together are the key.
        std::string chaveImpressa;
        for (const std::string& t : textos)
            if (std::regex_match(t, grupos)) chaveImpressa += (chaveImpressa.empty() ? "" : " ") + core::Trim(t);
        EXPECT_EQ(chaveImpressa, chave);
        for (const char* dataHora : {"14/07/2025 13:25:44", "14/07/2025 13:25:47"})
            EXPECT_NE(todos.find(dataHora), std::string::npos) << dataHora;
        // Condensed print is font B, 9 dots a character.
        for (const auto& linha : rolo.Todos<escpostest::TLinha>())
            EXPECT_LE(linha.LarguraPontos(), l.condensadas * 9) << linha.Texto();
    }
}

// The item list is a table at every width and in both layouts: the
// quantity, the unit value and the total end where their headings end, and
// every description starts under its heading.
TEST_F(ReciboNotaAutorizada, ColunasDosItensSobOCabecalho) {
    // Where a heading or a value ends (code points), searched from `de`.
    const auto fim = [](const std::string& linha, const std::string& texto, size_t de = 0) {
        const size_t p = linha.find(texto, de);
        return p == std::string::npos ? -1 : nfe::TamanhoTexto(linha.substr(0, p + texto.size()));
    };
    const auto inicio = [](const std::string& linha, const std::string& texto) {
        const size_t p = linha.find(texto);
        return p == std::string::npos ? -1 : nfe::TamanhoTexto(linha.substr(0, p));
    };
    struct Valores {
        std::string Q, V, T;
    };
    const std::vector<std::pair<std::string, Valores>> itens = {
        {"NOTA FISCAL", {"11,002", "4,99", "54,90"}},
        {"PÃO FRANCÊS", {"0,485", "15,90", "7,71"}},
        {"REFRIGERANTE", {"2", "8,49", "16,98"}},
    };
    for (int condensadas : {64, 48, 42, 32})
        for (bool umaLinha : {true, false}) {
            SCOPED_TRACE(std::to_string(condensadas) + (umaLinha ? " one line" : " two lines"));
            danfe.ImprimeEmUmaLinha = umaLinha;
            std::vector<std::string> linhas;
            for (const std::string& l : Marcacao(ba, condensadas * 3 / 4))
                for (const std::string& parte : core::SplitLines(SemTags(l))) linhas.push_back(parte);
            const auto cabecalho = std::find_if(linhas.begin(), linhas.end(), [](const std::string& l) {
                return l.rfind("#", 0) == 0 && l.find("Código") != std::string::npos;
            });
            ASSERT_NE(cabecalho, linhas.end());
            const auto valoresCab = std::find_if(cabecalho, linhas.end(), [](const std::string& l) {
                return l.find("Qtde") != std::string::npos;
            });
            ASSERT_NE(valoresCab, linhas.end());
            // Whole headings, or "Valor" over "unit." and "total".
            const bool rotulosInteiros = valoresCab->find("Valor unit.") != std::string::npos;
            const int fimQ = fim(*valoresCab, "Qtde");
            const int fimV = fim(*valoresCab, rotulosInteiros ? "Valor unit." : "Valor");
            const int fimT = rotulosInteiros ? fim(*valoresCab, "Valor total")
                                             : fim(*valoresCab, "Valor", valoresCab->find("Valor") + 5);
            const int inicioD = inicio(*cabecalho, "Descrição");
            for (const auto& [descricao, v] : itens) {
                SCOPED_TRACE(descricao);
                const auto item = std::find_if(cabecalho, linhas.end(), [&](const std::string& l) {
                    return l.find(descricao) != std::string::npos;
                });
                ASSERT_NE(item, linhas.end());
                EXPECT_EQ(inicio(*item, descricao), inicioD) << *item;
                const auto valores = std::find_if(item, linhas.end(), [](const std::string& l) {
                    return l.find(" X ") != std::string::npos;
                });
                ASSERT_NE(valores, linhas.end());
                // One line only where the description keeps the room of its heading.
                EXPECT_EQ(valores == item, umaLinha && condensadas == 64);
                const size_t x = valores->find(" X ");
                EXPECT_EQ(nfe::TamanhoTexto(valores->substr(0, valores->rfind(v.Q, x) + v.Q.size())), fimQ)
                    << *valores;
                EXPECT_EQ(fim(*valores, v.V, x), fimV) << *valores;
                EXPECT_EQ(fim(*valores, v.T, valores->find(v.V, x) + v.V.size()), fimT) << *valores;
                EXPECT_LE(nfe::TamanhoTexto(*valores), condensadas);
            }
        }
}

// The consultation address and the QR code: the invoice's own, exactly as
// signed, whenever it has them; built from the settings only for an invoice
// without them.
TEST_F(ReciboNotaAutorizada, EnderecosDaPropriaNotaOuDasConfiguracoes) {
    const auto linhaCom = [](const std::vector<std::string>& linhas, const std::string& trecho) {
        for (const std::string& l : linhas)
            if (l.find(trecho) != std::string::npos) return l;
        return std::string();
    };
    const std::string qrLinha = "<qrcode_error>0</qrcode_error><qrcode>";

    // Its own, also when the settings would say otherwise.
    nfe::TNFe outra = ba;
    outra.infNFeSupl.urlChave = "http://www.sefaz.ba.gov.br/nfce/consulta?c=1";
    auto linhas = Marcacao(outra, 36);
    EXPECT_EQ(linhaCom(linhas, "/nfce/consulta"), "</ce><c>" + outra.infNFeSupl.urlChave);
    EXPECT_EQ(linhaCom(linhas, qrLinha), qrLinha + TFscPosPrinter::EscaparTags(ba.infNFeSupl.qrCode) +
                                             "</qrcode><qrcode_error>0</qrcode_error>");

    // None: both from the built-in addresses of Bahia.
    outra.infNFeSupl = {};
    linhas = Marcacao(outra, 36);
    EXPECT_EQ(linhaCom(linhas, "/nfce/consulta"), "</ce><c>http://hinternet.sefaz.ba.gov.br/nfce/consulta");
    EXPECT_EQ(linhaCom(linhas, qrLinha).rfind(qrLinha + "http://hnfe.sefaz.ba.gov.br/servicos/nfce/qrcode.aspx?", 0),
              0u);

    // Layout 3.10 has no urlChave: the QR code is the invoice's, the address
    // the one of the settings, which hold it for layout 4.00 only.
    ASSERT_TRUE(pr.infNFeSupl.urlChave.empty());
    linhas = Marcacao(pr, 36);
    EXPECT_EQ(linhaCom(linhas, "/nfce/consulta"), "</ce><c>http://www.fazenda.pr.gov.br/nfce/consulta");
    EXPECT_EQ(linhaCom(linhas, qrLinha), qrLinha + TFscPosPrinter::EscaparTags(pr.infNFeSupl.qrCode) +
                                             "</qrcode><qrcode_error>0</qrcode_error>");
    imp.Printer.ColunasFonteNormal = 32;
    imp.Printer.Buffer().Clear();
    danfe.ImprimirDANFE(&pr);
    const escpostest::TResultado r = escpostest::Interpretar(imp.Enviado, escpostest::TBobina::mm58);
    ASSERT_TRUE(r.Ok()) << r.Erro;
    const std::string png = PastaPng() + "/nfce-pr-310-42.png";
    escpostest::SalvarPng(r.Trilha, png);
    EXPECT_EQ(escpostest::LerSimbolos(png), std::vector<std::string>{"QR-Code:" + pr.infNFeSupl.qrCode});
}

// The payment forms of the later technical notes, each beside its amount on
// one printed line at every width: whole where they fit, and on the 58 mm
// roll's 32 condensed columns a description too long for its amount's room
// cut short, between words or with a period inside one.
TEST_F(ReciboNotaAutorizada, FormasDePagamentoNovasComOValorNaLinha) {
    using nfe::TdfeFormaPagamento;
    struct Forma {
        TdfeFormaPagamento forma;
        double valor;
        const char* valorImpresso;
        const char* em32;   // the description on 32 columns
    };
    const Forma formas[] = {
        {TdfeFormaPagamento::fpBoletoBancario, 2.5, "2,50", "Boleto Bancário"},
        {TdfeFormaPagamento::fpDepositoBancario, 2.5, "2,50", "Depósito Bancário"},
        {TdfeFormaPagamento::fpPagamentoInstantaneo, 1234.56, "1.234,56", "PIX Dinâmico"},
        {TdfeFormaPagamento::fpTransferenciaBancaria, 2.5, "2,50", "Transferência/Carteira Dig."},
        {TdfeFormaPagamento::fpProgramaFidelidade, 2.5, "2,50", "Fidelidade/Cashback/Créd."},
        {TdfeFormaPagamento::fpPagamentoInstantaneoEstatico, 2.5, "2,50", "PIX Estático"},
        {TdfeFormaPagamento::fpCreditoEmLoja, 2.5, "2,50", "Crédito em Loja"},
        {TdfeFormaPagamento::fpPagamentoEletronicoNaoInformado, 3.5, "3,50", "Pag. Eletrônico não Inform."},
    };
    nfe::TNFe nota = ba;
    nota.pag.Clear();
    for (const Forma& f : formas) {
        nfe::TpagCollectionItem& p = nota.pag.Add();
        p.tPag = f.forma;
        p.vPag = core::Currency::FromDouble(f.valor);
    }
    for (const Largura& l : kLarguras) {
        SCOPED_TRACE(l.condensadas);
        const std::vector<std::string> textos =
            Rolo(nota, l, PastaPng() + "/nfce-formas-novas-" + std::to_string(l.condensadas) + ".png").Textos();
        std::string impresso;
        for (const std::string& t : textos) impresso += t + "\n";
        for (const Forma& f : formas) {
            const std::string descricao =
                l.condensadas == 32 ? f.em32 : nfe::TdfeFormaPagamentoToDescricao(f.forma);
            const int brancos = l.condensadas - nfe::TamanhoTexto(descricao) - nfe::TamanhoTexto(f.valorImpresso);
            ASSERT_GE(brancos, 1) << descricao;
            const std::string linha = descricao + std::string(static_cast<size_t>(brancos), ' ') + f.valorImpresso;
            EXPECT_NE(std::find(textos.begin(), textos.end(), linha), textos.end()) << linha << "\n" << impresso;
        }
    }
}

// A receipt that cannot be built sends nothing, even when the printer sends
// its buffer every few lines; one that can is sent whole, byte for byte as
// in one piece.
TEST_F(ReciboNotaAutorizada, FalhaAoMontarNaoEnviaNada) {
    imp.Printer.ColunasFonteNormal = 32;
    danfe.ImprimirDANFE(&ba);
    const std::string inteiro = imp.Enviado;
    imp.Enviado.clear();
    imp.Printer.LinhasBuffer = 5;
    danfe.ImprimirDANFE(&ba);
    EXPECT_GT(imp.Envios, 2);
    EXPECT_EQ(imp.Enviado, inteiro);

    nfe::TNFe semSupl = ba;
    semSupl.infNFeSupl = {};
    struct Caso {
        const char* nome;
        bool componente;
        std::string csc;
    };
    const Caso casos[] = {
        {"no security code to build the QR code", true, ""},
        {"no invoice component to build the addresses", false, kCSC},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        danfe.SetFscNFe(c.componente ? &comp : nullptr);
        comp.Configuracoes().Geral().SetCSC(c.csc);
        imp.Enviado.clear();
        imp.Envios = 0;
        EXPECT_THROW(danfe.ImprimirDANFE(&semSupl), std::exception);
        EXPECT_EQ(imp.Envios, 0);
        EXPECT_TRUE(imp.Enviado.empty()) << receipttest::Hex(imp.Enviado.substr(0, 64));
        EXPECT_EQ(imp.Printer.Buffer().Count(), 0);
    }
    // The next receipt prints whole, from its first line.
    danfe.SetFscNFe(&comp);
    imp.Enviado.clear();
    danfe.ImprimirDANFE(&ba);
    EXPECT_EQ(imp.Enviado, inteiro);
}

// Quantities print with the decimals they have (the layout keeps four),
// never fewer than the decimals set; whole ones without decimals.
class TDanfeQuantidade : public TFscNFeDANFeESCPOS {
public:
    using TFscNFeDANFeESCPOS::TextoQuantidade;
};

TEST(QuantidadeNoCupom, ComAsCasasQueTem) {
    struct Caso {
        int64_t decimilesimos;   // the quantity in ten-thousandths
        int casas;                     // decimals set for quantities
        const char* esperado;
    };
    const Caso casos[] = {
        {110020, 2, "11,002"}, {4850, 2, "0,485"},   {12345, 2, "1,2345"},    {20000, 2, "2"},
        {15000, 2, "1,50"},    {15000, 0, "1,5"},    {21000, 3, "2,100"},     {12345000, 2, "1.234,50"},
        {1, 2, "0,0001"},      {-4850, 2, "-0,485"}, {10000000000, 4, "1000000"},
    };
    TDanfeQuantidade danfe;
    for (const Caso& c : casos) {
        danfe.CasasDecimais.Set_qCom(c.casas);
        EXPECT_EQ(danfe.TextoQuantidade(core::Currency::FromRaw(c.decimilesimos)), c.esperado)
            << c.decimilesimos << " with " << c.casas;
    }
}

} // namespace
