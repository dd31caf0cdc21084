/*
 * Writes registers 70 and 71 for transport documents, 74 for the inventory and 75 for the
 * products, each as a block of fixed-width lines built from checked records. Two of the methods
 * also change the declaration: register 70 empties the item lists of the transport documents, and
 * register 75 deletes the products that no record names. Register 70 therefore has to run before
 * 75, or the items of transport documents would still keep products alive. One walk over the
 * records that name products serves both the deletion and the single query ProdutoReferenciado.
 */
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/Text.h"
#include "sintegra/Sintegra.h"
#include "sintegra/SintegraRegistros.h"

namespace sintegra {

using namespace registros;

namespace {

// Calls `visita` with the product code of every record that refers to a
// product, in the order in which ProdutoReferenciado searches them, until
// it returns true.
template <class F>
bool PercorreReferencias(const TSintegra& s, F&& visita) {
    // The visitor decides when to stop: its first true ends the walk and becomes the result. The
    // order of the lists changes how early that happens, not the answer. A new kind of record with
    // a product code has to be added here, or register 75 would delete the products that only it
    // names.
    const ICFReducaoLista reducoes = s.GetCFReducao();
    for (int i = 0; i < reducoes->Count(); ++i) {
        const ICFReducao z = reducoes->GetItem(i);
        const ICFResumoDiaLista resumos = z->GetCFResumoDia();
        for (int j = 0; j < resumos->Count(); ++j)
            if (visita(resumos->GetItem(j)->CodProduto)) return true;
        const ICFItemLista itens = z->GetCFItem();
        for (int j = 0; j < itens->Count(); ++j)
            if (visita(itens->GetItem(j)->CodProduto)) return true;
    }
    const ICFResumoMesLista resumosMes = s.GetCFResumoMes();
    for (int i = 0; i < resumosMes->Count(); ++i)
        if (visita(resumosMes->GetItem(i)->CodProduto)) return true;
    const INFCResumoMesLista resumosNotas = s.GetNFCResumoMes();
    for (int i = 0; i < resumosNotas->Count(); ++i)
        if (visita(resumosNotas->GetItem(i)->CodProduto)) return true;
    // Documents of any model are walked, with no filter on transport documents. Those stay out of
    // the count only because EscreverRegistro70 has emptied their item lists.
    const INFLista documentos = s.GetNF();
    for (int i = 0; i < documentos->Count(); ++i) {
        const INFItemLista itens = documentos->GetItem(i)->GetNFItem();
        for (int j = 0; j < itens->Count(); ++j)
            if (visita(itens->GetItem(j)->CodProduto)) return true;
    }
    const IInventarioLista inventario = s.GetInventario();
    for (int i = 0; i < inventario->Count(); ++i)
        if (visita(inventario->GetItem(i)->CodProduto)) return true;
    // Reached when the visitor never returned true, including when the lists are empty.
    return false;
}

// Decides whether a transport document gets a register 71 line. A CNPJ of blanks counts as not
// given.
bool CargaInformada(const TNF& nf) {
    return !core::Trim(nf.GetCargaNFCNPJ()).empty();
}

// Whether any data of a carried invoice is filled besides its CNPJ.
bool CargaSemCNPJ(const TNF& nf) {
    // One filled field is enough: number 123 without a CNPJ gives true. The texts are not trimmed
    // here, so a single blank in the UF already counts as data. With a CNPJ present the result is
    // false, whatever the other fields hold.
    return !CargaInformada(nf) &&
           (!nf.GetCargaNFUF().empty() || !nf.GetCargaNFInscEstadual().empty() || !nf.CargaNFData.IsZero() ||
            nf.CargaNFModelo != 0 || nf.CargaNFNumero != 0 || !nf.GetCargaNFSerie().empty() ||
            nf.CargaNFVlrTotal != Currency());
}

} // namespace

// Compares the codes exactly, so "a1" and "A1" are different products. The walk ends at the first
// match, and its result is the answer.
bool TSintegra::ProdutoReferenciado(std::string_view aProduto) const {
    return PercorreReferencias(*this, [aProduto](const std::string& codigo) { return codigo == aProduto; });
}

// Register 70: one line per ICMS line of each transport document (models
// 7 to 11 and 26). Transport documents have no items in this file: their
// item lists are emptied, so that the products they name do not count for
// register 75.
TBlocoSintegra TSintegra::EscreverRegistro70() {
    const INFLista documentos = FNF;
    TBlocoSintegra bloco;
    for (int i = 0; i < documentos->Count(); ++i) {
        const INF nf = documentos->GetItem(i);
        // Other models are skipped before the checks and before the item list is emptied, so their
        // items stay in place for register 75.
        if (!ModeloConhecimento(nf->Modelo)) continue;
        // Formatted once and used twice, in the messages and as the last field of the head: 123
        // appears as "000123" in both.
        const std::string numero = FormataInteiro(nf->Numero, 6, U'0', "Registro 70", "Numero");
        const std::string& uf = nf->GetUF();
        const INFICMSLista icms = nf->GetNFICMS();

        Check(CPFCNPJValido(nf->GetCNPJ()), "NF: CNPJ inválido para o conhecimento número \"%s\"", numero);
        Check(InscEstadualValida(nf->GetInscEstadual(), uf),
              "NF: Inscrição Estadual inválida para o conhecimento número \"%s\"", numero);
        Check(NoPeriodo(*this, nf->Data),
              "NF: Data de emissão \"%s\" fora do período \"%s\" a \"%s\" no conhecimento \"%s\".", DataCurta(nf->Data),
              DataCurta(DataInicial), DataCurta(DataFinal), numero);
        Check(UFExiste(uf), "NF: UF \"%s\" inválida no conhecimento \"%s\"", uf, numero);
        // Nothing of a transport document but its values per CFOP and its
        // carried invoice reaches the file.
        Check(nf->GetNFItem()->Count() == 0 && nf->GetNFIPI()->Count() == 0 && nf->GetNFST()->Count() == 0,
              "NF: Itens, IPI e substituição tributária do conhecimento número \"%s\" não são informados no "
              "arquivo!",
              numero);
        // The lines come from the loop over this list, so a document with an empty list would
        // vanish from the register without a word if this were not reported.
        Check(icms->Count() > 0,
              "NF: Informe as alíquotas do conhecimento número \"%s\"; sem elas o conhecimento não é gerado no "
              "registro 70!",
              numero);

        // Has to stay after the check on the item count, which would otherwise see an empty list
        // each time. The change outlives this method: a second call finds no items to report.
        nf->GetNFItem()->Clear();

        // These 49 characters, with an 8-character date, are the same on the lines of one
        // document, so they are joined once outside the loop.
        std::string cabecalho = PreencheEsquerda(nf->GetCNPJ(), 14, U'0');
        cabecalho += PreencheDireita(nf->GetInscEstadual(), 14, U' ');
        cabecalho += FormataData(nf->Data);
        cabecalho += TSintegraObject::PreencheDireita(uf, 2, U' ');
        cabecalho += FormataInteiro(nf->Modelo, 2, U'0', "Registro 70", "Modelo");
        cabecalho += PreencheDireita(nf->GetSerie(), 1, U' ');
        cabecalho += PreencheDireita(nf->GetSubSerie(), 2, U' ');
        cabecalho += numero;

        for (int j = 0; j < icms->Count(); ++j) {
            const INFICMS linha = icms->GetItem(j);
            const std::string cfop = std::to_string(linha->CFOP);
            Check(CFOPExiste(linha->CFOP), "NF: CFOP \"%d\" inválido para o conhecimento número \"%s\"", linha->CFOP,
                  numero);
            // The second and third digits of the CFOP must be "35": 5353 and 6352 pass, while 5102
            // has "10" there and is reported. The length test comes first so that a short code
            // fails before a pair of digits is taken from it.
            Check(cfop.size() >= 3 && cfop.substr(1, 2) == "35",
                  "NF: CFOP \"%d\" inválido para prestação de serviço de transporte no conhecimento número \"%s\".",
                  linha->CFOP, numero);

            std::string l = "70" + cabecalho;
            l += TSintegraObject::FormataInteiro(linha->CFOP, 4, U'0');
            // The total has 13 positions and the four values after it have 14 each. With the 51
            // characters of type and head, the CFOP and the two closing codes of one character,
            // that makes 126.
            l += FormataValor(linha->ValorTotal, 13, 2, U'0', "Registro 70", "ValorTotal");
            l += FormataValor(linha->BaseICMS, 14, 2, U'0', "Registro 70", "BaseICMS");
            l += FormataValor(linha->ValorICMS, 14, 2, U'0', "Registro 70", "ValorICMS");
            l += FormataValor(linha->IsentasNTribut, 14, 2, U'0', "Registro 70", "IsentasNTribut");
            l += FormataValor(linha->Outras, 14, 2, U'0', "Registro 70", "Outras");
            // Freight and situation belong to the document, not to the ICMS line, so they repeat
            // on each line of the same document.
            l += ModalidadeFreteToStr(nf->ModFrete);
            l += SituacaoToStr(nf->Situacao);
            bloco.Registro(l);
        }
    }
    return bloco;
}

// Register 71: the invoice that a transport document carries, for each
// transport document with the CNPJ of that invoice.
TBlocoSintegra TSintegra::EscreverRegistro71() {
    const INFLista documentos = FNF;
    TBlocoSintegra bloco;
    for (int i = 0; i < documentos->Count(); ++i) {
        const INF nf = documentos->GetItem(i);
        if (!ModeloConhecimento(nf->Modelo)) continue;
        // For the messages; the line's own field is checked where it is written.
        const std::string numero = TSintegraObject::FormataInteiro(nf->Numero, 6, U'0', ExibirSeparadores);
        // Separates three cases: a CNPJ leads to a line, no carried data at all is passed over
        // quietly, and data without a CNPJ is reported and gives no line.
        if (!CargaInformada(*nf)) {
            // Data of a carried invoice without its CNPJ cannot be written.
            Check(!CargaSemCNPJ(*nf), "NF: Informe o CNPJ da Nota fiscal transportada no conhecimento número \"%s\"",
                  numero);
            // Affects this register only; the document still gets its register 70 lines.
            continue;
        }
        const std::string& uf = nf->GetUF();
        const std::string& ufCarga = nf->GetCargaNFUF();

        // The same four tests on CNPJ, registration, date and UF as in EscreverRegistro70, because
        // this line writes those fields of the document again.
        Check(CPFCNPJValido(nf->GetCNPJ()), "NF: CNPJ inválido para o conhecimento número \"%s\"", numero);
        Check(InscEstadualValida(nf->GetInscEstadual(), uf),
              "NF: Inscrição Estadual inválida para o conhecimento número \"%s\"", numero);
        Check(NoPeriodo(*this, nf->Data),
              "NF: Data de emissão \"%s\" fora do período \"%s\" a \"%s\" no conhecimento \"%s\".", DataCurta(nf->Data),
              DataCurta(DataInicial), DataCurta(DataFinal), numero);
        Check(UFExiste(uf), "NF: UF \"%s\" inválida no conhecimento \"%s\"", uf, numero);
        Check(CPFCNPJValido(nf->GetCargaNFCNPJ()), "NF: CNPJ Nota fiscal inválido para o conhecimento número \"%s\"",
              numero);
        // Tested against the UF of the carried invoice and not that of the transport document; the
        // two may differ.
        Check(InscEstadualValida(nf->GetCargaNFInscEstadual(), ufCarga),
              "NF: Inscrição Estadual Nota fiscal inválida para o conhecimento número \"%s\"", numero);
        // The date of the carried invoice is held to the declared period just like the date of the
        // document itself.
        Check(NoPeriodo(*this, nf->CargaNFData),
              "NF: Data de emissão \"%s\" fora do período \"%s\" a \"%s\" no conhecimento \"%s\".",
              DataCurta(nf->CargaNFData), DataCurta(DataInicial), DataCurta(DataFinal), numero);
        Check(UFExiste(ufCarga), "NF: UF \"%s\" da Nota fiscal inválida no conhecimento \"%s\"", ufCarga, numero);

        std::string l = "71";
        l += PreencheEsquerda(nf->GetCNPJ(), 14, U'0');
        l += PreencheDireita(nf->GetInscEstadual(), 14, U' ');
        l += FormataData(nf->Data);
        l += TSintegraObject::PreencheDireita(uf, 2, U' ');
        l += FormataInteiro(nf->Modelo, 2, U'0', "Registro 71", "Modelo");
        l += PreencheDireita(nf->GetSerie(), 1, U' ');
        l += PreencheDireita(nf->GetSubSerie(), 2, U' ');
        l += FormataInteiro(nf->Numero, 6, U'0', "Registro 71", "Numero");
        // The second half of the line, for the carried invoice, starts with the UF, while the
        // first half has it after the date. Its series takes 3 positions, against 1 for the
        // document.
        l += TSintegraObject::PreencheDireita(ufCarga, 2, U' ');
        l += PreencheEsquerda(nf->GetCargaNFCNPJ(), 14, U'0');
        l += PreencheDireita(nf->GetCargaNFInscEstadual(), 14, U' ');
        l += FormataData(nf->CargaNFData);
        l += FormataInteiro(nf->CargaNFModelo, 2, U'0', "Registro 71", "CargaNFModelo");
        l += PreencheDireita(nf->GetCargaNFSerie(), 3, U' ');
        l += FormataInteiro(nf->CargaNFNumero, 6, U'0', "Registro 71", "CargaNFNumero");
        l += FormataValor(nf->CargaNFVlrTotal, 14, 2, U'0', "Registro 71", "CargaNFVlrTotal");
        // Completes 126 characters: 51 for the document, 63 for the carried invoice and these 12.
        l += PreencheDireita("", 12, U' ');
        bloco.Registro(l);
    }
    return bloco;
}

// Register 74: the inventory lines, in list order.
TBlocoSintegra TSintegra::EscreverRegistro74() {
    const IInventarioLista inventario = FInventario;
    const TCodigosProduto produtosDeclarados(*this);
    TBlocoSintegra bloco;
    for (int i = 0; i < inventario->Count(); ++i) {
        const IInventario v = inventario->GetItem(i);
        // The informant's goods in its own possession have no other party:
        // no CNPJ (zeros) and no registration.
        const bool proprio = v->TipoPosse == TTipoPosse::tpo1;
        // Used both in the check and in the written field, so for the informant's own goods a
        // stored registration reaches neither.
        const std::string inscricao = proprio ? std::string() : v->GetInscEstadual();

        Check(std::string_view(v->CodProduto), "Inventario: informe o Código do produto!");
        Check(std::string_view(v->UF), "Inventario: Informe a UF para o produto \"%s\"!", v->CodProduto);
        Check(v->DataInventario.Value > 0, "Inventario: Informe da data do inventário!");
        Check(NoPeriodo(*this, v->DataInventario),
              "Inventario: Data do Inventário \"%s\" fora do período informado \"%s à %s\"!",
              DataCurta(v->DataInventario), DataCurta(DataInicial), DataCurta(DataFinal));
        Check(UFExiste(v->UF), "Inventario: UF \"%s\" digitada inválida!", v->UF);
        // Skipped for own goods, which are not required to name another party.
        if (!proprio) Check(CPFCNPJValido(v->GetCNPJ()), "Inventario: CNPJ \"%s\" digitado inválido!", v->GetCNPJ());
        // Validates the registration as it will be written, but the message shows the stored one.
        Check(InscEstadualValida(inscricao, v->UF),
              "Inventario: Inscrição Estadual \"%s\" digitada para o produto \"%s\" incorreta!", v->GetInscEstadual(),
              v->CodProduto);
        Check(produtosDeclarados.Contem(v->CodProduto), "Inventario: Produto \"%s\" não assinalado no Produto!",
              v->CodProduto);

        std::string l = "74";
        l += FormataData(v->DataInventario);
        l += PreencheDireita(v->CodProduto, 14, U' ');
        l += FormataValor(Quantidade(v->Quantidade), 13, 3, U'0', "Registro 74", "Quantidade");
        l += FormataValor(v->ValorTotal, 13, 2, U'0', "Registro 74", "ValorTotal");
        l += TipoPosseToStr(v->TipoPosse);
        l += PreencheEsquerda(v->GetCNPJ(), 14, U'0');
        l += PreencheDireita(inscricao, 14, U' ');
        l += TSintegraObject::PreencheDireita(v->UF, 2, U' ');
        l += PreencheDireita("", 45, U' ');
        bloco.Registro(l);
    }
    return bloco;
}

// Register 75: the products that the declaration refers to. The others are
// removed from Produto, so that after the block Produto holds exactly the
// products written.
TBlocoSintegra TSintegra::EscreverRegistro75() {
    const IProdutoLista produtos = FProduto;

    // The codes no record refers to, found in one walk that stops as soon
    // as every product is referred to (the search compares codes exactly,
    // so a set gives the same answer as a search per product).
    std::unordered_set<std::string> naoReferenciados;
    // Starts with the codes of the whole list and lets the walk strike them out. Equal codes
    // collapse into one entry, so two products with the same code are kept or deleted together.
    for (int i = 0; i < produtos->Count(); ++i) naoReferenciados.insert(produtos->GetItem(i)->CodProduto);
    if (!naoReferenciados.empty())
        PercorreReferencias(*this, [&naoReferenciados](const std::string& codigo) {
            // Erasing a code that is not in the set does nothing, so repeated or undeclared codes
            // do no harm. With products A, B and C and records naming A, C and A, the set ends as
            // B and the walk runs to its end; had B been named too, it would have stopped there.
            naoReferenciados.erase(codigo);
            return naoReferenciados.empty();
        });
    // Runs from the last index to the first because Delete moves the later products down. Going
    // forward, deleting index 1 would bring the product at 2 to 1, and the next step would pass
    // over it.
    for (int i = produtos->Count() - 1; i >= 0; --i)
        if (naoReferenciados.count(produtos->GetItem(i)->CodProduto) > 0) produtos->Delete(i);

    const IEmpresa empresa = FEmpresa;
    TBlocoSintegra bloco;
    // The checks come after the deletion, so an incomplete product that no record names is removed
    // without a message.
    for (int i = 0; i < produtos->Count(); ++i) {
        const IProduto p = produtos->GetItem(i);
        Check(std::string_view(p->CodProduto), "Produto: Informe o Código do Produto!");
        Check(std::string_view(p->Descricao), "Produto: Informe a Descrição do produto!");
        Check(std::string_view(p->Unidade), "Produto: Informe a Unidade do produto!");
        // The limits follow the widths below: 99.99 fills 4 positions, and 999.99 fills the 5
        // given to the IPI rate and the base reduction.
        Check(p->AliquotaICMS.ToDouble(), 0.0, 99.99, "Produto: Aliquota de ICMS inválida!");
        Check(p->AliquotaIPI.ToDouble(), 0.0, 999.99, "Produto: Alíquota de IPI inválido!");
        Check(p->ReducaoBaseCalc.ToDouble(), 0.0, 999.99, "Produto: Redução da base de calculo inválida!");
        // A validity date that was never set has the value 0 and is reported as missing, apart
        // from the period tests that follow for both dates.
        Check(p->ValidadeInicial.Value > 0, "Produto: Informe a Validade inicial do produto \"%s\"!", p->CodProduto);
        Check(p->ValidadeFinal.Value > 0, "Produto: Informe a Validade final do produto \"%s\"!", p->CodProduto);
        Check(NoPeriodo(*this, p->ValidadeInicial),
              "Produto: Data \"%s\" não corresponde ao período informado \"%s à %s\"!", DataCurta(p->ValidadeInicial),
              DataCurta(DataInicial), DataCurta(DataFinal));
        Check(NoPeriodo(*this, p->ValidadeFinal),
              "Produto: Data \"%s\" não corresponde ao período informado \"%s à %s\"!", DataCurta(p->ValidadeFinal),
              DataCurta(DataInicial), DataCurta(DataFinal));
        // The range test above lets a rate of 0 through; for a company that pays IPI, zero is not
        // enough.
        if (empresa->ContribuinteIPI)
            Check(p->AliquotaIPI > Currency(),
                  "Produto: Alíquota do IPI e obrigatória para empresas Contribuintes do IPI ");

        std::string l = "75";
        l += FormataData(p->ValidadeInicial);
        l += FormataData(p->ValidadeFinal);
        l += PreencheDireita(p->CodProduto, 14, U' ');
        l += PreencheDireita(p->CodNCM, 8, U' ');
        l += PreencheDireita(p->Descricao, 53, U' ');
        l += PreencheDireita(p->Unidade, 6, U' ');
        // The IPI rate comes before the ICMS rate and is one position wider: 5.00 and 18.00 give
        // "00500" and "1800" without separators. Swapping the two would misplace both.
        l += FormataValor(p->AliquotaIPI, 5, 2, U'0', "Registro 75", "AliquotaIPI");
        l += FormataValor(p->AliquotaICMS, 4, 2, U'0', "Registro 75", "AliquotaICMS");
        l += FormataValor(p->ReducaoBaseCalc, 5, 2, U'0', "Registro 75", "ReducaoBaseCalc");
        // There is no filler after this field: with 8-character dates the data alone takes up the
        // 126 characters, so widening one field means narrowing another.
        l += FormataValor(p->BaseICMSST, 13, 2, U'0', "Registro 75", "BaseICMSST");
        bloco.Registro(l);
    }
    return bloco;
}

} // namespace sintegra
