/*
 * Turns plain value structs into stored procedure calls, or only measures their texts against the
 * sizes the parameters declare. One Preencher function per procedure clears and sets its
 * parameters on the shared data module, so a length check and the write after it work from the
 * same values. RegistrosPAF alone decides which PAF rows an operation has, and its callers pass in
 * what to do with each filled procedure. The queries at the end serve a caller that reserves a key
 * first and must later learn whether its rows arrived.
 */
#include "frontend/U_MovimentoPAF.h"

#include <functional>

#include "core/Text.h"
#include "frontend/U_Funcoes.h"

namespace frontend {

const platform::TTransactionDesc& TransacaoPDV() {
    static const platform::TTransactionDesc td{1, 0, platform::TTransIsolationLevel::xilREADCOMMITTED};
    return td;
}

void SplitPrinterDateTime(const std::string& family, const std::string& dateTime, std::string& datePart,
                          std::string& timePart) {
    // Family "1" cuts 14 characters into 1 to 8 and 9 to 14. Any other value of family, not just
    // "2" and "3", cuts 12 characters into 1 to 6 and 7 to 12.
    const int dateLen = family == "1" ? 8 : 6;
    datePart = core::Copy(dateTime, 1, dateLen);
    timePart = core::Copy(dateTime, dateLen + 1, 6);
}

std::string MD5R06(const TPafDocumento& doc) {
    // The fields are joined without separators or trimming, so padding counts: the same serial
    // without its trailing blanks gives another digest. "NC" is also what PreencherR06 stores as
    // DENOMINACAO.
    return StrToMD5Hex(doc.NumeroFabricacao + doc.COO + doc.GNF + "NC" + doc.DataFinal);
}

std::string MD5R07(const TPafDocumento& doc) {
    // The six zeros are the text PreencherR07 stores in CCF, so the digest matches its row.
    return StrToMD5Hex(doc.NumeroFabricacao + doc.COO + "000000" + doc.GNF);
}

namespace {

void PreencherMovimento(TDM& dm, const TMovimentoCaixa& mov) {
    // The register number is converted first, so that a bad one stops
    // before anything reaches the database.
    const int caixa = core::StrToInt(mov.Caixa);
    platform::TParams& p = dm.SPC_IVendas.Params();
    // Positions 15, 19, 20 and 21 are not set: they go as null; so does
    // the key (position 0) when none was reserved.
    p.ClearValues();
    if (mov.Pedido > 0)
        p[0].SetAsInteger(mov.Pedido);
    p[1].SetAsDate(mov.Hoje);
    p[2].SetAsFloat(mov.Valor);
    p[3].SetAsInteger(0);
    p[4].SetAsString(mov.Pagamento);
    p[5].SetAsString("N");
    p[6].SetAsInteger(0);
    p[7].SetAsInteger(0);
    p[8].SetAsInteger(0);
    p[9].SetAsInteger(0);
    // The register number goes in twice: with "007" typed, this position gets the integer 7 and
    // position 26 keeps the text "007".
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
}

void PreencherR06(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx) {
    platform::TSQLStoredProc& sp = dm.SPC_R06;
    // The procedure object is shared and used again for each document, so without this a parameter
    // left unset below would carry the previous call's value.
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
}

void PreencherPagamento(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx, const TPafPagamento& pag) {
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
}

void PreencherR07(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx, double valor) {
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
}

// Sets the parameters of each row of the operation in turn and hands its
// procedure to `each`: R06; the payment row (cash-out and cash-in); R07
// (cash-in and opening).
void RegistrosPAF(TDM& dm, TOperacaoCaixa operacao, const TPafDocumento& doc, const TPafContexto& ctx,
                  const TPafPagamento& pag, const std::function<void(platform::TSQLStoredProc&)>& each) {
    PreencherR06(dm, doc, ctx);
    each(dm.SPC_R06);
    // A cash-out (ocSangria) thus gives R06 and the payment row, a cash-in (ocSuprimento) all
    // three rows, and an opening (ocAbertura) R06 and R07.
    if (operacao != TOperacaoCaixa::ocAbertura) {
        PreencherPagamento(dm, doc, ctx, pag);
        each(dm.SPC_PAG_NF);
    }
    if (operacao != TOperacaoCaixa::ocSangria) {
        PreencherR07(dm, doc, ctx, pag.Valor);
        each(dm.SPC_R07);
    }
}

// The first text parameter of the procedure, as set, longer than the
// database declares it.
std::optional<TValorGrande> Excedente(platform::TSQLStoredProc& sp) {
    platform::TParams& params = sp.Params();
    for (int i = 0; i < params.Count(); ++i) {
        const platform::TParam& p = params[i];
        // Output parameters send no text, a size of zero or less gives no limit to compare with,
        // and a null has no length.
        if (p.ParamType == platform::TParamType::ptOutput || p.Size <= 0 || p.IsNull())
            continue;
        // A text that just fits passes: with a size of 255, 255 characters are accepted and 256
        // are reported.
        if (const int n = core::Length(p.AsString()); n > p.Size)
            return TValorGrande{sp.StoredProcName(), p.Name, n, p.Size};
    }
    return std::nullopt;
}

} // namespace

std::string TValorGrande::Texto() const {
    return "o valor de " + Parametro + " (" + Procedimento + ") tem " + std::to_string(Tamanho) +
           " caracteres, e o banco de dados guarda no máximo " + std::to_string(Maximo);
}

void GravarMovimento(TDM& dm, const TMovimentoCaixa& mov) {
    PreencherMovimento(dm, mov);
    dm.SPC_IVendas.ExecProc();
}

void GravarR06(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx) {
    PreencherR06(dm, doc, ctx);
    dm.SPC_R06.ExecProc();
}

void GravarPagamento(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx, const TPafPagamento& pag) {
    PreencherPagamento(dm, doc, ctx, pag);
    dm.SPC_PAG_NF.ExecProc();
}

void GravarR07(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx, double valor) {
    PreencherR07(dm, doc, ctx, valor);
    dm.SPC_R07.ExecProc();
}

void GravarRegistrosPAF(TDM& dm, TOperacaoCaixa operacao, const TPafDocumento& doc, const TPafContexto& ctx,
                        const TPafPagamento& pag) {
    // An exception from one procedure ends the walk, so the later rows are not tried; the rows
    // already executed are undone only if the caller rolls its transaction back.
    RegistrosPAF(dm, operacao, doc, ctx, pag, [](platform::TSQLStoredProc& sp) { sp.ExecProc(); });
}

std::optional<TValorGrande> MovimentoQueNaoCabe(TDM& dm, const TMovimentoCaixa& mov) {
    // Overwrites the parameters SPC_IVendas held. A register number that is not an integer raises
    // here too, as it would in GravarMovimento.
    PreencherMovimento(dm, mov);
    return Excedente(dm.SPC_IVendas);
}

std::optional<TValorGrande> RegistrosPAFQueNaoCabem(TDM& dm, TOperacaoCaixa operacao, const TPafDocumento& doc,
                                                    const TPafContexto& ctx, const TPafPagamento& pag) {
    std::optional<TValorGrande> found;
    RegistrosPAF(dm, operacao, doc, ctx, pag, [&found](platform::TSQLStoredProc& sp) {
        // RegistrosPAF cannot be stopped early, so the later procedures are still filled, but the
        // first value found is the one kept.
        if (!found)
            found = Excedente(sp);
    });
    return found;
}

int64_t ReservarPedido(TDM& dm) {
    platform::TSQLDataSet q("ReservarPedido");
    q.SQLConnection = &dm.SQLC;
    // RDB$DATABASE has a single row, so the query yields one number. Firebird sequences stand
    // outside transactions: a number taken for a movement that is then rolled back is not given
    // out again, which leaves a gap.
    q.SetCommandText("select next value for GEN_MOVIMENTO_CAIXA from RDB$DATABASE");
    q.Open();
    const int64_t pedido = q.Fields(0).AsLargeInt();
    q.Close();
    return pedido;
}

bool MovimentoExiste(TDM& dm, int64_t pedido) {
    platform::TSQLDataSet q("MovimentoExiste");
    q.SQLConnection = &dm.SQLC;
    q.SetCommandText("select PEDIDO from MOVIMENTO_CAIXA where PEDIDO = :PEDIDO");
    q.ParamByName("PEDIDO").SetAsInteger(pedido);
    q.Open();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

bool RegistrosPAFExistem(TDM& dm, const TPafDocumento& doc) {
    platform::TSQLDataSet q("RegistrosPAFExistem");
    q.SQLConnection = &dm.SQLC;
    // R06 is the one row that all three operations write, so it can stand for the whole set; the
    // payment row is absent for an opening and R07 for a cash-out.
    q.SetCommandText(
        "select ID from PAF_R06 where NUMEROFABRICACAO = :SERIE and COO = :COO and GNF = :GNF");
    q.ParamByName("SERIE").SetAsString(doc.NumeroFabricacao);
    q.ParamByName("COO").SetAsString(doc.COO);
    q.ParamByName("GNF").SetAsString(doc.GNF);
    q.Open();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

} // namespace frontend
