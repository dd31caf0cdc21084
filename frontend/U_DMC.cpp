/*
 * Wires the front end's query datasets into chains and declares the columns that many of them must
 * deliver. Groups() is the single table of those chains: the constructor walks it to link SQL
 * dataset, provider, client dataset and data source, and ClientDataSets() walks it to list the
 * client datasets. After the wiring, the constructor sets the login query and the persistent
 * columns, whose names and types the queries assigned elsewhere have to match. It opens no
 * dataset.
 */
#include "frontend/U_DMC.h"

#include <initializer_list>

namespace frontend {

TDMC* DMC = nullptr;

namespace {

using platform::TFieldDef;
using platform::TFieldType;

// Flattens groups of one type and several names into a single column list, keeping the written
// order. A type therefore appears again whenever the order calls for it: {S, {"NOME",
// "CPF_CNPJ"}}, {D, {"DATA_ORCAMENTO"}}, {S, {"NUMERO_DAV"}} yields four columns, text, text,
// date, text.
std::vector<TFieldDef> Defs(std::initializer_list<std::pair<TFieldType, std::initializer_list<const char*>>> groups) {
    std::vector<TFieldDef> out;
    for (const auto& [type, names] : groups)
        for (const char* n : names)
            out.push_back({n, type});
    return out;
}

// Short names for the field types, so that the column tables in the constructor stay readable.
constexpr TFieldType S = TFieldType::ftString;
constexpr TFieldType I = TFieldType::ftInteger;
constexpr TFieldType B = TFieldType::ftFMTBcd;
constexpr TFieldType D = TFieldType::ftDate;
constexpr TFieldType T = TFieldType::ftTime;
constexpr TFieldType TS = TFieldType::ftTimeStamp;

} // namespace

const std::string& TDMC::AcessoSQL() {
    // Built once, on the first call, and then returned by reference. The column list comes from
    // AcessoFields(), so the query and the persistent columns of CDS_Acesso cannot drift apart.
    // The text begins "SELECT A1, A2, " and has SENHA, USUARIO, LOJA between A44 and A45. Both
    // values are bound as parameters, not joined into the text.
    static const std::string sql = [] {
        std::string cols;
        for (const auto& f : AcessoFields())
            cols += (cols.empty() ? "" : ", ") + f.Name;
        return "SELECT " + cols + " FROM ACESSO WHERE USUARIO = :USUARIO AND SENHA = :SENHA";
    }();
    return sql;
}

std::vector<platform::TFieldDef> TDMC::AcessoFields() {
    std::vector<TFieldDef> out;
    // The order is part of the result: 44 columns, then SENHA, USUARIO and LOJA, then the 61
    // columns A45 to A105, 108 in all. Because of the three in the middle, A45 sits at index 47,
    // not 44, so reach the columns by name rather than by number.
    for (int i = 1; i <= 44; ++i)
        out.push_back({"A" + std::to_string(i), S});
    out.push_back({"SENHA", S});
    out.push_back({"USUARIO", S});
    out.push_back({"LOJA", S});
    for (int i = 45; i <= 105; ++i)
        out.push_back({"A" + std::to_string(i), S});
    return out;
}

std::vector<TDMC::GroupLink> TDMC::Groups() {
    // Every chain of the class has a row here; a new one left out would be neither linked nor
    // listed by ClientDataSets(). A null last entry means the group has no data source, as with
    // CadLOJA and Cupom_Orc. The pointers refer to members of this object, so they are valid only
    // as long as it lives.
    return {
        {&SQLD_Acesso, &DTSP_Acesso, &CDS_Acesso, &Dts_Acesso},
        {&SQLD_Cons_For, &DTSP_Cons_For, &CDS_Cons_For, &Dts_Cons_For},
        {&SQLD_Filtro_Estoque, &DTSP_Filtro_Estoque, &CDS_Filtro_Estoque, &Dts_Filtro_Estoque},
        {&SQLD_Filtro_Cli, &DTSP_Filtro_Cli, &CDS_Filtro_Cli, &Dts_Filtro_Cli},
        {&SQLD_Cons_Cli, &DTSP_Cons_Cli, &CDS_Cons_Cli, &Dts_Cons_Cli},
        {&SQLD_Cupom, &DSP_Cupom, &CDS_Cupom, &Dts_Cupom},
        {&SQLD_Filtro_For, &DTSP_Filtro_For, &CDS_Filtro_For, &Dts_Filtro_For},
        {&SQLD_Lanc_ExtratoCli, &DTSP_Lanc_ExtratoCli, &CDS_Lanc_ExtratoCli, &Dts_Lanc_ExtratoCli},
        {&SQLD_ESTOQUE_PAF, &DTSP_ESTOQUE_PAF, &CDS_ESTOQUE_PAF, &Dts_ESTOQUE_PAF},
        {&SQLD_TAB_PROD, &DTSP_TAB_PROD, &CDS_TAB_PROD, &Dts_TAB_PROD},
        {&SQLD_DAV, &DTSP_DAV, &CDS_DAV, &Dts_DAV},
        {&SQLD_R02, &DTSP_R02, &CDS_R02, &Dts_R02},
        {&SQLD_R03, &DTSP_R03, &CDS_R03, &Dts_R03},
        {&SQLD_R04, &DTSP_R04, &CDS_R04, &Dts_R04},
        {&SQLD_R05, &DTSP_R05, &CDS_R05, &Dts_R05},
        {&SQLD_R06, &DTSP_R06, &CDS_R06, &Dts_R06},
        {&SQLD_R07, &DTSP_R07, &CDS_R07, &Dts_R07},
        {&SQLD_R01, &DTSP_R01, &CDS_R01, &Dts_R01},
        {&SQLD_PESQ_Z, &DTSP_PESQ_Z, &CDS_PESQ_Z, &Dts_PESQ_Z},
        {&SQLD_CadLOJA, &DTSP_CadLOJA, &CDS_CadLOJA, nullptr},
        {&SQLD_Pesq, &DTSP_Pesq, &CDS_Pesq, &Dts_Pesq},
        {&SQLD_CNIEE, &DTSP_CNIEE, &CDS_CNIEE, &Dts_CIEE},
        {&SQLD_SH, &DTSP_SH, &CDS_SH, &Dts_SH},
        {&SQLD_Cupom_Orc, &DSP_Cupom_Orc, &CDS_Cupom_Orc, nullptr},
    };
}

std::vector<platform::TClientDataSet*> TDMC::ClientDataSets() {
    std::vector<platform::TClientDataSet*> out;
    // Follows the row order of Groups(). SQLD_Exclui has no client dataset and so does not appear.
    for (const auto& g : Groups())
        out.push_back(g.cds);
    return out;
}

TDMC::TDMC(TDM& dm) {
    // Links each chain from the database end upwards. Only the address of dm.SQLC is kept, so the
    // TDM passed in must outlive this object.
    for (const auto& g : Groups()) {
        g.sql->SQLConnection = &dm.SQLC;
        g.provider->DataSet = g.sql;
        g.cds->Provider = g.provider;
        if (g.source)
            g.source->DataSet = g.cds;
    }
    // Not part of any group, so the loop above does not reach it and its connection is set by
    // hand.
    SQLD_Exclui.SQLConnection = &dm.SQLC;

    // The query and its columns are set together, as both come from AcessoFields().
    SQLD_Acesso.SetCommandText(AcessoSQL());
    CDS_Acesso.FieldDefs = AcessoFields();

    // From here on, each list fixes the columns a query must return. Cons_For, Cons_Cli,
    // Filtro_For, PESQ_Z and R01 to R07 get no list here. In this one VALOR_DESCONTO is text,
    // unlike the BCD prices beside it, so arithmetic on it needs a conversion.
    CDS_Filtro_Estoque.FieldDefs = Defs({
        {S, {"CODBARRAS", "DESCRICAO"}}, {B, {"CUSTO", "PRECO", "ESTOQUE"}},
        {S, {"LOCALIZACAO", "COD_FABLICANTE", "GRUPO", "APLICACAO", "SUB_GRUP", "MARCA"}}, {I, {"CODIGO"}},
        {B, {"MARGELUCRO"}}, {S, {"TIPO_DESCONTO", "VALOR_DESCONTO", "UNIDADES", "CNPJ"}}, {B, {"PRECO_PRAZO"}}});
    // CR_ULTIMA_COMPRA is a timestamp, whereas the other date columns in these tables are plain
    // dates. NUMERO is an integer here but text in CDS_CadLOJA.
    CDS_Filtro_Cli.FieldDefs = Defs({
        {S, {"CPF_CNPJ_CLI", "NOME", "FANTASIA", "TELEFONE", "CB_BLOQUEADO", "CB_INATIVO", "ENDERECO", "CIDADE",
             "ESTADO", "CEP", "RG", "IE", "INSC_MUNI"}},
        {I, {"NUMERO"}}, {B, {"CR_SALDO"}}, {TS, {"CR_ULTIMA_COMPRA"}},
        {S, {"BAIRRO", "COMPLEMENTO", "INSC_SUFLAMA", "CNAE", "COD_MUNICIPIO", "ORGAO_PUBLICO1", "ORGAO_PUBLICO2",
             "SIMPLES_NACIONAL"}}});
    // CPF_CNPJ, CPF_CNPJ_I and CPF_CNPJ_CLI are three separate columns, so a query has to return
    // each under its own name. QUANT_VENDIDA is an integer, while QUANTIDADE in CDS_Cupom_Orc is
    // BCD and can hold fractions.
    CDS_Cupom.FieldDefs = Defs({
        {I, {"PEDIDO"}}, {D, {"DATA"}}, {B, {"VALOR", "DESCONTO"}}, {S, {"PAGAMENTO"}},
        {I, {"COD_ABERTURA", "NUMPARCELA"}}, {B, {"VALPARCELA"}}, {I, {"NUM_CONTA"}},
        {S, {"CPF_CNPJ", "TIPO_DESCONTO", "OFICINA"}}, {B, {"ENTRADA"}}, {S, {"VNCUPOM"}},
        {I, {"CODIGO_PRODUTO", "QUANT_VENDIDA"}}, {D, {"DATA_VENDA"}}, {S, {"INCUPOM", "CPF_CNPJ_I", "DESCRICAO"}},
        {B, {"PRECO", "SOMA"}}, {S, {"NOME", "ENDERECO", "CIDADE", "ESTADO", "CEP", "TELEFONE", "BAIRRO", "RG"}},
        {I, {"NUMERO"}}, {S, {"CPF_CNPJ_CLI", "FANTASIA", "IE", "CLASSIFICACAO"}}, {B, {"VAL"}},
        {S, {"REFERENCIA", "CODIGOBARRA"}}});
    // EX_QUANT_PARCELA is text although EX_COD_PARCELA, two columns earlier, is an integer.
    CDS_Lanc_ExtratoCli.FieldDefs = Defs({
        {I, {"EX_COD_PARCELA", "EX_COD_DUPLICATA"}}, {S, {"EX_QUANT_PARCELA"}}, {B, {"EX_VALOR_PARCELA"}},
        {D, {"EX_DATA_VENCIMENTO"}}, {S, {"EX_BAIXA_PARCELA", "EX_CPF_CNPJ_DP"}}, {D, {"EX_DATA_BAIXA"}},
        {S, {"EX_USUARIO", "EX_TIPO"}}, {B, {"EX_HAVER"}},
        {S, {"EX_USUARIO_BAIXA", "EX_CUPOM", "CPF_CNPJ_CLI", "NOME", "FANTASIA", "TELEFONE"}},
        {D, {"EX_DATA_LANC"}}, {S, {"LOJA", "CIDADE"}}, {B, {"EX_JURO"}}});
    CDS_ESTOQUE_PAF.FieldDefs = Defs({
        {S, {"CODBARRAS", "DESCRICAO"}}, {B, {"ESTOQUE"}}, {S, {"UNIDADES"}}, {D, {"DATA_VENDA"}},
        {S, {"STATUS_PAF"}}});
    CDS_TAB_PROD.FieldDefs = Defs({
        {S, {"CODBARRAS", "DESCRICAO", "UNIDADES"}}, {B, {"ESTOQUE"}}, {S, {"IAT", "IPPT", "ALIQUOTA"}},
        {B, {"PRECO"}}, {S, {"E_SITUACAO_ALIQUOTA", "STATUS_PAF"}}});
    CDS_DAV.FieldDefs = Defs({
        {S, {"CNPJ_LOJA", "NUMERO_SERIE", "MF_ADICIONAL", "TIPO_ECF", "MARCA_ECF", "MODELO_ECF", "COO_ECF",
             "NUMERO_DAV"}},
        {D, {"DATA_EMISSAO"}}, {S, {"TITULO_DAV"}}, {B, {"VALOR_TOTAL_DAV"}}, {S, {"STATUS_PAF", "CCF_ECF"}}});
    CDS_CadLOJA.FieldDefs = Defs({
        {S, {"RAZAOSOCIAL", "CNPJ", "INSCESTADUAL", "COMPLEMENTO", "NUMERO", "BAIRRO", "MUNICIPIO", "CEP", "UF",
             "FAX", "FONE", "RESPONSAVEL", "SUBSTITUTOTRIBUTARIO", "CONTRIBUINTEIPI", "ENDERECO", "LOJA", "FANTASIA",
             "CIDADE", "RG", "CELULAR", "INSC_MUNICIPAL", "EMAIL"}},
        {D, {"DATA_CADASTRO"}},
        {S, {"CODIGO_MUNICIPIO", "SUFLAMA", "C_NUMERO_CRC", "C_ENDERECO", "C_NUMERO", "C_BAIRRO", "C_CIDADE",
             "C_CEP", "C_UF", "C_FAX", "C_CPF", "C_CNPJ", "C_COMPLEMENTO", "C_CODIGO_MUNICIPIO", "C_TELEFONE",
             "P_CPF", "P_ENDERECO", "P_BAIRRO", "P_CEP", "P_CIDADE", "P_ESTADO", "MSG1", "MSG2", "C_NOME",
             "CODIGO_UF"}}});
    CDS_Pesq.FieldDefs = Defs({
        {S, {"NOME", "CPF_CNPJ"}}, {D, {"DATA_ORCAMENTO"}}, {S, {"NUMERO_DAV"}}, {B, {"VAL"}},
        {S, {"STATUS", "TITULO_DAV"}}});
    // DATALTERACAO and HORALTERACAO are spelled with a single A at the join, here and in CDS_SH; a
    // lookup by name has to use that spelling.
    CDS_CNIEE.FieldDefs = Defs({
        {B, {"CDCNIEE"}},
        {S, {"DSCODIGOMC", "DSCODIGOMD", "DSCODIGOVR", "DSTIPO", "DSMARCA", "DSMODELO", "DSVERSAO", "DSLE", "DSLEF",
             "BOLMFD", "BOLLACREMFD", "DSDOCTO", "COMPINCLUSAO", "USUINCLUSAO", "USUALTERACAO", "COMPALTERACAO"}},
        {D, {"DATAINCLUSAO"}}, {T, {"HORAINCLUSAO"}}, {D, {"DATALTERACAO"}}, {T, {"HORALTERACAO"}},
        {S, {"NMCNIEE"}}});
    CDS_SH.FieldDefs = Defs({
        {S, {"DNUMEROLAUDO", "DCNPJ", "DRAZAOSOCIAL", "DENDERECO", "DTELEFONE", "DCONTATO", "DNOMECOMERCIAL",
             "DVERSAO", "DPATH", "DMD5", "DDEMAISARQUIVOS", "DMD5DEMAISARQUIVOS", "DNUMEROSERIE", "DNUMEROSERIECT",
             "DINSCESTADUAL", "DINSCMUNICIPAL", "DER_PAF_ECF", "DNUM", "DCOMPLE", "DBAIRRO", "DCIDADE", "DCEP", "DUF",
             "DIMPRESSORAS", "DPRINCIPALARQUIVO"}},
        {D, {"DATA_CADASTRO", "DATAINCLUSAO"}}, {T, {"HORAINCLUSAO"}}, {D, {"DATALTERACAO"}},
        {T, {"HORALTERACAO"}}, {S, {"STATUS_AT"}}});
    // This group has no data source, so its rows are reached through the client dataset itself.
    CDS_Cupom_Orc.FieldDefs = Defs({
        {I, {"CODIGO_ORC"}}, {S, {"DESCRICAO", "CODBARRAS"}}, {B, {"PRECO", "QUANTIDADE", "SOMA", "VAL"}},
        {S, {"TIPO_DESC", "USUARIO"}}, {D, {"DATA_ORCAMENTO"}}, {S, {"CPF_CNPJ", "NUM_ORCA", "NOME_OFICINA"}},
        {I, {"CODIGO"}}, {B, {"VAL_DES", "VAL_TOTAL"}},
        {S, {"NOME", "ENDERECO", "CIDADE", "ESTADO", "CEP", "TELEFONE", "BAIRRO", "RG"}}, {I, {"NUMERO"}},
        {S, {"CPF_CNPJ_CLI", "FANTASIA", "IE", "CLASSIFICACAO", "REFERENCIA", "LOJA"}}});
}

} // namespace frontend
