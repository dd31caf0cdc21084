#pragma once
// The manager-access window TForm_Usuariopdv (unit U_Usuariopdv) and the
// manager window it opens.
//
// The manager types a user name and a password; on Enter in the password
// field the window turns the password into the access code the login
// uses, checks the user and the code with the login's own access query
// and then the user's manager rights in the rights file; only when all
// three pass does it open the manager window. An empty user, a wrong code
// or a user without rights is told so and nothing opens.
//
// The rights file "Acesso_Gerencial.xlm" lies in the program's folder
// (the mapped C:\BESK70 unless the window is given another). Its format
// is this system's own, UTF-8 text (byte-order marks at its start are
// not text):
//
//   USUARIO;LOJA;NOME;A1;A2;...;A18;A20        the header line, always
//   GERENTE;001;Maria;S;N;...;N                 one line per user
//
// The first three columns are the window's StringField3 to StringField5
// (the user name as the login knows it, the store and a name for people);
// A1 to A18 and A20 (there is no A19) are the manager rights, "S" granted,
// anything else not. A user has manager access when the file holds a line
// with the user's name (letter case ignored) and at least one right
// granted. ";" and line breaks never occur inside a value. A missing file
// is created with the header line only, readable and writable by its
// owner alone. The first manager is granted from the command line
// ("pdv --gerente USUARIO", GrantManager), every right at once; the access
// window tells so while the file names no manager at all.
#include <string>
#include <vector>

#include "frontend/Cadastro.h"

namespace frontend {

inline constexpr const char* RightsFileName = "Acesso_Gerencial.xlm";

// The rights file (see above) held in memory.
class TAcessoGerencial {
public:
    // The 22 column names in their order.
    static const std::vector<std::string>& Columns();
    struct TRow {
        std::string Usuario, Loja, Nome;
        std::vector<std::string> Direitos;   // A1..A18, A20: 19 values
        bool Any() const;
    };

    std::string FileName;
    std::vector<TRow> Rows;

    // Reads the file, creating it with the header line when missing.
    // Raises core::EFileError when it cannot be read or written, or when
    // its header is not this format's.
    void Open(const std::string& fileName);
    void Save() const;
    const TRow* Find(const std::string& usuario) const;
    // True when some user holds a right.
    bool AnyManager() const;
    // Every right to the user (a new line when the file has none for it).
    void Grant(const std::string& usuario);
};

// The rights file in the program's folder (the mapped C:\BESK70).
std::string RightsFilePath();
// Grants every manager right to the user in the rights file, creating the
// file when missing, and saves it.
void GrantManager(const std::string& usuario);

// Said by the access window while the rights file names no manager.
inline constexpr const char* NoManagerMessage =
    "Nenhum gerente cadastrado em Acesso_Gerencial.xlm. Conceda o primeiro acesso com: pdv --gerente USUARIO";

// The manager window: the user, the store and the rights granted.
class TForm_Gerencial : public TFormCadastro {
public:
    TForm_Gerencial(TCadastroServices services, std::string usuario, std::string loja,
                    std::vector<std::string> direitos);
    ~TForm_Gerencial() override;
    TLabel LUsuario{"LUsuario", ""};
    TLabel LLoja{"LLoja", ""};
    TLabel LDireitos{"LDireitos", ""};
    // The rights granted ("A1", ...).
    std::vector<std::string> Direitos;
    TSpeedButton SpSair{"SpSair", "Sair"};
    void SpSairClick() { Close(); }

protected:
    void ClearGlobal() override;
};

class TForm_Usuariopdv : public TFormCadastro {
public:
    // Shows the manager window modally; by default the view layer's.
    using ManagerOpener = std::function<void(TForm_Gerencial&)>;

    explicit TForm_Usuariopdv(TCadastroServices services = {}, ManagerOpener openManager = {});
    ~TForm_Usuariopdv() override;

    // The typed user name and password, kept on Enter in the password
    // field; the password is dropped again once it is checked.
    std::string Usuario;
    std::string Senha;
    // Folder of the rights file (with or without a trailing separator).
    std::string ProgramFolder;
    TAcessoGerencial CDS_Acesso_Gerencial;

    TEdit Edit1{"Edit1"};
    TEdit Edit2{"Edit2"};
    TSpeedButton SpSair{"SpSair", "Sair"};
    TMenuItem N3{"N3", "Sair"};

    // Opens (creating when missing) the rights file.
    void FormCreate();
    void Edit1KeyPress(char& key);
    void Edit2KeyPress(char& key);
    void Edit1KeyDown(int key) { if (key == KeyEscape) Close(); }
    void Edit2KeyDown(int key) { if (key == KeyEscape) Close(); }
    void SpSairClick() { Close(); }
    void Sair1Click() { Close(); }
    void N3Click() { SpSairClick(); }
    void Image1Click() {}

    // True once the manager window was opened.
    bool ManagerOpened() const { return managerOpened_; }

protected:
    void ClearGlobal() override;

private:
    void Access();
    ManagerOpener openManager_;
    bool managerOpened_ = false;
};

extern TForm_Usuariopdv* Form_Usuariopdv;
extern TForm_Gerencial* Form_Gerencial;

} // namespace frontend
