#pragma once
// Writes .xlsx workbooks (exports of tables). The file appears only when the whole workbook
// was written: it is built under a temporary name in the target folder and renamed.
#include <QString>

#include <memory>

namespace tvx {

class SpreadsheetWriter {
public:
    SpreadsheetWriter();
    ~SpreadsheetWriter();
    SpreadsheetWriter(const SpreadsheetWriter&) = delete;
    SpreadsheetWriter& operator=(const SpreadsheetWriter&) = delete;

    // Starts a workbook that close() will store at `path`.
    bool open(const QString& path, QString* error = nullptr);
    // Adds a sheet and makes it the one written to. Names are cut to what the format allows.
    bool add_sheet(const QString& name);
    void write_text(int row, int col, const QString& text);
    void write_number(int row, int col, double value);
    void set_column_width(int col, double width);
    // Finishes the file. False (and the target untouched) when anything failed.
    bool close(QString* error = nullptr);
    // Drops the workbook without touching the target.
    void discard();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace tvx
