// Code tables of the tax, event, query and payment codes, the services,
// schemas, model and layout versions, and the descriptions of coded fields.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/Numbers.h"
#include "core/Text.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeConversaoNFe.h"

using namespace nfe;

namespace {

// ---------------------------------------------------------------------------
// Harness: one row per table. Writing and reading are given separately,
// because several tables write codes they do not read back (and read codes
// they never write).

struct Tabela {
    // Doubles as the suffix of the generated test name, so it has to be unique within a suite and
    // made of letters, digits or underscores.
    std::string Nome;
    // Each enumerator is cast to int, which lets tables of different enumerations share one struct
    // and one vector.
    std::vector<int> Ordinais;                       // values as listed, in declared order
    // Parallel to Ordinais: entry i is the code expected from the value in Ordinais[i]. Two values
    // may carry the same code here.
    std::vector<std::string> Escrita;                // code each listed value writes
    // Serves twice: each row must read successfully, and a probe text that matches no row must
    // fail.
    std::vector<std::pair<std::string, int>> Leitura; // every code that reads, with its value
    // Compared together with the ok flag, because on its own it cannot be told apart from a
    // successful read of the same value.
    int Padrao = 0;                                  // value of a failed read
    // Whether this is set also decides which of the two test suites the table goes to.
    std::function<std::string(int)> ToStr;           // empty: no value-to-code direction
    // Reports success through the bool reference; the returned int is the enumerator's ordinal in
    // either case.
    std::function<int(bool&, std::string_view)> StrTo;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Tabela.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Tabela& t, std::ostream* os) { *os << t.Nome; }

// Erases the enumeration type: E is deduced from the function pointers and the default value, and
// everything stored afterwards works on int. The order of escrita is kept, since the
// declaration-order check relies on it.
template <class E>
Tabela Montar(std::string nome, std::string (*toStr)(E), E (*strTo)(bool&, std::string_view),
              std::vector<std::pair<E, std::string>> escrita,
              std::vector<std::pair<std::string, E>> leitura, E padrao) {
    Tabela t;
    t.Nome = std::move(nome);
    // Fills both vectors in the same pass, which keeps their indices aligned.
    for (auto& [valor, codigo] : escrita) {
        t.Ordinais.push_back(static_cast<int>(valor));
        t.Escrita.push_back(codigo);
    }
    for (auto& [codigo, valor] : leitura)
        t.Leitura.emplace_back(codigo, static_cast<int>(valor));
    t.Padrao = static_cast<int>(padrao);
    // A null pointer must leave ToStr empty. Wrapping it in the lambda regardless would produce a
    // std::function that tests as set and then calls through null.
    if (toStr)
        t.ToStr = [toStr](int i) { return toStr(static_cast<E>(i)); };
    // The pointer is captured by value, so the wrapper stays valid after Montar returns and when
    // the table is copied or moved.
    t.StrTo = [strTo](bool& ok, std::string_view s) { return static_cast<int>(strTo(ok, s)); };
    return t;
}

// A table whose one list serves both directions, listed in declared order.
template <class E>
Tabela Simetrica(std::string nome, std::string (*toStr)(E), E (*strTo)(bool&, std::string_view),
                 std::vector<std::pair<E, std::string>> valores, E padrao) {
    // The reversed pairs are copied out before valores is moved into Montar. Building them inside
    // the call would depend on the order in which arguments are evaluated.
    std::vector<std::pair<std::string, E>> leitura;
    for (auto& [valor, codigo] : valores)
        leitura.emplace_back(codigo, valor);
    return Montar(std::move(nome), toStr, strTo, std::move(valores), std::move(leitura), padrao);
}

// A table with only the code-to-value direction, listed in declared order.
template <class E>
Tabela SoLeitura(std::string nome, E (*strTo)(bool&, std::string_view),
                 std::vector<std::pair<E, std::string>> valores, E padrao) {
    // E is given explicitly because it cannot be deduced from nullptr. The codes still land in
    // Escrita, where the unknown-code check uses them as raw material although nothing writes
    // them.
    Tabela t = Simetrica<E>(std::move(nome), nullptr, strTo, std::move(valores), padrao);
    return t;
}

// Builds a fresh set of tables on each call. Every enumeration gets its own block so that the
// unqualified names brought in by "using enum" end with it and cannot clash with those of the next
// one.
std::vector<Tabela> Tabelas() {
    std::vector<Tabela> t;
    // --- tax codes -------------------------------------------------------
    {
        using enum TdfeOrigemMercadoria;
        // Codes and ordinals coincide here, "0" to "8". A padded form such as "01" still has to
        // fail, because the unknown-code check adds a zero in front of each code.
        t.push_back(Simetrica("TdfeOrigemMercadoria", TdfeOrigemMercadoriaToStr, StrToTdfeOrigemMercadoria,
                              {{oeNacional, "0"},
                               {oeEstrangeiraImportacaoDireta, "1"},
                               {oeEstrangeiraAdquiridaBrasil, "2"},
                               {oeNacionalConteudoImportacaoSuperior40, "3"},
                               {oeNacionalProcessosBasicos, "4"},
                               {oeNacionalConteudoImportacaoInferiorIgual40, "5"},
                               {oeEstrangeiraImportacaoDiretaSemSimilar, "6"},
                               {oeEstrangeiraAdquiridaBrasilSemSimilar, "7"},
                               {oeNacionalConteudoImportacaoSuperior70, "8"}},
                              oeNacional));
    }
    {
        using enum TdfeCSTIcms;
        // Writing is many-to-one: cst10 and cstPart10 both give "10", which reads as cst10. cst45
        // and cstVazio write an empty text that is not accepted back, while "91" is read but never
        // written. Separate lists are therefore needed for the two directions.
        t.push_back(Montar("TdfeCSTIcms", TdfeCSTIcmsToStr, StrToTdfeCSTIcms,
                           {{cst00, "00"}, {cst10, "10"}, {cst20, "20"}, {cst30, "30"},
                            {cst40, "40"}, {cst41, "41"}, {cst45, ""}, {cst50, "50"},
                            {cst51, "51"}, {cst60, "60"}, {cst70, "70"}, {cst80, "80"},
                            {cst81, "81"}, {cst90, "90"}, {cstPart10, "10"}, {cstPart90, "90"},
                            {cstRep41, "41"}, {cstVazio, ""}, {cstICMSOutraUF, "90"},
                            {cstICMSSN, "SN"}, {cstRep60, "60"}},
                           {{"00", cst00}, {"10", cst10}, {"20", cst20}, {"30", cst30},
                            {"40", cst40}, {"41", cst41}, {"50", cst50}, {"51", cst51},
                            {"60", cst60}, {"70", cst70}, {"80", cst80}, {"81", cst81},
                            {"90", cst90}, {"91", cstICMSOutraUF}, {"SN", cstICMSSN}},
                           cst00));
    }
    {
        using enum TdfeCSOSNIcms;
        // csosnVazio is asymmetric: it writes "0" but is read from the empty text. Having "" in
        // the read list also keeps the unknown-code check from expecting an empty text to fail.
        t.push_back(Montar("TdfeCSOSNIcms", TdfeCSOSNIcmsToStr, StrToTdfeCSOSNIcms,
                           {{csosnVazio, "0"}, {csosn101, "101"}, {csosn102, "102"},
                            {csosn103, "103"}, {csosn201, "201"}, {csosn202, "202"},
                            {csosn203, "203"}, {csosn300, "300"}, {csosn400, "400"},
                            {csosn500, "500"}, {csosn900, "900"}},
                           {{"", csosnVazio}, {"101", csosn101}, {"102", csosn102},
                            {"103", csosn103}, {"201", csosn201}, {"202", csosn202},
                            {"203", csosn203}, {"300", csosn300}, {"400", csosn400},
                            {"500", csosn500}, {"900", csosn900}},
                           csosnVazio));
    }
    {
        using enum TdfeDeterminacaoBaseIcms;
        // Four values whose codes equal their ordinals. The numbering is not shared with the ST
        // enumeration that follows.
        t.push_back(Simetrica("TdfeDeterminacaoBaseIcms", TdfeDeterminacaoBaseIcmsToStr,
                              StrToTdfeDeterminacaoBaseIcms,
                              {{dbiMargemValorAgregado, "0"}, {dbiPauta, "1"}, {dbiPrecoTabelado, "2"},
                               {dbiValorOperacao, "3"}},
                              dbiMargemValorAgregado));
    }
    {
        using enum TdfeDeterminacaoBaseIcmsST;
        // The same notion has another number here: dbisMargemValorAgregado is "4", whereas
        // dbiMargemValorAgregado is "0" in the table before. Casting one enumeration to the other
        // would pick the wrong code.
        t.push_back(Simetrica("TdfeDeterminacaoBaseIcmsST", TdfeDeterminacaoBaseIcmsSTToStr,
                              StrToTdfeDeterminacaoBaseIcmsST,
                              {{dbisPrecoTabelado, "0"}, {dbisListaNegativa, "1"},
                               {dbisListaPositiva, "2"}, {dbisListaNeutra, "3"},
                               {dbisMargemValorAgregado, "4"}, {dbisPauta, "5"}},
                              dbisPrecoTabelado));
    }
    {
        using enum TdfeMotivoDesoneracaoICMS;
        // Codes run from "1" to "12" and then jump to "16", which sits at ordinal 12. Neither the
        // ordinal nor the ordinal plus one can replace the table.
        t.push_back(Simetrica("TdfeMotivoDesoneracaoICMS", TdfeMotivoDesoneracaoICMSToStr,
                              StrToTdfeMotivoDesoneracaoICMS,
                              {{mdiTaxi, "1"}, {mdiDeficienteFisico, "2"}, {mdiProdutorAgropecuario, "3"},
                               {mdiFrotistaLocadora, "4"}, {mdiDiplomaticoConsular, "5"},
                               {mdiAmazoniaLivreComercio, "6"}, {mdiSuframa, "7"},
                               {mdiVendaOrgaosPublicos, "8"}, {mdiOutros, "9"},
                               {mdiDeficienteCondutor, "10"}, {mdiDeficienteNaoCondutor, "11"},
                               {mdiOrgaoFomento, "12"}, {mdiOlimpiadaRio2016, "16"}},
                              mdiTaxi));
    }
    {
        using enum TdfeCstIpi;
        // Declared order is not numeric: "99" is at ordinal 3 and "01" follows at ordinal 4.
        // Sorting these rows by code would break the declaration-order check.
        t.push_back(Simetrica("TdfeCstIpi", TdfeCstIpiToStr, StrToTdfeCstIpi,
                              {{ipi00, "00"}, {ipi49, "49"}, {ipi50, "50"}, {ipi99, "99"},
                               {ipi01, "01"}, {ipi02, "02"}, {ipi03, "03"}, {ipi04, "04"},
                               {ipi05, "05"}, {ipi51, "51"}, {ipi52, "52"}, {ipi53, "53"},
                               {ipi54, "54"}, {ipi55, "55"}},
                              ipi00));
    }
    {
        using enum TdfeCstPis;
        // The codes have gaps, for example from "09" to "49" and from "75" to "98", so "99" ends
        // up at ordinal 32. There is no "00"; a failed read gives pis01.
        t.push_back(Simetrica("TdfeCstPis", TdfeCstPisToStr, StrToTdfeCstPis,
                              {{pis01, "01"}, {pis02, "02"}, {pis03, "03"}, {pis04, "04"},
                               {pis05, "05"}, {pis06, "06"}, {pis07, "07"}, {pis08, "08"},
                               {pis09, "09"}, {pis49, "49"}, {pis50, "50"}, {pis51, "51"},
                               {pis52, "52"}, {pis53, "53"}, {pis54, "54"}, {pis55, "55"},
                               {pis56, "56"}, {pis60, "60"}, {pis61, "61"}, {pis62, "62"},
                               {pis63, "63"}, {pis64, "64"}, {pis65, "65"}, {pis66, "66"},
                               {pis67, "67"}, {pis70, "70"}, {pis71, "71"}, {pis72, "72"},
                               {pis73, "73"}, {pis74, "74"}, {pis75, "75"}, {pis98, "98"},
                               {pis99, "99"}},
                              pis01));
    }
    {
        using enum TdfeCstCofins;
        // Lists the same codes in the same order as TdfeCstPis, but through its own enumeration
        // and its own pair of functions, so a change to one side is not covered by the other
        // table.
        t.push_back(Simetrica("TdfeCstCofins", TdfeCstCofinsToStr, StrToTdfeCstCofins,
                              {{cof01, "01"}, {cof02, "02"}, {cof03, "03"}, {cof04, "04"},
                               {cof05, "05"}, {cof06, "06"}, {cof07, "07"}, {cof08, "08"},
                               {cof09, "09"}, {cof49, "49"}, {cof50, "50"}, {cof51, "51"},
                               {cof52, "52"}, {cof53, "53"}, {cof54, "54"}, {cof55, "55"},
                               {cof56, "56"}, {cof60, "60"}, {cof61, "61"}, {cof62, "62"},
                               {cof63, "63"}, {cof64, "64"}, {cof65, "65"}, {cof66, "66"},
                               {cof67, "67"}, {cof70, "70"}, {cof71, "71"}, {cof72, "72"},
                               {cof73, "73"}, {cof74, "74"}, {cof75, "75"}, {cof98, "98"},
                               {cof99, "99"}},
                              cof01));
    }
    {
        using enum TdfeISSQNcSitTrib;
        // An empty text is a valid code here and reads with ok set. An unknown letter returns the
        // same ISSQNcSitTribVazio with ok cleared, so the flag is what separates the two.
        t.push_back(Simetrica("TdfeISSQNcSitTrib", TdfeISSQNcSitTribToStr, StrToTdfeISSQNcSitTrib,
                              {{ISSQNcSitTribVazio, ""}, {ISSQNcSitTribNORMAL, "N"},
                               {ISSQNcSitTribRETIDA, "R"}, {ISSQNcSitTribSUBSTITUTA, "S"},
                               {ISSQNcSitTribISENTA, "I"}},
                              ISSQNcSitTribVazio));
    }
    {
        using enum TdfeindISS;
        // Each code is the ordinal plus one: iiExigivel is ordinal 0 and code "1",
        // iiExigSuspProcessoAdm is ordinal 6 and code "7".
        t.push_back(Simetrica("TdfeindISS", TdfeindISSToStr, StrToTdfeindISS,
                              {{iiExigivel, "1"}, {iiNaoIncidencia, "2"}, {iiIsencao, "3"},
                               {iiExportacao, "4"}, {iiImunidade, "5"},
                               {iiExigSuspDecisaoJudicial, "6"}, {iiExigSuspProcessoAdm, "7"}},
                              iiExigivel));
    }
    {
        using enum TdfeindIncentivo;
        // A failed read yields iiSim, the affirmative value, so a caller has to look at ok before
        // using the result.
        t.push_back(Simetrica("TdfeindIncentivo", TdfeindIncentivoToStr, StrToTdfeindIncentivo,
                              {{iiSim, "1"}, {iiNao, "2"}}, iiSim));
    }
    {
        // Declared with RTISSNenhum last; its code "0" heads the list, so it
        // is the default of a failed read.
        using enum TdfeRegTribISSQN;
        // Padrao becomes 6 here. A reader that fell back to ordinal zero would return
        // RTISSMicroempresaMunicipal and fail the unknown-code check.
        t.push_back(Simetrica("TdfeRegTribISSQN", TdfeRegTribISSQNToStr, StrToTdfeRegTribISSQN,
                              {{RTISSMicroempresaMunicipal, "1"}, {RTISSEstimativa, "2"},
                               {RTISSSociedadeProfissionais, "3"}, {RTISSCooperativa, "4"},
                               {RTISSMEI, "5"}, {RTISSMEEPP, "6"}, {RTISSNenhum, "0"}},
                              RTISSNenhum));
    }
    {
        // crtRegimeNormal stands with "" and with "3": it writes "3".
        using enum TdfeCRT;
        // Padrao is ordinal 2, and the same value comes from "" and "3" with ok set. An unknown
        // code such as "4" differs from these by the flag alone.
        t.push_back(Montar("TdfeCRT", TdfeCRTToStr, StrToTdfeCRT,
                           {{crtSimplesNacional, "1"}, {crtSimplesExcessoReceita, "2"},
                            {crtRegimeNormal, "3"}},
                           {{"", crtRegimeNormal}, {"1", crtSimplesNacional},
                            {"2", crtSimplesExcessoReceita}, {"3", crtRegimeNormal}},
                           crtRegimeNormal));
    }
    // --- event, query and payment codes --------------------------------------
    {
        using enum TdfeTpEvento;
        // All codes are distinct, so one list covers both directions even where names are close:
        // teMDFeAutorizado is "610610" and teMDFeAutorizado2 is "310610", and each reads back as
        // itself. Declared order follows neither number nor topic, so a new event belongs where
        // the enumeration has it.
        t.push_back(Simetrica("TdfeTpEvento", TdfeTpEventoToStr, StrToTdfeTpEvento,
                              {{teCCe, "110110"},
                               {teCancelamento, "110111"},
                               {teManifDestConfirmacao, "210200"},
                               {teManifDestCiencia, "210210"},
                               {teManifDestDesconhecimento, "210220"},
                               {teManifDestOperNaoRealizada, "210240"},
                               {teEncerramento, "110112"},
                               {teEPEC, "110113"},
                               {teInclusaoCondutor, "110114"},
                               {teMultiModal, "110160"},
                               {teRegistroPassagem, "310620"},
                               {teRegistroPassagemBRId, "510620"},
                               {teEPECNFe, "110140"},
                               {teRegistroCTe, "610600"},
                               {teRegistroPassagemNFeCancelado, "610501"},
                               {teRegistroPassagemNFeRFID, "610550"},
                               {teCTeCancelado, "610601"},
                               {teMDFeCancelado, "610611"},
                               {teVistoriaSuframa, "990900"},
                               {tePedProrrog1, "111500"},
                               {tePedProrrog2, "111501"},
                               {teCanPedProrrog1, "111502"},
                               {teCanPedProrrog2, "111503"},
                               {teEventoFiscoPP1, "411500"},
                               {teEventoFiscoPP2, "411501"},
                               {teEventoFiscoCPP1, "411502"},
                               {teEventoFiscoCPP2, "411503"},
                               {teRegistroPassagemNFe, "610500"},
                               {teConfInternalizacao, "990910"},
                               {teCTeAutorizado, "000000"},
                               {teMDFeAutorizado, "610610"},
                               {tePrestDesacordo, "610110"},
                               {teGTV, "110170"},
                               {teMDFeAutorizado2, "310610"},
                               {teNaoEmbarque, "110115"}},
                              teCCe));
    }
    {
        using enum TdfeTipoAutor;
        // "4", "7" and "8" are not codes of this table, so taFisco is ordinal 3 with code "5" and
        // taOutros is ordinal 5 with code "9".
        t.push_back(Simetrica("TdfeTipoAutor", TdfeTipoAutorToStr, StrToTdfeTipoAutor,
                              {{taEmpresaEmitente, "1"}, {taEmpresaDestinataria, "2"}, {taEmpresa, "3"},
                               {taFisco, "5"}, {taRFB, "6"}, {taOutros, "9"}},
                              taEmpresaEmitente));
    }
    {
        using enum TdfeSituacaoManifDest;
        // With no writing function, ToStr stays empty and this table runs in the reading suite.
        // The codes equal the ordinals, 0 to 4.
        t.push_back(SoLeitura("TdfeSituacaoManifDest", StrToTdfeSituacaoManifDest,
                              {{smdSemManifestacao, "0"}, {smdConfirmada, "1"}, {smdDesconhecida, "2"},
                               {smdOperacaoNaoRealizada, "3"}, {smdCiencia, "4"}},
                              smdSemManifestacao));
    }
    {
        using enum TdfeIndicadorEmissor;
        // Two values, "0" and "1"; a failed read gives the wider choice, ieTodos.
        t.push_back(Simetrica("TdfeIndicadorEmissor", TdfeIndicadorEmissorToStr, StrToTdfeIndicadorEmissor,
                              {{ieTodos, "0"}, {ieRaizCNPJDiferente, "1"}}, ieTodos));
    }
    {
        using enum TdfeIndicadorContinuacao;
        // A failed read gives icNaoPossuiMaisDocumentos, the same value as a genuine "0", so an
        // unreadable reply can be told from the end of the documents by ok alone.
        t.push_back(Simetrica("TdfeIndicadorContinuacao", TdfeIndicadorContinuacaoToStr,
                              StrToTdfeIndicadorContinuacao,
                              {{icNaoPossuiMaisDocumentos, "0"}, {icPossuiMaisDocumentos, "1"}},
                              icNaoPossuiMaisDocumentos));
    }
    {
        using enum TdfeIndicadorNFe;
        // Codes match ordinals 0 to 2, and the failed read falls back to inTodas.
        t.push_back(Simetrica("TdfeIndicadorNFe", TdfeIndicadorNFeToStr, StrToTdfeIndicadorNFe,
                              {{inTodas, "0"}, {inSemManifestacaoComCiencia, "1"},
                               {inSemManifestacaoSemCiencia, "2"}},
                              inTodas));
    }
    {
        using enum TdfeIndOperacao;
        // Codes start at "1" while ordinals start at 0. An unknown code falls back to
        // ioConsultaCSC with ok cleared, not to ioNovoCSC or ioRevogaCSC.
        t.push_back(Simetrica("TdfeIndOperacao", TdfeIndOperacaoToStr, StrToTdfeIndOperacao,
                              {{ioConsultaCSC, "1"}, {ioNovoCSC, "2"}, {ioRevogaCSC, "3"}}, ioConsultaCSC));
    }
    {
        using enum TSituacaoDFe;
        // The fallback is snAutorizado, so a caller that ignored ok would take an unknown
        // situation for an authorised one.
        t.push_back(SoLeitura("TSituacaoDFe", StrToTSituacaoDFe,
                              {{snAutorizado, "1"}, {snDenegado, "2"}, {snCancelado, "3"}, {snEncerrado, "4"}},
                              snAutorizado));
    }
    {
        using enum TpcteModal;
        // Codes are two digits wide and compared whole: "01" reads, "1" does not, though both
        // return mdRodoviario.
        t.push_back(SoLeitura("TpcteModal", StrToTpcteModal,
                              {{mdRodoviario, "01"}, {mdAereo, "02"}, {mdAquaviario, "03"},
                               {mdFerroviario, "04"}, {mdDutoviario, "05"}, {mdMultimodal, "06"}},
                              mdRodoviario));
    }
    {
        using enum TdfeFormaPagamento;
        // The list follows the declaration, not the number: "90" and "99" stand at ordinals 10 and
        // 11, ahead of "15" at ordinal 12. Moving them to the end to look tidier would fail the
        // order check.
        t.push_back(Simetrica("TdfeFormaPagamento", TdfeFormaPagamentoToStr, StrToTdfeFormaPagamento,
                              {{fpDinheiro, "01"}, {fpCheque, "02"}, {fpCartaoCredito, "03"},
                               {fpCartaoDebito, "04"}, {fpCreditoLoja, "05"}, {fpValeAlimentacao, "10"},
                               {fpValeRefeicao, "11"}, {fpValePresente, "12"}, {fpValeCombustivel, "13"},
                               {fpDuplicataMercantil, "14"}, {fpSemPagamento, "90"}, {fpOutro, "99"},
                               {fpBoletoBancario, "15"}, {fpDepositoBancario, "16"},
                               {fpPagamentoInstantaneo, "17"}, {fpTransferenciaBancaria, "18"},
                               {fpProgramaFidelidade, "19"}, {fpPagamentoInstantaneoEstatico, "20"},
                               {fpCreditoEmLoja, "21"}, {fpPagamentoEletronicoNaoInformado, "22"}},
                              fpDinheiro));
    }
    {
        using enum TdfeBandeiraCartao;
        // "01" to "09" sit at ordinals 0 to 8 and "99" follows directly at ordinal 9.
        t.push_back(Simetrica("TdfeBandeiraCartao", TdfeBandeiraCartaoToStr, StrToTdfeBandeiraCartao,
                              {{bcVisa, "01"}, {bcMasterCard, "02"}, {bcAmericanExpress, "03"},
                               {bcSorocred, "04"}, {bcDinersClub, "05"}, {bcElo, "06"},
                               {bcHipercard, "07"}, {bcAura, "08"}, {bcCabal, "09"}, {bcOutros, "99"}},
                              bcVisa));
    }
    {
        using enum TtpIntegra;
        // tiNaoInformado is written as an empty text and read back from it with ok set, so here an
        // absent code is not an error.
        t.push_back(Simetrica("TtpIntegra", TtpIntegraToStr, StrToTtpIntegra,
                              {{tiNaoInformado, ""}, {tiPagIntegrado, "1"}, {tiPagNaoIntegrado, "2"}},
                              tiNaoInformado));
    }
    // --- services and model ------------------------------------------------------
    {
        // Three event services share one name, which reads as the last.
        using enum TLayOut;
        // Seventeen services write a name but fifteen names are read. LayNFeCCe and LayNFeEvento,
        // ordinals 7 and 8, come back as LayNFeEventoAN, ordinal 9, so the exact event service
        // does not survive a trip through its name.
        t.push_back(Montar("TLayOut", TLayOutToStr, StrToTLayOut,
                           {{LayNfeRecepcao, "NfeRecepcao"},
                            {LayNfeRetRecepcao, "NfeRetRecepcao"},
                            {LayNfeCancelamento, "NfeCancelamento"},
                            {LayNfeInutilizacao, "NfeInutilizacao"},
                            {LayNfeConsulta, "NfeConsultaProtocolo"},
                            {LayNfeStatusServico, "NfeStatusServico"},
                            {LayNfeCadastro, "NfeConsultaCadastro"},
                            {LayNFeCCe, "RecepcaoEvento"},
                            {LayNFeEvento, "RecepcaoEvento"},
                            {LayNFeEventoAN, "RecepcaoEvento"},
                            {LayNFeConsNFeDest, "NfeConsultaDest"},
                            {LayNFeDownloadNFe, "NfeDownloadNF"},
                            {LayNfeAutorizacao, "NfeAutorizacao"},
                            {LayNfeRetAutorizacao, "NfeRetAutorizacao"},
                            {LayAdministrarCSCNFCe, "AdministrarCSCNFCe"},
                            {LayDistDFeInt, "NFeDistribuicaoDFe"},
                            {LayNFCeEPEC, "EventoEPEC"}},
                           {{"NfeRecepcao", LayNfeRecepcao},
                            {"NfeRetRecepcao", LayNfeRetRecepcao},
                            {"NfeCancelamento", LayNfeCancelamento},
                            {"NfeInutilizacao", LayNfeInutilizacao},
                            {"NfeConsultaProtocolo", LayNfeConsulta},
                            {"NfeStatusServico", LayNfeStatusServico},
                            {"NfeConsultaCadastro", LayNfeCadastro},
                            {"RecepcaoEvento", LayNFeEventoAN},
                            {"NfeConsultaDest", LayNFeConsNFeDest},
                            {"NfeDownloadNF", LayNFeDownloadNFe},
                            {"NfeAutorizacao", LayNfeAutorizacao},
                            {"NfeRetAutorizacao", LayNfeRetAutorizacao},
                            {"AdministrarCSCNFCe", LayAdministrarCSCNFCe},
                            {"NFeDistribuicaoDFe", LayDistDFeInt},
                            {"EventoEPEC", LayNFCeEPEC}},
                           LayNfeRecepcao));
    }
    {
        using enum TdfeModeloDF;
        // Model numbers are codes, not ordinals: moNFe is 0 and writes "55", moNFCe is 1 and
        // writes "65".
        t.push_back(Simetrica("TdfeModeloDF", TdfeModeloDFToStr, StrToTdfeModeloDF,
                              {{moNFe, "55"}, {moNFCe, "65"}}, moNFe));
    }
    return t;
}

// Acts as the oracle of the suites: whatever it finds in the read list must be accepted, and
// whatever it misses must be rejected with the default value.
bool Le(const Tabela& t, std::string_view texto) {
    for (const auto& [codigo, valor] : t.Leitura)
        if (core::SameText(codigo, texto))
            return true;
    return false;
}

// Requires the listed enumerators to be numbered 0, 1, 2 and so on without gaps. An enumerator
// inserted in the middle shifts the later ones and fails here; one appended at the end has to be
// added to the list by hand.
void VerificarOrdemDeclarada(const Tabela& t) {
    for (size_t i = 0; i < t.Ordinais.size(); ++i)
        EXPECT_EQ(t.Ordinais[i], static_cast<int>(i)) << "value listed at position " << i;
}

// Takes its cases from the read list, so codes that are accepted but never written, such as "91"
// in TdfeCSTIcms, are covered too.
void VerificarLeitura(const Tabela& t) {
    for (const auto& [codigo, valor] : t.Leitura) {
        // The case variants matter for codes with letters, for example "SN" and "sn" or the
        // service names; for purely numeric codes the three texts are equal.
        for (const std::string& texto : {codigo, core::LowerCase(codigo), core::UpperCase(codigo)}) {
            // Starts at the opposite of the expected result, so a reader that forgets to set the
            // flag is caught.
            bool ok = false;
            EXPECT_EQ(t.StrTo(ok, texto), valor) << '"' << texto << '"';
            EXPECT_TRUE(ok) << '"' << texto << '"';
        }
    }
}

// Builds texts that come close to real codes, drops those the table does accept, and requires the
// rest to fail with the default value.
void VerificarCodigosDesconhecidos(const Tabela& t) {
    // One probe list serves all tables, so some entries are real codes in a few of them, such as
    // "99" or "0". The filter further down removes those table by table.
    std::vector<std::string> textos{"?", "99", "100", "X", "S N", "-1", "45", "0"};
    if (!Le(t, ""))
        textos.push_back("");
    // Codes are compared whole: no trimming, no zero padding, no prefixes.
    std::vector<std::string> codigos = t.Escrita;
    // Written codes and read codes are pooled because either list may hold entries the other
    // lacks. Duplicates merely repeat a probe.
    for (const auto& [codigo, valor] : t.Leitura)
        codigos.push_back(codigo);
    for (const auto& c : codigos) {
        // For the code "10" these steps give " 10", "10 ", "010" and "100", then "10" itself.
        textos.push_back(" " + c);
        textos.push_back(c + " ");
        // Catches readers that compare numerically: "01" must not pass in a table whose code is
        // "1".
        textos.push_back("0" + c);
        // This can produce another real code: "1" becomes "10", which TdfeMotivoDesoneracaoICMS
        // accepts, so the result still has to go through the filter.
        textos.push_back(c + "0");
        // The unchanged code is of use where a value writes something that is not read, such as
        // the "0" of csosnVazio; otherwise the filter discards it.
        textos.push_back(c);
    }
    // Counts the probes that were not filtered out, so a table that discarded them all would fail
    // instead of passing without a single check.
    int testados = 0;
    for (const auto& texto : textos) {
        if (Le(t, texto))
            continue;
        ++testados;
        // Starts as true so that the reader has to clear it actively; a flag left untouched counts
        // as a failure.
        bool ok = true;
        EXPECT_EQ(t.StrTo(ok, texto), t.Padrao) << '"' << texto << '"';
        EXPECT_FALSE(ok) << '"' << texto << '"';
    }
    EXPECT_GT(testados, 0);
}

// Splits the tables by whether they can write, giving each suite the ones its tests can run on.
std::vector<Tabela> TabelasComEscrita(bool comEscrita) {
    std::vector<Tabela> r;
    // The range-for keeps the temporary vector alive for the whole loop, so its elements can be
    // moved out instead of copied.
    for (auto& t : Tabelas())
        if (static_cast<bool>(t.ToStr) == comEscrita)
            r.push_back(std::move(t));
    return r;
}

// Tables with both directions.
class TabelaDeCodigos : public ::testing::TestWithParam<Tabela> {};

// Covers the numbering separately from the codes, so a reordered enumeration shows up under its
// own test name.
TEST_P(TabelaDeCodigos, ValuesAreDeclaredInTheListedOrder) { VerificarOrdemDeclarada(GetParam()); }

// Also covers values that share a code or write an empty text, because it goes value by value and
// not code by code.
TEST_P(TabelaDeCodigos, EveryValueWritesItsCode) {
    const auto& t = GetParam();
    for (size_t i = 0; i < t.Ordinais.size(); ++i)
        EXPECT_EQ(t.ToStr(t.Ordinais[i]), t.Escrita[i]) << "ordinal " << t.Ordinais[i];
}

// Accepts any case for the code tables; the description functions tested further down do not all
// share that tolerance.
TEST_P(TabelaDeCodigos, EveryCodeReadsItsValueInAnyLetterCase) { VerificarLeitura(GetParam()); }

TEST_P(TabelaDeCodigos, WrittenCodesReadBackAsTheReadListSays) {
    // A written code either reads back (to the value the read list gives it)
    // or is not accepted at all; it never reads as some third value.
    const auto& t = GetParam();
    // Walks the values, not the codes, so a code written by several values is tried once for each
    // of them.
    for (size_t i = 0; i < t.Ordinais.size(); ++i) {
        const std::string codigo = t.ToStr(t.Ordinais[i]);
        bool ok = false;
        // For cst45 the written code is "", which the read list lacks, so the expected outcome is
        // ok cleared and cst00 returned.
        const int lido = t.StrTo(ok, codigo);
        EXPECT_EQ(ok, Le(t, codigo)) << '"' << codigo << '"';
        // Only the failing branch needs a value check here: the value of an accepted code is
        // already pinned by the reading test.
        if (!ok) {
            EXPECT_EQ(lido, t.Padrao) << '"' << codigo << '"';
        }
    }
}

// The default is the first entry of the reader's own code list, which need not be ordinal zero, as
// TdfeRegTribISSQN and TdfeCRT show.
TEST_P(TabelaDeCodigos, UnknownCodeFailsWithTheListsFirstValue) { VerificarCodigosDesconhecidos(GetParam()); }

// The lambda replaces GoogleTest's numeric suffixes with the table name, so a failure in TdfeCRT
// can be found and filtered by that name.
INSTANTIATE_TEST_SUITE_P(TaxEventServiceTables, TabelaDeCodigos, ::testing::ValuesIn(TabelasComEscrita(true)),
                         [](const ::testing::TestParamInfo<Tabela>& info) { return info.param.Nome; });

// Tables with only the code-to-value direction.
class TabelaSoDeLeitura : public ::testing::TestWithParam<Tabela> {};

// Only the order and reading checks are repeated in this suite. ToStr is empty for these tables,
// and calling it would throw std::bad_function_call.
TEST_P(TabelaSoDeLeitura, ValuesAreDeclaredInTheListedOrder) { VerificarOrdemDeclarada(GetParam()); }
TEST_P(TabelaSoDeLeitura, EveryCodeReadsItsValueInAnyLetterCase) { VerificarLeitura(GetParam()); }
TEST_P(TabelaSoDeLeitura, UnknownCodeFailsWithTheListsFirstValue) { VerificarCodigosDesconhecidos(GetParam()); }

// Passing false selects the tables that were built through SoLeitura.
INSTANTIATE_TEST_SUITE_P(QueryTables, TabelaSoDeLeitura, ::testing::ValuesIn(TabelasComEscrita(false)),
                         [](const ::testing::TestParamInfo<Tabela>& info) { return info.param.Nome; });

// ---------------------------------------------------------------------------
// Value-to-text lists: every value of an enumeration, in declared order, with
// its text (group and id suffixes, short names, display texts, descriptions).

struct ListaDeTextos {
    // Carries the name of the tested function, not of the enumeration, because one enumeration may
    // have several texts and each needs its own test name.
    std::string Nome;
    std::vector<int> Ordinais;
    // Parallel to Ordinais. Texts may repeat or be empty, so no reverse lookup is checked for
    // these lists.
    std::vector<std::string> Textos;
    // Takes the ordinal and casts it back to the enumeration inside, so the element type does not
    // show.
    std::function<std::string(int)> Converter;
};

// Serves the same purpose as the overload for Tabela: readable parameter output in failure
// messages.
void PrintTo(const ListaDeTextos& t, std::ostream* os) { *os << t.Nome; }

// The counterpart of Montar for functions that have no reader and no failure flag, which leaves
// just the values and their texts to store.
template <class E>
ListaDeTextos Textos(std::string nome, std::string (*f)(E), std::vector<std::pair<E, std::string>> valores) {
    ListaDeTextos t;
    t.Nome = std::move(nome);
    for (auto& [valor, texto] : valores) {
        t.Ordinais.push_back(static_cast<int>(valor));
        t.Textos.push_back(texto);
    }
    t.Converter = [f](int i) { return f(static_cast<E>(i)); };
    return t;
}

// Each list names every value it expects in declared order, including those with an empty text,
// because the test also compares positions.
std::vector<ListaDeTextos> ListasDeTextos() {
    std::vector<ListaDeTextos> t;
    {
        using enum TdfeCSTIcms;
        // Several situations share a suffix: cst40, cst41 and cst50 give "06", both sharing values
        // give "10a", and both cstRep values give "10b". An empty text marks the values without a
        // suffix, such as cst45 and cstICMSSN.
        t.push_back(Textos("TdfeCSTIcmsToSufixoId", TdfeCSTIcmsToSufixoId,
                           {{cst00, "02"}, {cst10, "03"}, {cst20, "04"}, {cst30, "05"}, {cst40, "06"},
                            {cst41, "06"}, {cst45, ""}, {cst50, "06"}, {cst51, "07"}, {cst60, "08"},
                            {cst70, "09"}, {cst80, "10"}, {cst81, "11"}, {cst90, "12"},
                            {cstPart10, "10a"}, {cstPart90, "10a"}, {cstRep41, "10b"}, {cstVazio, ""},
                            {cstICMSOutraUF, ""}, {cstICMSSN, ""}, {cstRep60, "10b"}}));
    }
    {
        using enum TdfeCSOSNIcms;
        // Values are folded into groups: csosn102, csosn103, csosn300 and csosn400 all give "102",
        // and csosn203 goes with "202". The suffix is therefore not always the code the value
        // writes.
        t.push_back(Textos("TdfeCSOSNIcmsToSufixoGrupo", TdfeCSOSNIcmsToSufixoGrupo,
                           {{csosnVazio, ""}, {csosn101, "101"}, {csosn102, "102"}, {csosn103, "102"},
                            {csosn201, "201"}, {csosn202, "202"}, {csosn203, "202"}, {csosn300, "102"},
                            {csosn400, "102"}, {csosn500, "500"}, {csosn900, "900"}}));
        // Follows the same grouping as the group suffix: what maps to "102" there has "10d" here,
        // and what maps to "202" has "10f". A value moved to another group needs both lists
        // changed.
        t.push_back(Textos("TdfeCSOSNIcmsToSufixoId", TdfeCSOSNIcmsToSufixoId,
                           {{csosnVazio, ""}, {csosn101, "10c"}, {csosn102, "10d"}, {csosn103, "10d"},
                            {csosn201, "10e"}, {csosn202, "10f"}, {csosn203, "10f"}, {csosn300, "10d"},
                            {csosn400, "10d"}, {csosn500, "10g"}, {csosn900, "10h"}}));
    }
    {
        using enum TdfeTpEvento;
        // The texts are not unique: teEPEC and teEPECNFe both give "EPEC", although their codes
        // are "110113" and "110140". Use the code, not this text, to identify an event.
        t.push_back(Textos("TdfeTpEventoToTexto", TdfeTpEventoToTexto,
                           {{teCCe, "CCe"},
                            {teCancelamento, "Cancelamento"},
                            {teManifDestConfirmacao, "Confirmacao"},
                            {teManifDestCiencia, "Ciencia"},
                            {teManifDestDesconhecimento, "Desconhecimento"},
                            {teManifDestOperNaoRealizada, "NaoRealizada"},
                            {teEncerramento, "Encerramento"},
                            {teEPEC, "EPEC"},
                            {teInclusaoCondutor, "IncCondutor"},
                            {teMultiModal, "Multimodal"},
                            {teRegistroPassagem, "RegPassagem"},
                            {teRegistroPassagemBRId, "RegPassagemBRId"},
                            {teEPECNFe, "EPEC"},
                            {teRegistroCTe, "RegCTe"},
                            {teRegistroPassagemNFeCancelado, "RegPassagemNFeCancelado"},
                            {teRegistroPassagemNFeRFID, "RegPassagemNFeRFID"},
                            {teCTeCancelado, "CTeCancelado"},
                            {teMDFeCancelado, "MDFeCancelado"},
                            {teVistoriaSuframa, "VistoriaSuframa"},
                            {tePedProrrog1, "PedProrrog1"},
                            {tePedProrrog2, "PedProrrog2"},
                            {teCanPedProrrog1, "CanPedProrrog1"},
                            {teCanPedProrrog2, "CanPedProrrog2"},
                            {teEventoFiscoPP1, "EventoFiscoPP1"},
                            {teEventoFiscoPP2, "EventoFiscoPP2"},
                            {teEventoFiscoCPP1, "EventoFiscoCPP1"},
                            {teEventoFiscoCPP2, "EventoFiscoCPP2"},
                            {teRegistroPassagemNFe, "RegPassagemNFe"},
                            {teConfInternalizacao, "ConfInternalizacao"},
                            {teCTeAutorizado, "CTeAutorizado"},
                            {teMDFeAutorizado, "MDFeAutorizado"},
                            {tePrestDesacordo, "PrestDesacordo"},
                            {teGTV, "GTV"},
                            {teMDFeAutorizado2, "MDFeAutorizado2"},
                            {teNaoEmbarque, "NaoEmbarque"}}));
    }
    {
        using enum TdfeFormaPagamento;
        t.push_back(Textos("TdfeFormaPagamentoToDescricao", TdfeFormaPagamentoToDescricao,
                           {{fpDinheiro, "Dinheiro"},
                            {fpCheque, "Cheque"},
                            {fpCartaoCredito, "Cart\u00e3o de Cr\u00e9dito"},
                            {fpCartaoDebito, "Cart\u00e3o de D\u00e9bito"},
                            {fpCreditoLoja, "Cr\u00e9dito Loja"},
                            {fpValeAlimentacao, "Vale Alimenta\u00e7\u00e3o"},
                            {fpValeRefeicao, "Vale Refei\u00e7\u00e3o"},
                            {fpValePresente, "Vale Presente"},
                            {fpValeCombustivel, "Vale Combust\u00edvel"},
                            {fpDuplicataMercantil, "Duplicata Mercantil"},
                            {fpSemPagamento, "Sem Pagamento"},
                            {fpOutro, "Outro"},
                            {fpBoletoBancario, "Boleto Banc\u00e1rio"},
                            {fpDepositoBancario, "Dep\u00f3sito Banc\u00e1rio"},
                            {fpPagamentoInstantaneo, "PIX Din\u00e2mico"},
                            {fpTransferenciaBancaria, "Transfer\u00eancia/Carteira Digital"},
                            {fpProgramaFidelidade, "Fidelidade/Cashback/Cr\u00e9d. Virtual"},
                            {fpPagamentoInstantaneoEstatico, "PIX Est\u00e1tico"},
                            {fpCreditoEmLoja, "Cr\u00e9dito em Loja"},
                            {fpPagamentoEletronicoNaoInformado, "Pag. Eletr\u00f4nico n\u00e3o Informado"}}));
    }
    {
        using enum TSchemaNFe;
        // Each name is the enumerator without its "sch" prefix, with letter case kept: schresNFe
        // gives "resNFe" and schInutNFe gives "InutNFe". The schema reader depends on this
        // relation when it puts the prefix back.
        t.push_back(Textos("TSchemaNFeToStr", TSchemaNFeToStr,
                           {{schErro, "Erro"},
                            {schNfe, "Nfe"},
                            {schcancNFe, "cancNFe"},
                            {schInutNFe, "InutNFe"},
                            {schEnvCCe, "EnvCCe"},
                            {schEnvEventoCancNFe, "EnvEventoCancNFe"},
                            {schEnvConfRecebto, "EnvConfRecebto"},
                            {schEnvEPEC, "EnvEPEC"},
                            {schresNFe, "resNFe"},
                            {schresEvento, "resEvento"},
                            {schprocNFe, "procNFe"},
                            {schprocEventoNFe, "procEventoNFe"},
                            {schconsReciNFe, "consReciNFe"},
                            {schconsSitNFe, "consSitNFe"},
                            {schconsStatServ, "consStatServ"},
                            {schconsCad, "consCad"},
                            {schenvEvento, "envEvento"},
                            {schconsNFeDest, "consNFeDest"},
                            {schdownloadNFe, "downloadNFe"},
                            {schretEnviNFe, "retEnviNFe"},
                            {schadmCscNFCe, "admCscNFCe"},
                            {schdistDFeInt, "distDFeInt"},
                            {scheventoEPEC, "eventoEPEC"}}));
    }
    {
        using enum TdfeModeloDF;
        // Gives the document prefix, while TdfeModeloDFToStr gives the number: "NFe" against "55"
        // for moNFe.
        t.push_back(Textos("TdfeModeloDFToPrefixo", TdfeModeloDFToPrefixo, {{moNFe, "NFe"}, {moNFCe, "NFCe"}}));
    }
    // Descriptions of coded fields.
    {
        using enum TdfeModalidadeFrete;
        // mfProprioRemetente and mfProprioDestinatario have no description and give an empty text.
        // The leading number is part of the text and not the ordinal: mfSemFrete is ordinal 5 and
        // shows "9".
        t.push_back(Textos("TdfeModalidadeFreteToDescricao", TdfeModalidadeFreteToDescricao,
                           {{mfContaEmitente, "0 - EMITENTE"}, {mfContaDestinatario, "1 - DEST/REM"},
                            {mfContaTerceiros, "2 - TERCEIROS"}, {mfProprioRemetente, ""},
                            {mfProprioDestinatario, ""}, {mfSemFrete, "9 - SEM FRETE"}}));
    }
    {
        using enum TdfeIndicadorProcesso;
        // Unlike the neighbouring lists, these descriptions carry no leading number.
        t.push_back(Textos("TdfeIndicadorProcessoToDescricao", TdfeIndicadorProcessoToDescricao,
                           {{ipSEFAZ, "SEFAZ"}, {ipJusticaFederal, "JUSTI\u00c7A FEDERAL"},
                            {ipJusticaEstadual, "JUSTI\u00c7A ESTADUAL"}, {ipSecexRFB, "SECEX / RFB"},
                            {ipOutros, "OUTROS"}}));
    }
    {
        using enum TdfeTipoOperacao;
        // toOutros is declared last, at ordinal 3, yet its text starts with "0";
        // toVendaConcessionaria is ordinal 0 and starts with "1". Text built from the ordinal
        // would be wrong for all four values.
        t.push_back(Textos("TdfeTipoOperacaoToDescricao", TdfeTipoOperacaoToDescricao,
                           {{toVendaConcessionaria, "1-VENDA CONCESSION\u00c1RIA"},
                            {toFaturamentoDireto, "2-FAT. DIRETO CONS. FINAL"},
                            {toVendaDireta, "3-VENDA DIRETA"}, {toOutros, "0-OUTROS"}}));
    }
    {
        using enum TdfeCondicaoVeiculo;
        // The numbers in the texts start at 1 while the ordinals start at 0.
        t.push_back(Textos("TdfeCondicaoVeiculoToDescricao", TdfeCondicaoVeiculoToDescricao,
                           {{cvAcabado, "1-ACABADO"}, {cvInacabado, "2-INACABADO"},
                            {cvSemiAcabado, "3-SEMI-ACABADO"}}));
    }
    {
        using enum TdfeTipoArma;
        // Here the leading number does equal the ordinal, in contrast to the vehicle lists above.
        t.push_back(Textos("TdfeTipoArmaToDescricao", TdfeTipoArmaToDescricao,
                           {{taUsoPermitido, "0-USO PERMITIDO"}, {taUsoRestrito, "1-USO RESTRITO"}}));
    }
    return t;
}

// Kept apart from the code suites because its parameter type differs and there is nothing to read
// back.
class ListaDeTextosPorValor : public ::testing::TestWithParam<ListaDeTextos> {};

TEST_P(ListaDeTextosPorValor, EveryValueGivesItsText) {
    const auto& t = GetParam();
    for (size_t i = 0; i < t.Ordinais.size(); ++i) {
        // The position is compared along with the text, so a value left out in the middle of a
        // list is reported instead of passing unnoticed.
        EXPECT_EQ(t.Ordinais[i], static_cast<int>(i)) << "value listed at position " << i;
        EXPECT_EQ(t.Converter(t.Ordinais[i]), t.Textos[i]) << "ordinal " << t.Ordinais[i];
    }
}

// Test names come from the function names, which tells apart the two lists that cover
// TdfeCSOSNIcms.
INSTANTIATE_TEST_SUITE_P(SuffixesNamesAndDescriptions, ListaDeTextosPorValor,
                         ::testing::ValuesIn(ListasDeTextos()),
                         [](const ::testing::TestParamInfo<ListaDeTextos>& info) { return info.param.Nome; });

// ---------------------------------------------------------------------------
// Notable cases of the tax and event tables, spelled out.

TEST(TaxCodeTables, IcmsSharingTransferAndOtherStateValuesReadBackAsPlainCsts) {
    // The write list gives these values the codes of the plain situations;
    // only "91" reads as cstICMSOutraUF.
    struct Caso {
        // The value that is turned into a code.
        TdfeCSTIcms escrito;
        // The value that code reads as, which differs from the written one in each case below.
        TdfeCSTIcms lido;
    };
    using enum TdfeCSTIcms;
    for (const Caso& c : std::vector<Caso>{{cstPart10, cst10},
                                           {cstPart90, cst90},
                                           {cstRep41, cst41},
                                           {cstRep60, cst60},
                                           {cstICMSOutraUF, cst90}}) {
        bool ok = false;
        // Traced for the first case: cstPart10 writes "10", and "10" reads as cst10. The read
        // succeeds, so the loss of the original value is not signalled by ok.
        EXPECT_EQ(StrToTdfeCSTIcms(ok, TdfeCSTIcmsToStr(c.escrito)), c.lido)
            << static_cast<int>(c.escrito);
        EXPECT_TRUE(ok);
    }
    bool ok = false;
    // The way to reach cstICMSOutraUF by reading is "91", although that value itself writes "90".
    EXPECT_EQ(StrToTdfeCSTIcms(ok, "91"), cstICMSOutraUF);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StrToTdfeCSTIcms(ok, "sn"), cstICMSSN);
    EXPECT_TRUE(ok);
    // cst45 exists as a value but has no readable code, so "45" is unknown and falls back to
    // cst00.
    EXPECT_EQ(StrToTdfeCSTIcms(ok, "45"), cst00);
    EXPECT_FALSE(ok);
}

TEST(TaxCodeTables, EmptyCsosnWritesZeroThatDoesNotReadBack) {
    // Together with the reads below this shows that the value cannot be stored as text and
    // recovered with ok set.
    EXPECT_EQ(TdfeCSOSNIcmsToStr(TdfeCSOSNIcms::csosnVazio), "0");
    bool ok = false;
    EXPECT_EQ(StrToTdfeCSOSNIcms(ok, ""), TdfeCSOSNIcms::csosnVazio);
    EXPECT_TRUE(ok);
    // Returns the same value as the empty text did, so the cleared flag is the one visible sign
    // that "0" was refused.
    EXPECT_EQ(StrToTdfeCSOSNIcms(ok, "0"), TdfeCSOSNIcms::csosnVazio);
    EXPECT_FALSE(ok);
}

TEST(TaxCodeTables, RegimeDefaultsAreTheListsFirstValuesNotOrdinalZero) {
    bool ok = true;
    // "7" is one past the highest code, "6". The result is RTISSNenhum, ordinal 6, where a zero
    // default would have given ordinal 0.
    EXPECT_EQ(StrToTdfeRegTribISSQN(ok, "7"), TdfeRegTribISSQN::RTISSNenhum);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TdfeRegTribISSQNToStr(TdfeRegTribISSQN::RTISSNenhum), "0");
    EXPECT_EQ(TdfeRegTribISSQNToStr(TdfeRegTribISSQN::RTISSMicroempresaMunicipal), "1");

    EXPECT_EQ(TdfeCRTToStr(TdfeCRT::crtRegimeNormal), "3");
    ok = false;
    // A missing regime counts as the normal one and is accepted, unlike an unknown regime, which
    // returns the same value but clears ok.
    EXPECT_EQ(StrToTdfeCRT(ok, ""), TdfeCRT::crtRegimeNormal);
    EXPECT_TRUE(ok);
    // A regime the table does not know is reported, not taken silently.
    EXPECT_EQ(StrToTdfeCRT(ok, "4"), TdfeCRT::crtRegimeNormal);
    EXPECT_FALSE(ok);
}

TEST(TaxCodeTables, GapsInCodeListsAreNotFilled) {
    bool ok = true;
    // "13" lies in the gap between "12" and "16" and must not be mapped to a neighbouring code.
    EXPECT_EQ(StrToTdfeMotivoDesoneracaoICMS(ok, "13"), TdfeMotivoDesoneracaoICMS::mdiTaxi);
    EXPECT_FALSE(ok);
    EXPECT_EQ(StrToTdfeMotivoDesoneracaoICMS(ok, "16"), TdfeMotivoDesoneracaoICMS::mdiOlimpiadaRio2016);
    EXPECT_TRUE(ok);
    // The pair of checks shows code and ordinal far apart: "99" reads as ipi99, whose ordinal is
    // 3.
    EXPECT_EQ(StrToTdfeCstIpi(ok, "99"), TdfeCstIpi::ipi99);
    EXPECT_EQ(static_cast<int>(TdfeCstIpi::ipi99), 3);
}

TEST(EventAndPaymentTables, UnknownOrShortCodes) {
    bool ok = true;
    // In order: an unlisted number, an empty text, a code one digit short, the same code with a
    // digit too many, and a valid code with a leading blank.
    for (std::string_view texto : {"999999", "", "11011", "1101100", " 110110"}) {
        // Set again on each pass; otherwise the false left by the previous text would hide a
        // reader that does not touch the flag.
        ok = true;
        EXPECT_EQ(StrToTdfeTpEvento(ok, texto), TdfeTpEvento::teCCe) << '"' << texto << '"';
        EXPECT_FALSE(ok) << '"' << texto << '"';
    }
    // Two events have the text "EPEC"; by code "110140" is teEPECNFe, while teEPEC is "110113".
    EXPECT_EQ(StrToTdfeTpEvento(ok, "110140"), TdfeTpEvento::teEPECNFe);
    EXPECT_TRUE(ok);
    // Six zeros are a real code of this table and must not be treated as empty or unknown.
    EXPECT_EQ(StrToTdfeTpEvento(ok, "000000"), TdfeTpEvento::teCTeAutorizado);
    EXPECT_TRUE(ok);

    // The value equals that of the valid code "01", so the flag is what shows that the unpadded
    // form was rejected.
    EXPECT_EQ(StrToTpcteModal(ok, "1"), TpcteModal::mdRodoviario);
    EXPECT_FALSE(ok);
    // Payment forms the table does not know are reported, not taken silently
    // as cash.
    for (std::string_view texto : {"06", "09", "23", "98", "1", "015"}) {
        ok = true;
        EXPECT_EQ(StrToTdfeFormaPagamento(ok, texto), TdfeFormaPagamento::fpDinheiro) << texto;
        EXPECT_FALSE(ok) << texto;
    }
}

TEST(EventAndPaymentTables, PaymentDisplayTextIsUtf8) {
    EXPECT_EQ(TdfeFormaPagamentoToDescricao(TdfeFormaPagamento::fpValeCombustivel),
              "Vale Combust\xc3\xadvel");
}

// ---------------------------------------------------------------------------
// Services, schemas, model and version.

TEST(ServiceTables, ServiceToSchemaOfItsRequest) {
    using enum TLayOut;
    using enum TSchemaNFe;
    // Several services share a schema: the three event services use schenvEvento, and
    // LayNfeRecepcao and LayNfeAutorizacao both use schNfe. The two result services differ, with
    // schconsReciNFe for LayNfeRetRecepcao and schretEnviNFe for LayNfeRetAutorizacao.
    const std::vector<std::pair<TLayOut, TSchemaNFe>> casos{
        {LayNfeRecepcao, schNfe},
        {LayNfeRetRecepcao, schconsReciNFe},
        {LayNfeCancelamento, schcancNFe},
        {LayNfeInutilizacao, schInutNFe},
        {LayNfeConsulta, schconsSitNFe},
        {LayNfeStatusServico, schconsStatServ},
        {LayNfeCadastro, schconsCad},
        {LayNFeCCe, schenvEvento},
        {LayNFeEvento, schenvEvento},
        {LayNFeEventoAN, schenvEvento},
        {LayNFeConsNFeDest, schconsNFeDest},
        {LayNFeDownloadNFe, schdownloadNFe},
        {LayNfeAutorizacao, schNfe},
        {LayNfeRetAutorizacao, schretEnviNFe},
        {LayAdministrarCSCNFCe, schadmCscNFCe},
        {LayDistDFeInt, schdistDFeInt},
        {LayNFCeEPEC, scheventoEPEC},
    };
    for (size_t i = 0; i < casos.size(); ++i) {
        // Ties the list to the declaration, so a service left out in the middle shifts the rest
        // and is noticed.
        EXPECT_EQ(static_cast<int>(casos[i].first), static_cast<int>(i));
        EXPECT_EQ(TLayOutToTSchemaNFe(casos[i].first), casos[i].second) << TLayOutToStr(casos[i].first);
    }
}

TEST(ServiceTables, ServiceNameToSchemaName) {
    // The chain subsystem 3 uses: service name, service, schema, schema name.
    bool ok = false;
    // The steps are "NfeRetAutorizacao", then LayNfeRetAutorizacao, then schretEnviNFe, then
    // "retEnviNFe".
    EXPECT_EQ(TSchemaNFeToStr(TLayOutToTSchemaNFe(StrToTLayOut(ok, "NfeRetAutorizacao"))), "retEnviNFe");
    EXPECT_TRUE(ok);
    // The lower-case name is accepted, and the schema name comes back in its own spelling, not in
    // that of the input.
    EXPECT_EQ(TSchemaNFeToStr(TLayOutToTSchemaNFe(StrToTLayOut(ok, "nferecepcao"))), "Nfe");
    EXPECT_TRUE(ok);
    // Part of a service name is not enough. The value looks right because LayNfeRecepcao is also
    // the default, so the flag has to be checked.
    EXPECT_EQ(StrToTLayOut(ok, "Recepcao"), TLayOut::LayNfeRecepcao);
    EXPECT_FALSE(ok);
}

TEST(ServiceTables, EverySchemaNameReadsBackWithOrWithoutVersion) {
    // The bound relies on scheventoEPEC being the last enumerator; a schema declared after it
    // needs the bound moved to be covered.
    for (int i = 0; i <= static_cast<int>(TSchemaNFe::scheventoEPEC); ++i) {
        const auto schema = static_cast<TSchemaNFe>(i);
        const std::string nome = TSchemaNFeToStr(schema);
        // For schresNFe the texts are "resNFe", "resNFe_v1.01", "schresNFe", "RESNFE_v4.00" and
        // "resnfe". The version is not matched against the schema, so any pairing of the two works
        // here.
        for (const std::string& texto :
             {nome, nome + "_v1.01", "sch" + nome, core::UpperCase(nome) + "_v4.00", core::LowerCase(nome)}) {
            const auto lido = StrToTSchemaNFe(texto);
            // An assertion and not an expectation, because the next line dereferences the
            // optional, which is undefined when it is empty.
            ASSERT_TRUE(lido.has_value()) << texto;
            EXPECT_EQ(*lido, schema) << texto;
        }
    }
}

TEST(ServiceTables, SchemaAttributes) {
    struct Caso {
        std::string texto;
        // An empty optional stands for a text that names no schema; this reader has no ok flag and
        // no default value.
        std::optional<TSchemaNFe> schema;
    };
    using enum TSchemaNFe;
    // Text from the underscore on is ignored, even when nothing follows it, as in "resNFe_". A
    // leading underscore therefore leaves no name at all, and a dot does not cut anything, so
    // "resNFe.xsd" stays whole and is unknown.
    for (const Caso& c : std::vector<Caso>{
             {"resNFe_v1.01", schresNFe},
             {"resEvento_v1.01", schresEvento},
             {"procNFe_v4.00", schprocNFe},
             {"procEventoNFe_v1.00", schprocEventoNFe},
             {"distDFeInt", schdistDFeInt},
             {"schNfe", schNfe},
             {"RESNFE", schresNFe},
             {"resNFe_", schresNFe},
             // The "sch" test respects letter case: these get a second prefix.
             {"SCHnfe", std::nullopt},
             {"Schnfe", std::nullopt},
             // "sch" alone, or a name the enumeration lacks.
             {"", std::nullopt},
             {"_resNFe", std::nullopt},
             {"nfeProc_v4.00", std::nullopt},
             {"resNFe.xsd", std::nullopt},
         }) {
        // Compares the optionals directly, which covers both a wrong schema and an unexpected
        // success or failure.
        EXPECT_EQ(StrToTSchemaNFe(c.texto), c.schema) << '"' << c.texto << '"';
    }
}

TEST(VersionTables, NumberToLayoutVersion) {
    struct Caso {
        double numero;
        TdfeVersaoDF versao;
    };
    using enum TdfeVersaoDF;
    // Versions are bands, not exact matches: below 3.00 gives ve200, from 3.00 to just under 3.10
    // gives ve300, from 3.10 to under 4.00 gives ve310, and 4.00 or more gives ve400. 3.0999 must
    // stay ve300, so any tolerance at the border has to be smaller than 0.0001.
    for (const Caso& c : std::vector<Caso>{
             {0.0, ve200}, {1.10, ve200}, {2.00, ve200}, {2.5, ve200}, {2.99, ve200},
             {3.00, ve300}, {3.0999, ve300}, {3.10, ve310}, {3.99, ve310}, {4.00, ve400}, {4.01, ve400}, {-1.0, ve200},
         }) {
        bool ok = false;
        EXPECT_EQ(DblToTdfeVersaoDF(ok, c.numero), c.versao) << c.numero;
        // The flag is set for all of these, including 0.0, -1.0 and 4.01, so it cannot be used to
        // detect an unsupported version number.
        EXPECT_TRUE(ok) << c.numero;
    }
    double lido = 0;
    // Asserted because a failed conversion could leave lido at 0, and the next check would then
    // report a wrong version instead of the real cause.
    ASSERT_TRUE(core::TryTextToFloat("3.10", lido));
    bool ok = false;
    // 3.10 has no exact binary form, so this makes sure that the value parsed from text lands on
    // the same side of the border as the literal.
    EXPECT_EQ(DblToTdfeVersaoDF(ok, lido), ve310);
    // A value just below 3.10 by a rounding error of arithmetic still counts.
    EXPECT_EQ(DblToTdfeVersaoDF(ok, 3.3 - 0.2), ve310);
}

TEST(VersionTables, LayoutVersionToNumberAndBack) {
    using enum TdfeVersaoDF;
    // Lists the number that stands for each band. Going from number to version and back is lossy:
    // 2.5 gives ve200, which returns 2.00.
    const std::vector<std::pair<TdfeVersaoDF, double>> casos{{ve200, 2.00}, {ve300, 3.00}, {ve310, 3.10}, {ve400, 4.00}};
    for (const auto& [versao, numero] : casos) {
        EXPECT_DOUBLE_EQ(TdfeVersaoDFToDbl(versao), numero);
        bool ok = false;
        // The number produced for a version has to fall inside that version's own band; ve310 is
        // the delicate one, as it sits exactly on a border.
        EXPECT_EQ(DblToTdfeVersaoDF(ok, TdfeVersaoDFToDbl(versao)), versao);
    }
}

// ---------------------------------------------------------------------------
// Descriptions taken from numbers and texts, with their fallbacks.

struct CasoDescricao {
    // Kept as text because some functions distinguish or echo what was passed, such as "00" or
    // "4x".
    std::string argumento;
    std::string descricao;
};

// The type of the function pointer selects between this overload and the one for numbers, so the
// callers can pass a plain braced list.
void VerificarDescricoes(std::string (*f)(std::string_view), const std::vector<CasoDescricao>& casos) {
    for (const auto& c : casos)
        EXPECT_EQ(f(c.argumento), c.descricao) << '"' << c.argumento << '"';
}

// Variant for descriptions looked up by integer.
void VerificarDescricoes(std::string (*f)(int), const std::vector<std::pair<int, std::string>>& casos) {
    for (const auto& [numero, descricao] : casos)
        EXPECT_EQ(f(numero), descricao) << numero;
}

TEST(CodeDescriptions, RestrictionCodes) {
    VerificarDescricoes(TpRestToDescricao, {
        {0, "0-N\u00c3O H\u00c1"},
        {1, "1-ALIENA\u00c7\u00c3O FIDUCI\u00c1RIA"},
        {2, "2-RESERVA DE DOMIC\u00cdLIO"},
        {3, "3-RESERVA DE DOM\u00cdNIO"},
        {4, "4-PENHOR DE VE\u00cdCULOS"},
        {9, "9-OUTRAS"},
        {5, "5N\u00c3O DEFINIDO"},
        {8, "8N\u00c3O DEFINIDO"},
        {10, "10N\u00c3O DEFINIDO"},
        {-1, "-1N\u00c3O DEFINIDO"},
    });
}

TEST(CodeDescriptions, VehicleSpecies) {
    VerificarDescricoes(EspVeicToDescricao, {
        {1, "01-PASSAGEIRO"}, {2, "02-CARGA"}, {3, "03-MISTO"}, {4, "04-CORRIDA"},
        {5, "05-TRA\u00c7\u00c3O"}, {6, "06-ESPECIAL"}, {7, "07-COLE\u00c7\u00c3O"},
        {0, "0N\u00c3O DEFINIDA"}, {8, "8N\u00c3O DEFINIDA"},
    });
}

// Codes 1 to 26 are contiguous, and 0 and 27 probe the first number outside on either side.
TEST(CodeDescriptions, VehicleTypes) {
    VerificarDescricoes(TpVeicToDescricao, {
        {1, "01-BICICLETA"}, {2, "02-CICLOMOTOR"}, {3, "03-MOTONETA"}, {4, "04-MOTOCICLETA"},
        {5, "05-TRICICLO"}, {6, "06-AUTOM\u00d3VEL"}, {7, "07-MICROONIBUS"}, {8, "08-ONIBUS"},
        {9, "09-BONDE"}, {10, "10-REBOQUE"}, {11, "11-SEMI-REBOQUE"}, {12, "12-CHARRETE"},
        {13, "13-CAMIONETA"}, {14, "14-CAMINH\u00c3O"}, {15, "15-CARRO\u00c7A"},
        {16, "16-CARRO DE M\u00c3O"}, {17, "17-CAMINH\u00c3O TRATOR"}, {18, "18-TRATOR DE RODAS"},
        {19, "19-TRATOR DE ESTEIRAS"}, {20, "20-TRATOR MISTO"}, {21, "21-QUADRICICLO"},
        {22, "22-CHASSI/PLATAFORMA"}, {23, "23-CAMINHONETE"}, {24, "24-SIDE-CAR"},
        {25, "25-UTILIT\u00c1RIO"}, {26, "26-MOTOR-CASA"},
        {0, "0N\u00c3O DEFINIDO"}, {27, "27N\u00c3O DEFINIDO"},
    });
}

// "4" and "04" give the same colour, so the width of the code does not matter, but the whole text
// has to be a number: "4x" is not read as 4.
TEST(CodeDescriptions, DenatranColours) {
    VerificarDescricoes(CorDENATRANToDescricao, {
        {"1", "01-AMARELO"}, {"2", "02-AZUL"}, {"3", "03-BEGE"}, {"4", "04-BRANCA"},
        {"04", "04-BRANCA"}, {"5", "05-CINZA"}, {"6", "06-DOURADA"}, {"7", "07-GREN\u00c1"},
        {"8", "08-LARANJA"}, {"9", "09-MARROM"}, {"10", "10-PRATA"}, {"11", "11-PRETA"},
        {"12", "12-ROSA"}, {"13", "13-ROXA"}, {"14", "14-VERDE"}, {"15", "15-VERMELHA"},
        {"16", "16-FANTASIA"},
        // Unknown codes keep the given text in front of the fallback.
        {"17", "17N\u00c3O DEFINIDA"},
        {"00", "00N\u00c3O DEFINIDA"},
        {"", "N\u00c3O DEFINIDA"},
        {"AZ", "AZN\u00c3O DEFINIDA"},
        {"4x", "4xN\u00c3O DEFINIDA"},
    });
}

// Padded and unpadded codes are mixed on purpose of coverage: "1" and "02" both find their fuel,
// and the output has two digits either way. An unknown code is echoed as given, so an empty one
// leaves the bare fallback text.
TEST(CodeDescriptions, FuelCodes) {
    VerificarDescricoes(TpCombToDescricao, {
        {"1", "01-\u00c1LCOOL"}, {"02", "02-GASOLINA"}, {"3", "03-DIESEL"},
        {"4", "04-GASOG\u00caNIO"}, {"5", "05-G\u00c1S METANO"}, {"6", "06-ELETRICO/F INTERNA"},
        {"7", "07-ELETRICO/F EXTERNA"}, {"8", "08-GASOLINA/GNC"}, {"9", "09-\u00c1LCOOL/GNC"},
        {"10", "10-DIESEL / GNC"}, {"11", "11-VIDE CAMPO OBSERVA\u00c7\u00c3O"},
        {"12", "12-\u00c1LCOOL/GNV"}, {"13", "13-GASOLINA/GNV"}, {"14", "14-DIESEL/GNV"},
        {"15", "15-G\u00c1S NATURAL VEICULAR"}, {"16", "16-\u00c1LCOOL/GASOLINA"},
        {"17", "17-GASOLINA/\u00c1LCOOL/GNV"}, {"18", "18-GASOLINA/EL\u00c9TRICO"},
        {"19", "19N\u00c3O DEFINIDO"},
        {"XX", "XXN\u00c3O DEFINIDO"},
        {"", "N\u00c3O DEFINIDO"},
    });
}

// Letter case counts here, unlike in the code tables: "R" is known and "r" is not. The fallback
// also omits the given text, so "RN" and an empty argument give the same result.
TEST(CodeDescriptions, ChassisCondition) {
    VerificarDescricoes(VINToDescricao, {
        {"R", "R-REMARCADO"},
        {"N", "N-NORMAL"},
        {"r", "N\u00c3O DEFINIDA"},
        {"n", "N\u00c3O DEFINIDA"},
        {"", "N\u00c3O DEFINIDA"},
        {"RN", "N\u00c3O DEFINIDA"},
    });
}

} // namespace
