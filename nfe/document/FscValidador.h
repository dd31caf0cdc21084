#pragma once
// Checks and display formats of the identity and registration numbers that
// the invoice formats carry: CPF, CNPJ, UF letters, state registration (IE),
// cheque number, PIS, CEP, card number, SUFRAMA, GTIN, RENAVAM, e-mail and
// driving licence (CNH).
//
// TFscValidador checks one document at a time and keeps the verdict in
// MsgErro (empty = valid); TFscCalcDigito is the weighted-sum check-digit
// calculator the checks share. The plain functions at the end wrap both for
// one-line use and never raise for a bad document.
//
// The state-registration check is table-driven; its per-state rules and the
// weight rows live in FscValidadorIE.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nfe {

enum class TFscValTipoDocto {
    docCPF,
    docCNPJ,
    docUF,
    docInscEst,
    docNumCheque,
    docPIS,
    docCEP,
    docCartaoCredito,
    docSuframa,
    docGTIN,
    docRenavam,
    docEmail,
    docCNH
};

enum class TFscCalcDigFormula { frModulo11, frModulo10PIS, frModulo10 };

// Called with the error message when a document is refused.
using TFscValidadorMsg = std::function<void(const std::string& Mensagem)>;

// Weighted-sum check digit. The document is walked from its last character to
// its first; weights run from MultiplicadorInicial towards MultiplicadorFinal
// and wrap back to MultiplicadorInicial. A character that is not a digit
// counts as 0.
class TFscCalcDigito {
public:
    TFscCalcDigito() = default;

    std::string Documento;
    int MultiplicadorInicial = 2;
    int MultiplicadorFinal = 9;
    // Weight of the last character when it lies between the first and the
    // last weight; otherwise the walk starts at MultiplicadorInicial.
    int MultiplicadorAtual = 0;
    TFscCalcDigFormula FormulaDigito = TFscCalcDigFormula::frModulo11;

    int DigitoFinal() const { return fsDigitoFinal; }
    int ModuloFinal() const { return fsModuloFinal; }
    int64_t SomaDigitos() const { return fsSomaDigitos; }

    // Computes DigitoFinal (and ModuloFinal) from Documento.
    void Calcular();
    // Weights 2 to 9, modulus 11: the most common set-up.
    void CalculoPadrao();

private:
    int fsDigitoFinal = 0;
    int64_t fsSomaDigitos = 0;   // 64 bits: a long input cannot overflow the sum
    int fsModuloFinal = 0;
};

class TFscValidador {
public:
    TFscValidador();
    ~TFscValidador();
    TFscValidador(const TFscValidador&) = delete;
    TFscValidador& operator=(const TFscValidador&) = delete;

    TFscValTipoDocto TipoDocto = TFscValTipoDocto::docCPF;
    // Extra input: the UF for docInscEst and docCEP.
    std::string Complemento;
    // Append the computed check digit to check-digit messages.
    bool ExibeDigitoCorreto = false;
    // Characters removed from the document before checking.
    std::string IgnorarChar = "./-";
    // Pad short numbers with leading zeros before checking.
    bool AjustarTamanho = false;
    // An empty document is valid.
    bool PermiteVazio = false;
    // Raise core::Exception with the message on an invalid document.
    bool RaiseExcept = false;
    TFscValidadorMsg OnMsgErro;

    const std::string& Documento() const { return fsDocumento; }
    // A new value resets the verdict to "Função Validar não foi chamada"
    // until the next Validar.
    void SetDocumento(const std::string& Value);

    // The cleaned document the checks work on (after Validar: as checked,
    // with any padding zeros).
    const std::string& DoctoValidado() const { return fsDocto; }
    std::string MsgErro() const;
    TFscCalcDigito& Modulo() { return *fsModulo; }
    const std::string& DigitoCalculado() const { return fsDigitoCalculado; }

    bool Validar();
    std::string Formatar() const;

private:
    std::string LimparDocumento(const std::string& Doc) const;
    void AjustarComZeros(int Tamanho);
    void AdicionarSufixo(std::string_view Texto);

    void ValidarCPF();
    void ValidarCNPJ();
    void ValidarUF(const std::string& UF);
    void ValidarIE();
    void ValidarCheque();
    void ValidarPIS();
    void ValidarCEP();
    void ValidarCartaoCredito();
    void ValidarSuframa();
    void ValidarGTIN();
    void ValidarRenavam();
    void ValidarEmail();
    void ValidarCNH();

    std::string fsDocumento;
    std::string fsDocto;
    std::string fsMsgErro;
    std::unique_ptr<TFscCalcDigito> fsModulo;
    std::string fsDigitoCalculado;
};

// Empty text when the document is valid, else the error message. Uses a
// temporary validator that neither raises nor accepts an empty document.
std::string ValidarDocumento(TFscValTipoDocto TipoDocto, const std::string& Documento,
                             const std::string& Complemento = "");
std::string ValidarCPF(const std::string& Documento);
std::string ValidarCNPJ(const std::string& Documento);
std::string ValidarIE(const std::string& IE, const std::string& UF);

std::string FormatarFone(const std::string& AValue, const std::string& DDDPadrao = "");
std::string FormatarCPF(const std::string& AValue);
std::string FormatarCNPJ(const std::string& AValue);
std::string FormatarCNPJouCPF(const std::string& AValue);
std::string FormatarInscricaoEstadual(const std::string& AValue, const std::string& UF);
std::string MascaraInscricaoEstadual(const std::string& AValue, const std::string& UF);
std::string FormatarCheque(const std::string& AValue);
std::string FormatarPIS(const std::string& AValue);
std::string FormatarCEP(const std::string& AValue);
std::string FormatarCEPNumero(int AValue);
std::string FormatarSUFRAMA(const std::string& AValue);
// The value's characters go into the mask's "*" places, filled from the
// right; missing characters become "0", surplus ones on the left are lost.
std::string AplicarMascara(const std::string& AValue, const std::string& Mascara);
std::string CalcularModulo11(const std::string& Documento, int MultiplicadorInicial,
                             int MultiplicadorFinal);
std::string CalcularDigitoGTIN(const std::string& CodigoGTIN);

namespace fscvalidador_detail {
// The state-registration check (FscValidadorIE.cpp). Works on Docto in place
// (padding zeros stay); returns the error message, empty when valid, and
// sets DigitoCalculado.
std::string ValidarInscricaoEstadual(std::string& Docto, const std::string& UF,
                                     bool AjustarTamanho, bool ExibeDigitoCorreto,
                                     std::string& DigitoCalculado);
// A known UF (or "EX"), matched exactly as written.
bool SiglaUFConhecida(std::string_view UF);
} // namespace fscvalidador_detail

} // namespace nfe
