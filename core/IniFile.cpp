/*
 * Reads an INI file into an ordered list of sections and lines, answers lookups from memory and
 * writes changes back. Each line keeps its raw text beside the parsed key and value, so comments,
 * blank lines and unparsed text survive a rewrite. Lookups find the section first and then the
 * key, and the first match wins for both. Writing or deleting changes the lists and then saves the
 * whole text through an atomic file write.
 */
#include "core/IniFile.h"

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Numbers.h"
#include "core/Text.h"

namespace core {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The text of a line without the blanks around it. Byte-order marks at its
// start are not text either: one left by an editor never hides a section
// or a key.
std::string LineText(std::string_view raw) {
    size_t before;
    // Marks and blanks can alternate, so passes repeat until one removes nothing.
    do {
        before = raw.size();
        raw = SkipByteOrderMarks(raw);
        while (!raw.empty() && IsBlank(raw.front())) raw.remove_prefix(1);
    } while (raw.size() != before);
    return TrimBlanks(raw);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool HasOuterBlanks(std::string_view s) { return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back())); }
} // namespace

// A file that is missing or cannot be read leaves the object empty, without an error.
TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    std::string text;
    if (!fileName_.empty() && TryReadFileBytes(fileName_, text)) SetText(text);
}

// Replaces everything held before. Lines ahead of the first section go to the preamble, which
// GetText writes back but the lookups never search.
void TIniFile::SetText(std::string_view text) {
    preamble_.clear();
    sections_.clear();
    // The byte-order marks an editor puts at the start are not part of the
    // first line (nor written back).
    for (const std::string& raw : SplitLines(SkipByteOrderMarks(text))) {
        const std::string t = LineText(raw);
        // A header needs its closing bracket; without one the line is treated like any other. The
        // name ends at the first bracket, so "[ Geral ] x" is named "Geral", while the header
        // keeps the full line.
        if (!t.empty() && t.front() == '[' && t.find(']') != std::string::npos) {
            Section s;
            s.name = TrimBlanks(t.substr(1, t.find(']') - 1));
            s.header = raw;
            sections_.push_back(std::move(s));
            continue;
        }
        Line l;
        l.raw = raw;
        if (!t.empty() && t[0] != ';' && t[0] != '#') {
            // Splits at the first equals sign, so "a=b=c" has key "a" and value "b=c". A line that
            // starts with the sign gets no key and is kept only as raw text.
            size_t eq = t.find('=');
            if (eq != std::string::npos && eq > 0) {
                l.key = TrimBlanks(t.substr(0, eq));
                l.value = TrimBlanks(t.substr(eq + 1));
            }
        }
        (sections_.empty() ? preamble_ : sections_.back().lines).push_back(std::move(l));
    }
}

// Built from the raw texts alone, so code that changes a key or value must update raw as well.
std::string TIniFile::GetText() const {
    std::vector<std::string> out;
    for (const auto& l : preamble_) out.push_back(l.raw);
    for (const auto& s : sections_) {
        out.push_back(s.header);
        for (const auto& l : s.lines) out.push_back(l.raw);
    }
    return JoinLines(out);
}

// The pointer goes into sections_ and is valid only until a section is added or removed.
TIniFile::Section* TIniFile::FindSection(std::string_view name) {
    for (auto& s : sections_)
        if (SameText(s.name, name)) return &s;
    return nullptr;
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
    for (const auto& s : sections_)
        if (SameText(s.name, name)) return &s;
    return nullptr;
}

// The default serves only for a missing section or key; a key with nothing after its equals sign
// returns an empty string.
std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            if (!l.key.empty() && SameText(l.key, key)) return l.value;
    return std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    return StrToIntDef(ReadString(section, key, ""), def);
}

// A number is true unless it is 0, and then the words true and false are tried. An empty or other
// value gives the default.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    std::string v = ReadString(section, key, "");
    if (v.empty()) return def;
    int i;
    if (TryStrToInt(v, i)) return i != 0;
    if (SameText(v, "true")) return true;
    if (SameText(v, "false")) return false;
    return def;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
    std::string v = ReadString(section, key, "");
    double d;
    // A decimal comma is accepted too: "12,5" is parsed as "12.5".
    if (TryTextToFloat(StringReplaceAll(v, ",", "."), d)) return d;
    return def;
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            if (!l.key.empty() && SameText(l.key, key)) return true;
    return false;
}

// Lists the keys in file order, repeated ones included. A missing section gives an empty list.
std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> r;
    if (const Section* s = FindSection(section))
        for (const auto& l : s->lines)
            if (!l.key.empty()) r.push_back(l.key);
    return r;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> r;
    for (const auto& s : sections_) r.push_back(s.name);
    return r;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Only what reads back the same is written: a line break would start a
    // line of its own (a section or a key), the blanks around a name or a
    // value are not read, a key must not read as a comment or a section,
    // nor a section name end early.
    const std::string_view k = SkipByteOrderMarks(key);
    // The size comparison rejects a key that starts with byte-order marks. The bracket test
    // includes the value because the whole line decides: key "[a" with value "b]" would be written
    // as "[a=b]" and read back as a section.
    const bool keyOk = !k.empty() && k.size() == key.size() && !HasLineBreak(key) && !HasOuterBlanks(key) &&
                       key.find('=') == std::string_view::npos && key.front() != ';' && key.front() != '#' &&
                       (key.front() != '[' || (key.find(']') == std::string_view::npos &&
                                               value.find(']') == std::string_view::npos));
    const bool sectionOk = !HasLineBreak(section) && !HasOuterBlanks(section) &&
                           section.find(']') == std::string_view::npos;
    // Checked before anything changes, so a refused value leaves both memory and file as they
    // were.
    if (!keyOk || !sectionOk || HasLineBreak(value) || HasOuterBlanks(value))
        throw EConvertError("Valor que o arquivo " + fileName_ + " não guardaria como escrito: [" +
                            std::string(section) + "] " + std::string(key) + "=" + std::string(value));
    Section* s = FindSection(section);
    if (!s) {
        Section ns;
        ns.name = std::string(section);
        ns.header = "[" + ns.name + "]";
        sections_.push_back(std::move(ns));
        // Taken after the insertion, because adding a section may move the others in memory.
        s = &sections_.back();
    }
    bool found = false;
    for (auto& l : s->lines) {
        if (!l.key.empty() && SameText(l.key, key)) {
            l.value = std::string(value);
            // Keeps the key as spelled in the file but drops the old spacing: "Porta = 1" becomes
            // "Porta=2". Only the first match changes, the one ReadString returns.
            l.raw = l.key + "=" + l.value;
            found = true;
            break;
        }
    }
    if (!found) {
        Line l;
        l.key = std::string(key);
        l.value = std::string(value);
        l.raw = l.key + "=" + l.value;
        // New keys go after the last key of the section, before trailing blanks.
        auto pos = s->lines.end();
        while (pos != s->lines.begin() && std::prev(pos)->key.empty() && TrimBlanks(std::prev(pos)->raw).empty()) --pos;
        // The scan above stops at a comment line as well, so a comment that ends the section stays
        // above the new key.
        s->lines.insert(pos, std::move(l));
    }
    // If saving raises, the new value is already in memory.
    Save();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

// Written as digits, which ReadBool tries first.
void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

// Removes every line with this key, but only in the first section of that name. Nothing is saved
// when the section is missing.
void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    if (Section* s = FindSection(section)) {
        std::erase_if(s->lines, [&](const Line& l) { return !l.key.empty() && SameText(l.key, key); });
        Save();
    }
}

// Unlike DeleteKey, this covers all sections of that name, along with their comments, and saves
// even when none matched.
void TIniFile::EraseSection(std::string_view section) {
    std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, section); });
    Save();
}

void TIniFile::Save() const {
    // Without a file name the object works in memory only.
    if (fileName_.empty()) return;
    WriteFileAtomic(fileName_, GetText());
}

} // namespace core
