#pragma once
// Test-only reader of the byte stream the receipt printer component sends:
// it plays the stream like a printer in standard mode and gives back what the
// paper would show, as a structured trail (lines of text with their
// attributes, cuts, drawer pulses, QR codes, barcodes, logos) and as a PNG
// picture of the roll.
//
// It knows exactly the commands the Epson ESC/POS command set and the
// component emit, with the parameter ranges of the maker's manual, and
// nothing else: an unknown byte sequence, a parameter out of range or a
// command cut short stops it with an error that names the byte offset and
// the bytes. So does a command that the printer only takes at the start of a
// line (alignment, cut, barcode, QR code, logo, reset) arriving after text
// of the line, since the printer would ignore it or drop the text.
//
// The other four makers' command sets are read the same strict way, each
// with exactly the commands its driver emits (TFabricante): the trail is the
// same, so a test asks the same questions of every maker (how many cuts,
// whether the drawer opened, what each line says). Their character cells
// are Epson's (12 and 9 dots), which is close enough for the pictures.
//
// Not part of the product: only the tests link it.
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QImage;

namespace escpostest {

// Printable width of the roll in dots (8 dots per mm).
enum class TBobina { mm80 = 576, mm58 = 384 };

enum class TAlinhamento { Esquerda, Centro, Direita };

struct TAtributos {
    bool FonteB = false;     // font B (9x17) instead of font A (12x24)
    bool Negrito = false;
    int Sublinhado = 0;      // underline thickness in dots: 0, 1 or 2
    bool Invertido = false;  // white on black
    int Largura = 1;         // width and height multipliers, 1..8
    int Altura = 1;
    bool operator==(const TAtributos&) const = default;
};

// A run of characters with the same attributes (UTF-8 text).
struct TTrecho {
    std::string Texto;
    TAtributos Atributos;
};

// A printed line: by a line feed, by the line being full, or by a command
// that prints the buffer. An empty line has no runs.
struct TLinha {
    std::vector<TTrecho> Trechos;
    TAlinhamento Alinhamento = TAlinhamento::Esquerda;
    int PaginaCodigo = 437;
    std::string Texto() const;
    int LarguraPontos() const;
};

struct TCorte {
    bool Parcial = false;
};

struct TGaveta {
    int Pino = 2;            // drawer kick-out connector pin: 2 or 5
    int LigadoMs = 0;
    int DesligadoMs = 0;
};

// Drawn by libqrencode, which makes model 2 symbols only: a model 1 code is
// kept as such in the trail but drawn as model 2.
struct TQrCode {
    std::string Dados;       // the stored bytes, as sent
    int Modelo = 2;
    int Modulo = 3;          // dots per module
    char NivelErro = 'L';    // L, M, Q or H
    TAlinhamento Alinhamento = TAlinhamento::Esquerda;
};

struct TCodigoBarras {
    char Sistema = 0;        // the GS k system byte: 'A' UPC-A ... 'I' Code 128
    std::string Dados;       // as sent (Code 128 with its "{B" prefixes)
    std::string Legenda;     // the human-readable text under or over the bars
    int Modulo = 3;          // GS w
    int AlturaBarras = 162;  // GS h
    int PosicaoLegenda = 0;  // GS H: 0 none, 1 above, 2 below, 3 both
    TAlinhamento Alinhamento = TAlinhamento::Esquerda;
};

struct TLogo {
    std::string Chave;       // "n" of FS p, or "kc1 kc2" of GS ( L
    int FatorX = 1, FatorY = 1;
    TAlinhamento Alinhamento = TAlinhamento::Esquerda;
};

struct TBeep {
    int Padrao = 1;
    int Vezes = 1;
};

// A status or identification query (DLE EOT n, GS I n): nothing printed.
struct TConsulta {
    std::string Bytes;
};

struct TElemento {
    size_t Posicao = 0;      // offset in the stream of the byte that made it
    int Topo = 0;            // where it sits on the picture, in dots
    int Altura = 0;
    std::variant<TLinha, TCorte, TGaveta, TQrCode, TCodigoBarras, TLogo, TBeep, TConsulta> Conteudo;
};

struct TTrilha {
    TBobina Bobina = TBobina::mm80;
    std::vector<TElemento> Elementos;
    int AlturaTotal = 0;

    template <typename T>
    std::vector<T> Todos() const {
        std::vector<T> r;
        for (const auto& e : Elementos)
            if (const T* v = std::get_if<T>(&e.Conteudo)) r.push_back(*v);
        return r;
    }
    // The text of every printed line, trailing blanks removed.
    std::vector<std::string> Textos() const;
};

struct TResultado {
    TTrilha Trilha;
    std::string Erro;        // empty when the whole stream was understood
    size_t PosicaoErro = 0;
    bool Ok() const { return Erro.empty(); }
};

// The command set the stream is read with:
// - Epson: ESC/POS as above.
// - Diebold: ESC/POS, with italic (ESC 4, ESC 5), its beep (ESC ( A of five
//   parameters), the QR code's alignment (GS ( k function 66) in place of
//   its model, and the stored logo by GS 0 9 n.
// - Bematech: ESC/Bema: condensed by ESC SI and ESC H, bold by ESC E and
//   ESC F, expanded by ESC W, cuts ESC w and ESC m, drawers ESC v and
//   ESC 80h, the command set chosen by GS F9h 20h 0, QR code GS k Q,
//   barcodes of the Epson form (Code 128 without a subset prefix).
// - Elgin: Bematech's, with the QR code as GS o followed by GS k 0Bh
//   ending at a NUL.
// - Daruma: condensed by ESC SI and DC2 (DC4 for font A), alignment ESC j,
//   cut ESC m, drawer ESC p without parameters, beep BEL, the 40-byte
//   configuration ESC C6h, QR code ESC 81h, barcodes ESC b ending at a NUL,
//   the stored logo SYN BS SYN HT; its text in code page 850 (it has no
//   command to choose one).
enum class TFabricante { Epson, Diebold, Bematech, Elgin, Daruma };

TResultado Interpretar(std::string_view bytes, TBobina bobina = TBobina::mm80,
                       TFabricante fabricante = TFabricante::Epson);

// The roll as the printer would print it: black on white, with cuts, drawer
// pulses and beeps marked in colour. Needs no display.
QImage Desenhar(const TTrilha& trilha);
// Draws and saves as PNG; raises std::runtime_error when it cannot write.
void SalvarPng(const TTrilha& trilha, const std::string& caminho);

// The symbols zbar reads in a picture file, as "QR-Code:data",
// "EAN-13:7891234567895", "CODE-128:ABC".
std::vector<std::string> LerSimbolos(const std::string& caminhoPng);

} // namespace escpostest
