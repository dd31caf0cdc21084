#pragma once
// Receipt printer component and its printer-driver base.
//
// TFscPosPrinter is what everything prints through on a thermal receipt
// printer. The caller writes UTF-8 text in the tag markup of FscTags.h, line
// by line into the component's buffer or as one text; the component converts
// the text to the printer's code page, translates the tags into the command
// bytes of the current driver, puts the initialisation commands in front of
// the first send, and hands the bytes to its port object (platform's
// TFscDevice). It also reads the printer's status and identification, opens
// the cash drawer, cuts the paper and keeps a log file. It owns the port
// object, the tag engine, the buffer, the four settings objects and one
// driver.
//
// A driver (TFscPosPrinterClass and one descendant per maker's command
// family) holds a table of 25 fixed commands, loaded from a constant table in
// its own file, the font column ratios and the list of tags its printers do
// not support, and builds the commands that take arguments (barcodes, QR
// codes, code pages, drawer, logo). The base class is the plain-text model.
//
// Text inserted into the markup as data (product names, additional
// information, justifications) has its control characters made blanks
// (core::ControlsToBlanks) and then goes through EscaparTags, so it can never
// cut the paper, open the drawer or change the layout. The data of a QR code
// or barcode block is the symbol's and goes whole: every command that
// carries it gives its length (the QR code cut at the most a symbol holds),
// or, where the command ends at a NUL, leaves the NULs out, so no byte of it
// is read as a command.
//
// Each copy of a print is complete: lines that the automatic flush of the
// buffer already sent are sent again in front of the second and later
// copies. After any failure of a print the buffer is empty, so half a
// receipt never goes out ahead of the next one.
//
// Everything runs on the caller's thread; reads block up to their time-out.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"
#include "core/Notificacoes.h"
#include "platform/device/FscDevice.h"
#include "receipt/FscTags.h"

namespace receipt {

class EPosPrinterException : public core::Exception {
public:
    using core::Exception::Exception;
};

enum class TFscPosPrinterModelo { ppTexto, ppEscPosEpson, ppEscBematech, ppEscDaruma, ppEscElgin, ppEscDiebold };
enum class TFscPosPaginaCodigo { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };
enum class TFscPosTipoFonte { ftNormal, ftCondensado, ftExpandido, ftNegrito, ftSublinhado, ftInvertido, ftItalico, ftFonteB };
enum class TFscPosTipoAlinhamento { alEsquerda, alCentro, alDireita };
enum class TFscPosTipoStatus { stErro, stNaoSerial, stPoucoPapel, stSemPapel, stGavetaAberta, stImprimindo, stOffLine, stTampaAberta };

std::string TFscPosPrinterModeloToStr(TFscPosPrinterModelo m);

// A set of enumeration values in one byte: bit n is the n-th value.
template <typename E>
class TFscConjunto {
public:
    constexpr TFscConjunto() = default;
    constexpr TFscConjunto(std::initializer_list<E> valores) {
        for (E v : valores) Incluir(v);
    }
    constexpr bool Contem(E v) const { return (FBits >> static_cast<int>(v)) & 1u; }
    constexpr void Incluir(E v) { FBits = static_cast<uint8_t>(FBits | (1u << static_cast<int>(v))); }
    constexpr void Excluir(E v) { FBits = static_cast<uint8_t>(FBits & ~(1u << static_cast<int>(v))); }
    constexpr uint8_t Bits() const { return FBits; }
    constexpr bool Vazio() const { return FBits == 0; }
    constexpr TFscConjunto operator+(TFscConjunto o) const { TFscConjunto r; r.FBits = FBits | o.FBits; return r; }
    constexpr TFscConjunto operator*(TFscConjunto o) const { TFscConjunto r; r.FBits = FBits & o.FBits; return r; }
    constexpr bool operator==(const TFscConjunto&) const = default;

private:
    uint8_t FBits = 0;
};
using TFscPosFonte = TFscConjunto<TFscPosTipoFonte>;
using TFscPosPrinterStatus = TFscConjunto<TFscPosTipoStatus>;

// The 25 fixed commands of a printer family; empty when the family has none.
struct TFscPosComandos {
    std::string Zera, EspacoEntreLinhas, EspacoEntreLinhasPadrao, LigaNegrito, DesligaNegrito, LigaExpandido,
        DesligaExpandido, LigaSublinhado, DesligaSublinhado, LigaItalico, DesligaItalico, LigaCondensado,
        DesligaCondensado, LigaInvertido, DesligaInvertido, FonteNormal, FonteA, FonteB, AlinhadoEsquerda,
        AlinhadoDireita, AlinhadoCentro, Beep, CorteTotal, CorteParcial, PuloDeLinha;
};

// One row of a driver's command table: which command and its bytes.
struct TFscPosComandoBytes {
    std::string TFscPosComandos::*Comando;
    std::string_view Bytes;
};
// The 25 commands by name, in the order of the public properties.
struct TFscPosComandoNome {
    std::string_view Nome;
    std::string TFscPosComandos::*Comando;
};
extern const TFscPosComandoNome kComandosPorNome[25];

struct TFscPosRazaoColunaFonte {
    double Condensada = 0.75;
    double Expandida = 2.0;
};

class TFscConfigQRCode {
public:
    int Tipo() const { return FTipo; }
    int LarguraModulo() const { return FLarguraModulo; }
    int ErrorLevel() const { return FErrorLevel; }
    void SetTipo(int v);            // 1..2
    void SetLarguraModulo(int v);   // 1..16
    void SetErrorLevel(int v);      // 0..3

private:
    int FErrorLevel = 0;
    int FLarguraModulo = 4;
    int FTipo = 2;
};

struct TFscConfigLogo {
    uint8_t FatorX = 1;
    uint8_t FatorY = 1;
    bool IgnorarLogo = false;
    uint8_t KeyCode1 = 32;
    uint8_t KeyCode2 = 32;
};

struct TFscConfigGaveta {
    bool SinalInvertido = false;
    uint8_t TempoOFF = 200;
    uint8_t TempoON = 50;
};

struct TFscECFConfigBarras {
    bool MostrarCodigo = false;
    int Altura = 0;
    int LarguraLinha = 0;
    int Margem = 0;
};

// UTF-8 text as bytes of the page: a character the page lacks becomes its
// letter without accent, else "?". pcUTF8 keeps the text; pcNone folds the
// accents away (RemoverAcentos).
std::string TextoParaPaginaCodigo(std::string_view texto, TFscPosPaginaCodigo pagina);

class TFscPosPrinter;

// Driver base: the plain-text model. Its command table is empty except the
// line feed, so lines of the buffer stay lines on a text printer or file.
class TFscPosPrinterClass {
public:
    explicit TFscPosPrinterClass(TFscPosPrinter& AOwner);
    virtual ~TFscPosPrinterClass() = default;
    TFscPosPrinterClass(const TFscPosPrinterClass&) = delete;
    TFscPosPrinterClass& operator=(const TFscPosPrinterClass&) = delete;

    TFscPosComandos& Cmd() { return FCmd; }
    const TFscPosComandos& Cmd() const { return FCmd; }
    TFscPosRazaoColunaFonte& RazaoColunaFonte() { return FRazaoColunaFonte; }
    const std::vector<std::string>& TagsNaoSuportadas() const { return FTagsNaoSuportadas; }
    const std::string& ModeloStr() const { return fpModeloStr; }

    virtual std::string TraduzirTagBloco(const std::string& ATag, const std::string& ConteudoBloco);
    virtual std::string ComandoCodBarras(const std::string& ATag, const std::string& ACodigo);
    virtual std::string ComandoQrCode(const std::string& ACodigo);
    virtual std::string ComandoEspacoEntreLinhas(uint8_t Espacos);
    virtual std::string ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo);
    virtual std::string ComandoLogo();
    virtual std::string ComandoGaveta(int NumGaveta = 1);
    virtual std::string ComandoInicializa();
    virtual std::string ComandoPuloLinhas(int NLinhas);
    virtual std::string ComandoFonte(TFscPosTipoFonte TipoFonte, bool Ligar);
    virtual void Configurar();
    virtual void LerStatus(TFscPosPrinterStatus& AStatus);
    virtual std::string LerInfo();

protected:
    void CarregarComandos(std::span<const TFscPosComandoBytes> tabela);
    // The data of a command that ends at a NUL, without the NULs it holds:
    // one would end the command there and leave the rest of the data to be
    // read as commands.
    static std::string DadosAteNul(std::string_view dados);

    TFscPosComandos FCmd;
    TFscPosRazaoColunaFonte FRazaoColunaFonte;
    std::vector<std::string> FTagsNaoSuportadas;
    std::string fpModeloStr = "Texto";
    TFscPosPrinter* fpPosPrinter;
};

using TFscGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;

// Line buffer that tells its owner of every change.
class TFscPosBuffer {
public:
    void Add(const std::string& linha);
    void Clear();
    int Count() const { return static_cast<int>(FLinhas.size()); }
    const std::string& operator[](int i) const { return FLinhas.at(static_cast<size_t>(i)); }
    const std::vector<std::string>& Linhas() const { return FLinhas; }
    std::function<void()> OnChange;

private:
    std::vector<std::string> FLinhas;
};

class TFscPosPrinter {
public:
    TFscPosPrinter();
    ~TFscPosPrinter();
    TFscPosPrinter(const TFscPosPrinter&) = delete;
    TFscPosPrinter& operator=(const TFscPosPrinter&) = delete;

    // Published properties.
    TFscPosPrinterModelo Modelo() const { return FModelo; }
    void SetModelo(TFscPosPrinterModelo valor);
    std::string Porta() const { return FDevice->Porta(); }
    void SetPorta(const std::string& valor) { FDevice->SetPorta(valor); }
    TFscPosPaginaCodigo PaginaDeCodigo = TFscPosPaginaCodigo::pc850;
    int ColunasFonteNormal = 48;
    uint8_t EspacoEntreLinhas = 0;
    TFscECFConfigBarras& ConfigBarras() { return *FConfigBarras; }
    TFscConfigQRCode& ConfigQRCode() { return *FConfigQRCode; }
    TFscConfigLogo& ConfigLogo() { return *FConfigLogo; }
    TFscConfigGaveta& ConfigGaveta() { return *FConfigGaveta; }
    int LinhasEntreCupons = 21;
    bool CortaPapel = true;
    bool TraduzirTags() const { return FTagProcessor->TraduzirTags; }
    void SetTraduzirTags(bool v) { FTagProcessor->TraduzirTags = v; }
    bool IgnorarTags() const { return FTagProcessor->IgnorarTags; }
    void SetIgnorarTags(bool v) { FTagProcessor->IgnorarTags = v; }
    int LinhasBuffer = 0;
    bool ControlePorta = false;
    TFscGravarLog OnGravarLog;
    std::string ArqLOG;   // receipts hold personal data: the file is created readable by its owner only
    TFscGravarLog OnEnviarStringDevice;
    // The pauses after a cut and after opening the drawer; tests replace it.
    std::function<void(int ms)> Esperar;

    // Public read-only properties.
    platform::TFscDevice& Device() { return *FDevice; }
    TFscPosBuffer& Buffer() { return *FBuffer; }
    int Colunas() const;
    int ColunasFonteExpandida() const;
    int ColunasFonteCondensada() const;
    TFscPosFonte FonteStatus() const { return FFonteStatus; }
    TFscPosTipoAlinhamento Alinhamento() const { return FTipoAlinhamento; }
    bool Inicializada() const { return FInicializada; }
    const std::vector<std::string>& TagsNaoSuportadas() const { return FPosPrinterClass->TagsNaoSuportadas(); }
    TFscPosPrinterClass& PosPrinterClass() { return *FPosPrinterClass; }
    bool Ativo() const { return FDevice->Ativo(); }
    void SetAtivo(bool valor);

    void Ativar();
    void Desativar();
    void Imprimir(const std::string& AString = "", bool PulaLinha = false, bool DecodificarTags = true,
                  bool CodificarPagina = true, int Copias = 1);
    void ImprimirLinha(const std::string& AString);
    void ImprimirCmd(const std::string& AString);
    void Zerar();
    void Inicializar();
    void PularLinhas(int NumLinhas = 0);
    void CortarPapel(bool Parcial = false);
    void AbrirGaveta();
    void RetornarTags(std::vector<std::string>& lista, bool IncluiAjuda = true) const;
    void ImprimirTags();
    std::string TxRx(const std::string& ACmd, uint8_t BytesToRead = 1, int ATimeOut = 500, bool WaitForTerminator = false);
    TFscPosPrinterStatus LerStatusImpressora();
    std::string LerInfoImpressora();
    void GravarLog(const std::string& AString, bool Traduz = false, bool AdicionaTempo = true);

    // Data for the markup: every "<" becomes a block that prints it as a
    // character, so the data prints as written whatever tags it holds.
    // Control characters pass as they are: text from outside has them made
    // blanks first (core::ControlsToBlanks).
    static std::string EscaparTags(std::string_view dados);
    // The text converted to the printer's code page (a character the page
    // lacks becomes its letter without accent, else "?"); pcNone folds the
    // accents away.
    std::string ConverterParaPaginaCodigo(std::string_view texto) const;
    static int NumeroDaPaginaCodigo(TFscPosPaginaCodigo pagina);

    // ---- Free notification. An object that keeps a link to this printer
    // (a receipt printer of the invoices) asks to be told when it goes
    // away, so that it can clear the link, and withdraws the request when it
    // drops the link or goes away first. The handlers run at the start of
    // the destructor; asking again with the same party replaces its handler.
    using TNotificacaoLiberacao = core::TNotificacoesLiberacao<TFscPosPrinter>::TNotificar;
    void FreeNotification(const void* AInteressado, TNotificacaoLiberacao ANotificar);
    void RemoveFreeNotification(const void* AInteressado);

private:
    void AoMudarBuffer();
    void ImprimirInterno(const std::string& AString, bool PulaLinha, bool DecodificarTags, bool CodificarPagina,
                         int Copias, bool automatico);
    std::string PrepararTexto(const std::string& texto, bool DecodificarTags, bool CodificarPagina);
    void TraduzirTag(const std::string& ATag, std::string& TagTraduzida);
    void TraduzirTagBloco(const std::string& ATag, const std::string& ConteudoBloco, std::string& BlocoTraduzido);
    std::string TraduzirBlocoPadrao(const std::string& tag, const std::string& conteudo);
    void LigarPorta();
    void DesligarPorta();
    void EnviarStringDevice(std::string S);
    void ManterSoFonteNormal();
    int TamanhoVisivel(std::string_view bytes) const;

    std::unique_ptr<TFscECFConfigBarras> FConfigBarras;
    std::unique_ptr<TFscConfigLogo> FConfigLogo;
    std::unique_ptr<TFscConfigQRCode> FConfigQRCode;
    std::unique_ptr<platform::TFscDevice> FDevice;
    std::unique_ptr<TFscConfigGaveta> FConfigGaveta;
    TFscPosPrinterModelo FModelo = TFscPosPrinterModelo::ppTexto;
    std::unique_ptr<TFscTagProcessor> FTagProcessor;
    std::unique_ptr<TFscPosBuffer> FBuffer;
    TFscPosTipoAlinhamento FTipoAlinhamento = TFscPosTipoAlinhamento::alEsquerda;
    TFscPosFonte FFonteStatus{TFscPosTipoFonte::ftNormal};
    bool FInicializada = false;
    std::unique_ptr<TFscPosPrinterClass> FPosPrinterClass;
    // Text the automatic flush sent since the last print the caller asked
    // for: the second and later copies of that print start with it.
    std::string FTextoEsvaziado;
    bool FImprimindo = false;
    core::TNotificacoesLiberacao<TFscPosPrinter> FNotificacoes;
};

} // namespace receipt
