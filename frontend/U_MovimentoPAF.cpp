#include "frontend/U_MovimentoPAF.h"

#include "core/Text.h"
#include "frontend/U_Funcoes.h"

namespace frontend {

const platform::TTransactionDesc& TransacaoPDV() {
    static const platform::TTransactionDesc td{1, 0, platform::TTransIsolationLevel::xilREADCOMMITTED};
    return td;
}

void SplitPrinterDateTime(const std::string& family, const std::string& dateTime, std::string& datePart,
                          std::string& timePart) {
    const int dateLen = family == "1" ? 8 : 6;
    datePart = core::Copy(dateTime, 1, dateLen);
    timePart = core::Copy(dateTime, dateLen + 1, 6);
}

std::string MD5R06(const TPafDocumento& doc) {
    return StrToMD5Hex(doc.NumeroFabricacao + doc.COO + doc.GNF + "NC" + doc.DataFinal);
}

std::string MD5R07(const TPafDocumento& doc) {
    return StrToMD5Hex(doc.NumeroFabricacao + doc.COO + "000000" + doc.GNF);
}

void GravarMovimento(TDM& dm, const TMovimentoCaixa& mov) {
    // The register number is converted first, so that a bad one stops
    // before anything reaches the database.
    const int caixa = core::StrToInt(mov.Caixa);
    platform::TParams& p = dm.SPC_IVendas.Params();
    // Positions 0, 15, 19, 20 and 21 are not set: they go as null.
    p.ClearValues();
    p[1].SetAsDate(mov.Hoje);
    p[2].SetAsFloat(mov.Valor);
    p[3].SetAsInteger(0);
    p[4].SetAsString(mov.Pagamento);
    p[5].SetAsString("N");
    p[6].SetAsInteger(0);
    p[7].SetAsInteger(0);
    p[8].SetAsInteger(0);
    p[9].SetAsInteger(0);
    p[10].SetAsInteger(caixa);
    p[11].SetAsString(mov.Usuario);
    p[12].SetAsString("121");
    p[13].SetAsString("000000");
    p[14].SetAsString("$");
    p[16].SetAsString("Supri");
    p[17].SetAsFloat(mov.Valor);
    p[18].SetAsFloat(mov.Valor);
    p[22].SetAsString(mov.Loja);
    p[23].SetAsString(mov.Usuario);
    p[24].SetAsString("Supri");
    p[25].SetAsString(mov.NumeroSerie);
    p[26].SetAsString(mov.Caixa);
    p[27].SetAsDateTime(mov.Agora);
    dm.SPC_IVendas.ExecProc();
}

void GravarR06(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx) {
    platform::TSQLStoredProc& sp = dm.SPC_R06;
    sp.Params().ClearValues();
    sp.ParamByName("NUMEROFABRICACAO").SetAsString(doc.NumeroFabricacao);
    sp.ParamByName("MFADICIONAL").SetAsString(doc.MFAdicional);
    sp.ParamByName("MODELOECF").SetAsString(doc.ModeloECF);
    sp.ParamByName("NUMEROUSUARIO").SetAsString(doc.NumeroUsuario);
    sp.ParamByName("COO").SetAsString(doc.COO);
    sp.ParamByName("GNF").SetAsString(doc.GNF);
    sp.ParamByName("GRG").SetAsString("000000");
    sp.ParamByName("CDC").SetAsString("0000");
    sp.ParamByName("DENOMINACAO").SetAsString("NC");
    sp.ParamByName("DATAFINAL_EMISSAO").SetAsString(doc.DataFinal);
    sp.ParamByName("HORAFINAL_EMISSAO").SetAsString(doc.HoraFinal);
    sp.ParamByName("CONEXAO_STS").SetAsString(ctx.ConexaoSts);
    sp.ParamByName("DATA_ARQUIVO").SetAsDate(ctx.Hoje);
    sp.ParamByName("CRIPT").SetAsString(ctx.Cript);
    sp.ParamByName("MD5").SetAsString(MD5R06(doc));
    sp.ParamByName("USUARIO").SetAsString(ctx.Usuario);
    sp.ParamByName("LOJA").SetAsString(ctx.Loja);
    sp.ExecProc();
}

void GravarPagamento(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx, const TPafPagamento& pag) {
    platform::TSQLStoredProc& sp = dm.SPC_PAG_NF;
    sp.Params().ClearValues();
    sp.ParamByName("NUMEROFABRICACAO").SetAsString(doc.NumeroFabricacao);
    sp.ParamByName("MFADICIONAL").SetAsString(doc.MFAdicional);
    sp.ParamByName("MODELOECF").SetAsString(doc.ModeloECF);
    sp.ParamByName("NUMEROUSUARIO").SetAsString(doc.NumeroUsuario);
    sp.ParamByName("COO").SetAsString(doc.COO);
    sp.ParamByName("GNF").SetAsString(doc.GNF);
    sp.ParamByName("CCF").SetAsString("0");
    sp.ParamByName("CDC").SetAsString("0");
    sp.ParamByName("TPMEIOPAGAMENTO").SetAsString("NF");
    sp.ParamByName("NUCAIXA").SetAsString(pag.NuCaixa);
    sp.ParamByName("MEIO_PAGAMENTO").SetAsString(pag.MeioPagamento);
    sp.ParamByName("VALOR_PAGO").SetAsFloat(pag.Valor);
    sp.ParamByName("DATAFINAL_EMISSAO").SetAsString(doc.DataFinal);
    sp.ParamByName("HORAFINAL_EMISSAO").SetAsString(doc.HoraFinal);
    sp.ParamByName("CONEXAO_STS").SetAsString(ctx.ConexaoSts);
    sp.ParamByName("DATA_ARQUIVO").SetAsDate(ctx.Hoje);
    sp.ParamByName("CRIPT").SetAsString(ctx.Cript);
    sp.ExecProc();
}

void GravarR07(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx, double valor) {
    platform::TSQLStoredProc& sp = dm.SPC_R07;
    sp.Params().ClearValues();
    sp.ParamByName("NUMEROFABRICACAO").SetAsString(doc.NumeroFabricacao);
    sp.ParamByName("MFADICIONAL").SetAsString(doc.MFAdicional);
    sp.ParamByName("MODELOECF").SetAsString(doc.ModeloECF);
    sp.ParamByName("NUMEROUSUARIO").SetAsString(doc.NumeroUsuario);
    sp.ParamByName("COO").SetAsString(doc.COO);
    sp.ParamByName("CCF").SetAsString("000000");
    sp.ParamByName("GNF").SetAsString(doc.GNF);
    sp.ParamByName("MEIO_PAGAMENTO").SetAsString("Dinheiro");
    sp.ParamByName("VALOR_PAGO").SetAsFloat(valor);
    sp.ParamByName("INDICA_ESTORNO").SetAsString("N");
    sp.ParamByName("VALOR_ESTORNO").SetAsInteger(0);
    sp.ParamByName("CONEXAO_STS").SetAsString(ctx.ConexaoSts);
    sp.ParamByName("DATA_ARQUIVO").SetAsDate(ctx.Hoje);
    sp.ParamByName("CRIPT").SetAsString(ctx.Cript);
    sp.ParamByName("MD5").SetAsString(MD5R07(doc));
    sp.ParamByName("USUARIO").SetAsString(ctx.Usuario);
    sp.ParamByName("LOJA").SetAsString(ctx.Loja);
    sp.ParamByName("STATUS_PAG").SetAsString("NF");
    sp.ExecProc();
}

void GravarRegistrosPAF(TDM& dm, TOperacaoCaixa operacao, const TPafDocumento& doc, const TPafContexto& ctx,
                        const TPafPagamento& pag) {
    GravarR06(dm, doc, ctx);
    if (operacao != TOperacaoCaixa::ocAbertura)
        GravarPagamento(dm, doc, ctx, pag);
    if (operacao != TOperacaoCaixa::ocSangria)
        GravarR07(dm, doc, ctx, pag.Valor);
}

} // namespace frontend
