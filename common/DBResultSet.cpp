/*
 * Stores a query result as one flat vector addressed (column, row) and rejects any address outside
 * the grid. Column c, row r is at c*(rows_+3)+r; for example, with 2 rows, (1, 3) is at 1*5+3 = 8.
 */
#include "common/DBResultSet.h"

// Negative counts become 0; even then the grid keeps its spare column and its three rows beyond
// the data.
DBResultSet::DBResultSet(int rows, int fields)
    : rows_(rows < 0 ? 0 : rows), fields_(fields < 0 ? 0 : fields) {
    grid_.resize(qsizetype(fields_ + 1) * qsizetype(rows_ + 3));
}

const QVariant& DBResultSet::cell(int col, int row) const {
    // Every out-of-range read returns this one shared empty value.
    static const QVariant outside;
    if (col < 0 || col > fields_ || row < 0 || row > rows_ + 2 || grid_.isEmpty()) return outside;
    return grid_[qsizetype(col) * (rows_ + 3) + row];
}

void DBResultSet::setCell(int col, int row, const QVariant& v) {
    if (col < 0 || col > fields_ || row < 0 || row > rows_ + 2 || grid_.isEmpty()) return;
    grid_[qsizetype(col) * (rows_ + 3) + row] = v;
}

void DBResultSet::setCell(int col, int row, QVariant&& v) {
    if (col < 0 || col > fields_ || row < 0 || row > rows_ + 2 || grid_.isEmpty()) return;
    grid_[qsizetype(col) * (rows_ + 3) + row] = std::move(v);
}

int DBResultSet::fieldIndex(const QString& name) const {
    // Only the real fields are scanned, not the spare column; with duplicate names the first one
    // found wins.
    for (int c = 0; c < fields_; ++c)
        if (fieldName(c).compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}
