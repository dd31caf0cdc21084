/*
 * Turns the fiscal printer and model-02 invoice data of a TSintegra into the fixed-width lines of
 * registers 60 and 61. Each section follows the same path: take a record from its list, run the
 * checks on its values, join the formatted fields in file order and hand the line to the block
 * that is returned at the end. The lookup of declared products is built once and shared by the
 * sections that name a product. Field widths and their order are the contract here: a changed
 * width or a swapped line shifts the fields after it.
 */
#include <string>
#include <string_view>

#include "core/DateTime.h"
#include "core/Text.h"
#include "sintegra/Sintegra.h"
#include "sintegra/SintegraRegistros.h"

namespace sintegra {

using namespace registros;

namespace registros {

// Gives the 4-character tax situation field used by 60A, 60D, 60I and 60R. One of the listed
// words, or a text without digits, is padded with blanks: "F" becomes "F" and three blanks. Any
// other text is read as a rate and written with two implied decimals, so a rate read as 18 gives
// "1800" when separators are off.
std::string CampoSituacaoTributaria(const TSintegra& s, std::string_view situacao) {
    static constexpr std::string_view palavras[] = {"F", "I", "N", "CANC", "DESC", "ISS"};
    for (auto p : palavras)
        if (situacao == p) return s.PreencheDireita(situacao, 4, U' ');
    if (TSintegraObject::ApenasDigitos(situacao).empty()) return s.PreencheDireita(situacao, 4, U' ');
    // The limit of 100 comes from the width: 99.99 fills the four positions as "9999", while
    // 100.00 would need five. Such a rate, or one that is not finite, falls back to the text as it
    // was given, which must happen before the conversion to Currency.
    double taxa = TSintegraObject::TextoParaValor(situacao, 2);
    if (!std::isfinite(taxa) || taxa >= 100.0) return s.PreencheDireita(situacao, 4, U' ');
    return TSintegraObject::FormataValor(Currency::FromDouble(taxa), 4, 2, U'0', s.ExibirSeparadores);
}

} // namespace registros

namespace {

// "mm/yyyy" of a monthly summary, for messages.
std::string MesAno(int mes, int ano) {
    // Pads both parts, so month 3 of 2024 reads "03/2024". The callers use it after TryEncodeDate
    // has accepted the pair.
    return core::PadLeft(std::to_string(mes), 2, U'0') + "/" + core::PadLeft(std::to_string(ano), 4, U'0');
}

} // namespace

// Registers 60M, 60A, 60D and 60I of each Z reduction, then the monthly
// summaries of the fiscal printers (60R), the model-02 invoices (61) and
// their monthly summaries (61R). Each list is written on its own: none of
// them needs a record of another list to be written.
TBlocoSintegra TSintegra::EscreverRegistros6x() {
    const ICFReducaoLista reducoes = FCFReducao;
    const ICFResumoMesLista resumosMes = FCFResumoMes;
    const INFCLista notas = FNFC;
    const INFCResumoMesLista resumosNotas = FNFCResumoMes;
    const IProdutoLista produtos = FProduto;
    // Built before the loops because 60D, 60I, 60R and 61R look up a code for each of their
    // records. Nothing in this method adds or removes products, so one lookup serves the whole
    // call.
    const TCodigosProduto produtosDeclarados(*this);

    // The period as text, for the messages only; the tests themselves go through NoPeriodo with
    // the real dates.
    const std::string periodo[] = {DataCurta(DataInicial), DataCurta(DataFinal)};
    TBlocoSintegra bloco;

    for (int i = 0; i < reducoes->Count(); ++i) {
        const ICFReducao z = reducoes->GetItem(i);
        const ICFICMSLista situacoes = z->GetCFICMS();
        const ICFResumoDiaLista resumos = z->GetCFResumoDia();
        const ICFItemLista itens = z->GetCFItem();

        // An unset date has the value 0 and gets its own message here, apart from the period test
        // that follows.
        Check(z->DataEmissao.Value > 0, "CFReducao: Informe a Data de Emissão!");
        Check(NoPeriodo(*this, z->DataEmissao),
              "CFReducao: Data \"%s\" não corresponde ao período informado \"%s à %s\"!", DataCurta(z->DataEmissao),
              periodo[0], periodo[1]);
        Check(static_cast<double>(z->NumSequencial), 1.0, 999.0, "CFReducao: Número sequencial do caixa inválido!");
        Check(static_cast<double>(z->COOInicial), 1.0, 999999.0, "CFReducao: COO Inicial inválido");
        // The final COO may be 0 in this range test, but the initial one starts at 1, so the
        // comparison that follows still reports the pair 1 and 0. Equal numbers, such as 57 and
        // 57, pass.
        Check(static_cast<double>(z->COOFinal), 0.0, 999999.0, "Redução: COO Final inválido");
        Check(z->COOFinal >= z->COOInicial, "CFReduçao: COO Final de dever ser maior ou igual ao Inicial!");
        Check(static_cast<double>(z->ContReducaoZ), 1.0, 999999.0, "CFReducao: Contador de Redução Z inválido");
        Check(static_cast<double>(z->ContReinicioOper), 1.0, 999.0,
              "CFReducao: Contador de Reinicio de Operacao inválido");
        Check(z->VendaBruta >= Currency(), "CFReducao: Venda Bruta deve ser maior ou igual a 0(Zero)");
        Check(z->GTFinal >= Currency(), "CFReducao: Grande Total final deve ser maior ou igual a 0(Zero)");
        // The gross sale must match the 60A lines to the last decimal, with no tolerance: a sale
        // of 1000.00 split into 300.00 under "F" and 700.00 under a rate passes, and a difference
        // of one cent is reported.
        Check(z->VendaBruta == situacoes->GetTotalValorAcumulado(),
              "CFICMS: Valor acumulado difere da somas das aliquotas informadas!");
        // The daily summaries are optional. Without this condition a reduction that has sales but
        // no summaries would be compared with the total of an empty list.
        if (resumos->Count() > 0)
            Check(z->VendaBruta == resumos->GetTotalAcumulado(),
                  "CFResumoDia: Valor acumulado difere da somas dos resumos informados!");

        // The head shared by every line of the reduction.
        const std::string cabecalho = FormataData(z->DataEmissao) + PreencheDireita(z->NumSerieEquip, 20, U' ');
        // Kept apart from the shared head because only 60M and 60I carry the model, and at
        // different places: after the sequential number in 60M, directly after the head in 60I.
        const std::string modelo = ModDocumentoToStr(z->ModDocFiscal);

        // The head must come right after the type. With an 8-character date and a 2-character
        // model, the widths add up to 126: 31 for type and head, 58 for the data and 37 blanks.
        std::string l = "60M" + cabecalho;
        l += FormataInteiro(z->NumSequencial, 3, U'0', "Registro 60M", "NumSequencial");
        l += modelo;
        l += FormataInteiro(z->COOInicial, 6, U'0', "Registro 60M", "COOInicial");
        l += FormataInteiro(z->COOFinal, 6, U'0', "Registro 60M", "COOFinal");
        l += FormataInteiro(z->ContReducaoZ, 6, U'0', "Registro 60M", "ContReducaoZ");
        l += FormataInteiro(z->ContReinicioOper, 3, U'0', "Registro 60M", "ContReinicioOper");
        l += FormataValor(z->VendaBruta, 16, 2, U'0', "Registro 60M", "VendaBruta");
        l += FormataValor(z->GTFinal, 16, 2, U'0', "Registro 60M", "GTFinal");
        l += PreencheDireita("", 37, U' ');
        bloco.Registro(l);

        // One 60A line per tax situation of the reduction. These lines follow their own 60M line,
        // so the loop has to stay inside the loop over the reductions.
        for (int j = 0; j < situacoes->Count(); ++j) {
            const ICFICMS a = situacoes->GetItem(j);
            Check(a->ValorAcumulado >= Currency(), "CFICMS: Valor Acumulado deve ser maior ou igual a 0(Zero)");
            Check(SitTributariaValida(a->SitTributaria), "CFICMS: Situação Tributária inválida!");
            // Reaches the same 126 characters as 60M: 31 for type and head, 4 for the situation,
            // 12 for the value and 79 blanks.
            std::string la = "60A" + cabecalho;
            la += CampoSituacaoTributaria(*this, a->SitTributaria);
            la += FormataValor(a->ValorAcumulado, 12, 2, U'0', "Registro 60A", "ValorAcumulado");
            la += PreencheDireita("", 79, U' ');
            bloco.Registro(la);
        }

        // Tested once per reduction rather than per summary, so an empty product list gives this
        // general message before the messages about single codes.
        if (resumos->Count() > 0) Check(produtos->Count() > 0, "Produto: Nenhum Produto foi assinalado!");
        for (int j = 0; j < resumos->Count(); ++j) {
            const ICFResumoDia d = resumos->GetItem(j);
            Check(std::string_view(d->CodProduto), "CFResumoDia: Informe o Código do Produto!");
            Check(d->QuantAcumulada >= 0.0, "CFResumoDia: Quantidade Acumulada deve ser maior ou igual a 0(Zero)");
            Check(d->ValorAcumulado >= Currency(), "CFResumoDia: Valor Acumulado deve ser maior ou igual a 0(Zero)");
            Check(d->BaseCalcICMS >= Currency(), "CFResumoDia: Base ICMS deve ser maior ou igual a 0(Zero)");
            Check(SitTributariaValida(d->SitTributaria), "CFResumoDia: Situação Tributária inválida!");
            // Ties the two fields together: a text that reads as a nonzero rate needs a nonzero
            // base. A rate of 18 with base 0 is reported, while "F" with base 0 is accepted.
            Check(!(TextoParaValor(d->SitTributaria, 2) != 0.0 && d->BaseCalcICMS == Currency()),
                  "CFResumoDia: Base de calculo do ICMS deve possuir um valor quando a aliquota for tributada!");
            Check(produtosDeclarados.Contem(d->CodProduto), "CFResumoDia: Produto \"%s\" não assinalado no Produto!",
                  d->CodProduto);

            std::string ld = "60D" + cabecalho;
            ld += PreencheDireita(d->CodProduto, 14, U' ');
            // Quantidade turns the floating-point quantity into a Currency first, and the field
            // keeps three decimals, unlike the money fields with two: 2.5 is written as 2500 with
            // zeros to its left.
            ld += FormataValor(Quantidade(d->QuantAcumulada), 13, 3, U'0', "Registro 60D", "QuantAcumulada");
            ld += FormataValor(d->ValorAcumulado, 16, 2, U'0', "Registro 60D", "ValorAcumulado");
            ld += FormataValor(d->BaseCalcICMS, 16, 2, U'0', "Registro 60D", "BaseCalcICMS");
            ld += CampoSituacaoTributaria(*this, d->SitTributaria);
            ld += FormataValor(d->GetValorICMS(), 13, 2, U'0', "Registro 60D", "ValorICMS");
            ld += PreencheDireita("", 19, U' ');
            bloco.Registro(ld);
        }

        if (itens->Count() > 0) Check(produtos->Count() > 0, "Produto: Nenhum Produto foi assinalado!");
        for (int j = 0; j < itens->Count(); ++j) {
            const ICFItem it = itens->GetItem(j);
            Check(static_cast<double>(it->COOCupom), 1.0, 999999.0, "CFItem: COO do Cupom fiscal inválido!");
            Check(static_cast<double>(it->NumItem), 1.0, 999.0, "CFItem: Número sequencial do item no cupom inválido");
            Check(std::string_view(it->CodProduto), "CFItem: Informe o Código do Produto!");
            // Stricter than 60D: an item needs a quantity and a unit value above zero, while a
            // daily summary may hold zeros.
            Check(it->Quantidade > 0.0, "CFItem: Quantidade deve ser maior que 0(Zero)!");
            Check(it->ValorUnitario > Currency(), "CFItem: Valor Unitário deve ser maior que 0(Zero)!");
            Check(it->BaseICMS >= Currency(), "CFItem: Base do ICMS dever ser maior ou igual a 0(Zero)!");
            Check(SitTributariaValida(it->SitTributaria), "CFItem: Situação Tributária inválida!");
            Check(produtosDeclarados.Contem(it->CodProduto), "CFItem: Produto \"%s\" não assinalado no Produto!",
                  it->CodProduto);

            // The layout's value field holds the item's value (quantity
            // times unit value) with two decimals.
            const Currency quantidade = Quantidade(it->Quantidade);
            std::string li = "60I" + cabecalho;
            li += modelo;
            li += FormataInteiro(it->COOCupom, 6, U'0', "Registro 60I", "COOCupom");
            li += FormataInteiro(it->NumItem, 3, U'0', "Registro 60I", "NumItem");
            li += PreencheDireita(it->CodProduto, 14, U' ');
            li += FormataValor(quantidade, 13, 3, U'0', "Registro 60I", "Quantidade");
            // Multiplies the converted quantity, the same one written in the field before, and not
            // the original double, so both fields rest on one number. For example, 2.500 at 4.00
            // gives 10.00, written as "0000000001000" without separators.
            li += FormataValor(Multiplica(quantidade, it->ValorUnitario), 13, 2, U'0', "Registro 60I", "Valor");
            li += FormataValor(it->BaseICMS, 12, 2, U'0', "Registro 60I", "BaseICMS");
            li += CampoSituacaoTributaria(*this, it->SitTributaria);
            li += FormataValor(it->GetValorICMS(), 12, 2, U'0', "Registro 60I", "ValorICMS");
            li += std::string(16, ' ');
            bloco.Registro(li);
        }
    }

    // Register 60R. The month is checked against the period only when it
    // forms a date; a month or year out of range is reported by its own
    // check and the line is still written.
    if (resumosMes->Count() > 0) Check(produtos->Count() > 0, "Produto: Nenhum Produto foi assinalado!");
    for (int i = 0; i < resumosMes->Count(); ++i) {
        const ICFResumoMes r = resumosMes->GetItem(i);
        // The month is represented by its first day: month 3 of 2024 is tested as 1 March 2024.
        core::TDateTime primeiroDia;
        if (core::TryEncodeDate(r->ANo, r->Mes, 1, primeiroDia))
            Check(NoPeriodo(*this, primeiroDia), "CFResumoMes: Mês/Ano \"%s\" fora do período informado \"%s à %s\"!",
                  MesAno(r->Mes, r->ANo), periodo[0], periodo[1]);
        Check(static_cast<double>(r->Mes), 1.0, 12.0, "CFResumoMes: Mês inválido!");
        Check(static_cast<double>(r->ANo), 1.0, 9999.0, "CFResumoMes: Ano inválido!");
        Check(std::string_view(r->CodProduto), "CFResumoMes: Informe o Código do Produto!");
        Check(r->Quantidade > 0.0, "CFResumoMes: Quantidade dever ser maior que 0(Zero)!");
        Check(r->ValorAcumProduto > Currency(),
              "CFResumoMes: Valor Acumulado dos produtos de ve ser maior que 0(Zero)!");
        // ValorAcumICMS fills the layout's ICMS-base field of the month: it
        // must be positive for a taxed rate and may be 0 for a status word
        // (F, I, N ...), which bears no ICMS.
        const bool tributado = TextoParaValor(r->SitTributaria, 2) != 0.0;
        // A negative value is reported in either case; zero passes only for an untaxed situation.
        // So 0 with "I" is accepted and 0 with a rate of 18 is not.
        Check(r->ValorAcumICMS > Currency() || (!tributado && r->ValorAcumICMS == Currency()),
              "CFResumoMes: Valor do ICMS dos produtos deve ser maior que 0(Zero)!");
        Check(SitTributariaValida(r->SitTributaria), "CFResumoMes: Situação Tributária inválida!");
        Check(produtosDeclarados.Contem(r->CodProduto), "CFResumoMes: Produto \"%s\" não assinalado no Produto!",
              r->CodProduto);

        // The widths add up to 126: 3 + 2 + 4 + 14 + 13 + 16 + 16 + 4 + 54.
        std::string l = "60R";
        l += FormataInteiro(r->Mes, 2, U'0', "Registro 60R", "Mes");
        l += FormataInteiro(r->ANo, 4, U'0', "Registro 60R", "ANo");
        l += PreencheDireita(r->CodProduto, 14, U' ');
        l += FormataValor(Quantidade(r->Quantidade), 13, 3, U'0', "Registro 60R", "Quantidade");
        l += FormataValor(r->ValorAcumProduto, 16, 2, U'0', "Registro 60R", "ValorAcumProduto");
        l += FormataValor(r->ValorAcumICMS, 16, 2, U'0', "Registro 60R", "ValorAcumICMS");
        l += CampoSituacaoTributaria(*this, r->SitTributaria);
        l += std::string(54, ' ');
        bloco.Registro(l);
    }

    // Register 61: the model-02 invoices of each day and series.
    for (int i = 0; i < notas->Count(); ++i) {
        const INFC n = notas->GetItem(i);
        const std::string& serie = n->GetSerie();
        Check(NoPeriodo(*this, n->DataEmissao), "NFC: Data \"%s\" não corresponde ao período informado \"%s à %s\"!",
              DataCurta(n->DataEmissao), periodo[0], periodo[1]);
        const int m = n->ModeloDoc;
        // Accepts 2, 4 and the range 13 to 16 with both ends included; 12 and 17 are reported.
        Check(m == 2 || m == 4 || (m >= 13 && m <= 16), "NFC: Modelo de Documento inválido \"%s\" para o NFC!", m);
        // A blank series skips this test. Trim serves only to recognise the blank one: the
        // comparison uses the text as it is held, so "D" followed by a space does not count as
        // "D".
        if (!core::Trim(serie).empty())
            Check(serie == "D" || serie == "U" || serie == "DU", "NFC: Serie do Documento invalida \"%s\"!", serie);
        Check(static_cast<double>(n->NumInicial), 0.0, 999999.0, "NFC: Número Inicial inválido!");
        Check(static_cast<double>(n->NumFinal), 0.0, 999999.0, "NFC: Número Final inválido!");
        Check(n->ValorTotal >= Currency(), "NFC: Valor Total deve ser maior ou igual a 0(Zero)");
        Check(n->BaseICMS >= Currency(), "NFC: Valor da Base de ICMS deve ser maior ou igual a 0(Zero)");
        Check(n->IsentasNTrib >= Currency(), "NFC: Valor de Isentas/Não Tributadas deve ser maior ou igual a 0(Zero)");
        Check(n->Outras >= Currency(), "NFC: Valor de Outras deve ser maior ou igual a 0(Zero)");
        // 99.99 is the largest rate that fits the 4-position field with two decimals.
        Check(n->Aliquota.ToDouble(), 0.0, 99.99, "NFC: Valor da aliquota inválido!");

        std::string l = "61";
        // Two separate 14-position fields that stay blank in this register; together they hold the
        // date at its place.
        l += std::string(14, ' ');
        l += std::string(14, ' ');
        l += FormataData(n->DataEmissao);
        l += FormataInteiro(n->ModeloDoc, 2, U'0', "Registro 61", "ModeloDoc");
        l += PreencheDireita(serie, 3, U' ');
        l += PreencheDireita(n->GetSubSerie(), 2, U' ');
        l += FormataInteiro(n->NumInicial, 6, U'0', "Registro 61", "NumInicial");
        l += FormataInteiro(n->NumFinal, 6, U'0', "Registro 61", "NumFinal");
        l += FormataValor(n->ValorTotal, 13, 2, U'0', "Registro 61", "ValorTotal");
        l += FormataValor(n->BaseICMS, 13, 2, U'0', "Registro 61", "BaseICMS");
        l += FormataValor(n->GetValorICMS(), 12, 2, U'0', "Registro 61", "ValorICMS");
        l += FormataValor(n->IsentasNTrib, 13, 2, U'0', "Registro 61", "IsentasNTrib");
        l += FormataValor(n->Outras, 13, 2, U'0', "Registro 61", "Outras");
        l += FormataValor(n->Aliquota, 4, 2, U'0', "Registro 61", "Aliquota");
        l += " ";
        bloco.Registro(l);
    }

    // Register 61R: the month's products of the model-02 invoices.
    for (int i = 0; i < resumosNotas->Count(); ++i) {
        const INFCResumoMes r = resumosNotas->GetItem(i);
        core::TDateTime primeiroDia;
        // Month 13 forms no date, so it skips the period test and is left to the range test on the
        // month.
        if (core::TryEncodeDate(r->Ano, r->Mes, 1, primeiroDia))
            Check(NoPeriodo(*this, primeiroDia),
                  "NFCResumoMes: Mês/Ano \"%s\" fora do período informado \"%s à %s\"!", MesAno(r->Mes, r->Ano),
                  periodo[0], periodo[1]);
        Check(r->Aliquota.ToDouble(), 0.0, 99.99, "NFCResumoMes: Alíquota inválida!");
        Check(r->BaseCalcICMS >= Currency(), "NFCResumoMes: Base de Cálculo do ICMS deve ser maior ou igual a 0(Zero)");
        Check(std::string_view(r->CodProduto), "NFCResumoMes: Informe o Código do Produto");
        Check(static_cast<double>(r->Mes), 1.0, 12.0, "NFCResumoMes: Mês informado inválido!");
        // The lower limit differs from 60R, which accepts years from 1: the year 2002 passes there
        // and is reported here.
        Check(static_cast<double>(r->Ano), 2003.0, 9999.0, "NFCResumoMes: Ano Informado inválido!");
        Check(r->Quantidade > 0.0, "NFCResumoMes: Quantidade deve ser maior que 0(Zero)!");
        Check(r->ValorBrutoProduto > Currency(), "NFCResumoMes: Valor Bruto deve ser maior que 0(Zero)!");
        Check(produtosDeclarados.Contem(r->CodProduto), "NFCResumoMes: Produto \"%s\" não assinalado no Produto!",
              r->CodProduto);

        std::string l = "61R";
        l += FormataInteiro(r->Mes, 2, U'0', "Registro 61R", "Mes");
        l += FormataInteiro(r->Ano, 4, U'0', "Registro 61R", "Ano");
        l += PreencheDireita(r->CodProduto, 14, U' ');
        l += FormataValor(Quantidade(r->Quantidade), 13, 3, U'0', "Registro 61R", "Quantidade");
        l += FormataValor(r->ValorBrutoProduto, 16, 2, U'0', "Registro 61R", "ValorBrutoProduto");
        l += FormataValor(r->BaseCalcICMS, 16, 2, U'0', "Registro 61R", "BaseCalcICMS");
        // The rate is a number here, not a situation text as in 60R, so it goes straight to
        // FormataValor; both lines still end with 4 positions and 54 blanks.
        l += FormataValor(r->Aliquota, 4, 2, U'0', "Registro 61R", "Aliquota");
        l += std::string(54, ' ');
        bloco.Registro(l);
    }

    // Lists without records add nothing, so a declaration without such data gives a block to which
    // no line was added.
    return bloco;
}

} // namespace sintegra
