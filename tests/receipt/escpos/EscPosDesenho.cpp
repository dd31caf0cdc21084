// The roll drawn with Qt's painting on an image, DejaVu Sans Mono for the
// characters, libqrencode for the QR codes; and the symbols of a picture
// read back with zbar.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <qrencode.h>
#include <zbar.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/receipt/escpos/EscPos.h"
#include "tests/receipt/escpos/EscPosBarras.h"
#include "tests/receipt/escpos/EscPosInterno.h"

// Allocations the toolkit and fontconfig keep for the process's lifetime
// (font caches, plugin loaders) are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its plain C name, hence extern "C". Each line is a
    // pattern matched against the functions and modules in an allocation's stack.
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Core.so\n"
           "leak:_dl_map_object_deps\n";
}

namespace escpostest {

namespace {

// The file names are appended directly, so the closing slash is needed.
const char* const kPastaFontes = "/usr/share/fonts/truetype/dejavu/";

// Family names as the font database reports them, not file names.
struct TFontes {
    QString Regular, Negrito;
};

// Fonts need a GUI application; without a display it runs offscreen. It
// lives for the rest of the process.
const TFontes& Fontes() {
    // Built on the first call and then shared. If a font is missing the exception leaves it unset,
    // and the next call tries again.
    static const TFontes fontes = [] {
        // An application the test program already created is used as it is, and a platform already
        // chosen in the environment is kept.
        if (!QCoreApplication::instance()) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            // Qt keeps references to argc and argv for as long as the application lives, so they
            // are static like it.
            static int argc = 1;
            static char nome[] = "escpos-teste";
            static char* argv[] = {nome, nullptr};
            static QGuiApplication* app = new QGuiApplication(argc, argv);
            (void)app;
        }
        TFontes f;
        // Each pair joins a file to the field that receives its family name. A file that cannot be
        // loaded gives id -1, which raises the error below.
        for (auto [arquivo, destino] : {std::pair{"DejaVuSansMono.ttf", &f.Regular}, std::pair{"DejaVuSansMono-Bold.ttf", &f.Negrito}}) {
            const int id = QFontDatabase::addApplicationFont(QString(kPastaFontes) + arquivo);
            const QStringList familias = QFontDatabase::applicationFontFamilies(id);
            if (id < 0 || familias.isEmpty())
                throw std::runtime_error(std::string("fonte ") + kPastaFontes + arquivo + " não encontrada (pacote fonts-dejavu-core)");
            *destino = familias.front();
        }
        return f;
    }();
    return fontes;
}

QFont Fonte(const TAtributos& a) {
    QFont f(a.Negrito ? Fontes().Negrito : Fontes().Regular);
    // Both files can report the same family name, so the weight is what selects the bold face.
    if (a.Negrito) f.setBold(true);
    // DejaVu Sans Mono advances 0.602 em: 20 px fills a 12-dot cell, 15 px a 9-dot one.
    f.setPixelSize(a.FonteB ? 15 : 20);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Left edge of something largura dots wide on a roll of largo dots: 100 on 576 starts at 238 when
// centred and at 476 when right-aligned. Content wider than the roll gives a negative edge in
// those two cases.
int Esquerda(TAlinhamento a, int largura, int largo) {
    if (a == TAlinhamento::Centro) return (largo - largura) / 2;
    if (a == TAlinhamento::Direita) return largo - largura;
    return 0;
}

// Runs of different heights share the bottom edge of the tallest one: beside a 48-dot run, a
// 24-dot run starts 24 dots below the top of the line.
void DesenharLinha(QPainter& p, const TLinha& l, const TElemento& e, int largo) {
    int alturaMax = 0;
    for (const auto& t : l.Trechos) alturaMax = std::max(alturaMax, AlturaCelula(t.Atributos));
    const int base = e.Topo + alturaMax;
    int x = Esquerda(l.Alinhamento, l.LarguraPontos(), largo);
    for (const auto& t : l.Trechos) {
        const TAtributos& a = t.Atributos;
        const int w = LarguraCelula(a), h = AlturaCelula(a);
        const QFont fonte = Fonte(a);
        // Each UTF-16 unit fills one cell, so the text keeps the printer's fixed grid whatever the
        // glyph's own advance.
        for (const QChar ch : QString::fromStdString(t.Texto)) {
            const QRect celula(x, base - h, w, h);
            if (a.Invertido) p.fillRect(celula, Qt::black);
            // The move and the scale apply to one character; without the save and restore they
            // would pile up on the next.
            p.save();
            p.setFont(fonte);
            p.setPen(a.Invertido ? Qt::white : Qt::black);
            p.translate(celula.topLeft());
            p.scale(a.Largura, a.Altura);
            // The painter is already scaled, so the rectangle goes back to the unscaled cell: a
            // double-width 24-dot cell is given as 12.
            p.drawText(QRectF(0, 0, w / a.Largura, h / a.Altura), Qt::AlignCenter, QString(ch));
            p.restore();
            // Drawn after the restore, so the thickness stays in dots and does not grow with the
            // multipliers. Inverted text gets no underline.
            if (a.Sublinhado && !a.Invertido) p.fillRect(x, base - a.Sublinhado, w, a.Sublinhado, Qt::black);
            x += w;
        }
    }
}

void DesenharQr(QPainter& p, const TQrCode& qr, const TElemento& e, int largo) {
    const TSimboloQr c = CodificarQrCode(qr);
    // Without a symbol from the encoder the space stays white.
    if (!c) return;
    const int x0 = Esquerda(qr.Alinhamento, c->width * qr.Modulo, largo);
    // libqrencode gives one byte per module, row by row, and only its lowest bit says black; the
    // other bits describe the module's role and must be masked off. With 25 modules of 4 dots the
    // symbol is 100 dots wide.
    for (int y = 0; y < c->width; ++y)
        for (int x = 0; x < c->width; ++x)
            if (c->data[y * c->width + x] & 1)
                p.fillRect(x0 + x * qr.Modulo, e.Topo + y * qr.Modulo, qr.Modulo, qr.Modulo, Qt::black);
}

void DesenharBarrasElemento(QPainter& p, const TCodigoBarras& cb, const TElemento& e, int largo) {
    const TBarrasDesenho d = DesenharBarras(cb.Sistema, cb.Dados);
    const int largura = LarguraBarras(cb);
    const int x0 = Esquerda(cb.Alinhamento, largura, largo);
    int topo = e.Topo;
    // Default attributes: the legend is set in plain font A.
    TAtributos a;
    auto legenda = [&](int y) {
        p.setFont(Fonte(a));
        p.setPen(Qt::black);
        p.drawText(QRect(x0, y, largura, kAlturaLegenda), Qt::AlignCenter, QString::fromStdString(d.Legenda));
    };
    // Position 3 prints the legend on both sides, so it passes this test and the one at the end.
    // The legend above pushes the bars down by its height and 2 dots.
    if (cb.PosicaoLegenda == 1 || cb.PosicaoLegenda == 3) {
        legenda(topo);
        topo += kAlturaLegenda + 2;
    }
    if (!d.Modulos.empty()) {
        // Each black module is a rectangle exactly Modulo dots wide, so neighbours join into one
        // bar without a gap.
        for (size_t i = 0; i < d.Modulos.size(); ++i)
            if (d.Modulos[i] == '1') p.fillRect(x0 + static_cast<int>(i) * cb.Modulo, topo, cb.Modulo, cb.AlturaBarras, Qt::black);
    } else {
        // A system not drawn here: a hatched box of about its size.
        p.fillRect(QRect(x0, topo, largura, cb.AlturaBarras), QBrush(Qt::black, Qt::BDiagPattern));
        p.setPen(Qt::black);
        // An outline drawn with a one-dot pen covers one dot more than its size, hence the -1.
        p.drawRect(QRect(x0, topo, largura - 1, cb.AlturaBarras - 1));
    }
    topo += cb.AlturaBarras + 2;
    if (cb.PosicaoLegenda >= 2) legenda(topo);
}

// Draws a note at the right of the roll, with a dashed line across it when tracejada is set. falha
// only counts together with tracejada.
void Marca(QPainter& p, const TElemento& e, int largo, const QColor& cor, const QString& texto, bool tracejada, bool falha) {
    QFont f(Fontes().Regular);
    f.setPixelSize(12);
    p.setFont(f);
    const int meio = e.Topo + e.Altura / 2;
    if (tracejada) {
        QPen pen(cor, 2, Qt::DashLine);
        p.setPen(pen);
        // On a 576-dot roll the two strokes run from 0 to 276 and from 300 to 576.
        if (falha) {   // partial cut: one point in the middle left uncut
            p.drawLine(0, meio, largo / 2 - 12, meio);
            p.drawLine(largo / 2 + 12, meio, largo, meio);
        } else {
            p.drawLine(0, meio, largo, meio);
        }
    }
    p.setPen(cor);
    const QRect r(4, e.Topo, largo - 8, e.Altura);
    // The white patch clears the dashed line behind the words, so it must come after the line and
    // before the text.
    p.fillRect(p.boundingRect(r, Qt::AlignRight | Qt::AlignVCenter, texto).adjusted(-3, 0, 3, 0), Qt::white);
    p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, texto);
}

} // namespace

QImage Desenhar(const TTrilha& t) {
    const int largo = static_cast<int>(t.Bobina);
    // Makes sure the application exists before any painting of text.
    Fontes();
    // An image of height 0 would be null and could not be painted on, so an empty trail gives one
    // white row.
    QImage img(largo, std::max(t.AlturaTotal, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Every element is placed by its own Topo, so the drawing does no layout of its own. Status
    // queries match no branch and leave no mark.
    for (const auto& e : t.Elementos) {
        if (const auto* l = std::get_if<TLinha>(&e.Conteudo)) DesenharLinha(p, *l, e, largo);
        else if (const auto* q = std::get_if<TQrCode>(&e.Conteudo)) DesenharQr(p, *q, e, largo);
        else if (const auto* b = std::get_if<TCodigoBarras>(&e.Conteudo)) DesenharBarrasElemento(p, *b, e, largo);
        else if (const auto* c = std::get_if<TCorte>(&e.Conteudo))
            Marca(p, e, largo, Qt::red, c->Parcial ? "corte parcial" : "corte total", true, c->Parcial);
        else if (const auto* g = std::get_if<TGaveta>(&e.Conteudo))
            Marca(p, e, largo, Qt::blue,
                  QString("gaveta: pino %1, %2/%3 ms").arg(g->Pino).arg(g->LigadoMs).arg(g->DesligadoMs), false, false);
        else if (const auto* s = std::get_if<TBeep>(&e.Conteudo))
            Marca(p, e, largo, QColor(0, 128, 0), QString("beep x%1").arg(s->Vezes), false, false);
        else if (const auto* lg = std::get_if<TLogo>(&e.Conteudo)) {
            // The trail holds only the logo's key, not its picture, so a grey box with the key
            // stands for it, no wider than the roll.
            const int w = std::min(largo, kLogoLargura * lg->FatorX);
            const QRect r(Esquerda(lg->Alinhamento, w, largo), e.Topo, w - 1, e.Altura - 1);
            p.fillRect(r, QColor(225, 225, 225));
            p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
            p.drawRect(r);
            p.setFont(Fonte(TAtributos{}));
            p.drawText(r, Qt::AlignCenter, QString::fromStdString("LOGO " + lg->Chave));
        }
    }
    // Painting has to end before the image is handed over, since the painter still refers to it.
    p.end();
    return img;
}

void SalvarPng(const TTrilha& trilha, const std::string& caminho) {
    if (!Desenhar(trilha).save(QString::fromStdString(caminho), "PNG"))
        throw std::runtime_error("não foi possível gravar " + caminho);
}

std::vector<std::string> LerSimbolos(const std::string& caminhoPng) {
    Fontes();   // image plugins need the application too
    QImage img;
    if (!img.load(QString::fromStdString(caminhoPng))) throw std::runtime_error("não foi possível ler " + caminhoPng);
    // One byte of brightness per pixel, the layout that the Y800 format set below announces.
    img = img.convertToFormat(QImage::Format_Grayscale8);
    std::string cinza;
    cinza.reserve(static_cast<size_t>(img.width() * img.height()));
    // Copied row by row because Qt pads each scan line to a multiple of 4 bytes, while zbar
    // expects the rows packed together.
    for (int y = 0; y < img.height(); ++y)
        cinza.append(reinterpret_cast<const char*>(img.constScanLine(y)), static_cast<size_t>(img.width()));
    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> leitor(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    // ZBAR_NONE applies the setting to every kind of symbol.
    zbar::zbar_image_scanner_set_config(leitor.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> imagem(zbar::zbar_image_create(),
                                                                                   &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(imagem.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(imagem.get(), static_cast<unsigned>(img.width()), static_cast<unsigned>(img.height()));
    // zbar keeps the pointer and, without a cleanup handler, does not free it. cinza must outlive
    // the image object, which its earlier declaration ensures.
    zbar::zbar_image_set_data(imagem.get(), cinza.data(), cinza.size(), nullptr);
    std::vector<std::string> r;
    // A failed scan gives an empty list, the same answer as a picture without symbols.
    if (zbar::zbar_scan_image(leitor.get(), imagem.get()) < 0) return r;
    // The symbols belong to the image object, so their data is copied out here, by its length,
    // which keeps any NUL bytes inside.
    for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(imagem.get()); s; s = zbar::zbar_symbol_next(s))
        r.push_back(std::string(zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(s))) + ":" +
                    std::string(zbar::zbar_symbol_get_data(s), zbar::zbar_symbol_get_data_length(s)));
    return r;
}

} // namespace escpostest
