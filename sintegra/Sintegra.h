#pragma once
// The generator of the monthly Sintegra declaration. A caller obtains it
// from GetSintegra, fills the company, the period and the lists record by
// record, and calls GerarArquivo with a file name. Every failed check is
// reported through OnErro and counted, and writing goes on; the file is
// written whole at the end (a temporary file renamed over the target), so a
// generation that raises leaves no file behind.
//
// The file: fixed lines of 126 characters in Windows-1252, each ending with
// CR LF, in the order 10, 11, 50-55, 60-61, 70, 71, 74, 75, 90.
#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sintegra/SintegraModelo.h"
#include "sintegra/SintegraObjeto.h"
#include "sintegra/SintegraVerificacoes.h"

namespace sintegra {

// Text of one block of the file with the number of records of each register
// type that it holds. A record line is counted under its first two
// characters ("60" for 60M, 60A, 60D, 60I and 60R; "61" for 61 and 61R);
// ruler lines are written but not counted.
class TBlocoSintegra {
public:
    void Registro(std::string_view linha);
    void Regua(std::string_view linha);
    // Moves the text of the other block to the end of this one.
    void Anexa(TBlocoSintegra&& outro);

    // The text of the block (a copy, joined from its pieces).
    std::string Texto() const;
    int Contagem(int tipo) const;
    int TotalRegistros() const;
    // The whole text in Windows-1252. The block's own text is released piece
    // by piece on the way, so the file costs about its own size once.
    std::string ExtraiTexto1252();

private:
    void Acrescenta(std::string_view linha);

    // A piece of the text in memory of its own, given back to the system as
    // soon as the piece is released: a large file then never lies in
    // memory twice.
    class TParte {
    public:
        explicit TParte(std::size_t capacidade);
        TParte(TParte&& outra) noexcept;
        TParte& operator=(TParte&&) = delete;
        ~TParte();
        bool Cabe(std::size_t bytes) const { return FTamanho + bytes <= FCapacidade; }
        void Anexa(std::string_view texto);
        std::string_view Texto() const { return {FDados, FTamanho}; }

    private:
        char* FDados = nullptr;
        std::size_t FTamanho = 0;
        std::size_t FCapacidade = 0;
    };

    // The text in pieces of kTamanhoParte bytes, the first smaller (a
    // longer line gets a piece of its own size), each ending with a whole
    // line.
    static constexpr std::size_t kTamanhoPrimeiraParte = 64 << 10;
    static constexpr std::size_t kTamanhoParte = 1 << 20;
    std::vector<TParte> FPartes;
    std::array<int, 100> FContagem{};
};

using TErrorEvent = std::function<void(const std::string& aErro)>;

class TSintegra : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{FE7CCEC6-64BB-4CB7-9F50-EEC8B35147D2}";

    // Creates the company record and the eight empty root lists.
    TSintegra();
    bool PossuiListas() const override { return true; }

    TErrorEvent OnErro;
    TDateTime DataInicial;
    TDateTime DataFinal;
    TCodIdentificaOper NatOperacao = TCodIdentificaOper::opeInterestaduais;
    TCodFinalidade Finalidade = TCodFinalidade::finNormal;
    // Diagnostic form of the file: every fitted field followed by "|" and
    // ruler lines in the block of registers 50 to 55. Not a valid
    // declaration; off by default.
    bool ExibirSeparadores = false;

    std::string GetVersao() const { return "3.0a"; }

    // The company and the root lists. A setter replaces the held object;
    // given none, it puts a new empty one in place.
    const IEmpresa& GetEmpresa() const { return FEmpresa; }
    void SetEmpresa(IEmpresa valor);
    const INFLista& GetNF() const { return FNF; }
    void SetNF(INFLista valor);
    const ICFReducaoLista& GetCFReducao() const { return FCFReducao; }
    void SetCFReducao(ICFReducaoLista valor);
    const IProdutoLista& GetProduto() const { return FProduto; }
    void SetProduto(IProdutoLista valor);
    const ICFResumoMesLista& GetCFResumoMes() const { return FCFResumoMes; }
    void SetCFResumoMes(ICFResumoMesLista valor);
    const INFCLista& GetNFC() const { return FNFC; }
    void SetNFC(INFCLista valor);
    const INFCResumoMesLista& GetNFCResumoMes() const { return FNFCResumoMes; }
    void SetNFCResumoMes(INFCResumoMesLista valor);
    const IGNRELista& GetGNRE() const { return FGuiaGNRE; }
    void SetGNRE(IGNRELista valor);
    const IInventarioLista& GetInventario() const { return FInventario; }
    void SetInventario(IInventarioLista valor);

    // Checks the declaration and writes the file. True when every check
    // passed, false when any failed (the file is written all the same and
    // QuantidadeErros tells how many failed). Raises ESintegraException for
    // a blank name, a file that cannot be written, or any failure while the
    // file is built; the target is then left as it was.
    bool GerarArquivo(const std::string& aArquivo);
    // Failed checks of the last GerarArquivo (and of the checks called since).
    int QuantidadeErros() const { return FQuantidadeErros; }

    // True when a product of Produto has exactly this code.
    bool VerificaProduto(std::string_view aProduto) const;
    // True when a record of the declaration refers to exactly this product
    // code: a daily summary or coupon item of a Z reduction, a monthly
    // summary (60R, 61R), an item of a document or an inventory line.
    // Register 75 keeps only such products.
    bool ProdutoReferenciado(std::string_view aProduto) const;
    // Empties every root list for a new declaration; the company, the
    // period, the settings and OnErro stay.
    void LimparRegistros();
    // Counts the failure and passes the message to OnErro when assigned.
    void DispararErro(const std::string& aErro);

    // The checks: each failed one goes to DispararErro.
    template <class B>
        requires std::same_as<B, bool>
    void Check(B Condicao, std::string_view Msg) {
        if (!Condicao) DispararErro(std::string(Msg));
    }
    void Check(std::string_view StrNaoNula, std::string_view Msg);
    void Check(double Valor, double Minimo, double Maximo, std::string_view Msg);
    // Format forms: the message is built with "%s"/"%d" placeholders filled
    // in order from the arguments ("%%" is a percent sign), and only when
    // the check fails.
    template <class B, class... A>
        requires std::same_as<B, bool> && (sizeof...(A) > 0)
    void Check(B Condicao, std::string_view Formato, const A&... Args) {
        if (!Condicao) DispararErro(Formata(Formato, {ParaTexto(Args)...}));
    }
    template <class... A>
        requires (sizeof...(A) > 0)
    void Check(std::string_view StrNaoNula, std::string_view Formato, const A&... Args) {
        if (TextoEmBranco(StrNaoNula)) DispararErro(Formata(Formato, {ParaTexto(Args)...}));
    }
    template <class... A>
        requires (sizeof...(A) > 0)
    void Check(double Valor, double Minimo, double Maximo, std::string_view Formato, const A&... Args) {
        if (Valor < Minimo || Valor > Maximo) DispararErro(Formata(Formato, {ParaTexto(Args)...}));
    }

    // Fills "%s" and "%d" in order with the texts; "%%" gives "%".
    static std::string Formata(std::string_view formato, const std::vector<std::string>& argumentos);

    // The field formatters with this generator's separator setting.
    std::string PreencheDireita(std::string_view texto, int largura, char32_t preenchimento) const {
        return TSintegraObject::PreencheDireita(texto, largura, preenchimento, ExibirSeparadores);
    }
    std::string PreencheEsquerda(std::string_view texto, int largura, char32_t preenchimento) const {
        return TSintegraObject::PreencheEsquerda(texto, largura, preenchimento, ExibirSeparadores);
    }
    // Numeric fields of the register `registro` ("Registro 54"), `campo`
    // naming the field. A number never changes on its way to the file: one
    // too wide for the field fires a check naming the register and the
    // field and the field is filled with "*"; a negative one fires a check
    // and is written with its sign inside the fill.
    std::string FormataInteiro(int64_t numero, int largura, char32_t preenchimento, std::string_view registro,
                               std::string_view campo) {
        std::string r;
        CampoNumerico(r, numero, largura, 0, preenchimento, registro, campo);
        return r;
    }
    std::string FormataValor(Currency valor, int largura, int decimais, char32_t preenchimento,
                             std::string_view registro, std::string_view campo) {
        std::string r;
        CampoNumerico(r, ValorInteiro(valor, decimais), largura, decimais, preenchimento, registro, campo);
        return r;
    }
    // The same fields appended to a line under construction (the many item
    // lines of a large declaration).
    void AnexaDireita(std::string& linha, std::string_view texto, int largura, char32_t preenchimento) const {
        AnexaPreenchido(linha, texto, largura, preenchimento, ExibirSeparadores, true);
    }
    void AnexaInteiro(std::string& linha, int64_t numero, int largura, char32_t preenchimento,
                      std::string_view registro, std::string_view campo) {
        CampoNumerico(linha, numero, largura, 0, preenchimento, registro, campo);
    }
    void AnexaValor(std::string& linha, Currency valor, int largura, int decimais, char32_t preenchimento,
                    std::string_view registro, std::string_view campo) {
        CampoNumerico(linha, ValorInteiro(valor, decimais), largura, decimais, preenchimento, registro, campo);
    }
    std::string FormataData(TDateTime data) const {
        return TSintegraObject::FormataData(data, ExibirSeparadores);
    }

    // The blocks of the file, each built whole with its own checks.
    TBlocoSintegra EscreverRegistros10e11();
    TBlocoSintegra EscreverRegistros5x();
    TBlocoSintegra EscreverRegistros6x();
    TBlocoSintegra EscreverRegistro70();
    TBlocoSintegra EscreverRegistro71();
    TBlocoSintegra EscreverRegistro74();
    TBlocoSintegra EscreverRegistro75();
    // Register 90 from the records counted in the blocks before it.
    TBlocoSintegra EscreverRegistro90(const TBlocoSintegra& anteriores);

private:
    static std::string ParaTexto(const std::string& v) { return v; }
    static std::string ParaTexto(std::string_view v) { return std::string(v); }
    static std::string ParaTexto(const char* v) { return v ? std::string(v) : std::string(); }
    template <class I>
        requires std::is_integral_v<I>
    static std::string ParaTexto(I v) { return std::to_string(v); }

    // A count of 10^-decimais units right-aligned in the field, appended to
    // `saida`, as FormataValor and FormataInteiro describe.
    void CampoNumerico(std::string& saida, __int128 numero, int largura, int decimais, char32_t preenchimento,
                       std::string_view registro, std::string_view campo);
    // Its cases other than a non-negative number that fits: out of the way
    // of the common one.
    [[gnu::noinline]] void CampoNumericoIncomum(std::string& saida, __int128 numero, int largura, int decimais,
                                                char32_t preenchimento, std::string_view registro,
                                                std::string_view campo);
    static bool TextoEmBranco(std::string_view texto);
    void VerificaPeriodoEEmpresa();
    // CEPValidoParaUF with a CEP that does not begin with a number counted
    // as invalid instead of ending the generation.
    static bool CEPValido(std::string_view cep, std::string_view uf);

    int FQuantidadeErros = 0;
    IEmpresa FEmpresa;
    INFLista FNF;
    ICFReducaoLista FCFReducao;
    IProdutoLista FProduto;
    ICFResumoMesLista FCFResumoMes;
    INFCLista FNFC;
    INFCResumoMesLista FNFCResumoMes;
    IGNRELista FGuiaGNRE;
    IInventarioLista FInventario;
};
using ISintegra = std::shared_ptr<TSintegra>;

// Creates a generator; the caller's reference is the only one.
ISintegra GetSintegra();

} // namespace sintegra
