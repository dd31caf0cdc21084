#pragma once
// Tag markup engine of the receipt printer. Receipts are plain text with
// embedded tags: "<n>", "</ce>", "<qrcode>" ... A plain tag is replaced by
// the bytes its translator returns; a block tag takes the text up to its
// closing tag ("<ce>" ... "</ce>") and is replaced, content and all, by the
// block translator's result, after the tags inside the content have been
// translated. The engine knows nothing of printers: the printer component
// registers the vocabulary and installs itself as the translator.
//
// Texts are byte strings (code-page bytes by the time they get here); tag
// names are compared after ASCII lower-casing, which keeps every byte
// position, so a closing tag matches in any letter case. Translations are
// never scanned again: command bytes that contain "<" or ">" are safe.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace receipt {

class TFscTag {
public:
    const std::string& Nome() const { return FNome; }
    // Trimmed, lower-cased, with "<" in front and ">" behind when missing:
    // "E" becomes "<e>", "/FN" becomes "</fn>".
    void SetNome(std::string_view nome);
    int Tamanho() const { return static_cast<int>(FNome.size()); }

    std::string Ajuda;
    bool EhBloco = false;
    int Sequencia = 0;   // 1-based position in its list; 0 until added

private:
    std::string FNome;
};

// Owns its tags.
class TFscTags {
public:
    TFscTag& New();
    // Appends, sets the tag's Sequencia to the new count, returns its index.
    int Add(std::unique_ptr<TFscTag> tag);
    // First tag whose Nome equals the lower-cased name (angle brackets
    // included); nullptr when none.
    TFscTag* AcharTag(std::string_view nomeTag) const;
    int Count() const { return static_cast<int>(FItens.size()); }
    TFscTag& Items(int i) const { return *FItens.at(static_cast<size_t>(i)); }

private:
    std::vector<std::unique_ptr<TFscTag>> FItens;
};

using TFscTagOnTraduzirTag = std::function<void(const std::string& ATag, std::string& TagTraduzida)>;
using TFscTagOnTraduzirTagBloco =
    std::function<void(const std::string& ATag, const std::string& ConteudoBloco, std::string& BlocoTraduzido)>;

// The next tag at or after the 0-based byte position inicio: from the first
// "<", moved to the last "<" before the first ">" that follows it, up to
// and including that ">", lower-cased. False when no ">" follows.
bool AcharProximaTagBytes(std::string_view texto, size_t inicio, std::string& tag, size_t& posicao);

class TFscTagProcessor {
public:
    TFscTags Tags;
    bool IgnorarTags = false;
    bool TraduzirTags = true;
    TFscTagOnTraduzirTag OnTraduzirTag;
    TFscTagOnTraduzirTagBloco OnTraduzirTagBloco;

    void AddTags(const std::vector<std::string>& nomes, const std::vector<std::string>& ajudas, bool ehBloco);
    // One line per tag; with help: name, " - Bloco" for a block, " - ", help.
    void RetornarTags(std::vector<std::string>& lista, bool incluiAjuda) const;
    std::string TraduzirTag(const std::string& tag) const;
    std::string TraduzirTagBloco(const std::string& tag, const std::string& conteudo) const;
    std::string DecodificarTagsFormatacao(const std::string& texto) const;
};

} // namespace receipt
