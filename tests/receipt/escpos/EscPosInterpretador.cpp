// The stream played like an Epson printer in standard mode: one pass, the
// printer's modes in a few fields, each printed line or symbol laid out
// below the previous one.
#include <qrencode.h>

#include <array>
#include <map>
#include <memory>

#include "core/CodePage.h"
#include "tests/receipt/escpos/EscPos.h"
#include "tests/receipt/escpos/EscPosBarras.h"
#include "tests/receipt/escpos/EscPosInterno.h"

namespace escpostest {

namespace {

// Thrown by Falhar and caught only in Interpretar, which turns it into the error fields of the
// result. Posicao is the offset in the stream of the command, or of the pending line, that could
// not be played.
struct Falha {
    size_t Posicao;
    std::string Motivo;
};

// Code-page numbers of ESC t that the command set selects.
int PaginaDeEscT(int n) {
    switch (n) {
        case 0: return 437;
        case 2: return 850;
        case 3: return 860;
        case 16: return 1252;
        case 18: return 852;
        default: return 0;
    }
}

// Each byte of the page as UTF-8, from the system's code-page conversion.
const std::array<std::string, 256>& TabelaPagina(int pagina) {
    static std::map<int, std::array<std::string, 256>> tabelas;
    // try_emplace inserts an empty table only if the page is new, and nova tells whether the 256
    // entries still have to be filled.
    auto [it, nova] = tabelas.try_emplace(pagina);
    if (nova)
        for (int b = 0; b < 256; ++b) it->second[b] = core::CodePageToUtf8(std::string(1, static_cast<char>(b)), pagina);
    return it->second;
}

// Executar takes one command per turn and hands its first byte to the maker's set. A handler
// checks its parameters, calls Consumir or AteNul to move P past the command, then changes a mode
// or adds an element at Y. Text gathers in Pendente until a line feed or a full line. Every
// refusal goes through Falhar, whose exception ends the run, so a handler that returns normally
// must have moved P, or Executar would read the same command forever.
class TInterpretador {
public:
    TInterpretador(std::string_view bytes, TBobina bobina, TFabricante fabricante)
        : B(bytes), Largura(static_cast<int>(bobina)), F(fabricante) {
        // Zerar reads F to choose the starting code page, so it can run only after the initializer
        // list has set F.
        T.Bobina = bobina;
        Zerar();
    }

    void Executar() {
        while (P < B.size()) {
            // Byte, Consumir and Falhar all count from Inicio, so it has to be set before the
            // first byte is looked at.
            Inicio = P;
            const unsigned char c = Byte(0);
            // Everything from 20h up is text, including the bytes from 80h that the code page
            // turns into accented letters. Only bytes below 20h can start a command.
            if (c >= 0x20) { Caractere(c); ++P; continue; }
            if (c == 0x0A) { ImprimirLinha(); P += 1; continue; }
            if (c == 0x0D) { P += 1; continue; }   // ignored by serial models and with auto line feed off
            // Epson and Diebold share one set, as do Bematech and Elgin; the handlers test F or
            // Diebold() where the two makers of a pair differ.
            switch (F) {
                case TFabricante::Epson:
                case TFabricante::Diebold: ControleEpson(c); break;
                case TFabricante::Bematech:
                case TFabricante::Elgin: ControleBematech(c); break;
                case TFabricante::Daruma: ControleDaruma(c); break;
            }
        }
        if (!Pendente.Trechos.empty()) {
            // The error should point at the first character of the stranded text, not at the last
            // command read.
            Inicio = PosicaoLinha;
            Falhar("texto sem avanço de linha no fim: fica no buffer da impressora e não sai");
        }
        // Y already includes the top margin, so this adds only the bottom one. A run that fails
        // does not get here, and its trail keeps the default total height.
        T.AlturaTotal = Y + kMargem;
    }

    TTrilha T;

private:
    std::string_view B;
    // P is the next byte to read and Inicio the first byte of the current command. They are
    // separate so that a handler can still read parameters with Byte after Consumir has moved P.
    size_t P = 0, Inicio = 0;
    // The numeric value of TBobina is used as the printable width in dots; wrapping and the width
    // checks of the symbols compare against it.
    int Largura;
    TFabricante F;
    bool Diebold() const { return F == TFabricante::Diebold; }
    // Top of the next element, in dots from the top of the picture. It moves down in Elemento and
    // with the feed of GS V 65 and 66.
    int Y = kMargem;

    // The modes in force. Each run of text or symbol takes a copy when it is made, so a later
    // command does not alter what is already in the trail.
    TAtributos Atrib;
    TAlinhamento Alinhamento = TAlinhamento::Esquerda;
    int Pagina = 437;
    int Espaco = kEspacoPadrao;
    // Settings and stored data of the QR code. They outlast a printed symbol and go back to these
    // values only with ESC @.
    int QrModelo = 2, QrModulo = 3;
    char QrNivel = 'L';
    std::string QrDados;
    bool QrGuardado = false;
    int BarModulo = 3, BarAltura = 162, BarLegenda = 0;

    // The line being filled, with its width so far and its tallest cell. Whether it has any
    // Trechos is the test for being at the start of a line.
    TLinha Pendente;
    int LarguraPendente = 0, AlturaPendente = 0;
    size_t PosicaoLinha = 0;

    [[noreturn]] void Falhar(const std::string& motivo) const { throw Falha{Inicio, motivo}; }

    // The k-th byte of the command being read.
    unsigned char Byte(size_t k) const {
        if (Inicio + k >= B.size()) Falhar("comando incompleto");
        return static_cast<unsigned char>(B[Inicio + k]);
    }
    // Asking for the last byte first makes a truncated command fail before P moves, and lets
    // callers take a substr of the data afterwards without another check. n must be at least 1,
    // since n - 1 is unsigned.
    void Consumir(size_t n) {
        Byte(n - 1);
        P = Inicio + n;
    }
    // For commands accepted only with no pending text. Attribute changes do not call it, because
    // one line may mix several styles.
    void NoInicioDaLinha(const char* comando) const {
        if (!Pendente.Trechos.empty())
            Falhar(std::string(comando) + " depois de texto na mesma linha: a impressora só o aceita no início da linha");
    }

    // Puts back the modes only: the trail, Y and the pending line are not touched. Both the
    // constructor and ESC @ use it, so a new mode field needs its starting value here too.
    void Zerar() {
        Atrib = {};
        Alinhamento = TAlinhamento::Esquerda;
        // The Daruma set has no command here that changes the page, so its text is read in 850
        // throughout.
        Pagina = F == TFabricante::Daruma ? 850 : 437;
        Espaco = kEspacoPadrao;
        QrModelo = 2;
        QrModulo = 3;
        QrNivel = 'L';
        QrDados.clear();
        QrGuardado = false;
        BarModulo = 3;
        BarAltura = 162;
        BarLegenda = 0;
    }

    // The one place where the trail grows. The element gets Inicio as its position in the stream,
    // and Y moves by its height; a height of 0 records an event, such as a status query, that
    // takes no paper.
    template <typename C>
    void Elemento(C conteudo, int altura) {
        TElemento e;
        e.Posicao = Inicio;
        e.Topo = Y;
        e.Altura = altura;
        e.Conteudo = std::move(conteudo);
        T.Elementos.push_back(std::move(e));
        Y += altura;
    }

    void Caractere(unsigned char c) {
        const int w = LarguraCelula(Atrib);
        // The test comes before the character is added. With 576 dots and 12-dot cells, 48
        // characters fill the line exactly and the 49th prints it and starts the next. An empty
        // line takes its first character without the test.
        if (!Pendente.Trechos.empty() && LarguraPendente + w > Largura) {
            const size_t inicio = Inicio;
            ImprimirLinha();   // the line is full: the printer prints it and goes on
            Inicio = inicio;
        }
        // The first character fixes the alignment, the page and the position recorded for the
        // whole line. A page change later in the line still governs how the following bytes are
        // converted.
        if (Pendente.Trechos.empty()) {
            PosicaoLinha = Inicio;
            Pendente.Alinhamento = Alinhamento;
            Pendente.PaginaCodigo = Pagina;
        }
        // A new run begins only when the attributes differ from those of the last one, so a
        // command that sets what is already in force does not split the text.
        if (Pendente.Trechos.empty() || !(Pendente.Trechos.back().Atributos == Atrib))
            Pendente.Trechos.push_back({"", Atrib});
        Pendente.Trechos.back().Texto += TabelaPagina(Pagina)[c];
        LarguraPendente += w;
        AlturaPendente = std::max(AlturaPendente, AlturaCelula(Atrib));
    }

    // With text pending, the element is placed at the line's first character. With none, a line
    // feed still yields an empty TLinha, which is the blank line on the paper and needs the
    // current alignment because no character has set it.
    void ImprimirLinha() {
        const size_t inicio = Inicio;
        if (!Pendente.Trechos.empty()) Inicio = PosicaoLinha;
        else Pendente.Alinhamento = Alinhamento;
        // The spacing is a minimum. At the default of 30, a 24-dot line takes 30 dots and a
        // double-height one takes 48; after ESC 3 with 0, the 24-dot line takes 24.
        Elemento(std::move(Pendente), std::max(Espaco, AlturaPendente));
        // Back to the command being read, because Inicio was moved only to give the element its
        // position.
        Inicio = inicio;
        Pendente = {};
        LarguraPendente = AlturaPendente = 0;
    }

    void ControleEpson(unsigned char c) {
        switch (c) {
            case 0x1B: Esc(); return;
            case 0x1D: Gs(); return;
            case 0x1C: Fs(); return;
            case 0x10: Dle(); return;
            default: Falhar("byte de controle desconhecido");
        }
    }

    // Commands that more than one set share, with the same bytes.
    void Reiniciar() {
        NoInicioDaLinha("ESC @");
        Zerar();
        Consumir(2);
    }
    void Sublinhado() {
        const int n = Byte(2);
        if (n > 2 && (n < 48 || n > 50)) Falhar("ESC - fora da faixa 0-2, 48-50");
        // The command takes binary 0 to 2 or the digits '0' to '2'; the remainder by 48 brings
        // both to 0 to 2, as 49 % 48 = 1.
        Atrib.Sublinhado = n % 48;
        Consumir(3);
    }
    void Alinhar(const char* comando) {
        const int n = Byte(2);
        if (n > 2 && (n < 48 || n > 50)) Falhar(std::string(comando) + " fora da faixa 0-2, 48-50");
        NoInicioDaLinha(comando);
        // The cast relies on TAlinhamento numbering its values in the order of the command's 0, 1
        // and 2.
        Alinhamento = static_cast<TAlinhamento>(n % 48);
        Consumir(3);
    }
    // tamanho is the whole length of the command, which differs between sets; parcial tells a
    // partial cut from a full one.
    void Cortar(const char* comando, size_t tamanho, bool parcial) {
        NoInicioDaLinha(comando);
        Consumir(tamanho);
        Elemento(TCorte{parcial}, kAlturaMarca);
    }
    // There is no start-of-line check, so a pulse may come in the middle of a line. Its mark is
    // then placed above that line, which enters the trail only when it is printed.
    void Gaveta(size_t tamanho, TGaveta g) {
        Consumir(tamanho);
        Elemento(g, kAlturaMarca);
    }
    // ESC ! 0: every attribute of the print mode off.
    void ModoNormal() {
        if (Byte(2) != 0) Falhar("ESC !: o conjunto só usa o modo 0");
        Atrib = {};
        Consumir(3);
    }
    // Common end of the QR commands of every set. Module and level are parameters because Bematech
    // and Daruma send them inside the command, while the model comes from the stored setting.
    void Qr(const std::string& comando, std::string dados, int modulo, char nivel) {
        NoInicioDaLinha(comando.c_str());
        TQrCode qr{std::move(dados), QrModelo, modulo, nivel, Alinhamento};
        const int lado = LadoQrCode(qr);
        if (lado == 0) Falhar(comando + ": os dados não cabem num QR Code");
        // The side in modules times the dots per module must fit the paper: a symbol of 25 modules
        // at 6 dots takes 150 dots each way.
        if (lado * qr.Modulo > Largura) Falhar(comando + ": o QR Code não cabe na largura do papel");
        Elemento(qr, lado * qr.Modulo);
    }
    // The data up to the NUL that ends the command, which starts at `de`.
    std::string AteNul(size_t de) {
        const size_t fim = B.find('\0', Inicio + de);
        if (fim == std::string_view::npos) Falhar("comando sem o NUL que o termina");
        P = fim + 1;
        return std::string(B.substr(Inicio + de, fim - Inicio - de));
    }

    // A case that returns has handled the command; one that breaks, as when the maker does not
    // have it, falls to the failure at the end.
    void Esc() {
        const unsigned char c = Byte(1);
        switch (c) {
            case '@': Reiniciar(); return;
            case '2': Espaco = kEspacoPadrao; Consumir(2); return;
            case '3': Espaco = Byte(2); Consumir(3); return;
            case '4':
            case '5':
                if (!Diebold()) break;
                Consumir(2);   // italic on and off: not drawn
                return;
            // One byte replaces font, bold, size and underline together, including a size set by
            // GS !. For example 30h (16 + 32) gives double height and width, a 24 by 48 cell in
            // font A, and turns bold and underline off. Inverted printing is not affected.
            case '!': {
                const int n = Byte(2);
                Atrib.FonteB = n & 1;
                Atrib.Negrito = n & 8;
                Atrib.Altura = (n & 16) ? 2 : 1;
                Atrib.Largura = (n & 32) ? 2 : 1;
                Atrib.Sublinhado = (n & 128) ? 1 : 0;
                Consumir(3);
                return;
            }
            // Only the lowest bit counts, so both 1 and '1' (49) turn bold on, and 0 and '0' (48)
            // turn it off.
            case 'E': Atrib.Negrito = Byte(2) & 1; Consumir(3); return;
            case '-': Sublinhado(); return;
            case 'M': {
                const int n = Byte(2);
                if (n != 0 && n != 1 && n != 48 && n != 49) Falhar("ESC M: só as fontes A e B");
                Atrib.FonteB = n % 48 == 1;
                Consumir(3);
                return;
            }
            case 'a': Alinhar("ESC a"); return;
            case 't': {
                const int pagina = PaginaDeEscT(Byte(2));
                if (pagina == 0) Falhar("ESC t: tabela de caracteres que o conjunto não usa");
                Pagina = pagina;
                Consumir(3);
                return;
            }
            case 'p': {
                const int m = Byte(2);
                if (m != 0 && m != 1 && m != 48 && m != 49) Falhar("ESC p: conector fora de 0, 1, 48, 49");
                // Connector 0 or '0' is pin 2 and the other is pin 5. The times come in units of 2
                // ms, so a byte of 25 is recorded as 50.
                Gaveta(5, TGaveta{m % 48 == 0 ? 2 : 5, Byte(3) * 2, Byte(4) * 2});
                return;
            }
            case '(': {
                if (Byte(2) != 'A') break;
                if (Diebold()) {
                    // fn 'a', 'd': pattern, cycles, on and off times.
                    if (Byte(3) != 5 || Byte(4) != 0 || Byte(5) != 'a' || Byte(6) != 'd')
                        Falhar("ESC ( A: só a campainha 'a' 'd' com 5 parâmetros");
                    // Five header bytes and five parameters. Byte(7) below is still valid because
                    // it counts from Inicio, not from P.
                    Consumir(10);
                    Elemento(TBeep{1, Byte(7)}, kAlturaMarca);
                    return;
                }
                if (Byte(3) != 3 || Byte(4) != 0 || Byte(5) != 97) Falhar("ESC ( A: só a função 97 (campainha) com 3 parâmetros");
                const int padrao = Byte(6), vezes = Byte(7);
                if (vezes < 1 || vezes > 63) Falhar("ESC ( A: repetições fora de 1-63");
                Consumir(8);
                Elemento(TBeep{padrao, vezes}, kAlturaMarca);
                return;
            }
            default: break;
        }
        Falhar("sequência ESC desconhecida");
    }

    void Gs() {
        const unsigned char c = Byte(1);
        switch (c) {
            // The high nibble is the width and the low one the height, each stored as one less
            // than the factor: 21h gives width 3 and height 2. The mask 88h refuses a nibble above
            // 7.
            case '!': {
                const int n = Byte(2);
                if (n & 0x88) Falhar("GS ! fora da faixa (largura e altura de 1 a 8)");
                Atrib.Largura = (n >> 4) + 1;
                Atrib.Altura = (n & 7) + 1;
                Consumir(3);
                return;
            }
            case 'B': Atrib.Invertido = Byte(2) & 1; Consumir(3); return;
            // Modes 65 and 66 carry a feed in dots and take four bytes; 0, 1 and their digit forms
            // take three. 66, 1 and 49 are the partial cuts.
            case 'V': {
                const int m = Byte(2);
                if (m == 65 || m == 66) {
                    Y += Byte(3);   // feeds to the cutting position first
                    Cortar("GS V", 4, m == 66);
                } else if (m == 0 || m == 1 || m == 48 || m == 49) {
                    Cortar("GS V", 3, m % 48 == 1);
                } else {
                    Falhar("GS V: modo de corte fora de 0, 1, 48, 49, 65, 66");
                }
                return;
            }
            case '0':
                if (!Diebold() || Byte(2) != '9') break;
                // The logo number is binary: the digit '5' would be 53 and is refused.
                if (Byte(3) > 9) Falhar("GS 0 9: logotipo fora de 0-9");
                NoInicioDaLinha("GS 0 9");
                Consumir(4);
                Elemento(TLogo{std::to_string(Byte(3)), 1, 1, Alinhamento}, kLogoAltura);
                return;
            case 'w': {
                const int n = Byte(2);
                if (n < 2 || n > 6) Falhar("GS w: largura da barra fora de 2-6");
                BarModulo = n;
                Consumir(3);
                return;
            }
            case 'h': {
                const int n = Byte(2);
                if (n < 1) Falhar("GS h: altura zero");
                BarAltura = n;
                Consumir(3);
                return;
            }
            case 'H': {
                const int n = Byte(2);
                if (n > 3 && (n < 48 || n > 51)) Falhar("GS H fora da faixa 0-3, 48-51");
                // After the remainder, 0 is no legend and 3 is a legend both above and below;
                // AlturaBarras counts the legend bands from this value.
                BarLegenda = n % 48;
                Consumir(3);
                return;
            }
            case 'k': Barras(); return;
            case '(': {
                const unsigned char f = Byte(2);
                if (f == 'k') { QrCode(); return; }
                if (f == 'L') { LogoGraficos(); return; }
                break;
            }
            case 'I': {
                const int n = Byte(2);
                if (!((n >= 1 && n <= 3) || (n >= 49 && n <= 51) || (n >= 65 && n <= 69)))
                    Falhar("GS I: consulta desconhecida");
                Consumir(3);
                // The three bytes of the query are kept as they came, with height 0 because
                // nothing is printed. The same goes for DLE EOT.
                Elemento(TConsulta{std::string(B.substr(Inicio, 3))}, 0);
                return;
            }
            default: break;
        }
        Falhar("sequência GS desconhecida");
    }

    // Bematech and Elgin reach this too, through ControleBematech.
    void Fs() {
        if (Byte(1) != 'p') Falhar("sequência FS desconhecida");
        const int n = Byte(2), m = Byte(3);
        if (n < 1) Falhar("FS p: imagem 0 não existe (1-255)");
        if (m > 3 && (m < 48 || m > 51)) Falhar("FS p: modo fora de 0-3, 48-51");
        NoInicioDaLinha("FS p");
        Consumir(4);
        // In the mode, bit 0 doubles the width and bit 1 the height: 1 gives 2 by 1, 2 gives 1 by
        // 2, and 3 or '3' gives 2 by 2, which takes 192 dots of paper.
        TLogo logo{std::to_string(n), (m % 48) & 1 ? 2 : 1, (m % 48) & 2 ? 2 : 1, Alinhamento};
        Elemento(logo, kLogoAltura * logo.FatorY);
    }

    void Dle() {
        if (Byte(1) != 0x04) Falhar("sequência DLE desconhecida");
        const int n = Byte(2);
        if (n < 1 || n > 4) Falhar("DLE EOT: consulta fora de 1-4");
        Consumir(3);
        Elemento(TConsulta{std::string(B.substr(Inicio, 3))}, 0);
    }

    // Reads the form m, n and n data bytes. ESC/Bema uses it as well, after GsBematech has taken
    // out the QR forms of GS k, whose second parameter would fail the range check here.
    void Barras() {
        const unsigned char m = Byte(2);
        if (m < 'A' || m > 'I') Falhar("GS k: sistema fora de 65-73 (o conjunto usa o formato com tamanho)");
        const size_t n = Byte(3);
        Consumir(4 + n);
        const std::string dados(B.substr(Inicio + 4, n));
        // Code 128 goes with its subset prefix only in the Epson set; the
        // others choose the subset themselves.
        const bool semPrefixo = m == 'I' && F != TFabricante::Epson;
        // ConferirBarras answers with an empty string when it accepts the data; otherwise its text
        // becomes the reason for the failure.
        if (const std::string erro = semPrefixo ? "" : ConferirBarras(static_cast<char>(m), dados); !erro.empty())
            Falhar("GS k: " + erro);
        NoInicioDaLinha("GS k");
        TCodigoBarras cb{static_cast<char>(m), dados, DesenharBarras(static_cast<char>(m), dados).Legenda, BarModulo,
                         BarAltura, BarLegenda, Alinhamento};
        if (LarguraBarras(cb) > Largura) Falhar("GS k: o código de barras não cabe na largura do papel");
        Elemento(cb, AlturaBarras(cb));
    }

    void QrCode() {
        // The length is two bytes, low first, and counts from the byte after it. Consuming the
        // whole block at once lets the functions below only check and store.
        const size_t tamanho = Byte(3) + 256u * Byte(4);
        Consumir(5 + tamanho);
        if (tamanho < 3) Falhar("GS ( k: parâmetros curtos");
        if (Byte(5) != 49) Falhar("GS ( k: símbolo que não é QR Code");
        const int fn = Byte(6);
        // Byte guards only the end of the stream, not the end of this command. Without the exact
        // length, a short block would have its missing parameter read from the command that
        // follows.
        auto exato = [&](size_t n) {
            if (tamanho != n) Falhar("GS ( k: tamanho de parâmetros errado para a função " + std::to_string(fn));
        };
        switch (fn) {
            case 66:
                // The QR code's alignment, in place of the model.
                if (!Diebold()) Falhar("GS ( k: função do QR Code que o conjunto não usa");
                exato(3);
                if (Byte(7) != 48 && Byte(7) != 49) Falhar("GS ( k: alinhamento fora de 48-49");
                return;
            case 65:
                if (Diebold()) Falhar("GS ( k: função do QR Code que o conjunto não usa");
                exato(4);
                if (Byte(7) != 49 && Byte(7) != 50) Falhar("GS ( k: modelo fora de 1 e 2");
                if (Byte(8) != 0) Falhar("GS ( k: o segundo parâmetro do modelo é 0");
                QrModelo = Byte(7) - 48;
                return;
            case 67:
                exato(3);
                if (Byte(7) < 1 || Byte(7) > 16) Falhar("GS ( k: módulo fora de 1-16");
                QrModulo = Byte(7);
                return;
            case 69:
                exato(3);
                if (Byte(7) < 48 || Byte(7) > 51) Falhar("GS ( k: nível de correção fora de 48-51");
                // The levels come as '0' to '3' and index the letters, so 49 gives 'M'.
                QrNivel = "LMQH"[Byte(7) - 48];
                return;
            case 80:
                if (tamanho < 4) Falhar("GS ( k: QR Code sem dados");
                if (Byte(7) != 48) Falhar("GS ( k: guardar pede m = 48");
                // The length also counts the symbol, function and m bytes, hence the 3 taken off:
                // 5 characters of data come with length 8, in a command of 13 bytes.
                QrDados = std::string(B.substr(Inicio + 8, tamanho - 3));
                QrGuardado = true;
                return;
            case 81: {
                exato(3);
                if (Byte(7) != 48) Falhar("GS ( k: imprimir pede m = 48");
                if (!QrGuardado) Falhar("GS ( k: impressão de QR Code sem dados guardados");
                // Module and level are taken at printing time, so settings sent after the data
                // still count. The data stays stored and can be printed again.
                Qr("GS ( k", QrDados, QrModulo, QrNivel);
                return;
            }
            default: Falhar("GS ( k: função do QR Code que o conjunto não usa");
        }
    }

    // ---- ESC/Bema (Bematech, Elgin).

    void ControleBematech(unsigned char c) {
        switch (c) {
            case 0x1B: EscBematech(); return;
            case 0x1D: GsBematech(); return;
            case 0x1C: Fs(); return;
            default: Falhar("byte de controle desconhecido");
        }
    }

    // The ESC commands that ESC/Bema and Daruma share, with the same bytes;
    // false for any other.
    bool EscBemaEDaruma(unsigned char c) {
        switch (c) {
            case '@': Reiniciar(); return true;
            case '2': Espaco = kEspacoPadrao; Consumir(2); return true;
            case '3': Espaco = Byte(2); Consumir(3); return true;
            case '!': ModoNormal(); return true;
            case 0x0F: Atrib.FonteB = true; Consumir(2); return true;   // condensed
            // Bold on and off are separate two-byte commands here, unlike the Epson ESC E, which
            // carries a parameter. Reading one form as the other would shift all that follows by a
            // byte.
            case 'E': Atrib.Negrito = true; Consumir(2); return true;
            case 'F': Atrib.Negrito = false; Consumir(2); return true;
            case 'W': {
                const int n = Byte(2);
                if (n > 1) Falhar("ESC W fora de 0-1");
                Atrib.Largura = n + 1;
                Consumir(3);
                return true;
            }
            case '-': Sublinhado(); return true;
            // For Bematech and Elgin this is the partial cut, and ESC w is the full one.
            case 'm': Cortar("ESC m", 2, F != TFabricante::Daruma); return true;   // Daruma's only cut
            default: return false;
        }
    }

    void EscBematech() {
        const unsigned char c = Byte(1);
        if (EscBemaEDaruma(c)) return;
        switch (c) {
            case 'H': Atrib.FonteB = false; Consumir(2); return;    // condensed off
            case '4':
            case '5': Consumir(2); return;   // italic on and off: not drawn
            case 'a': Alinhar("ESC a"); return;
            case 't': {
                const int n = Byte(2);
                // The numbering is not that of the Epson set: 3 is page 437 here and 860 there.
                const int pagina = n == 2 ? 850 : n == 3 ? 437 : n == 4 ? 860 : 0;
                if (pagina == 0) Falhar("ESC t: tabela de caracteres que o leitor não lê");
                Pagina = pagina;
                Consumir(3);
                return;
            }
            case 'w': Cortar("ESC w", 2, false); return;
            // The pulse time is recorded as sent, without the doubling of ESC p, and this command
            // has no off time.
            case 'v': Gaveta(3, TGaveta{2, Byte(2), 0}); return;
            case 0x80: Gaveta(3, TGaveta{5, Byte(2), 0}); return;
            case '(':
                // ESC ( A 4 0 fn 31h: the buzzer.
                if (Byte(2) != 'A' || Byte(3) != 4 || Byte(4) != 0 || Byte(5) != 0x31)
                    Falhar("ESC (: só a campainha (A, função 31h, 4 parâmetros)");
                // Five header bytes plus the four parameters announced by the length.
                Consumir(9);
                Elemento(TBeep{}, kAlturaMarca);
                return;
            default: break;
        }
        Falhar("sequência ESC desconhecida");
    }

    void GsBematech() {
        const unsigned char c = Byte(1);
        switch (c) {
            case 0xF9:
                // GS F9h 20h 0: the ESC/Bema command set.
                if (Byte(2) != 0x20 || Byte(3) != 0) Falhar("GS F9h: só a escolha do conjunto ESC/Bema (20h 0)");
                Consumir(4);
                return;
            // Same bytes as in the Epson set. Gs reads the command again from Inicio, so nothing
            // has to be passed on.
            case 'w':
            case 'h':
            case 'H': Gs(); return;
            case 'k':
                // The QR forms have to be picked out before Barras, which accepts only 'A' to 'I'.
                // Each belongs to one maker; for the other the same byte goes on to Barras and
                // fails there.
                if (Byte(2) == 'Q' && F == TFabricante::Bematech) { QrBematech(); return; }
                if (Byte(2) == 0x0B && F == TFabricante::Elgin) { QrElgin(); return; }
                Barras();
                return;
            case 'o': {
                if (F != TFabricante::Elgin) break;
                // GS o 0 module 0 model: the QR code's settings.
                const int modulo = Byte(3), modelo = Byte(5);
                if (Byte(2) != 0 || Byte(4) != 0) Falhar("GS o: os bytes 2 e 4 são 0");
                if (modulo < 1 || modulo > 16) Falhar("GS o: módulo fora de 1-16");
                if (modelo < 1 || modelo > 2) Falhar("GS o: modelo fora de 1-2");
                // Kept for the GS k that follows, since QrElgin receives only the level and the
                // data. Without a GS o, the values of Zerar apply.
                QrModulo = modulo;
                QrModelo = modelo;
                Consumir(6);
                return;
            }
            default: break;
        }
        Falhar("sequência GS desconhecida");
    }

    // GS k Q level module 0 1 nL nH data.
    void QrBematech() {
        const int nivel = Byte(3), modulo = Byte(4);
        if (nivel > 3) Falhar("GS k Q: nível de correção fora de 0-3");
        if (modulo < 1) Falhar("GS k Q: módulo zero");
        if (Byte(5) != 0 || Byte(6) != 1) Falhar("GS k Q: versão automática (0) e dados de 8 bits (1)");
        // Nine bytes precede the data, and the length counts the data alone: 44 and 1 mean 44 +
        // 256 = 300 bytes, for a command of 309.
        const size_t tamanho = Byte(7) + 256u * Byte(8);
        if (tamanho == 0) Falhar("GS k Q: QR Code sem dados");
        Consumir(9 + tamanho);
        Qr("GS k Q", std::string(B.substr(Inicio + 9, tamanho)), modulo, "LMQH"[nivel]);
    }

    // GS k 0Bh level 'A' ',' data NUL, after GS o.
    void QrElgin() {
        const char nivel = static_cast<char>(Byte(3));
        // The string_view holds just the four letters, without the terminator, so a NUL as the
        // level is refused as well.
        if (std::string_view("LMQH").find(nivel) == std::string_view::npos) Falhar("GS k 0Bh: nível fora de L, M, Q, H");
        if (Byte(4) != 'A' || Byte(5) != ',') Falhar("GS k 0Bh: entrada automática ('A,')");
        std::string dados = AteNul(6);
        if (dados.empty()) Falhar("GS k 0Bh: QR Code sem dados");
        Qr("GS k 0Bh", std::move(dados), QrModulo, nivel);
    }

    // ---- Daruma.

    void ControleDaruma(unsigned char c) {
        switch (c) {
            case 0x1B: EscDaruma(); return;
            case 0x12:
            case 0x14: Atrib.FonteB = false; Consumir(1); return;   // condensed off, font A
            case 0x07: Consumir(1); Elemento(TBeep{}, kAlturaMarca); return;
            case 0x16:
                // SYN BS SYN HT: the stored logo.
                if (Byte(1) != 0x08 || Byte(2) != 0x16 || Byte(3) != 0x09) Falhar("SYN: só o logotipo (16 08 16 09)");
                NoInicioDaLinha("logotipo");
                Consumir(4);
                Elemento(TLogo{"SYN", 1, 1, Alinhamento}, kLogoAltura);
                return;
            default: Falhar("byte de controle desconhecido");
        }
    }

    void EscDaruma() {
        const unsigned char c = Byte(1);
        if (EscBemaEDaruma(c)) return;
        switch (c) {
            // Unlike ESC/Bema, where ESC 4 and ESC 5 take no parameter, this ESC 4 is followed by
            // 0 or 1.
            case '4':
                if (Byte(2) > 1) Falhar("ESC 4 fora de 0-1");
                Consumir(3);   // italic: not drawn
                return;
            case 'j': Alinhar("ESC j"); return;
            case 'p': Gaveta(2, TGaveta{2, 0, 0}); return;
            case 0xC6:
                // The configuration: 40 characters.
                for (size_t k = 2; k < 42; ++k)
                    if (Byte(k) < 0x20) Falhar("ESC C6h: configuração com byte de controle");
                Consumir(42);
                return;
            case 0x81: {
                // ESC 81h nL nH module level data: the length counts module and level.
                const size_t tamanho = Byte(2) + 256u * Byte(3);
                if (tamanho < 3) Falhar("ESC 81h: QR Code sem dados");
                Consumir(4 + tamanho);
                const int modulo = Byte(4);
                const char nivel = static_cast<char>(Byte(5));
                if (modulo < 4 || modulo > 7) Falhar("ESC 81h: módulo fora de 4-7");
                if (nivel != 0 && nivel != 'M' && nivel != 'Q' && nivel != 'H') Falhar("ESC 81h: nível fora de 0, M, Q, H");
                // The length includes the module and level bytes, so 10 characters of data come
                // with length 12, start at byte 6 and end a command of 16 bytes. A level of 0
                // becomes 'L'.
                Qr("ESC 81h", std::string(B.substr(Inicio + 6, tamanho - 2)), modulo, nivel == 0 ? 'L' : nivel);
                return;
            }
            case 'b': {
                // ESC b type width height legend data NUL.
                static const char kSistemas[] = {0, 'C', 'D', 'S', 'F', 'I', 'E', 'H', 'A', 'G', 'M', 'O'};
                const int tipo = Byte(2), w = Byte(3), h = Byte(4), legenda = Byte(5);
                if (tipo < 1 || tipo > 11) Falhar("ESC b: tipo fora de 1-11");
                if (w < 2 || w > 5) Falhar("ESC b: largura fora de 2-5");
                if (h < 50 || h > 200) Falhar("ESC b: altura fora de 50-200");
                if (legenda > 1) Falhar("ESC b: legenda fora de 0-1");
                const char sistema = kSistemas[tipo];
                std::string dados = AteNul(6);
                if (dados.empty()) Falhar("ESC b: código sem dados");
                // The EAN and UPC data follow the same rules in every set.
                if (sistema == 'A' || sistema == 'C' || sistema == 'D')
                    if (const std::string erro = ConferirBarras(sistema, dados); !erro.empty()) Falhar("ESC b: " + erro);
                NoInicioDaLinha("ESC b");
                // Width, height and legend come in the command itself, so the Bar fields are not
                // used. A legend of 1 becomes position 2 on the scale of GS H, which AlturaBarras
                // counts as one band.
                TCodigoBarras cb{sistema, dados, DesenharBarras(sistema, dados).Legenda, w, h, legenda ? 2 : 0, Alinhamento};
                if (LarguraBarras(cb) > Largura) Falhar("ESC b: o código de barras não cabe na largura do papel");
                Elemento(cb, AlturaBarras(cb));
                return;
            }
            default: break;
        }
        Falhar("sequência ESC desconhecida");
    }

    void LogoGraficos() {
        if (Byte(3) != 6 || Byte(4) != 0 || Byte(5) != 48 || Byte(6) != 69)
            Falhar("GS ( L: só a impressão de gráfico NV (função 69)");
        const int kc1 = Byte(7), kc2 = Byte(8), x = Byte(9), y = Byte(10);
        if (kc1 < 32 || kc1 > 126 || kc2 < 32 || kc2 > 126) Falhar("GS ( L: código de chave fora de 32-126");
        if (x < 1 || x > 2 || y < 1 || y > 2) Falhar("GS ( L: ampliação fora de 1-2");
        NoInicioDaLinha("GS ( L");
        Consumir(11);
        // The two key codes joined by a space name the logo, so the keys 'G' and '1' give "G 1".
        TLogo logo{std::string{static_cast<char>(kc1), ' ', static_cast<char>(kc2)}, x, y, Alinhamento};
        Elemento(logo, kLogoAltura * y);
    }
};

} // namespace

// Dots of a character cell: 12 by 24 in font A and 9 by 17 in font B, times the factors. Wrapping,
// line height and LarguraPontos all rest on these two functions.
int LarguraCelula(const TAtributos& a) { return (a.FonteB ? 9 : 12) * a.Largura; }
int AlturaCelula(const TAtributos& a) { return (a.FonteB ? 17 : 24) * a.Altura; }

// Version 0 asks libqrencode for the smallest version that holds the data, and the last argument
// of the text form keeps upper and lower case apart. A level letter other than M, Q or H is taken
// as L.
TSimboloQr CodificarQrCode(const TQrCode& qr) {
    const QRecLevel nivel = qr.NivelErro == 'M' ? QR_ECLEVEL_M : qr.NivelErro == 'Q' ? QR_ECLEVEL_Q
                          : qr.NivelErro == 'H' ? QR_ECLEVEL_H : QR_ECLEVEL_L;
    // The text form lets the encoder split the data into modes; it ends at
    // a NUL, so data holding one goes all in bytes.
    QRcode* c = qr.Dados.find('\0') == std::string::npos
                    ? QRcode_encodeString(qr.Dados.c_str(), 0, nivel, QR_MODE_8, 1)
                    : QRcode_encodeData(static_cast<int>(qr.Dados.size()),
                                        reinterpret_cast<const unsigned char*>(qr.Dados.data()), 0, nivel);
    // The pointer may be null when the encoding fails; unique_ptr does not call QRcode_free in
    // that case.
    return TSimboloQr(c, &QRcode_free);
}

// Encodes the whole symbol just to learn its side, so the size checked while reading comes from
// the same encoder as the symbol itself.
int LadoQrCode(const TQrCode& qr) {
    const TSimboloQr codigo = CodificarQrCode(qr);
    return codigo ? codigo->width : 0;
}

int LarguraBarras(const TCodigoBarras& cb) {
    const TBarrasDesenho d = DesenharBarras(cb.Sistema, cb.Dados);
    // Modulos has one entry for each narrow module, so its count times the module width gives the
    // dots.
    if (!d.Modulos.empty()) return static_cast<int>(d.Modulos.size()) * cb.Modulo;
    // Estimated from the legend: 11 modules for each character and two more characters for the
    // ends. Ten characters at module 2 give 12 * 11 * 2 = 264 dots.
    return static_cast<int>(d.Legenda.size() + 2) * 11 * cb.Modulo;   // the stand-in box of an undrawn system
}

int AlturaBarras(const TCodigoBarras& cb) {
    // Position 3 prints the legend twice and 0 not at all. Bars of 162 dots with both legends take
    // 162 + 2 * 26 = 214.
    const int legendas = cb.PosicaoLegenda == 3 ? 2 : cb.PosicaoLegenda == 0 ? 0 : 1;
    return cb.AlturaBarras + legendas * (kAlturaLegenda + 2);
}

std::string TLinha::Texto() const {
    std::string r;
    for (const auto& t : Trechos) r += t.Texto;
    return r;
}

// Text is UTF-8, so bytes of the form 10xxxxxx, which continue a character, are not counted: "São"
// is four bytes but three characters, or 36 dots in plain font A.
int TLinha::LarguraPontos() const {
    int r = 0;
    for (const auto& t : Trechos) {
        int caracteres = 0;
        for (unsigned char c : t.Texto)
            if ((c & 0xC0) != 0x80) ++caracteres;
        r += caracteres * LarguraCelula(t.Atributos);
    }
    return r;
}

// One entry for each printed line, without its trailing spaces. Blank lines stay as empty strings,
// so an index here matches the order of the TLinha elements.
std::vector<std::string> TTrilha::Textos() const {
    std::vector<std::string> r;
    for (const auto& l : Todos<TLinha>()) {
        std::string t = l.Texto();
        while (!t.empty() && t.back() == ' ') t.pop_back();
        r.push_back(t);
    }
    return r;
}

// A refused command does not throw to the caller: the result then holds the error and its
// position, along with the elements laid out before it.
TResultado Interpretar(std::string_view bytes, TBobina bobina, TFabricante fabricante) {
    // Built outside the try so that its trail can still be moved out after a failure.
    TInterpretador i(bytes, bobina, fabricante);
    TResultado r;
    try {
        i.Executar();
    } catch (const Falha& f) {
        r.PosicaoErro = f.Posicao;
        std::string trecho;
        // Shows up to 12 bytes from the failing position as hex pairs; an ESC @ appears as "1B
        // 40". The dots added below mark that the stream goes on past them.
        for (size_t k = f.Posicao; k < bytes.size() && k < f.Posicao + 12; ++k) {
            static const char* const hex = "0123456789ABCDEF";
            const unsigned char b = static_cast<unsigned char>(bytes[k]);
            if (!trecho.empty()) trecho += ' ';
            trecho += hex[b >> 4];
            trecho += hex[b & 15];
        }
        if (bytes.size() > f.Posicao + 12) trecho += " ...";
        r.Erro = "posição " + std::to_string(f.Posicao) + " [" + trecho + "]: " + f.Motivo;
    }
    r.Trilha = std::move(i.T);
    return r;
}

} // namespace escpostest
