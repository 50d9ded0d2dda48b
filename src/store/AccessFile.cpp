// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccessFile.h"

#include "Errors.h"
#include "FileSystem.h"

#include <QFile>
#include <QFileInfo>

// glib before mdbtools.h, which includes it inside extern "C" where its C++
// templates do not compile.
#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Page 0 starts with a fixed magic and the engine's name; the 32-bit value
// at 0x14 is the format version (0 Jet 3, 1 Jet 4, higher the later ACE
// formats, which are not ours to read).
constexpr char JetMagic[] = "\x00\x01\x00\x00Standard Jet DB";
constexpr qsizetype JetMagicSize = sizeof(JetMagic); // with the final NUL, as in the file
constexpr qsizetype VersionOffset = 0x14;
constexpr qsizetype HeaderSize = VersionOffset + 4;

// As mdb-export: memos longer than this come out cut, as they do there.
constexpr size_t BindSize = 200000;
// Row offsets on a data page carry flags in their top bits.
constexpr int RowOffsetMask = 0x1fff;
constexpr int DeletedRowFlag = 0x4000;

// The Jet version of a header, or -1 when it is not a Jet 3 or 4 header.
int JetVersion(const QByteArray &header)
{
    if (header.size() < HeaderSize || std::memcmp(header.constData(), JetMagic, JetMagicSize) != 0)
        return -1;
    const auto *p = reinterpret_cast<const uchar *>(header.constData() + VersionOffset);
    const quint32 version = p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24;
    return version == MDB_VER_JET3 || version == MDB_VER_JET4 ? int(version) : -1;
}

struct TableDefFree
{
    void operator()(MdbTableDef *def) const { mdb_free_tabledef(def); }
};
using TableDef = std::unique_ptr<MdbTableDef, TableDefFree>;

bool IsText(int type)
{
    return type == MDB_TEXT || type == MDB_MEMO;
}
bool IsInteger(int type)
{
    return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

// The names the data-access layer gives the field kinds that Jet's OLE DB
// provider reports for each column type.
QString KindName(const MdbColumn &col)
{
    switch (col.col_type) {
    case MDB_BOOL: return u"Boolean"_s;
    case MDB_BYTE: return u"Word"_s;
    case MDB_INT: return u"SmallInt"_s;
    case MDB_LONGINT: return col.is_long_auto ? u"AutoInc"_s : u"Integer"_s;
    case MDB_MONEY: return u"BCD"_s;
    case MDB_FLOAT:
    case MDB_DOUBLE: return u"Float"_s;
    case MDB_DATETIME: return u"DateTime"_s;
    case MDB_BINARY: return u"VarBytes"_s;
    case MDB_TEXT: return u"WideString"_s;
    case MDB_OLE: return u"Blob"_s;
    case MDB_MEMO: return u"WideMemo"_s;
    case MDB_REPID: return u"Guid"_s;
    case MDB_NUMERIC: return u"FMTBcd"_s;
    default: return u"Variant"_s;
    }
}

QByteArray TakeText(char *text)
{
    if (!text)
        return QByteArray("");
    // Bound values are C strings cut to the bind size, so mdb-export stops
    // at the first NUL and at the size; do the same.
    const QByteArray value(text, qsizetype(strnlen(text, BindSize - 1)));
    g_free(text);
    return value;
}

// An OLE object in full, read as mdb-export reads it: through the column's
// bound buffer, which must hold one page.
QByteArray ReadOle(MdbHandle *mdb, MdbColumn *col, const MdbField &field)
{
    if (field.siz < MDB_MEMO_OVERHEAD || field.start < 0 || field.start + MDB_MEMO_OVERHEAD > mdb->fmt->pg_size)
        return QByteArray("");
    std::vector<char> bound(2 * MDB_PGSIZE);
    std::memcpy(bound.data(), mdb->pg_buf + field.start, MDB_MEMO_OVERHEAD);
    col->bind_ptr = bound.data();
    col->cur_value_start = field.start;
    col->cur_value_len = field.siz;
    size_t size = 0;
    void *data = mdb_ole_read_full(mdb, col, &size);
    col->bind_ptr = nullptr;
    const QByteArray value(static_cast<const char *>(data), qsizetype(data ? size : 0));
    free(data);
    return value;
}

// One cracked field as libmdb binds it for mdb-export.
std::optional<QByteArray> FieldValue(MdbHandle *mdb, MdbColumn *col, const MdbField &field)
{
    // A yes/no column keeps its value in the null mask and is never NULL.
    if (col->col_type == MDB_BOOL)
        return QByteArray(field.is_null ? mdb->boolean_false_value : mdb->boolean_true_value);
    if (field.is_null)
        return std::nullopt;
    if (field.siz <= 0)
        return QByteArray("");
    switch (col->col_type) {
    case MDB_OLE: return ReadOle(mdb, col, field);
    case MDB_NUMERIC: return TakeText(mdb_numeric_to_string(mdb, field.start, col->col_scale, col->col_prec));
    case MDB_DATETIME:
        if (mdb_col_is_shortdate(col)) {
            char saved[sizeof mdb->date_fmt];
            std::memcpy(saved, mdb->date_fmt, sizeof saved);
            mdb_set_date_fmt(mdb, mdb->shortdate_fmt);
            QByteArray value = TakeText(mdb_col_to_string(mdb, mdb->pg_buf, field.start, col->col_type, field.siz));
            std::memcpy(mdb->date_fmt, saved, sizeof saved);
            return value;
        }
        break;
    default: break;
    }
    return TakeText(mdb_col_to_string(mdb, mdb->pg_buf, field.start, col->col_type, field.siz));
}

// Opens a regular file for reading into `file`. A named pipe or a device
// is not opened at all (opening a pipe blocks until a writer comes, and
// reading one takes what another reader expects), nor kept when one is
// swapped in after the look: the open does not wait.
bool OpenRegularFile(const QString &path, QFile &file, QString *why = nullptr)
{
    if (const QString kind = Fs::NonRegularFileKind(path); !kind.isEmpty()) {
        if (why)
            *why = u"it is "_s + kind + u", not a file"_s;
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why)
            *why = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : u"it is not a regular file"_s;
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    if (why)
        *why = file.errorString();
    ::close(fd);
    return false;
}

} // namespace

bool IsAccessFile(const QString &path)
{
    QFile file;
    return OpenRegularFile(path, file) && JetVersion(file.read(HeaderSize)) >= 0;
}

struct TAccessFile::Private
{
    QString path;
    MdbHandle *mdb = nullptr;
    QList<MdbCatalogEntry *> tables; // user tables, owned by mdb

    ~Private()
    {
        if (mdb)
            mdb_close(mdb);
    }

    MdbCatalogEntry *find(const QString &table) const
    {
        for (MdbCatalogEntry *entry : tables) {
            if (QString::fromUtf8(entry->object_name).compare(table, Qt::CaseInsensitive) == 0)
                return entry;
        }
        throw EOleException(u"no such table: "_s + table);
    }

    TableDef read(const QString &table) const
    {
        TableDef def(mdb_read_table(find(table)));
        if (!def || !mdb_read_columns(def.get()) || def->columns->len != def->num_cols)
            throw EOleException(u"cannot read the table "_s + table + u" of "_s + path);
        return def;
    }
};

TAccessFile::TAccessFile(const QString &path)
    : d(std::make_unique<Private>())
{
    d->path = path;

    // Check what libmdb would only complain about on stderr, or not at all.
    QFile file;
    QString why;
    if (!OpenRegularFile(path, file, &why))
        throw EOleException(u"cannot open "_s + path + u": "_s + why);
    const int version = JetVersion(file.read(HeaderSize));
    if (version < 0)
        throw EOleException(path + u" is not an Access database (Jet 3 or Jet 4)"_s);
    const qint64 pageSize = version == MDB_VER_JET3 ? 2048 : 4096;
    if (file.size() % pageSize != 0)
        throw EOleException(path + u" is a damaged Access database: it is not a whole number of pages"_s);
    // Page 2 holds the catalogue, so no database is shorter.
    if (file.size() < 3 * pageSize)
        throw EOleException(path + u" is a damaged Access database: it is too short"_s);
    file.close();

    // libmdb converts texts to the charset named by MDBICONV when set; the
    // register wants UTF-8 whatever the environment says.
    const bool charsetSet = qEnvironmentVariableIsSet("MDBICONV");
    const QByteArray charset = qgetenv("MDBICONV");
    if (charsetSet)
        qputenv("MDBICONV", "UTF-8");
    // An absolute name, so that libmdb never looks along MDBPATH instead.
    d->mdb = mdb_open(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), MDB_NOFLAGS);
    if (charsetSet)
        qputenv("MDBICONV", charset);
    if (!d->mdb)
        throw EOleException(u"cannot read "_s + path + u" as an Access database"_s);
    mdb_set_bind_size(d->mdb, BindSize);

    GPtrArray *catalog = mdb_read_catalog(d->mdb, MDB_TABLE);
    if (!catalog)
        throw EOleException(u"cannot read the list of tables of "_s + path);
    for (guint i = 0; i < catalog->len; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(catalog, i));
        // The engine's own MSys tables are not the user's to read.
        if (entry && mdb_is_user_table(entry))
            d->tables.append(entry);
    }
}

TAccessFile::~TAccessFile() = default;

QList<TColumnInfo> TAccessFile::Columns(const QString &table) const
{
    const TableDef def = d->read(table);
    QList<TColumnInfo> columns;
    for (guint i = 0; i < def->num_cols; ++i) {
        const auto *col = static_cast<const MdbColumn *>(g_ptr_array_index(def->columns, i));
        columns.append({QString::fromUtf8(col->name), IsText(col->col_type), IsInteger(col->col_type), KindName(*col)});
    }
    return columns;
}

void TAccessFile::ReadRows(const QString &table, const QStringList &columns,
                           const std::function<void(const std::vector<std::optional<QByteArray>> &)> &onRow) const
{
    const TableDef def = d->read(table);
    MdbHandle *mdb = d->mdb;

    std::vector<guint> wanted; // column number of each requested column
    for (const QString &name : columns) {
        guint i = 0;
        while (i < def->num_cols
               && QString::fromUtf8(static_cast<const MdbColumn *>(g_ptr_array_index(def->columns, i))->name) != name)
            ++i;
        if (i == def->num_cols)
            throw EOleException(u"no such column: "_s + name);
        wanted.push_back(i);
    }
    if (def->num_cols == 0)
        return;

    // The walk of mdb_fetch_row(), but keeping the NULL marks that binding
    // loses: a bound empty text and a bound NULL look the same.
    std::vector<MdbField> fields(def->num_cols);
    std::vector<int> fieldOf(def->num_cols);
    std::vector<std::optional<QByteArray>> values(wanted.size());
    mdb_rewind_table(def.get());
    while (mdb_read_next_dpg(def.get())) {
        const int rows = mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset);
        for (int row = 0; row < rows; ++row) {
            int start = 0;
            size_t size = 0;
            if (mdb_find_row(mdb, row, &start, &size) != 0 || size == 0 || (start & DeletedRowFlag))
                continue;
            const int cracked = mdb_crack_row(def.get(), start & RowOffsetMask, size, fields.data());
            if (cracked < 0)
                continue;
            std::fill(fieldOf.begin(), fieldOf.end(), -1);
            for (int f = 0; f < std::min<int>(cracked, int(def->num_cols)); ++f) {
                if (fields[f].colnum >= 0 && guint(fields[f].colnum) < def->num_cols)
                    fieldOf[fields[f].colnum] = f;
            }
            for (size_t i = 0; i < wanted.size(); ++i) {
                const int f = fieldOf[wanted[i]];
                auto *col = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, wanted[i]));
                values[i] = f < 0 ? std::nullopt : FieldValue(mdb, col, fields[f]);
            }
            onRow(values);
            // The callback may have read this file too, moving libmdb's page.
            if (mdb->cur_pg != def->cur_phys_pg && !mdb_read_pg(mdb, def->cur_phys_pg))
                throw EOleException(u"cannot read the table "_s + table + u" of "_s + d->path);
        }
    }
}
