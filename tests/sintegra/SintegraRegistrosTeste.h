#pragma once
// Shared by the tests of registers 50 to 75: a clean declaration of
// February 2017 for a company of São Paulo, the reading of the written file
// and the check of a line against a register's official layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/DateTime.h"
#include "core/Files.h"
#include "sintegra/Sintegra.h"

namespace sintegra_teste {

using namespace sintegra;
namespace fs = std::filesystem;

// Text padded with blanks to n characters (expectations are written as the
// bytes of the file; they are ASCII unless a test says otherwise).
inline std::string Pad(std::string texto, size_t n) {
    texto.resize(n, ' ');
    return texto;
}

inline core::TDateTime Data(int ano, int mes, int dia, int hora = 0) {
    return core::EncodeDateTime(ano, mes, dia, hora, 0, 0);
}

inline core::Currency Valor(double v) { return core::Currency::FromDouble(v); }

inline std::vector<std::string> Linhas(const std::string& bytes) {
    std::vector<std::string> linhas;
    size_t inicio = 0;
    while (inicio < bytes.size()) {
        size_t fim = bytes.find("\r\n", inicio);
        if (fim == std::string::npos) {
            linhas.push_back(bytes.substr(inicio));
            break;
        }
        linhas.push_back(bytes.substr(inicio, fim - inicio));
        inicio = fim + 2;
    }
    return linhas;
}

// The lines that begin with the given register type ("50", "60M" ...).
inline std::vector<std::string> DoTipo(const std::vector<std::string>& linhas, const std::string& tipo) {
    std::vector<std::string> r;
    for (const std::string& l : linhas)
        if (l.rfind(tipo, 0) == 0) r.push_back(l);
    return r;
}

// One field of a register as the official layout gives it: position from
// 1, size, and format: 'N' digits only, 'D' a date yyyymmdd (digits only,
// a real day), 'X' any text, 'B' blanks only.
struct CampoLeiaute {
    const char* nome;
    size_t posicao;
    size_t tamanho;
    char formato;
};
using Leiaute = std::vector<CampoLeiaute>;

// Cuts a line into the fields of its layout, checking that the layout
// covers the 126 positions without gaps and that every field holds what its
// format allows. Returns the fields' texts in order.
inline std::vector<std::string> Campos(const std::string& linha, const Leiaute& leiaute) {
    std::vector<std::string> valores;
    EXPECT_EQ(linha.size(), 126u) << linha;
    if (linha.size() != 126u) return valores;
    size_t esperada = 1;
    for (const CampoLeiaute& c : leiaute) {
        EXPECT_EQ(c.posicao, esperada) << c.nome << ": o leiaute deve cobrir a linha sem buracos";
        esperada = c.posicao + c.tamanho;
        std::string v = linha.substr(c.posicao - 1, c.tamanho);
        switch (c.formato) {
        case 'N':
            EXPECT_EQ(v.find_first_not_of("0123456789"), std::string::npos) << c.nome << " = \"" << v << "\"";
            break;
        case 'D': {
            if (v.size() != 8u || v.find_first_not_of("0123456789") != std::string::npos) {
                ADD_FAILURE() << c.nome << " = \"" << v << "\" não é uma data";
                break;
            }
            int ano = std::stoi(v.substr(0, 4)), mes = std::stoi(v.substr(4, 2)), dia = std::stoi(v.substr(6, 2));
            EXPECT_TRUE(core::IsValidDate(ano, mes, dia)) << c.nome << " = \"" << v << "\"";
            break;
        }
        case 'B':
            EXPECT_EQ(v, std::string(c.tamanho, ' ')) << c.nome;
            break;
        default:
            break;
        }
        valores.push_back(v);
    }
    EXPECT_EQ(esperada, 127u) << "o leiaute deve terminar na posição 126";
    return valores;
}

// Register 90 read back: the count of each type and the total ("99").
inline std::vector<std::pair<std::string, int>> Totais90(const std::vector<std::string>& linhas) {
    std::vector<std::pair<std::string, int>> pares;
    for (const std::string& l : DoTipo(linhas, "90")) {
        std::string area = l.substr(30, 90);
        for (size_t i = 0; i + 10 <= area.size() && area[i] != ' '; i += 10)
            pares.emplace_back(area.substr(i, 2), std::stoi(area.substr(i + 2, 8)));
    }
    return pares;
}

// A clean declaration: period February 2017, a valid company of São Paulo,
// today 15 March 2017, every failed check collected in `erros`.
class DeclaracaoTeste : public ::testing::Test {
protected:
    void SetUp() override {
        core::SetClock([] { return Data(2017, 3, 15, 10); });
        pasta = fs::temp_directory_path() /
                ("sintegra_reg_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(pasta);
        fs::create_directories(pasta);
        arquivo = (pasta / "SINTEGRA.TXT").string();

        erros.clear();
        s = GetSintegra();
        s->OnErro = [this](const std::string& e) { erros.push_back(e); };
        s->DataInicial = Data(2017, 2, 1);
        s->DataFinal = Data(2017, 2, 28);
        s->NatOperacao = TCodIdentificaOper::opeTotal;
        const IEmpresa& e = s->GetEmpresa();
        e->RazaoSocial = "MERCADO EXEMPLO LTDA";
        e->Municipio = "SAO PAULO";
        e->SetUF("SP");
        e->SetCNPJ("11222333000181");
        e->SetInscEstadual("110042490114");
        e->SetFone("1133334444");
        e->Endereco = "AVENIDA PAULISTA";
        e->Numero = 1000;
        e->Bairro = "BELA VISTA";
        e->CEP = "01310100";
        e->Responsavel = "JOSE DA SILVA";
    }
    void TearDown() override {
        core::SetClock({});
        fs::remove_all(pasta);
    }

    // Writes the file and returns its lines; every line must be 126 bytes.
    std::vector<std::string> Gera() {
        s->GerarArquivo(arquivo);
        std::string bytes = core::ReadFileBytes(arquivo);
        EXPECT_TRUE(bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n");
        std::vector<std::string> linhas = Linhas(bytes);
        if (!s->ExibirSeparadores) {
            for (const std::string& l : linhas) EXPECT_EQ(l.size(), 126u) << l;
        }
        return linhas;
    }

    // A product valid for the whole period.
    IProduto Produto(const std::string& codigo, const std::string& descricao = "PRODUTO") {
        IProduto p = s->GetProduto()->New();
        p->CodProduto = codigo;
        p->Descricao = descricao;
        p->Unidade = "UN";
        p->CodNCM = "22030000";
        p->ValidadeInicial = Data(2017, 2, 1);
        p->ValidadeFinal = Data(2017, 2, 28);
        p->AliquotaICMS = Valor(18);
        return p;
    }

    bool TemErro(const std::string& mensagem) const {
        return std::find(erros.begin(), erros.end(), mensagem) != erros.end();
    }

    fs::path pasta;
    std::string arquivo;
    ISintegra s;
    std::vector<std::string> erros;
};

} // namespace sintegra_teste
