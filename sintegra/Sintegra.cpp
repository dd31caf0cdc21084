/*
 * Builds a Sintegra file from the company data and the record lists. Each group of registers is
 * written into a TBlocoSintegra, which keeps its lines in memory pieces and counts them by their
 * two-digit type. GerarArquivo runs the checks, joins the blocks in ascending register order,
 * derives register 90 from the counts so far, then converts the text to Windows-1252 and writes
 * it. A failed check does not stop this: DispararErro counts it and calls OnErro, so a file can be
 * written while GerarArquivo returns false. An exception before the write leaves no new file.
 */
#include "sintegra/Sintegra.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/CodePage.h"
#include "core/Files.h"
#include "core/Text.h"

namespace sintegra {

// ---------------------------------------------------------------------------
// TBlocoSintegra

TBlocoSintegra::TParte::TParte(std::size_t capacidade) : FCapacidade(capacidade) {
    // Each piece has a mapping of its own, so releasing it gives the memory straight back to the
    // system. The capacity must not be zero, as mmap refuses an empty mapping; Acrescenta asks for
    // at least the two bytes of a line ending.
    void* p = ::mmap(nullptr, capacidade, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    FDados = static_cast<char*>(p);
}

// The source is left with a null pointer, so its destructor unmaps nothing. Otherwise moving a
// piece between vectors would release the same mapping twice.
TBlocoSintegra::TParte::TParte(TParte&& outra) noexcept
    : FDados(std::exchange(outra.FDados, nullptr)),
      FTamanho(std::exchange(outra.FTamanho, 0)),
      FCapacidade(std::exchange(outra.FCapacidade, 0)) {}

TBlocoSintegra::TParte::~TParte() {
    if (FDados) ::munmap(FDados, FCapacidade);
}

void TBlocoSintegra::TParte::Anexa(std::string_view texto) {
    // There is no bounds check here: the caller must already know that the text fits, as
    // Acrescenta does through Cabe.
    std::memcpy(FDados + FTamanho, texto.data(), texto.size());
    FTamanho += texto.size();
}

void TBlocoSintegra::Acrescenta(std::string_view linha) {
    // Room for the line and its CR LF is asked for together, so a line is not split between
    // pieces. ExtraiTexto1252 depends on this: it converts piece by piece, and a UTF-8 character
    // cut in two would not convert.
    const std::size_t bytes = linha.size() + 2;
    if (FPartes.empty() || !FPartes.back().Cabe(bytes)) {
        // A block's first piece is small: most blocks hold a few lines.
        const std::size_t tamanho = FPartes.empty() ? kTamanhoPrimeiraParte : kTamanhoParte;
        // A line longer than the standard piece gets a piece of exactly its own size.
        FPartes.emplace_back(std::max(bytes, tamanho));
    }
    TParte& parte = FPartes.back();
    parte.Anexa(linha);
    parte.Anexa("\r\n");
}

void TBlocoSintegra::Registro(std::string_view linha) {
    int tipo = 0;
    // "50..." gives 5 * 10 + 0 = 50. A line that does not start with two digits is counted under
    // type 0, so it still enters TotalRegistros.
    if (linha.size() >= 2 && linha[0] >= '0' && linha[0] <= '9' && linha[1] >= '0' && linha[1] <= '9')
        tipo = (linha[0] - '0') * 10 + (linha[1] - '0');
    ++FContagem[static_cast<std::size_t>(tipo)];
    Acrescenta(linha);
}

// Adds a line without counting it, so it does not appear in the totals of register 90.
void TBlocoSintegra::Regua(std::string_view linha) { Acrescenta(linha); }

void TBlocoSintegra::Anexa(TBlocoSintegra&& outro) {
    // The pieces change owner and no text is copied. The other block loses its text but keeps its
    // counts, so it should not be appended again.
    for (TParte& parte : outro.FPartes) FPartes.push_back(std::move(parte));
    outro.FPartes.clear();
    for (std::size_t tipo = 0; tipo < FContagem.size(); ++tipo) FContagem[tipo] += outro.FContagem[tipo];
}

std::string TBlocoSintegra::Texto() const {
    std::string r;
    for (const TParte& parte : FPartes) r += parte.Texto();
    return r;
}

int TBlocoSintegra::Contagem(int tipo) const {
    return tipo >= 0 && tipo < static_cast<int>(FContagem.size()) ? FContagem[static_cast<std::size_t>(tipo)] : 0;
}

int TBlocoSintegra::TotalRegistros() const {
    int total = 0;
    for (int quantidade : FContagem) total += quantidade;
    return total;
}

// Hands over the text and leaves the block without any, though its counts remain. Pieces are
// released one by one as they are copied, so the source shrinks while the result grows.
std::string TBlocoSintegra::ExtraiTexto1252() {
    std::size_t total = 0;
    for (const TParte& parte : FPartes) total += parte.Texto().size();
    std::string r;
    r.reserve(total);   // Windows-1252 never takes more bytes than UTF-8
    std::vector<TParte> partes = std::move(FPartes);
    FPartes.clear();
    for (TParte& parte : partes) {
        const std::string_view texto = parte.Texto();
        unsigned char bits = 0;
        // The combined bits stay below 0x80 only when all bytes are ASCII. Those bytes are the
        // same in Windows-1252 and can be copied without conversion.
        for (unsigned char c : texto) bits |= c;
        if (bits < 0x80)
            r += texto;
        else
            r += core::Utf8ToCodePage(texto, 1252);
        TParte liberada = std::move(parte);   // its memory goes back now
    }
    return r;
}

// ---------------------------------------------------------------------------
// TSintegra: construction and properties

TSintegra::TSintegra()
    : FEmpresa(std::make_shared<TEmpresa>()),
      FNF(std::make_shared<TNFLista>()),
      FCFReducao(std::make_shared<TCFReducaoLista>()),
      FProduto(std::make_shared<TProdutoLista>()),
      FCFResumoMes(std::make_shared<TCFResumoMesLista>()),
      FNFC(std::make_shared<TNFCLista>()),
      FNFCResumoMes(std::make_shared<TNFCResumoMesLista>()),
      FGuiaGNRE(std::make_shared<TGNRELista>()),
      FInventario(std::make_shared<TInventarioLista>()) {}

ISintegra GetSintegra() { return std::make_shared<TSintegra>(); }

namespace {
template <class T>
std::shared_ptr<T> OuNovo(std::shared_ptr<T> valor) {
    // Null becomes a new empty object, so the rest of the class can use its lists and company
    // without testing them. A valid object is shared with the caller, whose later changes are seen
    // here.
    return valor ? std::move(valor) : std::make_shared<T>();
}
} // namespace

void TSintegra::SetEmpresa(IEmpresa valor) { FEmpresa = OuNovo(std::move(valor)); }
void TSintegra::SetNF(INFLista valor) { FNF = OuNovo(std::move(valor)); }
void TSintegra::SetCFReducao(ICFReducaoLista valor) { FCFReducao = OuNovo(std::move(valor)); }
void TSintegra::SetProduto(IProdutoLista valor) { FProduto = OuNovo(std::move(valor)); }
void TSintegra::SetCFResumoMes(ICFResumoMesLista valor) { FCFResumoMes = OuNovo(std::move(valor)); }
void TSintegra::SetNFC(INFCLista valor) { FNFC = OuNovo(std::move(valor)); }
void TSintegra::SetNFCResumoMes(INFCResumoMesLista valor) { FNFCResumoMes = OuNovo(std::move(valor)); }
void TSintegra::SetGNRE(IGNRELista valor) { FGuiaGNRE = OuNovo(std::move(valor)); }
void TSintegra::SetInventario(IInventarioLista valor) { FInventario = OuNovo(std::move(valor)); }

// ---------------------------------------------------------------------------
// Checks

void TSintegra::DispararErro(const std::string& aErro) {
    // Counted even when no handler is set, so GerarArquivo still returns false. An exception from
    // the handler ends the generation before the file is written.
    ++FQuantidadeErros;
    if (OnErro) OnErro(aErro);
}

bool TSintegra::TextoEmBranco(std::string_view texto) {
    // What Trim removes: every character up to U+0020.
    for (unsigned char c : texto)
        if (c > 0x20) return false;
    return true;
}

void TSintegra::Check(std::string_view StrNaoNula, std::string_view Msg) {
    if (TextoEmBranco(StrNaoNula)) DispararErro(std::string(Msg));
}

void TSintegra::CampoNumerico(std::string& saida, __int128 numero, int largura, int decimais,
                              char32_t preenchimento, std::string_view registro, std::string_view campo) {
    // The common case, a non-negative number that fits, built in one go.
    const bool separador = ExibirSeparadores;
    // The limits keep this path inside buf: a 64-bit number has at most 20 digits, the width stays
    // below 48, and the fill must be a single byte. Anything else goes to CampoNumericoIncomum,
    // and saida is untouched until the field is known to fit.
    if (numero >= 0 && numero <= std::numeric_limits<uint64_t>::max() && preenchimento < 0x80 && largura < 48) {
        static constexpr char kPares[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        char buf[64];
        std::memset(buf, static_cast<int>(preenchimento), 48);
        char* fim = buf + 48;
        char* p = fim;
        uint64_t u = static_cast<uint64_t>(numero);
        // Digits are written from the right, two at a time. For 1234 with width 6 and fill '0',
        // the loop writes 34 and leaves 12, which is written below; p then moves back to six
        // positions before fim, giving "001234".
        while (u >= 100) {
            p -= 2;
            std::memcpy(p, kPares + 2 * (u % 100), 2);
            u /= 100;
        }
        if (u >= 10) {
            p -= 2;
            std::memcpy(p, kPares + 2 * u, 2);
        } else {
            *--p = static_cast<char>('0' + u);
        }
        // A width below 1 means no fixed width: the digits go out as they are.
        if (largura < 1 || fim - p <= largura) {
            if (fim - p < largura) p = fim - largura;   // the fill already stands before the digits
            if (separador) *fim++ = '|';
            saida.append(p, static_cast<std::size_t>(fim - p));
            return;
        }
    }

    CampoNumericoIncomum(saida, numero, largura, decimais, preenchimento, registro, campo);
}

void TSintegra::CampoNumericoIncomum(std::string& saida, __int128 numero, int largura, int decimais,
                                     char32_t preenchimento, std::string_view registro, std::string_view campo) {
    const bool separador = ExibirSeparadores;
    const std::string texto = InteiroParaTexto(numero);
    const bool cabe = largura < 1 || static_cast<int>(texto.size()) <= largura;
    if (cabe && numero >= 0) return AnexaPreenchido(saida, texto, largura, preenchimento, separador, false);

    // The number as the message shows it: its decimals after a comma.
    std::string legivel = texto;
    if (decimais > 0) {
        // The sign is left out of the digit count, so zeros go in after it. With two decimals, -5
        // becomes "-005" and then "-0,05". Only the message uses this form; the field itself gets
        // no comma.
        const std::size_t sinal = numero < 0 ? 1 : 0;
        while (legivel.size() - sinal <= static_cast<std::size_t>(decimais)) legivel.insert(sinal, 1, '0');
        legivel.insert(legivel.size() - static_cast<std::size_t>(decimais), 1, ',');
    }
    if (!cabe) {
        // A number that does not fit is reported and its field filled with asterisks, so the
        // following fields keep their columns: 1234567 in width 5 gives "*****".
        DispararErro(std::string(registro) + ": " + std::string(campo) + " \"" + legivel + "\" não cabe nas " +
                     std::to_string(largura) + " posições do campo!");
        return AnexaPreenchido(saida, std::string(static_cast<std::size_t>(largura), '*'), largura, preenchimento,
                               separador, false);
    }
    // A negative number that fits is reported too, but is still written with its sign.
    DispararErro(std::string(registro) + ": " + std::string(campo) + " \"" + legivel +
                 "\" negativo em campo numérico!");
    AnexaPreenchido(saida, texto, largura, preenchimento, separador, false);
}

void TSintegra::Check(double Valor, double Minimo, double Maximo, std::string_view Msg) {
    if (Valor < Minimo || Valor > Maximo) DispararErro(std::string(Msg));
}

std::string TSintegra::Formata(std::string_view formato, const std::vector<std::string>& argumentos) {
    std::string r;
    size_t proximo = 0;
    for (size_t i = 0; i < formato.size(); ++i) {
        char c = formato[i];
        // Both %s and %d take the next argument as ready text, and "%%" gives one percent sign:
        // "%s: 5%%" with "SP" gives "SP: 5%". A missing argument leaves nothing in its place, and
        // any other "%" is copied as it stands.
        if (c == '%' && i + 1 < formato.size()) {
            char t = formato[i + 1];
            if (t == '%') {
                r += '%';
                ++i;
                continue;
            }
            if (t == 's' || t == 'd') {
                if (proximo < argumentos.size()) r += argumentos[proximo];
                ++proximo;
                ++i;
                continue;
            }
        }
        r += c;
    }
    return r;
}

bool TSintegra::CEPValido(std::string_view cep, std::string_view uf) {
    try {
        // A CEP that cannot be converted counts as invalid, so it ends up as a reported error
        // instead of ending the generation.
        return CEPValidoParaUF(cep, uf);
    } catch (const core::EConvertError&) {
        return false;
    }
}

bool TSintegra::VerificaProduto(std::string_view aProduto) const {
    const IProdutoLista produtos = FProduto;
    for (int i = 0; i < produtos->Count(); ++i)
        if (produtos->GetItem(i)->CodProduto == aProduto) return true;
    return false;
}

void TSintegra::LimparRegistros() {
    // The lists are emptied in place, so a caller that shares one sees it emptied too. The company
    // data and the dates stay.
    FNF->Clear();
    FCFReducao->Clear();
    FCFResumoMes->Clear();
    FNFC->Clear();
    FNFCResumoMes->Clear();
    FProduto->Clear();
    FGuiaGNRE->Clear();
    FInventario->Clear();
}

// ---------------------------------------------------------------------------
// Generation

namespace {
int DiasNoMes(int ano, int mes) {
    static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mes < 1 || mes > 12) return 0;
    // 2000 and 2024 have 29 days in February, 1900 has 28.
    bool bissexto = (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
    return mes == 2 && bissexto ? 29 : dias[mes - 1];
}
} // namespace

// Runs through all its checks even after one fails, so a single call reports everything wrong with
// the period and the company. One blank field can raise several errors, for example as missing and
// again as invalid.
void TSintegra::VerificaPeriodoEEmpresa() {
    const IEmpresa empresa = FEmpresa;
    TDataCivil inicio = DecodificaData(DataInicial);
    TDataCivil fim = DecodificaData(DataFinal);
    TDateTime hoje = core::Date();

    Check(DataInicial.Value > 0, "Geração: Informe a Data Inicial do arquivo!");
    Check(DataFinal.Value > 0, "Geração: Informe a Data final do arquivo!");
    Check(inicio.Dia == 1, "Geração: Data inicial deve corresponder ao primeiro dia do mês informado!");
    Check(fim.Dia == DiasNoMes(fim.Ano, fim.Mes),
          "Geração: Data final deve corresponder ao último dia do mês informado!");
    Check(inicio.Ano > 1993, "Geração: O ano da data inicial do arquivo deve ser superior a 1993!");
    Check(DataInicial.Value <= DataFinal.Value, "Data final deve se maior que a Data inicial!");
    Check(DataFinal.Value <= hoje.Value, "Geração: Data Final \"%s\" não pode ser superior a Data Atual \"%s\"!",
          DataCurta(DataFinal), DataCurta(hoje));
    Check(std::string_view(empresa->RazaoSocial), "Geração: Não informado: Razão Social");
    Check(std::string_view(empresa->Municipio), "Geração: Não informado: Municipio");
    Check(std::string_view(empresa->GetUF()), "Geração: Não informado: Estado (UF)");
    Check(std::string_view(empresa->GetCNPJ()), "Geração: Não informado: CNPJ/CPF");
    Check(std::string_view(empresa->GetInscEstadual()), "Geração: Não informado: Inscrição Estadual");
    Check(std::string_view(empresa->GetFone()), "Geração: Não informado: Telefone para contado");
    Check(CEPValido(empresa->CEP, empresa->GetUF()), "Geração: CEP Informado não é válido!");
    Check(CPFCNPJValido(empresa->GetCNPJ()), "Geração: CNPJ informado inválido");
    Check(InscEstadualValida(empresa->GetInscEstadual(), empresa->GetUF()),
          "Geração: Inscrição Estadual informada inválida!");
}

bool TSintegra::GerarArquivo(const std::string& aArquivo) {
    if (core::Trim(aArquivo).empty()) throw ESintegraException("Caminho/Nome do arquivo não informado!");
    // Reset on each call, so the result reflects this generation alone.
    FQuantidadeErros = 0;
    try {
        VerificaPeriodoEEmpresa();

        // The file is written whole at the end; a target folder that does
        // not exist is reported here, where the file would be created.
        std::string pasta = core::ExtractFilePath(aArquivo);
        if (!pasta.empty() && !core::DirectoryExists(pasta))
            throw ESintegraException("Não foi possível criar o arquivo " + aArquivo + ": a pasta " + pasta +
                                     " não existe");

        // The lists of this generation, held here so that an OnErro handler
        // that replaces one cannot pull it away while it is being written.
        const INFLista nf = FNF;
        const ICFReducaoLista reducoes = FCFReducao;
        const ICFResumoMesLista resumosMes = FCFResumoMes;
        const INFCLista nfc = FNFC;
        const INFCResumoMesLista nfcResumoMes = FNFCResumoMes;
        const IGNRELista gnre = FGuiaGNRE;
        const IInventarioLista inventario = FInventario;
        const IProdutoLista produtos = FProduto;

        TBlocoSintegra arquivo;
        arquivo.Anexa(EscreverRegistros10e11());
        if (nf->Count() > 0 || gnre->Count() > 0) arquivo.Anexa(EscreverRegistros5x());
        if (reducoes->Count() > 0 || resumosMes->Count() > 0 || nfc->Count() > 0 || nfcResumoMes->Count() > 0)
            arquivo.Anexa(EscreverRegistros6x());
        if (nf->Count() > 0) {
            arquivo.Anexa(EscreverRegistro70());
            arquivo.Anexa(EscreverRegistro71());
        }
        if (inventario->Count() > 0) arquivo.Anexa(EscreverRegistro74());
        if (produtos->Count() > 0) arquivo.Anexa(EscreverRegistro75());
        // Must come last: it reads the counts of everything joined so far. Its own lines are not
        // in arquivo yet, so EscreverRegistro90 adds them to the total itself.
        arquivo.Anexa(EscreverRegistro90(arquivo));

        core::WriteFileAtomic(aArquivo, arquivo.ExtraiTexto1252());
    } catch (const ESintegraException&) {
        throw;
    } catch (const std::bad_alloc&) {
        // bad_alloc is also a std::exception, so it needs its own handler before the general one
        // to reach the caller unchanged. Other exceptions become ESintegraException with the same
        // message.
        throw;
    } catch (const std::exception& e) {
        throw ESintegraException(e.what());
    }
    return FQuantidadeErros == 0;
}

// ---------------------------------------------------------------------------
// Registers 10 and 11

TBlocoSintegra TSintegra::EscreverRegistros10e11() {
    const IEmpresa e = FEmpresa;
    // The CNPJ, state registration and CEP were also tested by VerificaPeriodoEEmpresa, so one bad
    // value adds two to the error count.
    Check(CPFCNPJValido(e->GetCNPJ()), "Empresa: CPF/CNPJ \"%s\" digitado inválido!", e->GetCNPJ());
    Check(InscEstadualValida(e->GetInscEstadual(), e->GetUF()), "Empresa: Inscrição Estadual \"%s\" inválida!",
          e->GetInscEstadual());
    Check(UFExiste(e->GetUF()), "Empresa: UF digitado inválido!");
    Check(core::Length(e->Fax) <= 10, "Empresa: Fax digitado inválido!");
    Check(static_cast<double>(e->Numero), 0.0, 99999.0, "Empresa: Número digitado inválido!");
    Check(CEPValido(e->CEP, e->GetUF()), "Empresa: CEP \"%s\" digitado inválido!", e->CEP);

    TBlocoSintegra bloco;

    // UF, fax and CEP are fitted as the layout defines them: two characters
    // for the state, and the digits alone in the numeric fax and CEP fields.
    std::string r10 = "10";
    // Fields have fixed widths, so their order and sizes decide the columns. Numeric fields are
    // filled with zeros on the left and text with spaces on the right.
    r10 += PreencheEsquerda(e->GetCNPJ(), 14, U'0');
    r10 += PreencheDireita(e->GetInscEstadual(), 14, U' ');
    r10 += PreencheDireita(e->RazaoSocial, 35, U' ');
    r10 += PreencheDireita(e->Municipio, 30, U' ');
    r10 += TSintegraObject::PreencheDireita(e->GetUF(), 2, U' ');
    r10 += PreencheEsquerda(ApenasDigitos(e->Fax), 10, U'0');
    r10 += FormataData(DataInicial);
    r10 += FormataData(DataFinal);
    r10 += "3";
    r10 += CodIdentificaOperToStr(NatOperacao);
    r10 += FinalidadeToStr(Finalidade);
    bloco.Registro(r10);

    std::string complemento = e->Complemento;
    // The text stands in only when there is neither a number nor a complement; a complement that
    // was filled in is kept.
    if (core::Trim(complemento).empty() && e->Numero == 0) complemento = "SEM NÚMERO";
    std::string r11 = "11";
    r11 += PreencheDireita(e->Endereco, 34, U' ');
    r11 += FormataInteiro(e->Numero, 5, U'0', "Registro 11", "Numero");
    r11 += PreencheDireita(complemento, 22, U' ');
    r11 += PreencheDireita(e->Bairro, 15, U' ');
    r11 += PreencheEsquerda(ApenasDigitos(e->CEP), 8, U'0');
    r11 += PreencheDireita(e->Responsavel, 28, U' ');
    r11 += PreencheEsquerda(e->GetFone(), 12, U'0');
    bloco.Registro(r11);
    return bloco;
}

// ---------------------------------------------------------------------------
// Register 90

TBlocoSintegra TSintegra::EscreverRegistro90(const TBlocoSintegra& anteriores) {
    // Types with a pair of their own in register 90. Registers 10 and 11 have none, but they do
    // count in the "99" total.
    static constexpr int tipos[] = {50, 51, 53, 54, 55, 60, 61, 70, 71, 74, 75};
    std::vector<std::string> pares;
    for (int tipo : tipos) {
        int quantidade = anteriores.Contagem(tipo);
        if (quantidade > 0) pares.push_back(std::to_string(tipo) + FormataInteiro(quantidade, 8, U'0', "Registro 90", "Quantidade"));
    }
    // Computed before the "99" pair is added, and the + 1 makes room for it. With 8 types there
    // are 9 pairs and 8 / 9 + 1 = 1 line; with 9 types there are 10 pairs and 2 lines.
    const int linhas90 = static_cast<int>(pares.size()) / 9 + 1;
    // With one register 10, one 11, 20 of type 50 and 30 of type 54, the total is 52 + 1 = 53 and
    // the pairs are "5000000020", "5400000030" and "9900000053".
    pares.push_back("99" + FormataInteiro(anteriores.TotalRegistros() + linhas90, 8, U'0', "Registro 90", "Total"));

    const IEmpresa e = FEmpresa;
    TBlocoSintegra bloco;
    for (size_t inicio = 0; inicio < pares.size(); inicio += 9) {
        std::string area;
        // A pair takes 2 + 8 = 10 characters, so nine of them fill the 90 positions of the area
        // exactly; a shorter last line is padded with spaces.
        for (size_t i = inicio; i < pares.size() && i < inicio + 9; ++i) area += pares[i];
        std::string r90 = "90";
        r90 += PreencheEsquerda(e->GetCNPJ(), 14, U'0');
        r90 += PreencheDireita(e->GetInscEstadual(), 14, U' ');
        r90 += PreencheDireita(area, 90, U' ');
        // Each register 90 line carries the number of such lines, not its own position among them.
        r90 += FormataInteiro(linhas90, 6, U' ', "Registro 90", "Quantidade de registros 90");
        bloco.Registro(r90);
    }
    return bloco;
}

} // namespace sintegra
