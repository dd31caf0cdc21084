/*
 * Keeps a table's rows in memory, lets callers browse and edit them, and writes the changes back
 * over SQL. TClientDataSet::Open copies the provider's rows, and edits go through buffer_ until
 * Post stores them in rows_ with a status, the original values and a sequence number. ApplyUpdates
 * then replays the changed and deleted rows in that sequence through ApplyRow, which builds the
 * statements and takes back what the database stored. TField objects hold no data: they read and
 * write the current row of their owner by index. TValue converts between types, and ParseSQLParams
 * turns named parameters into positional marks.
 */
#include "platform/db/Db.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/Numbers.h"
#include "core/Text.h"

namespace platform {

// ---------------------------------------------------------------- TValue

std::string TValue::AsString(TFieldType type) const {
    // The visitor carries the field type because the stored date value alone does not tell a date
    // column from a time column. Null becomes empty text.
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
            // Without a date or time type the value decides: a whole number of days has no time of
            // day and shows as a date alone, so a timestamp at exactly midnight loses its 00:00:00
            // here.
            if (v.Value == std::floor(v.Value))
                return core::FormatDateTime("dd/mm/yyyy", v);
            return core::FormatDateTime("dd/mm/yyyy hh:nn:ss", v);
        }
    };
    return std::visit(Visitor{type}, v_);
}

// Null reads as 0, so a caller that must tell null from zero has to test for null first. A date
// gives its day number with the time of day cut off.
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
    // The check is made on the 64-bit value, before the cast: 3000000000 raises here instead of
    // wrapping into a negative int.
    if (v < INT32_MIN || v > INT32_MAX)
        throw core::EConvertError("Valor fora do intervalo de um inteiro: " + core::IntToStr(v));
    return static_cast<int>(v);
}

double TValue::AsFloat() const {
    struct Visitor {
        double operator()(std::monostate) const { return 0.0; }
        double operator()(const std::string& s) const {
            double d = 0;
            // The decimal comma is tried first, so text that would parse both ways is read with
            // the comma as its decimal separator; the point is the fallback for texts such as
            // "1.5".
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

// Numbers are taken as day counts with the time of day in the fraction, and null gives a default
// TDateTime. Text is refused whatever it holds; typed dates are parsed in TField::SetAsString,
// which stores a real date value.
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

// ---------------------------------------------------------------- StoredValue

namespace {

// A date or time as the driver writes it: date, time of day or both, to
// the millisecond.
TValue StoredDateTime(const core::TDateTime& dt, TFieldType type) {
    // An infinite or NaN value has no calendar parts to decode, so it is passed on as it came.
    if (!std::isfinite(dt.Value))
        return TValue(dt);
    // Decoding and encoding again drops what lies below the millisecond and, by column type, the
    // time of day or the date. Two values that differ only in those parts become equal, as they
    // would after a trip through the table. If the parts cannot be encoded, the input is returned.
    const core::DateParts p = core::DecodeDateTime(dt);
    core::TDateTime out;
    bool ok = false;
    switch (type) {
    case TFieldType::ftDate: ok = core::TryEncodeDate(p.Year, p.Month, p.Day, out); break;
    case TFieldType::ftTime: ok = core::TryEncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond, out); break;
    default:
        ok = core::TryEncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond, out);
        break;
    }
    return TValue(ok ? out : dt);
}

} // namespace

// Gives the value a column would hand back after storing this one, so that a value in memory can
// be compared with one read from the table. A value whose kind does not fit the column type, null
// included, comes back unchanged.
TValue StoredValue(const TValue& value, TFieldType type, const TColumnStorage& storage) {
    const TValue::Storage& v = value.Get();
    switch (type) {
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd: {
        double d = 0;
        if (const auto* f = std::get_if<double>(&v))
            d = *f;
        else if (const auto* i = std::get_if<int64_t>(&v))
            d = static_cast<double>(*i);
        else
            return value;
        // Single precision is settled before the scale, so a column marked with both is only
        // narrowed to float and widened back.
        if (storage.SinglePrecision)
            return TValue(static_cast<double>(static_cast<float>(d)));
        if (storage.Scale > 0 && std::isfinite(d)) {
            // The driver puts a double into a scaled column as
            // floor(0.5 + d × 10^scale); the decimal it then holds is
            // given as the double nearest to it.
            const double factor = std::pow(10.0, storage.Scale);
            // With scale 1, 0.25 becomes floor(0.5 + 2.5) = 3 and is given as 0.3, while -0.25
            // becomes floor(0.5 - 2.5) = -2 and is given as -0.2: halves go upwards, not away from
            // zero.
            const double scaled = std::floor(0.5 + d * factor);
            // From 2^53 on a double no longer holds each integer, so the scaled figure would not
            // be exact; such values fall through and are returned as they are.
            if (std::fabs(scaled) < 9007199254740992.0)   // 2^53: every integer exact
                return TValue(scaled / factor + 0.0);
        }
        return TValue(d);
    }
    case TFieldType::ftString:
        // Trailing blanks are padding in such a column. For text made of blanks only,
        // find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the empty string
        // and not an error.
        if (const auto* text = std::get_if<std::string>(&v); text && storage.Padded)
            return TValue(text->substr(0, text->find_last_not_of(' ') + 1));
        return value;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftTimeStamp:
        if (const auto* dt = std::get_if<core::TDateTime>(&v))
            return StoredDateTime(*dt, type);
        return value;
    default:
        return value;
    }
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

// The floor removes the time of day, so the value equals a plain date in a comparison.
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

// Shares the range check of the other overload; the cast is harmless because that overload changes
// nothing.
const TParam& TParams::Items(int index) const {
    return const_cast<TParams*>(this)->Items(index);
}

// Names match without regard to case and the first match wins. If a name occurs twice, only its
// first entry can be reached this way; the others need Items.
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

// Destroys the previous TField objects, so references taken from Fields or FieldByName before this
// call are dead after it. A field's index is its position in defs, which is also its position in
// each row's Values.
void TDataSet::SetFields(const std::vector<TFieldDef>& defs) {
    fields_.clear();
    int i = 0;
    for (const auto& d : defs)
        fields_.push_back(std::make_unique<TField>(*this, i++, d.Name, d.DataType, d.Storage));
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
        // Without declared fields the source's columns are taken in their order. With them, map
        // gives for each declared field its column in the source, so a row follows the order of
        // FieldDefs and columns not declared are not copied.
        if (defs.empty()) {
            for (int i = 0; i < src.FieldCount(); ++i) {
                defs.push_back({src.Fields(i).FieldName, src.Fields(i).DataType, src.Fields(i).Storage});
                map.push_back(i);
            }
        } else {
            for (auto& d : defs) {
                TField* f = src.FindField(d.Name);
                if (!f)
                    throw EDatabaseError(Name + ": campo '" + d.Name + "' não encontrado");
                // The declaration gives name and type, but how the column stores its values is
                // known only from the source, and comparisons against the table depend on it.
                d.Storage = f->Storage;
                map.push_back(f->Index());
            }
        }
        rows_.clear();
        deleted_.clear();
        buffer_.clear();
        while (!src.Eof()) {
            Row row;
            row.Values.reserve(map.size());
            for (int idx : map)
                row.Values.push_back(src.CurrentValue(idx));
            rows_.push_back(std::move(row));
            src.Next();
        }
        SetFields(defs);
    } catch (...) {
        // Only a source opened here is closed; one the caller had open stays open for its owner.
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
    deleted_.clear();
    buffer_.clear();
    // Declared fields outlive the close, so references to them stay usable; fields derived from
    // the source go, since the next Open derives them again.
    if (FieldDefs.empty())
        ClearFields();
    state_ = TDataSetState::dsInactive;
    current_ = 0;
    eof_ = bof_ = true;
}

bool TClientDataSet::Eof() const { return eof_; }
bool TClientDataSet::Bof() const { return bof_; }

// A pending edit is posted first, as in the other moves, so moving away keeps what was typed. At
// the last row eof_ is set but current_ stays, so fields still show the last row when a loop ends.
void TClientDataSet::Next() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    if (rows_.empty() || current_ + 1 >= static_cast<int>(rows_.size())) {
        eof_ = true;
        return;
    }
    ++current_;
    bof_ = false;
}

void TClientDataSet::Prior() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    --current_;
    eof_ = false;
}

void TClientDataSet::First() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    current_ = 0;
    bof_ = true;
    eof_ = rows_.empty();
}

void TClientDataSet::Last() {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    current_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
}

int TClientDataSet::RecordCount() const { return static_cast<int>(rows_.size()); }

int TClientDataSet::RecNo() const {
    // A row being inserted is counted as the one after the last, which is where Post will put it.
    if (state_ == TDataSetState::dsInsert)
        return static_cast<int>(rows_.size()) + 1;
    return rows_.empty() ? 0 : current_ + 1;
}

void TClientDataSet::SetRecNo(int recNo) {
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    if (rows_.empty())
        return;
    // Out-of-range numbers land on the nearest end: with 5 rows, 0 goes to the first row and 9 to
    // the fifth.
    current_ = std::clamp(recNo - 1, 0, static_cast<int>(rows_.size()) - 1);
    bof_ = current_ == 0;
    eof_ = current_ == static_cast<int>(rows_.size()) - 1;
}

// While editing or inserting, the buffer stands in for the row, so readers see values not yet
// posted. A missing row or index gives a shared static null, which keeps the returned reference
// valid.
const TValue& TClientDataSet::CurrentValue(int index) const {
    static const TValue null;
    if (index < 0)
        return null;
    const std::vector<TValue>* row = nullptr;
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        row = &buffer_;
    else if (!rows_.empty())
        row = &rows_[static_cast<size_t>(current_)].Values;
    if (!row)
        return null;
    return static_cast<size_t>(index) < row->size() ? (*row)[static_cast<size_t>(index)] : null;
}

// A dataset is read-only unless its class overrides this, so a write through TField ends in an
// exception here.
void TDataSet::SetCurrentValue(int, TValue) {
    throw EDatabaseError(Name + ": o conjunto de dados não pode ser alterado");
}

void TClientDataSet::SetCurrentValue(int index, TValue value) {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        throw EDatabaseError(Name + ": o conjunto de dados não está em inserção ou alteração");
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(Name + ": índice de campo fora do intervalo (" + core::IntToStr(index) + ")");
    buffer_.resize(static_cast<size_t>(FieldCount()));
    buffer_[static_cast<size_t>(index)] = std::move(value);
}

// Reads a row without moving the cursor; row counts from 0. During an insert the index
// rows_.size() is the new row in the buffer, and during an edit the current row is read from the
// buffer, so a grid shows what is being typed.
const TValue& TClientDataSet::ValueAt(int row, int field) const {
    static const TValue null;
    if (row < 0 || field < 0)
        return null;
    const std::vector<TValue>* values = nullptr;
    if ((state_ == TDataSetState::dsEdit && row == current_) ||
        (state_ == TDataSetState::dsInsert && row == static_cast<int>(rows_.size())))
        values = &buffer_;
    else if (row < static_cast<int>(rows_.size()))
        values = &rows_[static_cast<size_t>(row)].Values;
    if (!values || static_cast<size_t>(field) >= values->size())
        return null;
    return (*values)[static_cast<size_t>(field)];
}

int TClientDataSet::DisplayRowCount() const {
    return static_cast<int>(rows_.size()) + (state_ == TDataSetState::dsInsert ? 1 : 0);
}

// Adds over the displayed rows, so values still being edited count. Nulls add 0, and text that is
// not a number raises from AsFloat.
double TClientDataSet::Sum(std::string_view field) const {
    const int index = const_cast<TClientDataSet*>(this)->FieldByName(field).Index();
    double total = 0;
    for (int r = 0; r < DisplayRowCount(); ++r)
        total += ValueAt(r, index).AsFloat();
    return total;
}

// Searches the posted rows from the first one, wherever the cursor stands. Equality includes the
// kind of value: an integer 5 does not match a column holding the double 5.0. When nothing
// matches, the cursor and a pending edit are left alone; a match moves through SetRecNo, which
// posts first.
bool TClientDataSet::Locate(std::string_view field, const TValue& value) {
    const int index = FieldByName(field).Index();
    for (size_t r = 0; r < rows_.size(); ++r)
        if (static_cast<size_t>(index) < rows_[r].Values.size() && rows_[r].Values[static_cast<size_t>(index)] == value) {
            SetRecNo(static_cast<int>(r) + 1);
            return true;
        }
    return false;
}

void TClientDataSet::CheckActive() const {
    if (!Active())
        throw EDatabaseError(Name + ": conjunto de dados fechado");
}

// Only the buffer is prepared, all null; rows_ gains nothing until Post, and current_ keeps its
// place so that Cancel can return to it.
void TClientDataSet::Insert() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    buffer_.assign(static_cast<size_t>(FieldCount()), TValue());
    state_ = TDataSetState::dsInsert;
    eof_ = bof_ = true;
}

void TClientDataSet::Edit() {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        return;
    // An empty dataset has no row to copy, so editing it starts a new one.
    if (rows_.empty()) {
        Insert();
        return;
    }
    buffer_ = rows_[static_cast<size_t>(current_)].Values;
    buffer_.resize(static_cast<size_t>(FieldCount()));
    state_ = TDataSetState::dsEdit;
}

// Moves the buffer into rows_ and records the change for ApplyUpdates. A new row goes to the end,
// wherever the cursor was when Insert was called. Outside edit and insert it does nothing.
void TClientDataSet::Post() {
    if (state_ == TDataSetState::dsInsert) {
        Row row;
        row.Values = std::move(buffer_);
        row.Status = TUpdateStatus::usInserted;
        row.Seq = ++seq_;
        rows_.push_back(std::move(row));
        current_ = static_cast<int>(rows_.size()) - 1;
    } else if (state_ == TDataSetState::dsEdit) {
        Row& row = rows_[static_cast<size_t>(current_)];
        // An edit that changed nothing leaves status and sequence alone, so no statement is sent
        // for it.
        if (row.Values != buffer_) {
            // The original is saved on the first change only: it must stay the row as it was read,
            // because the key search and the conflict check use it. A row inserted here and edited
            // later stays an insert.
            if (row.Status == TUpdateStatus::usUnmodified) {
                row.Original = row.Values;
                row.Status = TUpdateStatus::usModified;
            }
            // A row is written at the place of its latest change: with A changed, then B, then A
            // again, A holds 3 and B holds 2, so B is written first.
            row.Seq = ++seq_;
            row.Values = std::move(buffer_);
        }
    } else {
        return;
    }
    buffer_.clear();
    state_ = TDataSetState::dsBrowse;
    bof_ = current_ == 0;
    eof_ = current_ == static_cast<int>(rows_.size()) - 1;
}

void TClientDataSet::Cancel() {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
        return;
    buffer_.clear();
    state_ = TDataSetState::dsBrowse;
    if (!rows_.empty())
        current_ = std::min(current_, static_cast<int>(rows_.size()) - 1);
    bof_ = current_ == 0;
    eof_ = rows_.empty();
}

// Deleting while inserting only drops the new row; deleting while editing discards the edit and
// removes the row. The cursor keeps its index, so the following row takes the deleted one's place,
// or the new last row when the end was deleted.
void TClientDataSet::Delete() {
    CheckActive();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (rows_.empty())
        throw EDatabaseError(Name + ": não há registro para excluir");
    Row row = std::move(rows_[static_cast<size_t>(current_)]);
    rows_.erase(rows_.begin() + current_);
    // A row the database never had simply disappears. Any other goes to deleted_ with its values
    // as read, which the DELETE needs for its key and CancelUpdates for restoring it.
    if (row.Status != TUpdateStatus::usInserted) {
        if (row.Status == TUpdateStatus::usUnmodified)
            row.Original = row.Values;
        row.Status = TUpdateStatus::usDeleted;
        row.Seq = ++seq_;
        deleted_.push_back(std::move(row));
    }
    if (current_ >= static_cast<int>(rows_.size()))
        current_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1;
    bof_ = current_ == 0;
    eof_ = rows_.empty();
}

// Counts posted changes; an edit still in the buffer is not included.
int TClientDataSet::ChangeCount() const {
    int n = static_cast<int>(deleted_.size());
    for (const Row& r : rows_)
        if (r.Status != TUpdateStatus::usUnmodified)
            ++n;
    return n;
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    if (state_ == TDataSetState::dsInsert)
        return TUpdateStatus::usInserted;
    if (rows_.empty())
        return TUpdateStatus::usUnmodified;
    return rows_[static_cast<size_t>(current_)].Status;
}

// Brings back the rows as read, without asking the database. Inserted rows are dropped, and
// deleted ones return at the end, not at their former position.
void TClientDataSet::CancelUpdates() {
    Cancel();
    std::vector<Row> kept;
    for (Row& r : rows_) {
        if (r.Status == TUpdateStatus::usInserted)
            continue;
        if (r.Status == TUpdateStatus::usModified)
            r.Values = r.Original;
        r.Status = TUpdateStatus::usUnmodified;
        r.Original.clear();
        kept.push_back(std::move(r));
    }
    for (Row& r : deleted_) {
        r.Values = r.Original;
        r.Status = TUpdateStatus::usUnmodified;
        r.Original.clear();
        kept.push_back(std::move(r));
    }
    rows_ = std::move(kept);
    deleted_.clear();
    current_ = 0;
    bof_ = true;
    eof_ = rows_.empty();
}

// Accepts the current rows as the unchanged state without writing anything: after this
// ApplyUpdates no longer knows of the earlier changes.
void TClientDataSet::MergeChangeLog() {
    for (Row& r : rows_) {
        r.Status = TUpdateStatus::usUnmodified;
        r.Original.clear();
    }
    deleted_.clear();
}

// Copies rows, change log, buffer, cursor and sequence, so its cost grows with the dataset. Fields
// are not part of it, so a point fits only the field layout it was taken with. It matters around
// ApplyUpdates, which alters rows in memory that a database rollback does not restore.
TClientDataSet::TSavePoint TClientDataSet::SavePoint() const {
    return {rows_, deleted_, buffer_, current_, eof_, bof_, state_, seq_};
}

void TClientDataSet::RollbackTo(const TSavePoint& point) {
    rows_ = point.Rows;
    deleted_ = point.Deleted;
    buffer_ = point.Buffer;
    current_ = point.Current;
    eof_ = point.Eof;
    bof_ = point.Bof;
    state_ = point.State;
    seq_ = point.Seq;
}

namespace {

TParam ParamOf(const std::string& name, const TField& field, const TValue& value) {
    TParam p(name, field.DataType);
    p.Value = value;
    return p;
}

} // namespace

namespace {

// A failure of the resolver's statements, with the dataset's context and
// the database's reason kept; a row held by another transaction stays a
// lock conflict, now naming the table.
[[noreturn]] void RaiseRefused(const std::string& context, const std::string& table, const EDatabaseError& e) {
    if (dynamic_cast<const ELockConflict*>(&e))
        throw ELockConflict(context + ": registro da tabela " + table + " em uso por outra transação: " + e.what(),
                            e.Reason(), table);
    throw EDatabaseError(context + ": registro recusado pelo banco de dados: " + e.what(), e.Reason());
}

} // namespace

bool TClientDataSet::Writable(int field) const {
    const std::string& name = fields_[static_cast<size_t>(field)]->FieldName;
    for (const auto& f : Provider->ReadOnlyFields)
        if (core::SameText(f, name))
            return false;
    return true;
}

// Builds the key condition and appends its parameters to params, which may already hold the SET
// values. Numbering from params.size() keeps names distinct: after P0 and P1 the first key is K2.
// Without key fields the condition would be empty and reach the whole table, hence the exception.
std::string TClientDataSet::KeyWhere(const std::vector<TValue>& values, std::vector<TParam>& params) {
    if (Provider->KeyFields.empty())
        throw EDatabaseError(Name + ": a tabela " + Provider->TableName() + " não tem campos chave definidos");
    std::string w;
    for (const auto& k : Provider->KeyFields) {
        TField& f = FieldByName(k);
        const TValue& v = values[static_cast<size_t>(f.Index())];
        if (!w.empty())
            w += " AND ";
        // In SQL "= NULL" is never true, so a null key part has to be asked for with IS NULL and
        // takes no parameter.
        if (v.IsNull()) {
            w += f.FieldName + " IS NULL";
        } else {
            const std::string pn = "K" + std::to_string(params.size());
            w += f.FieldName + " = :" + pn;
            params.push_back(ParamOf(pn, f, v));
        }
    }
    return w;
}

// Parameters are matched by name, so their order in params does not matter. The result is the
// number of affected rows, or 0 for a query, whose rows stay open in cmd; returned must be given
// for TRun::returning. Database errors leave through RaiseRefused with the table's name added.
int TClientDataSet::RunResolver(TSQLConnection& conn, const std::string& sql, const std::vector<TParam>& params,
                                TSQLDataSet& cmd, TRun run, std::vector<TValue>* returned) {
    cmd.SQLConnection = &conn;
    cmd.SetCommandText(sql);
    for (const TParam& p : params)
        if (TParam* param = cmd.Params.FindParam(p.Name))
            *param = p;
    try {
        switch (run) {
        case TRun::rows: cmd.Open(); return 0;
        case TRun::command: return cmd.ExecSQL();
        case TRun::returning: return cmd.ExecSQL(*returned);
        }
        return 0;
    } catch (const EDatabaseError& e) {
        RaiseRefused(Name, Provider->TableName(), e);
    }
}

// The ascending order of these indexes is a contract: the SELECT and RETURNING lists are built
// from it, and their results are put back by position.
std::vector<int> TClientDataSet::WritableFields() const {
    std::vector<int> out;
    for (int i = 0; i < FieldCount(); ++i)
        if (Writable(i))
            out.push_back(i);
    return out;
}

// Column j of the result is field WritableFields()[j]. With lock, Firebird's WITH LOCK holds the
// row until the transaction ends, so nobody can change it between the check and the write.
void TClientDataSet::ReadByKey(TSQLConnection& conn, const std::vector<TValue>& keyValues, bool lock,
                               TSQLDataSet& into) {
    std::vector<TParam> params;
    const std::string where = KeyWhere(keyValues, params);
    std::string cols;
    for (int i : WritableFields())
        cols += (cols.empty() ? "" : ", ") + Fields(i).FieldName;
    RunResolver(conn, "SELECT " + cols + " FROM " + Provider->TableName() + " WHERE " + where + (lock ? " WITH LOCK" : ""),
                params, into, TRun::rows);
}

// Writes one row and, for an insert or update, replaces its values with those the database
// returns, so defaults and trigger results show up in memory. Status and Original are left for
// ApplyUpdates to reset once all rows have passed.
void TClientDataSet::ApplyRow(TSQLConnection& conn, Row& row) {
    const TDataSetProvider& prov = *Provider;
    const std::string table = prov.TableName();
    auto isKey = [&](const std::string& name) {
        for (const auto& k : prov.KeyFields)
            if (core::SameText(k, name))
                return true;
        return false;
    };
    const std::vector<int> written = WritableFields();
    const std::string gone = "registro não encontrado na tabela " + table;
    if (row.Status != TUpdateStatus::usInserted && prov.UpdateMode == TUpdateMode::upWhereAll) {
        // The row as the table holds it now, locked until the caller's
        // transaction ends, must still be the row as it was read.
        TSQLDataSet check(Name + "_check");
        ReadByKey(conn, row.Original, true, check);
        if (check.Eof())
            throw EUpdateConflict(Name + ": " + gone + " (excluído por outro usuário)",
                                  gone + " (excluído por outro usuário)", true);
        for (size_t j = 0; j < written.size(); ++j) {
            const TField& column = check.Fields(static_cast<int>(j));
            if (!column.SameStored(column.Value(), row.Original[static_cast<size_t>(written[j])]))
                throw EUpdateConflict(Name + ": registro da tabela " + table +
                                          " alterado por outro usuário desde que foi lido (" +
                                          Fields(written[j]).FieldName + ")",
                                      "registro alterado por outro usuário desde que foi lido", false);
        }
    }
    std::vector<TParam> values;
    std::string sql;
    std::string returning;
    for (int i : written)
        returning += (returning.empty() ? "" : ", ") + Fields(i).FieldName;
    if (row.Status == TUpdateStatus::usInserted) {
        std::string cols, marks;
        for (int i : written) {
            TField& f = Fields(i);
            const TValue& v = row.Values[static_cast<size_t>(i)];
            // A null key is left out so that the database can supply it, and RETURNING brings it
            // back. With ID null and NOME and VALOR filled, the text is INSERT INTO T (NOME,
            // VALOR) VALUES (:P0, :P1) RETURNING ID, NOME, VALOR.
            if (v.IsNull() && isKey(f.FieldName))
                continue;
            const std::string pn = "P" + std::to_string(values.size());
            cols += (cols.empty() ? "" : ", ") + f.FieldName;
            marks += (marks.empty() ? ":" : ", :") + pn;
            values.push_back(ParamOf(pn, f, v));
        }
        sql = "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ") RETURNING " + returning;
    } else if (row.Status == TUpdateStatus::usModified) {
        std::string set;
        for (int i : written) {
            TField& f = Fields(i);
            // Only columns whose stored form differs are set, so a change finer than the column's
            // precision sends nothing and columns left alone here are not overwritten.
            if (f.SameStored(row.Values[static_cast<size_t>(i)], row.Original[static_cast<size_t>(i)]))
                continue;
            const std::string pn = "P" + std::to_string(values.size());
            set += (set.empty() ? "" : ", ") + f.FieldName + " = :" + pn;
            values.push_back(ParamOf(pn, f, row.Values[static_cast<size_t>(i)]));
        }
        if (set.empty()) {
            // Nothing the table would hold differently: the row stays as
            // it was read.
            for (int i : written)
                row.Values[static_cast<size_t>(i)] = row.Original[static_cast<size_t>(i)];
            return;
        }
        // The key comes from the original values, so a row whose key was edited is still found:
        // UPDATE T SET ID = :P0 WHERE ID = :K1.
        sql = "UPDATE " + table + " SET " + set + " WHERE " + KeyWhere(row.Original, values) + " RETURNING " +
              returning;
    } else if (row.Status == TUpdateStatus::usDeleted) {
        sql = "DELETE FROM " + table + " WHERE " + KeyWhere(row.Original, values);
    } else {
        return;
    }
    TSQLDataSet cmd(Name + "_resolver");
    std::vector<TValue> stored;
    const int affected = RunResolver(conn, sql, values, cmd,
                                     row.Status == TUpdateStatus::usDeleted ? TRun::command : TRun::returning, &stored);
    // No affected row means that it was deleted or its key changed meanwhile; more than one means
    // that the key fields do not identify a single row.
    if (row.Status != TUpdateStatus::usInserted && affected != 1)
        throw EUpdateConflict(Name + ": " + gone + " (alterado ou excluído por outro usuário)",
                              gone + " (alterado ou excluído por outro usuário)", true);
    if (row.Status == TUpdateStatus::usDeleted)
        return;
    // The row as the database holds it now.
    if (stored.size() != written.size())
        throw EDatabaseError(Name + ": a tabela " + table + " não devolveu o registro gravado");
    for (size_t j = 0; j < written.size(); ++j)
        row.Values[static_cast<size_t>(written[j])] = stored[j];
}

bool TClientDataSet::RefreshRecord() {
    CheckActive();
    if (state_ != TDataSetState::dsBrowse)
        throw EDatabaseError(Name + ": o registro está em inserção ou alteração");
    if (rows_.empty())
        return false;
    if (!Provider)
        throw EDatabaseError(Name + ": fornecedor de dados ausente");
    Row& row = rows_[static_cast<size_t>(current_)];
    if (row.Status == TUpdateStatus::usInserted)
        throw EDatabaseError(Name + ": o registro ainda não foi gravado");
    // A modified row is looked up by its key as read, because the edited key may not exist in the
    // table yet.
    const std::vector<TValue>& read = row.Status == TUpdateStatus::usModified ? row.Original : row.Values;
    TSQLDataSet q(Name + "_refresh");
    ReadByKey(Provider->Connection(), read, false, q);
    // The row is gone from the table, so it leaves memory without entering deleted_; otherwise
    // ApplyUpdates would try to delete it again.
    if (q.Eof()) {
        rows_.erase(rows_.begin() + current_);
        if (current_ >= static_cast<int>(rows_.size()))
            current_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1;
        bof_ = current_ == 0;
        eof_ = rows_.empty();
        return false;
    }
    // Posted changes to these fields are overwritten by the table's values, and the row counts as
    // unmodified. Read-only fields are not in the query and keep what they had.
    const std::vector<int> fields = WritableFields();
    for (size_t j = 0; j < fields.size(); ++j)
        row.Values[static_cast<size_t>(fields[j])] = q.Fields(static_cast<int>(j)).Value();
    row.Status = TUpdateStatus::usUnmodified;
    row.Original.clear();
    return true;
}

// Opens and ends no transaction: the caller must. The first failure stops the run as an exception,
// with earlier rows already sent and their values in memory replaced, so the caller has to roll
// back the database and restore a SavePoint taken before. The parameter is ignored, and the result
// is 0 whenever the call returns.
int TClientDataSet::ApplyUpdates(int /*maxErrors*/) {
    CheckActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert)
        Post();
    if (!Provider)
        throw EDatabaseError(Name + ": fornecedor de dados ausente");
    TSQLConnection& conn = Provider->Connection();
    // Keys from the sequence first, so that the rows keep them.
    if (!Provider->KeyGenerator.empty()) {
        for (Row& r : rows_) {
            if (r.Status != TUpdateStatus::usInserted)
                continue;
            for (const auto& k : Provider->KeyFields) {
                TField& f = FieldByName(k);
                TValue& v = r.Values[static_cast<size_t>(f.Index())];
                if (!v.IsNull())
                    continue;
                TSQLDataSet gen(Name + "_gen");
                gen.SQLConnection = &conn;
                // RDB$DATABASE is Firebird's one-row system table, so the query yields exactly one
                // new sequence value. Keys already filled in are kept.
                gen.SetCommandText("SELECT NEXT VALUE FOR " + Provider->KeyGenerator + " FROM RDB$DATABASE");
                gen.Open();
                v = TValue(gen.Fields(0).AsLargeInt());
                gen.Close();
            }
        }
    }
    // The log holds pointers into rows_ and deleted_, so neither may grow or shrink until the loop
    // over it has ended.
    std::vector<Row*> log;
    for (Row& r : rows_)
        if (r.Status != TUpdateStatus::usUnmodified)
            log.push_back(&r);
    for (Row& r : deleted_)
        log.push_back(&r);
    // Inserts, updates and deletes run in the order in which they were made, so a row deleted
    // before another took over its unique value is also deleted first in the database.
    std::sort(log.begin(), log.end(), [](const Row* a, const Row* b) { return a->Seq < b->Seq; });
    for (Row* r : log)
        ApplyRow(conn, *r);
    // Reached only when each row was written; after a failure the statuses still say what is
    // pending.
    for (Row& r : rows_) {
        r.Status = TUpdateStatus::usUnmodified;
        r.Original.clear();
    }
    deleted_.clear();
    return 0;
}

// ---------------------------------------------------------------- TDataSetProvider

TSQLConnection& TDataSetProvider::Connection() const {
    // The cast also gives null when DataSet is null or is not an SQL dataset, so one test covers
    // these cases.
    auto* sql = dynamic_cast<TCustomSQLDataSet*>(DataSet);
    if (!sql || !sql->SQLConnection)
        throw EDatabaseError(Name + ": sem conexão para gravar as alterações");
    return *sql->SQLConnection;
}

// An explicit table name wins; otherwise the name after the first usable FROM of the query is
// taken, in upper case, as Firebird itself folds unquoted names.
std::string TDataSetProvider::TableName() const {
    if (!UpdateTableName.empty())
        return UpdateTableName;
    if (auto* q = dynamic_cast<TSQLDataSet*>(DataSet)) {
        const std::string upper = core::UpperCase(q->CommandText());
        size_t pos = 0;
        while ((pos = upper.find("FROM", pos)) != std::string::npos) {
            const bool startOk = pos == 0 || !std::isalnum(static_cast<unsigned char>(upper[pos - 1]));
            pos += 4;
            if (!startOk || pos >= upper.size() || !std::isspace(static_cast<unsigned char>(upper[pos])))
                continue;
            while (pos < upper.size() && std::isspace(static_cast<unsigned char>(upper[pos])))
                ++pos;
            size_t end = pos;
            while (end < upper.size() &&
                   (std::isalnum(static_cast<unsigned char>(upper[end])) || upper[end] == '_' || upper[end] == '$'))
                ++end;
            // No name follows when FROM opens a subquery, and the search goes on: "select x from
            // (select y from item)" passes the first FROM and gives ITEM.
            if (end > pos)
                return upper.substr(pos, end - pos);
        }
    }
    throw EDatabaseError(Name + ": tabela de gravação não definida");
}

// ---------------------------------------------------------------- TField writes

bool operator==(const TValue& a, const TValue& b) {
    // Compares the variants: the same kind and the same content are needed, and two nulls are
    // equal, unlike in SQL.
    return a.Get() == b.Get();
}

void TField::SetValue(TValue v) {
    owner_->SetCurrentValue(index_, std::move(v));
}

// Stores typed text as the field's own kind of value. Empty text becomes null. Text fields keep
// blanks as typed, while for the other types blanks around the text are ignored and blanks alone
// also mean null.
void TField::SetAsString(const std::string& text) {
    const std::string t = core::Trim(text);
    if (DataType == TFieldType::ftString || DataType == TFieldType::ftMemo || DataType == TFieldType::ftUnknown) {
        SetValue(text.empty() ? TValue() : TValue(text));
        return;
    }
    if (t.empty()) {
        SetValue(TValue());
        return;
    }
    switch (DataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
        SetValue(TValue(core::StrToInt64(t)));
        return;
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd:
        // Going through TValue reuses AsFloat, so both "1,5" and "1.5" are accepted.
        SetValue(TValue(TValue(t).AsFloat()));
        return;
    default: {
        int d = 0, m = 0, y = 0;
        char s1 = 0, s2 = 0;
        core::TDateTime dt;
        // The text must give day, month and year with slashes between: "05/03/2024" reads as d =
        // 5, m = 3, y = 2024. Whether such a day exists is left to TryEncodeDate.
        if (std::sscanf(t.c_str(), "%d%c%d%c%d", &d, &s1, &m, &s2, &y) == 5 && s1 == '/' && s2 == '/' &&
            core::TryEncodeDate(y, m, d, dt)) {
            SetValue(TValue(dt));
            return;
        }
        throw core::EConvertError("'" + text + "' não é uma data válida");
    }
    }
}

// ---------------------------------------------------------------- helpers

std::pair<std::string, std::string> SplitParam(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return {std::string(line), {}};
    return {std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))};
}

// Replaces each :name by a question mark and lists the names in order, once per occurrence, so
// that names[n] belongs to mark n: "A = :X OR B = :X" becomes "A = ? OR B = ?" with X listed
// twice. Names keep their case.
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
        // Quoted pieces are copied whole, so the colon in '12:30' starts no parameter. An unclosed
        // quote runs to the end of the text.
        if (c == '\'' || c == '"') {
            // Quoted text or identifier, with doubled quotes inside.
            size_t j = i + 1;
            for (;;) {
                if (j >= sql.size())
                    break;
                if (sql[j] == c) {
                    // A doubled quote stands for one quote inside the text and does not end it, so
                    // both characters are stepped over together.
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
            // A line comment is copied up to its line break, which the next turn of the loop
            // copies as an ordinary character; a colon inside the comment is left alone.
            const size_t nl = sql.find('\n', i);
            const size_t end = nl == std::string_view::npos ? sql.size() : nl;
            out.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            const size_t close = sql.find("*/", i + 2);
            const size_t end = close == std::string_view::npos ? sql.size() : close + 2;
            out.append(sql.substr(i, end - i));
            // A colon counts only when a name character follows directly; otherwise it is copied
            // like any other character.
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
