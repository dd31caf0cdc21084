// The parts of the database layer that run over Qt SQL's Firebird driver.
#include "platform/db/Db.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <QVariant>
#include <atomic>
#include <cmath>
#include <ibase.h>

#include "core/IniFile.h"
#include "core/Text.h"
#include "platform/db/FbTransaction.h"

namespace platform {

namespace {

// Each TSQLConnection takes the next number into its Qt connection name, so two objects with the
// same Name still get separate entries in Qt's process-wide list. Atomic, so that constructing
// connections on several threads cannot hand out one number twice.
std::atomic<int> connectionCounter{0};

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The database's text comes first and the driver's follows in brackets; when one of them is empty
// the other stands alone, so no empty brackets appear. "deadlock" and "Unable to commit" give
// "deadlock (Unable to commit)".
std::string ErrorText(const QSqlError& e) {
    std::string db = e.databaseText().toStdString();
    std::string drv = e.driverText().toStdString();
    if (db.empty())
        return drv;
    if (drv.empty())
        return db;
    return db + " (" + drv + ")";
}

// A failed statement: ELockConflict for the database's update conflict
// (SQLCODE -913, "update conflicts with concurrent update", which the
// server also names a deadlock, and which a row held past the lock
// time-out raises too), else EDatabaseError; both carry the database's
// own text as their reason.
[[noreturn]] void RaiseStatementError(const std::string& context, const QSqlError& e) {
    const std::string message = context + ": " + ErrorText(e);
    std::string reason = e.databaseText().toStdString();
    // An error that arose in the driver itself has no database text; the driver's text then
    // serves, so the reason is blank only when both are.
    if (reason.empty())
        reason = e.driverText().toStdString();
    if (e.nativeErrorCode() == QLatin1String("-913"))
        throw ELockConflict(message, reason);
    throw EDatabaseError(message, reason);
}

// The alternative held by the value decides the Qt type, and the declared DataType matters only
// for dates and times. An unset value becomes an invalid QVariant, which Qt SQL binds as NULL.
QVariant ToQt(const TParam& p) {
    const TValue::Storage& v = p.Value.Get();
    if (std::holds_alternative<std::monostate>(v))
        return QVariant();
    if (auto s = std::get_if<std::string>(&v))
        return Q(*s);
    if (auto i = std::get_if<int64_t>(&v))
        return QVariant(static_cast<qlonglong>(*i));
    if (auto d = std::get_if<double>(&v))
        return QVariant(*d);
    // The other alternatives were ruled out above. One added to the variant later would raise
    // std::bad_variant_access here until it gets its own branch.
    const core::TDateTime dt = std::get<core::TDateTime>(v);
    const core::DateParts parts = core::DecodeDateTime(dt);
    const QDate date(parts.Year, parts.Month, parts.Day);
    const QTime time(parts.Hour, parts.Minute, parts.Second, parts.MilliSecond);
    // A TDateTime carries a day and a time, and the parameter's type picks what is sent:
    // 2024-03-05 14:30 goes as the date alone for ftDate, as 14:30 alone for ftTime and as both
    // otherwise. The parameters SetCommandText creates start as ftUnknown, so they send the full
    // timestamp.
    switch (p.DataType) {
    case TFieldType::ftDate: return date;
    case TFieldType::ftTime: return time;
    default: return QDateTime(date, time);
    }
}

core::TDateTime FromDate(const QDate& d) {
    core::TDateTime out;
    core::TryEncodeDate(d.year(), d.month(), d.day(), out);
    return out;
}

core::TDateTime FromTime(const QTime& t) {
    core::TDateTime out;
    core::TryEncodeTime(t.hour(), t.minute(), t.second(), t.msec(), out);
    return out;
}

// The way back from ToQt for fetched values. NULL becomes an empty TValue whatever the column's
// type, integers of every width widen to int64_t, and a type not listed falls back to its text.
TValue FromQt(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return TValue();
    switch (v.metaType().id()) {
    case QMetaType::QString: return TValue(v.toString().toStdString());
    case QMetaType::QByteArray: return TValue(v.toByteArray().toStdString());
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TValue(static_cast<int64_t>(v.toLongLong()));
    case QMetaType::Float:
    case QMetaType::Double: return TValue(v.toDouble());
    case QMetaType::QDate: return TValue(FromDate(v.toDate()));
    case QMetaType::QTime: return TValue(FromTime(v.toTime()));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Worked example: 1899-12-29 06:00 has day -1 and time 0.25 and must become -1.25. Plain
        // addition would give -0.75, which reads back as 18:00 on day 0.
        const double day = FromDate(dt.date()).Value;
        const double time = FromTime(dt.time()).Value;
        // Days before 1899-12-30 are negative; the time still adds its
        // fraction of a day in magnitude.
        return TValue(core::TDateTime(day < 0 ? day - time : day + time));
    }
    default: return TValue(v.toString().toStdString());
    }
}

// How the column behind a result field holds its values; the driver gives
// the column's SQL type (the null flag in its lowest bit) and, for a
// scaled number, its scale as the precision.
TColumnStorage StorageOf(const QSqlField& f) {
    TColumnStorage storage;
    // Clearing the lowest bit lets a nullable column match too: it arrives as SQL_LONG + 1, for
    // instance, and is still handled as SQL_LONG.
    switch (f.typeID() & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // An integer column that the driver delivers as a double is a scaled number, so its
        // precision is the count of decimals. Delivered as an integer it has none, and Scale keeps
        // its default.
        if (f.metaType().id() == QMetaType::Double)
            storage.Scale = f.precision();
        break;
    case SQL_FLOAT: storage.SinglePrecision = true; break;
    // SQL_TEXT is the fixed-length CHAR, which the server fills with blanks. VARCHAR has another
    // code and takes the default branch, so its trailing blanks count as data.
    case SQL_TEXT: storage.Padded = true; break;
    default: break;
    }
    return storage;
}

TFieldType TypeOf(const QSqlField& f) {
    switch (f.metaType().id()) {
    case QMetaType::QString: return TFieldType::ftString;
    case QMetaType::Short:
    case QMetaType::UShort: return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt: return TFieldType::ftInteger;
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return TFieldType::ftLargeint;
    case QMetaType::Float:
    // Both scaled numbers and true floating-point columns arrive as doubles. A precision above
    // zero marks the scaled ones, which are reported as ftFMTBcd.
    case QMetaType::Double: return f.precision() > 0 ? TFieldType::ftFMTBcd : TFieldType::ftFloat;
    case QMetaType::QDate: return TFieldType::ftDate;
    case QMetaType::QTime: return TFieldType::ftTime;
    case QMetaType::QDateTime: return TFieldType::ftTimeStamp;
    case QMetaType::QByteArray: return TFieldType::ftBlob;
    case QMetaType::Bool: return TFieldType::ftBoolean;
    default: return TFieldType::ftUnknown;
    }
}

// Firebird catalogue field types.
TFieldType TypeOfCatalogue(int type, int scale, int subType) {
    // The catalogue stores the scale as a negative power of ten, unlike the positive precision
    // TypeOf reads. A NUMERIC(9,2) kept as type 8 has scale -2 and becomes ftFMTBcd; the same type
    // with scale 0 is a plain ftInteger.
    switch (type) {
    case 7: return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftSmallint;
    case 8: return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftInteger;
    case 16: return scale < 0 ? TFieldType::ftFMTBcd : TFieldType::ftLargeint;
    case 10:
    case 27: return TFieldType::ftFloat;
    case 12: return TFieldType::ftDate;
    case 13: return TFieldType::ftTime;
    case 35: return TFieldType::ftTimeStamp;
    case 14:
    case 37:
    case 40: return TFieldType::ftString;
    case 23: return TFieldType::ftBoolean;
    // Sub-type 1 is Firebird's text blob; every other sub-type is treated as binary.
    case 261: return subType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
    }
}

// Object names cannot be bound as parameters, so a procedure name is joined into the SQL text and
// has to pass this test first. It accepts 1 to 63 ASCII letters, digits, "_" and "$", not starting
// with a digit: "PROC_1" passes, while "1PROC" and "A B" do not.
bool IsIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 63)
        return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
            return false;
    return !(s[0] >= '0' && s[0] <= '9');
}

} // namespace

// ---------------------------------------------------------------- TSQLConnection

TSQLConnection::TSQLConnection(std::string name)
    : Name(std::move(name)), qtName_("pdv-sqlconnection-" + std::to_string(++connectionCounter)) {}

// Close comes first because it rolls back an open transaction, and its local QSqlDatabase handle
// is gone by the time the entry is removed. Qt warns and invalidates queries when a connection is
// removed while handles to it are still in use.
TSQLConnection::~TSQLConnection() {
    Close();
    if (QSqlDatabase::contains(Q(qtName_)))
        QSqlDatabase::removeDatabase(Q(qtName_));
}

// The first line whose key matches wins, with letter case and surrounding blanks ignored. A
// missing key and a key with an empty value both give an empty string, so callers cannot tell them
// apart.
std::string TSQLConnection::ParamValue(std::string_view key) const {
    for (const auto& line : Params) {
        auto [k, v] = SplitParam(line);
        if (core::SameText(core::Trim(k), core::Trim(key)))
            return v;
    }
    return {};
}

void TSQLConnection::SetParamValue(std::string_view key, std::string_view value) {
    for (auto& line : Params) {
        auto [k, v] = SplitParam(line);
        if (core::SameText(core::Trim(k), core::Trim(key))) {
            // The line keeps its place and the key's existing spelling; only the value changes. A
            // later duplicate of the key stays as it is, which does no harm to ParamValue, since
            // it stops at the first match.
            line = k + "=" + std::string(value);
            return;
        }
    }
    Params.push_back(std::string(key) + "=" + std::string(value));
}

bool TSQLConnection::Connected() const {
    if (!QSqlDatabase::contains(Q(qtName_)))
        return false;
    // The false argument matters: by default QSqlDatabase::database opens a closed connection, and
    // a mere question about the state would then connect.
    return QSqlDatabase::database(Q(qtName_), false).isOpen();
}

void TSQLConnection::CheckConnected() const {
    if (!Connected())
        throw EDatabaseError(Name + ": conexão com o banco de dados fechada");
}

// Does nothing on an open connection. Otherwise it settles the parameters, the login and the
// database path in that order, each failure raising before Qt is asked to connect.
void TSQLConnection::Open() {
    if (Connected())
        return;
    if (LoadParamsOnConnect && !ParamsFileName.empty()) {
        core::TIniFile ini(ParamsFileName);
        // The file's section replaces the whole list, so values given through SetParamValue before
        // this point are lost. This happens at each opening, including the reopening inside
        // Commit.
        Params.clear();
        for (const auto& key : ini.ReadSection(ParamsSection))
            Params.push_back(key + "=" + ini.ReadString(ParamsSection, key, ""));
    }
    // The DriverName parameter takes precedence over the member of the same name. The three
    // accepted names all lead to the same Qt driver, QIBASE.
    std::string driver = ParamValue("DriverName");
    if (driver.empty())
        driver = DriverName;
    if (!core::SameText(driver, "Interbase") && !core::SameText(driver, "Firebird") && !core::SameText(driver, "QIBASE"))
        throw EDatabaseError(Name + ": driver de banco de dados não suportado: " + driver);

    // The login handler gets a list it can edit, seeded with the configured user and an empty
    // password. It runs only when LoginPrompt is set and a handler is assigned.
    std::vector<std::string> login = {"User_Name=" + ParamValue("User_Name"), "Password="};
    if (LoginPrompt && OnLogin)
        OnLogin(*this, login);
    std::string user, password;
    // The answers are found by key and not by position, so a handler may reorder the lines or add
    // others. If a key appears twice, the last one counts.
    for (const auto& line : login) {
        auto [k, v] = SplitParam(line);
        if (core::SameText(k, "User_Name"))
            user = v;
        else if (core::SameText(k, "Password"))
            password = v;
    }
    // The password of the connection parameters is never used: it comes
    // from the installation's protected setting.
    if (PasswordProvider)
        password = PasswordProvider();

    const std::string database = core::Trim(ParamValue("Database"));
    if (database.empty())
        throw EDatabaseError(Name + ": banco de dados não informado");
    // Qt's SQL drivers are plugins and need the application object; testing for it here gives a
    // clear message instead of a driver that fails to load.
    if (!QCoreApplication::instance())
        throw EDatabaseError(Name + ": a aplicação ainda não foi iniciada");

    // After a Close the entry is still registered under its name, so it is reused and set up
    // again. Calling addDatabase with an existing name would replace the entry under any handle
    // still held.
    QSqlDatabase db = QSqlDatabase::contains(Q(qtName_)) ? QSqlDatabase::database(Q(qtName_), false)
                                                         : QSqlDatabase::addDatabase("QIBASE", Q(qtName_));
    if (!db.isValid())
        throw EDatabaseError(Name + ": o driver QIBASE do Qt SQL não está disponível");
    // "host[/port]:path" goes through as it is: the client library reads
    // it; a plain path opens the file on the embedded engine.
    db.setHostName(QString());
    db.setDatabaseName(Q(database));
    db.setUserName(Q(user));
    db.setPassword(Q(password));
    std::string charset = core::Trim(ParamValue("ServerCharSet"));
    if (charset.empty())
        charset = "UTF8";
    // Qt takes the options as pairs joined by semicolons. With no character set given and a role R
    // this yields "ISC_DPB_LC_CTYPE=UTF8;ISC_DPB_SQL_ROLE_NAME=R"; without a role the second pair
    // is left out.
    std::string options = "ISC_DPB_LC_CTYPE=" + charset;
    const std::string role = core::Trim(ParamValue("RoleName"));
    if (!role.empty())
        options += ";ISC_DPB_SQL_ROLE_NAME=" + role;
    db.setConnectOptions(Q(options));
    const bool ok = db.open();
    // The password is wiped from Qt's connection object whether or not the opening succeeded,
    // hence before the test of ok. Any later opening therefore has to go through Open, which
    // supplies it again.
    db.setPassword(QString());
    if (!ok)
        throw EDatabaseError(ErrorText(db.lastError()));
    inTransaction_ = false;
}

// Can be called at any time, also on a connection never opened. A transaction begun by
// StartTransaction is rolled back, so closing without Commit discards its changes.
void TSQLConnection::Close() {
    if (!QSqlDatabase::contains(Q(qtName_)))
        return;
    QSqlDatabase db = QSqlDatabase::database(Q(qtName_), false);
    if (db.isOpen()) {
        if (inTransaction_)
            db.rollback();
        db.close();
    }
    inTransaction_ = false;
}

void TSQLConnection::StartTransaction(const TTransactionDesc& desc) {
    CheckConnected();
    // A connection holds one transaction at a time; a nested start is refused instead of silently
    // joining the running one.
    if (inTransaction_)
        throw EDatabaseError(Name + ": já existe uma transação ativa");
    QSqlDatabase db = QSqlDatabase::database(Q(qtName_), false);
    // The driver starts its transactions without parameters (a snapshot
    // that waits on locks as long as they are held): this one takes the
    // descriptor's.
    TNextTransaction next(TransactionParameters(desc));
    // Has to run on this thread while "next" is alive, since the parameters are armed per thread
    // and disarmed when that object goes away.
    if (!db.transaction())
        throw EDatabaseError(ErrorText(db.lastError()));
    // The driver may have reached the client library's own start function, leaving the armed
    // parameters untaken. The transaction would then have the wrong isolation and an endless lock
    // wait, so it is undone and reported instead of used.
    if (!next.Applied()) {
        db.rollback();
        throw EDatabaseError(Name + ": a transação não recebeu o isolamento e o tempo de espera pedidos");
    }
    inTransaction_ = true;
}

// The descriptor is not consulted, because the connection has at most one transaction to end.
void TSQLConnection::Commit(const TTransactionDesc& /*desc*/) {
    CheckConnected();
    if (!inTransaction_)
        throw EDatabaseError(Name + ": nenhuma transação ativa");
    QSqlDatabase db = QSqlDatabase::database(Q(qtName_), false);
    const bool ok = db.commit();
    // Cleared for both outcomes, since the driver gives up its transaction even when the commit
    // fails. It also keeps the Close below from trying a rollback through the driver.
    inTransaction_ = false;
    if (!ok) {
        // Copied now because the reconnection below works on the same Qt connection and can
        // replace its last error.
        const std::string error = ErrorText(db.lastError());
        // A commit the server refused (a commit trigger's exception) leaves
        // the transaction open there, with its rows and locks, while the
        // driver lets go of it, and its attachment cannot be detached
        // while the transaction lives. So a new attachment ends the old
        // one, which rolls the transaction back; should that fail, the
        // connection stays closed and its next use says so.
        QVariant old;
        {
            // The number of the old attachment has to be read while it is still connected. The
            // inner scope destroys the query before Close, so no result is open on the connection
            // by then.
            QSqlQuery q(db);
            if (q.exec("SELECT CURRENT_CONNECTION FROM RDB$DATABASE") && q.next())
                old = q.value(0);
        }
        Close();
        try {
            Open();
            QSqlQuery end(QSqlDatabase::database(Q(qtName_), false));
            // Without the old number there is nothing to delete, and only the reconnection
            // remains. The result of the delete is not examined.
            if (old.isValid()) {
                end.prepare("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?");
                end.addBindValue(old);
                end.exec();
            }
        } catch (const std::exception&) {
        }
        // The commit's own error is raised even when the reconnection worked: the caller's changes
        // are not saved, and the connection it holds is a new attachment with no transaction.
        throw EDatabaseError(error);
    }
}

// As in Commit, the flag is cleared before the result is examined, so a failed rollback raises but
// leaves the object able to start a new transaction.
void TSQLConnection::Rollback(const TTransactionDesc& /*desc*/) {
    CheckConnected();
    if (!inTransaction_)
        throw EDatabaseError(Name + ": nenhuma transação ativa");
    QSqlDatabase db = QSqlDatabase::database(Q(qtName_), false);
    const bool ok = db.rollback();
    inTransaction_ = false;
    if (!ok)
        throw EDatabaseError(ErrorText(db.lastError()));
}

bool TSQLConnection::InTransaction() const {
    // The flag alone is not enough: should the Qt connection have been closed by other means, the
    // transaction went with it.
    return inTransaction_ && Connected();
}

// ---------------------------------------------------------------- TCustomSQLDataSet

struct TCustomSQLDataSet::Impl {
    // Set while a result is being read. It is null when the dataset is closed, after a failed
    // fetch and once a single output row has been taken.
    std::unique_ptr<QSqlQuery> query;
    // The result's columns: what each is, and how it holds its values.
    std::vector<TFieldDef> columns;
    // The current row in column order; Fetch empties it at the end of the rows, and CurrentValue
    // then answers null for every index.
    std::vector<TValue> row;
    bool eof = true;

    void Describe(const QSqlRecord& rec) {
        columns.clear();
        for (int i = 0; i < rec.count(); ++i)
            columns.push_back({rec.fieldName(i).toStdString(), TypeOf(rec.field(i)), StorageOf(rec.field(i))});
    }

    // The next row, each value as its column holds it (StoredValue); a
    // fetch the database refuses (a row locked WITH LOCK that a concurrent
    // transaction holds) raises instead of looking like the end of the
    // rows.
    void Fetch(const std::string& context) {
        // QSqlQuery::next returns false both at the end of the rows and on an error, so the two
        // are told apart below through lastError.
        if (query && query->next()) {
            const size_t n = columns.size();
            row.resize(n);
            for (size_t i = 0; i < n; ++i)
                row[i] = StoredValue(FromQt(query->value(static_cast<int>(i))), columns[i].DataType,
                                     columns[i].Storage);
            eof = false;
            return;
        }
        row.clear();
        eof = true;
        if (query && query->lastError().type() != QSqlError::NoError) {
            // The error is copied first because the reset destroys the query that owns it.
            const QSqlError error = query->lastError();
            query.reset();
            RaiseStatementError(context, error);
        }
    }
};

TCustomSQLDataSet::TCustomSQLDataSet(std::string name) : TDataSet(std::move(name)), impl_(std::make_unique<Impl>()) {}

TCustomSQLDataSet::~TCustomSQLDataSet() {
    impl_->query.reset();
}

TSQLConnection& TCustomSQLDataSet::Connection() const {
    if (!SQLConnection)
        throw EDatabaseError(Name + ": conexão não definida");
    return *SQLConnection;
}

// Drops the result, the row and the fields but leaves the connection open. Execute calls it first,
// so a dataset can be run again without being closed by its user.
void TCustomSQLDataSet::Close() {
    impl_->query.reset();
    impl_->row.clear();
    impl_->eof = true;
    ClearFields();
    state_ = TDataSetState::dsInactive;
}

bool TCustomSQLDataSet::Eof() const { return impl_->eof; }

void TCustomSQLDataSet::Next() {
    if (!Active() || impl_->eof)
        return;
    impl_->Fetch(Name);
}

// An index out of range, or a dataset with no current row, yields a shared null instead of an
// error. The reference points into the row buffer, which the next Fetch overwrites, so a value
// needed longer has to be copied.
const TValue& TCustomSQLDataSet::CurrentValue(int index) const {
    static const TValue null;
    if (index < 0 || static_cast<size_t>(index) >= impl_->row.size())
        return null;
    return impl_->row[static_cast<size_t>(index)];
}

// Every statement of the datasets passes through here. emRows leaves the dataset open on its first
// row and returns 0, emCommand only runs, and emOutputRow also leaves one row in impl_->row for
// the caller to take; the last two return the affected row count.
int TCustomSQLDataSet::Execute(const std::string& sql, const std::vector<const TParam*>& values, TExecMode mode) {
    const bool expectRows = mode == TExecMode::emRows;
    Close();
    TSQLConnection& conn = Connection();
    // A dataset opens its connection when needed, as the platform does.
    if (!conn.Connected())
        conn.Open();
    QSqlDatabase db = QSqlDatabase::database(Q(conn.QtConnectionName()), false);
    auto query = std::make_unique<QSqlQuery>(db);
    // Has to be set before the statement runs. Rows are read once, front to back, so Qt need not
    // keep those already passed.
    query->setForwardOnly(true);
    if (!query->prepare(Q(sql)))
        RaiseStatementError(Name, query->lastError());
    // Values go to the "?" marks by position, so the list needs one entry per mark, in the order
    // of the text.
    for (size_t i = 0; i < values.size(); ++i)
        query->bindValue(static_cast<int>(i), ToQt(*values[i]));
    if (!query->exec())
        RaiseStatementError(Name, query->lastError());
    if (!expectRows) {
        // Read before the query is moved away and released below.
        const int affected = query->numRowsAffected();
        if (mode == TExecMode::emOutputRow) {
            // An executable procedure with outputs, or a command with a
            // RETURNING clause, gives them as one row (only then: the
            // driver fails when asked for the row of a procedure without
            // outputs).
            impl_->Describe(query->record());
            impl_->query = std::move(query);
            impl_->Fetch(Name);
            impl_->query.reset();
        }
        return affected;
    }
    // A statement without a result set would leave the dataset open with no columns, so it is
    // refused. The check comes after exec, so the command has already run by then.
    if (!query->isSelect())
        throw EDatabaseError(Name + ": o comando não devolve registros");
    impl_->Describe(query->record());
    SetFields(impl_->columns);
    impl_->query = std::move(query);
    state_ = TDataSetState::dsBrowse;
    // The first row is fetched at once so that Eof and the values are right after opening. If that
    // fails, Close undoes the browse state and fields set just above, and the error goes on to the
    // caller.
    try {
        impl_->Fetch(Name);
    } catch (...) {
        Close();
        throw;
    }
    return 0;
}

// ---------------------------------------------------------------- TSQLDataSet

void TSQLDataSet::SetCommandText(std::string sql) {
    Close();
    commandText_ = std::move(sql);
    dsql_ = ParseSQLParams(commandText_, markers_);
    // Parameters carry over by name when the text changes, with their type and value, so a caller
    // may set values, alter the SQL and set only what is new. Names absent from the new text are
    // dropped.
    TParams old = Params;
    Params.Clear();
    for (const auto& name : markers_) {
        // A name used several times gets a single parameter. For markers a, b, a the list holds a
        // and b.
        if (Params.FindParam(name))
            continue;
        TParam p(name, TFieldType::ftUnknown);
        if (TParam* prev = old.FindParam(name))
            p = *prev;
        Params.Add(p);
    }
}

// Gives one pointer per marker, repeating a parameter used more than once: markers a, b, a give
// the values of a, b, a, matching three "?" marks. The pointers lead into Params, which must not
// change until Execute has bound them.
std::vector<const TParam*> TSQLDataSet::BoundValues() const {
    std::vector<const TParam*> out;
    auto& params = const_cast<TParams&>(Params);
    for (const auto& name : markers_)
        out.push_back(&params.ParamByName(name));
    return out;
}

void TSQLDataSet::Open() {
    if (Active())
        return;
    if (commandText_.empty())
        throw EDatabaseError(Name + ": comando SQL não definido");
    Execute(dsql_, BoundValues(), TExecMode::emRows);
}

int TSQLDataSet::ExecSQL() {
    if (commandText_.empty())
        throw EDatabaseError(Name + ": comando SQL não definido");
    const int n = Execute(dsql_, BoundValues(), TExecMode::emCommand);
    Close();
    return n;
}

int TSQLDataSet::ExecSQL(std::vector<TValue>& returned) {
    if (commandText_.empty())
        throw EDatabaseError(Name + ": comando SQL não definido");
    const int n = Execute(dsql_, BoundValues(), TExecMode::emOutputRow);
    // Taken before Close, which clears the row. It comes back empty when the command produced
    // none.
    returned = impl_->row;
    Close();
    return n;
}

// ---------------------------------------------------------------- TSQLStoredProc

void TSQLStoredProc::SetStoredProcName(std::string name) {
    // The parameters belong to the procedure they were read from, so a new name discards them and
    // forces a new Prepare.
    Close();
    procName_ = std::move(name);
    params_.Clear();
    prepared_ = false;
}

TParams& TSQLStoredProc::Params() {
    // The description is read on first use, but only over a connection that is already open:
    // asking for the parameters does not connect by itself. Until then the list is returned as it
    // stands.
    if (!prepared_ && SQLConnection && SQLConnection->Connected())
        Prepare();
    return params_;
}

// Reads the procedure's parameters from Firebird's catalogue. ExecProc and Open build their SQL
// from the result, and as both call this when needed, the name they join into the text has passed
// IsIdentifier.
void TSQLStoredProc::Prepare() {
    if (!IsIdentifier(procName_))
        throw EDatabaseError(Name + ": nome de procedimento inválido: '" + procName_ + "'");
    TSQLConnection& conn = Connection();
    if (!conn.Connected())
        conn.Open();
    QSqlDatabase db = QSqlDatabase::database(Q(conn.QtConnectionName()), false);
    // Firebird stores unquoted names in upper case, so the lookup has to use that form.
    const QString upper = Q(core::UpperCase(procName_));
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ? AND RDB$PACKAGE_NAME IS NULL");
        q.addBindValue(upper);
        if (!q.exec())
            throw EDatabaseError(Name + ": " + ErrorText(q.lastError()));
        // Existence is asked separately because a procedure without parameters gives no rows in
        // the next query either, and would look the same as a missing one.
        if (!q.next())
            throw EDatabaseError(Name + ": procedimento '" + procName_ + "' não encontrado");
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(
        "SELECT TRIM(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, F.RDB$FIELD_TYPE, "
        "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$FIELD_SUB_TYPE, 0), COALESCE(F.RDB$CHARACTER_LENGTH, 0) "
        "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
        "WHERE P.RDB$PROCEDURE_NAME = ? AND P.RDB$PACKAGE_NAME IS NULL "
        "ORDER BY P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER");
    q.addBindValue(upper);
    if (!q.exec())
        throw EDatabaseError(Name + ": " + ErrorText(q.lastError()));
    TParams old = params_;
    params_.Clear();
    // Rows come with inputs (type 0) before outputs, each group in declared order. ExecProc relies
    // on this when it matches marks and result columns by position.
    while (q.next()) {
        TParam p(q.value(0).toString().toStdString(),
                 TypeOfCatalogue(q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()),
                 q.value(1).toInt() == 0 ? TParamType::ptInput : TParamType::ptOutput);
        if (p.DataType == TFieldType::ftString)
            p.Size = q.value(5).toInt();
        // Input values set before the description was read, or before a repeated one, are kept by
        // name; output values start empty.
        if (TParam* prev = old.FindParam(p.Name); prev && p.ParamType == TParamType::ptInput)
            p.Value = prev->Value;
        params_.Add(std::move(p));
    }
    prepared_ = true;
}

void TSQLStoredProc::ExecProc() {
    if (!prepared_)
        Prepare();
    std::vector<const TParam*> inputs;
    std::vector<TParam*> outputs;
    for (int i = 0; i < params_.Count(); ++i) {
        TParam& p = params_.Items(i);
        if (p.ParamType == TParamType::ptOutput)
            outputs.push_back(&p);
        else
            inputs.push_back(&p);
    }
    // Only inputs get a mark: with two inputs and one output of procedure P the text is "EXECUTE
    // PROCEDURE P(?,?)". Without inputs the brackets are left out.
    std::string sql = "EXECUTE PROCEDURE " + procName_;
    if (!inputs.empty()) {
        sql += "(";
        for (size_t i = 0; i < inputs.size(); ++i)
            sql += i ? ",?" : "?";
        sql += ")";
    }
    Execute(sql, inputs, outputs.empty() ? TExecMode::emCommand : TExecMode::emOutputRow);
    // The output row's columns follow the order of the output parameters. One for which no value
    // came back is set to null, so nothing remains from an earlier run.
    for (size_t i = 0; i < outputs.size(); ++i)
        outputs[i]->Value = i < impl_->row.size() ? impl_->row[i] : TValue();
    impl_->row.clear();
    impl_->eof = true;
}

// Runs the procedure as a selectable one, with its rows read through the dataset. Its output
// parameters keep their values here, because the outputs arrive as fields.
void TSQLStoredProc::Open() {
    if (Active())
        return;
    if (!prepared_)
        Prepare();
    std::vector<const TParam*> inputs;
    for (int i = 0; i < params_.Count(); ++i)
        if (params_.Items(i).ParamType != TParamType::ptOutput)
            inputs.push_back(&params_.Items(i));
    std::string sql = "SELECT * FROM " + procName_;
    if (!inputs.empty()) {
        sql += "(";
        for (size_t i = 0; i < inputs.size(); ++i)
            sql += i ? ",?" : "?";
        sql += ")";
    }
    Execute(sql, inputs, TExecMode::emRows);
}

} // namespace platform
