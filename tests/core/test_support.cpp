/*
 * Checks the supporting parts of core: exact money, the collection that owns its items, INI files,
 * file writing and the mapping of Windows paths. The tests on real files work in a TempDir of
 * their own, write through WriteFileAtomic or TIniFile, and read the result back with
 * ReadFileBytes or a new TIniFile, so that what counts is the content on disk and not an object's
 * memory. One test forks a child and has the system kill it in the middle of a write, to see what
 * remains and who removes it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/Currency.h"
#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/IniFile.h"
#include "core/OwnedCollection.h"
#include "core/Paths.h"
#include "tests/common/TempDir.h"

using namespace core;
namespace fs = std::filesystem;

using pdvtest::TempDir;

TEST(Currency, ExactSumsAndHalfEvenConversion) {
    struct Case { double in; int64_t raw; };
    const Case cases[] = {
        // Ties after scaling go to the even neighbour.
        {1.5, 15000}, {0.00005, 0}, {0.00025, 2}, {0.00035, 4}, {2.00015, 20002}, {-0.00005, 0},
        {-0.00035, -4}, {123.45678, 1234568},
    };
    for (const auto& c : cases) EXPECT_EQ(Currency::FromDouble(c.in).Raw(), c.raw) << c.in;
    Currency sum;
    // Ten doubles of 0.1 add up to slightly less than 1; here each is exactly 1000 raw units, and
    // the sum is exactly 10000.
    for (int i = 0; i < 10; ++i) sum += Currency::FromDouble(0.1);
    EXPECT_EQ(sum, Currency::FromInt(1));
    EXPECT_EQ(Currency::FromRaw(-123400).ToString(), "-12.3400");
    EXPECT_EQ(Currency::FromRaw(5).ToString(), "0.0005");
    EXPECT_EQ((Currency::FromInt(3) * 0.5).Raw(), 15000);
}

namespace {
struct Item {
    int value = 0;
    std::string name;
};
} // namespace

// Callers may hold a reference to an item while others are added, inserted or deleted, so items
// must not move in memory. Comparing addresses shows this where comparing values would not.
TEST(OwnedCollection, ReferencesStayValidAndCopiesAreDeep) {
    TOwnedCollection<Item> c;
    Item& first = c.Add();
    first.value = 1;
    // A thousand additions, enough to make storage that grows by moving its items give the first
    // one a new address.
    for (int i = 0; i < 1000; ++i) c.Add().value = i + 2;
    EXPECT_EQ(&first, &c.Items(0));
    EXPECT_EQ(first.value, 1);

    TOwnedCollection<Item> copy = c;
    copy.Items(0).value = 99;
    EXPECT_EQ(c.Items(0).value, 1);
    EXPECT_EQ(copy.Count(), 1001);

    // The new item takes index 0 and the old first one becomes index 1, still at the same address.
    Item& inserted = c.Insert(0);
    inserted.name = "novo";
    EXPECT_EQ(c.Items(0).name, "novo");
    EXPECT_EQ(&c.Items(1), &first);
    c.Delete(0);
    EXPECT_EQ(&c.Items(0), &first);
    EXPECT_THROW(c.Items(5000), EListError);
    EXPECT_THROW(c.Delete(-1), EListError);
    EXPECT_THROW(c.Insert(5000), EListError);
    // Walks the collection with a range for. The values run from 1 to 1001 and the inserted item
    // is gone again, so each item counts once.
    int total = 0;
    for (const Item& it : c) total += it.value > 0 ? 1 : 0;
    EXPECT_EQ(total, 1001);
    c.Clear();
    EXPECT_EQ(c.Count(), 0);
}

TEST(IniFile, CaseInsensitiveNamesValuesAsWrittenAtomicWrites) {
    TempDir dir;
    std::string file = dir.path + "/CHAVE.Ini";
    // Written as raw text to fix the details that matter: mixed case, blanks around '=' and after
    // the path, which reading drops, and a value with a second '='. The line splits at the first
    // one, so X holds "a=b".
    WriteFileAtomic(file, "; comentário\r\n[HABILITA]\r\nPATH_EXE = C:\\BESK70\\ \r\nMODELO_ECF=1\r\n\r\n[Outra]\r\nX=a=b\r\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("habilita", "path_exe", ""), "C:\\BESK70\\");
    EXPECT_EQ(ini.ReadInteger("HABILITA", "MODELO_ECF", 0), 1);
    EXPECT_EQ(ini.ReadInteger("HABILITA", "LOAD", 7), 7);
    EXPECT_EQ(ini.ReadString("OUTRA", "x", ""), "a=b");
    EXPECT_TRUE(ini.SectionExists("outra"));
    EXPECT_FALSE(ini.ValueExists("outra", "y"));

    // WriteString puts the change on disk at once; there is no separate save, and the second
    // TIniFile already sees it.
    ini.WriteString("habilita", "LOAD", "S");
    ini.WriteString("Nova", "Chave", "Valor com espaço");
    TIniFile again(file);
    EXPECT_EQ(again.ReadString("HABILITA", "LOAD", ""), "S");
    EXPECT_EQ(again.ReadString("NOVA", "CHAVE", ""), "Valor com espaço");
    std::string text = ReadFileBytes(file);
    EXPECT_NE(text.find("; comentário"), std::string::npos);   // comments survive rewrites
    // If LOAD=S were missing, find would give npos, the largest value, and the check would fail as
    // well.
    EXPECT_LT(text.find("LOAD=S"), text.find("[Outra]"));      // the key stays in its section
    for (const auto& e : fs::directory_iterator(dir.path))      // no temporary file left
        EXPECT_EQ(e.path().filename().string(), "CHAVE.Ini");

    // Deleting also ignores case and is written at once, which the third object confirms from the
    // file.
    again.DeleteKey("HABILITA", "load");
    again.EraseSection("nova");
    TIniFile third(file);
    EXPECT_FALSE(third.ValueExists("HABILITA", "LOAD"));
    EXPECT_FALSE(third.SectionExists("Nova"));
}

TEST(IniFile, ByteOrderMarksNeverHideASection) {
    // One mark, two (an editor adding one before the one it shows as
    // text), one before a later section, and one after blanks.
    const std::string bom = "\xEF\xBB\xBF";
    // The marks stand where an editor or a joined file could leave them: at the start, before a
    // later section, before a key, and after blanks. In each text section A must be found and x
    // must read as 1.
    const std::string texts[] = {
        bom + "[A]\nx=1\n",
        bom + bom + "[A]\nx=1\n",
        bom + bom + bom + "[A]\r\nx=1\r\n",
        "; c\n" + bom + "[A]\n" + bom + "x=1\n",
        "[B]\ny=2\n  " + bom + "[A]\n\t" + bom + " x = 1\n",
    };
    TempDir dir;
    const std::string file = dir.path + "/marcas.ini";
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        WriteFileAtomic(file, text);
        TIniFile ini(file);
        EXPECT_TRUE(ini.SectionExists("A"));
        EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
        // Written back, it reads the same, and no mark is left at the start.
        ini.WriteString("A", "z", "3");
        const std::string written = ReadFileBytes(file);
        // The mark is three bytes long, so the first three bytes of the file are enough to tell.
        EXPECT_NE(written.substr(0, 3), bom);
        TIniFile again(file);
        EXPECT_EQ(again.ReadSections(), ini.ReadSections());
        EXPECT_EQ(again.ReadString("A", "x", ""), "1");
        EXPECT_EQ(again.ReadString("A", "z", ""), "3");
    }
}

TEST(IniFile, WhatCannotBeReadBackAsWrittenIsRefused) {
    TempDir dir;
    const std::string file = dir.path + "/escrita.ini";
    WriteFileAtomic(file, "[A]\nx=1\n");
    TIniFile ini(file);
    struct Case { const char* section; const char* key; const char* value; };
    // Each row would come back as something else. A line break in a value would begin a new line
    // and could open another section; blanks at the ends would be trimmed; '=' in a key would
    // split it early; a leading ';' or '#' would make a comment. Key "[x" with value "1]" would
    // give the line "[x=1]", which looks like a section header, while with value "1" it does not
    // and is accepted below.
    const Case refused[] = {
        {"A", "x", "1\n[PDV]\nCriptText=outro"}, {"A", "x", "1\r2"},  {"A", "x", " 1"},
        {"A", "x", "1\t"},                        {"A", "a=b", "1"},     {"A", " x", "1"},
        {"A", ";x", "1"},                          {"A", "#x", "1"},      {"A", "[B]", "1"},
        {"A", "[x", "1]"},                         {"A", "", "1"},        {"A", "\xEF\xBB\xBFx", "1"},
        {"A", "x\ny", "1"},                       {"B]", "x", "1"},      {" B", "x", "1"},
        {"B\n", "x", "1"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.section) + "|" + c.key + "|" + c.value));
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EConvertError);
        // A refusal must come before anything is written: the bytes on disk stay as they were.
        EXPECT_EQ(ReadFileBytes(file), "[A]\nx=1\n");
    }
    // Everything else reads back as written.
    const Case accepted[] = {
        {"A", "x", "a = b ; c # d [e]"}, {"A", "[x", "1"}, {"A", "x]", "y"}, {"", "k", "v"},
        {"[C", "k", ""},                {"Ç", "chave ç", "valor\xEF\xBB\xBF"}, {"A", "x", "\xEF\xBB\xBF" "1"},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.section) + "|" + c.key + "|" + c.value));
        ini.WriteString(c.section, c.key, c.value);
        TIniFile again(file);
        // The default "?" is not a value in the table, so a key that was not found cannot pass for
        // one that was.
        EXPECT_EQ(again.ReadString(c.section, c.key, "?"), c.value);
    }
}

// A file that is not there is no error when reading: the object is built and each read returns the
// caller's default.
TEST(IniFile, MissingFileReadsDefaults) {
    TIniFile ini("/nonexistent-folder/x.ini");
    EXPECT_EQ(ini.ReadString("A", "B", "def"), "def");
    EXPECT_TRUE(ini.ReadBool("A", "B", true));
}

TEST(Files, AtomicWriteFailsCleanly) {
    TempDir dir;
    // The missing parent folder is not created on the way; ForceDirectories does that, and makes
    // the whole chain in one call.
    EXPECT_THROW(WriteFileAtomic(dir.path + "/missing/x.txt", "x"), EFileError);
    EXPECT_THROW(ReadFileBytes(dir.path + "/none"), EFileError);
    std::string f = dir.path + "/a.bin";
    // The length is given because a string built from the literal alone would end at the zero
    // byte, and the test is about content with one inside.
    WriteFileAtomic(f, std::string("a\0b", 3));
    EXPECT_EQ(ReadFileBytes(f), std::string("a\0b", 3));
    EXPECT_TRUE(ForceDirectories(dir.path + "/x/y/z"));
    EXPECT_TRUE(DirectoryExists(dir.path + "/x/y"));
    EXPECT_EQ(ExtractFilePath("/a/b/c.xml"), "/a/b/");
    EXPECT_EQ(ExtractFileName("/a/b/c.xml"), "c.xml");
}

namespace {

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so callers can compare lists or rely on positions only
    // after sorting. Hidden names are included, which the tests for leftover files need.
    std::sort(names.begin(), names.end());
    return names;
}

// Moves the access and modification times back by that many seconds, for files and folders alike,
// so a test can have an old file without waiting. A failed ASSERT leaves this helper but not the
// test that called it.
void SetAge(const std::string& file, int seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

} // namespace

TEST(Files, AtomicWriteTakesNamesUpToTheFileSystemLimit) {
    // The temporary name must not grow with the target's: names of 248 to
    // 255 bytes are legal and save, and nothing else stays in the folder.
    TempDir dir;
    std::vector<std::string> expected;
    for (size_t length : {1u, 200u, 248u, 255u}) {
        SCOPED_TRACE(length);
        // The four characters of ".xml" are part of the length. Names under five skip the suffix,
        // because length - 4 is unsigned and would wrap round to a huge number.
        const std::string name = length < 5 ? std::string(length, 'n') : std::string(length - 4, 'n') + ".xml";
        WriteFileAtomic(dir.path + "/" + name, "conteudo");
        EXPECT_EQ(ReadFileBytes(dir.path + "/" + name), "conteudo");
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path), expected);
    // Past the limit the system refuses the name itself, and says so.
    EXPECT_THROW(WriteFileAtomic(dir.path + "/" + std::string(256, 'n'), "x"), EFileError);
    // The refused write must leave nothing behind either, neither the target nor a temporary file.
    EXPECT_EQ(Names(dir.path), expected);
}

TEST(Files, AtomicWriteRemovesWhatACrashedWriteLeft) {
    TempDir dir;
    const std::string target = dir.path + "/nota.xml";
    {
        // The unnamed stream is closed at the end of this statement, so the old text is in the
        // file before the fork.
        std::ofstream(target, std::ios::binary) << "versao antiga";
    }
    // A write killed half way: the file size limit stops the child with
    // SIGXFSZ in the middle of its write, as a crash or power cut would.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ normally dumps core; a limit of 0 keeps the child from leaving such a file.
        struct rlimit none {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        // The content is 1 MiB and the limit 4096 bytes, so the write is cut off long before the
        // end and the step that replaces the target is never reached.
        struct rlimit small {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        // If the child lives through the write it leaves with _exit(0), which the parent's check
        // for a signal then reports. _exit also keeps the child from running the TempDir
        // destructor, which would remove the folder the parent still uses.
        try {
            WriteFileAtomic(target, std::string(1 << 20, 'x'));
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // The document is whole (the old one), and the crash left its temporary
    // file behind, hidden and short-named.
    EXPECT_EQ(ReadFileBytes(target), "versao antiga");
    std::vector<std::string> names = Names(dir.path);
    ASSERT_EQ(names.size(), 2u);
    // '.' sorts before 'n', so the first name is the leftover and the second is nota.xml.
    const std::string leftover = names[0];
    EXPECT_EQ(leftover.size(), 11u);
    EXPECT_EQ(leftover.substr(0, 5), ".~pdv");

    // Some time later another write into the folder removes it. A
    // temporary file of a write still under way (recent) stays, and so do
    // the user's own hidden files that only look alike.
    SetAge(dir.path + "/" + leftover, 3600);
    // The first name has the full shape of a temporary file but stays recent. The others are an
    // hour old and differ in shape: one character short, an extension added, another prefix.
    std::vector<std::string> kept = {".~pdvAb12Cd", ".~pdvquase", ".~pdvAb12Cd.xml", ".nota.xml.Ab12Cd"};
    for (const std::string& n : kept) {
        std::ofstream(dir.path + "/" + n) << "x";
        if (n != ".~pdvAb12Cd") SetAge(dir.path + "/" + n, 3600);
    }
    // A folder with the same prefix must stay too, however old. Its age is set after it is
    // created, since creation gives it the current time.
    fs::create_directory(dir.path + "/.~pdvPasta");
    SetAge(dir.path + "/.~pdvPasta", 3600);
    kept.push_back(".~pdvPasta");

    // One call does both jobs under test: it replaces the document and clears the abandoned file
    // from the folder.
    WriteFileAtomic(target, "versao nova");
    EXPECT_EQ(ReadFileBytes(target), "versao nova");
    kept.push_back("nota.xml");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(dir.path), kept);
}

// Drive C is the root folder itself, in either case of the letter, while another drive becomes a
// folder named after it: D:\dados goes to D/dados. A relative path just has its slashes turned and
// does not go under the root.
TEST(Paths, WindowsPathsMapUnderTheRoot) {
    SetRootFolder("/srv/pdv/");
    EXPECT_EQ(MapWindowsPath("C:\\KROV\\DB_Connect\\DB.ini"), "/srv/pdv/KROV/DB_Connect/DB.ini");
    EXPECT_EQ(MapWindowsPath("c:\\BESK70"), "/srv/pdv/BESK70");
    EXPECT_EQ(MapWindowsPath("D:\\dados\\x.txt"), "/srv/pdv/D/dados/x.txt");
    EXPECT_EQ(MapWindowsPath("relativo\\a.ini"), "relativo/a.ini");
    EXPECT_EQ(RootFolder(), "/srv/pdv/");
    SetRootFolder("");
    // The variable is set after the earlier mappings and still takes effect, so the root is not
    // fixed at first use. It has no trailing slash, and the mapping adds one. It is removed at the
    // end so that it does not reach other tests.
    setenv("PDV_ROOT", "/tmp/raiz", 1);
    EXPECT_EQ(MapWindowsPath("C:\\KROV"), "/tmp/raiz/KROV");
    unsetenv("PDV_ROOT");
}
