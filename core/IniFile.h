#pragma once
// INI files: sections and keys are matched case-insensitively, values are
// kept as written (no trimming inside the value beyond the blanks around
// '='), comments and order are kept. Byte-order marks at the start of the
// text or of a line are not text (an editor may write two). Every write
// replaces the file atomically (temporary file in the same folder, then
// rename), and what is written reads back the same.
#include <string>
#include <string_view>
#include <vector>

namespace core {

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty INI.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSection(std::string_view section) const;   // key names
    std::vector<std::string> ReadSections() const;

    // Writes change the file at once (like the platform's INI files). A
    // section, key or value that would not read back as written (a line
    // break, blanks around it, a key read as a comment or a section, a "]"
    // in a section name) raises core::EConvertError and changes nothing.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // Parse INI text in place of a file (nothing is written until a write).
    void SetText(std::string_view text);
    std::string GetText() const;

private:
    struct Line {
        std::string raw;       // the line as read (for comments and blanks)
        std::string key;       // empty for non key lines
        std::string value;
    };
    struct Section {
        std::string name;
        std::string header;    // the line as read
        std::vector<Line> lines;
    };
    Section* FindSection(std::string_view name);
    const Section* FindSection(std::string_view name) const;
    void Save() const;

    std::string fileName_;
    std::vector<Line> preamble_;
    std::vector<Section> sections_;
};

} // namespace core
