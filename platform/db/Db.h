#pragma once
// Database access as the front end's data modules use it: a connection
// configured from key=value parameters, SQL datasets with :name
// parameters, stored procedures whose parameters come from the database's
// own catalogue, and client datasets that hold the fetched rows in memory.
// It runs over Qt SQL's Firebird/InterBase driver (QIBASE); no Qt type
// appears here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/DateTime.h"
#include "core/Exceptions.h"

namespace platform {

class EDatabaseError : public core::Exception {
public:
    explicit EDatabaseError(const std::string& msg) : core::Exception(msg) {}
    EDatabaseError(const std::string& msg, std::string reason) : core::Exception(msg), reason_(std::move(reason)) {}
    // What the database said, in its own words ("violation of FOREIGN KEY
    // constraint ..."), without the statement's or the dataset's names;
    // empty when the failure is not the database's.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// A write refused so as not to overwrite another user's change: the row
// was changed or deleted since it was read.
class EUpdateConflict : public EDatabaseError {
public:
    EUpdateConflict(const std::string& msg, std::string reason, bool rowGone)
        : EDatabaseError(msg, std::move(reason)), rowGone_(rowGone) {}
    // True when the row is no longer in the table.
    bool RowGone() const { return rowGone_; }

private:
    bool rowGone_;
};

// The database's update conflict: a row this transaction writes or locks
// is held by another transaction, which changed it and either still runs
// (the wait for it ran out) or committed while this one waited. Nothing
// says the row differs from what the writer read: reading it again in a
// new transaction tells. Table names the row's table when the writer
// knows it.
class ELockConflict : public EDatabaseError {
public:
    ELockConflict(const std::string& msg, std::string reason, std::string table = {})
        : EDatabaseError(msg, std::move(reason)), Table(std::move(table)) {}
    std::string Table;
};

enum class TFieldType {
    ftUnknown, ftString, ftSmallint, ftInteger, ftLargeint, ftFloat, ftFMTBcd,
    ftDate, ftTime, ftTimeStamp, ftBlob, ftMemo, ftBoolean
};

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput };

// A value of a parameter or a field: null, text, integer, floating point
// or date-time (dates, times and time stamps all as TDateTime).
class TValue {
public:
    using Storage = std::variant<std::monostate, std::string, int64_t, double, core::TDateTime>;
    TValue() = default;
    explicit TValue(Storage v) : v_(std::move(v)) {}
    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    const Storage& Get() const { return v_; }
    void Set(Storage v) { v_ = std::move(v); }

    // Conversions as the platform's fields make them; a null gives "", 0,
    // 0.0 or a zero date. A text that is not a number raises
    // core::EConvertError.
    std::string AsString(TFieldType type = TFieldType::ftUnknown) const;
    int64_t AsLargeInt() const;
    int AsInteger() const;
    double AsFloat() const;
    core::TDateTime AsDateTime() const;

private:
    Storage v_;
};

class TParam {
public:
    TParam() = default;
    TParam(std::string name, TFieldType type, TParamType paramType = TParamType::ptInput)
        : Name(std::move(name)), DataType(type), ParamType(paramType) {}

    std::string Name;
    TFieldType DataType = TFieldType::ftUnknown;
    TParamType ParamType = TParamType::ptInput;
    TValue Value;
    // Characters a text parameter of a stored procedure holds, as the
    // database declares it; 0 when unknown or not a text.
    int Size = 0;

    bool IsNull() const { return Value.IsNull(); }
    void Clear() { Value = TValue(); }
    std::string AsString() const { return Value.AsString(DataType); }
    int AsInteger() const { return Value.AsInteger(); }
    double AsFloat() const { return Value.AsFloat(); }
    core::TDateTime AsDateTime() const { return Value.AsDateTime(); }
    void SetAsString(std::string v);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsDate(core::TDateTime v);
    void SetAsTime(core::TDateTime v);
    void SetAsDateTime(core::TDateTime v);
};

class TParams {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // Raises EDatabaseError for an index out of range.
    TParam& Items(int index);
    const TParam& Items(int index) const;
    TParam& operator[](int index) { return Items(index); }
    // Case-insensitive; nullptr / EDatabaseError when absent.
    TParam* FindParam(std::string_view name);
    TParam& ParamByName(std::string_view name);
    TParam& Add(TParam p);
    void Clear() { items_.clear(); }
    // Values of all parameters back to null.
    void ClearValues();

private:
    std::vector<TParam> items_;
};

bool operator==(const TValue& a, const TValue& b);
inline bool operator!=(const TValue& a, const TValue& b) { return !(a == b); }

// How a column holds a value, beyond its field type: the digits after the
// point of a scaled number (NUMERIC(15,2): 2), a text of fixed length that
// the database pads with blanks (CHAR), a single-precision number (FLOAT).
struct TColumnStorage {
    int Scale = 0;
    bool Padded = false;
    bool SinglePrecision = false;
};

// A value as a column of that type and storage holds it once written and
// read back: a scaled number at its scale (0,705 in NUMERIC(15,2) is
// 0,71, the driver rounding the scaled value half up), and as the double
// nearest to that decimal (0,70 read back is the 0.7 that "0,70" parses
// to, never 0.70000000000000007); a single-precision number as a float;
// a fixed-length text without its trailing blanks; a date without its
// time, a time without its date, and times to the millisecond the driver
// carries. Every value read from the database comes this way, so that a
// value read equals the same value typed or read again.
TValue StoredValue(const TValue& value, TFieldType type, const TColumnStorage& storage);

// Definition of a persistent field of a client dataset.
struct TFieldDef {
    std::string Name;
    TFieldType DataType = TFieldType::ftString;
    // Taken from the source dataset's column when the dataset opens.
    TColumnStorage Storage = {};
};

class TDataSet;

// A column of a dataset, reading and writing the dataset's current row.
class TField {
public:
    TField(TDataSet& owner, int index, std::string name, TFieldType type, TColumnStorage storage = {})
        : owner_(&owner), index_(index), FieldName(std::move(name)), DataType(type), Storage(storage) {}
    int Index() const { return index_; }
    const TValue& Value() const;
    bool IsNull() const { return Value().IsNull(); }
    std::string AsString() const { return Value().AsString(DataType); }
    int AsInteger() const { return Value().AsInteger(); }
    int64_t AsLargeInt() const { return Value().AsLargeInt(); }
    double AsFloat() const { return Value().AsFloat(); }
    core::TDateTime AsDateTime() const { return Value().AsDateTime(); }

    // Writing the current row (a client dataset in insert or edit state;
    // anything else raises EDatabaseError).
    void SetValue(TValue v);
    // A text as the user types it: "" clears the field; numbers take a
    // decimal comma or point; dates are dd/mm/yyyy. A text that does not
    // fit the field's type raises core::EConvertError.
    void SetAsString(const std::string& text);
    void SetAsInteger(int64_t v) { SetValue(TValue(v)); }
    void SetAsFloat(double v) { SetValue(TValue(v)); }
    void SetAsDateTime(core::TDateTime v) { SetValue(TValue(v)); }
    void Clear() { SetValue(TValue()); }
    // True when the two values are the same once the field's column holds
    // them (StoredValue).
    bool SameStored(const TValue& a, const TValue& b) const {
        return StoredValue(a, DataType, Storage) == StoredValue(b, DataType, Storage);
    }

private:
    TDataSet* owner_;
    int index_;

public:
    std::string FieldName;
    TFieldType DataType;
    TColumnStorage Storage;
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// What the datasets share: fields by name over a current row.
class TDataSet {
public:
    explicit TDataSet(std::string name = {}) : Name(std::move(name)) {}
    virtual ~TDataSet() = default;
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    std::string Name;

    virtual void Open() = 0;
    virtual void Close() = 0;
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool active) { if (active) Open(); else Close(); }
    TDataSetState State() const { return state_; }

    virtual bool Eof() const = 0;
    virtual void Next() = 0;

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index);
    TField* FindField(std::string_view name);
    // Raises EDatabaseError naming the dataset and the field when absent.
    TField& FieldByName(std::string_view name);

    // The current row's value of a field (null when there is no row).
    virtual const TValue& CurrentValue(int index) const = 0;
    // Writes a field of the current row; only an editable dataset in
    // insert or edit state accepts it.
    virtual void SetCurrentValue(int index, TValue value);

protected:
    void SetFields(const std::vector<TFieldDef>& defs);
    void ClearFields() { fields_.clear(); }
    TDataSetState state_ = TDataSetState::dsInactive;
    std::vector<std::unique_ptr<TField>> fields_;
};

enum class TTransIsolationLevel { xilDIRTYREAD, xilREADCOMMITTED, xilREPEATABLEREAD, xilCUSTOM };

// What a transaction is started with. Read committed (and dirty read,
// which the database does not have) reads the latest committed version of
// each row; repeatable read, and custom, a snapshot taken at the start.
// LockTimeout is how long, in seconds, a statement waits for a row that
// another transaction holds before failing with ELockConflict: -1 as long
// as the row is held, 0 not at all.
struct TTransactionDesc {
    int TransactionID = 0;
    int GlobalID = 0;
    TTransIsolationLevel IsolationLevel = TTransIsolationLevel::xilREADCOMMITTED;
    int LockTimeout = -1;
};

// The connection. Its parameters are "Key=Value" lines as in the
// connection file (Database, User_Name, RoleName, ServerCharSet, ...).
// Database is "host[/port]:path" for a server, or a plain file path,
// which Firebird's embedded engine opens without a server. The password
// never comes from the parameters: PasswordProvider gives it.
class TSQLConnection {
public:
    explicit TSQLConnection(std::string name = "SQLConnection");
    ~TSQLConnection();
    TSQLConnection(const TSQLConnection&) = delete;
    TSQLConnection& operator=(const TSQLConnection&) = delete;

    std::string Name;
    std::string ConnectionName;
    std::string DriverName = "Interbase";
    std::vector<std::string> Params;
    // When set, Open first reloads Params from this INI file and section.
    bool LoadParamsOnConnect = false;
    std::string ParamsFileName;
    std::string ParamsSection;
    bool KeepConnection = true;
    bool LoginPrompt = false;
    // Called before attaching when LoginPrompt is set; may change the
    // login parameters (User_Name, Password).
    std::function<void(TSQLConnection&, std::vector<std::string>& loginParams)> OnLogin;
    // The password of the installation's protected setting.
    std::function<std::string()> PasswordProvider;

    std::string ParamValue(std::string_view key) const;
    void SetParamValue(std::string_view key, std::string_view value);

    // Raises EDatabaseError with the server's message when the attach fails.
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool connected) { if (connected) Open(); else Close(); }

    // One transaction at a time, with the descriptor's isolation (read
    // committed reads rows in their latest committed version) and lock
    // time-out; statements outside a transaction commit on their own. A
    // commit the database refuses raises, with nothing of the transaction
    // kept: the connection is made anew, so that the server lets go of
    // its rows.
    void StartTransaction(const TTransactionDesc& desc);
    void Commit(const TTransactionDesc& desc);
    void Rollback(const TTransactionDesc& desc);
    bool InTransaction() const;

    // Name of the underlying Qt SQL connection (for the datasets).
    const std::string& QtConnectionName() const { return qtName_; }

private:
    void CheckConnected() const;
    std::string qtName_;
    bool inTransaction_ = false;
};

// Shared part of SQL datasets and stored procedures: a statement on a
// connection, read forwards only.
class TCustomSQLDataSet : public TDataSet {
public:
    explicit TCustomSQLDataSet(std::string name = {});
    ~TCustomSQLDataSet() override;

    TSQLConnection* SQLConnection = nullptr;

    void Close() override;
    bool Eof() const override;
    void Next() override;
    const TValue& CurrentValue(int index) const override;

protected:
    enum class TExecMode {
        emRows,        // a select: the dataset stays open on its first row
        emCommand,     // a command without results
        emOutputRow    // an executable procedure returning its outputs
    };
    // Runs sql with the values in order. Returns the rows affected of a
    // command.
    int Execute(const std::string& sql, const std::vector<const TParam*>& values, TExecMode mode);
    TSQLConnection& Connection() const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A query with :name parameters ("select ... where USUARIO = :USUARIO").
class TSQLDataSet : public TCustomSQLDataSet {
public:
    explicit TSQLDataSet(std::string name = {}) : TCustomSQLDataSet(std::move(name)) {}

    // Setting the text closes the dataset and rebuilds Params from its
    // :name markers (outside quotes and comments); values of parameters
    // that keep their name are kept.
    void SetCommandText(std::string sql);
    const std::string& CommandText() const { return commandText_; }
    TParams Params;
    TParam& ParamByName(std::string_view name) { return Params.ParamByName(name); }

    void Open() override;
    // Runs a command (no rows); returns the rows affected.
    int ExecSQL();
    // Runs a command that gives back one row ("update ... returning
    // ..."): returned gets its values, each as its column holds it (nulls
    // when no row was written); returns the rows affected.
    int ExecSQL(std::vector<TValue>& returned);

private:
    std::vector<const TParam*> BoundValues() const;
    std::string commandText_;
    std::string dsql_;                 // text with ? markers
    std::vector<std::string> markers_; // parameter name of each marker
};

// A stored procedure. Its parameters (inputs, then outputs) are read from
// the database's catalogue on first use, in their declared order, so they
// can be set by position or by name; inputs left unset are passed as null.
class TSQLStoredProc : public TCustomSQLDataSet {
public:
    explicit TSQLStoredProc(std::string name = {}) : TCustomSQLDataSet(std::move(name)) {}

    void SetStoredProcName(std::string name);
    const std::string& StoredProcName() const { return procName_; }

    TParams& Params();
    TParam& ParamByName(std::string_view name) { return Params().ParamByName(name); }
    // Reads the parameter list now (needs the connection open).
    void Prepare();

    // EXECUTE PROCEDURE with the inputs; the outputs come back into the
    // output parameters.
    void ExecProc();
    // A selectable procedure: SELECT * FROM name(inputs).
    void Open() override;

private:
    std::string procName_;
    TParams params_;
    bool prepared_ = false;
};

// How the resolver finds the row an update or a delete writes. Either
// way an update writes only the columns changed, values compared as
// their column holds them (StoredValue).
enum class TUpdateMode {
    // By its key alone.
    upWhereKeyOnly,
    // By its key, and only over the row as it was read: inside the
    // caller's transaction the row is read again with a lock, and every
    // column the provider writes (all but the read-only ones) is compared
    // with its value as read, as the column holds them; a row changed or
    // deleted meanwhile raises EUpdateConflict and nothing is written, so
    // that the table never holds a mix of two users' changes and a delete
    // never takes a row that another user put in the old one's place. A
    // row another transaction holds raises ELockConflict once the
    // transaction's lock time-out runs out, or once that transaction
    // commits.
    upWhereAll
};

// Links a client dataset to the dataset that feeds it, and writes the
// client dataset's changes back to the table behind it (the resolver).
class TDataSetProvider {
public:
    explicit TDataSetProvider(std::string name = {}) : Name(std::move(name)) {}
    std::string Name;
    TDataSet* DataSet = nullptr;

    // The table the changes go to; empty: the first table after FROM in
    // the source query's text.
    std::string UpdateTableName;
    // The columns that identify a row (WHERE of updates and deletes).
    std::vector<std::string> KeyFields;
    // A sequence that gives a new row's key when its key field is null;
    // empty: the key is left to the table (a trigger or the user).
    std::string KeyGenerator;
    // Columns shown but never written (computed or joined columns).
    std::vector<std::string> ReadOnlyFields;
    TUpdateMode UpdateMode = TUpdateMode::upWhereKeyOnly;

    // The connection of the source dataset (EDatabaseError without one).
    TSQLConnection& Connection() const;
    std::string TableName() const;
};

enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// Rows fetched through a provider and held in memory. With persistent
// fields (FieldDefs), opening fails when the source lacks one of them.
//
// The rows can be changed: Insert or Edit opens a record buffer that the
// fields write into, Post keeps it in the change log, Cancel drops it,
// Delete removes the current row. ApplyUpdates writes the change log to
// the provider's table in log order, on the connection's open transaction
// when there is one; a row that the database refuses raises
// EDatabaseError, and an update or delete that finds no row, or finds it
// changed (see TUpdateMode), EUpdateConflict, whatever error count the
// caller allows, so that a caller's rollback always runs and a refused
// change is never reported as saved. Every row inserted or updated takes
// the values the database gave back for it (a NUMERIC(15,2) holds 0,705
// as 0,71; a CHAR comes back without its padding), so that what the rows
// hold as read is what the table holds. On success the log is merged.
//
// SavePoint and RollbackTo keep and restore the whole local state (rows,
// change log, state and record buffer): a form takes a save point before
// posting and, when the save fails, goes back to it, so the row it was
// editing is again in edit with what the user typed, and nothing looks
// saved.
class TClientDataSet : public TDataSet {
    struct Row {
        std::vector<TValue> Values;
        std::vector<TValue> Original;   // as last read or applied
        TUpdateStatus Status = TUpdateStatus::usUnmodified;
        uint64_t Seq = 0;               // order in the change log
    };

public:
    explicit TClientDataSet(std::string name = {}) : TDataSet(std::move(name)) {}

    TDataSetProvider* Provider = nullptr;
    std::vector<TFieldDef> FieldDefs;

    // Fetches every row of the provider's dataset, opening it first when
    // it is closed (and closing it again after).
    void Open() override;
    void Close() override;
    bool Eof() const override;
    bool Bof() const;
    void Next() override;
    void Prior();
    void First();
    void Last();
    int RecordCount() const;
    int RecNo() const;   // 1-based; 0 when empty
    // Moves to the 1-based row (clamped to the rows there are).
    void SetRecNo(int recNo);
    bool IsEmpty() const { return RecordCount() == 0; }
    const TValue& CurrentValue(int index) const override;
    void SetCurrentValue(int index, TValue value) override;

    // A row's value for displays (row 0-based, the record buffer in its
    // place while editing it; a new row shows after the last).
    const TValue& ValueAt(int row, int field) const;
    int DisplayRowCount() const;
    // The sum of a numeric field over the rows (nulls count 0), the
    // record buffer included when editing; it stands in for an aggregate.
    double Sum(std::string_view field) const;
    // Moves to the first row whose field equals the value; false (row
    // unchanged) when none does.
    bool Locate(std::string_view field, const TValue& value);

    // A new row at the end, all fields null (posts a pending edit first).
    void Insert();
    // Edits the current row (an empty dataset inserts instead).
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Number of changes not yet applied.
    int ChangeCount() const;
    // Writes the change log to the provider's table (see above); returns
    // the number of errors, always 0 as a refused row raises.
    int ApplyUpdates(int maxErrors);
    // Drops every change not yet applied.
    void CancelUpdates();
    // Takes the rows as they now stand for what the table holds: the
    // change log is emptied without writing anything (after the caller
    // wrote the same values to the table itself).
    void MergeChangeLog();
    TUpdateStatus UpdateStatus() const;
    // Reads the current row again from the provider's table, by its key as
    // read (the columns the provider writes; the read-only ones keep their
    // values), and drops its pending change. False when the table no
    // longer has the row: it is then taken out of the rows, as if another
    // user's delete had been read. Browse state only.
    bool RefreshRecord();

    struct TSavePoint {
        std::vector<Row> Rows, Deleted;
        std::vector<TValue> Buffer;
        int Current = 0;
        bool Eof = true, Bof = true;
        TDataSetState State = TDataSetState::dsInactive;
        uint64_t Seq = 0;
    };
    TSavePoint SavePoint() const;
    void RollbackTo(const TSavePoint& point);

private:
    void CheckActive() const;
    void ApplyRow(TSQLConnection& conn, Row& row);
    // The resolver's pieces: whether a field is written (not read-only),
    // the fields written, the WHERE of a row's key (its parameters added
    // to params), a statement run with the dataset's context on failure,
    // and the written columns of the row with that key, locked or not.
    bool Writable(int field) const;
    std::vector<int> WritableFields() const;
    std::string KeyWhere(const std::vector<TValue>& values, std::vector<TParam>& params);
    enum class TRun { rows, command, returning };
    int RunResolver(TSQLConnection& conn, const std::string& sql, const std::vector<TParam>& params,
                    TSQLDataSet& cmd, TRun run, std::vector<TValue>* returned = nullptr);
    void ReadByKey(TSQLConnection& conn, const std::vector<TValue>& keyValues, bool lock, TSQLDataSet& into);
    std::vector<Row> rows_;
    std::vector<Row> deleted_;
    std::vector<TValue> buffer_;   // record buffer of insert and edit
    uint64_t seq_ = 0;
    int current_ = 0;
    bool eof_ = true;
    bool bof_ = true;
};

class TDataSource {
public:
    explicit TDataSource(std::string name = {}) : Name(std::move(name)) {}
    std::string Name;
    TDataSet* DataSet = nullptr;
};

// Splits "Key=Value" (no '=': the whole line is the key).
std::pair<std::string, std::string> SplitParam(std::string_view line);

// Turns :name markers into ? outside quoted text and comments; names are
// returned in the order of the markers.
std::string ParseSQLParams(std::string_view sql, std::vector<std::string>& names);

} // namespace platform
