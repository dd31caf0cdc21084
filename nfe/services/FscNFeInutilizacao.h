#pragma once
// Client of the number-range voiding (inutNFe / retInutNFe). The request is
// signed on infInut; a reply 102 (voiding homologated) is kept with the
// signed request as the processed voiding ProcInutNFe and saved in the
// voiding folder. Only 102 is a success. A reply 563 (range already voided,
// the answer to a repeated call) builds the same document in memory
// (XML_ProcInutNFe) but never saves it: it holds no protocol.
//
// Files are named after the 41 digits of the voiding identifier: with the
// general Salvar on, "-ped-inu.xml" and "-inu.xml" go to the general folder
// and again to the voiding folder; with the folder Salvar on,
// "-procInutNFe.xml" goes to the voiding folder. A reply other than 102 is
// saved as "-inu-<code>.xml" ("-inu-563.xml"), so that a repeated call never
// writes its refusal over the proof of the voiding.
//
// A request whose writer raised alerts (a range upside down, an unknown
// state, a false CNPJ) is never signed nor sent.
//
// The justification must hold at least 15 characters once trimmed: a
// shorter one is refused when written and again before the request is
// made, so it is never sent, also when a log handler took the refusal.
#include <string>

#include "core/DateTime.h"
#include "nfe/services/FscNFeWebServices.h"

namespace nfe {

class TNFeInutilizacao : public TNFeWebService {
public:
    explicit TNFeInutilizacao(TFscNFe& AOwner);
    std::string ClassName() const override { return "TNFeInutilizacao"; }

    // Base clear, status, layout, kind words, the results emptied; tpAmb and
    // cUF from the settings. The inputs, ID, Protocolo and NomeArquivo stay.
    void Clear() override;

    // Inputs.
    std::string ID;
    // The protocol of the last homologated voiding; a refusal leaves it.
    std::string Protocolo;
    int Modelo = 0;
    int Serie = 0;
    std::string CNPJ;
    int Ano = 0;
    int NumeroInicial = 0;
    int NumeroFinal = 0;
    // The full file name of the last homologated voiding's processed
    // document; a refusal leaves it.
    std::string NomeArquivo;
    const std::string& Justificativa() const { return FJustificativa; }
    // Trimmed; an empty or short text is reported through the error routine
    // ("Informar uma Justificativa ..." / "... deve ter no minimo 15
    // caracteres").
    void SetJustificativa(const std::string& AValue);

    // Results of the last call.
    const std::string& versao() const { return Fversao; }
    TdfeTipoAmbiente TpAmb() const { return FTpAmb; }
    const std::string& verAplic() const { return FverAplic; }
    int cStat() const { return FcStat; }
    const std::string& xMotivo() const { return FxMotivo; }
    int cUF() const { return FcUF; }
    core::TDateTime dhRecbto() const { return FdhRecbto; }
    const std::string& XML_ProcInutNFe() const { return FXML_ProcInutNFe; }

protected:
    void DefinirServicoEAction() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    void GravarRequisicao() override;
    bool TratarResposta() override;
    void GravarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarPrefixoArquivo() override;

private:
    // The voiding folder (by CNPJ when the folder settings separate by CNPJ).
    std::string MontarPathInu();
    // The refusal of a missing or short justification; false when none.
    bool RecusarJustificativa(const std::string& Texto);
    // Reads the reply; true for a homologated voiding (102), which is saved
    // as the processed voiding.
    bool LerResposta();

    std::string FJustificativa;
    std::string Fversao;
    TdfeTipoAmbiente FTpAmb = TdfeTipoAmbiente::taProducao;
    std::string FverAplic;
    int FcStat = 0;
    std::string FxMotivo;
    int FcUF = 0;
    core::TDateTime FdhRecbto;
    std::string FXML_ProcInutNFe;
};

} // namespace nfe
