/*
 * Turns text written in tag markup into the byte commands of the selected printer model and sends
 * it to the device. Lines wait in FBuffer until a print joins them, converts them to the printer's
 * code page and hands them to the tag processor, whose callbacks return here to translate each tag
 * with the help of the model's driver. Translating also updates state: the active fonts, the
 * alignment and the barcode, QR code and logo settings, so the order of tags in the text matters.
 * The result goes through one sending routine, which opens the port if needed and puts the
 * initialization command in front while FInicializada is false. FImprimindo and FTextoEsvaziado
 * tie automatic flushes of a full buffer to the explicit print that ends the receipt.
 */
#include "receipt/FscPosPrinter.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "receipt/FscEscBematech.h"
#include "receipt/FscEscDaruma.h"
#include "receipt/FscEscDiebold.h"
#include "receipt/FscEscElgin.h"
#include "receipt/FscEscPosEpson.h"

namespace receipt {

namespace {

// Serves twice: the constructor registers these tags with help texts listed in the same order, and
// TraduzirBlocoPadrao searches them to recognize a barcode block. A tag added here needs its help
// text at the same position there.
const std::vector<std::string> kTagsBarras = {
    "<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>", "<code128>",
    "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>", "<code128c>", "<qrcode>"};

// The most characters a QR code holds (version 40, numeric mode).
constexpr size_t kMaxQrCode = 7089;

// The local time as the pattern asks ("dd/mm/yy hh:nn:ss:zzz" and the like).
std::string Agora(bool anoCompleto, bool comAno) {
    auto agora = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(agora);
    // The remainder leaves the milliseconds within the current second: a count ending in 123 gives
    // 123, printed after the seconds.
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    // Without comAno the value of anoCompleto has no effect. 5 March 2024 starts as 05/03 here; in
    // the other branch as 05/03/24, or 05/03/2024 with the full year. tm_year counts from 1900, so
    // 2024 is stored as 124, hence the remainder for two digits and the sum for four.
    if (!comAno)
        std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d:%03d", tm.tm_mday, tm.tm_mon + 1, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    else
        std::snprintf(buf, sizeof buf, "%02d/%02d/%0*d %02d:%02d:%02d:%03d", tm.tm_mday, tm.tm_mon + 1, anoCompleto ? 4 : 2,
                      anoCompleto ? tm.tm_year + 1900 : tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

// Only 1, true, 0 and false count, in any letter case and with blanks around them. Other text,
// empty included, returns atual, so a mistyped setting tag leaves the setting as it was.
bool LerBooleano(const std::string& texto, bool atual) {
    std::string t = core::LowerCase(core::Trim(texto));
    if (t == "1" || t == "true") return true;
    if (t == "0" || t == "false") return false;
    return atual;
}

// Characters that aceita refuses are dropped, not replaced, so the result may be shorter or empty.
// The bytes are read as unsigned so that accented ones compare as 128 and above; as negative
// numbers they would pass the code93 test.
std::string SomenteDe(const std::string& texto, bool (*aceita)(unsigned char)) {
    std::string r;
    for (unsigned char c : texto)
        if (aceita(c)) r.push_back(static_cast<char>(c));
    return r;
}

// The barcode content as the symbology takes it.
std::string LimparCodigoBarras(const std::string& tag, const std::string& codigo) {
    auto digitos = [&] { return core::DigitsOnly(codigo); };
    // Fits the digits to exactly n: a longer text keeps its first n, a shorter one gets zeros in
    // front. For ean13 a full 13-digit code therefore loses its check digit, which the help texts
    // count apart from the 12 numbers; for ean8, 123 becomes 0000123, and no digits at all become
    // seven zeros.
    auto zerosAEsquerda = [](const std::string& d, size_t n) {
        return d.size() >= n ? d.substr(0, n) : std::string(n - d.size(), '0') + d;
    };
    if (tag == "<upca>") return zerosAEsquerda(digitos(), 11);
    if (tag == "<ean13>") return zerosAEsquerda(digitos(), 12);
    if (tag == "<ean8>") return zerosAEsquerda(digitos(), 7);
    if (tag == "<upce>" || tag == "<code128c>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>") return digitos();
    // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a zero in front: 12345
    // becomes 012345.
    if (tag == "<inter>") {
        std::string d = digitos();
        return d.size() % 2 ? "0" + d : d;
    }
    // Lower-case letters are dropped, not raised to upper case: "Nota 12" leaves "N 12".
    if (tag == "<code39>")
        return SomenteDe(codigo, [](unsigned char c) {
            return c == ' ' || c == '$' || c == '%' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' ||
                   (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        });
    if (tag == "<code93>") return SomenteDe(codigo, [](unsigned char c) { return c < 128; });
    if (tag == "<codabar>")
        return SomenteDe(codigo, [](unsigned char c) {
            return c == '$' || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' || (c >= '0' && c <= '9') ||
                   (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
        });
    // The code128 tag and its subtypes A and B arrive here and keep their content unchanged;
    // subtype C was reduced to digits above.
    return codigo;
}

} // namespace

TFscPosPrinter::TFscPosPrinter()
    : FConfigBarras(std::make_unique<TFscECFConfigBarras>()),
      FConfigLogo(std::make_unique<TFscConfigLogo>()),
      FConfigQRCode(std::make_unique<TFscConfigQRCode>()),
      FDevice(std::make_unique<platform::TFscDevice>()),
      FConfigGaveta(std::make_unique<TFscConfigGaveta>()),
      FTagProcessor(std::make_unique<TFscTagProcessor>()),
      FBuffer(std::make_unique<TFscPosBuffer>()) {
    // Created in the body because the driver takes a reference to this object, whose other parts
    // exist by now. The same base class also serves as the driver of ppTexto.
    FPosPrinterClass = std::make_unique<TFscPosPrinterClass>(*this);
    // Kept as a replaceable function: the waits after a cut and after opening the drawer go
    // through it, while the short pause in TxRx sleeps directly.
    Esperar = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    auto& tp = *FTagProcessor;
    // The last argument tells the two kinds of tag apart. With false the tag stands alone and is
    // translated by TraduzirTag; with true it encloses a content and goes to TraduzirTagBloco. A
    // new tag needs both its registration here and a branch in the matching translator.
    tp.AddTags({"<e>", "</e>", "<n>", "</n>", "<s>", "</s>", "<c>", "</c>", "<i>", "</i>", "</fn>"},
               {"Liga Expandido", "Desliga Expandido", "Liga Negrito", "Desliga Negrito", "Liga Sublinhado",
                "Desliga Sublinhado", "Liga Condensado", "Desliga Condensado", "Liga Italico", "Desliga Italico",
                "Fonte Normal"},
               false);
    tp.AddTags({"</fa>", "</fb>", "<in>", "</in>", "</ae>", "</ce>", "</ad>"},
               {"Liga Fonte Tipo A (normal)", "Liga Fonte Tipo B (condensada)", "Liga Fonte Invertida (Fundo Preto)",
                "Desliga Fonte Invertida", "Liga Alinhamento a Esquerda", "Liga Alinhamento ao Centro",
                "Liga Alinhamento a Direita"},
               false);
    tp.AddTags({"</linha_simples>", "</linha_dupla>", "</pular_linhas>"},
               {"Imprime Linha Simples", "Imprime Linha Dupla", "Pula N Linhas de acordo com propriedade do componente"},
               false);
    tp.AddTags({"</logo>", "</corte_parcial>", "</corte_total>", "</abre_gaveta>", "</beep>", "</zera>", "</lf>", "</cr>"},
               {"Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)",
                "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)", "Efetua Corte Total no papel",
                "Aciona a abertura da Gaveta de Dinheiro", "Emite um Beep na Impressora (não disponivel em alguns modelos)",
                "Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas",
                "Pula para a própxima linha", "Retorna para o Inicio da Linha"},
               false);
    tp.AddTags({"<ad>", "<ae>", "<ce>"}, {"Texto Alinhado a Direita", "Texto Alinhado a Esquerda", "Texto Centralizado"},
               true);
    tp.AddTags(kTagsBarras,
               {"Cod.Barras EAN8 - 7 numeros e 1 dig.verificador", "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador",
                "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre",
                "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR",
                "Cod.Barras Code11 - apenas números, tamanho livre",
                "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre",
                "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre",
                "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre",
                "Cod.Barras UPCA - 11 numeros e 1 dig.verificador", "Cod.Barras UPCE - 11 numeros e 1 dig.verificador",
                "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre",
                "Cod.Barra MSI - Apenas números, 1 dígito verificador", "Cod.Barras Code128 - Subtipo A",
                "Cod.Barras Code128 - Subtipo B (padrão) = <code128>",
                "Cod.Barras Code128 - Subtipo C (informar valores em BCD)", "Cod.Barras QrCode"},
               true);
    // The settings tags among these print nothing: they write to the barcode, QR code and logo
    // configuration, and the value stays for later prints too. They must come before the block
    // they are meant to affect.
    const std::pair<const char*, const char*> configuracoes[] = {
        {"<abre_gaveta>", "Abertura de Gaveta Específica (1 ou 2)"},
        {"<barra_mostrar>", "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"},
        {"<barra_largura>", "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"},
        {"<barra_altura>", "Configura a Altura do Cod.Barras: 0 a 255. (0=default)"},
        {"<qrcode>", "Imprime QRCode de acordo com \"ConfigQRCode\""},
        {"<qrcode_tipo>", "Configura o Tipo de QRCode: 1,2"},
        {"<qrcode_largura>", "Configura a Largura do QRCode: 1 a 16"},
        {"<qrcode_error>", "Configura o Error Level do QRCode: 0 a 3"},
        {"<logo_imprimir>", "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"},
        {"<logo_kc1>", "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"},
        {"<logo_kc2>", "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"},
        {"<logo_fatorx>", "Configura o aumento Horizonal do Logo, de 1 a 4"},
        {"<logo_fatory>", "Configura o aumento Vertical do Logo, de 1 a 4"},
        {"<ignorar_tags>", "Ignora todas as Tags contidas no Bloco"},
    };
    for (const auto& [nome, ajuda] : configuracoes) tp.AddTags({nome}, {ajuda}, true);
    // The callbacks hold this object's address, so it must stay where it is for as long as the tag
    // processor and the buffer live.
    tp.OnTraduzirTag = [this](const std::string& t, std::string& r) { TraduzirTag(t, r); };
    tp.OnTraduzirTagBloco = [this](const std::string& t, const std::string& c, std::string& r) { TraduzirTagBloco(t, c, r); };
    FBuffer->OnChange = [this] { AoMudarBuffer(); };
}

TFscPosPrinter::~TFscPosPrinter() {
    // Comes first, while the object is still whole, so that components linked to this printer drop
    // their pointer. The driver goes next, as it refers to this object, then the buffer and the
    // tag processor, whose callbacks do too.
    FNotificacoes.Notificar(this);
    FPosPrinterClass.reset();
    FBuffer.reset();
    FTagProcessor.reset();
}

// AInteressado is the key under which the callback is kept; the same pointer must be given to
// RemoveFreeNotification to withdraw it, which a component does before it goes away itself.
void TFscPosPrinter::FreeNotification(const void* AInteressado, TNotificacaoLiberacao ANotificar) {
    FNotificacoes.Registrar(AInteressado, std::move(ANotificar));
}

void TFscPosPrinter::RemoveFreeNotification(const void* AInteressado) { FNotificacoes.Remover(AInteressado); }

void TFscPosPrinter::SetModelo(TFscPosPrinterModelo valor) {
    if (valor == FModelo) return;
    // The port is closed while the old driver is still in place, because the driver is replaced
    // below. The next activation then configures the printer with the new driver.
    if (FDevice->Ativo()) Desativar();
    GravarLog("SetModelo(" + TFscPosPrinterModeloToStr(valor) + ")");
    FPosPrinterClass.reset();
    switch (valor) {
        case TFscPosPrinterModelo::ppEscPosEpson: FPosPrinterClass = std::make_unique<TFscEscPosEpson>(*this); break;
        case TFscPosPrinterModelo::ppEscBematech: FPosPrinterClass = std::make_unique<TFscEscBematech>(*this); break;
        case TFscPosPrinterModelo::ppEscDaruma: FPosPrinterClass = std::make_unique<TFscEscDaruma>(*this); break;
        case TFscPosPrinterModelo::ppEscElgin: FPosPrinterClass = std::make_unique<TFscEscElgin>(*this); break;
        case TFscPosPrinterModelo::ppEscDiebold: FPosPrinterClass = std::make_unique<TFscEscDiebold>(*this); break;
        case TFscPosPrinterModelo::ppTexto: FPosPrinterClass = std::make_unique<TFscPosPrinterClass>(*this); break;
    }
    FModelo = valor;
}

int TFscPosPrinter::ColunasFonteCondensada() const {
    // The driver gives the width of a condensed character relative to a normal one, so dividing
    // yields the columns: 48 normal columns at a ratio of 0.75 give 64. Fractions are cut off, so
    // 40 columns give 53, not 54.
    return static_cast<int>(ColunasFonteNormal / FPosPrinterClass->RazaoColunaFonte().Condensada);
}

int TFscPosPrinter::ColunasFonteExpandida() const {
    return static_cast<int>(ColunasFonteNormal / FPosPrinterClass->RazaoColunaFonte().Expandida);
}

int TFscPosPrinter::Colunas() const {
    // Condensed is tested first and wins when expanded is on as well. The answer follows the tags
    // translated so far, so it can change in the middle of a text.
    if (FFonteStatus.Contem(TFscPosTipoFonte::ftCondensado)) return ColunasFonteCondensada();
    if (FFonteStatus.Contem(TFscPosTipoFonte::ftExpandido)) return ColunasFonteExpandida();
    return ColunasFonteNormal;
}

// Acts on the device alone: unlike Ativar it neither runs the driver's Configurar nor touches
// FInicializada. The status and information readings use it to open the port and put it back.
void TFscPosPrinter::SetAtivo(bool valor) {
    if (valor) FDevice->Ativar();
    else FDevice->Desativar();
}

// Does nothing when the port is already open. Otherwise it logs the connection, opens the port and
// lets the driver configure the printer, in that order, since the driver may need the open port.
// FInicializada ends false, so the first text sent gets the initialization command in front.
void TFscPosPrinter::Ativar() {
    if (FDevice->Ativo()) return;
    std::string linhaPorta;
    if (FDevice->IsTXTFilePort()) linhaPorta = "  - Arquivo: " + Porta();
    else if (FDevice->IsDLLPort()) linhaPorta = "  - DLL....: " + Porta();
    else if (FDevice->IsSerialPort()) linhaPorta = "  - Serial.: " + Porta() + " - " + FDevice->DeviceToString(false);
    else linhaPorta = "  - Porta..: " + Porta();
    const std::string tracos(80, '-');
    GravarLog("\r\n" + tracos + "\r\nATIVAR - " + Agora(false, true) + "\r\n  - Modelo.: " + FPosPrinterClass->ModeloStr() +
                  "\r\n  - TimeOut: " + core::IntToStr(FDevice->TimeOut) + "\r\n" + linhaPorta + "\r\n" + tracos + "\r\n",
              false, false);
    FDevice->Ativar();
    try {
        FPosPrinterClass->Configurar();
    } catch (...) {
        // A printer that could not be configured is not ready: the port goes
        // back to closed, so the next Ativar tries again.
        try { FDevice->Desativar(); } catch (...) {}
        FInicializada = false;
        throw;
    }
    FInicializada = false;
}

void TFscPosPrinter::Desativar() {
    const std::string tracos(80, '-');
    GravarLog("\r\n" + tracos + "\r\nDESATIVAR - " + Agora(false, true) + "\r\n" + tracos + "\r\n", false, false);
    // Cleared before the port closes, so that it is false even if closing fails, and the next send
    // initializes the printer again.
    FInicializada = false;
    FDevice->Desativar();
}

void TFscPosPrinter::AoMudarBuffer() {
    // A LinhasBuffer of zero turns the automatic flush off. With 10, the eleventh line triggers it
    // and all eleven go out. The FImprimindo test keeps a buffer change made during a print from
    // starting another print inside it.
    if (LinhasBuffer > 0 && FBuffer->Count() > LinhasBuffer && !FImprimindo) {
        GravarLog("Esvaziando Buffer: " + core::IntToStr(FBuffer->Count()) + " linhas");
        ImprimirInterno("", false, true, true, 1, true);
    }
}

void TFscPosPrinter::Imprimir(const std::string& AString, bool PulaLinha, bool DecodificarTags, bool CodificarPagina,
                              int Copias) {
    ImprimirInterno(AString, PulaLinha, DecodificarTags, CodificarPagina, Copias, false);
}

std::string TFscPosPrinter::PrepararTexto(const std::string& texto, bool DecodificarTags, bool CodificarPagina) {
    // The code page is converted before the tags are decoded. Decoding inserts raw printer
    // commands, whose bytes a later conversion could alter. It also means that block contents
    // reach the translators already in the printer's code page, which TamanhoVisivel relies on.
    std::string s = CodificarPagina ? ConverterParaPaginaCodigo(texto) : texto;
    if (DecodificarTags) s = FTagProcessor->DecodificarTagsFormatacao(s);
    return s;
}

// Joins the buffered lines and AString into one text, decodes it and sends it Copias times. The
// flag automatico marks a flush of a full buffer, which is only a part of a receipt; an explicit
// print ends the receipt.
void TFscPosPrinter::ImprimirInterno(const std::string& AString, bool PulaLinha, bool DecodificarTags,
                                     bool CodificarPagina, int Copias, bool automatico) {
    FImprimindo = true;
    try {
        // With ControlePorta a closed port is normal, as it is opened for the print and closed
        // after each send. Without it the caller must have activated the printer, and a closed
        // port raises.
        if (!ControlePorta && !FDevice->Ativo()) throw EPosPrinterException("Não está Ativo");
        if (!FDevice->Ativo()) Ativar();
        std::string texto;
        // Each buffered line gets a line break, whereas AString gets one only when PulaLinha asks
        // for it.
        for (const auto& linha : FBuffer->Linhas()) texto += linha + FPosPrinterClass->Cmd().PuloDeLinha;
        FBuffer->Clear();
        texto += AString;
        GravarLog("Imprimir, Copias:" + core::IntToStr(Copias) + ", DecodificarTags:" + (DecodificarTags ? "SIM" : "NAO") +
                      ", TraduzirTags:" + (FTagProcessor->TraduzirTags ? "SIM" : "NAO"),
                  false, true);
        GravarLog(texto, false, true);
        std::string envio = PrepararTexto(texto, DecodificarTags, CodificarPagina);
        if (PulaLinha) envio += FPosPrinterClass->Cmd().PuloDeLinha;
        // Lines the automatic flush already sent went out once; the other
        // copies get them again in front, so that every copy is whole.
        std::string demaisCopias = envio;
        if (!automatico && Copias > 1 && !FTextoEsvaziado.empty()) {
            demaisCopias = PrepararTexto(FTextoEsvaziado + texto, DecodificarTags, CodificarPagina);
            if (PulaLinha) demaisCopias += FPosPrinterClass->Cmd().PuloDeLinha;
        }
        // The text is stored before decoding, so a later copy can be decoded afresh from the
        // beginning. An explicit print clears it, or the next receipt's extra copies would start
        // with lines of this one.
        if (automatico) FTextoEsvaziado += texto;
        else FTextoEsvaziado.clear();
        // With Copias at zero or below nothing is sent, yet the buffer has been emptied and the
        // tags have already changed the font state.
        for (int i = 0; i < Copias; ++i) EnviarStringDevice(i == 0 ? envio : demaisCopias);
    } catch (...) {
        // A failed print discards both the waiting lines and the flushed ones, so that half a
        // receipt cannot appear in front of the next. FImprimindo must be reset too, or automatic
        // flushes would stay off.
        FBuffer->Clear();
        FTextoEsvaziado.clear();
        FImprimindo = false;
        throw;
    }
    FImprimindo = false;
}

void TFscPosPrinter::ImprimirLinha(const std::string& AString) { Imprimir(AString, true, true, true, 1); }

void TFscPosPrinter::ImprimirCmd(const std::string& AString) {
    // Waiting lines are printed first so that the command takes effect after them. The command
    // itself goes out raw, without tag decoding or code page conversion; an empty one still
    // flushes the buffer.
    if (FBuffer->Count() > 0) Imprimir("", false, true, true, 1);
    if (!AString.empty()) EnviarStringDevice(AString);
}

void TFscPosPrinter::ManterSoFonteNormal() {
    // An intersection: normal and font B stay if they were on, and every other style, such as bold
    // or condensed, is dropped.
    FFonteStatus = FFonteStatus * TFscPosFonte{TFscPosTipoFonte::ftNormal, TFscPosTipoFonte::ftFonteB};
}

void TFscPosPrinter::Zerar() {
    GravarLog("Zerar");
    // EnviarStringDevice recognizes this exact command and puts no initialization in front, since
    // the reset would undo it. FInicializada is then cleared, and Inicializar sends the
    // initialization after the reset.
    ImprimirCmd(FPosPrinterClass->Cmd().Zera);
    FInicializada = false;
    ManterSoFonteNormal();
    Inicializar();
}

void TFscPosPrinter::Inicializar() {
    GravarLog("Inicializar");
    // EnviarStringDevice finds the initialization command inside the text it is given and so does
    // not add it a second time.
    ImprimirCmd(FPosPrinterClass->ComandoInicializa());
    FInicializada = true;
}

void TFscPosPrinter::PularLinhas(int NumLinhas) {
    GravarLog("PularLinhas(" + core::IntToStr(NumLinhas) + ")");
    // Zero stands for the configured distance between receipts; the log line above keeps the
    // number as it was asked.
    if (NumLinhas == 0) NumLinhas = LinhasEntreCupons;
    ImprimirCmd(FPosPrinterClass->ComandoPuloLinhas(NumLinhas));
}

void TFscPosPrinter::CortarPapel(bool Parcial) {
    GravarLog(std::string("CortarPapel(") + (Parcial ? "Parcial" : "Total") + ")");
    // Unlike the cut tags, this feeds no lines beforehand and does not look at CortaPapel: the cut
    // command is sent as it is, followed by half a second's wait.
    ImprimirCmd(Parcial ? FPosPrinterClass->Cmd().CorteParcial : FPosPrinterClass->Cmd().CorteTotal);
    Esperar(500);
}

void TFscPosPrinter::AbrirGaveta() {
    GravarLog("AbrirGaveta");
    ImprimirCmd(FPosPrinterClass->ComandoGaveta(1));
    Esperar(500);
}

void TFscPosPrinter::RetornarTags(std::vector<std::string>& lista, bool IncluiAjuda) const {
    FTagProcessor->RetornarTags(lista, IncluiAjuda);
}

void TFscPosPrinter::ImprimirTags() {
    std::vector<std::string> linhas;
    RetornarTags(linhas, true);
    // Lines still waiting in the buffer are discarded, so the list prints alone.
    FBuffer->Clear();
    const int antes = LinhasBuffer;
    LinhasBuffer = 0;   // the list is one print, never flushed in parts
    try {
        // The help lines contain the tags themselves; inside the ignorar_tags block they print as
        // text instead of being carried out.
        FBuffer->Add("</zera><c><ignorar_tags>");
        for (const auto& l : linhas) FBuffer->Add(l);
        FBuffer->Add("</ignorar_tags>");
        FBuffer->Add("</corte_total>");
    } catch (...) {
        LinhasBuffer = antes;
        throw;
    }
    LinhasBuffer = antes;
    Imprimir("", false, true, true, 1);
}

// Sends a command and reads the answer directly on the device, without opening the port or adding
// the initialization, so the port must be open already. BytesToRead has two meanings: normally the
// number of bytes to read, at most 255, but with WaitForTerminator the code of the character that
// ends the answer, so 10 waits for a line feed.
std::string TFscPosPrinter::TxRx(const std::string& ACmd, uint8_t BytesToRead, int ATimeOut, bool WaitForTerminator) {
    FDevice->Limpar();
    GravarLog("TX -> " + ACmd, true);
    FDevice->EnviaString(ACmd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string resposta = WaitForTerminator ? FDevice->LeString(ATimeOut, 0, std::string(1, static_cast<char>(BytesToRead)))
                                             : FDevice->LeString(ATimeOut, BytesToRead);
    GravarLog("RX <- " + resposta, true);
    return resposta;
}

TFscPosPrinterStatus TFscPosPrinter::LerStatusImpressora() {
    const bool estavaAtivo = FDevice->Ativo();
    TFscPosPrinterStatus status;
    // Puts the port back as it was found, on success and on failure alike: a closed port that was
    // opened for the reading is closed again.
    auto restaurar = [&] {
        if (FDevice->Ativo() != estavaAtivo) SetAtivo(estavaAtivo);
    };
    try {
        SetAtivo(true);
        // Only serial and TCP ports are asked for a status. Others return stNaoSerial alone,
        // without an exception, whereas LerInfoImpressora raises for them.
        if (!FDevice->IsSerialPort() && !FDevice->IsTCPPort()) {
            status = {TFscPosTipoStatus::stNaoSerial};
        } else {
            FPosPrinterClass->LerStatus(status);
            // For drawers whose sensor works the other way round, the open-drawer flag is flipped
            // and the remaining flags stay as read.
            if (FConfigGaveta->SinalInvertido) {
                if (status.Contem(TFscPosTipoStatus::stGavetaAberta)) status.Excluir(TFscPosTipoStatus::stGavetaAberta);
                else status.Incluir(TFscPosTipoStatus::stGavetaAberta);
            }
        }
    } catch (...) {
        restaurar();
        throw;
    }
    restaurar();
    return status;
}

std::string TFscPosPrinter::LerInfoImpressora() {
    const bool estavaAtivo = FDevice->Ativo();
    auto restaurar = [&] {
        if (FDevice->Ativo() != estavaAtivo) SetAtivo(estavaAtivo);
    };
    std::string info;
    try {
        SetAtivo(true);
        if (!FDevice->IsSerialPort() && !FDevice->IsTCPPort())
            throw EPosPrinterException("Leitura de Informações só disponivel em Portas Seriais ou TCP");
        info = FPosPrinterClass->LerInfo();
    } catch (...) {
        restaurar();
        throw;
    }
    restaurar();
    return info;
}

void TFscPosPrinter::GravarLog(const std::string& AString, bool Traduz, bool AdicionaTempo) {
    if (!OnGravarLog && ArqLOG.empty()) return;   // nobody reads it
    std::string linha = Traduz ? nfe::TraduzirNaoImprimiveis(AString) : AString;
    if (OnGravarLog) {
        bool tratado = false;
        // The handler receives the line without the time stamp, and setting tratado keeps it out
        // of the log file.
        OnGravarLog(linha, tratado);
        if (tratado) return;
    }
    if (AdicionaTempo) linha = "-- " + Agora(false, false) + " - " + linha;
    if (ArqLOG.empty()) return;
    // The log holds what was printed (names, documents): only its owner reads it.
    int fd = ::open(ArqLOG.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Opened only so that a file that does not exist yet is created with the owner-only mode
    // before the line is appended. A file already there keeps its own permissions.
    if (fd >= 0) ::close(fd);
    nfe::GravarLinhaDeLog(ArqLOG, linha, false);
}

std::string TFscPosPrinter::EscaparTags(std::string_view dados) {
    std::string r;
    r.reserve(dados.size());
    for (char c : dados) {
        // A tag can only begin with this sign, so wrapping it alone in an ignorar_tags block is
        // enough to disarm a whole tag. Text without the sign comes back unchanged.
        if (c == '<') r += "<ignorar_tags><</ignorar_tags>";
        else r.push_back(c);
    }
    return r;
}

void TFscPosPrinter::LigarPorta() {
    if (!FDevice->Ativo()) {
        GravarLog("Ativando a porta: " + Porta());
        FDevice->Ativar();
    }
}

void TFscPosPrinter::DesligarPorta() {
    if (FDevice->Ativo()) {
        GravarLog("Desativando a porta: " + Porta());
        // Read before closing and used after it: a serial printer keeps its initialized state
        // across a reopening, while on other ports the next send initializes again.
        const bool serial = FDevice->IsSerialPort();
        FDevice->Desativar();
        if (!serial) FInicializada = false;
    }
}

void TFscPosPrinter::EnviarStringDevice(std::string S) {
    if (S.empty()) return;
    try {
        LigarPorta();
        // Three cases. A text that already contains the initialization command only sets the flag.
        // The bare reset command goes out as it is and leaves the flag false. Other texts get the
        // command in front, and the flag keeps later sends from repeating it.
        if (!FInicializada) {
            const std::string inicializa = FPosPrinterClass->ComandoInicializa();
            if (!inicializa.empty() && S.find(inicializa) != std::string::npos) {
                FInicializada = true;
            } else if (S != FPosPrinterClass->Cmd().Zera) {
                GravarLog("EnviarStringDevice - Inicializando: " + inicializa, true);
                S = inicializa + S;
                FInicializada = true;
            }
        }
        bool tratado = false;
        // The handler sees the text with the initialization included. When it sets tratado,
        // nothing is written to the device, though the port has been opened.
        if (OnEnviarStringDevice) OnEnviarStringDevice(S, tratado);
        if (tratado) {
            GravarLog("OnEnviarStringDevice( " + S + ")", true);
        } else {
            GravarLog("EnviarStringDevice( " + S + ")", true);
            FDevice->EnviaString(S);
        }
    } catch (...) {
        // An error while closing is swallowed so that the caller gets the original one. Without
        // ControlePorta the port stays as it is, because the caller manages it.
        if (ControlePorta) {
            try { DesligarPorta(); } catch (...) {}
        }
        throw;
    }
    if (ControlePorta) DesligarPorta();
}

// Returns the command for a stand-alone tag and records its effect. It runs while the text is
// being decoded, before anything is sent, so the recorded fonts match the position in the text. An
// unknown tag yields an empty string.
void TFscPosPrinter::TraduzirTag(const std::string& ATag, std::string& TagTraduzida) {
    using F = TFscPosTipoFonte;
    auto& drv = *FPosPrinterClass;
    const auto& cmd = drv.Cmd();
    std::string r;
    // Command and font state change together; Colunas depends on that state for the separator
    // lines and the aligned blocks.
    auto fonte = [&](F tipo, bool ligar) {
        r = drv.ComandoFonte(tipo, ligar);
        if (ligar) FFonteStatus.Incluir(tipo);
        else FFonteStatus.Excluir(tipo);
    };
    // The paper is fed in either case, so receipts stay apart even when CortaPapel is off and no
    // cut follows.
    auto corte = [&](const std::string& comando) {
        r = drv.ComandoPuloLinhas(LinhasEntreCupons);
        if (CortaPapel) r += comando;
    };
    if (ATag == "<e>") fonte(F::ftExpandido, true);
    else if (ATag == "</e>") fonte(F::ftExpandido, false);
    else if (ATag == "<n>") fonte(F::ftNegrito, true);
    else if (ATag == "</n>") fonte(F::ftNegrito, false);
    else if (ATag == "<s>") fonte(F::ftSublinhado, true);
    else if (ATag == "</s>") fonte(F::ftSublinhado, false);
    else if (ATag == "<c>") fonte(F::ftCondensado, true);
    else if (ATag == "</c>") fonte(F::ftCondensado, false);
    else if (ATag == "<i>") fonte(F::ftItalico, true);
    else if (ATag == "</i>") fonte(F::ftItalico, false);
    else if (ATag == "<in>") fonte(F::ftInvertido, true);
    else if (ATag == "</in>") fonte(F::ftInvertido, false);
    else if (ATag == "</fa>") fonte(F::ftFonteB, false);
    else if (ATag == "</fb>") fonte(F::ftFonteB, true);
    else if (ATag == "</fn>" || ATag == "</zera>") {
        if (ATag == "</fn>") {
            r = cmd.FonteNormal;
        } else {
            r = cmd.Zera + drv.ComandoInicializa();
            // The initialization is already part of this tag's result, so EnviarStringDevice must
            // not put another in front.
            FInicializada = true;
        }
        ManterSoFonteNormal();
        // The reset of the print mode also leaves font B: the font the state
        // keeps is selected again.
        if (FFonteStatus.Contem(F::ftFonteB)) r += drv.ComandoFonte(F::ftFonteB, true);
    }
    else if (ATag == "</linha_simples>") r = std::string(static_cast<size_t>(std::max(0, Colunas())), '-');
    else if (ATag == "</linha_dupla>") r = std::string(static_cast<size_t>(std::max(0, Colunas())), '=');
    else if (ATag == "</pular_linhas>") r = drv.ComandoPuloLinhas(LinhasEntreCupons);
    else if (ATag == "</corte_parcial>") corte(cmd.CorteParcial);
    else if (ATag == "</corte_total>") corte(cmd.CorteTotal);
    else if (ATag == "</abre_gaveta>") r = drv.ComandoGaveta(1);
    else if (ATag == "</beep>") r = cmd.Beep;
    else if (ATag == "</logo>") r = FConfigLogo->IgnorarLogo ? "" : drv.ComandoLogo();
    else if (ATag == "</lf>") r = drv.ComandoPuloLinhas(1);
    else if (ATag == "</cr>") r = "\r";
    else if (ATag == "</ae>") { r = cmd.AlinhadoEsquerda; FTipoAlinhamento = TFscPosTipoAlinhamento::alEsquerda; }
    else if (ATag == "</ad>") { r = cmd.AlinhadoDireita; FTipoAlinhamento = TFscPosTipoAlinhamento::alDireita; }
    else if (ATag == "</ce>") { r = cmd.AlinhadoCentro; FTipoAlinhamento = TFscPosTipoAlinhamento::alCentro; }
    TagTraduzida = r;
    GravarLog("TraduzirTag(" + ATag + ") -> " + r, true);
}

int TFscPosPrinter::TamanhoVisivel(std::string_view bytes) const {
    if (PaginaDeCodigo != TFscPosPaginaCodigo::pcUTF8) return static_cast<int>(bytes.size());
    // UTF-8 continuation bytes have the top bits 10 and take no column, so "ção", five bytes long,
    // counts as three.
    int n = 0;
    for (unsigned char c : bytes)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string TFscPosPrinter::TraduzirBlocoPadrao(const std::string& tag, const std::string& conteudo) {
    auto& drv = *FPosPrinterClass;
    // Content that is not a number falls back to the given value, so a malformed setting keeps its
    // current one.
    auto numero = [&](int atual) { return core::StrToIntDef(core::Trim(conteudo), atual); };
    const int colunas = Colunas();
    if (tag == "<ae>" || tag == "<ad>" || tag == "<ce>") {
        const int tamanho = TamanhoVisivel(conteudo);
        // Aligned text is brought to exactly the current width, cut when too long and padded with
        // blanks otherwise, using the columns of the font active at this point.
        if (tamanho >= colunas) {
            // Cut to the width (characters, when the page is UTF-8).
            if (PaginaDeCodigo != TFscPosPaginaCodigo::pcUTF8) return conteudo.substr(0, static_cast<size_t>(std::max(0, colunas)));
            return core::Copy(conteudo, 1, colunas);
        }
        const int falta = colunas - tamanho;
        if (tag == "<ae>") return conteudo + std::string(static_cast<size_t>(falta), ' ');
        if (tag == "<ad>") return std::string(static_cast<size_t>(falta), ' ') + conteudo;
        // An odd blank goes to the right: five characters in 48 columns leave 43 blanks, 21 before
        // and 22 after.
        return std::string(static_cast<size_t>(falta / 2), ' ') + conteudo + std::string(static_cast<size_t>(falta - falta / 2), ' ');
    }
    if (tag == "<abre_gaveta>") return drv.ComandoGaveta(numero(1));
    auto& qr = *FConfigQRCode;
    if (tag == "<qrcode_tipo>") { qr.SetTipo(numero(qr.Tipo())); return ""; }
    if (tag == "<qrcode_largura>") { qr.SetLarguraModulo(numero(qr.LarguraModulo())); return ""; }
    if (tag == "<qrcode_error>") { qr.SetErrorLevel(numero(qr.ErrorLevel())); return ""; }
    // No QR code holds more than 7089 characters (all digits); cut there,
    // the data always fits the length field of every maker's command, so no
    // byte of it is ever read as a command of its own.
    if (tag == "<qrcode>") return drv.ComandoQrCode(conteudo.substr(0, kMaxQrCode));
    auto& barras = *FConfigBarras;
    if (tag == "<barra_mostrar>") { barras.MostrarCodigo = LerBooleano(conteudo, barras.MostrarCodigo); return ""; }
    if (tag == "<barra_largura>") { barras.LarguraLinha = numero(barras.LarguraLinha); return ""; }
    if (tag == "<barra_altura>") { barras.Altura = numero(barras.Altura); return ""; }
    auto& logo = *FConfigLogo;
    // The tag says whether to print the logo while the field says whether to skip it, hence both
    // negations: 0 sets IgnorarLogo, and unrecognized text leaves it unchanged.
    if (tag == "<logo_imprimir>") { logo.IgnorarLogo = !LerBooleano(conteudo, !logo.IgnorarLogo); return ""; }
    if (tag == "<logo_kc1>") { logo.KeyCode1 = static_cast<uint8_t>(numero(logo.KeyCode1)); return ""; }
    if (tag == "<logo_kc2>") { logo.KeyCode2 = static_cast<uint8_t>(numero(logo.KeyCode2)); return ""; }
    if (tag == "<logo_fatorx>") { logo.FatorX = static_cast<uint8_t>(numero(logo.FatorX)); return ""; }
    if (tag == "<logo_fatory>") { logo.FatorY = static_cast<uint8_t>(numero(logo.FatorY)); return ""; }
    for (const auto& barra : kTagsBarras) {
        // Compared without regard to letter case, then lowered, because LimparCodigoBarras
        // compares names exactly.
        if (core::SameText(barra, tag)) {
            const std::string nome = core::LowerCase(tag);
            // Cut after cleaning, so that dropped characters take none of the 255 places.
            std::string codigo = LimparCodigoBarras(nome, conteudo).substr(0, 255);
            return drv.ComandoCodBarras(nome, codigo);
        }
    }
    // Blocks without a rule here, ignorar_tags among them, give back their content untouched.
    return conteudo;
}

void TFscPosPrinter::TraduzirTagBloco(const std::string& ATag, const std::string& ConteudoBloco,
                                      std::string& BlocoTraduzido) {
    // The model's driver is asked first, and a result equal to the content means it did not handle
    // the tag. A driver therefore cannot ask for the bare content of a tag that has a default
    // translation: the default would still run.
    std::string r = FPosPrinterClass->TraduzirTagBloco(ATag, ConteudoBloco);
    if (r == ConteudoBloco) r = TraduzirBlocoPadrao(ATag, ConteudoBloco);
    BlocoTraduzido = r;
    GravarLog("TraduzirTagBloco(" + ATag + ", " + ConteudoBloco + ") -> " + r, true);
}

} // namespace receipt
