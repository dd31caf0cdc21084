/*
 * Replaces known tags in a text with what two callbacks return, in one pass from left to right.
 * DecodificarTagsFormatacao drives it: it finds a tag, looks it up in Tags and hands it to
 * TraduzirTag or TraduzirTagBloco. The latter calls DecodificarTagsFormatacao again on the block's
 * content, so nested tags are resolved from the inside out. Tags and callbacks have to be in place
 * before a text is decoded.
 */
#include "receipt/FscTags.h"

#include "core/Text.h"

namespace receipt {

void TFscTag::SetNome(std::string_view nome) {
    std::string n = core::LowerCase(core::Trim(nome));
    // After this line n is not empty, so back() is valid below; a blank name becomes "<>".
    if (n.empty() || n.front() != '<') n.insert(n.begin(), '<');
    if (n.back() != '>') n.push_back('>');
    FNome = std::move(n);
}

TFscTag& TFscTags::New() {
    auto tag = std::make_unique<TFscTag>();
    TFscTag& ref = *tag;
    Add(std::move(tag));
    return ref;
}

int TFscTags::Add(std::unique_ptr<TFscTag> tag) {
    FItens.push_back(std::move(tag));
    FItens.back()->Sequencia = Count();
    return Count() - 1;
}

TFscTag* TFscTags::AcharTag(std::string_view nomeTag) const {
    const std::string nome = core::LowerCase(nomeTag);
    for (const auto& t : FItens)
        if (t->Nome() == nome) return t.get();
    return nullptr;
}

bool AcharProximaTagBytes(std::string_view texto, size_t inicio, std::string& tag, size_t& posicao) {
    tag.clear();
    posicao = std::string_view::npos;
    size_t abre = texto.find('<', inicio);
    if (abre == std::string_view::npos) return false;
    size_t fecha = texto.find('>', abre + 1);
    if (fecha == std::string_view::npos) return false;
    // Skips a stray "<": in "a < b <n>" the search first meets position 2, then moves to 6, so the
    // tag is "<n>".
    abre = texto.rfind('<', fecha);
    posicao = abre;
    tag = core::LowerCase(texto.substr(abre, fecha - abre + 1));
    return true;
}

void TFscTagProcessor::AddTags(const std::vector<std::string>& nomes, const std::vector<std::string>& ajudas,
                               bool ehBloco) {
    for (size_t i = 0; i < nomes.size(); ++i) {
        TFscTag& t = Tags.New();
        t.SetNome(nomes[i]);
        if (i < ajudas.size()) t.Ajuda = ajudas[i];
        t.EhBloco = ehBloco;
    }
}

void TFscTagProcessor::RetornarTags(std::vector<std::string>& lista, bool incluiAjuda) const {
    lista.clear();
    for (int i = 0; i < Tags.Count(); ++i) {
        const TFscTag& t = Tags.Items(i);
        std::string linha = t.Nome();
        if (incluiAjuda) {
            if (t.EhBloco) linha += " - Bloco";
            linha += " - " + t.Ajuda;
        }
        lista.push_back(std::move(linha));
    }
}

std::string TFscTagProcessor::TraduzirTag(const std::string& tag) const {
    std::string traduzida;
    // An empty result removes the tag from the text, which is what happens with IgnorarTags set or
    // no handler.
    if (tag.empty() || IgnorarTags || !OnTraduzirTag) return traduzida;
    OnTraduzirTag(tag, traduzida);
    return traduzida;
}

std::string TFscTagProcessor::TraduzirTagBloco(const std::string& tag, const std::string& conteudo) const {
    // The raw content is the starting value, so "<ignorar_tags>" gives back its content with the
    // inner tags still in it.
    std::string resultado = conteudo;
    if (!tag.empty() && !IgnorarTags && tag != "<ignorar_tags>") {
        std::string decodificado = DecodificarTagsFormatacao(conteudo);
        if (OnTraduzirTagBloco) OnTraduzirTagBloco(tag, decodificado, resultado);
    }
    return resultado;
}

std::string TFscTagProcessor::DecodificarTagsFormatacao(const std::string& texto) const {
    std::string resultado = texto;
    if (!TraduzirTags) return resultado;
    std::string tag;
    size_t pos = 0;
    bool achou = AcharProximaTagBytes(resultado, 0, tag, pos);
    while (achou) {
        size_t tamanho = tag.size();
        std::string traducao;
        const TFscTag* conhecida = Tags.AcharTag(tag);
        if (!conhecida) {
            traducao = tag;
        } else if (!conhecida->EhBloco) {
            traducao = TraduzirTag(tag);
        } else {
            const std::string fecha = "</" + tag.substr(1);
            const std::string minusculo = core::LowerCase(resultado);
            // The first closing tag ends the block, so blocks of the same name do not nest. With
            // no closing tag, traducao stays empty and just the opening tag disappears.
            size_t fim = minusculo.find(fecha, pos + tamanho);
            if (fim != std::string::npos) {
                std::string conteudo = resultado.substr(pos + tamanho, fim - pos - tamanho);
                traducao = TraduzirTagBloco(tag, conteudo);
                tamanho = fim - pos + fecha.size();
                tag = resultado.substr(pos, tamanho);
            }
        }
        size_t proximo;
        // An unknown tag equals its own translation and is skipped, which leaves its original
        // letter case in the text.
        if (traducao != tag) {
            resultado.replace(pos, tamanho, traducao);
            proximo = pos + traducao.size();
        } else {
            proximo = pos + tamanho;
        }
        achou = AcharProximaTagBytes(resultado, proximo, tag, pos);
    }
    return resultado;
}

} // namespace receipt
