#pragma once
// State (UF) codes, the 44-digit access key and the time-zone text of the
// electronic documents, with the shared time-zone setting.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/DateTime.h"

namespace nfe {

// ---------------------------------------------------------------------------
// States

// Letters of an IBGE state code (90 and 91 give "DF"); empty for an unknown code.
std::string CodigoParaSiglaUF(int codigo);
// IBGE code of the letters of one of the 27 states; 0 for "EX", unknown or
// lower-case letters.
int SiglaUFParaCodigo(std::string_view sigla);
bool CodigoUFValido(int codigo);
// The 27 states and "EX", case-sensitive.
bool SiglaUFValida(std::string_view sigla);
// The integer of the first two digits of the key (0 when there are none).
int CodigoUFDaChave(std::string_view chave);
// Digits 21-22 of a key that passes ValidarChaveAcesso, else empty.
std::string ModeloDaChave(std::string_view chave);

// ---------------------------------------------------------------------------
// Access keys

// Builds "NFe" followed by the 44 digits. codigoNumerico: 0 draws a random
// code, -1 derives it from the number (GerarCodigoNumerico), -2 gives 0,
// other values 0..99999999 are used as they are. Answers false with an empty
// key, never raising, when a field does not fit its digits (state code and
// model 0-99, series 0-999, number 0-999999999, emission type 0-9, other
// numeric codes, more than 14 digits of CNPJ/CPF) or the date is invalid.
// A CPF (or any shorter document) gets zeros in front to 14 digits.
bool GerarChaveNFe(std::string& chave, int codigoUF, int codigoNumerico, int modelo, int serie,
                   int numero, int tipoEmissao, core::TDateTime emissao, std::string_view cnpj);
// The key of layouts before 2.00: no emission-type digit and a 9-digit
// numeric code (0 draws one, -1 derives it from the number).
bool GerarChaveNFeSemTipoEmissao(std::string& chave, int codigoUF, int codigoNumerico, int modelo,
                                 int serie, int numero, core::TDateTime emissao, std::string_view cnpj);
// An 8-digit code derived from the number (deterministic).
int GerarCodigoNumerico(int numero);
// Check digit of the first 43 digits of the text (other characters are
// dropped first). True only when the text has exactly 43 digits; with fewer
// the digit is 0.
bool CalcularDigitoChave(int& digito, std::string_view chave);
// 44 digits (other characters are dropped), the right check digit, a known
// state code, a valid year and month, and a valid issuer: a CNPJ, or three
// zeros and a CPF.
bool ValidarChaveAcesso(std::string_view chave);
// The issuer's document as a key of 44 digits tells it in its digits 7 to
// 20 (other characters are dropped first): the 14 digits
// when they are a valid CNPJ, else the 11 digits of the CPF when they are
// three zeros and a valid CPF (an issuer with a CPF, technical note
// 2018.001); empty when the key holds neither.
std::string EmitenteDaChave(std::string_view chave);
// 4 digits whose last two (the month) lie in 1-12.
bool AnoMesValido(std::string_view texto);
// The numeric code: from layout 2.00 digits 36-43 of the key's digits, before
// it digits 35-43. Raises core::EConvertError when the key is too short.
int CodigoNumericoDaChave(std::string_view chave, double versao);
// The same without raising: false (and codigo 0) for a key that is too short.
bool TentarCodigoNumericoDaChave(std::string_view chave, double versao, int& codigo);
// The last character as a digit; 0 for an empty key or a non-digit.
int DigitoDaChave(std::string_view chave);
// Exactly n characters: zeros in front of the decimal text, or the last n
// characters of a longer one.
std::string ZerosAEsquerda(int64_t valor, int n);
// The key's digits in groups of four separated by one blank.
std::string FormatarChaveAcesso(std::string_view chave);

// ---------------------------------------------------------------------------
// Time zones

enum class TTimeZoneModoDeteccao { tzSistema, tzDFE, tzManual };

// The time-zone setting shared by every dated field. Reads and writes are
// guarded by a mutex, so service calls on other threads may use it.
class TTimeZoneConf {
public:
    TTimeZoneConf() = default;
    TTimeZoneConf(const TTimeZoneConf&) = delete;
    TTimeZoneConf& operator=(const TTimeZoneConf&) = delete;

    TTimeZoneModoDeteccao GetModoDeteccao() const;
    // A new mode other than tzManual empties TimeZoneStr; tzManual fills an
    // empty TimeZoneStr with FusoHorarioSistema.
    void SetModoDeteccao(TTimeZoneModoDeteccao valor);
    std::string GetTimeZoneStr() const;
    // Outside tzManual the text is always emptied. In tzManual a blank value
    // takes FusoHorarioSistema; any other must be "+hh:mm" or "-hh:mm" with
    // hours -11 to +14 and minutes 0 to 59, else core::Exception is raised
    // with the failed rule and the stored value stays.
    void SetTimeZoneStr(const std::string& valor);
    // Copies both values from another setting.
    void Assign(const TTimeZoneConf& origem);
    // Both values read at once.
    void Ler(TTimeZoneModoDeteccao& modo, std::string& timeZoneStr) const;

private:
    mutable std::mutex FLock;
    TTimeZoneModoDeteccao FModoDeteccao = TTimeZoneModoDeteccao::tzSistema;
    std::string FTimeZoneStr;
};

// The one process-wide setting, created on first use.
TTimeZoneConf& ObterTimeZoneConf();

// While an object of this class lives, FusoHorarioUF on the thread that made
// it reads the given setting instead of the process-wide one: each invoice
// component stamps its documents with its own offset, whatever another
// component does on another thread. Scopes nest (the innermost wins) and
// must end in the reverse order; the setting must outlive the scope.
class TUsarTimeZoneConf {
public:
    explicit TUsarTimeZoneConf(const TTimeZoneConf& conf);
    ~TUsarTimeZoneConf();
    TUsarTimeZoneConf(const TUsarTimeZoneConf&) = delete;
    TUsarTimeZoneConf& operator=(const TUsarTimeZoneConf&) = delete;

private:
    const TTimeZoneConf* FAnterior;
};

// The setting FusoHorarioUF reads on the calling thread.
const TTimeZoneConf& TimeZoneConfEmUso();

// Offset text ("-03:00") for the state and date, by the mode of the setting
// in use on this thread (TimeZoneConfEmUso):
// tzSistema the computer's offset at that date (now when the date is 0),
// tzManual the manual text, tzDFE the state's legal time with summer time.
std::string FusoHorarioUF(std::string_view sigla, core::TDateTime data);
// The computer's current offset from UTC: sign, hh, ":", mm ("+00:00" at UTC).
std::string FusoHorarioSistema();
// Minutes east of UTC of an offset text "+hh:mm" or "-hh:mm" (-180 for
// "-03:00"); 0 for "Z" and for a text not in that form.
int MinutosDoFuso(std::string_view fuso);
// True when the date lies in a summer-time season and the state kept summer
// time (MT, MS, GO, MG, ES, RJ, SP, PR, SC, RS, DF). Seasons up to 2017/2018
// run from the third Sunday of October to the third Sunday of February (a
// week later when that is Carnival Sunday); 2018/2019 ran from 2018-11-04 to
// 2019-02-17; there is none afterwards.
bool HorarioDeVeraoUF(std::string_view sigla, core::TDateTime data);
// Start of the season that begins in that year: the third Sunday of
// October, from 2018 on the first Sunday of November.
core::TDateTime InicioHorarioDeVerao(int ano);
// End of the season that ends in that year: the third Sunday of February,
// a week later when that Sunday is Carnival Sunday.
core::TDateTime FimHorarioDeVerao(int ano);
core::TDateTime TerceiroDomingo(int ano, int mes);
core::TDateTime TercaDeCarnaval(int ano);
// Gregorian Easter Sunday.
core::TDateTime DomingoDePascoa(int ano);

// Source of the computer's UTC offset in minutes east of UTC at a local
// moment; core::LocalUtcOffsetMinutes unless replaced (tests). An empty
// function restores it. "Now" comes from core::Now (core::SetClock).
using TFonteFusoHorario = std::function<int(core::TDateTime)>;
void DefinirFonteFusoHorario(TFonteFusoHorario fonte);

} // namespace nfe
