#include "platform/db/Db.h"

#include <cmath>
#include <cstdio>

#include "core/Numbers.h"
#include "core/Text.h"

namespace platform {

// ---------------------------------------------------------------- TValue

std::string TValue::AsString(TFieldType type) const {
    struct Visitor {
        TFieldType type;
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(int64_t v) const { return core::IntToStr(v); }
        // Numbers and dates are shown as the Brazilian settings of the
        // front end write them: decimal comma, dd/mm/yyyy, hh:nn:ss.
        std::string operator()(double v) const { return core::FloatToStrGeneral(v, ','); }
        std::string operator()(core::TDateTime v) const {
            switch (type) {
            case TFieldType::ftDate: return core::FormatDateTime("dd/mm/yyyy", v);
            case TFieldType::ftTime: return core::FormatDateTime("hh:nn:ss", v);
            default: break;
            }
            if (v.Value == std::floor(v.Value))
                return core::FormatDateTime("dd/mm/yyyy", v);
            return core::FormatDateTime("dd/mm/yyyy hh:nn:ss", v);
        }
    };
    return std::visit(Visitor{type}, v_);
}

int64_t TValue::AsLargeInt() const {
    struct Visitor {
        int64_t operator()(std::monostate) const { return 0; }
        int64_t operator()(const std::string& s) const { return core::StrToInt64(s); }
        int64_t operator()(int64_t v) const { return v; }
        int64_t operator()(double v) const { return core::RoundHalfEvenToInt(v); }
        int64_t operator()(core::TDateTime v) const { return static_cast<int64_t>(std::trunc(v.Value)); }
    };
    return std::visit(Visitor{}, v_);
}

int TValue::AsInteger() const {
    int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        throw core::EConvertError("Valor fora do intervalo de um inteiro: " + core::IntToStr(v));
    return static_cast<int>(v);
}

double TValue::AsFloat() const {
    struct Visitor {
        double operator()(std::monostate) const { return 0.0; }
        double operator()(const std::string& s) const {
            double d = 0;
            if (core::TryTextToFloat(s, d, ',') || core::TryTextToFloat(s, d, '.'))
                return d;
            throw core::EConvertError("'" + s + "' não é um valor numérico válido");
        }
        double operator()(int64_t v) const { return static_cast<double>(v); }
        double operator()(double v) const { return v; }
        double operator()(core::TDateTime v) const { return v.Value; }
    };
    return std::visit(Visitor{}, v_);
}

core::TDateTime TValue::AsDateTime() const {
    struct Visitor {
        core::TDateTime operator()(std::monostate) const { return {}; }
        core::TDateTime operator()(const std::string& s) const {
            throw core::EConvertError("'" + s + "' não é uma data válida");
        }
        core::TDateTime operator()(int64_t v) const { return core::TDateTime(static_cast<double>(v)); }
        core::TDateTime operator()(double v) const { return core::TDateTime(v); }
        core::TDateTime operator()(core::TDateTime v) const { return v; }
    };
    return std::visit(Visitor{}, v_);
}

// ---------------------------------------------------------------- TParam

void TParam::SetAsString(std::string v) {
    DataType = TFieldType::ftString;
    Value.Set(std::move(v));
}

void TParam::SetAsInteger(int64_t v) {
    DataType = TFieldType::ftInteger;
    Value.Set(v);
}

void TParam::SetAsFloat(double v) {
    DataType = TFieldType::ftFloat;
    Value.Set(v);
}

void TParam::SetAsDate(core::TDateTime v) {
    DataType = TFieldType::ftDate;
    Value.Set(core::TDateTime(std::floor(v.Value)));
}

void TParam::SetAsTime(core::TDateTime v) {
    DataType = TFieldType::ftTime;
    Value.Set(core::TimeOf(v));
}

void TParam::SetAsDateTime(core::TDateTime v) {
    DataType = TFieldType::ftTimeStamp;
    Value.Set(v);
}

// ---------------------------------------------------------------- TParams

TParam& TParams::Items(int index) {
    if (index < 0 || index >= Count())
        throw EDatabaseError("Índice de parâmetro fora do intervalo (" + core::IntToStr(index) + ")");
    return items_[static_cast<size_t>(index)];
}

const TParam& TParams::Items(int index) const {
    return const_cast<TParams*>(this)->Items(index);
}

TParam* TParams::FindParam(std::string_view name) {
    for (auto& p : items_)
        if (core::SameText(p.Name, name))
            return &p;
    return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) {
    if (TParam* p = FindParam(name))
        return *p;
    throw EDatabaseError("Parâmetro '" + std::string(name) + "' não encontrado");
}

TParam& TParams::Add(TParam p) {
    items_.push_back(std::move(p));
    return items_.back();
}

void TParams::ClearValues() {
    for (auto& p : items_)
        p.Clear();
}

// ---------------------------------------------------------------- TField / TDataSet

const TValue& TField::Value() const {
    return owner_->CurrentValue(index_);
}

TField& TDataSet::Fields(int index) {
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(Name + ": índice de campo fora do intervalo (" + core::IntToStr(index) + ")");
    return *fields_[static_cast<size_t>(index)];
}

TField* TDataSet::FindField(std::string_view name) {
    for (auto& f : fields_)
        if (core::SameText(f->FieldName, name))
            return f.get();
    return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) {
    if (TField* f = FindField(name))
        return *f;
    throw EDatabaseError(Name + ": campo '" + std::string(name) + "' não encontrado");
}

void TDataSet::SetFields(const std::vector<TFieldDef>& defs) {
    fields_.clear();
    int i = 0;
    for (const auto& d : defs)
        fields_.push_back(std::make_unique<TField>(*this, i++, d.Name, d.DataType));
}

// ---------------------------------------------------------------- TClientDataSet

void TClientDataSet::Open() {
    if (Active())
        return;
    if (!Provider || !Provider->DataSet)
        throw EDatabaseError(Name + ": fornecedor de dados ausente");
    TDataSet& src = *Provider->DataSet;
    const bool openedHere = !src.Active();
    if (openedHere)
        src.Open();
    try {
        std::vector<TFieldDef> defs = FieldDefs;
        std::vector<int> map;
        if (defs.empty()) {
            for (int i = 0; i < src.FieldCount(); ++i) {
                defs.push_back({src.Fields(i).FieldName, src.Fields(i).DataType});
                map.push_back(i);
            }
        } else {
            for (const auto& d : defs) {
                TField* f = src.FindField(d.Name);
                if (!f)
                    throw EDatabaseError(Name + ": campo '" + d.Name + "' não encontrado");
                map.push_back(f->Index());
            }
        }
        rows_.clear();
        while (!src.Eof()) {
            std::vector<TValue> row;
            row.reserve(map.size());
            for (int idx : map)
                row.push_back(src.CurrentValue(idx));
            rows_.push_back(std::move(row));
            src.Next();
        }
        SetFields(defs);
    } catch (...) {
        if (openedHere)
            src.Close();
        rows_.clear();
        throw;
    }
    if (openedHere)
        src.Close();
    state_ = TDataSetState::dsBrowse;
    current_ = 0;
    bof_ = true;
    eof_ = rows_.empty();
}

void TClientDataSet::Close() {
    rows_.clear();
    if (FieldDefs.empty())
        ClearFields();
    state_ = TDataSetState::dsInactive;
    current_ = 0;
    eof_ = bof_ = true;
}

bool TClientDataSet::Eof() const { return eof_; }
bool TClientDataSet::Bof() const { return bof_; }

void TClientDataSet::Next() {
    if (rows_.empty() || current_ + 1 >= static_cast<int>(rows_.size())) {
        eof_ = true;
        return;
    }
    ++current_;
    bof_ = false;
}

void TClientDataSet::Prior() {
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    --current_;
    eof_ = false;
}

void TClientDataSet::First() {
    current_ = 0;
    bof_ = true;
    eof_ = rows_.empty();
}

void TClientDataSet::Last() {
    current_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
}

int TClientDataSet::RecordCount() const { return static_cast<int>(rows_.size()); }

int TClientDataSet::RecNo() const { return rows_.empty() ? 0 : current_ + 1; }

const TValue& TClientDataSet::CurrentValue(int index) const {
    static const TValue null;
    if (rows_.empty() || index < 0)
        return null;
    const auto& row = rows_[static_cast<size_t>(current_)];
    return static_cast<size_t>(index) < row.size() ? row[static_cast<size_t>(index)] : null;
}

// ---------------------------------------------------------------- helpers

std::pair<std::string, std::string> SplitParam(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return {std::string(line), {}};
    return {std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))};
}

std::string ParseSQLParams(std::string_view sql, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    auto isNameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // Quoted text or identifier, with doubled quotes inside.
            size_t j = i + 1;
            for (;;) {
                if (j >= sql.size())
                    break;
                if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const size_t end = j < sql.size() ? j + 1 : sql.size();
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t nl = sql.find('\n', i);
            const size_t end = nl == std::string_view::npos ? sql.size() : nl;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t close = sql.find("*/", i + 2);
            const size_t end = close == std::string_view::npos ? sql.size() : close + 2;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            size_t j = i + 1;
            while (j < sql.size() && isNameChar(sql[j]))
                ++j;
            names.emplace_back(sql.substr(i + 1, j - i - 1));
            out.push_back('?');
            i = j;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

} // namespace platform
