#pragma once
// The mail options without their window: the six server settings of section
// "EmailOption", the signature file "Lt/LT4_Email_Name.ini" and the body file
// "Lt/LT4_Email_Body.ini" of the configuration folder.
//
// The signature file holds one entry per signature: a head line "[name]" (the
// default one "[name]*"), the text's lines, and a line "*". A text line that
// begins with "[" or is "*" alone cannot be told from those lines, so OK
// refuses such a text and writes nothing.

#include "platform/text/FileSet.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace consign {

struct SignatureRow {
    QString name;
    bool isDefault = false; // the column "状态" shows "默认签名"
    QString text;
};

// The rows of a signature file's text (CRLF or LF lines).
QVector<SignatureRow> signatureRowsOf(const QString& fileText);
// The file text of the rows (lines joined with CRLF, a final CRLF).
QString strSignatureFileText(const QVector<SignatureRow>& rows);
// The configuration folder's file ("LT4_Email_Name.ini", "LT4_Email_Body.ini").
QString strMailFile(const QString& name);

class EmailOption {
public:
    // Loading: the in-memory server settings, and the signatures and the body
    // as the two files hold them now (read under the options' lock); the
    // default signature and the body read become the ones the notices of
    // this desk use. 0; -1, with its message shown, when the files cannot be
    // read (another program holds the lock past the wait, a file is
    // unreadable or no regular file, or its text would not be written back
    // as its bytes: UTF-16, broken bytes): the grid and the body stay empty, the
    // notices keep what they used, and OK stores nothing.
    int subShowEmailOption();

    // The grid, its active row and the row the editor shows (-1 none).
    void spdName_Click(int row);
    void cmdNew();
    void cmdDelete();
    void cmdDefault();
    // Stores everything; 0. -1 with its message shown: nothing stored (a
    // refused signature, files not read at loading, a file or the settings
    // that cannot be written), the window keeps what was typed. -2 when
    // another program changed the signature or body file since loading: one
    // message, nothing stored, and everything loaded again.
    int cmdOk();

    QString smtpAddress, emailAddress, user, password;
    bool smtpAuth = false, bak = false;
    QVector<SignatureRow> rows;
    int activeRow = -1;
    int editedRow = -1;
    QString editText; // txtName
    QString body;     // txtBody

private:
    QString strReadFiles();
    QString strSaveAll(const QVector<SignatureRow>& out, const QString& bodyText,
                       const QList<std::pair<QString, QString>>& settings, bool* changed);

    // The two files as loading read them; none when they could not be read.
    std::optional<text::FileBackup> readSign_, readBody_;
};

} // namespace consign
