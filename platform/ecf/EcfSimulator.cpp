/*
 * Simulates three families of fiscal printers whose state lives in an INI file and whose paper is
 * a text file that printing appends to. Each printer method hands its name, arguments, text
 * buffers and a body to Call, which loads the state, applies forced results and the power switch,
 * runs the body and saves what changed. The Do methods hold the work common to the families. Since
 * the state is not cached between calls, edits to the file and the setters take effect on the next
 * call. One process-wide counter orders the calls of all simulators.
 */
#include "platform/ecf/EcfSimulator.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "core/CodePage.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/IniFile.h"
#include "core/Text.h"

namespace platform {

namespace {

// Order of all library calls of the process (see LastCallSerial).
std::atomic<uint64_t> g_callSerial{0};

// What the printer receives of a UTF-8 argument: its ANSI form, back in
// UTF-8 for the journal and the log ("?" where ANSI lacks the character).
std::string AsPrinted(const std::string& text) {
    return core::AnsiToUtf8(core::Utf8ToAnsi(text));
}

const char* PaperName(TEcfPapel p) {
    switch (p) {
    case TEcfPapel::epPouco: return "POUCO";
    case TEcfPapel::epSem: return "SEM";
    default: return "NORMAL";
    }
}

TEcfPapel PaperOf(const std::string& text) {
    const std::string t = core::UpperCase(core::Trim(text));
    if (t == "POUCO")
        return TEcfPapel::epPouco;
    if (t == "SEM")
        return TEcfPapel::epSem;
    return TEcfPapel::epNormal;
}

const char* ForcedModeName(TEcfModoForcado m) {
    switch (m) {
    case TEcfModoForcado::emExecuta: return "EXECUTA";
    case TEcfModoForcado::emDesliga: return "DESLIGA";
    default: return "RECUSA";
    }
}

TEcfModoForcado ForcedModeOf(const std::string& text) {
    const std::string t = core::UpperCase(text);
    if (t == "EXECUTA")
        return TEcfModoForcado::emExecuta;
    if (t == "DESLIGA")
        return TEcfModoForcado::emDesliga;
    return TEcfModoForcado::emRecusa;
}

// A value text in the printers' form: digits, optionally a comma and at
// most two decimals, above zero. false otherwise.
bool ParseValue(const std::string& text, int64_t& cents) {
    const std::string t = core::Trim(text);
    const size_t comma = t.find(',');
    const std::string whole = t.substr(0, comma);
    const std::string frac = comma == std::string::npos ? "" : t.substr(comma + 1);
    // Twelve digits at most keep the value in cents well inside 64 bits. An empty fraction passes,
    // so "10," means 10,00.
    if (whole.empty() || whole.size() > 12 || frac.size() > 2)
        return false;
    for (char c : whole + frac)
        if (c < '0' || c > '9')
            return false;
    // Padding on the right makes the fraction hundredths: "10,5" becomes 10 and "50", that is 1050
    // cents, not 1005.
    std::string f = frac;
    while (f.size() < 2)
        f += '0';
    cents = std::stoll(whole) * 100 + std::stoll(f);
    return cents > 0;
}

std::string Money(int64_t cents) {
    std::string whole = std::to_string(cents / 100);
    std::string out;
    // A dot goes in wherever the digits still to come are a multiple of three: 1234567 cents has
    // the whole part "12345", gets its dot before the third digit and ends as "12.345,67".
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i && (whole.size() - i) % 3 == 0)
            out += '.';
        out += whole[i];
    }
    const int c = static_cast<int>(cents % 100);
    return out + "," + (c < 10 ? "0" : "") + std::to_string(c);
}

std::string Zeros(int64_t v, int width) {
    return core::PadLeft(std::to_string(v), width, U'0');
}

// A journal line with a text on the left and one on the right.
std::string Line(const std::string& left, const std::string& right = {}) {
    // The right text keeps its full width and the left one is cut to the room that remains, so a
    // long description cannot push an amount off the line.
    const int room = TEcfSimulator::kColunas - core::Length(right);
    return core::PadRight(core::Copy(left, 1, room), room) + right;
}

std::string Centered(const std::string& text) {
    const int pad = (TEcfSimulator::kColunas - core::Length(text)) / 2;
    return core::StringOfChar(U' ', pad > 0 ? pad : 0) + text;
}

int64_t ReadInt64(const core::TIniFile& ini, const char* section, const char* key, int64_t def) {
    return core::StrToInt64Def(core::Trim(ini.ReadString(section, key, "")), def);
}

} // namespace

// ---------------------------------------------------------------- machine

TEcfSimulator::TEcfSimulator(std::string folder, int family) : folder_(std::move(folder)), family_(family) {
    if (family < 1 || family > 3)
        throw core::Exception("Família de impressora fiscal inválida: " + std::to_string(family));
    if (!folder_.empty() && folder_.back() == '/')
        folder_.pop_back();
    core::ForceDirectories(folder_);
    // Factory values are written only when there is no state file, so counters and settings
    // survive a restart of the program.
    if (!core::FileExists(StateFile()))
        Save(FactoryState(family));
}

std::string TEcfSimulator::StateFile() const {
    return folder_ + "/estado.ini";
}

std::string TEcfSimulator::JournalFile() const {
    return folder_ + "/bobina.txt";
}

TEcfSimState TEcfSimulator::FactoryState(int family) {
    TEcfSimState s;
    s.Marca = "SIMULADOR";
    s.Loja = "0001";
    s.Caixa = "0001";
    switch (family) {
    case 1:
        s.NumeroFabricacao = "SIM1-0000012345";
        s.MFAdicional = "A";
        s.Modelo = "ECF-SIM MP-1";
        s.Tipo = "ECF-IF";
        s.NumeroUsuario = "01";
        break;
    case 2:
        s.NumeroFabricacao = "SIM2-0000022345";
        s.MFAdicional = "B";
        s.Modelo = "ECF-SIM-2";
        s.Tipo = "ECF-IF";
        s.NumeroUsuario = "0001";
        break;
    default:
        s.NumeroFabricacao = "SIM3-0000032345";
        s.MFAdicional = "C";
        s.Modelo = "ECF-SIM SERIE 3";
        s.Tipo = "ECF-IF";
        s.NumeroUsuario = "0001";
        break;
    }
    return s;
}

// Rebuilds the state from the file, taking a default for each missing key, so a partial
// hand-edited file still loads. Every field read here must also be written by Serialize: otherwise
// the next Save would lose it, and Call would not see that it changed.
TEcfSimState TEcfSimulator::Load() const {
    const core::TIniFile ini(StateFile());
    TEcfSimState s;
    const TEcfSimState f = FactoryState(family_);
    s.Ligada = ini.ReadBool("ECF", "Ligada", true);
    s.Papel = PaperOf(ini.ReadString("ECF", "Papel", "NORMAL"));
    s.CupomAberto = ini.ReadBool("ECF", "CupomAberto", false);
    s.HorarioVerao = ini.ReadBool("ECF", "HorarioVerao", false);

    s.NumeroFabricacao = ini.ReadString("IDENTIFICACAO", "NumeroFabricacao", f.NumeroFabricacao);
    s.MFAdicional = ini.ReadString("IDENTIFICACAO", "MFAdicional", f.MFAdicional);
    s.Marca = ini.ReadString("IDENTIFICACAO", "Marca", f.Marca);
    s.Modelo = ini.ReadString("IDENTIFICACAO", "Modelo", f.Modelo);
    s.Tipo = ini.ReadString("IDENTIFICACAO", "Tipo", f.Tipo);
    s.NumeroUsuario = ini.ReadString("IDENTIFICACAO", "NumeroUsuario", f.NumeroUsuario);
    s.Loja = ini.ReadString("IDENTIFICACAO", "Loja", f.Loja);
    s.Caixa = ini.ReadString("IDENTIFICACAO", "Caixa", f.Caixa);

    s.COO = ReadInt64(ini, "CONTADORES", "COO", 0);
    s.GNF = ReadInt64(ini, "CONTADORES", "GNF", 0);
    s.CCF = ReadInt64(ini, "CONTADORES", "CCF", 0);
    s.GRG = ReadInt64(ini, "CONTADORES", "GRG", 0);
    s.CDC = ReadInt64(ini, "CONTADORES", "CDC", 0);
    s.SuprimentoCentavos = ReadInt64(ini, "TOTAIS", "SuprimentoCentavos", 0);
    s.SangriaCentavos = ReadInt64(ini, "TOTAIS", "SangriaCentavos", 0);

    // "01=1800;0": rate text and kind.
    for (const std::string& key : ini.ReadSection("ALIQUOTAS")) {
        const auto parts = core::Split(ini.ReadString("ALIQUOTAS", key, ""), ';');
        TEcfAliquota a;
        a.Valor = parts.empty() ? "" : parts[0];
        a.Tipo = parts.size() > 1 ? core::StrToIntDef(parts[1], 0) : 0;
        s.Aliquotas.push_back(a);
    }
    // "PrinterCashOut=0;1;EXECUTA": result, number of calls (negative:
    // every) and the mode (RECUSA when absent).
    for (const std::string& key : ini.ReadSection("FORCAR")) {
        const auto parts = core::Split(ini.ReadString("FORCAR", key, ""), ';');
        TEcfForcado f2;
        f2.Operacao = key;
        f2.Resultado = parts.empty() ? 0 : core::StrToIntDef(core::Trim(parts[0]), 0);
        // A missing count means one call: "PrinterCashOut=0" answers 0 once, in mode RECUSA.
        f2.Vezes = parts.size() > 1 ? core::StrToIntDef(core::Trim(parts[1]), 1) : 1;
        f2.Modo = ForcedModeOf(parts.size() > 2 ? core::Trim(parts[2]) : "");
        if (f2.Vezes != 0)
            s.Forcados.push_back(f2);
    }
    if (ini.SectionExists("STATUS")) {
        TEcfStatusForcado st;
        st.Ack = ini.ReadInteger("STATUS", "Ack", 6);
        st.St1 = ini.ReadInteger("STATUS", "St1", 0);
        st.St2 = ini.ReadInteger("STATUS", "St2", 0);
        st.Vezes = ini.ReadInteger("STATUS", "Vezes", 1);
        if (st.Vezes != 0)
            s.StatusForcado = st;
    }
    return s;
}

// The whole file is rewritten from the struct, so unknown keys and comments added by hand are
// lost.
void TEcfSimulator::Save(const TEcfSimState& s) const {
    core::WriteFileAtomic(StateFile(), Serialize(s));
}

// The text serves twice: as the file's content and, in Call, as the means of comparing states. It
// must therefore depend on nothing but the state and the family; a time stamp, for instance, would
// make each call write the file.
std::string TEcfSimulator::Serialize(const TEcfSimState& s) const {
    std::ostringstream o;
    o << "; Estado da impressora fiscal simulada (família " << family_ << ").\n"
      << "; Pode ser editado com o programa em uso: cada chamada relê este arquivo.\n"
      << "[ECF]\n"
      << "Familia=" << family_ << "\n"
      << "Ligada=" << (s.Ligada ? 1 : 0) << "\n"
      << "; Papel: NORMAL, POUCO ou SEM\n"
      << "Papel=" << PaperName(s.Papel) << "\n"
      << "CupomAberto=" << (s.CupomAberto ? 1 : 0) << "\n"
      << "HorarioVerao=" << (s.HorarioVerao ? 1 : 0) << "\n"
      << "\n[IDENTIFICACAO]\n"
      << "NumeroFabricacao=" << s.NumeroFabricacao << "\n"
      << "MFAdicional=" << s.MFAdicional << "\n"
      << "Marca=" << s.Marca << "\n"
      << "Modelo=" << s.Modelo << "\n"
      << "Tipo=" << s.Tipo << "\n"
      << "NumeroUsuario=" << s.NumeroUsuario << "\n"
      << "Loja=" << s.Loja << "\n"
      << "Caixa=" << s.Caixa << "\n"
      << "\n[CONTADORES]\n"
      << "COO=" << s.COO << "\n"
      << "GNF=" << s.GNF << "\n"
      << "CCF=" << s.CCF << "\n"
      << "GRG=" << s.GRG << "\n"
      << "CDC=" << s.CDC << "\n"
      << "\n[TOTAIS]\n"
      << "SuprimentoCentavos=" << s.SuprimentoCentavos << "\n"
      << "SangriaCentavos=" << s.SangriaCentavos << "\n"
      << "\n[ALIQUOTAS]\n";
    for (size_t i = 0; i < s.Aliquotas.size(); ++i)
        o << Zeros(static_cast<int64_t>(i + 1), 2) << "=" << s.Aliquotas[i].Valor << ";" << s.Aliquotas[i].Tipo << "\n";
    o << "\n; Resultados forçados: Operacao=resultado;vezes;modo (vezes negativo: sempre; modo RECUSA: nada\n"
      << "; é feito, EXECUTA: a operação é feita e responde o resultado, DESLIGA: idem e a impressora desliga)\n"
      << "[FORCAR]\n";
    for (const TEcfForcado& f : s.Forcados)
        o << f.Operacao << "=" << f.Resultado << ";" << f.Vezes << ";" << ForcedModeName(f.Modo) << "\n";
    if (s.StatusForcado) {
        o << "\n[STATUS]\n"
          << "Ack=" << s.StatusForcado->Ack << "\n"
          << "St1=" << s.StatusForcado->St1 << "\n"
          << "St2=" << s.StatusForcado->St2 << "\n"
          << "Vezes=" << s.StatusForcado->Vezes << "\n";
    }
    return o.str();
}

TEcfSimState TEcfSimulator::State() const {
    return Load();
}

void TEcfSimulator::SetState(const TEcfSimState& state) {
    Save(state);
}

void TEcfSimulator::SetPower(bool on) {
    TEcfSimState s = Load();
    s.Ligada = on;
    Save(s);
}

void TEcfSimulator::SetPaper(TEcfPapel paper) {
    TEcfSimState s = Load();
    s.Papel = paper;
    Save(s);
}

void TEcfSimulator::OpenReceipt() {
    TEcfSimState s = Load();
    // Opening twice has no effect, so the counters grow once per receipt. This does not pass
    // through Call, so forced results do not apply to it, and the last result and the call list
    // stay as they were.
    if (s.CupomAberto)
        return;
    s.CupomAberto = true;
    ++s.COO;
    ++s.CCF;
    Save(s);
    std::vector<std::string> lines = Header(s);
    lines.push_back(Centered("CUPOM FISCAL"));
    lines.push_back(Line("CCF: " + Zeros(s.CCF, 6), "COO: " + Zeros(s.COO, 6)));
    Print(lines);
}

void TEcfSimulator::SetIdentification(const std::string& serial, const std::string& mfAdicional,
                                      const std::string& model, const std::string& userNumber,
                                      const std::string& store, const std::string& register_) {
    TEcfSimState s = Load();
    s.NumeroFabricacao = serial;
    s.MFAdicional = mfAdicional;
    s.Modelo = model;
    s.NumeroUsuario = userNumber;
    s.Loja = store;
    s.Caixa = register_;
    Save(s);
}

void TEcfSimulator::ForceResult(const std::string& operation, int result, int times, TEcfModoForcado mode) {
    TEcfSimState s = Load();
    // Earlier entries for the operation go first, compared without regard to case, because Call
    // uses the first match it finds. With times 0 this removal is all that happens.
    for (auto it = s.Forcados.begin(); it != s.Forcados.end();)
        it = core::SameText(it->Operacao, operation) ? s.Forcados.erase(it) : it + 1;
    if (times != 0)
        s.Forcados.push_back({operation, result, times, mode});
    Save(s);
}

void TEcfSimulator::ForceStatus(int ack, int st1, int st2, int times) {
    TEcfSimState s = Load();
    if (times == 0)
        s.StatusForcado.reset();
    else
        s.StatusForcado = TEcfStatusForcado{ack, st1, st2, times};
    Save(s);
}

std::string TEcfSimulator::Journal() const {
    std::string text;
    core::TryReadFileBytes(JournalFile(), text);
    return text;
}

std::vector<std::string> TEcfSimulator::CallNames() const {
    std::vector<std::string> out;
    for (const TEcfCall& c : calls_)
        out.push_back(c.Operacao);
    return out;
}

// The buffer's length in characters is the caller's request and is kept: a long value is cut, a
// short one padded with blanks, and an empty one blanks the buffer.
void TEcfSimulator::Fill(std::string& buffer, const std::string& value) {
    const int len = core::Length(buffer);
    buffer = core::PadRight(core::Copy(value, 1, len), len);
}

// Zero-pads to the buffer's length and keeps the rightmost digits: in six characters 42 gives
// "000042" and 1234567 gives "234567". The digits are ASCII, so bytes and characters agree in the
// substr.
void TEcfSimulator::FillNumber(std::string& buffer, int64_t value) {
    const int len = core::Length(buffer);
    std::string digits = core::PadLeft(std::to_string(value), len, U'0');
    buffer = digits.substr(digits.size() - static_cast<size_t>(len));
}

std::string TEcfSimulator::DateTimeText() const {
    return core::FormatDateTime(family_ == 1 ? "ddmmyyyyhhnnss" : "ddmmyyhhnnss", core::Now());
}

// The date line must stay last, because DoCashMovement replaces it through lines.back() to put the
// COO beside it.
std::vector<std::string> TEcfSimulator::Header(const TEcfSimState& s) const {
    return {
        std::string(kColunas, '-'),
        Line(s.Marca + " " + s.Modelo, "FAMÍLIA " + std::to_string(family_)),
        Line("FAB: " + core::Trim(s.NumeroFabricacao), "MF: " + s.MFAdicional),
        Line("LOJA: " + s.Loja + "  CAIXA: " + s.Caixa, "USUÁRIO: " + s.NumeroUsuario),
        Line(core::FormatDateTime("dd/mm/yyyy hh:nn:ss", core::Now())),
    };
}

// Appends one document and closes it with a rule and a blank line. When no result is forced, Call
// turns the exception for a journal that cannot be opened into a communication error, so the
// caller of the library sees a code and not an exception.
void TEcfSimulator::Print(const std::vector<std::string>& lines) const {
    std::ofstream out(JournalFile(), std::ios::binary | std::ios::app);
    if (!out)
        throw core::EFileError("Não foi possível gravar a bobina da impressora simulada: " + JournalFile());
    for (const std::string& l : lines)
        out << core::TrimRight(l) << "\n";
    out << std::string(kColunas, '-') << "\n\n";
}

// The single path of the printer methods. A forced result comes first, then the power switch, then
// the body, which gets the loaded state and returns a result code. The outputs list holds the text
// buffers to blank when no data is delivered; integer and character outputs are not in it and keep
// the caller's values unless the body runs. A body must make its refusals before altering the
// state, because its changes are saved whatever code it returns.
template <class Body>
int TEcfSimulator::Call(const std::string& operation, const std::string& arguments,
                        std::vector<std::string*> outputs, Body&& body) {
    TEcfSimState s = Load();
    // Taken from the parsed state, not from the file's bytes, so a call that only reads leaves the
    // file alone even if it was typed in another layout.
    const std::string before = Serialize(s);
    bool changed = false;
    int result = 0;
    auto forced = s.Forcados.end();
    for (auto it = s.Forcados.begin(); it != s.Forcados.end(); ++it)
        if (core::SameText(it->Operacao, operation)) {
            forced = it;
            break;
        }
    if (forced != s.Forcados.end()) {
        // Copied first, because the erase below invalidates the iterator and the entry's mode and
        // result are still needed.
        const TEcfForcado f = *forced;
        // A count of 2 drops to 1, and the next call removes the entry; a negative count is not
        // touched. A use is spent even when the printer is off or the mode is RECUSA.
        if (forced->Vezes > 0 && --forced->Vezes == 0)
            s.Forcados.erase(forced);
        changed = true;
        // With the printer off nothing is carried out, whatever the mode, but the forced result is
        // still the answer instead of -6.
        if (f.Modo != TEcfModoForcado::emRecusa && s.Ligada) {
            // Carried out on a copy, so that a journal that cannot be
            // written leaves the state as it was.
            TEcfSimState done = s;
            try {
                body(done);
                s = done;
            } catch (const std::exception&) {
            }
            // Switches off even when the body failed. This call still gives its forced result; the
            // following ones answer -6 unless they are forced too.
            if (f.Modo == TEcfModoForcado::emDesliga)
                s.Ligada = false;
        }
        result = f.Resultado;
        // Runs after the body, so a forced call hands back blank texts even in mode EXECUTA or
        // with a forced result of 1.
        for (std::string* out : outputs)
            Fill(*out, "");
    } else if (!s.Ligada) {
        result = ecf::rcDesligada;
        for (std::string* out : outputs)
            Fill(*out, "");
    } else {
        try {
            // The body may have advanced counters in s before its Print threw, which is why the
            // handler reloads the state.
            result = body(s);
        } catch (const std::exception&) {
            // The journal could not be written: the printer failed to
            // print, so nothing of the call is kept.
            s = Load();
            result = ecf::rcErroComunicacao;
        }
    }
    if (changed || Serialize(s) != before)
        Save(s);
    lastResult_ = result;
    lastOperation_ = operation;
    // Serials start at 1, leaving 0 to mean not yet called. Being drawn from one counter, they let
    // TFiscalPrinters::LastUsed compare the families.
    lastSerial_ = ++g_callSerial;
    calls_.push_back({operation, arguments, result});
    return result;
}

int TEcfSimulator::DoReadStatus(TEcfSimState& s, int& ack, int& st1, int& st2) {
    // A forced status hides the real paper and receipt bits. Its count goes down in s, and Call
    // then saves the file because the serialized text differs.
    if (s.StatusForcado) {
        ack = s.StatusForcado->Ack;
        st1 = s.StatusForcado->St1;
        st2 = s.StatusForcado->St2;
        if (s.StatusForcado->Vezes > 0 && --s.StatusForcado->Vezes == 0)
            s.StatusForcado.reset();
        return ecf::rcOk;
    }
    ack = 6;
    st1 = 0;
    // The paper bits exclude each other and the receipt bit adds to them: little paper with a
    // receipt open gives 64 + 2 = 66.
    if (s.Papel == TEcfPapel::epSem)
        st1 |= ecf::stSemPapel;
    else if (s.Papel == TEcfPapel::epPouco)
        st1 |= ecf::stPoucoPapel;
    if (s.CupomAberto)
        st1 |= ecf::stCupomAberto;
    st2 = 0;
    return ecf::rcOk;
}

int TEcfSimulator::DoCancelReceipt(TEcfSimState& s) {
    // A missing receipt is reported before missing paper, and both tests come before any change,
    // so a refusal leaves the state as it was.
    if (!s.CupomAberto)
        return ecf::rcSemCupom;
    if (s.Papel == TEcfPapel::epSem)
        return ecf::rcSemPapel;
    s.CupomAberto = false;
    // The cancellation is a document of its own: a receipt with COO 10 is cancelled by COO 11,
    // while the CCF stays the same. The old number must be taken before the increment.
    const int64_t cancelled = s.COO;
    ++s.COO;
    std::vector<std::string> lines = Header(s);
    lines.push_back(Line("", "COO: " + Zeros(s.COO, 6)));
    lines.push_back(Centered("CUPOM FISCAL CANCELADO"));
    lines.push_back(Line("COO DO CUPOM CANCELADO: " + Zeros(cancelled, 6), "CCF: " + Zeros(s.CCF, 6)));
    Print(lines);
    return ecf::rcOk;
}

int TEcfSimulator::DoCashMovement(TEcfSimState& s, bool cashIn, const std::string& value, const std::string& kind) {
    // Checks go from the printer to the arguments: without paper the answer is -4 even when a
    // receipt is open or the value is wrong. Refusing cash movements while a receipt is open also
    // keeps the COO at the receipt's number, which DoCancelReceipt relies on.
    if (s.Papel == TEcfPapel::epSem)
        return ecf::rcSemPapel;
    if (s.CupomAberto)
        return ecf::rcCupomAberto;
    int64_t cents = 0;
    if (!ParseValue(value, cents))
        return ecf::rcParametroInvalido;
    // Tested after conversion and trimming, so a kind made of blanks is refused for a cash-in; a
    // cash-out passes an empty one.
    const std::string printedKind = core::Trim(AsPrinted(kind));
    if (cashIn && printedKind.empty())
        return ecf::rcParametroInvalido;
    // The counters advance before printing, since the document shows the new numbers; a value of
    // "10,00" adds 1000 to the total in cents. If Print throws, Call discards all of it.
    ++s.COO;
    ++s.GNF;
    (cashIn ? s.SuprimentoCentavos : s.SangriaCentavos) += cents;
    std::vector<std::string> lines = Header(s);
    lines.back() = Line(core::FormatDateTime("dd/mm/yyyy hh:nn:ss", core::Now()), "COO: " + Zeros(s.COO, 6));
    lines.push_back(Centered("COMPROVANTE NÃO FISCAL"));
    lines.push_back(Line("GNF: " + Zeros(s.GNF, 6)));
    lines.push_back(Line(cashIn ? "SUPRIMENTO" : "SANGRIA", "R$ " + Money(cents)));
    if (cashIn)
        lines.push_back(Line("FORMA DE PAGAMENTO: " + printedKind));
    Print(lines);
    return ecf::rcOk;
}

int TEcfSimulator::DoSwitchDaylightSaving(TEcfSimState& s) {
    // A toggle, not a setting: two calls return to the start. The flag changes first so that the
    // printed text names the new state.
    s.HorarioVerao = !s.HorarioVerao;
    std::vector<std::string> lines = Header(s);
    lines.push_back(Centered(s.HorarioVerao ? "HORÁRIO DE VERÃO ATIVADO" : "HORÁRIO DE VERÃO DESATIVADO"));
    Print(lines);
    return ecf::rcOk;
}

int TEcfSimulator::DoProgramTaxRate(TEcfSimState& s, const std::string& rate, int kind) {
    const std::string t = core::Trim(rate);
    int digits = 0;
    // Separators are let through without being counted: "18,00" and "1800" both have four digits
    // and are stored as given, while "18,000" has five and is refused. Admitting no other
    // character also keeps ';' out of the rate, which Load splits on.
    for (char c : t) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c != ',' && c != '.')
            return ecf::rcParametroInvalido;
    }
    if (digits == 0 || digits > 4 || (kind != 0 && kind != 1))
        return ecf::rcParametroInvalido;
    // Rates are not compared with those already in the table, so programming the same one twice
    // uses two places.
    if (static_cast<int>(s.Aliquotas.size()) >= MaxAliquotas())
        return ecf::rcTabelaCheia;
    s.Aliquotas.push_back({t, kind});
    std::vector<std::string> lines = Header(s);
    lines.push_back(Line("ALÍQUOTA " + Zeros(static_cast<int64_t>(s.Aliquotas.size()), 2) + " PROGRAMADA",
                         t + (kind == 1 ? " ISS" : " ICMS")));
    Print(lines);
    return ecf::rcOk;
}

// ---------------------------------------------------------------- common calls

template <class I>
int TEcfSimulatorLibrary<I>::PrinterReadStatus(int& ack, int& st1, int& st2) {
    // The three integers are not in the output list: with the printer off they keep the caller's
    // values, so the result must be examined before them.
    return Call("PrinterReadStatus", "", {}, [&](TEcfSimState& s) { return DoReadStatus(s, ack, st1, st2); });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterCancelReceipt() {
    return Call("PrinterCancelReceipt", "", {}, [&](TEcfSimState& s) { return DoCancelReceipt(s); });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterCashIn(const std::string& value, const std::string& paymentKind) {
    return Call("PrinterCashIn", value + ";" + AsPrinted(paymentKind), {},
                [&](TEcfSimState& s) { return DoCashMovement(s, true, value, paymentKind); });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterCashOut(const std::string& value) {
    return Call("PrinterCashOut", value, {}, [&](TEcfSimState& s) { return DoCashMovement(s, false, value, ""); });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterReadCOO(std::string& buffer) {
    return Call("PrinterReadCOO", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState& s) {
        FillNumber(buffer, s.COO);
        return ecf::rcOk;
    });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterReadStoreNumber(std::string& buffer) {
    return Call("PrinterReadStoreNumber", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState& s) {
        Fill(buffer, s.Loja);
        return ecf::rcOk;
    });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterReadRegisterNumber(std::string& buffer) {
    return Call("PrinterReadRegisterNumber", std::to_string(core::Length(buffer)), {&buffer},
                [&](TEcfSimState& s) {
                    Fill(buffer, s.Caixa);
                    return ecf::rcOk;
                });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterSwitchDaylightSaving() {
    return Call("PrinterSwitchDaylightSaving", "", {}, [&](TEcfSimState& s) { return DoSwitchDaylightSaving(s); });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterReadDaylightSaving(int& active) {
    return Call("PrinterReadDaylightSaving", "", {}, [&](TEcfSimState& s) {
        active = s.HorarioVerao ? 1 : 0;
        return ecf::rcOk;
    });
}

template <class I>
int TEcfSimulatorLibrary<I>::PrinterProgramTaxRate(const std::string& rate, int kind) {
    return Call("PrinterProgramTaxRate", AsPrinted(rate) + ";" + std::to_string(kind), {},
                [&](TEcfSimState& s) { return DoProgramTaxRate(s, AsPrinted(rate), kind); });
}

// The member templates are defined in this source file, so these three instantiations supply them
// to code that sees just their declarations.
template class TEcfSimulatorLibrary<IFiscalPrinterFamily1>;
template class TEcfSimulatorLibrary<IFiscalPrinterFamily2>;
template class TEcfSimulatorLibrary<IFiscalPrinterFamily3>;

// ---------------------------------------------------------------- family 1

int TEcfSimulatorFamily1::PrinterReadByIndex(const std::string& index, std::string& buffer) {
    return Call("PrinterReadByIndex", index + ";" + std::to_string(core::Length(buffer)), {&buffer},
                [&](TEcfSimState& s) {
                    const std::string i = core::Trim(index);
                    // Counters and texts fill differently. Index 94 reads the user number "01" as
                    // 1 and zero-pads it back to "01" in two characters. For index 78 the serial
                    // "SIM1-0000012345" has 15 characters and gets five blanks, which puts the
                    // letter at position 21; a buffer of 20 cuts it off.
                    if (i == "28")
                        FillNumber(buffer, s.GNF);
                    else if (i == "33")
                        FillNumber(buffer, s.GRG);
                    else if (i == "45")
                        FillNumber(buffer, s.CDC);
                    else if (i == "72")
                        Fill(buffer, DateTimeText());
                    else if (i == "78")
                        // The serial in 20 characters, then the MF adicional
                        // letter when the buffer has room for it.
                        Fill(buffer, core::PadRight(core::Copy(s.NumeroFabricacao, 1, 20), 20) + s.MFAdicional);
                    else if (i == "81")
                        Fill(buffer, s.Modelo);
                    else if (i == "94")
                        FillNumber(buffer, core::StrToInt64Def(core::Trim(s.NumeroUsuario), 0));
                    else {
                        // Blanked here, because Call does not blank the outputs when the body
                        // itself returns an error.
                        Fill(buffer, "");
                        return ecf::rcParametroInvalido;
                    }
                    return ecf::rcOk;
                });
}


// ---------------------------------------------------------------- families 2 and 3

#define PDV_ECF_COUNTER(Class, Method, Field)                                                            \
    int Class::Method(std::string& buffer) {                                                             \
        return Call(#Method, std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState& s) { \
            FillNumber(buffer, s.Field);                                                                 \
            return ecf::rcOk;                                                                            \
        });                                                                                              \
    }

// The macro turns the method name into the operation text, so forced results and the call list use
// the name of the method. The same three counters stand behind the family 1 indexes 28, 33 and 45.
PDV_ECF_COUNTER(TEcfSimulatorFamily2, PrinterReadGNF, GNF)
PDV_ECF_COUNTER(TEcfSimulatorFamily2, PrinterReadCounter6, GRG)
PDV_ECF_COUNTER(TEcfSimulatorFamily2, PrinterReadCounter4, CDC)
PDV_ECF_COUNTER(TEcfSimulatorFamily3, PrinterReadGNF, GNF)
PDV_ECF_COUNTER(TEcfSimulatorFamily3, PrinterReadCounter6, GRG)
PDV_ECF_COUNTER(TEcfSimulatorFamily3, PrinterReadCounter4, CDC)
#undef PDV_ECF_COUNTER

int TEcfSimulatorFamily2::PrinterReadDateTime(std::string& buffer) {
    return Call("PrinterReadDateTime", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState&) {
        Fill(buffer, DateTimeText());
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily2::PrinterReadSerial(std::string& buffer) {
    return Call("PrinterReadSerial", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState& s) {
        Fill(buffer, s.NumeroFabricacao);
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily2::PrinterReadMFAdicional(std::string& serial, std::string& model, char& mfAdicional) {
    return Call("PrinterReadMFAdicional", "", {&serial, &model}, [&](TEcfSimState& s) {
        Fill(serial, s.NumeroFabricacao);
        Fill(model, s.Modelo);
        // The letter is outside the output list, so a printer that is off, or a forced RECUSA,
        // leaves it unchanged. Only the first byte is taken, and a blank stands for none.
        mfAdicional = s.MFAdicional.empty() ? ' ' : s.MFAdicional[0];
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily2::PrinterReadModel(std::string& buffer) {
    return Call("PrinterReadModel", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState& s) {
        Fill(buffer, s.Modelo);
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily2::PrinterReadUserNumber(std::string& buffer) {
    return Call("PrinterReadUserNumber", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState& s) {
        // Going through a number drops the stored zeros and pads again to the buffer: "01" gives
        // "0001" in four characters. Text that is not a number gives zeros, not an error.
        FillNumber(buffer, core::StrToInt64Def(core::Trim(s.NumeroUsuario), 0));
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily3::PrinterReadDateTime(std::string& buffer) {
    return Call("PrinterReadDateTime", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState&) {
        Fill(buffer, DateTimeText());
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily3::PrinterPrepareInfo() {
    // Changes no state and is not required by the reads below, but it goes through Call, so it can
    // be forced, answers -6 when the printer is off and counts as the last call.
    return Call("PrinterPrepareInfo", "", {}, [](TEcfSimState&) { return ecf::rcOk; });
}

int TEcfSimulatorFamily3::PrinterReadSerial(std::string& buffer) {
    return Call("PrinterReadSerial", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState& s) {
        // The serial starts the buffer in both uses, 30 or 50 characters long, with blanks after
        // it; whether PrinterPrepareInfo was called makes no difference.
        Fill(buffer, s.NumeroFabricacao);
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily3::PrinterReadMFAdicional(std::string& serial, std::string& mf, std::string& mfAdicional) {
    return Call("PrinterReadMFAdicional", "", {&serial, &mf, &mfAdicional}, [&](TEcfSimState& s) {
        Fill(serial, s.NumeroFabricacao);
        // The state has one serial number, so both texts receive it.
        Fill(mf, s.NumeroFabricacao);
        Fill(mfAdicional, s.MFAdicional);
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily3::PrinterReadModel(std::string& brand, std::string& model, std::string& type) {
    return Call("PrinterReadModel", "", {&brand, &model, &type}, [&](TEcfSimState& s) {
        // Each text is cut or padded to its own buffer, so a short buffer shortens just that
        // field.
        Fill(brand, s.Marca);
        Fill(model, s.Modelo);
        Fill(type, s.Tipo);
        return ecf::rcOk;
    });
}

int TEcfSimulatorFamily3::PrinterReadUserNumber(std::string& buffer) {
    return Call("PrinterReadUserNumber", std::to_string(core::Length(buffer)), {&buffer}, [&](TEcfSimState& s) {
        FillNumber(buffer, core::StrToInt64Def(core::Trim(s.NumeroUsuario), 0));
        return ecf::rcOk;
    });
}

} // namespace platform
