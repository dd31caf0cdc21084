/*
 * Decides who may open the manager window and keeps the rights behind that decision.
 * TAcessoGerencial reads a semicolon-separated text file into rows and writes the whole file back
 * after a grant. The access window loads the rows in FormCreate, which has to run before a
 * password is entered, since Access looks only at the rows in memory. Access turns the password
 * into a code, checks user and code in the database, looks up the rights and passes the granted
 * ones to the manager window.
 */
#include "frontend/U_Usuariopdv.h"

#include <filesystem>
#include <sstream>

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "frontend/FrontendPaths.h"
#include "frontend/U_DMC.h"
#include "frontend/U_Usuario.h"

namespace frontend {

// Each pointer names the window built last. ClearGlobal resets it only while it still points at
// the window going away, so an older window does not clear a newer one's entry.
TForm_Usuariopdv* Form_Usuariopdv = nullptr;
TForm_Gerencial* Form_Gerencial = nullptr;

// ---------------------------------------------------------------- rights file

const std::vector<std::string>& TAcessoGerencial::Columns() {
    // Built once, on the first call. Indexes 0 to 2 are the leading columns, 3 to 20 are A1 to A18
    // and 21 is A20, so a right's index in Direitos is its column index minus 3.
    static const std::vector<std::string> cols = [] {
        std::vector<std::string> c{"USUARIO", "LOJA", "NOME"};
        for (int i = 1; i <= 18; ++i)
            c.push_back("A" + std::to_string(i));
        c.push_back("A20");
        return c;
    }();
    return cols;
}

bool TAcessoGerencial::TRow::Any() const {
    for (const auto& d : Direitos)
        if (core::SameText(core::Trim(d), "S"))
            return true;
    return false;
}

namespace {

// Empty fields are kept: "a;;b" gives three values and an empty line gives one. Dropping '\r' lets
// a file with CRLF line ends match the header in Open.
std::vector<std::string> SplitLine(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ';') {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur.push_back(c);
        }
    }
    out.push_back(cur);
    return out;
}

// A separator or line break inside a value would shift columns or split the row on the next Open,
// so "A;B" is written as "A B".
std::string Clean(const std::string& v) {
    std::string out = v;
    for (char& c : out)
        if (c == ';' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

std::string JoinLine(const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i)
        out += (i ? ";" : "") + Clean(values[i]);
    return out + "\n";
}

} // namespace

void TAcessoGerencial::Open(const std::string& fileName) {
    FileName = fileName;
    Rows.clear();
    if (!core::FileExists(fileName)) {
        core::ForceDirectories(core::ExtractFilePath(fileName));
        // Rows is empty here, so just the header line is written.
        Save();
        return;
    }
    std::istringstream in(core::ReadFileBytes(fileName));
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // The byte-order marks an editor puts at the start are not text.
        line = core::SkipByteOrderMarks(line);
        std::vector<std::string> v = SplitLine(line);
        if (header) {
            // Names, order and count must all match. Throwing here also keeps GrantManager from
            // saving over a file of another format.
            if (v != Columns())
                throw core::EFileError("Arquivo de acesso gerencial em formato desconhecido: " + fileName);
            header = false;
            continue;
        }
        if (core::Trim(line).empty())
            continue;
        // Short lines are filled with empty values, which count as not granted, and extra values
        // are dropped. This makes the indexes below valid: "ANA;001" becomes a row with an empty
        // Nome and 19 empty rights.
        v.resize(Columns().size());
        TRow r{v[0], v[1], v[2], std::vector<std::string>(v.begin() + 3, v.end())};
        Rows.push_back(std::move(r));
    }
    // A file of zero bytes has no line at all and is refused here, unlike a missing file, which is
    // created.
    if (header)
        throw core::EFileError("Arquivo de acesso gerencial sem cabeçalho: " + fileName);
}

void TAcessoGerencial::Save() const {
    std::string text = JoinLine(Columns());
    for (const TRow& r : Rows) {
        std::vector<std::string> v{r.Usuario, r.Loja, r.Nome};
        v.insert(v.end(), r.Direitos.begin(), r.Direitos.end());
        v.resize(Columns().size());
        text += JoinLine(v);
    }
    core::WriteFileAtomic(FileName, text);
    // Readable and writable by its owner alone, after every save.
    std::error_code ec;
    std::filesystem::permissions(FileName, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
}

// The first matching line counts when a user appears twice. The pointer refers into Rows and holds
// only until Rows changes.
const TAcessoGerencial::TRow* TAcessoGerencial::Find(const std::string& usuario) const {
    for (const TRow& r : Rows)
        if (core::SameText(core::Trim(r.Usuario), core::Trim(usuario)))
            return &r;
    return nullptr;
}

bool TAcessoGerencial::AnyManager() const {
    for (const TRow& r : Rows)
        if (r.Any())
            return true;
    return false;
}

void TAcessoGerencial::Grant(const std::string& usuario) {
    const std::string name = core::Trim(usuario);
    if (name.empty())
        throw core::EConvertError("Usuário vazio");
    TRow* row = const_cast<TRow*>(Find(name));
    if (!row) {
        Rows.push_back({name, "", "", {}});
        // Taken after push_back, which may move the rows in memory.
        row = &Rows.back();
    }
    // 22 columns less 3 gives 19 rights. An existing row keeps its Loja and Nome.
    row->Direitos.assign(Columns().size() - 3, "S");
    Save();
}

std::string RightsFilePath() {
    return core::IncludeTrailingPathDelimiter(core::MapWindowsPath(paths::FolderBesk70)) + RightsFileName;
}

void GrantManager(const std::string& usuario) {
    TAcessoGerencial file;
    file.Open(RightsFilePath());
    file.Grant(usuario);
}

// ---------------------------------------------------------------- manager window

TForm_Gerencial::TForm_Gerencial(TCadastroServices services, std::string usuario, std::string loja,
                                 std::vector<std::string> direitos)
    : TFormCadastro("TForm_Gerencial", "Gerência", std::move(services)), Direitos(std::move(direitos)) {
    LUsuario.Caption = "Gerente: " + usuario;
    LLoja.Caption = "Loja: " + loja;
    LDireitos.Caption = "Direitos:";
    for (size_t i = 0; i < Direitos.size(); ++i)
        LDireitos.Caption += (i ? ", " : " ") + Direitos[i];
    Form_Gerencial = this;
}

TForm_Gerencial::~TForm_Gerencial() {
    // A virtual call made by the base destructor would no longer reach this class, so each window
    // calls ClearGlobal itself.
    ClearGlobal();
}

void TForm_Gerencial::ClearGlobal() {
    if (Form_Gerencial == this)
        Form_Gerencial = nullptr;
}

// ---------------------------------------------------------------- access window

TForm_Usuariopdv::TForm_Usuariopdv(TCadastroServices services, ManagerOpener openManager)
    : TFormCadastro("TForm_Usuariopdv", "Acesso Gerencial", std::move(services)),
      ProgramFolder(core::MapWindowsPath(paths::FolderBesk70)), openManager_(std::move(openManager)) {
    Edit2.Enabled = true;
    Form_Usuariopdv = this;
}

TForm_Usuariopdv::~TForm_Usuariopdv() {
    ClearGlobal();
}

void TForm_Usuariopdv::ClearGlobal() {
    if (Form_Usuariopdv == this)
        Form_Usuariopdv = nullptr;
}

void TForm_Usuariopdv::FormCreate() {
    // ProgramFolder is read at this moment, so a different folder must be set before the call.
    // GrantManager does not follow it and uses the default folder.
    CDS_Acesso_Gerencial.Open(core::IncludeTrailingPathDelimiter(ProgramFolder) + RightsFileName);
}

void TForm_Usuariopdv::Edit1KeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    SetFocus(Edit2);
}

void TForm_Usuariopdv::Edit2KeyPress(char& key) {
    if (key != KeyEnter)
        return;
    key = 0;
    // The focus moves first because Access may send it back to Edit1 on a refusal; the other order
    // would undo that.
    SetFocus(SpSair);
    Access();
}

void TForm_Usuariopdv::Access() {
    try {
        Usuario = Edit1.Text;
        Senha = Edit2.Text;
        if (core::Trim(Usuario).empty()) {
            Senha.clear();
            Dialogs().MessageDlg("Entre com nome de Usuário.", platform::TMsgDlgType::mtInformation,
                                 {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
            SetFocus(Edit1);
            return;
        }
        // A password that cannot be converted raises here and ends in the catch below.
        const std::string code = PasswordToAccessCode(Senha, Senha);
        Senha.clear();

        platform::TSQLDataSet q("SQLD_Acesso_Gerencial");
        q.SQLConnection = &Dm().SQLC;
        q.SetCommandText(TDMC::AcessoSQL());
        q.ParamByName("USUARIO").SetAsString(Usuario);
        q.ParamByName("SENHA").SetAsString(code);
        q.Open();
        const bool found = !q.Eof();
        // Read before Close, while the row is still open.
        const std::string loja = found ? q.FieldByName("LOJA").AsString() : std::string();
        q.Close();
        if (!found) {
            Dialogs().MessageDlg("Usuário e Senha nao conferem!", platform::TMsgDlgType::mtInformation,
                                 {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
            Edit2.Text.clear();
            SetFocus(Edit1);
            return;
        }
        const TAcessoGerencial::TRow* rights = CDS_Acesso_Gerencial.Find(Usuario);
        if (!rights || !rights->Any()) {
            // With no manager in the file, the message tells how to grant the first one instead of
            // refusing just this user.
            Dialogs().MessageDlg(CDS_Acesso_Gerencial.AnyManager() ? "Usuário sem acesso gerencial." : NoManagerMessage,
                                 platform::TMsgDlgType::mtInformation,
                                 {platform::TMsgDlgBtn::mbOK}, platform::TMsgDlgBtn::mbOK);
            Edit2.Text.clear();
            SetFocus(Edit1);
            return;
        }
        if (!Main())
            return;
        std::vector<std::string> granted;
        // Right i belongs to column i + 3: i = 0 is A1, and i = 18 is column 21, which is A20.
        for (size_t i = 0; i < rights->Direitos.size(); ++i)
            if (core::SameText(core::Trim(rights->Direitos[i]), "S"))
                granted.push_back(TAcessoGerencial::Columns()[i + 3]);
        // The window is a local object destroyed at the end of this block, so the opener must
        // return only when it is done with it.
        TForm_Gerencial manager(services_, Usuario, loja, granted);
        managerOpened_ = true;
        if (openManager_)
            openManager_(manager);
        else
            ShowModal(manager);
        Close();
    } catch (const std::exception&) {
        // Needed when the failure came before the clearing above, as in the password conversion.
        Senha.clear();
        Dialogs().ShowMessage("Erro !!");
    }
}

} // namespace frontend
