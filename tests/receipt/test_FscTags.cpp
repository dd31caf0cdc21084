// The tag markup engine with stand-in translators: plain tags become
// "[tag]", blocks "{tag|content}", so each case shows what the engine did.
#include <gtest/gtest.h>

#include "receipt/FscPosPrinter.h"
#include "receipt/FscTags.h"

using namespace receipt;

namespace {

struct Motor {
    TFscTagProcessor tp;
    Motor() {
        // The last argument separates plain tags (false) from blocks (true). The closing ce is
        // registered as a plain tag while the opening one is a block, so a stray closing tag gets
        // a translation of its own.
        tp.AddTags({"<n>", "</n>", "<e>", "</e>", "<i>", "</i>", "</ce>"}, {"Liga Negrito"}, false);
        tp.AddTags({"<ce>", "<ignorar_tags>"}, {"Texto Centralizado"}, true);
        tp.OnTraduzirTag = [](const std::string& t, std::string& r) { r = "[" + t + "]"; };
        tp.OnTraduzirTagBloco = [](const std::string& t, const std::string& c, std::string& r) {
            r = "{" + t + "|" + c + "}";
        };
    }
};

TEST(FscTags, NomeNormalizado) {
    TFscTag t;
    for (auto [entrada, nome] : {std::pair{"E", "<e>"}, {"/FN", "</fn>"}, {"  <Ce>  ", "<ce>"}, {"<qrcode", "<qrcode>"}}) {
        t.SetNome(entrada);
        EXPECT_EQ(t.Nome(), nome);
        EXPECT_EQ(t.Tamanho(), static_cast<int>(std::string(nome).size()));
    }
    TFscTags lista;
    // Sequencia counts from 1 while Add returns an index from 0: the second tag has index 1 and
    // Sequencia 2.
    EXPECT_EQ(lista.New().Sequencia, 1);
    EXPECT_EQ(lista.Add(std::make_unique<TFscTag>()), 1);
    EXPECT_EQ(lista.Items(1).Sequencia, 2);
    lista.Items(0).SetNome("<n>");
    EXPECT_EQ(lista.AcharTag("<N>"), &lista.Items(0));
    // The search ignores case but needs the angle brackets.
    EXPECT_EQ(lista.AcharTag("n"), nullptr);
}

TEST(FscTags, Decodificacao) {
    struct Caso {
        const char* entrada;
        const char* saida;
    };
    // Content is translated before the block translator receives it, and the first closing tag
    // ends a block. In the last case the content is an opening ce and "a"; that opening has no end
    // and is dropped, and the second closing tag is then translated as a plain one.
    const Caso casos[] = {
        {"<N>a</N>", "[<n>]a[</n>]"},
        {"1 < 2 <n>x", "1 < 2 [<n>]x"},
        {"a < b", "a < b"},
        {"<x>desconhecida</x>", "<x>desconhecida</x>"},
        {"<ce>sem fim", "sem fim"},
        {"<ce>a<n>b</n></CE>c", "{<ce>|a[<n>]b[</n>]}c"},
        {"</ce>sozinha", "[</ce>]sozinha"},
        {"<ignorar_tags><e>x</e></ignorar_tags>", "<e>x</e>"},
        {"<ce><ce>a</ce>b</ce>", "{<ce>|a}b[</ce>]"},
    };
    Motor m;
    for (const auto& c : casos) EXPECT_EQ(m.tp.DecodificarTagsFormatacao(c.entrada), c.saida) << c.entrada;
}

TEST(FscTags, TraducaoNuncaEReescaneada) {
    Motor m;
    m.tp.OnTraduzirTag = [](const std::string& t, std::string& r) { r = t == "<n>" ? "<e>" : "X"; };
    // If the replacement were scanned again, the new e tag would become X and the text would be
    // XX.
    EXPECT_EQ(m.tp.DecodificarTagsFormatacao("<n><i>"), "<e>X");
    // A translator that gives the tag itself: the scan goes on after it.
    m.tp.OnTraduzirTag = [](const std::string& t, std::string& r) { r = t; };
    EXPECT_EQ(m.tp.DecodificarTagsFormatacao("<n>a<n>"), "<n>a<n>");
}

TEST(FscTags, SemTraducaoEIgnorando) {
    Motor m;
    m.tp.TraduzirTags = false;
    EXPECT_EQ(m.tp.DecodificarTagsFormatacao("<n>a</n><ce>b</ce>"), "<n>a</n><ce>b</ce>");
    m.tp.TraduzirTags = true;
    m.tp.IgnorarTags = true;
    // Ignoring removes plain tags and the block's own pair but hands the content over untouched,
    // so the i tags inside stay.
    EXPECT_EQ(m.tp.DecodificarTagsFormatacao("<n>a</n><ce>b<i>c</i></ce>"), "ab<i>c</i>");
    m.tp.IgnorarTags = false;
    m.tp.OnTraduzirTag = nullptr;
    m.tp.OnTraduzirTagBloco = nullptr;
    // Missing translators give the same outcome as ignoring: tags vanish, block content stays raw.
    EXPECT_EQ(m.tp.DecodificarTagsFormatacao("<n>a<ce>b<i>c</ce>"), "ab<i>c");
    EXPECT_EQ(m.tp.TraduzirTag(""), "");
}

TEST(FscTags, ListaDoComponente) {
    TFscPosPrinter p;
    std::vector<std::string> lista;
    p.RetornarTags(lista, true);
    ASSERT_FALSE(lista.empty());
    EXPECT_EQ(lista.front(), "<e> - Liga Expandido");
    EXPECT_NE(std::find(lista.begin(), lista.end(), "<ce> - Bloco - Texto Centralizado"), lista.end());
    EXPECT_EQ(lista.back(), "<ignorar_tags> - Bloco - Ignora todas as Tags contidas no Bloco");
    // The trailing blank in the prefix makes it match the complete name, which is listed twice.
    EXPECT_EQ(std::count_if(lista.begin(), lista.end(), [](const std::string& l) { return l.rfind("<qrcode> ", 0) == 0; }), 2);
    p.RetornarTags(lista, false);
    EXPECT_EQ(lista[10], "</fn>");
    EXPECT_EQ(lista[11], "</fa>");
}

} // namespace
