// Generation of the Sintegra file: the frame, registers 10, 11 and 90, the
// checks of the period and the company, and the failures of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/DateTime.h"
#include "core/Files.h"
#include "sintegra/Sintegra.h"

using namespace sintegra;
namespace fs = std::filesystem;

namespace {

// Windows-1252 bytes padded with blanks to n bytes (test expectations are
// written as the bytes of the file).
std::string Pad(std::string bytes, size_t n) {
    // Counts bytes, so an accented letter must already be a single Windows-1252 byte. A text
    // longer than n is cut.
    bytes.resize(n, ' ');
    return bytes;
}

// Splits at CR LF pairs. A final pair adds no empty line, and a lone CR or LF stays inside its
// line, which ConfereMoldura relies on to find stray breaks.
std::vector<std::string> Linhas(const std::string& bytes) {
    std::vector<std::string> linhas;
    size_t inicio = 0;
    while (inicio < bytes.size()) {
        size_t fim = bytes.find("\r\n", inicio);
        if (fim == std::string::npos) {
            linhas.push_back(bytes.substr(inicio));   // a last line without CR LF
            break;
        }
        linhas.push_back(bytes.substr(inicio, fim - inicio));
        // Skips both bytes of the pair. When it was the last thing in the file, inicio reaches the
        // size and the loop ends.
        inicio = fim + 2;
    }
    return linhas;
}

core::TDateTime Data(int ano, int mes, int dia, int hora = 0) {
    return core::EncodeDateTime(ano, mes, dia, hora, 0, 0);
}

class SintegraArquivo : public ::testing::Test {
protected:
    // Also called by hand between the cases of one test, so it must work when run again: it
    // empties the folder, clears the messages and takes a new generator.
    void SetUp() override {
        // The clock is fixed because the final date is compared with today; on 15 March 2017 the
        // February period is already over.
        core::SetClock([] { return Data(2017, 3, 15, 10); });
        // The process number and the test name keep tests that run at the same time out of each
        // other's folder.
        pasta = fs::temp_directory_path() /
                ("sintegra_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(pasta);
        fs::create_directories(pasta);
        arquivo = (pasta / "SINTEGRA.TXT").string();

        erros.clear();
        s = GetSintegra();
        // Messages are kept in order of arrival, and the tests compare the complete list, so a
        // check that moves or fires twice is noticed.
        s->OnErro = [this](const std::string& e) { erros.push_back(e); };
        s->DataInicial = Data(2017, 2, 1);
        s->DataFinal = Data(2017, 2, 28);
        s->NatOperacao = TCodIdentificaOper::opeTotal;
        s->Finalidade = TCodFinalidade::finNormal;
        const IEmpresa& e = s->GetEmpresa();
        e->RazaoSocial = "MERCADO EXEMPLO LTDA";
        e->Municipio = "SÃO PAULO";
        // The state in lower case and the punctuated numbers below are deliberate: the expected
        // lines hold SP and bare digits, so each run also covers the normalising.
        e->SetUF("sp");
        e->SetCNPJ("11.222.333/0001-81");
        e->SetInscEstadual("110.042.490.114");
        e->SetFone("(11) 3333-4444");
        e->Fax = "1133335555";
        e->Endereco = "AVENIDA PAULISTA";
        e->Numero = 1000;
        e->Complemento = "CONJ 12";
        e->Bairro = "BELA VISTA";
        e->CEP = "01310-100";
        e->Responsavel = "JOSÉ DA SILVA";
    }
    void TearDown() override {
        // An empty function takes the fixed clock away, so it does not leak into tests that run
        // later in the same process.
        core::SetClock({});
        fs::remove_all(pasta);
    }

    std::string Gera() {
        // A false result is accepted as long as a message explains it. This needs the OnErro set
        // by SetUp; a test that removes the handler and expects errors has to call GerarArquivo
        // itself.
        EXPECT_TRUE(s->GerarArquivo(arquivo) || !erros.empty());
        return core::ReadFileBytes(arquivo);
    }
    std::vector<std::string> GeraLinhas() { return Linhas(Gera()); }
    // Every line of the file: 126 bytes followed by CR LF, nothing else.
    void ConfereMoldura(const std::string& bytes) {
        // Fatal on purpose: with fewer than two bytes the subtraction below would wrap around and
        // substr would throw.
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        for (const std::string& l : Linhas(bytes)) {
            EXPECT_EQ(l.size(), 126u) << l;
            // The lines were split at CR LF pairs, so anything found here is a single CR or LF
            // that came from a field.
            EXPECT_EQ(l.find_first_of("\r\n"), std::string::npos) << l;
        }
    }
    // Lists folders as well as files, in no fixed order. The tests compare it with one name or
    // none, which shows that no working file was left beside the target.
    std::vector<std::string> ArquivosNaPasta() const {
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(pasta)) nomes.push_back(entrada.path().filename().string());
        return nomes;
    }

    fs::path pasta;
    std::string arquivo;
    ISintegra s;
    std::vector<std::string> erros;
};

// The closing 331 is three fields of one character: structure 3, nature 3 for opeTotal and purpose
// 1 for finNormal. The sizes add up to 126.
const std::string kLinha10 = "10" "11222333000181" "110042490114  " + Pad("MERCADO EXEMPLO LTDA", 35) +
                             Pad("S\xC3O PAULO", 30) + "SP" "1133335555" "20170201" "20170228" "331";
// Numbers are filled with zeros on the left: 1000 becomes 01000 in five positions and the ten
// digits of the telephone become twelve.
const std::string kLinha11 = "11" + Pad("AVENIDA PAULISTA", 34) + "01000" + Pad("CONJ 12", 22) + Pad("BELA VISTA", 15) +
                             "01310100" + Pad("JOS\xC9 DA SILVA", 28) + "001133334444";
// The single pair is type 99 with count 3: registers 10 and 11 plus this line itself. The last six
// positions are five blanks and the number of 90 lines.
const std::string kLinha90 = "90" "11222333000181" "110042490114  " + Pad("9900000003", 90) + "     1";

// ---------------------------------------------------------------------------
// The file of a declaration with the company only

TEST_F(SintegraArquivo, DeclaracaoSoComEmpresaGeraTresLinhas) {
    ASSERT_TRUE(s->GerarArquivo(arquivo));
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(erros.empty()) << erros.front();
    EXPECT_EQ(s->QuantidadeErros(), 0);
    std::string bytes = core::ReadFileBytes(arquivo);
    EXPECT_EQ(bytes, kLinha10 + "\r\n" + kLinha11 + "\r\n" + kLinha90 + "\r\n");
    ConfereMoldura(bytes);
    EXPECT_EQ(ArquivosNaPasta(), std::vector<std::string>{"SINTEGRA.TXT"});
}

// The fields of registers 10, 11 and 90 as the official layout gives them:
// position, size and format (N: digits only, X: text).
struct CampoLeiaute {
    const char* nome;
    // Counted from 1 as in the layout, so reading a field from a string needs posicao - 1.
    size_t posicao;
    size_t tamanho;
    char formato;
};

const CampoLeiaute kLeiaute10[] = {
    {"Tipo", 1, 2, 'N'},          {"CNPJ", 3, 14, 'N'},          {"Inscrição estadual", 17, 14, 'X'},
    {"Nome", 31, 35, 'X'},        {"Município", 66, 30, 'X'},    {"UF", 96, 2, 'X'},
    {"Fax", 98, 10, 'N'},         {"Data inicial", 108, 8, 'N'}, {"Data final", 116, 8, 'N'},
    {"Estrutura", 124, 1, 'X'},   {"Natureza", 125, 1, 'X'},     {"Finalidade", 126, 1, 'X'},
};
const CampoLeiaute kLeiaute11[] = {
    {"Tipo", 1, 2, 'N'},         {"Logradouro", 3, 34, 'X'}, {"Número", 37, 5, 'N'},
    {"Complemento", 42, 22, 'X'}, {"Bairro", 64, 15, 'X'},    {"CEP", 79, 8, 'N'},
    {"Contato", 87, 28, 'X'},     {"Telefone", 115, 12, 'N'},
};

// Walks the fields while keeping the position where the next one must start: CNPJ at 3 with 14
// characters puts the registration at 17. After the last field that position has to be 127, or the
// table does not cover the 126 characters. The line must be long enough, since substr throws when
// a field starts past its end.
template <size_t N>
std::vector<std::string> Campos(const std::string& linha, const CampoLeiaute (&leiaute)[N]) {
    std::vector<std::string> valores;
    size_t esperada = 1;
    for (const CampoLeiaute& c : leiaute) {
        EXPECT_EQ(c.posicao, esperada) << c.nome << ": os campos devem cobrir a linha sem buracos";
        esperada = c.posicao + c.tamanho;
        std::string v = linha.substr(c.posicao - 1, c.tamanho);
        // Text fields are not checked here; their values are returned and compared by the caller.
        if (c.formato == 'N') {
            EXPECT_EQ(v.find_first_not_of("0123456789"), std::string::npos) << c.nome << " = \"" << v << "\"";
        }
        valores.push_back(v);
    }
    EXPECT_EQ(esperada, 127u);
    return valores;
}

TEST_F(SintegraArquivo, Registros10E11ConferemCampoACampoComOLeiaute) {
    // Both values differ from those of SetUp, so the codes 1 and 5 at the end of register 10 show
    // that the settings reach the line, and not just the defaults 3 and 1.
    s->NatOperacao = TCodIdentificaOper::opeInterestSubTributaria;
    s->Finalidade = TCodFinalidade::finDesfazimento;
    auto linhas = GeraLinhas();
    ASSERT_EQ(linhas.size(), 3u);

    auto r10 = Campos(linhas[0], kLeiaute10);
    std::vector<std::string> esperado10 = {"10", "11222333000181", Pad("110042490114", 14),
                                           Pad("MERCADO EXEMPLO LTDA", 35), Pad("S\xC3O PAULO", 30), "SP",
                                           "1133335555", "20170201", "20170228", "3", "1", "5"};
    EXPECT_EQ(r10, esperado10);

    auto r11 = Campos(linhas[1], kLeiaute11);
    std::vector<std::string> esperado11 = {"11", Pad("AVENIDA PAULISTA", 34), "01000", Pad("CONJ 12", 22),
                                           Pad("BELA VISTA", 15), "01310100", Pad("JOS\xC9 DA SILVA", 28),
                                           "001133334444"};
    EXPECT_EQ(r11, esperado11);

    // Register 90: type, CNPJ, registration, then pairs of type (2) and
    // count (8) from position 31, blanks, and the number of 90 lines at 126.
    const std::string& r90 = linhas[2];
    EXPECT_EQ(r90.substr(0, 2), "90");
    EXPECT_EQ(r90.substr(2, 14), "11222333000181");
    EXPECT_EQ(r90.substr(16, 14), Pad("110042490114", 14));
    // Types 10 and 11 get no pair of their own, so the total is the first and only one here.
    EXPECT_EQ(r90.substr(30, 2), "99");
    EXPECT_EQ(r90.substr(32, 8), "00000003");
    // 80 positions left of the area for pairs, which ends at 120, plus the five blanks before the
    // number of 90 lines.
    EXPECT_EQ(r90.substr(40, 85), std::string(85, ' '));
    EXPECT_EQ(r90.substr(125, 1), "1");
}

// The text SEM NÚMERO appears only when the number is 0 and the complement is blank. A complement
// that was given stays, and a house with a number keeps a blank field.
TEST_F(SintegraArquivo, ComplementoDoRegistro11) {
    struct Caso {
        int numero;
        const char* complemento;
        std::string numeroEsperado, complementoEsperado;
    } casos[] = {
        {0, "", "00000", Pad("SEM N\xDAMERO", 22)},
        {0, "   ", "00000", Pad("SEM N\xDAMERO", 22)},
        {0, "APTO 1", "00000", Pad("APTO 1", 22)},
        {12, "", "00012", std::string(22, ' ')},
    };
    for (const auto& c : casos) {
        s->GetEmpresa()->Numero = c.numero;
        s->GetEmpresa()->Complemento = c.complemento;
        auto linhas = GeraLinhas();
        ASSERT_EQ(linhas.size(), 3u);
        EXPECT_EQ(linhas[1].substr(36, 5), c.numeroEsperado);
        EXPECT_EQ(linhas[1].substr(41, 22), c.complementoEsperado) << c.numero << " \"" << c.complemento << "\"";
        EXPECT_EQ(linhas[1].size(), 126u);
    }
}

// ---------------------------------------------------------------------------
// Checks of the period

TEST_F(SintegraArquivo, VerificacoesDoPeriodo) {
    // The cases pin the limits. A time on the last day still counts as that day, and 1993 itself
    // is refused. 28 February passes as the last day of a month, so only its order against 1 March
    // is reported. With no dates no check stops the others, hence five messages.
    struct Caso {
        const char* nome;
        core::TDateTime inicial, final;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"mês inteiro", Data(2017, 2, 1), Data(2017, 2, 28), {}},
        {"data final com hora", Data(2017, 2, 1), Data(2017, 2, 28, 14), {}},
        {"final antes do último dia", Data(2017, 2, 1), Data(2017, 2, 27),
         {"Geração: Data final deve corresponder ao último dia do mês informado!"}},
        {"inicial depois do primeiro dia", Data(2017, 2, 2), Data(2017, 2, 28),
         {"Geração: Data inicial deve corresponder ao primeiro dia do mês informado!"}},
        {"final depois de hoje", Data(2017, 3, 1), Data(2017, 3, 31),
         {"Geração: Data Final \"31/03/2017\" não pode ser superior a Data Atual \"15/03/2017\"!"}},
        {"ano de 1993", Data(1993, 1, 1), Data(1993, 1, 31),
         {"Geração: O ano da data inicial do arquivo deve ser superior a 1993!"}},
        {"final antes da inicial", Data(2017, 3, 1), Data(2017, 2, 28),
         {"Data final deve se maior que a Data inicial!"}},
        {"sem período", core::TDateTime(0), core::TDateTime(0),
         {"Geração: Informe a Data Inicial do arquivo!", "Geração: Informe a Data final do arquivo!",
          "Geração: Data inicial deve corresponder ao primeiro dia do mês informado!",
          "Geração: Data final deve corresponder ao último dia do mês informado!",
          "Geração: O ano da data inicial do arquivo deve ser superior a 1993!"}},
    };
    for (const auto& c : casos) {
        // The same generator serves every case, so the collected messages have to be emptied by
        // hand; its own count restarts with each generation.
        erros.clear();
        s->DataInicial = c.inicial;
        s->DataFinal = c.final;
        bool limpo = s->GerarArquivo(arquivo);
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        EXPECT_EQ(limpo, c.mensagens.empty()) << c.nome;
        EXPECT_EQ(s->QuantidadeErros(), static_cast<int>(c.mensagens.size())) << c.nome;
        EXPECT_TRUE(core::FileExists(arquivo)) << c.nome << ": a falha de uma verificação não impede o arquivo";
    }
}

// ---------------------------------------------------------------------------
// Checks of the company

TEST_F(SintegraArquivo, EmpresaVaziaDisparaCadaVerificacaoEOArquivoSaiAssimMesmo) {
    s->SetEmpresa(nullptr);   // a new, empty company
    bool limpo = s->GerarArquivo(arquivo);
    // The order is part of the expectation: the checks headed Geração come first, then those
    // headed Empresa. An empty CNPJ or CEP is reported in both groups, but an empty registration
    // only as missing, without a second message that it is invalid.
    std::vector<std::string> esperado = {
        "Geração: Não informado: Razão Social",
        "Geração: Não informado: Municipio",
        "Geração: Não informado: Estado (UF)",
        "Geração: Não informado: CNPJ/CPF",
        "Geração: Não informado: Inscrição Estadual",
        "Geração: Não informado: Telefone para contado",
        "Geração: CEP Informado não é válido!",
        "Geração: CNPJ informado inválido",
        "Empresa: CPF/CNPJ \"\" digitado inválido!",
        "Empresa: UF digitado inválido!",
        "Empresa: CEP \"\" digitado inválido!",
    };
    EXPECT_EQ(erros, esperado);
    EXPECT_FALSE(limpo);
    EXPECT_EQ(s->QuantidadeErros(), static_cast<int>(esperado.size()));
    std::string bytes = core::ReadFileBytes(arquivo);
    ConfereMoldura(bytes);   // a blank state code still takes its two positions
    EXPECT_EQ(Linhas(bytes)[0].substr(95, 2), "  ");
}

// Each case spoils one field of a valid company. One fault can raise several messages: the CEP and
// the state registration are judged against the state, so an unknown UF makes both of them invalid
// too.
TEST_F(SintegraArquivo, MensagensDeDadosDaEmpresa) {
    struct Caso {
        const char* nome;
        // A function and not a value, because the cases change different fields, some through
        // setters that normalise and some directly.
        std::function<void(TEmpresa&)> altera;
        std::vector<std::string> mensagens;
    } casos[] = {
        {"CNPJ com dígito errado", [](TEmpresa& e) { e.SetCNPJ("11222333000182"); },
         {"Geração: CNPJ informado inválido", "Empresa: CPF/CNPJ \"11222333000182\" digitado inválido!"}},
        {"inscrição errada", [](TEmpresa& e) { e.SetInscEstadual("110042491114"); },
         {"Geração: Inscrição Estadual informada inválida!",
          "Empresa: Inscrição Estadual \"110042491114\" inválida!"}},
        {"UF inexistente", [](TEmpresa& e) { e.SetUF("XX"); },
         {"Geração: CEP Informado não é válido!", "Geração: Inscrição Estadual informada inválida!",
          "Empresa: Inscrição Estadual \"110042490114\" inválida!", "Empresa: UF digitado inválido!",
          "Empresa: CEP \"01310-100\" digitado inválido!"}},
        {"fax de 11 caracteres", [](TEmpresa& e) { e.Fax = "11333355556"; }, {"Empresa: Fax digitado inválido!"}},
        {"número grande demais", [](TEmpresa& e) { e.Numero = 100000; }, {"Empresa: Número digitado inválido!", "Registro 11: Numero \"100000\" não cabe nas 5 posições do campo!"}},
        {"número negativo", [](TEmpresa& e) { e.Numero = -1; },
         {"Empresa: Número digitado inválido!", "Registro 11: Numero \"-1\" negativo em campo numérico!"}},
        {"CEP de outro estado", [](TEmpresa& e) { e.CEP = "20000000"; },
         {"Geração: CEP Informado não é válido!", "Empresa: CEP \"20000000\" digitado inválido!"}},
        // A CEP that does not begin with a number is an invalid CEP, not
        // the end of the generation.
        {"CEP pontuado", [](TEmpresa& e) { e.CEP = "01.310-100"; },
         {"Geração: CEP Informado não é válido!", "Empresa: CEP \"01.310-100\" digitado inválido!"}},
        {"CEP com letras", [](TEmpresa& e) { e.CEP = "ABCDE-FGH"; },
         {"Geração: CEP Informado não é válido!", "Empresa: CEP \"ABCDE-FGH\" digitado inválido!"}},
        {"telefone sem dígitos", [](TEmpresa& e) { e.SetFone("sem telefone"); },
         {"Geração: Não informado: Telefone para contado"}},
        {"razão social em branco", [](TEmpresa& e) { e.RazaoSocial = " \t "; },
         {"Geração: Não informado: Razão Social"}},
    };
    for (const auto& c : casos) {
        // Run again by hand because the damage of the last case would otherwise add its messages
        // to the next. TearDown still runs once, at the end.
        SetUp();   // a fresh, valid declaration for each case
        c.altera(*s->GetEmpresa());
        EXPECT_FALSE(s->GerarArquivo(arquivo)) << c.nome;
        EXPECT_EQ(erros, c.mensagens) << c.nome;
        // Wrong data must not shift the columns: the line keeps its 126 bytes even when the
        // company is refused.
        ConfereMoldura(core::ReadFileBytes(arquivo));
    }
}

// Punctuation is dropped and the fax filled with zeros on the left: eight digits become
// 0033334444. The punctuated CEP is still reported as invalid, yet its digits reach the file, so
// the generation returns false here and Gera accepts it because of the messages.
TEST_F(SintegraArquivo, CamposNumericosDoArquivoLevamSoDigitos) {
    s->GetEmpresa()->Fax = "3333-4444";
    s->GetEmpresa()->CEP = "01.310-100";
    auto linhas = GeraLinhas();
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0].substr(97, 10), "0033334444");
    EXPECT_EQ(linhas[1].substr(78, 8), "01310100");
}

// A number too wide for its field never reaches the file as another number:
// the field is marked; a fax number is text and keeps its first digits.
TEST_F(SintegraArquivo, ValoresQueNaoCabemSaoApontadosEMarcados) {
    // Six digits for a field of five. Writing the first or the last five would give a believable
    // but wrong number, so the field is filled with asterisks.
    s->GetEmpresa()->Numero = 100000;
    s->GetEmpresa()->Fax = "12345678901";
    auto linhas = GeraLinhas();
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[1].substr(36, 5), "*****");
    EXPECT_EQ(linhas[0].substr(97, 10), "1234567890");
    // Two messages for the number, one from the company check and one from register 11, and one
    // for the fax of 11 characters.
    EXPECT_EQ(s->QuantidadeErros(), 3);
}

TEST_F(SintegraArquivo, TextoForaDoCodigoDePaginaOuComQuebrasNaoDesalinhaALinha) {
    s->GetEmpresa()->RazaoSocial = "MERCADO ő 😀\r\nLTDA";
    s->GetEmpresa()->Bairro = "VILA\tNOVA";
    std::string bytes = Gera();
    ConfereMoldura(bytes);
    auto linhas = Linhas(bytes);
    ASSERT_EQ(linhas.size(), 3u);
    // Each character without a Windows-1252 code becomes one question mark, however many bytes it
    // had in UTF-8. CR and LF become a blank each, which gives the two blanks before LTDA.
    EXPECT_EQ(linhas[0].substr(30, 35), Pad("MERCADO ? ?  LTDA", 35));
    EXPECT_EQ(linhas[1].substr(63, 15), Pad("VILA NOVA", 15));
}

TEST_F(SintegraArquivo, FalhaSemOnErroAindaVoltaFalso) {
    // Errors are counted even when nobody listens, so the return value and QuantidadeErros are the
    // only signs of failure left.
    s->OnErro = nullptr;
    s->GetEmpresa()->SetCNPJ("11222333000182");
    EXPECT_FALSE(s->GerarArquivo(arquivo));
    // A wrong check digit is reported twice, once by the general checks and once by the company
    // block.
    EXPECT_EQ(s->QuantidadeErros(), 2);
    EXPECT_TRUE(core::FileExists(arquivo));
    // The count starts again with each generation.
    s->GetEmpresa()->SetCNPJ("11222333000181");
    EXPECT_TRUE(s->GerarArquivo(arquivo));
    EXPECT_EQ(s->QuantidadeErros(), 0);
}

// ---------------------------------------------------------------------------
// Failures of the file

TEST_F(SintegraArquivo, NomeEmBrancoLevantaAntesDeQualquerVerificacao) {
    s->DataInicial = core::TDateTime(0);   // would fire checks if they ran
    for (const char* nome : {"", "   ", "\t"}) {
        try {
            s->GerarArquivo(nome);
            // Not fatal, so the remaining names are still tried.
            ADD_FAILURE() << "devia levantar para \"" << nome << "\"";
        } catch (const ESintegraException& e) {
            EXPECT_STREQ(e.what(), "Caminho/Nome do arquivo não informado!");
        }
    }
    // The date set to zero would have left messages here, so an empty list proves that the name is
    // examined first.
    EXPECT_TRUE(erros.empty());
    EXPECT_TRUE(ArquivosNaPasta().empty());
}

TEST_F(SintegraArquivo, PastaInexistenteLevantaDepoisDasVerificacoesDoPeriodo) {
    // The 27th makes one period check fire. Its message must be there although the generation then
    // throws, which shows that those checks run before the missing folder is met.
    s->DataFinal = Data(2017, 2, 27);
    std::string destino = (pasta / "nao-existe" / "SINTEGRA.TXT").string();
    EXPECT_THROW(s->GerarArquivo(destino), ESintegraException);
    EXPECT_EQ(erros, std::vector<std::string>{"Geração: Data final deve corresponder ao último dia do mês informado!"});
    // The generator does not create folders for its target.
    EXPECT_FALSE(fs::exists(pasta / "nao-existe"));
    EXPECT_TRUE(ArquivosNaPasta().empty());
}

TEST_F(SintegraArquivo, DestinoQueNaoPodeSerGravadoLevantaESemRestos) {
    fs::create_directories(arquivo);   // the target name is taken by a folder
    EXPECT_THROW(s->GerarArquivo(arquivo), ESintegraException);
    EXPECT_TRUE(fs::is_directory(arquivo));
    // The only entry is the folder that took the name, so the failed attempt left nothing beside
    // it.
    EXPECT_EQ(ArquivosNaPasta(), std::vector<std::string>{"SINTEGRA.TXT"});
}

TEST_F(SintegraArquivo, GeracaoInterrompidaNaoDeixaArquivoParcial) {
    {
        // The inner block closes the stream, so the old content is on disk before the generator
        // runs.
        std::ofstream antigo(arquivo, std::ios::binary);
        antigo << "ARQUIVO ANTERIOR";
    }
    // An unknown state makes sure that a message headed Empresa arrives, which is what the handler
    // below waits for.
    s->GetEmpresa()->SetUF("XX");
    s->OnErro = [this](const std::string& e) {
        erros.push_back(e);
        // Fails in the middle of the first block of the file.
        if (e.rfind("Empresa:", 0) == 0) throw std::runtime_error("falha no meio da geração");
    };
    try {
        s->GerarArquivo(arquivo);
        ADD_FAILURE() << "devia levantar";
    } catch (const ESintegraException& e) {
        EXPECT_STREQ(e.what(), "falha no meio da geração");
    }
    // The old file survives byte for byte, and no partial or working file stays in the folder.
    EXPECT_EQ(core::ReadFileBytes(arquivo), "ARQUIVO ANTERIOR");
    EXPECT_EQ(ArquivosNaPasta(), std::vector<std::string>{"SINTEGRA.TXT"});

    // Without the failure the same generator replaces the old file.
    s->OnErro = nullptr;
    // The state has to be put right as well: the handler is gone, but an unknown UF would still
    // make the result false.
    s->GetEmpresa()->SetUF("SP");
    EXPECT_TRUE(s->GerarArquivo(arquivo));
    ConfereMoldura(core::ReadFileBytes(arquivo));
}

// ---------------------------------------------------------------------------
// Diagnostic form

TEST_F(SintegraArquivo, SeparadoresMarcamOsCamposAjustados) {
    // In this form a bar follows each fitted field, so lines grow beyond 126 bytes and
    // ConfereMoldura does not apply.
    s->ExibirSeparadores = true;
    auto linhas = GeraLinhas();
    ASSERT_EQ(linhas.size(), 3u);
    const std::string& r10 = linhas[0];
    EXPECT_EQ(r10.rfind("1011222333000181|110042490114  |", 0), 0u) << r10;
    // The state has no bar after it and the fax has one: only fields that were padded or cut to
    // size are marked.
    EXPECT_NE(r10.find("|SP1133335555|"), std::string::npos) << r10;
    // 21 characters: two dates of 8, two bars and the three codes, which have no bar between them.
    EXPECT_EQ(r10.substr(r10.size() - 21), "20170201|20170228|331") << r10;
    EXPECT_EQ(linhas[1].substr(0, 8), "11AVENID");
    EXPECT_NE(linhas[1].find("|01000|"), std::string::npos);
    EXPECT_EQ(linhas[2].substr(linhas[2].size() - 7), "     1|");
}

// ---------------------------------------------------------------------------
// Register 90

TEST_F(SintegraArquivo, Registro90ComOnzeTiposOcupaDuasLinhas) {
    // The block is filled by hand, so register 90 can be tested without building a declaration
    // that has all these types.
    TBlocoSintegra anteriores;
    // Eleven types are listed, from 50 to 75. Subtypes count under their first two digits: the
    // five kinds of 60 give 6000000005, and 61 with 61R gives 6100000002.
    for (const char* linha : {"10", "11", "50", "50", "51", "53", "54", "54", "54", "55", "60M", "60A", "60D", "60I",
                              "60R", "61", "61R", "70", "71", "74", "75"})
        anteriores.Registro(linha);
    anteriores.Regua("50CNPJ---------- IE------------");   // rulers are not records
    TBlocoSintegra b90 = s->EscreverRegistro90(anteriores);
    auto linhas = Linhas(b90.Texto());
    ASSERT_EQ(linhas.size(), 2u);
    const std::string inicio = "90" "11222333000181" "110042490114  ";
    // Nine pairs of ten characters fill the 90 positions, so the other two types and the total go
    // to a second line. Both lines repeat the company's data and the number of 90 lines.
    EXPECT_EQ(linhas[0], inicio +
                             "5000000002" "5100000001" "5300000001" "5400000003" "5500000001"
                             "6000000005" "6100000002" "7000000001" "7100000001" +
                             "     2");
    // The total is 23: the 21 records above, with 10 and 11 included, plus the two lines of
    // register 90 themselves.
    EXPECT_EQ(linhas[1], inicio + Pad("7400000001" "7500000001" "9900000023", 90) + "     2");
    EXPECT_EQ(b90.Contagem(90), 2);
}

TEST_F(SintegraArquivo, Registro90OmiteTiposSemRegistros) {
    TBlocoSintegra anteriores;
    anteriores.Registro("10");
    anteriores.Registro("11");
    anteriores.Registro("75");
    auto linhas = Linhas(s->EscreverRegistro90(anteriores).Texto());
    ASSERT_EQ(linhas.size(), 1u);
    // The pair for 75 comes first because absent types take no space. The total 4 is the three
    // records and this line.
    EXPECT_EQ(linhas[0].substr(30, 20), "7500000001" "9900000004");
    EXPECT_EQ(linhas[0].size(), 126u);
}

// ---------------------------------------------------------------------------
// Products and clearing

TEST_F(SintegraArquivo, VerificaProdutoComparaExatamente) {
    EXPECT_FALSE(s->VerificaProduto("ABC"));
    // New puts the product in the list and returns it, so the code set afterwards is found by the
    // search.
    s->GetProduto()->New()->CodProduto = "ABC";
    EXPECT_TRUE(s->VerificaProduto("ABC"));
    EXPECT_FALSE(s->VerificaProduto("abc"));
    EXPECT_FALSE(s->VerificaProduto(" ABC"));
    EXPECT_FALSE(s->VerificaProduto(""));
}

TEST_F(SintegraArquivo, LimparRegistrosEsvaziaTodasAsListas) {
    // One entry in each of the eight lists. A count is never negative, so a sum of zero below
    // means that each list is empty.
    s->GetNF()->New();
    s->GetCFReducao()->New();
    s->GetCFResumoMes()->New();
    s->GetNFC()->New();
    s->GetNFCResumoMes()->New();
    s->GetProduto()->New();
    s->GetGNRE()->New();
    s->GetInventario()->New();
    s->LimparRegistros();
    EXPECT_EQ(s->GetNF()->Count() + s->GetCFReducao()->Count() + s->GetCFResumoMes()->Count() +
                  s->GetNFC()->Count() + s->GetNFCResumoMes()->Count() + s->GetProduto()->Count() +
                  s->GetGNRE()->Count() + s->GetInventario()->Count(),
              0);
    // The company, the period and the settings stay for the next declaration.
    EXPECT_EQ(s->GetEmpresa()->GetCNPJ(), "11222333000181");
    // LimparRegistros must leave these alone, because a caller fills the lists for the next
    // declaration without setting them again.
    EXPECT_EQ(s->DataFinal, Data(2017, 2, 28));
    EXPECT_EQ(s->NatOperacao, TCodIdentificaOper::opeTotal);
    EXPECT_TRUE(static_cast<bool>(s->OnErro));
    EXPECT_EQ(s->GetVersao(), "3.0a");
}

} // namespace
