/*
 * Writes the lines of registers 50, 51, 53, 54 and 55 from the invoices and GNRE guides of the
 * declaration. A single pass over the documents checks each one, builds the fields its registers
 * share and adds lines to a separate block per register; a second loop does the guides. The blocks
 * are joined at the end, so the result is ordered by register although the work goes document by
 * document. The field widths of each line add up to 126 characters, so a change to one field has
 * to be balanced by another.
 */
#include <string>
#include <string_view>
#include <utility>

#include "core/Text.h"
#include "sintegra/Sintegra.h"
#include "sintegra/SintegraRegistros.h"

namespace sintegra {

using namespace registros;

namespace {

// Ruler lines of the diagnostic form, naming the columns of each register.
constexpr std::string_view kRegua50 =
    "50CNPJ---------- IE------------ Data---- UF Md Ser Numero CFOP E Valor Total-- Base ICMS---- Valor ICMS--- "
    "Isentas------ Outras------- Aliq S";
constexpr std::string_view kRegua51 =
    "51CNPJ---------- IE------------ Data---- UF Ser Numero CFOP Valor ------- Valor IPI---- Isentas------ "
    "Outras------- Vazio--------------- S";
constexpr std::string_view kRegua54 =
    "54CNPJ---------- Md Ser Numero CFOP CST Itm CodProduto---- Quantidade- ValorProduto Desconto---- "
    "BaseICMS---- BaseICMSST-- IPI--------- Aliq";

// The registration that registers 50, 51 and 53 write for the other party
// of a document: "ISENTO" when none is given.
std::string TextoInscricao(const TNF& nf) {
    // Trim serves the test only: a text of blanks counts as missing, but a registration that is
    // given comes back with its blanks.
    return core::Trim(nf.GetInscEstadual()).empty() ? std::string("ISENTO") : nf.GetInscEstadual();
}

} // namespace

// Registers 50, 51, 53, 54 and 55: the invoices of NF (models 1, 4, 6, 21
// and 22) with their ICMS lines, IPI lines, tax-substitution lines and
// items, then the GNRE guides. Each group follows the documents in list
// order; a document's checks run before its lines are written.
TBlocoSintegra TSintegra::EscreverRegistros5x() {
    const INFLista documentos = FNF;
    const IGNRELista guias = FGuiaGNRE;
    const IEmpresa empresa = FEmpresa;
    // Gathered once before the loop, as every item line below looks its product up here.
    const TCodigosProduto produtosDeclarados(*this);

    // One document can add to four of these groups, so each register needs a block of its own
    // until the final joining.
    TBlocoSintegra g50, g51, g53, g54, g55;
    // Added before any line, so that each ruler heads its group. Registers 53 and 55 get none.
    if (ExibirSeparadores) {
        g50.Regua(kRegua50);
        g51.Regua(kRegua51);
        g54.Regua(kRegua54);
    }

    for (int i = 0; i < documentos->Count(); ++i) {
        const INF nf = documentos->GetItem(i);
        // Models 7 to 11 and 26 are left out without a message, since the transport registers take
        // them.
        if (ModeloConhecimento(nf->Modelo)) continue;   // registers 70 and 71
        if (!ModeloNotaFiscal(nf->Modelo)) {
            // No register of this file takes the document: say so rather
            // than leave it out unnoticed.
            Check(false,
                  "NF: Modelo \"%d\" da Nota Fiscal \"%d\" não é informado nos registros 50 a 54 nem no 70; "
                  "documento não gerado!",
                  nf->Modelo, nf->Numero);
            // Nothing is written for such a document, not even its item lines.
            continue;
        }

        // The replaced text is used both for the check and for the written field, so "ISENTO" is
        // what gets validated when no registration is given.
        const std::string inscricao = TextoInscricao(*nf);
        const std::string& uf = nf->GetUF();
        const std::string& cnpj = nf->GetCNPJ();
        const INFICMSLista icms = nf->GetNFICMS();
        const INFItemLista itens = nf->GetNFItem();
        const INFIPILista ipi = nf->GetNFIPI();
        const INFSTLista st = nf->GetNFST();

        // "EX" stands for the other party abroad, which the CFOPs of
        // imports and exports require; it is not a state but it is valid
        // here.
        Check(UFExiste(uf) || uf == "EX", "NF: UF \"%s\" digitada inválida!", uf);
        Check(CPFCNPJValido(cnpj), "NF: CNPJ/CPF \"%s\" inválido!", cnpj);
        Check(InscEstadualValida(inscricao, uf), "NF: Incr. Estadual \"%s\" Inválida para \"%s\"", inscricao, uf);
        // Compares whole days with both ends included, so the time of issue doesn't matter.
        Check(NoPeriodo(*this, nf->Data), "NF: Data \"%s\" não corresponde ao período informado \"%s à %s\"!",
              DataCurta(nf->Data), DataCurta(DataInicial), DataCurta(DataFinal));
        // The upper limit is the largest number that fits the six-digit field.
        Check(static_cast<double>(nf->Numero), 1.0, 999999.0, "NF: Número da Nota Fiscal inválido!");
        // When this check returns after a failure, the branch for an empty list further down still
        // writes a line.
        Check(icms->Count() > 0, "NF: Informe as alíquotas para a Nota Fiscal \"%d\"", nf->Numero);

        // The head shared by registers 50 and 53 (51 has no model).
        std::string cabecalho = PreencheEsquerda(cnpj, 14, U'0');
        // Tax number, registration, date and state make 14 + 14 + 8 + 2 = 38 characters. The model
        // is kept apart so that register 51 can use the same head.
        cabecalho += PreencheDireita(inscricao, 14, U' ');
        cabecalho += FormataData(nf->Data);
        cabecalho += PreencheDireita(uf, 2, U' ');
        // Model, series and number are formatted once, because the ICMS, item and tax-substitution
        // lines repeat them.
        const std::string modelo = FormataInteiro(nf->Modelo, 2, U'0', "Registros 50 a 54", "Modelo");
        const std::string serie = PreencheDireita(nf->GetSerie(), 3, U' ');
        const std::string numero = FormataInteiro(nf->Numero, 6, U'0', "Registros 50 a 54", "Numero");
        const std::string emitente = TipoEmitenteToStr(nf->TipoEmitente);
        const std::string situacao = SituacaoToStr(nf->Situacao);

        // Register 50: one line per CFOP and rate; a document without them
        // still gets one line, with CFOP 1000 and no values.
        if (icms->Count() == 0) {
            std::string l = "50" + cabecalho + modelo + serie + numero;
            l += PreencheEsquerda("1000", 4, U'0');
            l += PreencheDireita(emitente, 1, U' ');
            // Five zero fields stand for the total, the ICMS base, the ICMS value, the exempt and
            // the other amounts. The line is as long as a normal one: 2 + 38 + 2 + 3 + 6 + 4 + 1 +
            // 65 + 4 + 1 = 126.
            for (int v = 0; v < 5; ++v) l += FormataInteiro(0, 13, U'0', "Registro 50", "Valor");
            l += FormataInteiro(0, 4, U'0', "Registro 50", "Aliquota");
            l += situacao;
            g50.Registro(l);
        }
        for (int j = 0; j < icms->Count(); ++j) {
            const INFICMS linha = icms->GetItem(j);
            // 99.99 is the highest rate that four digits with two implied decimals can show; 17 is
            // written as "1700".
            Check(linha->Aliquota.ToDouble(), 0.0, 99.99, "NFItem: aliquota inválida!");
            Check(linha->CFOP != 0, "NF: CFOP é campo obrigatório!");
            Check(linha->ValorTotal > Currency(), "NF: Valor Total para o CFOP/Aliquota é obrigatório!");
            Check(CFOPExiste(linha->CFOP), "NF: Código do CFOP \"%d\" digitado Inválido!", linha->CFOP);
            // The first digit of the CFOP tells where the other party must be: 5102 gives '5' and
            // requires the informant's own state, 6102 gives '6' and requires a different one.
            // std::to_string never returns an empty text, so index 0 exists even for CFOP 0.
            switch (std::to_string(linha->CFOP)[0]) {
            case '1':
            case '5':
                Check(uf == empresa->GetUF(),
                      "NF: Para CFOP's começados em \"1\" ou \"5\" a UF deve ser igual ao do Informante!");
                break;
            case '2':
            case '6':
                Check(uf != empresa->GetUF(),
                      "NF: Para CFOP's começados em \"2\" ou \"6\" a UF deve ser diferente da do Informante!");
                break;
            // Takes 3 and 7, and also every first character not listed above, so a CFOP of 0 is
            // tested against "EX" too.
            default:
                Check(uf == "EX", "NF: Para CFOP's começados em \"3\" ou \"7\" a UF deve ser \"EX\"!");
                break;
            }

            std::string l = "50" + cabecalho + modelo + serie + numero;
            l += FormataInteiro(linha->CFOP, 4, U'0', "Registro 50", "CFOP");
            l += PreencheDireita(emitente, 1, U' ');
            // Amounts carry no decimal sign: 1234.56 in 13 digits with two implied decimals is
            // "0000000123456".
            l += FormataValor(linha->ValorTotal, 13, 2, U'0', "Registro 50", "ValorTotal");
            l += FormataValor(linha->BaseICMS, 13, 2, U'0', "Registro 50", "BaseICMS");
            l += FormataValor(linha->ValorICMS, 13, 2, U'0', "Registro 50", "ValorICMS");
            l += FormataValor(linha->IsentasNTribut, 13, 2, U'0', "Registro 50", "IsentasNTribut");
            l += FormataValor(linha->Outras, 13, 2, U'0', "Registro 50", "Outras");
            l += FormataValor(linha->Aliquota, 4, 2, U'0', "Registro 50", "Aliquota");
            l += situacao;
            g50.Registro(l);
        }

        // Register 54: the items.
        const std::string cabecalho54 = PreencheEsquerda(cnpj, 14, U'0') + modelo + serie + numero;
        std::string l;   // one buffer for every item line of the document
        for (int j = 0; j < itens->Count(); ++j) {
            const INFItem item = itens->GetItem(j);
            // The comparison is exact, so a code that differs in case or in a trailing blank
            // counts as undeclared.
            Check(produtosDeclarados.Contem(item->CodProduto), "Registro 54: Produto \"%s\" não consta no registro 75!",
                  item->CodProduto);
            Check(CSTValido(item->CST), "NFItem: CST \"%s\" inválido!", item->CST);
            Check(CFOPExiste(item->CFOP), "NF: Código do CFOP \"%d\" digitado Inválido!", item->CFOP);
            // Three digits are all the item number field has room for.
            Check(static_cast<double>(item->NumItem), 1.0, 999.0, "NFItem: Número do Item inválido");

            // assign starts the line afresh in the buffer already there. Without it, each item
            // would be added behind the previous one.
            l.assign("54").append(cabecalho54);
            AnexaInteiro(l, item->CFOP, 4, U'0', "Registro 54", "CFOP");
            AnexaDireita(l, item->CST, 3, U' ');
            AnexaInteiro(l, item->NumItem, 3, U'0', "Registro 54", "NumItem");
            AnexaDireita(l, item->CodProduto, 14, U' ');
            // The quantity is a double and is first rounded to four decimals; 2.5 then becomes
            // "00000002500" with three implied decimals. A quantity that isn't finite, or from
            // 9.0e14 on, raises and ends the writing of the block.
            AnexaValor(l, Quantidade(item->Quantidade), 11, 3, U'0', "Registro 54", "Quantidade");
            AnexaValor(l, item->ValorProduto, 12, 2, U'0', "Registro 54", "ValorProduto");
            AnexaValor(l, item->Desconto, 12, 2, U'0', "Registro 54", "Desconto");
            AnexaValor(l, item->BaseICMS, 12, 2, U'0', "Registro 54", "BaseICMS");
            AnexaValor(l, item->BaseICMSST, 12, 2, U'0', "Registro 54", "BaseICMSST");
            AnexaValor(l, item->IPI, 12, 2, U'0', "Registro 54", "IPI");
            AnexaValor(l, item->Aliquota, 4, 2, U'0', "Registro 54", "Aliquota");
            g54.Registro(l);
        }

        // Register 54: freight, insurance and other expenses of the
        // document, each as a line with its reserved item number and the
        // value in the discount/accessory-expense field. They take the
        // CFOP of the first item, or of the first ICMS line when the
        // document has no item.
        if (icms->Count() > 0) {
            // The enclosing test guarantees a first ICMS line, so the second choice always has an
            // element to read. It also means that a document without ICMS lines gets no expense
            // lines, even when it has items.
            const int16_t cfop = itens->Count() > 0 ? itens->GetItem(0)->CFOP : icms->GetItem(0)->CFOP;
            const struct {
                Currency valor;
                const char* numeroItem;
            } extras[] = {{nf->Frete, "991"}, {nf->Seguro, "992"}, {nf->DespAcessoria, "999"}};
            // The order of the array is the order of the lines: freight, insurance, other
            // expenses.
            for (const auto& extra : extras) {
                // An expense without a value gets no line, so a document adds between zero and
                // three of them.
                if (extra.valor == Currency()) continue;
                std::string l = "54" + cabecalho54;
                l += FormataInteiro(cfop, 4, U'0', "Registro 54", "CFOP");
                // Tax status and product code are left blank, as an expense belongs to no product.
                l += PreencheDireita("", 3, U' ');
                // Width 0 writes the number as it stands; it already has the three characters of
                // the item field.
                l += PreencheDireita(extra.numeroItem, 0, U' ');
                l += PreencheDireita("", 14, U' ');
                l += FormataInteiro(0, 11, U'0', "Registro 54", "Quantidade");
                l += FormataInteiro(0, 12, U'0', "Registro 54", "ValorProduto");
                l += FormataValor(extra.valor, 12, 2, U'0', "Registro 54", "Desconto");
                // Forty zeros cover the last four fields at once: ICMS base, substitution base and
                // IPI with 12 each, and the rate with 4.
                l += PreencheEsquerda("", 40, U'0');
                g54.Registro(l);
            }
        }

        // Register 51: IPI per CFOP.
        for (int j = 0; j < ipi->Count(); ++j) {
            const INFIPI linha = ipi->GetItem(j);
            Check(CFOPExiste(linha->CFOP), "NFIPI: Código do CFOP \"%d\" digitado Inválido!", linha->CFOP);
            // The head is followed directly by the series, without the model, which makes this
            // part two characters shorter than in registers 50 and 53.
            std::string l = "51" + cabecalho + serie + numero;
            l += FormataInteiro(linha->CFOP, 4, U'0', "Registro 51", "CFOP");
            l += FormataValor(linha->Valor, 13, 2, U'0', "Registro 51", "Valor");
            l += FormataValor(linha->ValorIPI, 13, 2, U'0', "Registro 51", "ValorIPI");
            l += FormataValor(linha->IsentaNTrib, 13, 2, U'0', "Registro 51", "IsentaNTrib");
            l += FormataValor(linha->Outras, 13, 2, U'0', "Registro 51", "Outras");
            // Twenty blanks bring the status to the last position: 2 + 38 + 3 + 6 + 4 + 52 + 20 =
            // 125, and the status is character 126.
            l += PreencheDireita("", 20, U' ');
            l += situacao;
            g51.Registro(l);
        }

        // Register 53: tax substitution per CFOP.
        for (int j = 0; j < st->Count(); ++j) {
            const INFST linha = st->GetItem(j);
            Check(CFOPExiste(linha->CFOP), "NFST: Código do CFOP \"%s\" digitado Inválido!", linha->CFOP);
            std::string l = "53" + cabecalho + modelo + serie + numero;
            l += FormataInteiro(linha->CFOP, 4, U'0', "Registro 53", "CFOP");
            l += emitente;
            l += FormataValor(linha->BaseCalcICMSST, 13, 2, U'0', "Registro 53", "BaseCalcICMSST");
            l += FormataValor(linha->ICMSRetido, 13, 2, U'0', "Registro 53", "ICMSRetido");
            l += FormataValor(linha->DespAcessoria, 13, 2, U'0', "Registro 53", "DespAcessoria");
            // Here the status comes before the blanks, not at the end of the line: it is character
            // 96, and 30 blanks complete the 126.
            l += situacao;
            l += PreencheDireita("", 30, U' ');
            g53.Registro(l);
        }
    }

    // Register 55: the GNRE guides, headed by the informant.
    for (int i = 0; i < guias->Count(); ++i) {
        const IGNRE g = guias->GetItem(i);
        // The upper limits of branch, bank and year are the largest numbers their fields of 4, 3
        // and 4 digits can show.
        Check(static_cast<double>(g->Agencia), 1.0, 9999.0, "GNRE: Agência \"%d\" inválida!", g->Agencia);
        Check(static_cast<double>(g->MesRef), 1.0, 12.0, "GNRE: Mês \"%d\" de referência inválido", g->MesRef);
        Check(static_cast<double>(g->AnoRef), 1.0, 9999.0, "GNRE: Ano \"%d\" de referência inválido", g->AnoRef);
        Check(static_cast<double>(g->Banco), 1.0, 999.0, "GNRE: Código do Banco \"%d\" inválido!", g->Banco);
        Check(UFExiste(g->GetUFContribuinte()), "GNRE: UF \"%s\" Contribuinte inválida!", g->GetUFContribuinte());
        Check(UFExiste(g->GetUFFavorecido()), "GNRE: UF \"%s\" Favorecido inválida!", g->GetUFFavorecido());
        // Payment and due date are each tested against the period, so a guide paid inside it but
        // due after it is still reported.
        Check(NoPeriodo(*this, g->DataPagamento),
              "GNRE: Data de pagamento \"%s\" fora do período informado \"%s à %s\"!", DataCurta(g->DataPagamento),
              DataCurta(DataInicial), DataCurta(DataFinal));
        Check(NoPeriodo(*this, g->Vencimento),
              "GNRE: Data de vencimento \"%s\" fora do período informado \"%s à %s\"!", DataCurta(g->Vencimento),
              DataCurta(DataInicial), DataCurta(DataFinal));

        std::string l = "55";
        // The guide has no tax number of its own in the line; the informant's is repeated on each
        // one.
        l += PreencheEsquerda(empresa->GetCNPJ(), 14, U'0');
        l += PreencheDireita(empresa->GetInscEstadual(), 14, U' ');
        l += FormataData(g->DataPagamento);
        l += PreencheDireita(g->GetUFContribuinte(), 2, U' ');
        l += PreencheDireita(g->GetUFFavorecido(), 2, U' ');
        l += FormataInteiro(g->Banco, 3, U'0', "Registro 55", "Banco");
        l += FormataInteiro(g->Agencia, 4, U'0', "Registro 55", "Agencia");
        l += PreencheDireita(g->NumeroGNRE, 20, U' ');
        l += FormataValor(g->Valor, 13, 2, U'0', "Registro 55", "Valor");
        l += FormataData(g->Vencimento);
        // The month goes before the year here, unlike in the date fields: June 2010 is written as
        // "062010".
        l += FormataInteiro(g->MesRef, 2, U'0', "Registro 55", "MesRef");
        l += FormataInteiro(g->AnoRef, 4, U'0', "Registro 55", "AnoRef");
        l += PreencheDireita(g->NumConvenio, 30, U' ');
        g55.Registro(l);
    }

    // Joined in ascending register order, although item lines were built before those of 51 and
    // 53. The groups are moved into the result, so they must not be used after this.
    TBlocoSintegra bloco;
    bloco.Anexa(std::move(g50));
    bloco.Anexa(std::move(g51));
    bloco.Anexa(std::move(g53));
    bloco.Anexa(std::move(g54));
    bloco.Anexa(std::move(g55));
    return bloco;
}

} // namespace sintegra
