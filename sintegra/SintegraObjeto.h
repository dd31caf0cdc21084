#pragma once
// Base machinery of the Sintegra declaration: the base class of every record
// and of the generator, the exceptions, the enumerations with their file
// codes, the field formatters and the reference-counted typed lists.
//
// Records and lists live in std::shared_ptr: a list holds one reference to
// each element, a record one reference to each of its own lists, and the
// generator one to the company and to each root list. Releasing the last
// reference destroys the object.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"

namespace sintegra {

using core::Currency;
using core::TDateTime;

// The generator's exception: a file without a name, a file that cannot be
// written, or a failure while the file is being built.
class ESintegraException : public core::Exception {
public:
    using core::Exception::Exception;
};

// An element of one kind read from a list of another kind.
class EIntfCastError : public core::Exception {
public:
    using core::Exception::Exception;
};

enum class TCodIdentificaOper { opeInterestaduais, opeInterestSubTributaria, opeTotal };
enum class TCodFinalidade { finNormal, finRetificacaoTotal, finRetificacaoAditiva, finDesfazimento };
enum class TModDocumento { modMaqRegistradora, modPDV, modECF };
enum class TSituacao { nfNormal, nfCancelado, nfExtNormal, nfExtCancelado };
enum class TTipoEmitente { tpeProprio, tpeTerceiros };
enum class TTipoPosse { tpo1, tpo2, tpo3 };
enum class TModalidadeFrete { mdfCIF, mdfFOB, mdfOUTROS };

// Base of every record and of the generator. Besides being the common
// element type of the lists it carries the text and number operations that
// the records and the register writers share; the object itself plays no
// part in them.
class TSintegraObject {
public:
    TSintegraObject() = default;
    TSintegraObject(const TSintegraObject&) = delete;
    TSintegraObject& operator=(const TSintegraObject&) = delete;
    virtual ~TSintegraObject() = default;

    // True for objects that hold lists of their own. Such an object only
    // enters a list of its own kind, so no object can end up inside one of
    // its own lists and the tree never forms a reference cycle.
    virtual bool PossuiListas() const { return false; }

    // The characters '0' to '9' of the text, in order.
    static std::string ApenasDigitos(std::string_view texto);
    // The ASCII letters and digits of the text, each in its own case.
    static std::string SomenteAlfaNumericos(std::string_view texto);
    // Upper case for 'a' to 'z' only; every other character stays.
    static std::string MaiusculasAscii(std::string_view texto);

    // Field fitting, counted in characters. A text longer than a width of
    // at least 1 keeps its first `largura` characters; otherwise the fill
    // goes after (PreencheDireita) or before (PreencheEsquerda) it. Control
    // characters become blanks, so that no text can break a line of the
    // file. With `separador` a "|" follows the field.
    static std::string PreencheDireita(std::string_view texto, int largura, char32_t preenchimento,
                                       bool separador = false);
    static std::string PreencheEsquerda(std::string_view texto, int largura, char32_t preenchimento,
                                        bool separador = false);
    // PreencheDireita (aDireita) or PreencheEsquerda appended to `saida`.
    static void AnexaPreenchido(std::string& saida, std::string_view texto, int largura, char32_t preenchimento,
                                bool separador, bool aDireita);
    // Decimal text of the number ("-" in front when negative) through
    // PreencheEsquerda.
    static std::string FormataInteiro(int64_t numero, int largura, char32_t preenchimento,
                                      bool separador = false);
    // The value as an integer with `decimais` implied decimals, truncated
    // toward zero (12.345 with two decimals gives 1234), through
    // PreencheEsquerda; a negative value keeps its sign inside the fill.
    static std::string FormataValor(Currency valor, int largura, int decimais, char32_t preenchimento,
                                    bool separador = false);
    // The value as the integer that FormataValor writes: its count of
    // 10^-decimais units, truncated toward zero.
    static __int128 ValorInteiro(Currency valor, int decimais);
    // Decimal text of the number, "-" in front when negative.
    static std::string InteiroParaTexto(__int128 numero);
    // "yyyymmdd" of the day of the date; the time of day plays no part and
    // the date 0 gives "18991230".
    static std::string FormataData(TDateTime data, bool separador = false);
    // Reads the rate held in a tax-status text: its digits, with the last
    // `decimais` of them as decimals ("1700" and "17,00" give 17, "7" gives
    // 0.07 with two decimals). A text without digits gives 0. Every other
    // character, a minus sign included, is ignored, so this never raises.
    static double TextoParaValor(std::string_view texto, int decimais);

    // Codes of the enumerations in the file.
    static std::string CodIdentificaOperToStr(TCodIdentificaOper valor);
    static std::string FinalidadeToStr(TCodFinalidade valor);
    static std::string ModDocumentoToStr(TModDocumento valor);
    static std::string TipoEmitenteToStr(TTipoEmitente valor);
    static std::string SituacaoToStr(TSituacao valor);
    static std::string ModalidadeFreteToStr(TModalidadeFrete valor);
    static std::string TipoPosseToStr(TTipoPosse valor);

    // Content checks shared by the register writers.
    static bool CSTValido(std::string_view cst);
    static bool SitTributariaValida(std::string_view situacao);
};

// Civil date of the day of a date-time (year, month and day 0 outside the
// calendar).
struct TDataCivil {
    int Ano = 1899;
    int Mes = 12;
    int Dia = 30;
};
TDataCivil DecodificaData(TDateTime data);
// "dd/mm/yyyy" of the day of the date, for messages.
std::string DataCurta(TDateTime data);

// The product of the integer ten-thousandths of a and b divided by divisor
// (> 0), rounded once with a half going to the even neighbour; exact. Raises
// core::EConvertError when the result does not fit a Currency.
Currency ProdutoArredondado(Currency a, Currency b, int64_t divisor);
// Base * rate / 100 rounded once to four decimals, a half going to the even
// neighbour; computed exactly on the integer ten-thousandths. Raises
// core::EConvertError when the result does not fit a Currency.
Currency CalculaPercentual(Currency base, Currency taxa);

// List with the platform interface-list semantics: elements in the order in
// which they were appended, an index outside 0..Count-1 raises
// core::EListError and leaves the list unchanged. Each operation takes the
// list's own lock; Lock/Unlock hold it across several operations.
class TInterfaceList {
public:
    using Elemento = std::shared_ptr<TSintegraObject>;

    TInterfaceList() = default;
    TInterfaceList(const TInterfaceList&) = delete;
    TInterfaceList& operator=(const TInterfaceList&) = delete;
    virtual ~TInterfaceList() = default;

    int Count() const;
    int GetCapacity() const;
    void SetCapacity(int capacidade);
    int Add(Elemento item);                 // returns the new index
    void Insert(int indice, Elemento item);
    void Delete(int indice);
    int Remove(const Elemento& item);       // index it had, or -1
    void Clear();
    void Exchange(int indice1, int indice2);
    Elemento First() const;
    Elemento Last() const;
    int IndexOf(const Elemento& item) const;
    // Untyped indexed read and write.
    Elemento Get(int indice) const;
    void Put(int indice, Elemento item);
    void Lock();
    void Unlock();

protected:
    // Whether the element may enter this list: never a null element, and an
    // object that holds lists only into a list of its own kind.
    virtual bool Aceita(const TSintegraObject& item) const = 0;

private:
    void Verifica(const Elemento& item) const;
    void VerificaIndice(int indice) const;

    mutable std::recursive_mutex FLock;
    std::vector<Elemento> FList;
};

// Typed list of one record class: `New` creates, appends and returns a
// record; `GetItem` reads an element as the record's type and raises
// EIntfCastError when it is of another kind.
template <class T>
class TSintegraLista : public TInterfaceList {
public:
    using Registro = std::shared_ptr<T>;

    Registro New() {
        auto registro = std::make_shared<T>();
        Add(registro);
        return registro;
    }
    Registro GetItem(int indice) const {
        Elemento elemento = Get(indice);
        // Nearly always an element of the list's own class.
        if (elemento && typeid(*elemento) == typeid(T)) return std::static_pointer_cast<T>(std::move(elemento));
        auto item = std::dynamic_pointer_cast<T>(std::move(elemento));
        if (!item) throw EIntfCastError("Interface não suportada pelo elemento " + std::to_string(indice) + " da lista");
        return item;
    }
    void SetItem(int indice, Registro valor) { Put(indice, std::move(valor)); }
    Registro Items(int indice) const { return GetItem(indice); }

protected:
    bool Aceita(const TSintegraObject& item) const override {
        return !item.PossuiListas() || dynamic_cast<const T*>(&item) != nullptr;
    }
};

} // namespace sintegra
